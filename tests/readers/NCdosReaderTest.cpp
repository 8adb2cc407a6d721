/*
 * Tests CFlpNCdos catalogue and file-data reading on disks built in memory. Each disk has an
 * 800-byte cluster map at byte 512, followed by 22-byte records: a 16-byte name, an address word,
 * a length word and a trailing word. Every disk starts from HcdosDisk. Records are placed with Put
 * and map bytes with byte(), then handed to the reader through the harness helpers. The expected
 * items show that record 1 is never listed, that the record number becomes startBlock, and that
 * the length in 512-byte units, rounded up, becomes the block count.
 */
#include <gtest/gtest.h>

#include "readers/CFlpNCdos.h"
#include "support/FileDataHarness.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// Octal 512. The map covers bytes 512 to 1311, so byte kMap + j is map index j.
constexpr std::size_t kMap = 01000;

// Record number k (from 1) of the catalogue, right after the 800-byte cluster map.
std::size_t Record(std::size_t k) { return 02440 + 026 * (k - 1); }

// Record(2) is 1312 + 22 = 1334, so record 2's address word sits at 1350 and its length at 1352.
// The builder is returned so that a test can chain the record's map bytes onto it.
DiskBuilder& Put(DiskBuilder& disk, std::size_t k, std::string_view name16, std::uint16_t address = 0,
                 std::uint16_t length = 0) {
    return disk.text(Record(k), name16).word(Record(k) + 16, address).word(Record(k) + 18, length);
}

// The fixed words at bytes 2, 4 and 6 are the same on every disk, so the tests differ only in the
// records and map bytes they add.
DiskBuilder HcdosDisk() {
    DiskBuilder disk(8192);
    return disk.word(2, 012700).word(4, 0404).word(6, 0104012);
}

TEST(NCdosReader, FileNames) {
    struct Case {
        std::string raw;
        std::wstring name;
    };
    // When byte 12 is a dot, the twelve base bytes and the three extension bytes are trimmed apart
    // and joined with the dot, as in "GAME. B". Otherwise all sixteen bytes form the name, cut at
    // a zero and stripped of trailing spaces, as "MY.FILE.TXT" and "AB" show.
    const std::vector<Case> cases = {
        {"TETRIS      .BIN", L"TETRIS.BIN"},
        {"READ ME         ", L"READ ME"},
        {"            .BIN", L".BIN"},
        {"MY.FILE.TXT     ", L"MY.FILE.TXT"},
        {"ABCDEFGHIJKLMNOP", L"ABCDEFGHIJKLMNOP"},
        // A zero ends the base name only; the extension field is decoded on its own.
        {std::string("AB\0DEFGHIJKL.TXT", 16), L"AB.TXT"},
        {std::string("AB\0DEFGHIJKLMTXT", 16), L"AB"},
        {"GAME        . B ", L"GAME. B"},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = HcdosDisk();
        // Record 2 is the first record that can be listed.
        Put(disk, 2, c.raw);
        const CatalogRead read = ReadCatalogOf<CFlpNCdos>(disk);
        EXPECT_EQ(read.result, 1) << c.raw;
        ASSERT_EQ(read.items.size(), 1u) << c.raw;
        EXPECT_EQ(read.items[0].name, c.name) << c.raw;
    }
}

TEST(NCdosReader, RecordsFromNumberTwoUpToTheEndMark) {
    DiskBuilder disk = HcdosDisk();
    // Record 1 names a file, yet it is skipped.
    Put(disk, 1, "SYSTEM      .SYS", 0, 100);
    Put(disk, 2, "GAME        .BIN", 01000, 1000);
    Put(disk, 3, "EMPTY           ", 0, 0);
    Put(disk, 4, "TEXT        .TXT", 0, 512);
    // Record 4's trailing word set to all ones changes neither its item nor where the list ends.
    disk.word(Record(4) + 20, 0177777);  // not part of the catalogue
    // Record 5 is left untouched, so it ends the list and record 6 never appears.
    Put(disk, 6, "AFTER       .END", 0, 1);
    const CatalogRead read = ReadCatalogOf<CFlpNCdos>(disk);
    EXPECT_EQ(read.result, 1);
    // Block counts are the lengths in 512-byte units rounded up: 1000 gives 2, 512 gives 1 and 0
    // gives 0. The last field is the record number, and GAME.BIN's address word 01000 is carried
    // over.
    const std::vector<CatalogItem> expected = {
        Item(L"GAME.BIN", 0, KIND_FILE, 0, 0, 01000, 1000, 2, 2),
        Item(L"EMPTY", 0, KIND_FILE, 0, 0, 0, 0, 0, 3),
        Item(L"TEXT.TXT", 0, KIND_FILE, 0, 0, 0, 512, 1, 4),
    };
    EXPECT_EQ(read.items, expected);
}

