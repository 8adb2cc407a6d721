/*
 * Checks how the MicroDOS reader turns a boot block into catalogue items: the word at 030 holds
 * the entry count, and 24-byte entries start at 0500. Each test builds a disk entry by entry,
 * reads it through ReadCatalogOf and compares whole items. The cases cover entry kinds, a
 * catalogue cut short, a count far past the file's end, and a short or missing image, as well as
 * the name-normalising and length helpers.
 */
#include <gtest/gtest.h>

#include "readers/CFlpMikrodos.h"
#include "readers/MicrodosEntry.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

constexpr std::size_t kEntryCount = 030;
constexpr std::size_t kCatalog = 0500;

// One 24-byte entry at catalogue index i.
DiskBuilder& Entry(DiskBuilder& disk, std::size_t i, std::uint8_t status, std::uint8_t dirNo, std::wstring_view name,
                   std::uint16_t firstBlock, std::uint16_t blocks, std::uint16_t address, std::uint16_t lengthLow) {
    // An entry holds status, directory number, a 14-byte name at +2, then words for first block,
    // block count, address and low length word. Entry 2, for example, lies at 0500 + 48.
    const std::size_t at = kCatalog + 24 * i;
    return disk.byte(at, status).byte(at + 1, dirNo).bk(at + 2, name, 14).word(at + 16, firstBlock)
        .word(at + 18, blocks).word(at + 20, address).word(at + 22, lengthLow);
}

TEST(MikrodosReader, ReadsExactlyEntryCountEntries) {
    DiskBuilder disk(4096);
    disk.word(kEntryCount, 3);
    Entry(disk, 0, 0, 0, L"GAME    .BIN", 20, 4, 01000, 2000);
    Entry(disk, 1, 0, 0, L"TEXT", 24, 300, 0, 1000);
    // An all-zero third entry is not an end marker: a nameless directory number 0.
    const CatalogRead read = ReadCatalogOf<CFlpMikrodos>(disk);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0], Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 01000, 2000, 4, 20));
    // The length 132072 is 2 * 65536 + 1000: the block count supplies the high part, as the
    // MicrodosLength test shows.
    EXPECT_EQ(read.items[1], Item(L"TEXT", 0, KIND_FILE, 0, 0, 0, 132072, 300, 24));
    EXPECT_EQ(read.items[2], Item(L"", ATTR_DIR, KIND_DIR, 0, 0, 0, 0, 0, 0));
}

TEST(MikrodosReader, EntryKinds) {
    struct Case {
        const char* what;
        std::uint8_t status, dirNo;
        std::vector<std::uint8_t> name;
        std::uint16_t blocks;
        CatalogItem expected;
    };
    const auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::vector<Case> cases = {
        {"file in a directory lies in the root", 0, 5, bytes("A.B"), 3, Item(L"A.B", 0, KIND_FILE, 0, 0, 0, 7, 3, 9)},
        {"marked directory", 3, 2, bytes("\177GAMES"), 0, Item(L"GAMES", ATTR_DIR, KIND_DIR, 2, 3, 0, 7, 0, 9)},
        {"zero blocks makes a directory", 0204, 0201, bytes("DOCS"), 0,
         Item(L"DOCS", ATTR_DIR | ATTR_BAD, KIND_DIR, 1, 4, 0, 7, 0, 9)},
        {"bad entry with empty name", 0200, 0, {}, 5, Item(L"BAD", ATTR_BAD, KIND_FILE, 0, 0, 0, 7, 5, 9)},
        {"bad entry without blocks", 0200, 0, {}, 0, Item(L"BAD", ATTR_DIR | ATTR_BAD, KIND_DIR, 0, 0, 0, 7, 0, 9)},
    };
    // The fourth and fifth Item values take dirNo and status. In 0204/0201 the top bit becomes
    // ATTR_BAD, leaving 1 and 4.
    for (const Case& c : cases) {
        DiskBuilder disk(1024);
        disk.word(kEntryCount, 1).byte(kCatalog, c.status).byte(kCatalog + 1, c.dirNo);
        for (std::size_t i = 0; i < c.name.size(); ++i) disk.byte(kCatalog + 2 + i, c.name[i]);
        disk.word(kCatalog + 16, 9).word(kCatalog + 18, c.blocks).word(kCatalog + 22, 7);
        const CatalogRead read = ReadCatalogOf<CFlpMikrodos>(disk);
        ASSERT_EQ(read.items.size(), 1u) << c.what;
        EXPECT_EQ(read.items[0], c.expected) << c.what;
    }
}

