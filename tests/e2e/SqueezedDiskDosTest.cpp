// A disk squeezed by "volcat --squeeze" as its own DOS lists it: MKDOS 2.10, AO-DOS
// 2.10 and NORD-BK10 2.11, in the headless emulator, show its entries and the used
// and free blocks VOLCAT lists for it. MKDOS's system disk carries a squeezer of
// its makers (UTILITES/SQUEEZER): on a copy of the disk it leaves the same bytes
// VOLCAT leaves. Skipped where ../shared is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "output/HostText.h"
#include "support/BkEmulator.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "support/EditedDisk.h"
#include "support/NordDisks.h"
#include "support/SqueezeCheck.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::size_t length, unsigned seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 29 + seed * 11 + 3) % 253);
    return data;
}

// Files added one run each, then some deleted: holes between files and in a directory.
void DiskWithHoles(const fs::path& folder, const std::string& format, const std::string& image) {
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"FIRST", 3000}, {"GONE1", 1500}, {"SECOND", 700}, {"GONE2", 5000}, {"THIRD", 2000}};
    unsigned seed = 0;
    for (const auto& [name, length] : files) WriteFileBytes(folder / name, Bytes(length, ++seed));
    WriteFileBytes(folder / "INNER", Bytes(900, 9));
    ASSERT_EQ(RunVolcat(folder, {"--new", format, image}).exitCode, 0);
    for (const auto& file : files) ASSERT_EQ(RunVolcat(folder, {"--add", file.first, image}).exitCode, 0);
    ASSERT_EQ(RunVolcat(folder, {"--mkdir", "/GAMES", image}).exitCode, 0);
    ASSERT_EQ(RunVolcat(folder, {"--add", "INNER", "--into", "/GAMES", image}).exitCode, 0);
    ASSERT_EQ(RunVolcat(folder, {"--add", "GONE1", "--as", "LAST", image}).exitCode, 0);
    for (const char* gone : {"/GONE1", "/GONE2"}) ASSERT_EQ(RunVolcat(folder, {"--delete", gone, image}).exitCode, 0);
}