// Even with only record 1 filled, the read succeeds with result 1 and lists nothing.
TEST(NCdosReader, EmptyCatalogueEvenWhenRecordOneLooksLikeAFile) {
    DiskBuilder disk = HcdosDisk();
    Put(disk, 1, "SYSTEM      .SYS", 0, 100);
    const CatalogRead read = ReadCatalogOf<CFlpNCdos>(disk);
    EXPECT_EQ(read.result, 1);
    EXPECT_TRUE(read.items.empty());
}

TEST(NCdosReader, ProtectionComesFromTheFirstMapByteOfTheFile) {
    DiskBuilder disk = HcdosDisk();
    // Records 2 to 130 exist, so record 130 can check the seven-bit limit of a map byte.
    for (std::size_t k = 2; k <= 130; ++k) Put(disk, k, "F" + std::to_string(k), 0, 1);
    // Bit 7 of a map byte marks protection, and the low seven bits name the record that owns the
    // cluster.
    disk.byte(kMap + 37, 0200 | 2);                          // file 2: first cluster protected
    disk.byte(kMap + 10, 3).byte(kMap + 20, 0200 | 3);       // file 3: only a later cluster marked
    disk.byte(kMap + 0, 0200 | 5);                           // file 5: map index 0 counts too
    disk.byte(kMap + 799, 6).byte(kMap + 38, 0200 | 6);      // file 6: the lowest index wins, not the first written
    // File 4 owns no cluster at all. File 130 has the low seven bits of file 2,
    // but no map byte can carry a number above 127.
    const CatalogRead read = ReadCatalogOf<CFlpNCdos>(disk);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 129u);
    // Items come in record order starting at 2, so record n is item n - 2.
    const auto attributesOf = [&](std::size_t number) { return read.items[number - 2].attributes; };
    EXPECT_EQ(attributesOf(2), ATTR_PROTECTED);
    EXPECT_EQ(attributesOf(3), 0);
    EXPECT_EQ(attributesOf(4), 0);
    EXPECT_EQ(attributesOf(5), ATTR_PROTECTED);
    EXPECT_EQ(attributesOf(6), ATTR_PROTECTED);
    // Index 128 is record 130; its startBlock carries the record number.
    EXPECT_EQ(read.items[128].startBlock, 130);
    EXPECT_EQ(attributesOf(130), 0);
}

TEST(NCdosReader, CutOffImageKeepsCompleteRecords) {
    struct Case {
        const char* what;
        std::size_t fileSize;
        std::size_t listed;
    };
    // Records 1 to 7 are written and record 8 is the first end mark. Cutting inside record 5 keeps
    // records 2 to 4. Ending exactly at Record(8) keeps records 2 to 7, but still returns 0
    // because no end mark was read.
    const std::vector<Case> cases = {
        {"inside record 5", Record(5) + 21, 3},
        {"no end mark before the end of the file", Record(8), 6},
        {"inside record 1", Record(1) + 10, 0},
        {"inside the map", kMap + 799, 0},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = HcdosDisk();
        for (std::size_t k = 1; k <= 7; ++k) Put(disk, k, "FILE" + std::to_string(k), 0, 1);
        // The truncation happens after all records are written, so only the image size differs
        // between cases.
        disk.resize(c.fileSize);
        const CatalogRead read = ReadCatalogOf<CFlpNCdos>(disk);
        EXPECT_EQ(read.result, 0) << c.what;
        EXPECT_EQ(read.items.size(), c.listed) << c.what;
    }
}

TEST(NCdosReader, LogicalDiskIsReadAtItsOffset) {
    DiskBuilder disk = HcdosDisk();
    Put(disk, 2, "NESTED      .BIN", 0, 1).byte(kMap + 3, 0202);
    // The same disk is read from offset 4096 of a larger image. Map byte 3, value 0202, still
    // marks record 2 as protected, and its length of 1 makes one block.
    const CatalogRead read = ReadCatalogBehind<CFlpNCdos>(disk, 4096, 0x41);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0], Item(L"NESTED.BIN", ATTR_PROTECTED, KIND_FILE, 0, 0, 0, 1, 1, 2));
}

