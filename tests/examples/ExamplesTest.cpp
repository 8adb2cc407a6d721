// The sample archive in examples/ is what volcat_make_examples writes, and
// volcat catalogues it: every format, the logical disks and the damage.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output/HostText.h"
#include "support/HostTree.h"
#include "support/JsonLine.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Paths and the bytes of each file (a folder has none); README.md is written by hand.
std::map<std::string, std::string> WrittenTree(const fs::path& top) {
    // Each path maps to its bytes, and a folder to the marker "(folder)", so Differences sees a
    // folder on one side and a file of any bytes on the other as differing.
    std::map<std::string, std::string> tree;
    for (const auto& [path, entry] : ReadHostTree(top)) {
        if (path == "README.md") continue;
        tree[path] = entry.kind == HostEntry::Kind::kFile ? entry.bytes : "(folder)";
    }
    return tree;
}

// Compares both ways: each made path absent from kept or holding other bytes, then each kept path
// absent from made; an empty result means equal trees. For example made {a: "x"} and kept {a: "y",
// b: "z"} give "a differs" and "b is not written by the generator".
std::vector<std::string> Differences(const std::map<std::string, std::string>& made,
                                     const std::map<std::string, std::string>& kept) {
    std::vector<std::string> differences;
    for (const auto& [path, bytes] : made) {
        const auto found = kept.find(path);
        if (found == kept.end()) differences.push_back(path + " is missing");
        else if (found->second != bytes) differences.push_back(path + " differs");
    }
    for (const auto& [path, bytes] : kept)
        if (!made.contains(path)) differences.push_back(path + " is not written by the generator");
    return differences;
}

