/*
 * Checks the CFlpAodos catalogue listing on images that RawCatalogue builds from an entry count
 * and raw entries. Each case reads one image through ReadCatalogOf and compares the items or their
 * count and the 0/1 result. The cases cover how the status, directory and block fields pick
 * attributes and kinds, and how the entry count and the four-byte end marker stop the listing. A
 * sample image, skipped when absent, confirms that a sound disk lists count + 1 entries, the last
 * one free.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "readers/CFlpAodos.h"
#include "support/MicrodosCatalog.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

using namespace std::string_view_literals;

// Boot-block offset of the 16-bit entry count, 24 in decimal, read with le16 in the sample test.
constexpr std::size_t kEntryCount = 030;

using RawEntry = RawMicrodosEntry;


TEST(AodosReader, EntryKinds) {
    struct Case {
        const char* what;
        RawEntry entry;
        CatalogItem expected;
    };
    // Bit 0200 of the first byte marks bad, and its low bits set protected and hidden. The second
    // byte is the holder, and bit 0200 set there means free space. Zero blocks turn a used entry
    // into a directory whose number is the first byte's low bits. 132072 = 2 × 65536 + 1000.
    const std::vector<Case> cases = {
        {"file in a directory", {0, 5, "GAME    .BIN", 300, 9, 01000, 1000},
         Item(L"GAME.BIN", 0, KIND_FILE, 5, 0, 01000, 132072, 300, 9)},
        {"protected and hidden", {3, 0, "P"}, Item(L"P", ATTR_PROTECTED | ATTR_HIDDEN, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"hidden only", {2, 0, "H"}, Item(L"H", ATTR_HIDDEN, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"bad and protected", {0205, 0, "X"}, Item(L"X", ATTR_BAD | ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"bad blocks with an empty name", {0200, 2, ""}, Item(L"BAD", ATTR_BAD, KIND_FILE, 2, 0, 01000, 7, 10, 9)},
        {"no blocks makes a directory", {4, 1, "DEMO    .DIR", 0},
         Item(L"DEMO.DIR", ATTR_DIR, KIND_DIR, 1, 4, 0, 7, 0, 9)},
        {"a directory's status bits are its number", {3, 0, "SUB", 0}, Item(L"SUB", ATTR_DIR, KIND_DIR, 0, 3, 0, 7, 0, 9)},
        {"bad directory", {0204, 0, "OLD", 0}, Item(L"OLD", ATTR_DIR | ATTR_BAD, KIND_DIR, 0, 4, 0, 7, 0, 9)},
        {"bad directory with an empty name", {0200, 0, "", 0}, Item(L"BAD", ATTR_DIR | ATTR_BAD, KIND_DIR, 0, 0, 0, 7, 0, 9)},
        {"free area without blocks is no directory", {0, 0203, "GONE", 0},
         Item(L"GONE", ATTR_FREE, KIND_FILE, 0, 0, 01000, 7, 0, 9)},
        {"free area is neither bad nor protected", {0203, 0201, "\0\0\0X"sv},
         Item(L"", ATTR_FREE, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"byte 127 marks nothing", {0, 0, "\177GAMES"}, Item(L"\u25A0GAMES", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"not the end marker when the second name byte is set", {0, 0, "\0A"sv, 1},
         Item(L"", 0, KIND_FILE, 0, 0, 01000, 7, 1, 9)},
    };
    for (const Case& c : cases) {
        const CatalogRead read = ReadCatalogOf<CFlpAodos>(RawCatalogue(5, {c.entry}));
        EXPECT_EQ(read.result, 1) << c.what;
        ASSERT_EQ(read.items.size(), 1u) << c.what;
        EXPECT_EQ(read.items[0], c.expected) << c.what;
    }
}

TEST(AodosReader, EntryCountAndEndMarker) {
    const RawEntry file{0, 0, "F"};
    const RawEntry free{0, 0200, "R"};
    const RawEntry directory{1, 0, "D", 0};
    // Only the first four bytes decide: a marker with later bytes set still ends the catalogue.
    const RawEntry marker{0, 0, "\0\0XYZ"sv, 5};
    struct Case {
        const char* what;
        std::uint16_t entryCount;
        std::vector<RawEntry> entries;
        std::size_t items;
        int result;
    };
    // The entries 0 to n are taken: one more than the count.
    const std::vector<Case> cases = {
        {"end marker before the count", 10, {file, directory, marker, file}, 2, 1},
        {"end marker at the count", 2, {file, file, marker, file}, 2, 1},
        {"the entry at the count is the last", 2, {file, file, file, file}, 3, 1},
        {"free areas count too", 2, {free, file, file, file}, 3, 1},
        {"zero count takes the entry at index 0", 0, {file, file}, 1, 1},
        {"zero count and an end marker", 0, {marker, file}, 0, 1},
        {"image ends inside the catalogue", 12, std::vector<RawEntry>(9, file), 9, 0},
    };
    for (const Case& c : cases) {
        // Entries from index 0 up to the count are read unless an end marker comes first. Running
        // out of image gives result 0 but keeps what was read.
        const CatalogRead read = ReadCatalogOf<CFlpAodos>(RawCatalogue(c.entryCount, c.entries));
        EXPECT_EQ(read.items.size(), c.items) << c.what;
        EXPECT_EQ(read.result, c.result) << c.what;
    }
}

// The entry at index n: a file where the count fell one short, which AO-DOS shows;
// the free tail on a sound disk.
TEST(AodosReader, TheEntryAtTheCount) {
    const RawEntry file{0, 0, "F"};
    const RawEntry last{0, 3, "LAST", 27, 760, 0, 027563};
    const RawEntry tail{0377, 0377, "", 1575, 25};
    // With count 2, index 2 is the last entry read, so the third item is LAST and index 3 is never
    // reached.
    const CatalogRead listed = ReadCatalogOf<CFlpAodos>(RawCatalogue(2, {file, file, last, file}));
    ASSERT_EQ(listed.items.size(), 3u);
    EXPECT_EQ(listed.items[2], Item(L"LAST", 0, KIND_FILE, 3, 0, 0, 027563, 27, 760));
    const CatalogRead free = ReadCatalogOf<CFlpAodos>(RawCatalogue(2, {file, file, tail, file}));
    ASSERT_EQ(free.items.size(), 3u);
    EXPECT_EQ(free.items[2].attributes, ATTR_FREE);
}

TEST(AodosReader, ShortBootBlockOrMissingFileListsNothing) {
    // A 400-byte image is too short for the boot block, so nothing is listed and the result is 0.
    const CatalogRead read = ReadCatalogOf<CFlpAodos>(DiskBuilder(400));
    EXPECT_EQ(read.result, 0);
    EXPECT_TRUE(read.items.empty());
    CFlpAodos missing("/nonexistent/disk.img", 0);
    EXPECT_EQ(missing.ReadCatalog(), 0);
}

// A sound disk: the entry at the count is the tail of free space.
TEST(AodosReader, RealDiskListsEntryCountEntriesAndTheFreeTail) {
    const std::filesystem::path sample = std::filesystem::path(VOLCAT_SAMPLES) / "AODOS210.bkd";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample image";
    CFlpAodos reader(sample.string(), 0);
    ASSERT_EQ(reader.ReadCatalog(), 1);
    // Count + 1 items: the entry at index count is listed too.
    ASSERT_EQ(reader.Items().size(), le16(reader.bootBlock, kEntryCount) + 1u);
    EXPECT_EQ(reader.Items().back().attributes, ATTR_FREE);
}

}  // namespace
}  // namespace volcat::test
