// Names and paths of a writing run through the real binary, on every format VOLCAT
// writes: what each names on the disk, and that every refusal leaves the image
// byte for byte as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kWritable = {"RT-11", "ANDOS", "MKDOS"};

// A blank disk.img of format in dir, with the host files given.
void NewDisk(const fs::path& dir, const std::string& format) {
    fs::remove(dir / "disk.img");
    const VolcatRun made = RunVolcat(dir, {"--new", format, "disk.img"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

void Succeeds(const fs::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << arguments.front() << " " << arguments[1] << ": " << run.err;
}

// Refused with exit 2 and a message holding reason; the image as it was.
void ExpectRefused(const fs::path& dir, const std::vector<std::string>& arguments, const std::string& reason,
                   const std::string& trace) {
    const std::string before = ReadFileBytes(dir / "disk.img");
    const VolcatRun run = RunVolcat(dir, arguments);
    EXPECT_EQ(run.exitCode, 2) << trace << ": " << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << trace << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "disk.img"), before) << trace;
}

// The load address --dump --bin puts in front of the file.
std::uint16_t LoadAddress(const fs::path& dir, const std::string& path) {
    const VolcatRun run = RunVolcat(dir, {"--dump", path, "--bin", "disk.img"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (run.out.size() < 2) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(run.out[0]) | static_cast<std::uint8_t>(run.out[1]) << 8);
}

// Two host files that would get one path on the disk are refused, with --overwrite
// too: the second must not silently replace the first. Where the format's names
// differ in case (MKDOS), "x.bin" and "X.BIN" are two names.
TEST(WritingNames, TheSameDiskNameTwiceIsRefused) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteFileBytes(dir / "x.bin", "first");
    WriteFileBytes(dir / "sub" / "x.bin", "second");
    WriteFileBytes(dir / "sub" / "X.BIN", "upper");
    for (const std::string& format : kWritable) {
        NewDisk(dir.path(), format);
        for (const bool overwrite : {false, true}) {
            std::vector<std::string> same = {"--add", "x.bin", "--add", "sub/x.bin", "disk.img"};
            if (overwrite) same.insert(same.begin(), "--overwrite");
            ExpectRefused(dir.path(), same, "is given twice", format);
        }
        const std::vector<std::string> cased = {"--add", "x.bin", "--add", "sub/X.BIN", "disk.img"};
        if (format == "MKDOS") {
            Succeeds(dir.path(), cased);
            EXPECT_EQ(RunVolcat(dir.path(), {"--dump", "/x.bin", "disk.img"}).out, "first");
            EXPECT_EQ(RunVolcat(dir.path(), {"--dump", "/X.BIN", "disk.img"}).out, "upper");
        } else {
            ExpectRefused(dir.path(), cased, "is given twice", format);
        }
    }
}

// No DOS can show or type a control character: refused on every format, named as
// what it is, whether --as gives it or the host file's own name holds it.
TEST(WritingNames, AControlCharacterInANameIsRefusedByName) {
    TempDir dir;
    WriteFileBytes(dir / "a.bin", "data");
    WriteFileBytes(dir / "e\x1b" "c.bin", "data");
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--add", "a.bin", "--as", "A\tB", "disk.img"}, "it holds a tab (0x09)"},
        {{"--add", "a.bin", "--as", "A\x1b" "B", "disk.img"}, "it holds an escape (0x1B)"},
        {{"--add", "a.bin", "--as", "A\rB", "disk.img"}, "it holds a carriage return (0x0D)"},
        {{"--add", "a.bin", "--as", "A\nB", "disk.img"}, "it holds a line feed (0x0A)"},
        {{"--add", "a.bin", "--as", "A\x7f", "disk.img"}, "it holds a delete (0x7F)"},
        {{"--add", "e\x1b" "c.bin", "disk.img"}, "it holds an escape (0x1B)"},
    };
    for (const std::string& format : kWritable) {
        NewDisk(dir.path(), format);
        for (const Case& c : cases) ExpectRefused(dir.path(), c.arguments, c.reason, format + " " + c.reason);
    }
}