TEST(MikrodosReader, CatalogueCutShortKeepsCompleteEntries) {
    DiskBuilder disk;
    disk.word(kEntryCount, 12);
    for (std::size_t i = 0; i < 12; ++i) Entry(disk, i, 0, 0, L"F" + std::to_wstring(i), 10, 1, 0, 1);
    // Twelve entries are counted, but the image stops 10 bytes into the twelfth, so 11 whole
    // entries are kept and the result is 0.
    disk.resize(kCatalog + 11 * 24 + 10);
    const CatalogRead read = ReadCatalogOf<CFlpMikrodos>(disk);
    EXPECT_EQ(read.result, 0);
    ASSERT_EQ(read.items.size(), 11u);
    EXPECT_EQ(read.items[10].name, L"F10");
}

TEST(MikrodosReader, HugeEntryCountStopsAtTheEndOfTheFile) {
    DiskBuilder disk(kCatalog + 24 * 10);
    // A count of 65535 runs far past the 10 entries the file holds, so reading stops at the file's
    // end with result 0.
    disk.word(kEntryCount, 65535);
    for (std::size_t i = 0; i < 10; ++i) Entry(disk, i, 0, 0, L"F", 1, 1, 0, 0);
    const CatalogRead read = ReadCatalogOf<CFlpMikrodos>(disk);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.items.size(), 10u);
}

TEST(MikrodosReader, ShortBootBlockOrMissingFileListsNothing) {
    EXPECT_EQ(ReadCatalogOf<CFlpMikrodos>(DiskBuilder(300)).items.size(), 0u);
    CFlpMikrodos missing("/nonexistent/disk.img", 0);
    EXPECT_EQ(missing.fileOpen, 0);
    EXPECT_EQ(missing.ReadCatalog(), 0);
}

TEST(NormalizeFileName, Examples) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"GAME    .BIN", L"GAME.BIN"}, {L"README", L"README"}, {L"NAME.", L"NAME"},   {L"A.B.C", L"A.B.C"},
        {L".BIN", L".BIN"},            {L"X . Y", L"X. Y"},     {L"  TEST.COD      ", L"TEST.COD"},
        {L"TEST    COD   ", L"TEST    COD"},
    };
    // Spaces before the dot and a trailing dot are dropped, and both ends are trimmed. Spaces
    // after the dot, and spaces inside a name with no dot, are kept.
    for (const auto& [raw, normalized] : cases) EXPECT_EQ(NormalizeFileName(raw), normalized);
}

TEST(MicrodosLength, BlocksExtendTheLowWord) {
    // The expected values fit blocks / 128 (whole 64 KiB of 512-byte blocks) as the high part: 300
    // / 128 = 2 gives 2 * 65536 + 1000 = 132072, and 127 blocks give 0.
    EXPECT_EQ(MicrodosLength(300, 1000), 132072);
    EXPECT_EQ(MicrodosLength(200, 0x1234), 0x11234);
    EXPECT_EQ(MicrodosLength(127, 0xFFFF), 0xFFFF);
    EXPECT_EQ(MicrodosLength(0xFFFF, 0xFFFF), 0x1FFFFFF);
}

}  // namespace
}  // namespace volcat::test
