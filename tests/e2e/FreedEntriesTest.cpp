// Free entries that keep a deleted directory's name through the binary: --usage
// finds the disk sound, the JSON image record counts the files after them, and
// the writer changes the disk.

#include <gtest/gtest.h>

#include "support/JsonLine.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

// The disk holds free entries that still carry a deleted directory's name. new.bin is three
// 512-byte blocks of value 7, used as a file to add.
TEST(FreedDirectoryEntries, AreFreeSpaceToUsageJsonAndTheWriter) {
    TempDir dir;
    MkdosWithFreedDirectories().writeTo(dir / "m.bkd");
    DiskBuilder(3 * 512).fill(0, 3 * 512, 7).writeTo(dir / "new.bin");

    const VolcatRun usage = RunVolcat(dir.path(), {"--usage", "m.bkd"});
    EXPECT_EQ(usage.exitCode, 0) << usage.out << usage.err;
    // The usage header is skipped; only the disk's own line is compared.
    EXPECT_EQ(usage.out.substr(usage.out.find('\n') + 1),
              "MKDOS         100    100      2     1      0     40     60       50    5/200  ./m.bkd\n");

    // With --json, "-l -" sends the list as JSON lines to stdout, and "-t /dev/null" throws away
    // the text report.
    const VolcatRun json = RunVolcat(dir.path(), {"--json", "-l", "-", "-t", "/dev/null", "m.bkd"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    int images = 0;
    for (const JsonObject& object : ReadJsonLines(json.out)) {
        if (object.Type() != "image") continue;
        ++images;
        // The freed entries do not count as files.
        EXPECT_EQ(object.Number("files"), 2);
        EXPECT_EQ(object.Number("freeBlocks"), 60);
    }
    EXPECT_EQ(images, 1) << json.out;

    const VolcatRun added = RunVolcat(dir.path(), {"--add", "new.bin", "m.bkd"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    const VolcatRun deleted = RunVolcat(dir.path(), {"--delete", "/A", "m.bkd"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    const VolcatRun after = RunVolcat(dir.path(), {"--usage", "m.bkd"});
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    // After adding new.bin and deleting /A, only the used and free columns change, from 40 and 60
    // to 38 and 62.
    EXPECT_EQ(after.out.substr(after.out.find('\n') + 1),
              "MKDOS         100    100      2     1      0     38     62       50    5/200  ./m.bkd\n");
}

}  // namespace
}  // namespace volcat::test
