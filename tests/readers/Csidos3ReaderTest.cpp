/*
 * Exercises CFlpCsidos3 on catalogues laid out by CsidosDisk: eight 512-byte blocks from byte
 * 1024, each a 12-byte header followed by 25 entries of 20 bytes. Put writes an Entry into a slot,
 * and ReadCatalogOf or WithReader reads the image back as items and a 0/1 result. The tests cover
 * how the status, flags and mode bytes pick the holder, attributes, directory number and length
 * unit. They also cover which statuses are skipped or end the catalogue, cut images, a disk at an
 * offset, a sample image, and file data read from the first block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "readers/CFlpCsidos3.h"
#include "support/FileDataHarness.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// 02000 is byte 1024. The catalogue spans eight blocks up to kCatalogEnd = 5120.
constexpr std::size_t kCatalog = 02000;
// 12 + 25 × 20 = 512 fills a block exactly, so slot 30 lies in block 1 at 1024 + 512 + 12 + 5 × 20
// = 1648.
constexpr std::size_t kCatalogEnd = kCatalog + 8 * 512;

// Slot i of the catalogue: 25 entries per block, after the block's 12-byte header.
std::size_t Slot(std::size_t i) { return kCatalog + 512 * (i / 25) + 12 + 20 * (i % 25); }

// Raw fields at entry offsets 0, 1, 2, 13, 14, 16 and 18. The default status 1 is a plain entry in
// the root.
struct Entry {
    std::uint8_t status = 1;
    std::uint8_t flags = 0;
    std::string name = {};  // raw bytes 2..12: an 8-byte name and a 3-byte extension, or 11 for a directory
    std::uint8_t mode = 0;
    std::uint16_t firstBlock = 0;
    std::uint16_t address = 0;
    std::uint16_t length = 0;
};

DiskBuilder& Put(DiskBuilder& disk, std::size_t slot, const Entry& e) {
    const std::size_t at = Slot(slot);
    return disk.byte(at, e.status).byte(at + 1, e.flags).text(at + 2, e.name).byte(at + 13, e.mode)
        .word(at + 14, e.firstBlock).word(at + 16, e.address).word(at + 18, e.length);
}

DiskBuilder CsidosDisk() {
    // 6144 bytes: the catalogue plus two blocks after it.
    DiskBuilder disk(kCatalogEnd + 1024);
    // Catalogue block markers; the reader passes the headers by.
    for (std::size_t block = 0; block < 8; ++block)
        disk.word(kCatalog + 512 * block + 4, 0123123).word(kCatalog + 512 * block + 6, 0123123)
            .word(kCatalog + 512 * block + 8, 0123124);
    return disk;
}

// Builds a string of exact size so embedded zero bytes survive.
std::string Bytes(const char* raw, std::size_t size) { return std::string(raw, size); }

TEST(Csidos3Reader, EntryKinds) {
    struct Case {
        const char* what;
        Entry entry;
        CatalogItem expected;
    };
    const std::string game = Bytes("GAME\0\0\0\0BIN", 11);
    // The holder is status - 1 (4 gives 3, 200 gives 199) and the date is mode & 0x7F. Mode bit
    // 0x80 counts the length in 512-byte blocks, so 100 becomes 51200. A directory's number is its
    // mode byte minus 1, so mode 0 gives -1. Flag bit 0x80 protects, status 201 is bad, 255 is
    // deleted, and 203 to 253 are read as plain root entries.
    const std::vector<Case> cases = {
        {"file in the root", {1, 0, game, 0x24, 20, 01000, 1000},
         Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 512, 1000, 2, 20, 0x24)},
        {"length in blocks", {1, 0, game, 0xA4, 20, 01000, 100},
         Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 512, 51200, 100, 20, 0x24)},
        {"file without extension", {4, 0, "README     ", 0, 30, 0, 513},
         Item(L"README", 0, KIND_FILE, 3, 0, 0, 513, 2, 30)},
        {"a full name and extension", {200, 0, "ABCDEFGHXYZ", 0, 30, 0, 1},
         Item(L"ABCDEFGH.XYZ", 0, KIND_FILE, 199, 0, 0, 1, 1, 30)},
        {"empty file", {1, 0, game, 0, 30, 0, 0}, Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 0, 0, 0, 30)},
        {"directory", {3, 0, "UTILS      ", 5}, Item(L"UTILS", ATTR_DIR, KIND_DIR, 2, 4, 0, 0, 0, 0)},
        {"directory name runs over the extension", {1, 0, "MY PROGRAMS", 2},
         Item(L"MY PROGRAMS", ATTR_DIR, KIND_DIR, 0, 1, 0, 0, 0, 0)},
        {"directory number byte 0", {1, 0, "X          ", 0}, Item(L"X", ATTR_DIR, KIND_DIR, 0, -1, 0, 0, 0, 0)},
        {"protected file", {2, 0x80, game, 0x08, 20, 01000, 10},
         Item(L"GAME.BIN", ATTR_PROTECTED, KIND_FILE, 1, 0, 512, 10, 1, 20, 0x08)},
        {"other flag bits do not protect", {1, 0x7F, game, 0, 20, 0, 10},
         Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 0, 10, 1, 20)},
        {"nameless bad area", {201, 0, Bytes("\0\0\0\0\0\0\0\0\0\0\0", 11), 0, 100, 0, 4},
         Item(L"BAD", ATTR_BAD, KIND_FILE, 0, 0, 0, 4, 1, 100)},
        {"named bad area keeps its name", {201, 0, "DEFECT     ", 0, 100, 0, 4},
         Item(L"DEFECT", ATTR_BAD, KIND_FILE, 0, 0, 0, 4, 1, 100)},
        {"deleted directory", {255, 0, "OLD        ", 3}, Item(L"OLD", ATTR_FREE | ATTR_DIR, KIND_DIR, 0, 2, 0, 0, 0, 0)},
        {"deleted file", {255, 0x80, game, 0x24, 20, 0, 1},
         Item(L"GAME.BIN", ATTR_FREE | ATTR_PROTECTED, KIND_FILE, 0, 0, 0, 1, 1, 20, 0x24)},
        {"undefined status is a plain root entry", {203, 0, game, 0, 20, 0, 1},
         Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 0, 1, 1, 20)},
        {"last undefined status", {253, 0, game, 0, 20, 0, 1}, Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 0, 1, 1, 20)},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = CsidosDisk();
        Put(disk, 0, c.entry);
        const CatalogRead read = ReadCatalogOf<CFlpCsidos3>(disk);
        EXPECT_EQ(read.result, 1) << c.what;
        ASSERT_EQ(read.items.size(), 1u) << c.what;
        EXPECT_EQ(read.items[0], c.expected) << c.what;
    }
}

TEST(Csidos3Reader, SkippedEntriesKeepTheirSlotsAcrossBlockHeaders) {
    DiskBuilder disk = CsidosDisk();
    Put(disk, 0, {.status = 202, .name = "HIDDEN  BIN", .firstBlock = 5, .length = 1});
    // Status 202 and 254 entries are passed over without ending the listing, yet still take their
    // slots.
    for (std::size_t i = 1; i < 24; ++i) Put(disk, i, {.status = 254});
    Put(disk, 24, {.name = "LAST    BIN", .firstBlock = 5, .length = 1});
    // The second block's header lies between slots 24 and 25.
    disk.fill(kCatalog + 512, 12, 0x53);
    Put(disk, 25, {.name = "NEXT    BIN", .firstBlock = 6, .length = 1});
    const CatalogRead read = ReadCatalogOf<CFlpCsidos3>(disk);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0].name, L"LAST.BIN");
    EXPECT_EQ(read.items[1], Item(L"NEXT.BIN", 0, KIND_FILE, 0, 0, 0, 1, 1, 6));
}

TEST(Csidos3Reader, EndOfCatalogueAndItsAbsence) {
    DiskBuilder empty = CsidosDisk();
    // Status 0 ends the catalogue at slot 0, so the plain entry in slot 1 is never read.
    Put(empty, 0, {.status = 0, .name = "GHOST   BIN", .firstBlock = 5, .length = 1});
    Put(empty, 1, {.name = "GHOST   BIN", .firstBlock = 5, .length = 1});
    const CatalogRead none = ReadCatalogOf<CFlpCsidos3>(empty);
    EXPECT_EQ(none.result, 1);
    EXPECT_TRUE(none.items.empty());

    // Two hundred entries in use and no end mark: all are listed, and the result is a failure.
    DiskBuilder full = CsidosDisk();
    // Every tenth of the 200 slots has status 202 and is skipped: 200 - 20 = 180 items.
    for (std::size_t i = 0; i < 200; ++i) Put(full, i, {.status = i % 10 == 0 ? std::uint8_t{202} : std::uint8_t{1},
                                                        .name = "F       BIN", .firstBlock = 5, .length = 1});
    // A would-be entry just past the eighth block, which must not be listed.
    full.byte(kCatalogEnd + 12, 1).text(kCatalogEnd + 14, "BEYOND").word(kCatalogEnd + 12 + 18, 1);
    const CatalogRead read = ReadCatalogOf<CFlpCsidos3>(full);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.items.size(), 180u);
}

TEST(Csidos3Reader, CutOffCatalogueKeepsCompleteEntries) {
    struct Case {
        const char* what;
        std::size_t fileSize;
        std::size_t listed;
    };
    // Only entries wholly inside the file are kept. Slot 30 is cut one byte short; cutting block
    // 1's header leaves block 0's 25 entries.
    const std::vector<Case> cases = {
        {"inside an entry", Slot(30) + 19, 30},
        {"inside a block header", kCatalog + 512 + 11, 25},
        {"before the catalogue", kCatalog, 0},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = CsidosDisk();
        for (std::size_t i = 0; i < 40; ++i) Put(disk, i, {.name = "F       BIN", .firstBlock = 5, .length = 1});
        disk.resize(c.fileSize);
        const CatalogRead read = ReadCatalogOf<CFlpCsidos3>(disk);
        EXPECT_EQ(read.result, 0) << c.what;
        EXPECT_EQ(read.items.size(), c.listed) << c.what;
    }
}

TEST(Csidos3Reader, LogicalDiskIsReadAtItsOffset) {
    DiskBuilder disk = CsidosDisk();
    Put(disk, 0, {.name = "NESTED  BIN", .firstBlock = 5, .length = 1});
    // The disk starts 4096 bytes into the image.
    const CatalogRead read = ReadCatalogBehind<CFlpCsidos3>(disk, 4096, 1);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].name, L"NESTED.BIN");
}

TEST(Csidos3Reader, ListsARealDisk) {
    const std::filesystem::path path = std::filesystem::path(VOLCAT_SAMPLES) / "CSIDOS_330.DSK";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample CSIDOS_330.DSK";
    CFlpCsidos3 reader(path.string(), 0);
    EXPECT_EQ(reader.ReadCatalog(), 1);
    const std::vector<CatalogItem>& items = reader.Items();
    ASSERT_EQ(items.size(), 103u);
    EXPECT_EQ(items.front(), Item(L"DOCS-CSI", ATTR_DIR, KIND_DIR, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(items.back(), Item(L"hi-star7.exe", 0, KIND_FILE, 0, 0, 055736, 8206, 17, 1577, 89));
    // The system file: protected, its length counted in blocks, in a directory nothing lists.
    const auto system = std::find_if(items.begin(), items.end(), [](const CatalogItem& item) {
        return item.attributes & ATTR_PROTECTED;
    });
    ASSERT_NE(system, items.end());
    // Status 199 gives holder 198, and 62 blocks give a length of 62 × 512 bytes.
    EXPECT_EQ(*system, Item(L"CSIDOS3..EXE", ATTR_PROTECTED, KIND_FILE, 198, 0, 0, 62 * 512, 62, 10));
}

TEST(Csidos3FileData, LengthInBytesOrBlocksFromTheFirstBlock) {
    DiskBuilder disk = CsidosDisk();
    // Mode 0244 sets 0x80, so length 2 means two blocks, 1024 bytes read from byte 20 × 512 =
    // 10240. Mode 044 leaves 700 as a byte count read from 24 × 512.
    Put(disk, 0, {.name = "GAME    BIN", .mode = 0244, .firstBlock = 20, .address = 01000, .length = 2});
    Put(disk, 1, {.name = "TEXT    TXT", .mode = 044, .firstBlock = 24, .length = 700});
    disk.text(20 * 512, Pattern(1024, 1)).text(24 * 512, Pattern(700, 2));
    WithReader<CFlpCsidos3>(disk, [](CFlpCsidos3& reader) {
        ASSERT_EQ(reader.Items().size(), 2u);
        const FileRead game = ReadData(reader, reader.Items()[0]);
        EXPECT_EQ(game.bytes, Pattern(1024, 1));
        EXPECT_TRUE(game.result.Complete());
        const FileRead text = ReadData(reader, reader.Items()[1]);
        EXPECT_EQ(text.bytes, Pattern(700, 2));
        EXPECT_TRUE(text.result.Complete());
        // The timestamp field holds the machine code, which is no date.
        EXPECT_EQ(reader.Items()[1].timestamp, 044);
        EXPECT_EQ(reader.FormatTimestamp(reader.Items()[1]), L"");
    });
}

TEST(Csidos3Reader, MissingFileListsNothing) {
    CFlpCsidos3 missing("/nonexistent/disk.img", 0);
    // A missing image makes ReadCatalog return 0 with no items.
    EXPECT_EQ(missing.ReadCatalog(), 0);
    EXPECT_TRUE(missing.Items().empty());
}

}  // namespace
}  // namespace volcat::test
