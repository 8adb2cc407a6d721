#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "readers/CFlpMkdos.h"
#include "support/MicrodosCatalog.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kEntryCount = 030;
constexpr std::size_t kCatalog = 0500;
constexpr std::size_t kEntrySize = 24;

struct RawEntry {
    std::uint8_t status = 0;
    std::uint8_t dirNo = 0;
    std::string_view name;  // raw name bytes; the rest of the field stays zero
    std::uint16_t blocks = 1;
    std::uint16_t firstBlock = 9;
    std::uint16_t address = 01000;
    std::uint16_t lengthLow = 7;
};

// A disk holding these entries. Block 0 is always whole, so the zero bytes after
// fewer than eight entries read as end markers; past block 0 the file ends with
// the last entry, and a catalogue without an end marker runs into the end of the file.
DiskBuilder Catalogue(std::uint16_t entryCount, const std::vector<RawEntry>& entries) {
    DiskBuilder disk(kCatalog);
    disk.word(kEntryCount, entryCount);
    PutRawEntries(disk, kCatalog, entries);
    return disk.resize(std::max<std::size_t>(512, kCatalog + kEntrySize * entries.size()));
}

TEST(MkdosReader, EntryKinds) {
    struct Case {
        const char* what;
        RawEntry entry;
        CatalogItem expected;
    };
    const std::vector<Case> cases = {
        {"file in a directory", {0, 3, "GAME    .BIN", 300, 9, 01000, 1000},
         Item(L"GAME.BIN", 0, KIND_FILE, 3, 0, 01000, 132072, 300, 9)},
        {"protected file", {1, 0, "P"}, Item(L"P", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 1, 9)},
        {"unusual status is a plain file", {3, 0, "Q"}, Item(L"Q", 0, KIND_FILE, 0, 0, 01000, 7, 1, 9)},
        {"logical disk ignores its length word", {2, 4, "GAMES.DSK", 800, 60, 0, 1234},
         Item(L"GAMES.DSK", ATTR_LOGDISK, KIND_LOGDISK, 4, 0, 0, 409600, 800, 60)},
        {"directory numbered by status keeps its address", {5, 0, "\177GAMES", 0},
         Item(L"GAMES", ATTR_DIR, KIND_DIR, 0, 5, 01000, 7, 0, 9)},
        {"directory name is bytes 3..15", {6, 2, "\177  SUB DIR    X", 3},
         Item(L"SUB DIR", ATTR_DIR, KIND_DIR, 2, 6, 01000, 7, 0, 9)},
        {"directory numbered 1 is not protected", {1, 0, "\177ONE"}, Item(L"ONE", ATTR_DIR, KIND_DIR, 0, 1, 01000, 7, 0, 9)},
        {"directory numbered 2 is not a logical disk", {2, 0, "\177TWO"},
         Item(L"TWO", ATTR_DIR, KIND_DIR, 0, 2, 01000, 7, 0, 9)},
        {"directory with a bad-block status", {0200, 1, "\177OLD"},
         Item(L"OLD", ATTR_DIR | ATTR_BAD, KIND_DIR, 1, 0200, 01000, 7, 0, 9)},
        {"directory with a free status keeps its parent", {0377, 3, "\177GONE"},
         Item(L"GONE", ATTR_DIR | ATTR_FREE, KIND_DIR, 3, 0377, 01000, 7, 0, 9)},
        {"free area lies in the root whatever dirNo holds", {0377, 7, "OLD.TXT", 200, 9, 01000, 0x1234},
         Item(L"OLD.TXT", ATTR_FREE, KIND_FILE, 0, 0, 01000, 0x11234, 200, 9)},
        {"bad blocks with an empty name", {0200, 5, ""}, Item(L"BAD", ATTR_BAD, KIND_FILE, 5, 0, 01000, 7, 1, 9)},
        {"bad blocks keep a name they have", {0200, 0, "X"}, Item(L"X", ATTR_BAD, KIND_FILE, 0, 0, 01000, 7, 1, 9)},
        {"the BAD rule keeps the name bytes after the first three", {0200, 0, "\0\0\0\177X"sv},
         Item(L"BAD\u25A0X", ATTR_BAD, KIND_FILE, 0, 0, 01000, 7, 1, 9)},
    };
    for (const Case& c : cases) {
        const CatalogRead read = ReadCatalogOf<CFlpMkdos>(Catalogue(5, {c.entry, {}}));
        EXPECT_EQ(read.result, 1) << c.what;
        ASSERT_EQ(read.items.size(), 1u) << c.what;
        EXPECT_EQ(read.items[0], c.expected) << c.what;
    }
}

// F a live file, D a directory, B a bad-block entry, R a free area, E the end
// marker; the file ends after the last entry.
std::vector<RawEntry> Entries(std::string_view codes) {
    std::vector<RawEntry> entries;
    for (const char code : codes) {
        switch (code) {
        case 'F': entries.push_back({0, 0, "FILE"}); break;
        case 'D': entries.push_back({7, 0, "\177DIR", 0}); break;
        case 'B': entries.push_back({0200, 0, ""}); break;
        case 'R': entries.push_back({0377, 0, "FREE"}); break;
        default: entries.push_back({0, 0, "", 0}); break;
        }
    }
    return entries;
}

