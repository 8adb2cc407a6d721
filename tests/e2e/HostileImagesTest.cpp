// Crafted images that once could crash, hang or exhaust a run: each finishes with
// its designed output, and memory follows the bytes actually read.

#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

struct Listed {
    std::string list, text;
};

Listed ListOne(const DiskBuilder& disk, const std::string& name, bool csv = false) {
    TempDir archive, cwd;
    disk.writeTo(archive / name);
    std::vector<std::string> arguments = {archive.path().string()};
    if (csv) arguments.insert(arguments.begin(), "-c");
    EXPECT_EQ(RunVolcat(cwd.path(), arguments).exitCode, 0);
    return {ReadFileBytes(cwd / (csv ? "Files.csv" : "Files.lst")), ReadFileBytes(cwd / "Files.txt")};
}

TEST(HostileImages, FatOfAlmostFourGibibytesInASmallFile) {
    DiskBuilder disk(64 * 1024);
    FatBootSector(disk, "ANDOS  ");
    disk.word(11, 0xFFFF).word(22, 0xFFFF).word(14, 0);  // 65535 sectors of 65535 bytes per FAT
    disk.byte(0, 0xF9).byte(1, 0xFF);                    // the FAT then starts at byte 0
    const Listed listed = ListOne(disk, "fat.dsk");
    EXPECT_NE(listed.list.find("fat.dsk = Size: 65536; Format: ANDOS\r\n[+]fat.dsk/\r\n\r\n\r\n\r\n"), std::string::npos)
        << listed.list;
}

TEST(HostileImages, EntryCountOf65535InASmallFile) {
    for (const bool aodos : {false, true}) {
        DiskBuilder disk(1024);  // zero entries follow: nameless root directories, or AO-DOS's end marker
        if (aodos) AodosMarks(disk); else MicrodosFamilyMark(disk);
        MicrodosCatalog(disk, 65535, {{0, 0, L"A", 5, 1, 0, 1}, {0, 0, L"B", 6, 1, 0, 1}, {0, 0, L"C", 7, 1, 0, 1}});
        const Listed listed = ListOne(disk, "count.bkd");
        EXPECT_NE(listed.text.find("[+]count.bkd/\r\n\tA\r\n\tB\r\n\tC\r\n\r\n"), std::string::npos) << aodos;
    }
}

// 2.8 million free areas: the read stops at 65,536 items, which no catalogue
// holds, and the image ends as an overflowing walk does.
TEST(HostileImages, MkdosCatalogueOfFreeAreasOnlyIn64MiB) {
    DiskBuilder disk(64 * 1024 * 1024);
    MkdosMarks(disk).word(030, 10);
    // Status 255 with an empty name: a free area, never an end marker, never live.
    for (std::size_t at = 0500; at + 24 <= disk.size(); at += 24) disk.byte(at, 0377);
    const Listed listed = ListOne(disk, "free.img");
    EXPECT_NE(listed.list.find("free.img = Size: 67108864; Format: MKDOS\r\nRecursion overflow!\r\n\r\n\r\n"),
              std::string::npos)
        << listed.list.substr(0, 300);
}

// AO-DOS counts its entries in 16 bits: 65,535 free areas are a catalogue, read whole.
TEST(HostileImages, AodosCatalogueOfFreeAreasAtItsCount) {
    DiskBuilder disk(0500 + 24 * 65535 + 24);
    AodosMarks(disk).word(030, 65535);
    for (std::size_t entry = 0; entry < 65535; ++entry) disk.byte(0500 + 24 * entry + 1, 0200).byte(0500 + 24 * entry + 2, 'F');
    const Listed listed = ListOne(disk, "free.bkd");
    EXPECT_NE(listed.text.find("free.bkd\r\n[+]free.bkd/\r\n\r\n\r\n\r\n"), std::string::npos)
        << listed.text.substr(0, 300);
}

