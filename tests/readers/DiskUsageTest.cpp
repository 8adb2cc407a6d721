// What each reader measures of a disk: room, counts, and one test per kind of
// fault, each on a small sound disk with one thing broken.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "readers/CFlpAltproHdd.h"
#include "readers/CFlpAndos.h"
#include "readers/CFlpAodos.h"
#include "readers/CFlpCsidos3.h"
#include "readers/CFlpMikrodos.h"
#include "readers/CFlpMkdos.h"
#include "readers/CFlpNCdos.h"
#include "readers/CFlpNord.h"
#include "readers/CFlpRT11.h"
#include "support/UsageDisks.h"

namespace volcat::test {
namespace {

using Count = std::optional<std::int64_t>;

// Flattens each wide string to ASCII, turning every character from 0x80 up into '?', and ends each
// one with a newline. An empty list gives an empty string, and a test can look for a whole line as
// "text\n"; {L"a", L"b"} gives "a\nb\n".
std::string Joined(const std::vector<std::wstring>& problems) {
    std::string text;
    for (const std::wstring& problem : problems) {
        for (const wchar_t c : problem) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += '\n';
    }
    return text;
}

// Expected measures of one sound disk. An empty Count means the reader must leave that measure
// unset, as MicroDOS does for the disk size, while every row gives image, files and dirs as plain
// numbers.
struct SoundCase {
    const char* format;
    std::function<DiskUsage()> measure;
    Count disk;
    std::int64_t image, files, dirs;
    Count used, free, largest, slotsUsed, slotsTotal;
};

// Every row must report no problem and exactly these figures. The freed-directory rows check that
// a free entry shaped like a directory changes the counts only as free space would.
TEST(DiskUsage, SoundDisksOfEveryFormatShowTheirRoomAndNoProblem) {
    const SoundCase cases[] = {
        {"MKDOS", [] { return UsageOf<CFlpMkdos>(MkdosDisk()); }, 100, 100, 2, 1, 45, 55, 50, 4, 200},
        {"AO-DOS", [] { return UsageOf<CFlpAodos>(AodosDisk()); }, 100, 100, 2, 1, 45, 55, 50, 4, 200},
        {"NORD", [] { return UsageOf<CFlpNord>(NordDisk()); }, 200, 200, 2, 0, 125, 75, 70, 3, 160},
        {"MicroDOS", [] { return UsageOf<CFlpMikrodos>(MicrodosDisk()); }, {}, 40, 2, 0, 15, {}, {}, 2, 200},
        {"ANDOS", [] { return UsageOf<CFlpAndos>(AndosDisk()); }, 200, 200, 2, 0, 24, 176, {}, 2, 112},
        {"RT-11", [] { return UsageOf<CFlpRT11>(Rt11Disk()); }, 65, 65, 2, 0, 35, 30, 30, 1, 4},
        {"CSIDOS3", [] { return UsageOf<CFlpCsidos3>(Csidos3Disk()); }, 100, 100, 2, 0, 96, 4, 3, 4, 200},
        {"HC-DOS", [] { return UsageOf<CFlpNCdos>(HcdosDisk()); }, {}, 40, 2, 0, 6, 32, {}, {}, {}},
        // A free area is free space whatever its name holds: a freed directory's
        // entry ends no catalogue early and leaves no gap.
        {"MKDOS, freed directories in slot 0 and after a directory",
         [] { return UsageOf<CFlpMkdos>(MkdosWithFreedDirectories()); }, 100, 100, 2, 1, 40, 60, 50, 5, 200},
        {"MKDOS, a freed directory of no blocks",
         [] {
             auto records = MkdosRecords();
             // Slot 1 becomes a freed directory of no blocks at block 30, and record 3 is moved to
             // start at that same block.
             records[1] = FreedDirectory(kFreeEntry, kFreeEntry, L"OLD", 30, 0);
             records[3].firstBlock = 30;
             // Record 4 is the free tail from block 45 for 55 blocks, and 45 + 55 = 100 is the
             // disk size. Block 0 is built counting 3 entries and 45 blocks used, and the expected
             // largest run equals free space at 55.
             records[4] = {0, 0, L"", 45, 55, 0, 0};
             return UsageOf<CFlpMkdos>(MkdosDisk(records, 3, 45));
         },
         100, 100, 2, 1, 45, 55, 55, 4, 200},
        {"NORD, a freed directory in slot 0",
         [] {
             auto records = NordRecords();
             // Against the plain NORD row, the 10 blocks at block 100 move from used to free (125
             // - 10 = 115, 75 + 10 = 85) and the file count drops from 2 to 1. Largest stays 70,
             // so these blocks form a run of their own.
             records[0] = FreedDirectory(0200, 0, L"OLD", 100, 10);
             return UsageOf<CFlpNord>(NordDisk(records));
         },
         200, 200, 1, 0, 115, 85, 70, 3, 160},
        {"NORD, a freed directory between files",
         [] {
             auto records = NordRecords();
             // Every expected figure equals the plain NORD row's, so a freed directory of 5 blocks
             // at block 110 in slot 1 changes no count.
             records[1] = FreedDirectory(0200, 0, L"OLD", 110, 5);
             return UsageOf<CFlpNord>(NordDisk(records));
         },
         200, 200, 2, 0, 125, 75, 70, 3, 160},
        {"AO-DOS, a deleted directory in slot 0",
         [] {
             auto records = AodosRecords();
             // A deleted directory of no blocks fills slot 0, and record 3 gets directory number
             // 0, the root. The expected figures differ from the plain AO-DOS row only in having
             // no directory.
             records[0] = {kFreeEntry, kFreeEntry, L"DIR", 20, 0, 0, 0};
             records[3].dirNo = 0;
             return UsageOf<CFlpAodos>(AodosDisk(records));
         },
         100, 100, 2, 0, 45, 55, 50, 4, 200},
    };
    for (const SoundCase& c : cases) {
        const DiskUsage usage = c.measure();
        // Comparing with an empty vector makes any reported problem a failure, and the joined text
        // shows which one it was.
        EXPECT_EQ(usage.problems, std::vector<std::wstring>{}) << c.format << "\n" << Joined(usage.problems);
        EXPECT_EQ(usage.diskBlocks, c.disk) << c.format;
        EXPECT_EQ(usage.imageBlocks, c.image) << c.format;
        EXPECT_EQ(usage.files, c.files) << c.format;
        EXPECT_EQ(usage.directories, c.dirs) << c.format;
        EXPECT_EQ(usage.usedBlocks, c.used) << c.format;
        EXPECT_EQ(usage.freeBlocks, c.free) << c.format;
        EXPECT_EQ(usage.largestFree, c.largest) << c.format;
        EXPECT_EQ(usage.slotsUsed, c.slotsUsed) << c.format;
        EXPECT_EQ(usage.slotsTotal, c.slotsTotal) << c.format;
    }
}

struct ProblemCase {
    const char* kind;
    std::function<DiskUsage()> measure;
    std::string expected;
};

// Takes the builder by value, applies the edit and returns it, so a fault can be written into a
// freshly built disk within one expression.
DiskBuilder Edited(DiskBuilder disk, const std::function<void(DiskBuilder&)>& edit) {
    edit(disk);
    return disk;
}

// Every row must report its expected line and make SafeToChange false; other problems may be
// reported beside it.
TEST(DiskUsage, EachKindOfFaultIsNamed) {
    const ProblemCase cases[] = {
        {"entry count", [] { return UsageOf<CFlpMkdos>(MkdosDisk(MkdosRecords(), 4)); },
         "block 0 counts 4 entries, the catalogue holds 3"},
        {"blocks used", [] { return UsageOf<CFlpMkdos>(MkdosDisk(MkdosRecords(), 3, 46)); },
         "block 0 says 46 blocks used, the catalogue 45"},
        {"overlapping extents",
         [] {
             auto records = NordRecords();
             // B now starts at 114 while the extent before it ends at 115, an overlap of 1 block.
             records[2].firstBlock = 114;
             return UsageOf<CFlpNord>(NordDisk(records));
         },
         "\"B\" at block 114 overlaps the extent before it by 1 block"},
        {"trimmed image", [] { return UsageOf<CFlpMkdos>(MkdosDisk().resize(80 * kDiskBlock)); },
         "trimmed image: the disk has 100 blocks, the image holds 80 (20 blocks short)"},
        {"catalogue copy", [] { return UsageOf<CFlpAodos>(AodosDisk(AodosRecords(), 4, false)); },
         "the catalogue copy in blocks 10-19 differs"},
        {"count one short", [] { return UsageOf<CFlpAodos>(AodosDisk(AodosRecords(), 3)); },
         "the entry after the counted ones, \"B\", is not free space"},
        {"extents past the size word",
         [] { return UsageOf<CFlpMkdos>(Edited(MkdosDisk(), [](DiskBuilder& d) { d.word(0466, 40); })); },
         "the extents end at block 50, past the disk size 40"},
        {"free tail misplaced",
         [] {
             auto records = MkdosRecords();
             // The free tail starts at block 52 while the last extent still ends at 50.
             records[4].firstBlock = 52;
             return UsageOf<CFlpMkdos>(MkdosDisk(records));
         },
         "the free tail starts at block 52, the last extent ends at 50"},
        {"MicroDOS files sharing blocks", [] { return UsageOf<CFlpMikrodos>(MicrodosDisk(25)); },
         "\"B\" at block 25 overlaps another entry by 5 blocks"},
        {"FAT copies differ",
         [] { return UsageOf<CFlpAndos>(Edited(AndosDisk(), [](DiskBuilder& d) { d.byte(kSecondFat + 9, 1); })); },
         "the two FAT copies differ"},
        {"chain loops",
         [] {
             // Cluster 3 is linked back to cluster 2, so following A.BIN's chain returns to a
             // cluster it has already visited.
             return UsageOf<CFlpAndos>(Edited(AndosDisk(), [](DiskBuilder& d) { CopyFat(SetFatLink(d, 3, 2)); }));
         },
         "the chain of \"A.BIN\" loops at cluster 2"},
        {"chain leaves the FAT",
         [] { return UsageOf<CFlpAndos>(Edited(AndosDisk(), [](DiskBuilder& d) { d.word(kFatRoot + 26, 300); })); },
         "the chain of \"A.BIN\" leaves the FAT at cluster 300"},
        {"shared cluster",
         [] { return UsageOf<CFlpAndos>(Edited(AndosDisk(), [](DiskBuilder& d) { d.word(kFatRoot + 32 + 26, 3); })); },
         "\"B.TXT\" shares cluster 3 with \"A.BIN\""},
        {"boot block claims more", [] { return UsageOf<CFlpAndos>(AndosDisk(400)); },
         "the boot block claims 400 sectors, the image holds 200"},
        {"CSIDOS3 blocks claimed twice", [] { return UsageOf<CFlpCsidos3>(Csidos3Disk(15)); },
         "\"B\" at block 15 overlaps another entry by 1 block"},
        {"segment chain loops",
         [] {
             // In an RT-11 segment header, the word at offset 2 links to the next segment;
             // pointing segment 1 at itself makes the chain endless.
             return UsageOf<CFlpRT11>(Edited(Rt11Disk(), [](DiskBuilder& d) { d.word(kRt11Segment + 2, 1); }));
         },
         "the segment chain loops back to segment 1"},
        {"extents past the image", [] { return UsageOf<CFlpRT11>(Rt11Disk(Rt11Entries(), 50)); },
         "the extents run to block 65, past the image's 50 blocks (a truncated image)"},
        {"data starts disagree",
         [] {
             return UsageOf<CFlpRT11>(Edited(Rt11Disk(), [](DiskBuilder& d) {
                 // Segment 1 now links to segment 2, which holds one permanent entry with its data
                 // starting at block 70, while segment 1's data ends at 65.
                 d.word(kRt11Segment + 2, 2);
                 Rt11Segment(d, 2, 0, 70, {{02000, "C", 1}});
             }));
         },
         "segment 2 starts its data at block 70, the segment before ends at 65"},
        {"HC-DOS file short of clusters", [] { return UsageOf<CFlpNCdos>(HcdosDisk(3000)); },
         "\"A.BIN\" needs 3 clusters, the map gives it 2"},
        {"partition past the image",
         [] { return UsageOf<CFlpAltproHdd>(AltproImage(false, {{1, 64, DiskBuilder(512)}, {5, 64, {}}})); },
         "partition D: runs 64 blocks past the image's end"},
    };
    // Each makes a change unsafe.
    for (const ProblemCase& c : cases) {
        const DiskUsage usage = c.measure();
        const std::string problems = Joined(usage.problems);
        // The expected text must end a line. On failure, both problems and unowned space are
        // printed, to show where the fault was reported.
        EXPECT_NE(problems.find(c.expected + "\n"), std::string::npos) << c.kind << ":\n" << problems << "unowned:\n"
                                                                   << Joined(usage.unowned);
        EXPECT_FALSE(usage.SafeToChange()) << c.kind;
    }
}

// Space no entry owns is a fault, but a writer never allocates it: the disk is
// unsound and still safe to change.
TEST(DiskUsage, SpaceNoEntryOwnsIsAFaultThatLeavesAChangeSafe) {
    // A disk with space no entry owns, the exact unowned text it should produce, and how many
    // blocks that space covers.
    struct UnownedCase {
        const char* kind;
        std::function<DiskUsage()> measure;
        std::string expected;
        std::int64_t blocks;
    };
    const UnownedCase cases[] = {
        {"gap between extents",
         [] {
             auto records = AodosRecords();
             // B now starts at block 36 and runs 14 blocks to 50, so block 35 lies between the
             // extent before it and B.
             records[3].firstBlock = 36;
             records[3].blocks = 14;
             return UsageOf<CFlpAodos>(AodosDisk(records));
         },
         "gap of 1 block before \"B\" at block 35", 1},
        {"lost clusters",
         [] {
             // Cluster 10 is given the link 0xFFF, which puts it in use though no file's chain
             // reaches it. That is 1 lost cluster, counted here as 4 blocks.
             return UsageOf<CFlpAndos>(Edited(AndosDisk(), [](DiskBuilder& d) { CopyFat(SetFatLink(d, 10, 0xFFF)); }));
         },
         "lost clusters (in use, in no file's chain): 1", 4},
        {"CSIDOS3 blocks in no entry",
         [] {
             // B one block later and one block shorter: block 16 is left out.
             return UsageOf<CFlpCsidos3>(Edited(Csidos3Disk(17), [](DiskBuilder& d) { d.word(02000 + 12 + 60 + 18, 83); }));
         },
         "block 16 in no entry", 1},
        {"HC-DOS clusters of no file",
         [] { return UsageOf<CFlpNCdos>(Edited(HcdosDisk(), [](DiskBuilder& d) { d.byte(kHcdosMap + 7, 9); })); },
         "clusters the map gives to no file of the catalogue: 1", 2},
    };
    for (const UnownedCase& c : cases) {
        const DiskUsage usage = c.measure();
        // The whole unowned text is compared, so exactly one line must be reported.
        EXPECT_EQ(Joined(usage.unowned), c.expected + "\n") << c.kind;
        EXPECT_EQ(usage.unownedBlocks, c.blocks) << c.kind;
        EXPECT_TRUE(usage.problems.empty()) << c.kind << ":\n" << Joined(usage.problems);
        EXPECT_FALSE(usage.Sound()) << c.kind;
        EXPECT_TRUE(usage.SafeToChange()) << c.kind;
        // With the problem list empty, FirstFault falls back to the first unowned entry.
        EXPECT_EQ(usage.FirstFault(), usage.unowned.front()) << c.kind;
    }
}

// A tentative file is what RT-11 leaves when a write is cut off, and reclaims
// itself: worth a note, never a fault.
TEST(DiskUsage, AnRt11TentativeFileIsANoteOnASoundDisk) {
    // RT-11 statuses: 02000 is the permanent file A of 10 blocks, 0400 the tentative NEW of 25,
    // and 01000 an empty area of 30. Only A counts as a file and only the empty area as free, so
    // the tentative blocks count as neither.
    const DiskUsage usage = UsageOf<CFlpRT11>(Rt11Disk({{02000, "A", 10}, {0400, "NEW", 25}, {01000, "", 30}}, 85));
    EXPECT_EQ(Joined(usage.notes), "tentative file \"NEW.BIN\" (a write never closed)\n");
    EXPECT_TRUE(usage.Sound()) << Joined(usage.problems) << Joined(usage.unowned);
    EXPECT_EQ(usage.files, 1);
    EXPECT_EQ(usage.freeBlocks, 30);
}

// The reader places the catalogue after two FATs; a boot block that gives another
// count is a disk the reader cannot vouch for.
TEST(DiskUsage, AnAndosBootBlockWithAnotherFatCountIsAProblemNamingIt) {
    // Byte 16 is a FAT boot sector's FAT count; every value other than 2 must be named and must
    // block a change.
    for (const std::uint8_t copies : {0, 1, 3}) {
        const DiskUsage usage =
            UsageOf<CFlpAndos>(Edited(AndosDisk(), [&](DiskBuilder& d) { d.byte(16, copies); }));
        EXPECT_NE(Joined(usage.problems).find("the boot block gives " + std::to_string(copies) +
                                              " FAT copies, ANDOS keeps 2\n"),
                  std::string::npos)
            << Joined(usage.problems);
        EXPECT_FALSE(usage.SafeToChange());
    }
}

// Room on an image cut short is only what the image holds.
TEST(DiskUsage, TruncatedRt11CountsOnlyTheEmptyBlocksItHolds) {
    const DiskUsage usage = UsageOf<CFlpRT11>(Rt11Disk(Rt11Entries(), 50));
    // The sound RT-11 disk has one free run of 30 blocks. With the image cut to 50 blocks, only 20
    // of them count, while diskBlocks keeps the 65 the disk describes.
    EXPECT_EQ(usage.freeBlocks, 20);
    EXPECT_EQ(usage.largestFree, 20);
    EXPECT_EQ(usage.diskBlocks, 65);
}

}  // namespace
}  // namespace volcat::test