// Squeezes the image with "volcat --squeeze" (after a --dry-run that names the
// files it moves and changes nothing), checks the change as the transaction
// checks one, and answers the squeezed disk as VOLCAT lists it.
DiskSnapshot Squeeze(const fs::path& image) {
    const std::string read = ReadFileBytes(image);
    const DiskSnapshot before = SnapshotOfBytes(std::vector<std::uint8_t>(read.begin(), read.end()));
    EXPECT_GE(before.usage.freeAreas.value_or(0), 2) << "no hole to close";
    const std::string name = image.filename().string();
    const VolcatRun plan = RunVolcat(image.parent_path(), {"--squeeze", "--dry-run", name});
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_NE(plan.out.find(" -> "), std::string::npos) << plan.out;
    EXPECT_EQ(ReadFileBytes(image), read) << "--dry-run changed the image";
    const VolcatRun run = RunVolcat(image.parent_path(), {"--squeeze", name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string written = ReadFileBytes(image);
    const DiskSnapshot after = SnapshotOfBytes(std::vector<std::uint8_t>(written.begin(), written.end()));
    EXPECT_EQ(SqueezeFault(before, after, written.size()), "");
    EXPECT_EQ(after.usage.freeAreas, 1);
    EXPECT_EQ(after.usage.largestFree, after.usage.freeBlocks);
    return after;
}

// The names the listing gives the root's entries.
std::vector<std::string> RootNames(const DiskSnapshot& snapshot) {
    std::vector<std::string> names;
    for (const auto& [path, entry] : snapshot.entries)
        if (path.find(L'/', 1) == std::wstring::npos) names.push_back(EncodeUtf8(path.substr(1)));
    return names;
}

// The numbers the last match of pattern on screen caught, or none.
std::vector<long> LastMatch(const std::string& screen, const std::string& pattern) {
    const std::regex expression(pattern);
    std::vector<long> numbers;
    for (auto match = std::sregex_iterator(screen.begin(), screen.end(), expression); match != std::sregex_iterator();
         ++match) {
        numbers.clear();
        for (std::size_t i = 1; i < match->size(); ++i) numbers.push_back(std::stol((*match)[i].str()));
    }
    return numbers;
}

// The right halves of the screen's rows: the panel on drive B.
std::string RightPanel(const std::string& screen) {
    std::string right;
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string row = screen.substr(start, end - start);
        const std::size_t bar = row.find('|');
        if (bar == std::string::npos) continue;
        // Characters, not bytes: a UTF-8 byte 10xxxxxx continues one.
        std::vector<std::size_t> starts;
        for (std::size_t i = bar + 1; i < row.size(); ++i)
            if ((static_cast<unsigned char>(row[i]) & 0300) != 0200) starts.push_back(i);
        if (!starts.empty()) right += row.substr(starts[starts.size() / 2]) + "\n";
    }
    return right;
}

bool Available(const char* system) { return BkEmulatorPresent() && fs::exists(BkSample(system)); }

// MKDOS's right panel on drive B; its footer "Blk: USED/FREE" shows word 032 and the rest.
TEST(SqueezedDiskDos, MkdosListsItAsVolcatDoes) {
    if (!Available("MKDOS210.bkd")) GTEST_SKIP() << "no emulator or MKDOS210.bkd";
    TempDir dir;
    DiskWithHoles(dir.path(), "MKDOS", "b.img");
    const DiskSnapshot listed = Squeeze(dir / "b.img");
    fs::copy_file(BkSample("MKDOS210.bkd"), dir / "a.bkd");
    const auto screen = RunBkEmulator(
        dir.path(), "disk 0 a.bkd\ndisk 1 b.img\nrun 500\nautofont\nkey 027\nrun 10\ntype B\nrun 300\ntext\n"
                    "detach 0\ndetach 1\n");
    ASSERT_TRUE(screen) << "the emulator failed";
    const std::string panel = RightPanel(*screen);
    for (const std::string& name : RootNames(listed)) EXPECT_NE(panel.find(name), std::string::npos) << name;
    const std::vector<long> footer = LastMatch(panel, R"(Blk: +(\d+)/ *(\d+))");
    ASSERT_EQ(footer.size(), 2u) << *screen;
    EXPECT_EQ(footer[0], listed.usage.usedBlocks.value_or(-1)) << *screen;
    EXPECT_EQ(footer[1], listed.usage.freeBlocks.value_or(-1)) << *screen;
}

// Where two images first differ ("byte 300 (block 0): 377, not 0"), or empty.
std::string FirstDifference(const std::string& dos, const std::string& volcat) {
    if (dos.size() != volcat.size()) return "sizes " + std::to_string(dos.size()) + " and " + std::to_string(volcat.size());
    const auto at = std::mismatch(dos.begin(), dos.end(), volcat.begin());
    if (at.first == dos.end()) return {};
    const auto offset = static_cast<std::size_t>(at.first - dos.begin());
    return "byte " + std::to_string(offset) + " (block " + std::to_string(offset / 512) + "): the DOS " +
           std::to_string(static_cast<unsigned char>(*at.first)) + ", VOLCAT " +
           std::to_string(static_cast<unsigned char>(*at.second));
}

// MKDOS's SQUEEZER run on drive B from its panel: UTILITES (the second entry of
// the system disk's root), SQUEEZER (its fourth), drive B:, its report, "Ф" for
// file by file. It writes past the image's end as MKDOS's boot does: only the
// image's own length is compared.
std::string RunSqueezer(const fs::path& folder) {
    const std::string down = "key 033\nrun 20\n";
    const auto printed = RunBkEmulator(folder, "disk 0 a.bkd\ndisk 1 b.img\nrun 500\nautofont\nkey 026\nrun 10\ntype A\n"
                                               "run 300\n" + down + "key 012\nrun 300\n" + down + down + down +
                                               "key 012\nrun 800\nkey 031\nrun 20\nkey 012\nrun 500\nkey 012\n"
                                               "run 500\nkey 0146\nrun 1500\ndetach 0\ndetach 1\n");
    EXPECT_TRUE(printed) << "the emulator failed";
    return ReadFileBytes(folder / "b.img");
}

// A disk VOLCAT wrote, holes in the root and a directory among the files; and one
// with a bad-block entry before every hole (free space before it is refused).
TEST(SqueezedDiskDos, MkdosSqueezerLeavesWhatVolcatLeaves) {
    if (!Available("MKDOS210.bkd")) GTEST_SKIP() << "no emulator or MKDOS210.bkd";
    TempDir written;
    DiskWithHoles(written.path(), "MKDOS", "b.img");
    DiskBuilder bad(1600 * kDiskBlock);
    for (std::size_t i = 20 * kDiskBlock; i < 40 * kDiskBlock; ++i) bad.byte(i, static_cast<std::uint8_t>(i * 5 + i / 512));
    MkdosMarks(bad).word(032, 32).word(0466, 1600).word(0470, 20);
    MicrodosCatalog(bad, 5,
                    {{0, 0, L"ONE", 20, 3, 01000, 1500},
                     {0200, 0, L"BAD", 23, 2, 0, 0},
                     {0, 0, L"TWO", 25, 2, 01000, 1000},
                     {0377, 0377, L"HOLE2", 27, 5, 01000, 2500},
                     {0, 0, L"THREE", 32, 4, 01000, 2000},
                     {0377, 0377, L"HOLE3", 36, 3, 0, 0},
                     {0, 0, L"FOUR", 39, 1, 01000, 200},
                     {0377, 0377, L"", 40, 1560, 0, 0}});
    for (const std::string& disk : {ReadFileBytes(written / "b.img"), std::string(bad.bytes().begin(), bad.bytes().end())}) {
        TempDir dos;
        TempDir volcat;
        WriteFileBytes(dos / "b.img", disk);
        WriteFileBytes(volcat / "b.img", disk);
        fs::copy_file(BkSample("MKDOS210.bkd"), dos / "a.bkd");
        Squeeze(volcat / "b.img");
        const std::string squeezed = RunSqueezer(dos.path());
        ASSERT_GE(squeezed.size(), disk.size());
        EXPECT_NE(FirstDifference(squeezed.substr(0, disk.size()), disk), "") << "SQUEEZER changed nothing";
        EXPECT_EQ(FirstDifference(squeezed.substr(0, disk.size()), ReadFileBytes(volcat / "b.img")), "");
    }
}

// AO-DOS's DIR B: prints the root and "N file(s) in N blocks , free N" through EMT 16.
TEST(SqueezedDiskDos, AodosListsItAsVolcatDoes) {
    if (!Available("AODOS210.bkd")) GTEST_SKIP() << "no emulator or AODOS210.bkd";
    TempDir dir;
    DiskWithHoles(dir.path(), "AO-DOS", "b.img");
    const DiskSnapshot listed = Squeeze(dir / "b.img");
    fs::copy_file(BkSample("AODOS210.bkd"), dir / "a.bkd");
    ASSERT_TRUE(RunBkEmulator(dir.path(), "disk 0 a.bkd\ndisk 1 b.img\nemtlog printed.txt\nrun 700\nautofont\n"
                                          "type DIR B:\\n\nrun 500\ndetach 0\ndetach 1\n"))
        << "the emulator failed";
    const std::string printed = ReadFileBytes(dir / "printed.txt");
    const std::size_t listing = printed.rfind("Volume in drive B:");
    ASSERT_NE(listing, std::string::npos) << printed;
    const std::string shown = printed.substr(listing);
    for (const std::string& name : RootNames(listed)) EXPECT_NE(shown.find(name), std::string::npos) << name;
    const std::vector<long> footer = LastMatch(shown, R"((\d+) +file\(s\) in +(\d+) +blocks , free (\d+))");
    ASSERT_EQ(footer.size(), 3u) << shown;
    EXPECT_EQ(footer[2], listed.usage.freeBlocks.value_or(-1)) << shown;
}

// NORD's panel on drive B; its footer "Used: N File: M" shows words 032 and 030.
TEST(SqueezedDiskDos, NordListsItAsVolcatDoes) {
    if (!Available("NORDBK10.bkd")) GTEST_SKIP() << "no emulator or NORDBK10.bkd";
    TempDir dir;
    DiskBuilder disk(1600 * kDiskBlock);
    for (std::size_t i = 20 * kDiskBlock; i < 43 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i * 7 + i / 512));
    NordCatalogue(disk,
                  {NordDirectory(1, 0, L"GAMES", 20),
                   {0, 0, L"ALPHA", 20, 4, 01000, 2000},
                   {kNordFree, 0, L"GONE", 24, 3, 01000, 1536},
                   {0, 1, L"BETA", 27, 2, 02000, 1000},
                   NordFreeArea(29, 8, 0123, 0456),
                   {0, 0, L"GAMMA", 37, 1, 01000, 100},
                   NordFreeArea(38, 2, 01000, 01000),
                   {0, 0, L"DELTA", 40, 3, 01000, 1500},
                   NordTail(43)},
                  1600, 20);
    disk.writeTo(dir / "b.bkd");
    const DiskSnapshot listed = Squeeze(dir / "b.bkd");
    fs::copy_file(BkSample("NORDBK10.bkd"), dir / "a.bkd");
    const auto screen = RunBkEmulator(
        dir.path(), "conf bk10fdd\ndisk 0 a.bkd\ndisk 1 b.bkd\nrun 100\ntype S160000\\n\nrun 700\nkey 040\nrun 300\n"
                    "key 040\nwaittext 0Menu 600\nkey 0220\nrun 50\nkey 0220\nrun 100\nar2key 0102\nrun 100\ntext\n"
                    "key 033\nrun 12\ntext\ndetach 1\ndetach 0\n");
    ASSERT_TRUE(screen) << "the emulator failed";
    // The row under the cursor does not read: the names once with it on the first, once on the second.
    for (const std::string& name : RootNames(listed)) EXPECT_NE(screen->find(name), std::string::npos) << name << *screen;
    const std::vector<long> footer = LastMatch(*screen, R"(Used: +(\d+) File: +(\d+))");
    ASSERT_EQ(footer.size(), 2u) << *screen;
    EXPECT_EQ(footer[0], listed.usage.usedBlocks.value_or(-1)) << *screen;
    EXPECT_EQ(footer[1], listed.usage.files + listed.usage.directories) << *screen;
}

}  // namespace
}  // namespace volcat::test
