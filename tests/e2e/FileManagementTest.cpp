// Managing files as mtools users expect, through the real binary: many host
// files and folders in one change, and all or nothing when any of them cannot go.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// A host tree: two files, and a folder with a file, a subfolder and a hidden file.
void MakeHostTree(const fs::path& dir, bool hidden) {
    WriteFileBytes(dir / "A.BIN", std::string(700, 'a'));
    WriteFileBytes(dir / "B.BIN", std::string(1, 'b'));
    fs::create_directories(dir / "TREE" / "SUB");
    WriteFileBytes(dir / "TREE" / "C.BIN", std::string(1500, 'c'));
    WriteFileBytes(dir / "TREE" / "SUB" / "D.BIN", std::string(512, 'd'));
    if (hidden) WriteFileBytes(dir / "TREE" / ".H", "hidden");
}

// Files and a folder tree in one run give the disk that one change a step makes
// after another gives: each placed as the DOS places a copy, in operand order,
// the folder's entries in byte order of their names, the hidden one included.
TEST(FileManagement, ManyFilesAndAFolderTreeInOneRun) {
    for (const std::string format : {"ANDOS", "MKDOS", "AO-DOS", "CSIDOS3"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const bool hidden = format == "MKDOS" || format == "AO-DOS";
        MakeHostTree(dir.path(), hidden);
        RunOk(dir.path(), {"--new", format, "one.img"});
        RunOk(dir.path(), {"--new", format, "steps.img"});
        RunOk(dir.path(), {"--add", "A.BIN", "B.BIN", "TREE/", "one.img"});

        RunOk(dir.path(), {"--add", "A.BIN", "steps.img"});
        RunOk(dir.path(), {"--add", "B.BIN", "steps.img"});
        RunOk(dir.path(), {"--mkdir", "/TREE", "steps.img"});
        if (hidden) RunOk(dir.path(), {"--add", "TREE/.H", "--into", "/TREE", "steps.img"});
        RunOk(dir.path(), {"--add", "TREE/C.BIN", "--into", "/TREE", "steps.img"});
        RunOk(dir.path(), {"--mkdir", "/TREE/SUB", "steps.img"});
        RunOk(dir.path(), {"--add", "TREE/SUB/D.BIN", "--into", "/TREE/SUB", "steps.img"});

        EXPECT_TRUE(ReadFileBytes(dir / "one.img") == ReadFileBytes(dir / "steps.img"));
        const auto files = Extracted(dir.path(), "one.img");
        EXPECT_EQ(files.at("one.img/TREE/SUB/D.BIN"), std::string(512, 'd'));
        EXPECT_EQ(files.size(), hidden ? 5u : 4u);
        ExpectSound(dir.path(), "one.img");
    }
}

// RT-11 takes many files into its one directory; a folder is refused with the reason.
TEST(FileManagement, ManyFilesOnRt11) {
    TempDir dir;
    MakeHostTree(dir.path(), false);
    RunOk(dir.path(), {"--new", "RT-11", "disk.dsk"});
    RunOk(dir.path(), {"--add", "A.BIN", "B.BIN", "TREE/C.BIN", "disk.dsk"});
    const auto files = Extracted(dir.path(), "disk.dsk");
    EXPECT_EQ(files.size(), 3u);
    const std::string before = ReadFileBytes(dir / "disk.dsk");
    const VolcatRun folder = RunVolcat(dir.path(), {"--add", "A.BIN", "TREE", "disk.dsk"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.err.find("director"), std::string::npos) << folder.err;
    EXPECT_TRUE(ReadFileBytes(dir / "disk.dsk") == before);
}

// One refusal refuses the whole change, and every file that cannot go on is named.
TEST(FileManagement, AllOrNothingNamesEveryFailingFile) {
    TempDir dir;
    RunOk(dir.path(), {"--new", "MKDOS", "--size", "60", "disk.img"});
    WriteFileBytes(dir / "SMALL", std::string(100, 's'));
    WriteFileBytes(dir / "BIG1", std::string(30 * 512, '1'));
    WriteFileBytes(dir / "BIG2", std::string(30 * 512, '2'));
    WriteFileBytes(dir / "A NAME FAR TOO LONG", "x");
    const std::string before = ReadFileBytes(dir / "disk.img");
    const VolcatRun run = RunVolcat(dir.path(), {"--add", "SMALL", "BIG1", "BIG2", "A NAME FAR TOO LONG", "disk.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.find("BIG1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"BIG2\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("A NAME FAR TOO LONG"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == before);
    // Refused again, byte for byte.
    EXPECT_EQ(RunVolcat(dir.path(), {"--add", "SMALL", "BIG1", "BIG2", "A NAME FAR TOO LONG", "disk.img"}).err, run.err);
}

// Links are followed; one that leads back into its own folder is refused, as is
// anything that is no file or folder.
TEST(FileManagement, HostLinksAndLoops) {
    TempDir dir;
    RunOk(dir.path(), {"--new", "MKDOS", "disk.img"});
    fs::create_directories(dir / "T");
    WriteFileBytes(dir / "REAL", "real");
    fs::create_symlink(dir / "REAL", dir / "T" / "LINK");
    RunOk(dir.path(), {"--add", "T", "disk.img"});
    EXPECT_EQ(Extracted(dir.path(), "disk.img").at("disk.img/T/LINK"), "real");

    fs::create_directories(dir / "L");
    fs::create_directory_symlink(dir / "L", dir / "L" / "SELF");
    const std::string before = ReadFileBytes(dir / "disk.img");
    const VolcatRun loop = RunVolcat(dir.path(), {"--add", "L", "disk.img"});
    EXPECT_EQ(loop.exitCode, 2);
    EXPECT_EQ(loop.err, "volcat: L/SELF: a symbolic link loop: it leads back into a folder it lies in\n");
    EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == before);
}

// Through the binary on the MicroDOS family: rename in place and (MKDOS) into
// another directory; protect, a delete refused, unprotect, delete; the listing,
// extraction and usage agree after every step.
TEST(FileManagement, RenameMoveAndProtectOnTheMicrodosFamily) {
    for (const std::string format : {"MKDOS", "AO-DOS"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        RunOk(dir.path(), {"--new", format, "disk.img"});
        WriteFileBytes(dir / "F.BIN", std::string(1000, 'f'));
        RunOk(dir.path(), {"--add", "F.BIN", "disk.img"});
        RunOk(dir.path(), {"--mkdir", "/D", "disk.img"});
        RunOk(dir.path(), {"--move", "/F.BIN", "--as", "G.BIN", "disk.img"});
        EXPECT_EQ(Extracted(dir.path(), "disk.img").at("disk.img/G.BIN"), std::string(1000, 'f'));
        const VolcatRun move = RunVolcat(dir.path(), {"--move", "/G.BIN", "--into", "/D", "disk.img"});
        if (format == "MKDOS") {
            EXPECT_EQ(move.exitCode, 0) << move.err;
            RunOk(dir.path(), {"--move", "/D/G.BIN", "--into", "/", "disk.img"});
        } else {
            EXPECT_EQ(move.exitCode, 2);
        }
        RunOk(dir.path(), {"--attr", "+p", "/G.BIN", "disk.img"});
        const std::string protectedDisk = ReadFileBytes(dir / "disk.img");
        const VolcatRun refused = RunVolcat(dir.path(), {"--delete", "/G.BIN", "disk.img"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, "volcat: disk.img: /G.BIN is protected\n");
        EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == protectedDisk);
        RunOk(dir.path(), {"--attr", "-p", "/G.BIN", "disk.img"});
        RunOk(dir.path(), {"--delete", "/G.BIN", "disk.img"});
        EXPECT_TRUE(Extracted(dir.path(), "disk.img").empty());
        ExpectSound(dir.path(), "disk.img");
    }
}

// A UTF-8 text with Cyrillic goes on as a BK text and --show gives it back, its
// line ends as LF; a character the BK cannot show refuses the change, named with
// its line.
TEST(FileManagement, TextsConvertedForTheBk) {
    const std::string text = "Привет, БК!\r\nline 2\nЖУК жук\n";
    const std::string shown = "Привет, БК!\nline 2\nЖУК жук\n";
    for (const std::string format : {"RT-11", "ANDOS", "MKDOS", "AO-DOS", "CSIDOS3"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        RunOk(dir.path(), {"--new", format, "disk.img"});
        WriteFileBytes(dir / "TEXT.TXT", text);
        RunOk(dir.path(), {"--add", "TEXT.TXT", "--koi", "disk.img"});
        const VolcatRun show = RunVolcat(dir.path(), {"--show", "/TEXT.TXT", "disk.img"});
        EXPECT_EQ(show.exitCode, 0) << show.err;
        EXPECT_EQ(show.out, shown);

        WriteFileBytes(dir / "EURO.TXT", "one\ntwo €\n");
        const std::string before = ReadFileBytes(dir / "disk.img");
        const VolcatRun euro = RunVolcat(dir.path(), {"--add", "EURO.TXT", "TEXT.TXT", "--as", "X", "--koi", "disk.img"});
        EXPECT_EQ(euro.exitCode, 2);
        const VolcatRun refused = RunVolcat(dir.path(), {"--add", "EURO.TXT", "--koi", "disk.img"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, std::string("volcat: EURO.TXT: line 2: \"€\" (U+20AC) has no ") +
                                   (format == "RT-11" ? "KOI-7" : "BK") + " character\n");
        EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == before);
    }
}

}  // namespace
}  // namespace volcat::test
