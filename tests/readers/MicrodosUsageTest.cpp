// The usage checks of the MicroDOS family read a free area as each reader defines
// it: free space whatever its name holds. MKDOS keeps a deleted directory's name,
// 0177 first, and often a block count on its free entry; read as a directory it
// would end the catalogue one entry early and leave a gap.

#include <gtest/gtest.h>

#include <functional>

#include "readers/CFlpAodos.h"
#include "readers/CFlpMkdos.h"
#include "readers/CFlpNord.h"
#include "support/UsageDisks.h"

namespace volcat::test {
namespace {

// Characters from 0x80 up become '?', and each problem ends with a newline, so a failure message
// lists one problem per line.
std::string Joined(const std::vector<std::wstring>& problems) {
    std::string text;
    for (const std::wstring& problem : problems) {
        for (const wchar_t c : problem) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += '\n';
    }
    return text;
}

// Starts from a marked directory with the given status, number and name, then gives it a first
// block and a block count. The entry is then shaped like a directory but spans blocks like a free
// area.
MicrodosRecord FreedDirectory(std::uint8_t freeStatus, std::uint8_t freeDirNo, const std::wstring& name,
                              std::uint16_t first, std::uint16_t blocks) {
    MicrodosRecord record = MarkedDirectory(freeStatus, freeDirNo, name);
    record.firstBlock = first;
    record.blocks = blocks;
    return record;
}

struct FreedCase {
    const char* what;
    std::function<DiskUsage()> measure;
    std::int64_t files, dirs, used, free, slotsUsed;
};

TEST(MicrodosUsage, AFreedDirectoryEntryIsFreeSpace) {
    const FreedCase cases[] = {
        {"MKDOS, in slot 0 and after a directory", [] { return UsageOf<CFlpMkdos>(MkdosWithFreedDirectories()); }, 2,
         1, 40, 60, 5},
        {"MKDOS, a freed directory of no blocks",
         [] {
             auto records = MkdosRecords();
             records[1] = FreedDirectory(kFreeEntry, kFreeEntry, L"OLD", 30, 0);
             records[3].firstBlock = 30;
             records[4] = {0, 0, L"", 45, 55, 0, 0};
             return UsageOf<CFlpMkdos>(MkdosDisk(records, 3, 45));
         },
         2, 1, 45, 55, 4},
        {"NORD, in slot 0",
         [] {
             auto records = NordRecords();
             records[0] = FreedDirectory(0200, 0, L"OLD", 100, 10);
             DiskBuilder disk(200 * kDiskBlock);
             // Built by hand rather than through NordDisk: 200 is written at 0466 as the disk
             // size, matching the 200-block image, and the three-entry catalogue then passes
             // through MirrorCatalogue.
             NordMarks(disk).word(032, 130).word(0466, 200).word(0470, 100);
             MicrodosCatalog(disk, 3, records);
             return UsageOf<CFlpNord>(MirrorCatalogue(disk));
         },
         1, 0, 115, 85, 3},
        {"NORD, between files",
         [] {
             auto records = NordRecords();
             records[1] = FreedDirectory(0200, 0, L"OLD", 110, 5);
             return UsageOf<CFlpNord>(NordDisk(records));
         },
         2, 0, 125, 75, 3},
        {"AO-DOS, a deleted directory in slot 0",
         [] {
             auto records = AodosRecords();
             records[0] = {kFreeEntry, kFreeEntry, L"DIR", 20, 0, 0, 0};
             records[3].dirNo = 0;
             return UsageOf<CFlpAodos>(AodosDisk(records));
         },
         2, 0, 45, 55, 4},
    };
    // Each row must report no problem, so a freed directory may neither end the catalogue early
    // nor leave a gap, and the five counts must match.
    for (const FreedCase& c : cases) {
        const DiskUsage usage = c.measure();
        EXPECT_EQ(usage.problems, std::vector<std::wstring>{}) << c.what << "\n" << Joined(usage.problems);
        EXPECT_EQ(usage.files, c.files) << c.what;
        EXPECT_EQ(usage.directories, c.dirs) << c.what;
        EXPECT_EQ(usage.usedBlocks, c.used) << c.what;
        EXPECT_EQ(usage.freeBlocks, c.free) << c.what;
        EXPECT_EQ(usage.slotsUsed, c.slotsUsed) << c.what;
    }
}

}  // namespace
}  // namespace volcat::test