// The two fresh runs must match each other first, so a mismatch with examples/ cannot come from
// the generator writing different bytes each time.
TEST(Examples, TheCommittedTreeIsWhatTwoRunsOfTheGeneratorWrite) {
    TempDir first, second;
    ASSERT_EQ(RunProgram(VOLCAT_MAKE_EXAMPLES, first.path(), {first.path().string()}).exitCode, 0);
    ASSERT_EQ(RunProgram(VOLCAT_MAKE_EXAMPLES, second.path(), {second.path().string()}).exitCode, 0);
    const auto made = WrittenTree(first.path());
    EXPECT_TRUE(Differences(made, WrittenTree(second.path())).empty()) << "two runs of the generator differ";
    // More than ten entries keeps two empty runs, which match each other, from passing.
    EXPECT_GT(made.size(), 10u);

    // The report lists every difference and the command that rewrites examples/ while keeping its
    // README.md.
    const auto differences = Differences(made, WrittenTree(VOLCAT_EXAMPLES));
    std::string report;
    for (const std::string& difference : differences) report += "  " + difference + "\n";
    EXPECT_TRUE(differences.empty())
        << "examples/ is not what the generator writes:\n" << report
        << "Regenerate it from the top of the source tree with\n"
           "  find examples -mindepth 1 ! -name README.md -delete && "
        << VOLCAT_MAKE_EXAMPLES << " examples\n";
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search resumes after the end of each match, so occurrences are counted without overlap:
    // "aa" is found once in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

TEST(Examples, TheCatalogueShowsEveryFormatTheLogicalDisksAndOnlyTheDamageMade) {
    TempDir cwd;
    // The listing this run writes is read back from Files.lst in the working folder it was given.
    const VolcatRun run = RunVolcat(cwd.path(), {"--archives", "-r", "--utf8", VOLCAT_EXAMPLES});
    EXPECT_EQ(run.exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");

    // Each format must appear as the whole tail of a line, "; Format: " then the name then a
    // newline, so a longer name holding a shorter one does not count.
    for (const std::string format : {"ANDOS", "DX-DOS", "MKDOS", "AO-DOS", "NORD", "MicroDOS", "CSIDOS3", "HC-DOS",
                                     "RT-11", "AltPro HDD"})
        EXPECT_NE(list.find("; Format: " + format + "\n"), std::string::npos) << format;
    EXPECT_EQ(Count(list, "Format: Unknown"), 0u);
    EXPECT_EQ(Count(list, "Unable to read the archive"), 0u);
    EXPECT_EQ(Count(list, "Read Error!"), 0u);

    // These cover a logical disk two levels deep, a logical disk in an RT-11 file, an AltPro
    // partition, a nested MKDOS folder, a folder inside the .zip and a file line with its padded
    // fields.
    const std::vector<std::string> lines = {
        "[*]mkdos-holding-nord-and-aodos.img/НОРД/A:МИКРО Logical Disk = Size: 11776; Format: MicroDOS\n",
        "[*]rt11-holding-mkdos.dsk/MKDOS.DSK Logical Disk = Size: 16896; Format: MKDOS\n",
        "[*]altpro.hdi/E: Logical Disk = Size: 8192; Format: CSIDOS3\n",
        "[+]mkdos.img/ИГРЫ/СТАРЫЕ\n",
        "/archives/two-floppies.zip/bk\n",
        "   ЛУНОХОД.BIN    = Blk: 0001 ; Addr: 001000 ; Size: 000024\n",
    };
    for (const std::string& line : lines) EXPECT_NE(list.find(line), std::string::npos) << line;
    // Exactly one logical disk fails to read, and it is the one in cut-short.img whose blocks lie
    // past the end of that image.
    EXPECT_EQ(Count(list, "Logical Disk - IO Error!"), 1u);
    EXPECT_NE(list.find("[*]cut-short.img/ПОТЕРЯН Logical Disk - IO Error!\n"), std::string::npos);
}

// Only the disks examples/README.md names as damaged on purpose (those under
// damaged/) show a problem; every other disk, of every format, is sound.
TEST(Examples, OnlyTheDisksDamagedOnPurposeShowProblems) {
    TempDir cwd;
    const VolcatRun run = RunVolcat(cwd.path(), {"--usage", "--json", "--archives", "-r", VOLCAT_EXAMPLES});
    // With damaged/ in the tree the run must end with 3, not 0.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::set<std::wstring> formats;
    std::size_t damaged = 0;
    for (const JsonObject& record : ReadJsonLines(run.out)) {
        // Only used to name the disk in a failure message; "path" is added only when a record has
        // one.
        const std::wstring disk = record.Text("folder") + record.Text("image") + (record.Has("path") ? record.Text("path") : L"");
        // A disk counts as damaged on purpose only from its folder ending in "/damaged/".
        const bool onPurpose = record.Text("folder").ends_with(L"/damaged/");
        if (record.Has("format")) formats.insert(record.Text("format"));
        if (onPurpose) {
            damaged += record.Find("problems")->strings.empty() ? 0 : 1;
            continue;
        }
        EXPECT_EQ(record.Find("problems")->strings, std::vector<std::wstring>{}) << EncodeUtf8(disk);
    }
    // At least one damaged disk must report a problem, so damage that goes unnoticed fails the
    // test.
    EXPECT_GT(damaged, 0u);
    for (const wchar_t* format : {L"ANDOS", L"DX-DOS", L"MKDOS", L"AO-DOS", L"NORD", L"MicroDOS", L"CSIDOS3", L"HC-DOS",
                                  L"RT-11", L"AltPro HDD"})
        EXPECT_TRUE(formats.contains(format)) << EncodeUtf8(format);
}

// A newcomer's first write works on a copy of every example disk VOLCAT can write.
TEST(Examples, EveryDiskOfAWritableFormatTakesAFile) {
    const std::vector<std::string> writable = {"floppies/andos.img", "floppies/mkdos.img", "floppies/rt11.dsk",
                                               "logical-disks/mkdos-holding-nord-and-aodos.img",
                                               "logical-disks/rt11-holding-mkdos.dsk"};
    // Each example is copied into its own TempDir, so every add starts from the committed bytes
    // and never changes them.
    for (const std::string& example : writable) {
        TempDir dir;
        fs::copy_file(fs::path(VOLCAT_EXAMPLES) / example, dir / "copy.img");
        WriteFileBytes(dir / "hello.txt", "Hello from the host\n");
        const VolcatRun add = RunVolcat(dir.path(), {"--add", "hello.txt", "copy.img"});
        EXPECT_EQ(add.exitCode, 0) << example << ": " << add.err;
        // The disk must still pass --usage after the add.
        const VolcatRun usage = RunVolcat(dir.path(), {"--usage", "copy.img"});
        EXPECT_EQ(usage.exitCode, 0) << example << ": " << usage.out;
        // "-l -" sends the listing to standard output, where the added name is looked for.
        const VolcatRun list = RunVolcat(dir.path(), {"--utf8", "-l", "-", "-t", "/dev/null", "copy.img"});
        // MKDOS keeps the host's lower case; RT-11 and ANDOS names have none.
        EXPECT_TRUE(list.out.find("hello.txt") != std::string::npos || list.out.find("HELLO.TXT") != std::string::npos)
            << example << ": " << list.out;
    }
}

// The README's writing commands, run as written from a folder laid out like the
// top of the source tree.
TEST(Examples, TheReadmesWritingCommandsWorkAsWritten) {
    // README.md is the one at the top of the source tree, one folder above examples/.
    const std::string readme = ReadFileBytes(fs::path(VOLCAT_EXAMPLES) / ".." / "README.md");
    const auto section = readme.find("\n## Writing\n");
    ASSERT_NE(section, std::string::npos);
    // The commands are the first sh block after the Writing heading; 6 is the length of the fence
    // "```sh\n" skipped on both sides.
    const auto start = readme.find("```sh\n", section);
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("```\n", start + 6);
    const std::string commands = readme.substr(start + 6, end - start - 6);
    ASSERT_NE(commands.find("./build/volcat --add"), std::string::npos) << commands;

    TempDir top;
    const std::string example = ReadFileBytes(fs::path(VOLCAT_EXAMPLES) / "floppies" / "mkdos.img");
    // The links lay out top like the source tree, so paths such as ./build/volcat and examples/ in
    // the commands work unchanged.
    fs::create_directory_symlink(VOLCAT_EXAMPLES, top / "examples");
    fs::create_directory(top / "build");
    fs::create_symlink(VOLCAT_BINARY, top / "build" / "volcat");
    // set -e stops the script at its first failing command and makes its status the script's exit
    // code.
    WriteFileBytes(top / "commands.sh", "set -e\n" + commands);
    const VolcatRun run = RunProgram("/bin/bash", top.path(), {"commands.sh"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("   hello.txt      = Blk: 0001 ; Addr: 001000 ; Size: 000024\n"), std::string::npos) << run.out;
    // The output must show hello.txt added, a folder НОВОЕ, and no КЛАД.BIN, a file the MKDOS
    // example keeps under ИГРЫ.
    EXPECT_NE(run.out.find("[+]my.img/НОВОЕ\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("КЛАД.BIN"), std::string::npos) << run.out;
    // The copy was changed; the example is as it was.
    EXPECT_NE(ReadFileBytes(top / "my.img"), example);
    // examples/ is a link to the committed tree, so a command writing through it would change this
    // file.
    EXPECT_EQ(ReadFileBytes(fs::path(VOLCAT_EXAMPLES) / "floppies" / "mkdos.img"), example);
}

}  // namespace
}  // namespace volcat::test
