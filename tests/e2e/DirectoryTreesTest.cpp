// Directory trees through the real binary: --mkdir --parents as mkdir -p, and
// --delete --with-contents, all or nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "output/HostText.h"
#include "support/JsonLine.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// The directories the listing shows below the root; on ANDOS a deleted directory
// still heads its empty section, its lost first character shown as "Е" (0xE5):
// those are left out.
std::set<std::string> Directories(const fs::path& dir, const std::string& image) {
    const VolcatRun run = RunVolcat(dir, {"--json", "-l", "-", "-t", "/dev/null", image});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> directories;
    for (const JsonObject& object : ReadJsonLines(run.out)) {
        const JsonValue* type = object.Find("type");
        const JsonValue* path = object.Find("path");
        if (!type || !path || type->text != L"dir" || path->text == L"/") continue;
        if (path->text.find(L"/\u0415") != std::wstring::npos) continue;
        directories.insert(EncodeUtf8(path->text));
    }
    return directories;
}

TEST(DirectoryTrees, ParentsMadeAndFoundAndContentsDeleted) {
    for (const std::string format : {"ANDOS", "MKDOS", "AO-DOS", "CSIDOS3"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        RunOk(dir.path(), {"--new", format, "disk.img"});
        WriteFileBytes(dir / "F.BIN", std::string(600, 'f'));
        RunOk(dir.path(), {"--mkdir", "/A/B/C", "--parents", "disk.img"});
        EXPECT_EQ(Directories(dir.path(), "disk.img"), (std::set<std::string>{"/A", "/A/B", "/A/B/C"}));
        // Everything there already: nothing made, nothing written.
        const std::string made = ReadFileBytes(dir / "disk.img");
        RunOk(dir.path(), {"--mkdir", "/A/B", "--parents", "disk.img"});
        EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == made);
        RunOk(dir.path(), {"--add", "F.BIN", "--into", "/A/B/C", "disk.img"});
        RunOk(dir.path(), {"--mkdir", "/A/D/E", "--parents", "disk.img"});
        EXPECT_EQ(Directories(dir.path(), "disk.img"),
                  (std::set<std::string>{"/A", "/A/B", "/A/B/C", "/A/D", "/A/D/E"}));
        // A file in the way of a parent.
        const std::string before = ReadFileBytes(dir / "disk.img");
        const VolcatRun blocked = RunVolcat(dir.path(), {"--mkdir", "/A/B/C/F.BIN/G", "--parents", "disk.img"});
        EXPECT_EQ(blocked.exitCode, 2);
        EXPECT_EQ(blocked.err, "volcat: disk.img: /A/B/C/F.BIN exists and is no directory\n");
        EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == before);

        RunOk(dir.path(), {"--delete", "/A/B", "--with-contents", "disk.img"});
        EXPECT_EQ(Directories(dir.path(), "disk.img"), (std::set<std::string>{"/A", "/A/D", "/A/D/E"}));
        EXPECT_TRUE(Extracted(dir.path(), "disk.img").empty());
        RunOk(dir.path(), {"--delete", "/A", "--with-contents", "disk.img"});
        EXPECT_TRUE(Directories(dir.path(), "disk.img").empty());
        ExpectSound(dir.path(), "disk.img");
    }
}

// A protected file inside refuses the whole delete, and the image stays as it was.
TEST(DirectoryTrees, AProtectedFileInsideRefusesTheWholeDelete) {
    for (const std::string format : {"MKDOS", "AO-DOS", "CSIDOS3"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        RunOk(dir.path(), {"--new", format, "disk.img"});
        WriteFileBytes(dir / "F.BIN", std::string(600, 'f'));
        RunOk(dir.path(), {"--mkdir", "/A/B", "--parents", "disk.img"});
        RunOk(dir.path(), {"--add", "F.BIN", "--into", "/A", "disk.img"});
        RunOk(dir.path(), {"--add", "F.BIN", "--as", "P.BIN", "--protect", "--into", "/A/B", "disk.img"});
        const std::string before = ReadFileBytes(dir / "disk.img");
        const VolcatRun run = RunVolcat(dir.path(), {"--delete", "/A", "--with-contents", "disk.img"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("P.BIN"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("protected"), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFileBytes(dir / "disk.img") == before);
    }
}

}  // namespace
}  // namespace volcat::test