// A file replaced keeps its load address unless --address or --bin gives one
// (RT-11 keeps none).
TEST(WritingNames, OverwriteKeepsTheLoadAddress) {
    TempDir dir;
    WriteFileBytes(dir / "f.bin", "old");
    WriteFileBytes(dir / "g.bin", "new");
    WriteFileBytes(dir / "h.bin", std::string("\0\x80\3\0abc", 7));  // BK header: 0100000, 3 bytes
    for (const std::string format : {"ANDOS", "MKDOS"}) {
        SCOPED_TRACE(format);
        NewDisk(dir.path(), format);
        Succeeds(dir.path(), {"--add", "f.bin", "--as", "F.BIN", "--address", "02000", "disk.img"});
        Succeeds(dir.path(), {"--add", "g.bin", "--as", "F.BIN", "--overwrite", "disk.img"});
        EXPECT_EQ(LoadAddress(dir.path(), "/F.BIN"), 02000);
        EXPECT_EQ(RunVolcat(dir.path(), {"--dump", "/F.BIN", "disk.img"}).out, "new");
        Succeeds(dir.path(), {"--add", "g.bin", "--as", "F.BIN", "--overwrite", "--address", "03000", "disk.img"});
        EXPECT_EQ(LoadAddress(dir.path(), "/F.BIN"), 03000);
        Succeeds(dir.path(), {"--add", "h.bin", "--as", "F.BIN", "--overwrite", "--bin", "disk.img"});
        EXPECT_EQ(LoadAddress(dir.path(), "/F.BIN"), 0100000);
        // A new file still gets the default.
        Succeeds(dir.path(), {"--add", "g.bin", "--as", "N.BIN", "disk.img"});
        EXPECT_EQ(LoadAddress(dir.path(), "/N.BIN"), 01000);
    }
}

// On RT-11 and ANDOS the letters of a path match in any case, Latin and Cyrillic;
// on MKDOS they do not. Empty components are left out.
TEST(WritingPaths, LettersMatchInAnyCaseWhereTheDosTakesThem) {
    TempDir dir;
    WriteFileBytes(dir / "f.bin", "data");
    for (const std::string& format : kWritable) {
        SCOPED_TRACE(format);
        NewDisk(dir.path(), format);
        Succeeds(dir.path(), {"--add", "f.bin", "--as", "F.BIN", "disk.img"});
        const bool anyCase = format != "MKDOS";
        const VolcatRun shown = RunVolcat(dir.path(), {"--dump", "/f.bin", "disk.img"});
        EXPECT_EQ(shown.exitCode, anyCase ? 0 : 2) << shown.err;
        EXPECT_EQ(shown.out.substr(0, 4), anyCase ? "data" : "");
        if (anyCase)
            Succeeds(dir.path(), {"--delete", "//f.BIN/", "disk.img"});
        else
            ExpectRefused(dir.path(), {"--delete", "/f.bin", "disk.img"}, "/f.bin does not exist", format);
        EXPECT_EQ(RunVolcat(dir.path(), {"--dump", "/F.BIN", "disk.img"}).exitCode, anyCase ? 2 : 0);
        if (format == "RT-11") continue;
        Succeeds(dir.path(), {"--mkdir", "/ИГРЫ", "disk.img"});
        Succeeds(dir.path(), {"--add", "f.bin", "--as", "F.BIN", "--into", anyCase ? "/игры//" : "/ИГРЫ/", "disk.img"});
        EXPECT_EQ(RunVolcat(dir.path(), {"--show", anyCase ? "/Игры/f.bin" : "//ИГРЫ//F.BIN", "disk.img"}).out, "data");
        if (anyCase)
            ExpectRefused(dir.path(), {"--mkdir", "/игры", "disk.img"}, "name \"игры\" differs only in case from /ИГРЫ",
                          format);
    }
}

