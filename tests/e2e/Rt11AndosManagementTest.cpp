// Renaming, protecting and squeezing RT-11 and ANDOS disks through the real binary:
// every step read back by extraction and the usage checks, every refusal exit 2
// with the image unchanged, ANDOS's results by mtools and fsck.fat where present.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Asserts (not expects), so a failed setup step stops the test at once instead of letting every
// later check fail against a half-built image; the binary's stderr is printed as the reason.
void RunOk(const fs::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// Refused with exit 2, the image unchanged, and refused again word for word.
std::string Refused(const fs::path& dir, const std::vector<std::string>& arguments, const std::string& image) {
    // The whole image is read before the run, so any write at all, even one that keeps the size,
    // fails the comparison after it.
    const std::string before = ReadFileBytes(dir / image);
    const VolcatRun run = RunVolcat(dir, arguments);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_TRUE(ReadFileBytes(dir / image) == before);
    // A second identical run must print exactly the same stderr, which shows the first refusal
    // left nothing behind that could change the verdict.
    EXPECT_EQ(RunVolcat(dir, arguments).err, run.err);
    return run.err;
}

// Both outputs of `command -v` are discarded; the shell exits 0 only when the name resolves, so a
// zero from system() means the tool can be run.
bool HasTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Rt11AndosManagement, Rt11RenameProtectSqueeze) {
    TempDir dir;
    WriteFileBytes(dir / "A.BIN", std::string(700, 'a'));
    WriteFileBytes(dir / "B.BIN", std::string(3000, 'b'));
    WriteFileBytes(dir / "C.BIN", std::string(1500, 'c'));
    RunOk(dir.path(), {"--new", "RT-11", "disk.dsk"});
    RunOk(dir.path(), {"--add", "A.BIN", "B.BIN", "C.BIN", "disk.dsk"});
    RunOk(dir.path(), {"--delete", "/B.BIN", "disk.dsk"});

    RunOk(dir.path(), {"--move", "/A.BIN", "--as", "GAME.SAV", "disk.dsk"});
    auto files = Extracted(dir.path(), "disk.dsk");
    // The renamed file reads back as 700 bytes of 'a' then 324 zero bytes: 700 + 324 = 1024, the
    // next multiple of 512, so extraction returns the file's whole blocks.
    EXPECT_EQ(files.at("disk.dsk/GAME.SAV"), std::string(700, 'a') + std::string(324, '\0'));
    EXPECT_FALSE(files.contains("disk.dsk/A.BIN"));
    // On RT-11 --move accepts a new name through --as but refuses --into with exit 2, and Refused
    // confirms the image is untouched.
    EXPECT_NE(Refused(dir.path(), {"--move", "/GAME.SAV", "--into", "/GAMES", "disk.dsk"}, "disk.dsk")
                  .find("RT-11 cannot move files into directories"),
              std::string::npos);

    // With +p set, deleting is refused below until -p clears the flag again.
    RunOk(dir.path(), {"--attr", "+p", "/GAME.SAV", "disk.dsk"});
    EXPECT_NE(Refused(dir.path(), {"--delete", "/GAME.SAV", "disk.dsk"}, "disk.dsk").find("/GAME.SAV is protected"),
              std::string::npos);
    EXPECT_NE(Refused(dir.path(), {"--attr", "+h", "/GAME.SAV", "disk.dsk"}, "disk.dsk").find("RT-11 cannot hide files"),
              std::string::npos);
    RunOk(dir.path(), {"--attr", "-p", "/GAME.SAV", "disk.dsk"});

    // The hole B left closes: C moves down, every file's bytes the same.
    RunOk(dir.path(), {"--squeeze", "disk.dsk"});
    ExpectSound(dir.path(), "disk.dsk");
    // `files` was taken before the squeeze, so this equality shows that squeezing kept every name
    // and every byte while moving C down.
    EXPECT_EQ(Extracted(dir.path(), "disk.dsk"), files);
    // One free area: the largest is all that is free.
    const VolcatRun usage = RunVolcat(dir.path(), {"--usage", "--json", "disk.dsk"});
    // Finds `"key":` in the JSON and parses the number after it; for "freeAreas" the start index
    // plus 9 + 3 skips both quotes and the colon. Answers -1 when the key is absent.
    const auto count = [&](const std::string& key) {
        const std::size_t at = usage.out.find("\"" + key + "\":");
        return at == std::string::npos ? -1L : std::stol(usage.out.substr(at + key.size() + 3));
    };
    EXPECT_EQ(count("freeAreas"), 1) << usage.out;
    EXPECT_EQ(count("largestFree"), count("freeBlocks")) << usage.out;
    EXPECT_EQ(count("freeBlocks"), 1600 - 14 - 2 - 3) << usage.out;
    RunOk(dir.path(), {"--delete", "/GAME.SAV", "disk.dsk"});
    // Only C.BIN remains after GAME.SAV is deleted.
    EXPECT_EQ(Extracted(dir.path(), "disk.dsk").size(), 1u);
    ExpectSound(dir.path(), "disk.dsk");
}

