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

TEST(HostileImages, MkdosCatalogueOfFreeAreasOnlyIn64MiB) {
    DiskBuilder disk(64 * 1024 * 1024);
    MkdosMarks(disk).word(030, 10);
    // Status 255 with an empty name: a free area, never an end marker, never live.
    for (std::size_t at = 0500; at + 24 <= disk.size(); at += 24) disk.byte(at, 0377);
    const Listed listed = ListOne(disk, "free.img");
    EXPECT_NE(listed.list.find("free.img = Size: 67108864; Format: MKDOS\r\n[+]free.img/\r\n\r\n\r\n\r\n"),
              std::string::npos);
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

TEST(HostileImages, Rt11SegmentWithoutEndMarkerInALargeFile) {
    DiskBuilder disk = Rt11Volume(0, false, 4 * 1024 * 1024);
    // Permanent files of one block each from the segment to the end of the file.
    for (std::size_t at = 6 * kBlock + 10 + 28; at + 14 <= disk.size(); at += 14) disk.word(at, 02000).word(at + 8, 1);
    const Listed listed = ListOne(disk, "big.dsk", true);
    const std::size_t expectedEntries = (disk.size() - (6 * kBlock + 10)) / 14;
    EXPECT_EQ(Count(listed.list, "\r\n"), 1 + expectedEntries);
    EXPECT_EQ(Count(listed.list, "; RT-11; No; No; /; ; 0001; 000000; 001000\r\n"), expectedEntries - 2);
}

}  // namespace
}  // namespace volcat::test
