// The data of files beside logical disks, read by the real binary: files that
// follow a logical disk in the enclosing disk's catalogue.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ExtractionSupport.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// A disk of four blocks in the format marks gives, with one file of fresh data:
// its entry says startBlock, its data lies at the disk's own block dataBlock.
BuiltDisk OneFileDisk(DiskBuilder& (*marks)(DiskBuilder&, std::size_t), const std::wstring& name,
                      std::uint16_t startBlock, std::size_t dataBlock, std::uint16_t length) {
    BuiltDisk disk(4 * kDiskBlock);
    marks(disk.bytes, 0);
    MicrodosCatalog(disk.bytes, 1, {{0, 0, name, startBlock, 1, 0, length}});
    return disk.File(std::string(name.begin(), name.end()), dataBlock * kDiskBlock, length);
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