// Two ANDOS entries that one path names in any case: refused as ambiguous, by
// --show and --dump (which write nothing) and by the writers.
TEST(WritingPaths, APathThatNamesTwoEntriesIsAmbiguous) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "upper");
    WriteFileBytes(dir / "b.txt", "lower");
    NewDisk(dir.path(), "ANDOS");
    Succeeds(dir.path(), {"--add", "a.txt", "--as", "A.TXT", "disk.img"});
    Succeeds(dir.path(), {"--add", "b.txt", "--as", "B.TXT", "disk.img"});
    // The second entry renamed "a.txt" (slot 1 of the root, after the boot block and two FATs of two sectors).
    std::string bytes = ReadFileBytes(dir / "disk.img");
    bytes.replace(5 * 512 + 32, 11, "a       txt");
    WriteFileBytes(dir / "disk.img", bytes);
    for (const std::string mode : {"--show", "--dump"}) {
        const VolcatRun run = RunVolcat(dir.path(), {mode, "/A.txt", "disk.img"});
        EXPECT_EQ(run.exitCode, 2) << mode;
        EXPECT_EQ(run.out, "") << mode;
        EXPECT_EQ(run.err, "volcat: /A.txt in disk.img: ambiguous, it names /A.TXT, /a.txt in any letter case\n") << mode;
    }
    ExpectRefused(dir.path(), {"--delete", "/a.TXT", "disk.img"},
                  "volcat: disk.img: /a.TXT names 2 entries in any letter case (/A.TXT, /a.txt): refused as ambiguous\n",
                  "delete");
    ExpectRefused(dir.path(), {"--add", "b.txt", "--as", "A.TXT", "--overwrite", "disk.img"}, "refused as ambiguous",
                  "overwrite");
}

// An RT-11 .DSK file holds a logical disk: deleted and replaced as the file it is,
// the plan saying what goes with it.
TEST(WritingRt11, ALogicalDiskIsDeletedAndReplacedAsTheFileItIs) {
    TempDir dir;
    ASSERT_EQ(RunVolcat(dir.path(), {"--new", "RT-11", "--size", "20", "inner.img"}).exitCode, 0);
    WriteFileBytes(dir / "f.bin", "data");
    ASSERT_EQ(RunVolcat(dir.path(), {"--add", "f.bin", "inner.img"}).exitCode, 0);
    ASSERT_EQ(RunVolcat(dir.path(), {"--new", "RT-11", "--size", "100", "disk.img"}).exitCode, 0);
    Succeeds(dir.path(), {"--add", "inner.img", "--as", "INNER.DSK", "disk.img"});
    const std::string holds = "(a logical disk of RT-11 with 1 file)";

    const VolcatRun planned = RunVolcat(dir.path(), {"--delete", "/INNER.DSK", "--dry-run", "disk.img"});
    EXPECT_EQ(planned.exitCode, 0) << planned.err;
    EXPECT_NE(planned.out.find("INNER.DSK, blocks 14-33 (20) " + holds + ", deleted"), std::string::npos) << planned.out;
    const VolcatRun replaced = RunVolcat(dir.path(), {"--add", "f.bin", "--as", "INNER.DSK", "--overwrite", "--dry-run", "disk.img"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(replaced.out.find(holds), std::string::npos) << replaced.out;

    Succeeds(dir.path(), {"--delete", "/inner.dsk", "disk.img"});
    EXPECT_EQ(RunVolcat(dir.path(), {"--usage", "disk.img"}).exitCode, 0);
    // Gone: the name is free again, and what takes it is replaced as a file.
    Succeeds(dir.path(), {"--add", "f.bin", "--as", "INNER.DSK", "disk.img"});
    Succeeds(dir.path(), {"--add", "inner.img", "--as", "INNER.DSK", "--overwrite", "disk.img"});
    const VolcatRun list = RunVolcat(dir.path(), {"disk.img", "-l", "-", "-t", "/dev/null"});
    EXPECT_NE(list.out.find("[*]disk.img/INNER.DSK Logical Disk = Size: 10240; Format: RT-11"), std::string::npos)
        << list.out;
}

}  // namespace
}  // namespace volcat::test