// HC-DOS records run on to the first zero name byte: 12 MiB of them stop at the
// catalogue limit.
TEST(HostileImages, HcdosRecordsRunningToTheEnd) {
    DiskBuilder disk(12 * 1024 * 1024);
    HcdosMarks(disk);
    for (std::size_t at = 02440; at + 026 <= disk.size(); at += 026) disk.text(at, "F");
    const Listed listed = ListOne(disk, "records.img");
    EXPECT_NE(listed.text.find("records.img\r\nRecursion overflow!\r\n\r\n\r\n"), std::string::npos)
        << listed.text.substr(0, 300);
}

// ANDOS counts its root entries in 16 bits: 65,535 files are listed whole.
TEST(HostileImages, AndosRootEntriesAtTheSixteenBitMaximum) {
    DiskBuilder disk(1024 + 32 * 65535 + 512);
    FatBootSector(disk, "ANDOS  ").word(17, 65535).word(22, 1);  // one FAT sector: the root follows at 1536
    for (std::size_t entry = 0; entry < 65535; ++entry) disk.text(1536 + 32 * entry, "F       BIN");
    const Listed listed = ListOne(disk, "root.dsk");
    EXPECT_EQ(Count(listed.text, "\tF.BIN\r\n"), 65535u);
    EXPECT_EQ(Count(listed.text, "Recursion overflow!"), 0u);
}

// A FAT of almost 4 GiB in a sparse file that holds it: only the part that can
// link clusters is read.
TEST(HostileImages, FatOfAlmostFourGibibytesInAFileThatHoldsIt) {
    TempDir archive, cwd;
    DiskBuilder disk(64 * 1024);
    FatBootSector(disk, "ANDOS  ");
    disk.word(11, 0xFFFF).word(22, 0xFFFF).word(14, 0);  // 65535 sectors of 65535 bytes per FAT
    disk.byte(0, 0xF9).byte(1, 0xFF);
    disk.writeTo(archive / "fat.dsk");
    fs::resize_file(archive / "fat.dsk", 2 * 65535ull * 65535ull + 65535ull * 32);  // sparse
    EXPECT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    EXPECT_NE(ReadFileBytes(cwd / "Files.txt").find("fat.dsk\r\n[+]fat.dsk/\r\n\r\n\r\n\r\n"), std::string::npos);
}

// 32 directory entries sharing numbers at 16 levels make 65,536 walks of a
// catalogue of 65,000 items: each walk goes through its own directory only.
TEST(HostileImages, ManyWalksOfALargeCatalogue) {
    std::vector<MicrodosRecord> records;
    for (std::uint8_t level = 1; level <= 16; ++level) {
        records.push_back(MarkedDirectory(level, level - 1, L"A"));
        records.push_back(MarkedDirectory(level, level - 1, L"B"));
    }
    const std::size_t freeAreas = 65000;
    DiskBuilder disk(0500 + 24 * (records.size() + freeAreas + 1));
    MkdosMarks(disk);
    MicrodosCatalog(disk, static_cast<std::uint16_t>(records.size()), records);
    for (std::size_t entry = records.size(); entry < records.size() + freeAreas; ++entry) disk.byte(0500 + 24 * entry, 0377);
    const Listed listed = ListOne(disk, "walks.img");
    EXPECT_EQ(Count(listed.text, "[+]"), 65536u);
    EXPECT_EQ(Count(listed.text, "Recursion overflow!\r\n"), 1u);
}

// Two logical-disk entries for the next level at every one of 30 levels would
// make 2^30 walks; the walk budget ends the image with one overflow line.
TEST(HostileImages, LogicalDisksListedTwiceAtEveryLevel) {
    DiskBuilder image(32 * 4 * kBlock);
    for (std::size_t level = 1; level <= 31; ++level) {
        const std::size_t at = 4 * (level - 1) * kBlock;
        MkdosMarks(image, at);
        MicrodosCatalog(image, 2, {{2, 0, L"X", 4, 4, 0, 0}, {2, 0, L"Y", 4, 4, 0, 0}}, at);
    }
    const Listed listed = ListOne(image, "twice.img");
    EXPECT_EQ(Count(listed.text, "Recursion overflow!\r\n"), 1u);
    EXPECT_EQ(Count(listed.list, "Recursion overflow!\r\n"), 1u);
    EXPECT_EQ(Count(listed.text, "[+]"), 65536u);
}

