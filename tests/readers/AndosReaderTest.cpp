/*
 * Builds ANDOS floppy images byte by byte with DiskBuilder and checks what CFlpAndos lists and
 * reads from them. AndosDisk writes a boot block and the first FAT bytes. Put places 32-byte root
 * entries and SetFat links clusters in the 12-bit FAT, so a test can change a single field and see
 * its effect. Catalogue tests compare whole CatalogItem lists or item counts, plus the 0/1 result
 * of ReadCatalog. File tests compare the bytes read and the FileDataEnd reason. Some tests also
 * check reader members such as fatBuffer and dataOffset after ReadCatalog, and the sample tests
 * skip when their image is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "listing/OsType.h"
#include "listing/ReaderFactory.h"
#include "readers/CFlpAndos.h"
#include "support/FileDataHarness.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// The usual ANDOS floppy: 512-byte sectors, 4 per cluster, one reserved sector,
// two FAT copies of 2 sectors, 112 root entries.
struct Boot {
    // Only these six boot fields come from Boot; AndosDisk always writes the same total sector
    // count, media byte and FAT12 text.
    std::uint16_t bytesPerSector = 512;
    std::uint8_t sectorsPerCluster = 4;
    std::uint16_t reservedSectors = 1;
    std::uint8_t fatCopies = 2;
    std::uint16_t rootEntries = 112;
    std::uint16_t fatSectors = 2;
};
// The first FAT starts right after the single 512-byte reserved sector.
constexpr std::size_t kFat = 512;
// Root offset for the default Boot: 1 reserved sector plus 2 FAT copies of 2 sectors is 5 × 512 =
// 2560. Tests that change these fields pass their own root offset to Put.
constexpr std::size_t kRoot = (1 + 2 * 2) * 512;

// Writes 16-bit boot fields at fixed offsets: bytes per sector at 11, cluster size at 13, reserved
// sectors at 14, root entry count at 17 and FAT sectors at 22. The image is sized for the default
// layout, 2560 + 112 × 32 = 6144 bytes, whatever Boot says.
DiskBuilder AndosDisk(const Boot& boot = {}, std::string_view label = "ANDOS ") {
    DiskBuilder disk(kRoot + 112 * 32);
    disk.word(0, 0240).text(4, label).word(11, boot.bytesPerSector).byte(13, boot.sectorsPerCluster)
        .word(14, boot.reservedSectors).byte(16, boot.fatCopies).word(17, boot.rootEntries).word(19, 1600)
        .byte(21, 0xF9).word(22, boot.fatSectors).text(54, "FAT12   ");
    // FAT entries 0 and 1 are filled with the media byte and 0xFF, so cluster numbering for data
    // starts at 2.
    return disk.byte(kFat, 0xF9).byte(kFat + 1, 0xFF).byte(kFat + 2, 0xFF);
}

// Fields of one 32-byte root entry. The rows below show that a nonzero defines makes the entry a
// directory with that number, and that holder is the number of the directory the entry sits in.
struct RootEntry {
    std::wstring name = {};
    std::wstring extension = {};
    std::uint8_t defines = 0;
    std::uint8_t holder = 0;
    std::uint16_t address = 0;
    std::uint16_t date = 0;
    std::uint16_t cluster = 0;
    std::uint32_t length = 0;
};

// Bytes 11 to 19 of the entry are left untouched, so a test can set them separately, as the 0x10
// at byte 11 does. root defaults to the default layout's root offset.
DiskBuilder& Put(DiskBuilder& disk, std::size_t index, const RootEntry& e, std::size_t root = kRoot) {
    const std::size_t at = root + 32 * index;
    return disk.bk(at, e.name, 8).bk(at + 8, e.extension, 3).byte(at + 20, e.defines).byte(at + 21, e.holder)
        .word(at + 22, e.address).word(at + 24, e.date).word(at + 26, e.cluster).dword(at + 28, e.length);
}

// Entry offset under the default layout only.
std::size_t EntryAt(std::size_t index) { return kRoot + 32 * index; }

TEST(AndosReader, TurnsRootEntriesIntoItemsInDiskOrder) {
    // Entry 8 is left all zero and acts as the end mark, which is why entry 9 is never listed.
    DiskBuilder disk = AndosDisk();
    // A file listed before the directory that holds it.
    Put(disk, 0, {.name = L"README", .extension = L"TXT", .holder = 7, .address = 01000, .date = 0x2A21,
                  .cluster = 5, .length = 3000});
    // No extension gives a name without a dot. Length 1 still takes one 2048-byte cluster, so its
    // block count is 1.
    Put(disk, 1, {.name = L"README", .cluster = 7, .length = 1});
    // A nonzero defines byte makes a directory: ATTR_DIR, KIND_DIR and directory number 7.
    Put(disk, 2, {.name = L"GAMES", .defines = 7, .date = 0x1234});
    // A directory name runs on into the extension with no dot, so MY DIR plus ECT is listed as MY
    // DIRECT.
    Put(disk, 3, {.name = L"MY DIR", .extension = L"ECT", .defines = 8, .holder = 7});
    Put(disk, 4, {.name = L"XGAME", .extension = L"BIN", .cluster = 9, .length = 2048});
    // Writing 0345 over the first name byte makes the entry deleted. The expected item has
    // ATTR_FREE and shows that byte as U+0415.
    disk.byte(EntryAt(4), 0345);
    // The same first byte on a directory gives ATTR_DIR | ATTR_FREE.
    Put(disk, 5, {.name = L"XOLD", .defines = 9, .holder = 7});
    disk.byte(EntryAt(5), 0345);
    // Byte 11 marks a FAT subdirectory; only byte 20 decides what the entry is.
    Put(disk, 6, {.name = L"ABCDEF", .extension = L"COD", .length = 2049}).byte(EntryAt(6) + 2, 0);
    disk.byte(EntryAt(6) + 11, 0x10);
    // A directory that holds itself is listed once.
    Put(disk, 7, {.name = L"LOOP", .defines = 12, .holder = 12});
    // After the end mark nothing more is read.
    Put(disk, 9, {.name = L"HIDDEN", .length = 1});

    const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
    EXPECT_EQ(read.result, 1);
    // The Item arguments after the kind are holder, defines, address, length, cluster count, start
    // cluster and date, as the README.TXT row shows: 3000 bytes over 2048-byte clusters round up
    // to 2. AB.COD shows the name stopping at the zero written into byte 2.
    const std::vector<CatalogItem> expected = {
        Item(L"README.TXT", 0, KIND_FILE, 7, 0, 01000, 3000, 2, 5, 0x2A21),
        Item(L"README", 0, KIND_FILE, 0, 0, 0, 1, 1, 7),
        Item(L"GAMES", ATTR_DIR, KIND_DIR, 0, 7, 0, 0, 0, 0, 0x1234),
        Item(L"MY DIRECT", ATTR_DIR, KIND_DIR, 7, 8, 0, 0, 0, 0),
        Item(L"\u0415GAME.BIN", ATTR_FREE, KIND_FILE, 0, 0, 0, 2048, 1, 9),
        Item(L"\u0415OLD", ATTR_DIR | ATTR_FREE, KIND_DIR, 7, 9, 0, 0, 0, 0),
        Item(L"AB.COD", 0, KIND_FILE, 0, 0, 0, 2049, 2, 0),
        Item(L"LOOP", ATTR_DIR, KIND_DIR, 12, 12, 0, 0, 0, 0),
    };
    EXPECT_EQ(read.items, expected);
}

TEST(AndosReader, CountsClustersOfTheClusterSize) {
    struct Case {
        std::uint16_t bytesPerSector;
        std::uint8_t sectorsPerCluster;
        std::uint32_t length;
        std::int32_t blockCount;
    };
    // Block count is the length divided by bytes per sector × sectors per cluster, rounded up.
    // 2049 / 2048 gives 2, 513 / 512 gives 2, and 0xFFFFFFFF / 2048 rounds up to 0x200000.
    const std::vector<Case> cases = {
        {512, 4, 0, 0},
        {512, 4, 1, 1},
        {512, 4, 2048, 1},
        {512, 4, 2049, 2},
        {512, 1, 513, 2},
        // A length near 4 GiB counts its clusters instead of wrapping round to 0.
        {512, 4, 0xFFFFFFFF, 0x200000},
        // No cluster size: the files are still listed, with no clusters.
        {512, 0, 2049, 0},
    };
    for (const Case& c : cases) {
        // Only the cluster geometry changes, so the root stays at the default offset that Put
        // writes to.
        DiskBuilder disk = AndosDisk({.bytesPerSector = c.bytesPerSector, .sectorsPerCluster = c.sectorsPerCluster});
        Put(disk, 0, {.name = L"F", .length = c.length});
        const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
        EXPECT_EQ(read.result, 1) << c.length;
        ASSERT_EQ(read.items.size(), 1u) << c.length;
        EXPECT_EQ(read.items[0].blockCount, c.blockCount) << c.bytesPerSector << "x" << int{c.sectorsPerCluster}
                                                          << " length " << c.length;
    }
}

TEST(AndosReader, ZeroBytesPerSectorReadsTheRootAtTheStartOfTheDisk) {
    // Every area collapses onto byte 0, so the boot block itself is the one entry.
    DiskBuilder disk(1024);
    // Bytes per sector 0 at offset 11 and one root entry at offset 17. The boot block doubles as
    // entry 0, so its name is BOOT and the 5000 at offset 28 is its length.
    disk.text(0, "BOOT").word(11, 0).byte(13, 4).word(17, 1).dword(28, 5000);
    const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    // Clusters of 4 × 0 bytes give a block count of 0.
    EXPECT_EQ(read.items[0], Item(L"BOOT", 0, KIND_FILE, 0, 0, 0, 5000, 0, 0));
}

TEST(AndosReader, ReadsAtMostRootEntriesUpToTheEndMark) {
    struct Case {
        std::uint16_t rootEntries;
        std::size_t written;
        std::size_t listed;
    };
    // Listing stops at whichever comes first, the rootEntries limit or an empty entry, and neither
    // case makes the result 0.
    const std::vector<Case> cases = {
        {112, 0, 0},  // the first entry is the end mark
        {0, 3, 0},    // nothing is read after the FAT
        {3, 5, 3},    // no end mark within the directory
        {112, 5, 5},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = AndosDisk({.rootEntries = c.rootEntries});
        // Entries past the written ones stay zero, so the first of them is the end mark.
        for (std::size_t i = 0; i < c.written; ++i) Put(disk, i, {.name = L"F" + std::to_wstring(i)});
        const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
        EXPECT_EQ(read.result, 1) << c.rootEntries << "/" << c.written;
        EXPECT_EQ(read.items.size(), c.listed) << c.rootEntries << "/" << c.written;
    }
}

TEST(AndosReader, RootFollowsTwoFatCopiesWhateverTheCopyCountSays) {
    DiskBuilder disk = AndosDisk({.fatCopies = 1});
    // 1536 is where the root would begin with a single FAT copy (1 + 1 × 2 sectors). This entry
    // must not be the one listed.
    Put(disk, 0, {.name = L"WRONG"}, 512 + 2 * 512);
    Put(disk, 0, {.name = L"RIGHT"});
    const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].name, L"RIGHT");
}

TEST(AndosReader, CutOffRootDirectoryKeepsCompleteEntries) {
    DiskBuilder disk = AndosDisk();
    for (std::size_t i = 0; i < 5; ++i) Put(disk, i, {.name = L"F" + std::to_wstring(i)});
    // The file ends 20 bytes into entry 3, so entries 0 to 2 are listed and ReadCatalog returns 0
    // for the cut directory.
    disk.resize(EntryAt(3) + 20);
    const CatalogRead read = ReadCatalogOf<CFlpAndos>(disk);
    EXPECT_EQ(read.result, 0);
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[2].name, L"F2");
}

TEST(AndosReader, FatLongerThanTheFileListsNothingAndAllocatesNothing) {
    struct Case {
        const char* what;
        std::uint16_t bytesPerSector, fatSectors;
        std::size_t fileSize;
    };
    // The first case asks for 0xFFFF × 0xFFFF bytes of FAT. The second needs bytes 512 to 1535,
    // but the file stops at 1534. The third ends inside the boot block.
    const std::vector<Case> cases = {
        {"almost 4 GiB of FAT in 64 KiB", 0xFFFF, 0xFFFF, 0x10000},
        {"the file ends one byte inside the FAT", 512, 2, kFat + 1023},
        {"a short boot block", 512, 2, 511},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = AndosDisk({.bytesPerSector = c.bytesPerSector, .fatSectors = c.fatSectors});
        // Put writes the entry first, then resize cuts the image to the case's size.
        Put(disk, 0, {.name = L"F"}).resize(c.fileSize);
        TempDir dir;
        disk.writeTo(dir / "disk.img");
        CFlpAndos reader((dir / "disk.img").string(), 0);
        EXPECT_EQ(reader.ReadCatalog(), 0) << c.what;
        EXPECT_TRUE(reader.Items().empty()) << c.what;
        // Capacity 0 shows the size check comes before any FAT buffer is reserved.
        EXPECT_EQ(reader.fatBuffer.capacity(), 0u) << c.what;
    }
}

TEST(AndosReader, LoadsTheFirstFatAndPlacesTheAreas) {
    // With 2 reserved sectors the first FAT spans bytes 1024 to 2047 and the second 2048 to 3071,
    // so the root begins at 3072.
    DiskBuilder disk = AndosDisk({.reservedSectors = 2});
    disk.byte(1024 + 1023, 0x5A);  // last byte of FAT copy 1
    Put(disk, 0, {.name = L"F"}, 1024 + 2 * 1024);
    TempDir dir;
    disk.writeTo(dir / "disk.img");
    CFlpAndos reader((dir / "disk.img").string(), 0);
    EXPECT_EQ(reader.ReadCatalog(), 1);
    EXPECT_EQ(reader.Items().size(), 1u);
    // Only one FAT copy is loaded: 2 sectors × 512 = 1024 bytes, its last byte being the 0x5A set
    // above.
    ASSERT_EQ(reader.fatBuffer.size(), 1024u);
    EXPECT_EQ(reader.fatBuffer[1023], 0x5A);
    // 2048 = 512 × 4, and dataOffset adds the 112 × 32 = 3584 bytes of root to 3072.
    EXPECT_EQ(reader.clusterBytes, 2048);
    EXPECT_EQ(reader.rootDirOffset, 3072);
    EXPECT_EQ(reader.dataOffset, 3072 + 112 * 32);
}

TEST(AndosReader, LogicalDiskIsReadAtItsOffset) {
    DiskBuilder disk = AndosDisk();
    Put(disk, 0, {.name = L"NESTED", .extension = L"BIN", .length = 10});
    // The disk sits 8192 bytes into the image, so every area offset must be taken from that start.
    const CatalogRead read = ReadCatalogBehind<CFlpAndos>(disk, 8192, 0xFF);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].name, L"NESTED.BIN");
}

TEST(AndosReader, AndosAndDxDosDisksWithTheSameContentListAlike) {
    // Both runs write the same layout and entries. Only the label at byte 4 and the OsType differ,
    // so equal item lists show the two types list alike.
    const auto listAs = [](OsType type, std::string_view label) {
        DiskBuilder disk = AndosDisk({}, label);
        Put(disk, 0, {.name = L"GAMES", .defines = 1});
        Put(disk, 1, {.name = L"TETRIS", .extension = L"BIN", .holder = 1, .address = 01000, .cluster = 2,
                      .length = 5000});
        TempDir dir;
        disk.writeTo(dir / "disk.img");
        auto reader = CreateReader(type, (dir / "disk.img").string(), 0, false);
        reader->osType = type;
        EXPECT_EQ(reader->ReadCatalog(), 1);
        return reader->Items();
    };
    const std::vector<CatalogItem> andos = listAs(OS_ANDOS, "ANDOS ");
    EXPECT_EQ(andos.size(), 2u);
    EXPECT_EQ(listAs(OS_DXDOS, "DX-DOS"), andos);
}

// Real ANDOS 3.30 floppies: directories first, deleted files at the end.
TEST(AndosReader, ListsRealDisks) {
    struct Case {
        const char* file;
        std::size_t count;
        CatalogItem last;
    };
    const std::vector<Case> cases = {
        {"ANDOS330.DSK", 102, Item(L"\u0415IRTHDAY", ATTR_FREE, KIND_FILE, 0, 0, 01000, 9769, 5, 393)},
        {"andos_test.dsk", 63, Item(L"\u0415OM", ATTR_FREE, KIND_FILE, 0, 0, 036756, 2, 1, 203, 21170)},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = std::filesystem::path(VOLCAT_SAMPLES) / c.file;
        // A missing sample skips the test instead of failing it.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample " << c.file;
        CFlpAndos reader(path.string(), 0);
        EXPECT_EQ(reader.ReadCatalog(), 1) << c.file;
        const std::vector<CatalogItem>& items = reader.Items();
        ASSERT_EQ(items.size(), c.count) << c.file;
        EXPECT_EQ(items.front(), Item(L"ANDOS V3.30", ATTR_DIR, KIND_DIR, 0, 1, 0, 0, 0, 0)) << c.file;
        const auto system = std::find_if(items.begin(), items.end(),
                                         [](const CatalogItem& item) { return item.name == L"ANDOS.SYS"; });
        ASSERT_NE(system, items.end()) << c.file;
        // 0134000 is 47104 bytes, exactly 23 clusters of 2048. The date word 0x22CC splits into
        // year 17 + 1980 = 1997, month 6 and day 12, the text checked next.
        EXPECT_EQ(*system, Item(L"ANDOS.SYS", 0, KIND_FILE, 1, 0, 0177777, 0134000, 23, 2, 0x22CC)) << c.file;
        EXPECT_EQ(reader.FormatTimestamp(*system), L"1997-06-12") << c.file;
        EXPECT_EQ(ReadData(reader, *system).result, (FileDataResult{0134000, FileDataEnd::kComplete})) << c.file;
        EXPECT_EQ(items.back(), c.last) << c.file;
    }
}

// File data. With one 512-byte sector per cluster the first FAT is 1024 bytes at
// byte 512 and cluster 2 starts at byte 6144, right after the root directory.
constexpr std::size_t kData = kRoot + 112 * 32;
// Cluster size when ClusterDisk sets one sector per cluster.
constexpr std::size_t kSmallCluster = 512;

// Each cluster's bytes come from Pattern keyed by the low byte of its number, so data taken from a
// wrong cluster fails the comparison.
std::string ClusterData(std::size_t cluster) { return Pattern(kSmallCluster, static_cast<std::uint8_t>(cluster)); }

// Writes the 12-bit entry of a cluster into the first FAT, keeping its neighbour's nibble.
DiskBuilder& SetFat(DiskBuilder& disk, std::size_t cluster, std::uint16_t value, std::size_t fat = kFat) {
    // Entries are 12 bits, so cluster n starts at byte n × 3 / 2 of the FAT: cluster 2 at offset
    // 3, cluster 3 at offset 4.
    const std::size_t at = fat + cluster * 3 / 2;
    const std::uint16_t old = static_cast<std::uint16_t>(disk.bytes()[at] | (disk.bytes()[at + 1] << 8));
    // Even clusters take the low 12 bits of the 16-bit word and odd ones the high 12 bits. The
    // mask keeps the neighbour's nibble, so value must fit in 12 bits or it spills into that
    // nibble.
    const std::uint16_t word = cluster % 2 == 0 ? static_cast<std::uint16_t>((old & 0xF000) | value)
                                                : static_cast<std::uint16_t>((old & 0x000F) | (value << 4));
    return disk.word(at, word);
}

// A disk of 512-byte clusters whose clusters 2..15 hold their own pattern.
DiskBuilder ClusterDisk(const Boot& boot = {.sectorsPerCluster = 1}) {
    // Cluster n begins at kData + (n - 2) × 512, so cluster 2 is at 6144 and cluster 15 ends at
    // 13312.
    DiskBuilder disk = AndosDisk(boot);
    for (std::size_t cluster = 2; cluster < 16; ++cluster)
        disk.text(kData + (cluster - 2) * kSmallCluster, ClusterData(cluster));
    return disk;
}

TEST(AndosFileData, FollowsTheClusterChain) {
    struct Case {
        const char* what;
        std::uint16_t start;
        std::uint32_t length;
        std::vector<std::pair<std::size_t, std::uint16_t>> links;
        std::vector<std::size_t> clusters;  // the data expected, cut to the length
        FileDataEnd end;
    };
    using enum FileDataEnd;
    // The 1024-byte FAT holds entry n only while n × 3 / 2 + 1 is below 1024: 681 reads bytes 1021
    // and 1022, while 682 would need 1023 and 1024. Link 0 is free, 1 or an entry past the FAT
    // leaves it, 0xFF0 and 0xFFF end the chain, and a cluster seen twice is a loop.
    const std::vector<Case> cases = {
        {"clusters in order", 2, 1300, {{2, 3}, {3, 4}, {4, 0xFFF}}, {2, 3, 4}, kComplete},
        {"a fragmented chain", 5, 1536, {{5, 9}, {9, 7}, {7, 0xFFF}}, {5, 9, 7}, kComplete},
        {"a chain longer than the file", 2, 600, {{2, 3}, {3, 4}, {4, 0xFFF}}, {2, 3}, kComplete},
        {"the last cluster's link is never looked at", 2, 512, {{2, 0}}, {2}, kComplete},
        {"a free cluster", 2, 1000, {{2, 0}}, {2}, kFreeCluster},
        {"the end mark before the length", 2, 2000, {{2, 3}, {3, 0xFFF}}, {2, 3}, kChainEnds},
        {"0xFF0 ends a chain", 2, 1000, {{2, 0xFF0}}, {2}, kChainEnds},
        {"link 1", 2, 1000, {{2, 1}}, {2}, kChainLeavesFat},
        {"a link whose entry lies past the FAT", 2, 1000, {{2, 682}}, {2}, kChainLeavesFat},
        {"a link whose entry is the FAT's last two bytes", 2, 1000, {{2, 681}, {681, 0xFFF}}, {2, 681}, kComplete},
        {"start cluster 0", 0, 10, {}, {}, kChainLeavesFat},
        {"start cluster 1", 1, 10, {}, {}, kChainLeavesFat},
        {"a start cluster whose entry lies past the FAT", 682, 10, {}, {}, kChainLeavesFat},
        {"a start cluster past the data clusters", 0xFFF, 10, {}, {}, kChainLeavesFat},
        {"a loop", 2, 5000, {{2, 3}, {3, 2}}, {2, 3}, kChainLoops},
        {"a cluster that links to itself", 4, 5000, {{4, 4}}, {4}, kChainLoops},
        {"length 0 whatever the cluster", 1, 0, {}, {}, kComplete},
        // The length is unsigned 32 bits: all ones is a long file, not an empty one.
        {"a length of 2^32 - 1", 2, 0xFFFFFFFF, {{2, 3}, {3, 0xFFF}}, {2, 3}, kChainEnds},
    };
    for (const Case& c : cases) {
        DiskBuilder disk = ClusterDisk();
        // Cluster 681's data goes at 6144 + 679 × 512 for the case whose chain reaches it.
        disk.text(kData + (681 - 2) * kSmallCluster, ClusterData(681));
        for (const auto& [cluster, link] : c.links) SetFat(disk, cluster, link);
        Put(disk, 0, {.name = L"FILE", .cluster = c.start, .length = c.length});
        std::string expected;
        for (const std::size_t cluster : c.clusters) expected += ClusterData(cluster);
        // Cut to the file length: for 600 bytes this keeps all 512 of cluster 2 and 88 of cluster
        // 3.
        expected.resize(std::min<std::size_t>(expected.size(), c.length));

        // The disk as the image, and as a logical disk behind 8 KiB of another.
        for (const std::size_t offset : {0, 8192}) {
            // For offset 0 the fill is empty and the image is the disk itself. For 8192 the disk
            // follows 8 KiB of 0xFF bytes.
            DiskBuilder image(offset);
            image.fill(0, offset, 0xFF).embed(offset, disk);
            const std::vector<FileRead> reads = ReadFilesOf<CFlpAndos>(image, static_cast<std::int64_t>(offset));
            ASSERT_EQ(reads.size(), 1u) << c.what;
            EXPECT_EQ(reads[0].bytes, expected) << c.what << " at " << offset;
            EXPECT_EQ(reads[0].result, (FileDataResult{expected.size(), c.end})) << c.what << " at " << offset;
        }
    }
}

TEST(AndosFileData, TheHighestClusterNumbersOfALargeFat) {
    // Twelve FAT sectors hold entries beyond cluster 0xFF0: the number alone puts
    // 0xFF0 out of range, while 0xFEF is a data cluster (lying past the file's end).
    const Boot boot{.sectorsPerCluster = 1, .rootEntries = 16, .fatSectors = 12};
    // The root follows 1 reserved sector and two 12-sector FATs: 25 × 512 = 12800.
    const std::size_t root = (1 + 2 * 12) * 512;
    DiskBuilder disk = AndosDisk(boot);
    Put(disk, 0, {.name = L"HIGH", .cluster = 0xFEF, .length = 10}, root);
    Put(disk, 1, {.name = L"OUT", .cluster = 0xFF0, .length = 10}, root);
    const std::vector<FileRead> reads = ReadFilesOf<CFlpAndos>(disk);
    ASSERT_EQ(reads.size(), 2u);
    // 0xFEF passes the FAT checks, but its data lies far past the image's end, so no byte is read.
    EXPECT_EQ(reads[0].result, (FileDataResult{0, FileDataEnd::kImageFileEnds}));
    EXPECT_EQ(reads[1].result, (FileDataResult{0, FileDataEnd::kChainLeavesFat}));
}

TEST(AndosFileData, ClusterSizeZero) {
    DiskBuilder disk = AndosDisk({.sectorsPerCluster = 0});
    Put(disk, 0, {.name = L"DATA", .cluster = 2, .length = 100});
    Put(disk, 1, {.name = L"EMPTY", .cluster = 2, .length = 0});
    const std::vector<FileRead> reads = ReadFilesOf<CFlpAndos>(disk);
    ASSERT_EQ(reads.size(), 2u);
    // A nonzero length with cluster size 0 stops at once. Length 0 is complete before the cluster
    // size matters.
    EXPECT_EQ(reads[0].result, (FileDataResult{0, FileDataEnd::kZeroClusterSize}));
    EXPECT_EQ(reads[1].result, (FileDataResult{0, FileDataEnd::kComplete}));
}

TEST(AndosFileData, TheImageFileEndsInsideACluster) {
    DiskBuilder disk = ClusterDisk();
    SetFat(disk, 2, 3);
    SetFat(disk, 3, 0xFFF);
    Put(disk, 0, {.name = L"CUT", .cluster = 2, .length = 1024});
    // The image keeps all of cluster 2 and 100 bytes of cluster 3, so 512 + 100 = 612 of the 1024
    // bytes come back.
    disk.resize(kData + kSmallCluster + 100);
    const std::vector<FileRead> reads = ReadFilesOf<CFlpAndos>(disk);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bytes, (ClusterData(2) + ClusterData(3)).substr(0, 612));
    EXPECT_EQ(reads[0].result, (FileDataResult{612, FileDataEnd::kImageFileEnds}));
}

// The stream operations yield the same bytes as a whole read, cluster chain and all.
TEST(AndosFileData, TheByteStreamFollowsTheChain) {
    DiskBuilder disk = ClusterDisk();
    SetFat(disk, 5, 9);
    SetFat(disk, 9, 7);
    SetFat(disk, 7, 0xFFF);
    Put(disk, 0, {.name = L"FRAG", .cluster = 5, .length = 1300});
    const std::string expected = (ClusterData(5) + ClusterData(9) + ClusterData(7)).substr(0, 1300);
    WithReader<CFlpAndos>(disk, [&expected](CFlpAndos& reader) {
        const CatalogItem file = reader.Items().at(0);
        // SeekToItem and then BeginStream with the file length come before any stream read.
        ASSERT_EQ(reader.SeekToItem(file), 1);
        reader.BeginStream(1300);
        std::string streamed;
        for (std::uint8_t byte = 0; reader.ReadStreamByte(byte);) streamed += static_cast<char>(byte);
        EXPECT_EQ(streamed, expected);

        reader.SeekToItem(file);
        reader.BeginStream(1300);
        // Seeking to byte 511 leaves 1300 - 511 = 789 bytes, the value returned.
        EXPECT_EQ(reader.SeekStream(511), 1300 - 511);
        std::uint16_t word = 0;
        ASSERT_EQ(reader.ReadStreamWord(word), 1);  // the last byte of cluster 5 and the first of cluster 9
        EXPECT_EQ(word, static_cast<std::uint8_t>(expected[511]) | static_cast<std::uint8_t>(expected[512]) << 8);
        // A seek beyond the 1300 bytes returns 0, and after it the stream yields no byte.
        EXPECT_EQ(reader.SeekStream(5000), 0);
        std::uint8_t byte = 0;
        EXPECT_EQ(reader.ReadStreamByte(byte), 0);
    });
}

TEST(AndosFileData, DatesOfTheFatDateWord) {
    struct Case {
        std::uint16_t word;
        const wchar_t* text;  // empty: no date
    };
    // Packs a FAT date: years since 1980 in bits 9 to 15, month in bits 5 to 8, day in bits 0 to
    // 4. 2107 is year 127, the largest that fits.
    const auto word = [](int year, int month, int day) {
        return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
    };
    // Months must lie in 1 to 12 and days within the month, with February 29 only in leap years:
    // 2000 counts, 2100 does not.
    const std::vector<Case> cases = {
        {word(1980, 1, 1), L"1980-01-01"},
        {word(2107, 12, 31), L"2107-12-31"},
        {word(2024, 2, 29), L"2024-02-29"},
        {word(2023, 2, 29), L""},
        {word(2000, 2, 29), L"2000-02-29"},
        {word(2100, 2, 29), L""},
        {word(2100, 2, 28), L"2100-02-28"},
        {word(1990, 4, 30), L"1990-04-30"},
        {word(1990, 4, 31), L""},
        {word(1990, 5, 0), L""},
        {word(1990, 0, 5), L""},
        {word(1990, 13, 5), L""},
        {0, L""},
    };
    // Date formatting needs no image, so the reader is built on a path that does not exist.
    CFlpAndos reader("/nonexistent/disk.img", 0);
    for (const Case& c : cases) {
        const CatalogItem item = Item(L"F", 0, KIND_FILE, 0, 0, 0, 0, 0, 0, c.word);
        EXPECT_EQ(reader.FormatTimestamp(item), c.text) << std::hex << c.word;
        // GetFileDate has a value exactly when FormatTimestamp gives text.
        EXPECT_EQ(reader.GetFileDate(item).has_value(), *c.text != L'\0') << std::hex << c.word;
    }
    EXPECT_EQ(reader.GetFileDate(Item(L"F", 0, KIND_FILE, 0, 0, 0, 0, 0, 0, word(1997, 6, 12))),
              (FileDate{1997, 6, 12}));
}

TEST(AndosReader, MissingFileListsNothing) {
    CFlpAndos missing("/nonexistent/disk.img", 0);
    // A missing image makes ReadCatalog return 0 with no items.
    EXPECT_EQ(missing.ReadCatalog(), 0);
    EXPECT_TRUE(missing.Items().empty());
}

}  // namespace
}  // namespace volcat::test