TEST(Rt11AndosManagement, AndosRenameMoveProtect) {
    TempDir dir;
    WriteFileBytes(dir / "A.BIN", std::string(3000, 'a'));
    RunOk(dir.path(), {"--new", "ANDOS", "disk.dsk"});
    RunOk(dir.path(), {"--mkdir", "/GAMES/ARCADE", "--parents", "disk.dsk"});
    RunOk(dir.path(), {"--add", "A.BIN", "--into", "/GAMES/ARCADE", "disk.dsk"});

    // One --move both moves the file out to the root and renames it, which leaves ARCADE empty.
    RunOk(dir.path(), {"--move", "/GAMES/ARCADE/A.BIN", "--into", "/", "--as", "TETRIS.BIN", "disk.dsk"});
    RunOk(dir.path(), {"--move", "/GAMES/ARCADE", "--into", "/", "disk.dsk"});
    // Moving a folder into itself is refused before anything is written.
    EXPECT_NE(Refused(dir.path(), {"--move", "/GAMES", "--into", "/GAMES", "disk.dsk"}, "disk.dsk")
                  .find("cannot move into itself or below itself"),
              std::string::npos);
    const auto files = Extracted(dir.path(), "disk.dsk");
    EXPECT_EQ(files.at("disk.dsk/TETRIS.BIN"), std::string(3000, 'a'));
    // ARCADE was emptied before it moved, so the only file left anywhere on the disk is
    // TETRIS.BIN.
    EXPECT_EQ(files.size(), 1u);

    RunOk(dir.path(), {"--attr", "+p", "/TETRIS.BIN", "disk.dsk"});
    EXPECT_NE(Refused(dir.path(), {"--delete", "/TETRIS.BIN", "disk.dsk"}, "disk.dsk").find("/TETRIS.BIN is protected"),
              std::string::npos);
    // ANDOS refuses --squeeze outright rather than running it as a step that does nothing.
    EXPECT_NE(Refused(dir.path(), {"--squeeze", "disk.dsk"}, "disk.dsk")
                  .find("ANDOS keeps files in clusters: no squeeze is needed"),
              std::string::npos);
    ExpectSound(dir.path(), "disk.dsk");
    // The mtools cross-checks run only when both tools are installed; without them the test relies
    // on the binary's own read-back.
    if (HasTool("mattrib") && HasTool("mcopy")) {
        const std::string image = (dir / "disk.dsk").string();
        // MTOOLS_SKIP_CHECK=1 makes mtools skip its sanity checks on the image, -i names the image
        // file, and :: is its root; the output is captured in attr.txt.
        ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mattrib -i '" + image + "' ::TETRIS.BIN > '" +
                               (dir / "attr.txt").string() + "' 2>&1").c_str()),
                  0);
        // The R column shows the read-only attribute that +p set, so mtools sees the protection as
        // well.
        EXPECT_NE(ReadFileBytes(dir / "attr.txt").find("R     ::/TETRIS.BIN"), std::string::npos)
            << ReadFileBytes(dir / "attr.txt");
        // -n lets mcopy overwrite without asking, and the copy must match the 3000 bytes that were
        // added.
        ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + image + "' ::TETRIS.BIN '" +
                               (dir / "copied").string() + "' >/dev/null 2>&1").c_str()),
                  0);
        EXPECT_EQ(ReadFileBytes(dir / "copied"), std::string(3000, 'a'));
    }
    RunOk(dir.path(), {"--attr", "-p", "/TETRIS.BIN", "disk.dsk"});
    RunOk(dir.path(), {"--delete", "/TETRIS.BIN", "disk.dsk"});
    EXPECT_TRUE(Extracted(dir.path(), "disk.dsk").empty());
    ExpectSound(dir.path(), "disk.dsk");
}

}  // namespace
}  // namespace volcat::test
