// Writing through the real binary while the host gets something wrong (a library
// preloaded between volcat and the C library, support/HostFaultShim.cpp): a byte
// flipped on its way into the copy, an extended attribute the copy cannot take, a
// folder that will not sync. The image is never left half changed, and the exit
// code says what happened.

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"
#include "support/WriteFaults.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

using Environment = std::vector<std::pair<std::string, std::string>>;

VolcatRun RunWithHostFaults(const fs::path& dir, const std::vector<std::string>& arguments,
                            const Environment& faults) {
    return VolcatProcess(VOLCAT_BINARY, dir, arguments, [&] {
               ::setenv("LD_PRELOAD", VOLCAT_HOST_FAULTS_LIBRARY, 1);
               // The sanitizer's runtime wants to come first; here the faults do.
               const char* asan = std::getenv("ASAN_OPTIONS");
               const std::string options = (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
               ::setenv("ASAN_OPTIONS", options.c_str(), 1);
               for (const auto& [name, value] : faults) ::setenv(name.c_str(), value.c_str(), 1);
           })
        .Finish();
}

struct FlipCase {
    std::string format;
    std::vector<std::string> change;
};

// One bit flipped in any one write into the copy, whichever it is, and the change
// is not made: exit 3, the image byte for byte as it was, no copy left. Bytes that
// no reader looks at (a date, an empty area's words) are caught like the rest.
TEST(WritingHostFaults, AByteFlippedInAnyWriteOfTheCopyIsCaught) {
    const std::vector<std::string> add = {"--add", "new.bin", "disk.img"};
    const std::vector<std::string> remove = {"--delete", "/OLD.BIN", "disk.img"};
    const std::vector<std::string> makeDirectory = {"--mkdir", "/SUB", "disk.img"};
    const std::vector<std::string> rename = {"--move", "/OLD.BIN", "--as", "NEW.BIN", "disk.img"};
    const std::vector<std::string> protect = {"--attr", "+p", "/OLD.BIN", "disk.img"};
    const std::vector<std::string> squeeze = {"--squeeze", "disk.img"};
    const std::vector<FlipCase> cases = {
        {"RT-11", rename}, {"RT-11", protect}, {"RT-11", squeeze}, {"ANDOS", rename}, {"ANDOS", protect},
        {"MKDOS", rename}, {"MKDOS", protect}, {"MKDOS", squeeze},
        {"RT-11", add},   {"RT-11", remove},         {"RT-11", {"--new", "RT-11", "made.img"}},
        {"ANDOS", add},   {"ANDOS", remove},         {"ANDOS", makeDirectory},
        {"ANDOS", {"--new", "ANDOS", "made.img"}},   {"MKDOS", add},
        {"MKDOS", remove}, {"MKDOS", makeDirectory}, {"MKDOS", {"--new", "MKDOS", "made.img"}},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.format + " " + c.change.front());
        TempDir dir;
        WriteFileBytes(dir / "old.bin", std::string(700, 'o'));
        WriteFileBytes(dir / "new.bin", std::string(1300, 'n'));
        RunOk(dir.path(), {"--new", c.format, "disk.img"});
        // A squeeze needs a hole before a file.
        const bool squeezing = c.change.front() == "--squeeze";
        if (squeezing) RunOk(dir.path(), {"--add", "new.bin", "--as", "HOLE.BIN", "disk.img"});
        RunOk(dir.path(), {"--add", "old.bin", "--as", "OLD.BIN", "disk.img"});
        if (squeezing) RunOk(dir.path(), {"--delete", "/HOLE.BIN", "disk.img"});
        const std::string bytes = ReadFileBytes(dir / "disk.img");
        const fs::path report = dir / "flipped";
        int flips = 0;
        // Every write the change makes into its copy, one after the other; the
        // first run that finds no such write makes the change whole.
        for (int write = 1; write < 100; ++write) {
            fs::remove(report);
            const VolcatRun run = RunWithHostFaults(
                dir.path(), c.change, {{"VOLCAT_FLIP_WRITE", std::to_string(write)}, {"VOLCAT_FLIP_REPORT", report.string()}});
            if (!fs::exists(report)) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                break;
            }
            ++flips;
            EXPECT_EQ(run.exitCode, 3) << "write " << write << ": " << run.err;
            EXPECT_NE(run.err.find(": verification failed: the copy reads back other bytes than were written, from byte "),
                      std::string::npos)
                << "write " << write << ": " << run.err;
            EXPECT_EQ(ReadFileBytes(dir / "disk.img"), bytes) << "write " << write;
            EXPECT_FALSE(fs::exists(dir / "made.img")) << "write " << write;
            EXPECT_TRUE(Copies(dir.path()).empty()) << "write " << write;
        }
        EXPECT_GT(flips, 0);
    }
}

// An extended attribute that the copy cannot take: the change is refused (exit
// 2), the image and its attribute as they were.
TEST(WritingHostFaults, AnAttributeTheCopyCannotTakeRefusesTheChange) {
    TempDir dir;
    MkdosDisk().writeTo(dir / "disk.img");
    WriteFileBytes(dir / "new.bin", "hello");
    const std::string value = "a real disk";
    if (::setxattr((dir / "disk.img").c_str(), "user.origin", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    const std::string bytes = ReadFileBytes(dir / "disk.img");
    const VolcatRun run =
        RunWithHostFaults(dir.path(), {"--add", "new.bin", "disk.img"}, {{"VOLCAT_FAIL_SETXATTR", std::to_string(EPERM)}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "volcat: disk.img: carrying its extended attribute user.origin over to the copy: Operation not "
                       "permitted\n");
    EXPECT_EQ(ReadFileBytes(dir / "disk.img"), bytes);
    char kept[64] = {};
    EXPECT_EQ(::getxattr((dir / "disk.img").c_str(), "user.origin", kept, sizeof kept),
              static_cast<ssize_t>(value.size()));
    EXPECT_EQ(std::string(kept), value);
    EXPECT_TRUE(Copies(dir.path()).empty());
}

// Once the copy has replaced the image, the change is made: a folder that will not
// sync then is said, and the run still exits 0.
TEST(WritingHostFaults, AFolderThatWillNotSyncAfterTheRenameIsSaid) {
    TempDir dir;
    WriteFileBytes(dir / "new.bin", "hello");
    RunOk(dir.path(), {"--new", "MKDOS", "disk.img"});
    const VolcatRun added =
        RunWithHostFaults(dir.path(), {"--add", "new.bin", "--as", "NEW.BIN", "disk.img"}, {{"VOLCAT_FAIL_FOLDER_SYNC", "1"}});
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.err, "volcat: disk.img: changed, but syncing its folder: Input/output error: the change may not "
                         "outlast a crash of the host\n");
    const VolcatRun listed = RunVolcat(dir.path(), {"disk.img", "-l", "-", "-t", "/dev/null"});
    EXPECT_NE(listed.out.find("NEW.BIN"), std::string::npos) << listed.out;
    const VolcatRun made =
        RunWithHostFaults(dir.path(), {"--new", "RT-11", "made.img"}, {{"VOLCAT_FAIL_FOLDER_SYNC", "1"}});
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_EQ(made.err, "volcat: made.img: made, but syncing its folder: Input/output error: the disk may not outlast a "
                        "crash of the host\n");
    EXPECT_TRUE(fs::exists(dir / "made.img"));
    EXPECT_TRUE(Copies(dir.path()).empty());
}

}  // namespace
}  // namespace volcat::test