// Cluster j is the 1024 bytes at disk byte j * 1024.
std::string ClusterData(std::size_t cluster) { return Pattern(1024, static_cast<std::uint8_t>(cluster)); }

TEST(NCdosFileData, TheClustersThatCarryTheNumberInMapOrder) {
    DiskBuilder disk = HcdosDisk();
    for (std::size_t cluster = 3; cluster < 13; ++cluster) disk.text(cluster * 1024, ClusterData(cluster));
    // File 2: its clusters written out of order, one protected; byte 0 is no cluster.
    Put(disk, 2, "ORDER", 0, 2500).byte(kMap + 9, 2).byte(kMap + 3, 0200 | 2).byte(kMap + 5, 2).byte(kMap, 2);
    // Record 3 claims 2000 bytes but owns one cluster, so its read stops after 1024 bytes with
    // kClustersRunOut.
    Put(disk, 3, "SHORT", 0, 2000).byte(kMap + 11, 3);
    // Record 4 has a length but no cluster, which gives kNoClusterOfFile.
    Put(disk, 4, "NONE", 0, 10);
    // A zero length completes at once, even without any cluster.
    Put(disk, 5, "EMPTY", 0, 0);
    Put(disk, 6, "CUT", 0, 1024).byte(kMap + 12, 6);
    // Cluster 12 starts at byte 12288, and the image ends 100 bytes into it.
    disk.resize(12 * 1024 + 100);
    // 2500 bytes is two whole clusters plus 452 bytes of cluster 9.
    const std::string order = (ClusterData(3) + ClusterData(5) + ClusterData(9)).substr(0, 2500);
    const std::string cut = ClusterData(12).substr(0, 100);
    using enum FileDataEnd;
    // The same disk as the image and as a logical disk behind 4 KiB of another.
    for (const std::size_t offset : {0, 4096}) {
        DiskBuilder image(offset);
        // The offset bytes are filled with 0x41 and the disk follows them.
        image.fill(0, offset, 0x41).embed(offset, disk);
        const std::vector<FileRead> reads = ReadFilesOf<CFlpNCdos>(image, static_cast<std::int64_t>(offset));
        // Five reads, one each for records 2 to 6.
        ASSERT_EQ(reads.size(), 5u) << offset;
        EXPECT_EQ(reads[0].bytes, order) << offset;
        EXPECT_EQ(reads[0].result, (FileDataResult{2500, kComplete})) << offset;
        EXPECT_EQ(reads[1].bytes, ClusterData(11)) << offset;
        EXPECT_EQ(reads[1].result, (FileDataResult{1024, kClustersRunOut})) << offset;
        EXPECT_EQ(reads[2].result, (FileDataResult{0, kNoClusterOfFile})) << offset;
        EXPECT_EQ(reads[3].result, (FileDataResult{0, kComplete})) << offset;
        EXPECT_EQ(reads[4].bytes, cut) << offset;
        EXPECT_EQ(reads[4].result, (FileDataResult{100, kImageFileEnds})) << offset;
    }
}

TEST(NCdosFileData, NumbersFrom128AreCarriedByNoMapByte) {
    DiskBuilder disk = HcdosDisk();
    for (std::size_t k = 2; k <= 130; ++k) Put(disk, k, "F" + std::to_string(k), 0, 0);
    Put(disk, 130, "F130", 0, 100);
    // Map byte 7 holds 2, which is 130 minus 128. It belongs to record 2, whose length is 0, and
    // not to record 130.
    disk.byte(kMap + 7, 2).resize(8 * 1024);  // the low seven bits of 130
    WithReader<CFlpNCdos>(disk, [](CFlpNCdos& reader) {
        ASSERT_EQ(reader.Items().size(), 129u);
        const CatalogItem& file = reader.Items().back();
        ASSERT_EQ(file.startBlock, 130);
        EXPECT_EQ(ReadData(reader, file).result, (FileDataResult{0, FileDataEnd::kNoClusterOfFile}));
    });
}

TEST(NCdosReader, MissingFileListsNothing) {
    // The reader is built on a path that does not exist; ReadCatalog returns 0 and the item list
    // stays empty.
    CFlpNCdos missing("/nonexistent/disk.img", 0);
    EXPECT_EQ(missing.ReadCatalog(), 0);
    EXPECT_TRUE(missing.Items().empty());
}

}  // namespace
}  // namespace volcat::test