// The catalogue ends with the entry that brings the entries that are not free areas
// to block 0's count, or at an end marker; the entry after the last counted one is
// the tail of free space, never a file.
TEST(MkdosReader, CountedEntriesAndEndMarker) {
    struct Case {
        std::uint16_t entryCount;
        std::string_view entries;
        std::size_t items;
        int result;
    };
    const std::vector<Case> cases = {
        {2, "FFE", 2, 1},
        // A stale tail entry after the counted ones is not listed.
        {2, "FFFF", 2, 1},
        {2, "FFF", 2, 1},
        // A count of 0 lists nothing.
        {0, "FF", 0, 1},
        {0, "DF", 0, 1},
        {0, "RRFF", 0, 1},
        // Directories and bad-block entries count; free areas do not.
        {2, "DFF", 2, 1},
        {1, "BRRFE", 1, 1},
        {1, "BRRFFF", 1, 1},
        {2, "BFF", 2, 1},
        {2, "FRRFF", 4, 1},
        {3, "RDRBRFF", 6, 1},
        // An end marker before the count ends the catalogue.
        {5, "FEF", 1, 1},
        {9, "FFFFFFFFF", 9, 1},
        // The image ends before the count is reached.
        {10, "FFFFFFFFF", 9, 0},
        // Nothing stops a table of free areas but the end of the file.
        {1, "RRRRRRRRRRRRRRRRRRRRRRRR", 24, 0},
        {65535, "FBFFFFFFFF", 10, 0},
    };
    for (const Case& c : cases) {
        const CatalogRead read = ReadCatalogOf<CFlpMkdos>(Catalogue(c.entryCount, Entries(c.entries)));
        EXPECT_EQ(read.items.size(), c.items) << c.entryCount << " " << c.entries;
        EXPECT_EQ(read.result, c.result) << c.entryCount << " " << c.entries;
    }
}

TEST(MkdosReader, EndMarkerNeedsZeroStatusAndEmptyName) {
    // Status 0 with a name is a file; a zero name with status 3 is a nameless file.
    const CatalogRead read = ReadCatalogOf<CFlpMkdos>(Catalogue(9, {{0, 0, "A"}, {3, 0, ""}, {0, 4, "", 5}, {0, 0, "B"}}));
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[1], Item(L"", 0, KIND_FILE, 0, 0, 01000, 7, 1, 9));
}

TEST(MkdosReader, DirectoryTreeByNumber) {
    const CatalogRead read =
        ReadCatalogOf<CFlpMkdos>(Catalogue(3, {{5, 0, "\177GAMES", 0}, {0, 5, "TETRIS"}, {0, 0, "ROOT"}, {}}));
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0].dirNumber, 5);
    EXPECT_EQ(read.items[1].parentDir, 5);
    EXPECT_EQ(read.items[2].parentDir, 0);
}

TEST(MkdosReader, ReadsAtTheDiskOffset) {
    constexpr std::size_t kOffset = 10 * 512;
    DiskBuilder image(kOffset);
    image.word(kEntryCount, 7).embed(kOffset, Catalogue(1, {{0, 0, "INNER"}, {}}));
    const CatalogRead read = ReadCatalogOf<CFlpMkdos>(image, kOffset);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].name, L"INNER");
}

TEST(MkdosReader, ShortBootBlockOrMissingFileListsNothing) {
    const CatalogRead read = ReadCatalogOf<CFlpMkdos>(DiskBuilder(511));
    EXPECT_EQ(read.result, 0);
    EXPECT_TRUE(read.items.empty());
    CFlpMkdos missing("/nonexistent/disk.img", 0);
    EXPECT_EQ(missing.ReadCatalog(), 0);
    EXPECT_TRUE(missing.Items().empty());
}

// MKDOS210.bkd counts 149 entries: 138 files, 10 directories and a bad-block entry.
TEST(MkdosReader, RealDisksCountTheirEntries) {
    for (const char* name : {"test disk.img", "MKDOS210.bkd"}) {
        const std::filesystem::path sample = std::filesystem::path(VOLCAT_SAMPLES) / name;
        if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample image";
        CFlpMkdos reader(sample.string(), 0);
        ASSERT_EQ(reader.ReadCatalog(), 1) << name;
        std::set<std::int32_t> directories = {0};
        std::size_t counted = 0;
        for (const CatalogItem& item : reader.Items()) {
            if (item.attributes & ATTR_DIR) directories.insert(item.dirNumber);
            if (!(item.attributes & ATTR_FREE)) ++counted;
        }
        EXPECT_EQ(counted, le16(reader.bootBlock, kEntryCount)) << name;
        for (const CatalogItem& item : reader.Items())
            EXPECT_TRUE(directories.count(item.parentDir)) << name << " " << item.parentDir;
    }
}

}  // namespace
}  // namespace volcat::test
