// Where MKDOS and AO-DOS catalogues end, as the two systems list their own disks:
// the list, the JSON Lines and extraction show the same entries.

#include <gtest/gtest.h>

#include <string>

#include "e2e/ExtractionSupport.h"
#include "support/JsonLine.h"

namespace volcat::test {
namespace {

// An MKDOS disk of 60 blocks counting 4 entries (a directory, a bad-block entry and
// two files), with a free area between them that does not count; the entry after
// them is a stale tail whose blocks run from the used count to the disk's end.
BuiltDisk MkdosWithStaleTail() {
    BuiltDisk disk(60 * kDiskBlock);
    MkdosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 4,
                    {{0, 0, L"ONE", 20, 1, 01000, 100},
                     {0377, 0377, L"", 21, 2, 0, 0},
                     {0200, 0, L"", 23, 1, 0, 0},
                     MarkedDirectory(1, 0, L"DIR"),
                     {0, 1, L"TWO", 24, 2, 01000, 700},
                     {0, 1, L"STALE", 26, 34, 01000, 17408}});
    return disk.File("ONE", 20 * kDiskBlock, 100, 01000).File("DIR/TWO", 24 * kDiskBlock, 700, 01000).Folder("DIR");
}

// An AO-DOS disk whose count is one short: the file at index n is shown.
BuiltDisk AodosCountOneShort() {
    BuiltDisk disk(40 * kDiskBlock);
    AodosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 2,
                    {{0, 0, L"FIRST", 20, 1, 01000, 10}, {0, 0, L"SECOND", 21, 1, 01000, 20},
                     {0, 0, L"THIRD", 22, 2, 0760, 0630}, {0, 0, L"BEYOND", 24, 1, 01000, 30}});
    return disk.File("FIRST", 20 * kDiskBlock, 10, 01000)
        .File("SECOND", 21 * kDiskBlock, 20, 01000)
        .File("THIRD", 22 * kDiskBlock, 0630, 0760);
}

TEST(CatalogueEnd, TheListsAndExtractionShowWhatTheDiskOwnSystemShows) {
    TempDir archive, cwd;
    const BuiltDisk mkdos = MkdosWithStaleTail();
    const BuiltDisk aodos = AodosCountOneShort();
    WriteImage(archive / "ao.bkd", aodos.bytes);
    WriteImage(archive / "mk.img", mkdos.bytes);
    WantTree want;
    want.Image("ao.bkd", aodos).Image("mk.img", mkdos);

    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectTree(cwd / "out", want);
    const std::string f = archive.path().string();
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              Expected(f + "\n" + kSeparator +
                       "\nao.bkd = Size: 20480; Format: AO-DOS\n"
                       "[+]ao.bkd/\n"
                       "   FIRST          = Blk: 0001 ; Addr: 001000 ; Size: 000012\n"
                       "   SECOND         = Blk: 0001 ; Addr: 001000 ; Size: 000024\n"
                       "   THIRD          = Blk: 0002 ; Addr: 000760 ; Size: 000630\n"
                       "\n" +
                       kSeparator +
                       "\nmk.img = Size: 30720; Format: MKDOS\n"
                       "[+]mk.img/\n"
                       "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n"
                       "\n"
                       "[+]mk.img/DIR\n"
                       "   TWO            = Blk: 0002 ; Addr: 001000 ; Size: 001274\n"
                       "\n\n\n"));

    ASSERT_EQ(RunVolcat(cwd.path(), {"--json", archive.path().string()}).exitCode, 0);
    std::string names;
    for (const JsonObject& object : ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl")))
        if (object.Type() == "file") names += JsonObject::Narrow(object.Text("name")) + " ";
    EXPECT_EQ(names, "FIRST SECOND THIRD ONE TWO ");
}

}  // namespace
}  // namespace volcat::test