// An RT-11 volume whose one directory segment names itself as the next.
DiskBuilder Rt11Volume(std::uint16_t nextSegment, bool endMarker, std::size_t size) {
    DiskBuilder disk(size);
    Rt11Marks(disk);
    const std::size_t segment = 6 * kBlock;
    disk.word(segment, 4).word(segment + 2, nextSegment).word(segment + 4, 1).word(segment + 6, 0).word(segment + 8, 14);
    const std::size_t first = segment + 10;
    disk.word(first, 02000).radix50(first + 2, "GAME", 2).radix50(first + 6, "SAV", 1).word(first + 8, 3);
    disk.word(first + 14, 02000).radix50(first + 16, "TEXT", 2).radix50(first + 20, "TXT", 1).word(first + 22, 1);
    if (endMarker) disk.word(first + 28, 04000);
    return disk;
}

TEST(HostileImages, Rt11SegmentChainLoop) {
    const Listed listed = ListOne(Rt11Volume(1, true, 64 * kBlock), "loop.dsk");
    EXPECT_NE(listed.list.find("[+]loop.dsk/\r\n"
                               "   GAME.SAV       = Blk: 0003 ; Addr: 000000 ; Size: 003000\r\n"
                               "   TEXT.TXT       = Blk: 0001 ; Addr: 000000 ; Size: 001000\r\n\r\n\r\n\r\n"),
              std::string::npos)
        << listed.list;
}

// A disk of 40,000 entries that holds itself: the catalogues of the disks being
// walked are held at once, and the fourth would pass what a sound hard disk nests
// (a partition table and two full catalogues), so it ends the image there.
TEST(HostileImages, SelfNestingLargeCataloguesAreHeldBounded) {
    constexpr std::size_t kEntries = 40000;
    DiskBuilder disk(0500 + 24 * (kEntries + 1));
    MkdosMarks(disk);
    std::vector<MicrodosRecord> records(kEntries, MicrodosRecord{0, 0, L"F", 10, 1, 0, 1});
    records.front() = MicrodosRecord{2, 0, L"SELF", 0, 100, 0, 0};
    MicrodosCatalog(disk, kEntries, records);
    const Listed listed = ListOne(disk, "self.img");
    EXPECT_EQ(Count(listed.text, "[+]"), 3u);
    EXPECT_EQ(Count(listed.text, "\tF\r\n"), 3 * (kEntries - 1));
    EXPECT_EQ(Count(listed.list, "Logical Disk = Size: 51200; Format: MKDOS\r\n"), 3u);
    EXPECT_EQ(Count(listed.text, "Recursion overflow!\r\n"), 1u);
}

// Entries from the segment to the end of the file: a directory has at most 31
// segments, so a read past 65,536 entries is no directory and ends the image.
TEST(HostileImages, Rt11SegmentWithoutEndMarkerInALargeFile) {
    DiskBuilder disk = Rt11Volume(0, false, 4 * 1024 * 1024);
    // Permanent files of one block each from the segment to the end of the file.
    for (std::size_t at = 6 * kBlock + 10 + 28; at + 14 <= disk.size(); at += 14) disk.word(at, 02000).word(at + 8, 1);
    const Listed listed = ListOne(disk, "big.dsk", true);
    EXPECT_EQ(listed.list, Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; "
                                    "Addr; Size;\nRecursion overflow!\n"));
}

// The same in a sparse file of 1 GiB: empty entries are entries too.
TEST(HostileImages, Rt11SegmentWithoutEndMarkerInASparseGibibyte) {
    TempDir archive, cwd;
    Rt11Volume(0, false, 8 * kBlock).writeTo(archive / "sparse.dsk");
    fs::resize_file(archive / "sparse.dsk", 1ull << 30);
    EXPECT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    EXPECT_NE(ReadFileBytes(cwd / "Files.txt").find("sparse.dsk\r\nRecursion overflow!\r\n\r\n\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace volcat::test
