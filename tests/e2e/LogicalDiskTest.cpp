/*
 * Runs the binary on built images of nested logical disks and checks its list, text and CSV
 * outputs byte for byte. NestedDisks and AltproDisk build the images from MKDOS, NORD and MicroDOS
 * catalogues, and embed places each inner disk at the block its outer entry names. The fixture
 * writes a fresh NestedDisks image before each of its tests. The two nesting tests count lines in
 * the outputs to show that descent stops after 31 listed levels with a single "Recursion
 * overflow!" line. The AltPro test shows partitions reported as logical disks named from C: on,
 * with the same IO error and unknown-format cases.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/E2eSupport.h"
#include "support/AltproBuilder.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;

// A bootable MKDOS disk holding a file, a NORD logical disk that holds an MKDOS
// logical disk, a logical disk past the end of the file, one of unknown format,
// and a directory that comes after them in the catalogue.
DiskBuilder NestedDisks() {
    // 4096 bytes make 8 blocks, the length that A:DISK's entry gives it below.
    DiskBuilder innerMkdos(4096);
    Bootable(MkdosMarks(innerMkdos));
    MicrodosCatalog(innerMkdos, 2, {MarkedDirectory(1, 0, L"DD"), {0, 1, L"M2", 30, 1, 0, 5}});

    DiskBuilder nord(20 * kBlock);
    NordMarks(nord);
    // Here the logical-disk entry A:DISK has 0 in its first field, where the MKDOS catalogue below
    // marks its logical disks with 2.
    MicrodosCatalog(nord, 2, {{0, 0, L"N1", 30, 1, 0, 10}, {0, 0, L"A:DISK", 10, 8, 0, 0}});
    nord.embed(10 * kBlock, innerMkdos);

    // 84 blocks make the 43008 bytes the listing reports. L1's entry claims 40 blocks (20480)
    // though the embedded NORD disk fills only 20. GONE starts at block 1000, past the end of the
    // image. Nothing is embedded at ZERO's block 80.
    DiskBuilder top(84 * kBlock);
    Bootable(MkdosMarks(top));
    MicrodosCatalog(top, 6,
                    {{0, 0, L"TOP.BIN", 60, 1, 01000, 100},
                     {2, 0, L"L1", 20, 40, 0, 0},
                     {2, 0, L"GONE", 1000, 10, 0, 0},
                     {2, 0, L"ZERO", 80, 4, 0, 0},
                     MarkedDirectory(5, 0, L"SUB"),
                     {0, 5, L"INSUB", 61, 2, 0, 7}});
    top.embed(20 * kBlock, nord);
    return top;
}

class LogicalDisks : public ::testing::Test {
protected:
    // The TempDir members are built before SetUp runs, so each test writes into fresh directories.
    void SetUp() override { NestedDisks().writeTo(archive / "top.img"); }
    TempDir archive, cwd;
};

TEST_F(LogicalDisks, ListMode) {
    ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    const std::string f = archive.path().string();
    // Sizes and addresses print in octal: TOP.BIN's 100 bytes show as 000144 and its address 01000
    // as 001000. GONE and ZERO get one line each with no contents, and SUB, which comes after
    // them, still lists INSUB.
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              Expected(f + "\n" + kSeparator +
                       "\ntop.img = Size: 43008; Format: MKDOS; Bootable\n"
                       "[+]top.img/\n"
                       "   TOP.BIN        = Blk: 0001 ; Addr: 001000 ; Size: 000144\n"
                       "\n"
                       "[*]top.img/L1 Logical Disk = Size: 20480; Format: NORD\n"
                       "[+]top.img/L1\n"
                       "   N1             = Blk: 0001 ; Addr: 000000 ; Size: 000012\n"
                       "\n"
                       "[*]top.img/L1/A:DISK Logical Disk = Size: 4096; Format: MKDOS\n"
                       "[+]top.img/L1/A:DISK\n"
                       "\n"
                       "[+]top.img/L1/A:DISK/DD\n"
                       "   M2             = Blk: 0001 ; Addr: 000000 ; Size: 000005\n"
                       "\n"
                       "[*]top.img/GONE Logical Disk - IO Error!\n"
                       "[*]top.img/ZERO Logical Disk = Size: 2048; Format: Unknown\n"
                       "[+]top.img/SUB\n"
                       "   INSUB          = Blk: 0002 ; Addr: 000000 ; Size: 000007\n"
                       "\n\n\n"));
    // The text file holds only directory headers and file names, so GONE and ZERO leave no trace
    // there. An empty directory such as A:DISK's root still gets its header.
    EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"),
              Expected(f + "\n" + kSeparator +
                       "\ntop.img\n[+]top.img/\n\tTOP.BIN\n\n[+]top.img/L1\n\tN1\n\n[+]top.img/L1/A:DISK\n\n"
                       "[+]top.img/L1/A:DISK/DD\n\tM2\n\n[+]top.img/SUB\n\tINSUB\n\n\n\n"));
}

// Every row carries the format, boot flag and logical-disk flag of the disk that
// holds the file, also the enclosing disk's rows after a logical disk.
TEST_F(LogicalDisks, CsvMode) {
    ASSERT_EQ(RunVolcat(cwd.path(), {"-c", archive.path().string()}).exitCode, 0);
    // Each data row begins with the image's folder plus "/", then the image name.
    const std::string f = archive.path().string() + "/; top.img; ";
    // ZERO, of unknown format, gets no row. GONE's IO error takes a line of its own, without the
    // leading columns.
    EXPECT_EQ(ReadFileBytes(cwd / "Files.csv"),
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n" +
                       f + "MKDOS; Yes; No; /; TOP.BIN; 0001; 001000; 000144\n" +
                       f + "NORD; No; Yes; /L1; N1; 0001; 000000; 000012\n" +
                       f + "MKDOS; Yes; Yes; /L1/A:DISK/DD; M2; 0001; 000000; 000005\n" +
                       "top.img/GONE Logical Disk - IO Error!\n" +
                       f + "MKDOS; Yes; No; /SUB; INSUB; 0002; 000000; 000007\n"));
}

// Counts matches that do not overlap: each search resumes past the end of the previous match.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Logical disks that start at block 0 hold their own disk again; the nesting limit
// ends them, and the disks still queued get their lines without being opened.
TEST(LogicalDiskNesting, ThousandsOfSelfNestingDisks) {
    TempDir archive, cwd;
    constexpr std::size_t kDisks = 2000;
    // The catalogue starts at byte 0500 with entries of 24 bytes, so this size holds kDisks
    // entries and one more: 48344 bytes in all.
    DiskBuilder disk(0500 + 24 * (kDisks + 1));
    MkdosMarks(disk);
    std::vector<MicrodosRecord> records(kDisks, MicrodosRecord{2, 0, L"SELF", 0, 100, 0, 0});
    MicrodosCatalog(disk, kDisks, records);
    disk.writeTo(archive / "self.img");
    for (const bool csv : {false, true}) {
        std::vector<std::string> arguments = {archive.path().string()};
        if (csv) arguments.insert(arguments.begin(), "-c");
        ASSERT_EQ(RunVolcat(cwd.path(), arguments).exitCode, 0);
        const std::string list = ReadFileBytes(cwd / (csv ? "Files.csv" : "Files.lst"));
        const std::string text = ReadFileBytes(cwd / "Files.txt");
        EXPECT_EQ(Count(list, "Recursion overflow!\r\n"), 1u);
        EXPECT_EQ(Count(text, "Recursion overflow!\r\n"), 1u);
        EXPECT_EQ(Count(text, "[+]"), 31u);
        // Each of the 31 opened levels lists all 2000 entries. Each shows 100 blocks of 512, that
        // is 51200, though the image has only 48344 bytes, so the size comes from the entry. The
        // CSV carries no logical-disk lines, hence 0.
        EXPECT_EQ(Count(list, "Logical Disk = Size: 51200; Format: MKDOS\r\n"), csv ? 0u : 31 * kDisks);
    }
}

TEST(LogicalDiskNesting, ThirtyOneLevelsOfAlternatingFormats) {
    // Level k (k = 2..32) lies at block 4 * (k - 1); MKDOS and NORD alternate.
    TempDir archive, cwd;
    // 33 slots of 4 blocks: level 32 lies at block 124, and its N:EXT, at its own block 4, is
    // image block 128, still inside the 132 blocks.
    DiskBuilder image(33 * 4 * kBlock);
    for (std::size_t level = 1; level <= 32; ++level) {
        const std::size_t at = 4 * (level - 1) * kBlock;
        // MKDOS levels mark the N:EXT entry with 2 and NORD levels with 0, as NestedDisks does.
        if (level % 2) MkdosMarks(image, at); else NordMarks(image, at);
        MicrodosCatalog(image, 2,
                        {{0, 0, L"F" + std::to_wstring(level), 1, 1, 0, 0},
                         {level % 2 ? std::uint8_t{2} : std::uint8_t{0}, 0, L"N:EXT", 4, 4, 0, 0}},
                        at);
    }
    image.writeTo(archive / "deep.img");
    ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    const std::string text = ReadFileBytes(cwd / "Files.txt");
    EXPECT_EQ(Count(text, "Recursion overflow!\r\n"), 1u);
    // F31 is listed but F32 is not: the 32nd level is where the limit cuts in, which matches the
    // 31 "[+]" headers of the self-nesting test.
    EXPECT_NE(text.find("\tF31\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\tF32\r\n"), std::string::npos);
}

// An AltPro hard disk whose partitions hold a MicroDOS disk, an MKDOS disk with a
// logical disk of its own, garbage, and a partition beyond the end of the file.
DiskBuilder AltproDisk(bool header) {
    DiskBuilder microdos(4096);
    MicrodosFamilyMark(microdos);
    MicrodosCatalog(microdos, 1, {{0, 0, L"GAME.BIN", 5, 1, 01000, 100}});
    DiskBuilder mkdos(16 * kBlock);
    Bootable(MkdosMarks(mkdos));
    // INNER covers 8 blocks from block 8, where the MicroDOS disk is embedded; the listing shows
    // it as 4096 bytes.
    MicrodosCatalog(mkdos, 2, {{0, 0, L"TOOL", 9, 1, 0, 3}, {2, 0, L"INNER", 8, 8, 0, 0}});
    mkdos.embed(8 * kBlock, microdos);
    // The second numbers are sizes in blocks: 16 and 32 give the 8192 and 16384 of C: and D:, even
    // though the MicroDOS disk is 4096 bytes. The 2048-byte disk with nothing written to it
    // becomes E:, of Unknown format. The entry with no content becomes F:, the IO error.
    return AltproImage(header, {{1, 16, microdos}, {2, 32, mkdos}, {4, 16, DiskBuilder(2048)}, {900, 100, std::nullopt}});
}

TEST(AltproHardDisk, PartitionsAreListedAsLogicalDisks) {
    // Both layouts must give the same listing except for the image size, which is taken from
    // disk.size().
    for (const bool header : {false, true}) {
        TempDir archive, cwd;
        const DiskBuilder disk = AltproDisk(header);
        disk.writeTo(archive / "hard.hdi");
        ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
                  Expected(archive.path().string() + "\n" + kSeparator + "\nhard.hdi = Size: " +
                           std::to_string(disk.size()) + "; Format: AltPro HDD\n"
                           "[+]hard.hdi/\n\n"
                           "[*]hard.hdi/C: Logical Disk = Size: 8192; Format: MicroDOS\n"
                           "[+]hard.hdi/C:\n"
                           "   GAME.BIN       = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n"
                           "[*]hard.hdi/D: Logical Disk = Size: 16384; Format: MKDOS\n"
                           "[+]hard.hdi/D:\n"
                           "   TOOL           = Blk: 0001 ; Addr: 000000 ; Size: 000003\n\n"
                           "[*]hard.hdi/D:/INNER Logical Disk = Size: 4096; Format: MicroDOS\n"
                           "[+]hard.hdi/D:/INNER\n"
                           "   GAME.BIN       = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n"
                           "[*]hard.hdi/E: Logical Disk = Size: 8192; Format: Unknown\n"
                           "[*]hard.hdi/F: Logical Disk - IO Error!\n\n\n"))
            << header;

        // As in CsvMode, the unknown-format E: gets no row, and the IO error stands alone on its
        // line.
        ASSERT_EQ(RunVolcat(cwd.path(), {"--csv", archive.path().string()}).exitCode, 0);
        const std::string f = archive.path().string() + "/; hard.hdi; ";
        EXPECT_EQ(ReadFileBytes(cwd / "Files.csv"),
                  Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; "
                           "Size;\n" +
                           f + "MicroDOS; No; Yes; /C:; GAME.BIN; 0001; 001000; 000144\n" +
                           f + "MKDOS; Yes; Yes; /D:; TOOL; 0001; 000000; 000003\n" +
                           f + "MicroDOS; No; Yes; /D:/INNER; GAME.BIN; 0001; 001000; 000144\n" +
                           "hard.hdi/F: Logical Disk - IO Error!\n"))
            << header;
    }
}

}  // namespace
}  // namespace volcat::test
