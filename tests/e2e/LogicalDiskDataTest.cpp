// The data of files on and beside logical disks, read by the real binary: where the
// files of a NORD logical disk count their blocks from, and files that follow a
// logical disk in the enclosing disk's catalogue.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ExtractionSupport.h"
#include "support/JsonLine.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = VOLCAT_SAMPLES;

// A disk of four blocks in the format marks gives, with one file of fresh data:
// its entry says startBlock, its data lies at the disk's own block dataBlock.
BuiltDisk OneFileDisk(DiskBuilder& (*marks)(DiskBuilder&, std::size_t), const std::wstring& name,
                      std::uint16_t startBlock, std::size_t dataBlock, std::uint16_t length) {
    BuiltDisk disk(4 * kDiskBlock);
    marks(disk.bytes, 0);
    MicrodosCatalog(disk.bytes, 1, {{0, 0, name, startBlock, 1, 0, length}});
    return disk.File(std::string(name.begin(), name.end()), dataBlock * kDiskBlock, length);
}

// A NORD disk (image blocks 0-59) holding the NORD logical disk F: at block 20,
// which holds the NORD logical disk G: at its own block 10 (image block 30) and the
// MKDOS logical disk M: at its own block 14 (image block 34); M: holds the NORD
// logical disk L at its own block 4 (image block 38). NORD counts the files of F:
// and G: from the outer disk's block 0, so their start blocks are image blocks;
// M: is MKDOS and L lies inside M:, so both count from their own block 0. Where
// the logical disks themselves lie counts from the disk that lists them.
BuiltDisk NordChain() {
    const BuiltDisk l = OneFileDisk(NordMarks, L"LA", 2, 2, 70);

    BuiltDisk m(8 * kDiskBlock);
    MkdosMarks(m.bytes);
    MicrodosCatalog(m.bytes, 2, {{0, 0, L"MA", 2, 1, 0, 80}, {2, 0, L"L", 4, 4, 0, 0}});
    m.File("MA", 2 * kDiskBlock, 80).Holds("L", 4 * kDiskBlock, l);

    const BuiltDisk g = OneFileDisk(NordMarks, L"GA", 33, 3, 90);

    BuiltDisk f(40 * kDiskBlock);
    NordMarks(f.bytes);
    MicrodosCatalog(f.bytes, 5,
                    {MarkedDirectory(1, 0, L"SUB"),
                     {0, 1, L"FA", 25, 2, 0, 600},
                     {0, 0, L"FB", 28, 1, 0, 100},
                     {0, 0, L"G:", 10, 4, 0, 0},
                     {0, 0, L"M:", 14, 8, 0, 0}});
    f.File("SUB/FA", 5 * kDiskBlock, 600).File("FB", 8 * kDiskBlock, 100).Folder("SUB");
    f.Holds("G:", 10 * kDiskBlock, g).Holds("M:", 14 * kDiskBlock, m);

    BuiltDisk outer(60 * kDiskBlock);
    NordMarks(outer.bytes);
    MicrodosCatalog(outer.bytes, 2, {{0, 0, L"OUT", 12, 1, 0, 50}, {0, 0, L"F:", 20, 40, 0, 0}});
    outer.File("OUT", 12 * kDiskBlock, 50);
    return outer.Holds("F:", 20 * kDiskBlock, f);
}

TEST(NordLogicalDisks, FilesCountFromTheOutermostNordDisk) {
    TempDir archive, cwd;
    const BuiltDisk disk = NordChain();
    WriteImage(archive / "nord.dsk", disk.bytes);
    WantTree want;
    want.Image("nord.dsk", disk);

    const VolcatRun run = RunVolcat(cwd.path(), {"--json", "--hash", "--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectTree(cwd / "out", want);
    // Hashing reads the same bytes: no file is short.
    std::size_t files = 0;
    for (const JsonObject& object : ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl"))) {
        if (object.Type() != "file") continue;
        ++files;
        EXPECT_FALSE(object.Has("short")) << JsonObject::Narrow(object.Text("name"));
    }
    EXPECT_EQ(files, 6u);
}

// The listing shows every logical disk where it always did: each at its own
// entry's block, counted from the disk that lists it.
TEST(NordLogicalDisks, TheListingFindsTheLogicalDisksWhereItDid) {
    TempDir archive, cwd;
    WriteImage(archive / "nord.dsk", NordChain().bytes);
    ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    for (const char* line : {"[*]nord.dsk/F: Logical Disk = Size: 20480; Format: NORD\r\n",
                             "[*]nord.dsk/F:/G: Logical Disk = Size: 2048; Format: NORD\r\n",
                             "[*]nord.dsk/F:/M: Logical Disk = Size: 4096; Format: MKDOS\r\n",
                             "[*]nord.dsk/F:/M:/L Logical Disk = Size: 2048; Format: NORD\r\n",
                             "[+]nord.dsk/F:/M:/L\r\n   LA             = Blk: 0001 ; Addr: 000000 ; Size: 000106\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}

// The real NORD floppy: its logical disk F: at block 988 lists 37 files whose start
// blocks (998 to 1467) count from the floppy's block 0.
TEST(NordLogicalDisks, RealFloppy) {
    if (!fs::exists(kSamples / "NORDBK10.bkd")) GTEST_SKIP() << "no NORDBK10.bkd";
    TempDir archive, cwd;
    fs::create_symlink(kSamples / "NORDBK10.bkd", archive / "NORDBK10.bkd");
    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const fs::path f = cwd / "out" / "NORDBK10.bkd" / "F:";
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(f)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
    }
    EXPECT_EQ(files, 37u);
    const std::string image = ReadFileBytes(kSamples / "NORDBK10.bkd");
    EXPECT_TRUE(ReadFileBytes(f / "FOCAL" / "E.DOC") == image.substr(1294 * kDiskBlock, 512));
}

// Files of a directory that comes after a logical disk in the catalogue read like
// those before it, whether the logical disk was walked, is of no known format or
// cannot be read at all.
TEST(FilesAfterALogicalDisk, ReadLikeTheFilesBeforeIt) {
    struct Case {
        const char* what;
        std::uint16_t diskBlock;  // where the logical disk lies
    };
    const std::vector<Case> cases = {
        {"walked", 20},
        {"of unknown format", 30},
        {"past the end of the image", 60000},
    };
    for (const Case& c : cases) {
        const BuiltDisk inner = OneFileDisk(MkdosMarks, L"IN", 2, 2, 40);
        BuiltDisk disk(34 * kDiskBlock);
        MkdosMarks(disk.bytes);
        MicrodosCatalog(disk.bytes, 5,
                        {{0, 0, L"BEFORE", 10, 1, 0, 300},
                         {2, 0, L"DISK", c.diskBlock, 4, 0, 0},
                         MarkedDirectory(1, 0, L"SUB"),
                         {0, 1, L"AFTER", 11, 2, 0, 700},
                         {0, 1, L"EMPTY", 9, 0, 0, 0}});
        disk.File("BEFORE", 10 * kDiskBlock, 300).File("SUB/AFTER", 11 * kDiskBlock, 700).EmptyFile("SUB/EMPTY");
        disk.Folder("SUB");
        if (c.diskBlock == 20) disk.Holds("DISK", 20 * kDiskBlock, inner);

        TempDir archive, cwd;
        WriteImage(archive / "mk.img", disk.bytes);
        WantTree want;
        want.Image("mk.img", disk);
        const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        SCOPED_TRACE(c.what);
        ExpectTree(cwd / "out", want);
    }
}

}  // namespace
}  // namespace volcat::test
