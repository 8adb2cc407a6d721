// The sample archive in examples/ is what volcat_make_examples writes, and
// volcat catalogues it: every format, the logical disks and the damage.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/HostTree.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Paths and the bytes of each file (a folder has none); README.md is written by hand.
std::map<std::string, std::string> WrittenTree(const fs::path& top) {
    std::map<std::string, std::string> tree;
    for (const auto& [path, entry] : ReadHostTree(top)) {
        if (path == "README.md") continue;
        tree[path] = entry.kind == HostEntry::Kind::kFile ? entry.bytes : "(folder)";
    }
    return tree;
}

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

TEST(Examples, TheCommittedTreeIsWhatTwoRunsOfTheGeneratorWrite) {
    TempDir first, second;
    ASSERT_EQ(RunProgram(VOLCAT_MAKE_EXAMPLES, first.path(), {first.path().string()}).exitCode, 0);
    ASSERT_EQ(RunProgram(VOLCAT_MAKE_EXAMPLES, second.path(), {second.path().string()}).exitCode, 0);
    const auto made = WrittenTree(first.path());
    EXPECT_TRUE(Differences(made, WrittenTree(second.path())).empty()) << "two runs of the generator differ";
    EXPECT_GT(made.size(), 10u);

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
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

TEST(Examples, TheCatalogueShowsEveryFormatTheLogicalDisksAndOnlyTheDamageMade) {
    TempDir cwd;
    const VolcatRun run = RunVolcat(cwd.path(), {"--archives", "-r", "--utf8", VOLCAT_EXAMPLES});
    EXPECT_EQ(run.exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");

    for (const std::string format : {"ANDOS", "DX-DOS", "MKDOS", "AO-DOS", "NORD", "MicroDOS", "CSIDOS3", "HC-DOS",
                                     "RT-11", "AltPro HDD"})
        EXPECT_NE(list.find("; Format: " + format + "\n"), std::string::npos) << format;
    EXPECT_EQ(Count(list, "Format: Unknown"), 0u);
    EXPECT_EQ(Count(list, "Unable to read the archive"), 0u);
    EXPECT_EQ(Count(list, "Read Error!"), 0u);

    const std::vector<std::string> lines = {
        "[*]mkdos-holding-nord-and-aodos.img/НОРД/A:МИКРО Logical Disk = Size: 6656; Format: MicroDOS\n",
        "[*]rt11-holding-mkdos.dsk/MKDOS.DSK Logical Disk = Size: 7680; Format: MKDOS\n",
        "[*]altpro.hdi/E: Logical Disk = Size: 8192; Format: CSIDOS3\n",
        "[+]mkdos.img/ИГРЫ/СТАРЫЕ\n",
        "/archives/two-floppies.zip/bk\n",
        "   ЛУНОХОД.BIN    = Blk: 0001 ; Addr: 001000 ; Size: 000024\n",
    };
    for (const std::string& line : lines) EXPECT_NE(list.find(line), std::string::npos) << line;
    EXPECT_EQ(Count(list, "Logical Disk - IO Error!"), 1u);
    EXPECT_NE(list.find("[*]cut-short.img/ПОТЕРЯН Logical Disk - IO Error!\n"), std::string::npos);
}

}  // namespace
}  // namespace volcat::test
