// Writing ANDOS disks: every change read back through the readers, and where this
// machine has them, through mtools and fsck.fat.

#include "write/AndosEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "listing/FormatDetector.h"
#include "output/HostText.h"
#include "support/CatalogueLayouts.h"
#include "support/EditedDisk.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;
// Root of the sample images. The tests that need a sample skip when its file is absent.
const fs::path kSamples = VOLCAT_SAMPLES;

// The editor's fixed date, so every entry the editor writes has a date field known in advance.
constexpr FileDate kToday{2026, 12, 17};
// The same date in FAT packing: years since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4.
// That gives 46<<9 | 12<<5 | 17 = 23552 + 384 + 17 = 23953, or 0x5D91, stored low byte first as
// 0x91, 0x5D.
constexpr std::uint16_t kTodayWord = (2026 - 1980) << 9 | 12 << 5 | 17;
// Data clusters of the blank disk. Of 1600 sectors, 12 go to the boot sector, two 2-sector FATs
// and the 7-sector root. That leaves 1588 sectors, which at 4 sectors a cluster make 397.
constexpr std::int64_t kBlankClusters = 397;
// Four 512-byte sectors, which is why the tests turn clusters into blocks by multiplying by 4.
constexpr std::size_t kCluster = 2048;

// The blank 1600-block disk. If it is refused, the test is marked failed and an empty image is
// returned, so callers never dereference an empty optional.
std::vector<std::uint8_t> Blank() {
    std::string refusal;
    auto disk = MakeBlankAndosDisk(1600, refusal);
    EXPECT_TRUE(disk) << refusal;
    return disk ? *disk : std::vector<std::uint8_t>();
}

// Byte i is (i*7 + seed*13 + i/256) mod 256. The i/256 term shifts each 256-byte stretch by one,
// so no stretch repeats the one before it, and each seed gives different bytes. With seed 1, byte
// 0 is 13 and byte 256 is 14.
std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + i / 256) & 0xFF);
    return data;
}

// With no address given the field stays empty, and the editor then lists 01000, as the full-disk
// loop checks.
FileToAdd File(std::wstring name, std::vector<std::uint8_t> data, std::optional<std::uint16_t> address = {}) {
    FileToAdd file;
    file.name = std::move(name);
    file.data = std::move(data);
    file.loadAddress = address;
    return file;
}

// The file is truncated first, so a shorter image never keeps the tail of an earlier, longer one
// written to the same path.
void Save(const std::vector<std::uint8_t>& disk, const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
}

// The whole file as raw bytes, for comparing images and copied files byte for byte.
std::vector<std::uint8_t> Load(const fs::path& path) {
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Writes the bytes to disk.dsk in dir, replacing any earlier image there, and reads them back
// through the ordinary readers. A failure is reported, and an empty snapshot is returned so the
// caller can go on.
DiskSnapshot Snapshot(const std::vector<std::uint8_t>& disk, const TempDir& dir) {
    const fs::path image = dir / "disk.dsk";
    Save(disk, image);
    std::string why;
    auto snapshot = TakeSnapshot(image.string(), why);
    EXPECT_TRUE(snapshot) << why;
    return snapshot ? std::move(*snapshot) : DiskSnapshot{};
}

// What the disk must hold: each path with its data (none for a directory).
using Expected = std::map<std::wstring, std::optional<std::vector<std::uint8_t>>>;

// Checks four things. The disk reads as sound ANDOS. Its free blocks equal the blank's 397
// clusters less those used, times 4. Its paths are exactly the expected ones. A path is a
// directory just when no data is given, and each file reads completely, with the same bytes and a
// listed length equal to its size.
void ExpectHolds(const DiskSnapshot& snapshot, const Expected& expected, std::int64_t clustersUsed) {
    EXPECT_EQ(snapshot.osType, OS_ANDOS);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    EXPECT_EQ(snapshot.usage.freeBlocks, (kBlankClusters - clustersUsed) * 4);
    // Asserted, so a wrong count stops the check before the loop reports each path on its own.
    ASSERT_EQ(snapshot.entries.size(), expected.size());
    for (const auto& [path, data] : expected) {
        const auto found = snapshot.entries.find(path);
        ASSERT_NE(found, snapshot.entries.end()) << std::string(path.begin(), path.end());
        EXPECT_EQ(found->second.directory, !data);
        if (!data) continue;
        EXPECT_TRUE(found->second.read.Complete());
        EXPECT_EQ(found->second.data, *data) << std::string(path.begin(), path.end());
        EXPECT_EQ(found->second.item.length, static_cast<std::int32_t>(data->size()));
    }
}

// Division rounded up: 0 bytes take 0 clusters, 2048 take 1, and 2049 take 2.
std::int64_t Clusters(std::size_t length) { return static_cast<std::int64_t>((length + kCluster - 1) / kCluster); }

// Asks the shell whether the tool is on the PATH. The checks that use host tools are skipped where
// the tool is not found.
bool HasTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with stderr merged into stdout and returns everything it printed. The
// result is empty if the pipe cannot be opened.
std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// fsck.fat's lines, less those it gives every ANDOS disk: its banner and summary,
// the labels (ANDOS keeps none in the boot block, and its first directory entry
// looks like one to FAT), and BK names.
std::vector<std::string> FsckComplaints(const std::string& output) {
    // Static, so the pattern is compiled once. The last, empty alternative lets blank lines match
    // as expected output too.
    static const std::regex kExpected(
        "fsck\\.fat [0-9.]+ \\(.*\\)|Leaving filesystem unchanged\\.|.*: [0-9]+ files, [0-9]+/[0-9]+ clusters|"
        "(Volume label|Label) '.*' stored in (root directory|boot sector) .*\\.|"
        "  Auto-(removing|copying) (volume )?label.*\\.|");
    std::vector<std::string> complaints;
    std::istringstream lines(output);
    // A line counts as a complaint unless the whole line matches. An empty result therefore means
    // fsck.fat said nothing beyond what it says for every ANDOS disk.
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_match(line, kExpected)) complaints.push_back(line);
    return complaints;
}

// The host tools' view: every file's bytes through mcopy, the free space through mdir,
// the cluster accounting through fsck.fat. ANDOS directories are entries of the one
// root, so mtools sees every file there.
void CheckWithMtools(const std::vector<std::uint8_t>& disk, const std::map<std::wstring, std::vector<std::uint8_t>>& files,
                     std::int64_t freeClusters, const TempDir& dir) {
    // Without both tools the whole host check is skipped, fsck.fat included.
    if (!HasTool("mcopy") || !HasTool("mdir")) return;
    const fs::path image = dir / "mtools.dsk";
    Save(disk, image);
    // Put in front of every mtools command here, so each tool reads the image with the same
    // settings.
    const std::string prefix = "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 ";
    for (const auto& [name, data] : files) {
        // The output file is removed before each copy, so a failed mcopy cannot leave an earlier
        // file's bytes to be compared against this file's data.
        const fs::path out = dir / "copied";
        fs::remove(out);
        Shell(prefix + "mcopy -n -i '" + image.string() + "' '::" + std::string(name.begin(), name.end()) + "' '" +
            out.string() + "'");
        EXPECT_EQ(Load(out), data) << std::string(name.begin(), name.end());
    }
    const std::string listing = Shell(prefix + "mdir -i '" + image.string() + "' ::");
    std::smatch free;
    // mdir's free-space line. Its digits may be grouped with spaces, which are removed before
    // parsing.
    ASSERT_TRUE(std::regex_search(listing, free, std::regex("([0-9 ]+) bytes free"))) << listing;
    std::string digits = free[1];
    std::erase(digits, ' ');
    // mdir counts free space in bytes, so the expected cluster count is multiplied by 2048.
    EXPECT_EQ(std::stoll(digits), freeClusters * static_cast<std::int64_t>(kCluster)) << listing;
    if (HasTool("fsck.fat")) {
        // -n makes fsck.fat check without writing. Its output is filtered through FsckComplaints,
        // and anything left fails the test.
        const std::string output = Shell("fsck.fat -n '" + image.string() + "'");
        EXPECT_EQ(FsckComplaints(output), std::vector<std::string>{}) << output;
    }
}

TEST(AndosEditor, MakesTheBlankDiskAllAndosDisksHave) {
    TempDir dir;
    // The blank image is made directly in memory, with no editor involved.
    const std::vector<std::uint8_t> disk = Blank();
    ASSERT_EQ(disk.size(), 1600u * 512);
    const DiskSnapshot snapshot = Snapshot(disk, dir);
    // No entries and no clusters used: all 397 clusters are free.
    ExpectHolds(snapshot, {}, 0);
    EXPECT_EQ(snapshot.usage.diskBlocks, 1600);
    // The 12 used blocks are the boot sector, two 2-block FATs and the 7-block root.
    EXPECT_EQ(snapshot.usage.usedBlocks, 12);
    EXPECT_EQ(snapshot.usage.slotsTotal, 112);
    EXPECT_FALSE(DetectFormat((dir / "disk.dsk").string(), 0).bootFlag);
    EXPECT_EQ(std::string(disk.begin() + 4, disk.begin() + 9), "ANDOS");
    // Both FAT copies, at bytes 512 and 1536, start with the media byte 0xF9 and two 0xFF bytes
    // for the reserved clusters 0 and 1.
    for (const std::size_t fat : {512u, 1536u}) {
        EXPECT_EQ(disk[fat], 0xF9);
        EXPECT_EQ(disk[fat + 1], 0xFF);
        EXPECT_EQ(disk[fat + 2], 0xFF);
    }
    if (!HasTool("mformat")) return;
    const fs::path formatted = dir / "mformat.dsk";
    // The same layout from mformat: 80 tracks, 2 heads and 10 sectors a track make 1600 sectors; 7
    // root sectors hold 112 entries; 4 sectors make a cluster; and the media byte 249 is 0xF9.
    Shell("mformat -C -i '" + formatted.string() + "' -t 80 -h 2 -s 10 -r 7 -c 4 -m 249 ::");
    const std::vector<std::uint8_t> theirs = Load(formatted);
    ASSERT_EQ(theirs.size(), disk.size());
    // The boot parameters from bytes per sector to the hidden sectors, and both FATs.
    EXPECT_TRUE(std::equal(disk.begin() + 11, disk.begin() + 32, theirs.begin() + 11));
    // Bytes 512 to 2559 hold both 1024-byte FAT copies.
    EXPECT_TRUE(std::equal(disk.begin() + 512, disk.begin() + 2560, theirs.begin() + 512));
    CheckWithMtools(disk, {}, kBlankClusters, dir);
}

TEST(AndosEditor, MakesNoBlankDiskOfAnotherSize) {
    // Only 1600 blocks is accepted. Zero, smaller and larger sizes are each refused with a message
    // that names 1600.
    for (const std::int64_t blocks : {0, 800, 1599, 1601, 3200}) {
        std::string refusal;
        EXPECT_FALSE(MakeBlankAndosDisk(blocks, refusal)) << blocks;
        EXPECT_NE(refusal.find("1600"), std::string::npos) << refusal;
    }
}

TEST(AndosEditor, RoundTripsDirectoriesFilesAFullDiskAndDeletes) {
    TempDir dir;
    std::vector<std::uint8_t> disk = Blank();
    Expected expected;
    std::map<std::wstring, std::vector<std::uint8_t>> hostFiles;
    // Data clusters taken so far. It is checked against the free space after each step.
    std::int64_t used = 0;
    {
        // The editor writes into disk itself: the snapshot taken inside this block already sees
        // the new directory.
        auto editor = CreateAndosEditor(disk, kToday);
        const EditResult made = editor->MakeDirectory(L"/GAMES");
        ASSERT_FALSE(made.Refused()) << made.refusal;
        EXPECT_EQ(made.path, L"/GAMES");
        expected[L"/GAMES"] = std::nullopt;
        ExpectHolds(Snapshot(disk, dir), expected, used);
        const EditResult inner = editor->MakeDirectory(L"/GAMES/Arcade");
        ASSERT_FALSE(inner.Refused()) << inner.refusal;
        expected[L"/GAMES/Arcade"] = std::nullopt;
    }
    // Lengths around the 512-byte block and the 2048-byte cluster. Length 0 takes no cluster, 1 to
    // 2048 take one, and 2049 takes two, so the seven files take 7 clusters.
    const std::vector<std::size_t> lengths = {0, 1, 511, 512, 513, 2048, 2049};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        auto editor = CreateAndosEditor(disk, kToday);
        const std::wstring name = L"F" + std::to_wstring(lengths[i]) + L".BIN";
        const auto data = Pattern(lengths[i], static_cast<unsigned>(i));
        // Each file goes into the nested directory with the explicit load address 02000, which
        // must come back in the listing.
        const EditResult added = editor->AddFile(L"/GAMES/Arcade", File(name, data, 02000), false);
        ASSERT_FALSE(added.Refused()) << added.refusal;
        EXPECT_EQ(added.path, L"/GAMES/Arcade/" + name);
        EXPECT_EQ(added.listedLength, lengths[i]);
        EXPECT_EQ(added.listedLoadAddress, 02000);
        expected[added.path] = data;
        hostFiles[name] = data;
        used += Clusters(lengths[i]);
        const DiskSnapshot snapshot = Snapshot(disk, dir);
        ExpectHolds(snapshot, expected, used);
        const CatalogItem& item = snapshot.entries.at(added.path).item;
        EXPECT_EQ(item.loadAddress, 02000);
        EXPECT_EQ(item.timestamp, kTodayWord);
        // A zero-length file owns no cluster, so its first-cluster field stays 0.
        if (lengths[i] == 0) {
            EXPECT_EQ(item.startBlock, 0);
        }
    }
    // Several adds on one editor are one change, each seeing the ones before it.
    {
        auto editor = CreateAndosEditor(disk, kToday);
        // Each BIG file is 60 clusters plus 100 bytes, so it needs 61 clusters. With 7 used, 390
        // are free: BIG0 to BIG5 take 366, and BIG6 is refused with 24 left.
        for (unsigned i = 0;; ++i) {
            const std::wstring name = L"BIG" + std::to_wstring(i);
            const auto data = Pattern(60 * kCluster + 100, i);
            const EditResult added = editor->AddFile(L"/", File(name, data), false);
            if (added.Refused()) {
                EXPECT_TRUE(added.refusal.starts_with("no room for \"" + EncodeUtf8(name) + "\": it needs 61 clusters (244 blocks), ")) << added.refusal;
                break;
            }
            EXPECT_EQ(added.listedLoadAddress, 01000);
            expected[added.path] = data;
            hostFiles[name] = data;
            used += 61;
        }
        // left is 24 here. REST fills those 24 clusters exactly.
        const std::int64_t left = kBlankClusters - used;
        const auto rest = Pattern(static_cast<std::size_t>(left) * kCluster, 99);
        const EditResult last = editor->AddFile(L"/", File(L"REST", rest), false);
        ASSERT_FALSE(last.Refused()) << last.refusal;
        expected[last.path] = rest;
        hostFiles[L"REST"] = rest;
        used = kBlankClusters;
        // With every cluster in use even a one-byte file is refused, and the message gives 0 free.
        const EditResult full = editor->AddFile(L"/", File(L"ONE", {1}), false);
        EXPECT_EQ(full.refusal, "no room for \"ONE\": it needs 1 cluster (4 blocks), 0 clusters are free");
    }
    ExpectHolds(Snapshot(disk, dir), expected, used);
    // Every file sits in the root for mtools, and no cluster is free.
    CheckWithMtools(disk, hostFiles, 0, dir);

    // Deleting gives the clusters back, and a new file takes them.
    {
        auto editor = CreateAndosEditor(disk, kToday);
        // The deletes give back 61 clusters for BIG1, 1 for F513.BIN and none for F0.BIN, so 62
        // are free afterwards.
        const EditResult deleted = editor->Delete(L"/BIG1");
        ASSERT_FALSE(deleted.Refused()) << deleted.refusal;
        expected.erase(L"/BIG1");
        hostFiles.erase(L"BIG1");
        used -= 61;
        ASSERT_FALSE(editor->Delete(L"/GAMES/Arcade/F513.BIN").Refused());
        expected.erase(L"/GAMES/Arcade/F513.BIN");
        hostFiles.erase(L"F513.BIN");
        used -= 1;
        ASSERT_FALSE(editor->Delete(L"/GAMES/Arcade/F0.BIN").Refused());
        expected.erase(L"/GAMES/Arcade/F0.BIN");
        hostFiles.erase(L"F0.BIN");
    }
    ExpectHolds(Snapshot(disk, dir), expected, used);
    {
        auto editor = CreateAndosEditor(disk, kToday);
        // 62 clusters exactly, filling the space just freed. The lower-case name is kept as given
        // in the returned path.
        const auto again = Pattern(62 * kCluster, 7);
        const EditResult added = editor->AddFile(L"/GAMES", File(L"again.bin", again), false);
        ASSERT_FALSE(added.Refused()) << added.refusal;
        EXPECT_EQ(added.path, L"/GAMES/again.bin");
        expected[added.path] = again;
        hostFiles[L"again.bin"] = again;
        used += 62;
    }
    ExpectHolds(Snapshot(disk, dir), expected, used);
    // kBlankClusters - used is 0 again, so mdir must report no free bytes.
    CheckWithMtools(disk, hostFiles, kBlankClusters - used, dir);
}

TEST(AndosEditor, WritesEveryFieldAsAndosDoes) {
    std::vector<std::uint8_t> disk = Blank();
    auto editor = CreateAndosEditor(disk, kToday);
    ASSERT_FALSE(editor->MakeDirectory(L"/Игры").Refused());
    ASSERT_FALSE(editor->AddFile(L"/Игры", File(L"TETRIS.BIN", Pattern(3000, 1), 0100000), false).Refused());
    // The 32-byte root entry of a slot. The root directory starts at byte 2560, which is sector 5.
    const auto entry = [&](std::size_t slot) { return std::vector<std::uint8_t>(disk.begin() + 2560 + 32 * slot, disk.begin() + 2560 + 32 * slot + 32); };
    // A directory: name in BK codes, attribute 0x08, its number and its parent, nothing else.
    std::vector<std::uint8_t> directory(32, 0);
    // The expected name bytes of the directory, padded with spaces to eleven.
    const std::uint8_t games[] = {0xE9, 0xC7, 0xD2, 0xD9, ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::copy(std::begin(games), std::end(games), directory.begin());
    directory[11] = 0x08;
    directory[20] = 1;
    EXPECT_EQ(entry(0), directory);
    // A file: attribute 0, bytes 12-20 zero, its directory, load address, date, first cluster, length.
    std::vector<std::uint8_t> file = {'T', 'E', 'T', 'R', 'I', 'S', ' ', ' ', 'B', 'I', 'N', 0, 0, 0, 0, 0,
                                      0,   0,   0,   0,   0,   1,   0,   0x80, kTodayWord & 0xFF, kTodayWord >> 8,
                                      2,   0,   0xB8, 0x0B, 0, 0};
    // Byte 21 is directory 1. Bytes 22-23 are the address 0100000 (0x8000, low byte first), 24-25
    // the date, 26-27 cluster 2, and 28-31 the length 3000 (0x0BB8).
    EXPECT_EQ(entry(1), file);
    EXPECT_EQ(entry(2), std::vector<std::uint8_t>(32, 0));
    // Clusters 2 and 3 chained, in both copies; the rest of the last cluster zero.
    for (const std::size_t fat : {512u, 1536u}) {
        // FAT12 packs entries 2 and 3 into bytes 3-5. The bytes 03 F0 FF give entry 2 = 0x003,
        // meaning cluster 3 comes next, and entry 3 = 0xFFF, the end of the chain.
        EXPECT_EQ(std::vector<std::uint8_t>(disk.begin() + fat, disk.begin() + fat + 6),
                  (std::vector<std::uint8_t>{0xF9, 0xFF, 0xFF, 0x03, 0xF0, 0xFF}));
    }
    // Cluster 2 starts at byte 6144 (sector 12). The 3000 data bytes leave 1096 of the two
    // clusters' 4096 bytes, and all of those must be zero.
    EXPECT_EQ(std::count(disk.begin() + 6144 + 3000, disk.begin() + 6144 + 4096, 0), 1096);
    // The plan has one line per change this editor made, in order, naming the slot or the FAT.
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{
                                  "slot 0: directory Игры in /, number 1",
                                  "slot 1: file TETRIS.BIN in /Игры, clusters 2-3 (2), address 100000, length 3000, "
                                  "date 2026-12-17",
                                  "FAT (both copies): clusters 2-3 chained, 3 ends the chain",
                              }));
    // Deleting: the first byte 0xE5, the chain cleared in both copies, the rest of the entry kept.
    ASSERT_FALSE(editor->Delete(L"/Игры/TETRIS.BIN").Refused());
    // Only the first name byte changes to 0xE5; the expected entry is otherwise the one written
    // above.
    file[0] = 0xE5;
    EXPECT_EQ(entry(1), file);
    for (const std::size_t fat : {512u, 1536u}) {
        EXPECT_EQ(std::vector<std::uint8_t>(disk.begin() + fat, disk.begin() + fat + 6),
                  (std::vector<std::uint8_t>{0xF9, 0xFF, 0xFF, 0, 0, 0}));
    }
    EXPECT_EQ(editor->Plan().back(), "FAT (both copies): clusters 2-3 freed");
    // A directory whose entries are all deleted can go.
    ASSERT_FALSE(editor->Delete(L"/Игры").Refused());
    // The directory's slot 0 now starts with the deleted mark.
    EXPECT_EQ(disk[2560], 0xE5);
}

// A deleted directory (0xE5 first) and the deleted file it held are neither
// directory nor file: the checks do not count them, and the name is free again.
TEST(AndosEditor, ADeletedDirectorysNameIsFreeAgain) {
    TempDir dir;
    DiskBuilder builder(1600 * 512);
    FatBootSector(builder, "ANDOS ");
    PutFatEntry(builder, 0, {L"GAMES", L"", 1, 0});
    PutFatEntry(builder, 1, {L"TETRIS", L"BIN", 0, 1, 01000, 0, 2, 3000});
    // After both entries are written, their first bytes become 0xE5. The rest of each entry stays
    // as written.
    builder.byte(kFatRoot, 0xE5).byte(kFatRoot + 32, 0xE5);
    CopyFat(builder);
    std::vector<std::uint8_t> disk = builder.bytes();
    const DiskSnapshot before = Snapshot(disk, dir);
    EXPECT_TRUE(before.usage.Sound()) << Problems(before.usage);
    // Neither deleted entry counts as a file or a directory, and neither takes a slot.
    EXPECT_EQ(before.usage.files, 0);
    EXPECT_EQ(before.usage.directories, 0);
    EXPECT_EQ(before.usage.slotsUsed, 0);

    auto editor = CreateAndosEditor(disk, kToday);
    const EditResult made = editor->MakeDirectory(L"/GAMES");
    ASSERT_FALSE(made.Refused()) << made.refusal;
    // The new directory reuses slot 0 and takes number 1 again.
    EXPECT_EQ(disk[kFatRoot], 'G') << "the deleted directory's slot, named again";
    EXPECT_EQ(disk[kFatRoot + 20], 1);
    ASSERT_FALSE(editor->AddFile(L"/GAMES", File(L"TETRIS.BIN", Pattern(3000, 1)), false).Refused());
    const DiskSnapshot after = Snapshot(disk, dir);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_EQ(after.usage.files, 1);
    EXPECT_EQ(after.usage.directories, 1);
    // The new file lands in the new directory and reads back whole.
    EXPECT_EQ(after.entries.at(L"/GAMES/TETRIS.BIN").data, Pattern(3000, 1));
}

// The filter of fsck.fat's messages hides no fault of cluster accounting.
TEST(AndosEditor, FsckStillReportsALostChain) {
    if (!HasTool("fsck.fat")) GTEST_SKIP() << "no fsck.fat";
    TempDir dir;
    std::vector<std::uint8_t> disk = Blank();
    // 5000 bytes take clusters 2 to 4, and a sound disk must give no complaints.
    ASSERT_FALSE(CreateAndosEditor(disk, kToday)->AddFile(L"/", File(L"A.BIN", Pattern(5000, 1)), false).Refused());
    const fs::path image = dir / "sound.dsk";
    Save(disk, image);
    EXPECT_EQ(FsckComplaints(Shell("fsck.fat -n '" + image.string() + "'")), std::vector<std::string>{});
    // The entry's first cluster now points at a free cluster, in both copies.
    disk[2560 + 26] = 10;
    Save(disk, image);
    EXPECT_NE(FsckComplaints(Shell("fsck.fat -n '" + image.string() + "'")), std::vector<std::string>{});
}

// Numbers held by live entries, as their own or as their directory's, are not given
// again; past 255 the lowest free one is taken.
TEST(AndosEditor, NumbersDirectoriesOneAfterAnother) {
    struct Case {
        std::vector<FatEntry> entries;
        int expected;
    };
    // Expected numbers case by case. After 1, 2 and 3 comes 4. A file naming directory 7 makes 7
    // taken, so 8 comes next. With 255 taken, the editor picks the lowest number not among 255, 1
    // and 2, which is 3.
    const std::vector<Case> cases = {
        {{}, 1},
        {{{L"A", L"", 1, 0}, {L"B", L"", 2, 0}, {L"C", L"", 3, 1}}, 4},
        // A file of a directory whose entry is gone.
        {{{L"A", L"", 1, 0}, {L"X", L"BIN", 0, 7}}, 8},
        {{{L"A", L"", 255, 0}, {L"B", L"", 1, 0}, {L"C", L"", 2, 1}}, 3},
    };
    for (const Case& c : cases) {
        DiskBuilder builder(1600 * 512);
        FatBootSector(builder, "ANDOS ");
        for (std::size_t i = 0; i < c.entries.size(); ++i) PutFatEntry(builder, i, c.entries[i]);
        CopyFat(builder);
        std::vector<std::uint8_t> disk = builder.bytes();
        auto editor = CreateAndosEditor(disk, kToday);
        const EditResult made = editor->MakeDirectory(L"/NEW");
        ASSERT_FALSE(made.Refused()) << made.refusal;
        // The new entry takes the first slot after the given entries. Byte 20 holds its number,
        // and byte 21 holds 0, the root, as its parent.
        const std::size_t slot = 2560 + 32 * c.entries.size();
        EXPECT_EQ(disk[slot + 20], c.expected) << c.entries.size();
        EXPECT_EQ(disk[slot + 21], 0);
    }
}

TEST(AndosEditor, RefusesWhenNoDirectoryNumberIsLeft) {
    // 128 root entries, each a directory holding two numbers: 1 to 255 all taken.
    DiskBuilder builder(1600 * 512);
    // Word 17 of the boot block is the root-entry count, set to 128 here.
    FatBootSector(builder, "ANDOS ").word(17, 128);
    // Entry i holds 2i+1 and 2i+2, so the 127 entries take 1 to 254, and LAST takes 255.
    for (std::size_t i = 0; i < 127; ++i)
        PutFatEntry(builder, i, {L"D" + std::to_wstring(i), L"", static_cast<std::uint8_t>(2 * i + 1), static_cast<std::uint8_t>(2 * i + 2)});
    PutFatEntry(builder, 127, {L"LAST", L"", 255, 0});
    CopyFat(builder);
    std::vector<std::uint8_t> disk = builder.bytes();
    auto editor = CreateAndosEditor(disk, kToday);
    EXPECT_EQ(editor->MakeDirectory(L"/NEW").refusal,
              "no directory number left: ANDOS numbers directories 1 to 255, and all are in use");
}

TEST(AndosEditor, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    // Builds an edit that adds a Pattern file, 10 bytes unless told otherwise, without overwrite
    // unless asked.
    const auto add = [](std::wstring directory, std::wstring name, std::size_t length = 10, bool overwrite = false) {
        return [=](DiskEditor& editor) { return editor.AddFile(directory, File(name, Pattern(length, 1)), overwrite); };
    };
    // The "no room" case asks for 398 clusters: the blank's 397 less A.BIN's one cluster leaves
    // 396. Control characters are shown as "?" in the quoted name. A name differing only in case
    // finds the stored entry.
    const std::vector<Case> cases = {
        {"long name", add(L"/", L"ABCDEFGHI.BIN"),
         "name \"ABCDEFGHI.BIN\" does not fit: ANDOS names are at most 8.3 characters"},
        {"long extension", add(L"/", L"A.BINX"), "name \"A.BINX\" does not fit: ANDOS names are at most 8.3 characters"},
        {"two dots", add(L"/", L"A.B.C"), "name \"A.B.C\" does not fit: FAT names cannot hold \".\""},
        {"nothing before the dot", add(L"/", L".BIN"), "name \".BIN\" does not fit: it has nothing before the dot"},
        {"trailing dot", add(L"/", L"A."), "name \"A.\" does not fit: it ends with a dot"},
        {"empty", add(L"/", L""), "a file needs a name"},
        {"space", add(L"/", L"A B"), "name \"A B\" does not fit: FAT names cannot hold \" \""},
        {"comma", add(L"/", L"A,B"), "name \"A,B\" does not fit: FAT names cannot hold \",\""},
        {"star", add(L"/", L"A*"), "name \"A*\" does not fit: FAT names cannot hold \"*\""},
        {"not a BK character", add(L"/", L"Ä.BIN"), "name \"Ä.BIN\" does not fit: \"Ä\" is not in the BK character set"},
        {"the deleted mark", add(L"/", L"Ель"), "name \"Ель\" does not fit: ANDOS reads an entry that starts with \"Е\" as deleted"},
        {"exists", add(L"/GAMES", L"A.BIN"), "/GAMES/A.BIN exists (--overwrite replaces it)"},
        {"case", add(L"/GAMES", L"a.bin"), "/GAMES/A.BIN exists (--overwrite replaces it)"},
        {"tab", add(L"/", L"A\tB"), "name \"A?B\" does not fit: it holds a tab (0x09)"},
        {"line feed", add(L"/", L"A\nB"), "name \"A?B\" does not fit: it holds a line feed (0x0A)"},
        {"escape", add(L"/", L"\x1B" L"A"), "name \"?A\" does not fit: it holds an escape (0x1B)"},
        {"overwrite a directory", add(L"/", L"GAMES", 10, true), "/GAMES is a directory"},
        {"no directory", add(L"/NONE", L"X"), "/NONE does not exist"},
        {"into a file", add(L"/GAMES/A.BIN", L"X"), "/GAMES/A.BIN is not a directory"},
        {"no room", add(L"/", L"HUGE", 398 * kCluster),
         "no room for \"HUGE\": it needs 398 clusters (1592 blocks), 396 clusters are free"},
        {"directory exists", [](DiskEditor& editor) { return editor.MakeDirectory(L"/GAMES"); }, "/GAMES exists"},
        {"directory name", [](DiskEditor& editor) { return editor.MakeDirectory(L"/ABCDEFGHIJKL"); },
         "name \"ABCDEFGHIJKL\" does not fit: ANDOS directory names are at most 11 characters, with no dot"},
        {"directory dot", [](DiskEditor& editor) { return editor.MakeDirectory(L"/A.B"); },
         "name \"A.B\" does not fit: FAT names cannot hold \".\""},
        {"directory parent", [](DiskEditor& editor) { return editor.MakeDirectory(L"/NONE/X"); }, "/NONE does not exist"},
        {"root", [](DiskEditor& editor) { return editor.MakeDirectory(L"/"); }, "the root directory exists"},
        {"not empty", [](DiskEditor& editor) { return editor.Delete(L"/GAMES"); }, "/GAMES is not empty"},
        {"delete missing", [](DiskEditor& editor) { return editor.Delete(L"/GAMES/B.BIN"); }, "/GAMES/B.BIN does not exist"},
        {"delete root", [](DiskEditor& editor) { return editor.Delete(L"/"); }, "the root directory cannot be deleted"},
    };
    // Each case starts from a fresh blank disk holding /GAMES and /GAMES/A.BIN, so every refusal
    // meets the same setup.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = Blank();
        auto editor = CreateAndosEditor(disk, kToday);
        ASSERT_FALSE(editor->MakeDirectory(L"/GAMES").Refused());
        ASSERT_FALSE(editor->AddFile(L"/GAMES", File(L"A.BIN", {1, 2, 3}), false).Refused());
        const std::vector<std::uint8_t> before = disk;
        // The plan size is recorded, so a refused edit can be shown to add no plan line.
        const std::size_t planned = editor->Plan().size();
        EXPECT_EQ(c.edit(*editor).refusal, c.refusal) << c.what;
        // Refused before anything is written.
        EXPECT_EQ(disk, before) << c.what;
        EXPECT_EQ(editor->Plan().size(), planned) << c.what;
    }
}

// --- Renaming, moving, protecting ---

// /GAMES (1) holding /GAMES/ARCADE (2) with TETRIS.BIN, and README.TXT in the root.
std::vector<std::uint8_t> Tree() {
    // The slots come out as 0 GAMES, 1 ARCADE, 2 TETRIS.BIN and 3 README.TXT, which the move
    // tests' plan lines name. TETRIS.BIN takes 2 clusters and README.TXT takes 1.
    std::vector<std::uint8_t> disk = Blank();
    auto editor = CreateAndosEditor(disk, kToday);
    EXPECT_FALSE(editor->MakeDirectory(L"/GAMES").Refused());
    EXPECT_FALSE(editor->MakeDirectory(L"/GAMES/ARCADE").Refused());
    EXPECT_FALSE(editor->AddFile(L"/GAMES/ARCADE", File(L"TETRIS.BIN", Pattern(3000, 1)), false).Refused());
    EXPECT_FALSE(editor->AddFile(L"/", File(L"README.TXT", Pattern(10, 2)), false).Refused());
    return disk;
}

// What mtools makes of the same disk after its own command on a copy.
std::vector<std::uint8_t> AfterMtools(const std::vector<std::uint8_t>& disk, const std::string& command, const TempDir& dir) {
    // One image name in dir is reused for each call. The image is loaded back after mtools has
    // changed it.
    const fs::path image = dir / "theirs.dsk";
    Save(disk, image);
    // stdin comes from /dev/null, so a prompt from mtools reads end of input instead of waiting.
    Shell("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + command + " -i '" + image.string() + "' " + "</dev/null");
    return Load(image);
}

// The snapshots before and after as a change's verification checks them.
std::string Verified(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                     const ExpectedChange& change) {
    // The change is copied so the caller's stays as given, and its image length is set to the size
    // of the after image.
    ExpectedChange expected = change;
    expected.imageLength = static_cast<std::int64_t>(after.size());
    // Both snapshots are read from memory. The tests take an empty string as a change that
    // verified.
    return VerifyChange(SnapshotOfBytes(before), SnapshotOfBytes(after), expected);
}

TEST(AndosEditor, RenamesAsMrenDoesAndMovesBetweenDirectories) {
    TempDir dir;
    const std::vector<std::uint8_t> tree = Tree();
    struct Case {
        std::string what;
        std::wstring path;
        std::wstring into;
        std::wstring name;
        std::wstring moved;
        std::string plan;
        std::string mtools;  // the same change by mtools, where it can make it
    };
    // The first path is written in lower case, so lookup must ignore case. Only renaming in place
    // has an mtools counterpart, mren.
    const std::vector<Case> cases = {
        {"rename in place", L"/games/arcade/tetris.bin", L"/GAMES/ARCADE", L"PUZZLE.SAV", L"/GAMES/ARCADE/PUZZLE.SAV",
         "slot 2: /GAMES/ARCADE/TETRIS.BIN renamed PUZZLE.SAV", "mren ::TETRIS.BIN ::PUZZLE.SAV"},
        {"a file to the root", L"/GAMES/ARCADE/TETRIS.BIN", L"/", L"TETRIS.BIN", L"/TETRIS.BIN",
         "slot 2: /GAMES/ARCADE/TETRIS.BIN moved to / (byte 21: 2 -> 0)", ""},
        {"renamed and moved", L"/README.TXT", L"/GAMES", L"Читай", L"/GAMES/Читай",
         "slot 3: /README.TXT renamed Читай, moved to /GAMES (byte 21: 0 -> 1)", ""},
        {"a directory with what it holds", L"/GAMES/ARCADE", L"/", L"ARCADE", L"/ARCADE",
         "slot 1: /GAMES/ARCADE moved to / (byte 21: 1 -> 0)", ""},
        {"a directory renamed", L"/GAMES", L"/", L"OLDGAMES", L"/OLDGAMES", "slot 0: /GAMES renamed OLDGAMES", ""},
        {"a name's case", L"/README.TXT", L"/", L"ReadMe.txt", L"/ReadMe.txt", "slot 3: /README.TXT renamed ReadMe.txt",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy of the tree.
        std::vector<std::uint8_t> disk = tree;
        auto editor = CreateAndosEditor(disk, kToday);
        const EditResult result = editor->Move(c.path, c.into, c.name);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        EXPECT_EQ(result.path, c.moved);
        // One move reports one pair, whose second member is the new path.
        ASSERT_EQ(result.moved.size(), 1u);
        EXPECT_EQ(result.moved[0].second, c.moved);
        EXPECT_EQ(editor->Plan(), std::vector<std::string>{c.plan});
        ExpectedChange expected;
        expected.moved = result.moved;
        EXPECT_EQ(Verified(tree, disk, expected), "");
        EXPECT_EQ(editor->Find(c.moved)->path, c.moved);
        // Nothing but the name field and byte 21 of one entry.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < disk.size(); ++i) {
            if (disk[i] == tree[i]) continue;
            ++differ;
            // Offset within a 32-byte entry. The check below also requires i to lie inside the
            // 112-entry root, so the offset is used only there.
            const std::size_t field = (i - 2560) % 32;
            EXPECT_TRUE(i >= 2560 && i < 2560 + 112 * 32 && (field < 11 || field == 21)) << i;
        }
        // At least one byte must differ, so a move that writes nothing fails.
        EXPECT_GT(differ, 0u);
        if (!c.mtools.empty() && HasTool("mren")) {
            EXPECT_EQ(disk, AfterMtools(tree, c.mtools, dir));
        }
        const DiskSnapshot after = Snapshot(disk, dir);
        // mtools sees every file in the root; it is given the names in ASCII.
        std::map<std::wstring, std::vector<std::uint8_t>> files;
        for (const auto& [path, entry] : after.entries) {
            const std::wstring name = path.substr(path.rfind(L'/') + 1);
            if (!entry.directory && std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x80; }))
                files[name] = entry.data;
        }
        // The tree's files use 3 clusters, 2 for TETRIS.BIN and 1 for README.TXT, and no move
        // changes that.
        CheckWithMtools(disk, files, kBlankClusters - 3, dir);
    }
}

TEST(AndosEditor, MoveRefusalsSayWhy) {
    struct Case {
        std::wstring path;
        std::wstring into;
        std::wstring name;
        std::string refusal;
    };
    // The refusals cover moving into oneself, a no-op, case-only clashes, a taken name, bad names,
    // missing or non-directory targets, and the root.
    const std::vector<Case> cases = {
        {L"/GAMES", L"/GAMES/ARCADE", L"GAMES", "/GAMES cannot move into itself or below itself (/GAMES/ARCADE)"},
        {L"/GAMES", L"/GAMES", L"GAMES", "/GAMES cannot move into itself or below itself (/GAMES)"},
        {L"/README.TXT", L"/", L"README.TXT", "/README.TXT has that name in that directory already: nothing to change"},
        {L"/README.TXT", L"/", L"games", "name \"games\" differs only in case from /GAMES: a path names both alike"},
        {L"/GAMES/ARCADE/TETRIS.BIN", L"/", L"readme.txt",
         "name \"readme.txt\" differs only in case from /README.TXT: a path names both alike"},
        {L"/GAMES/ARCADE", L"/", L"GAMES", "/GAMES exists"},
        {L"/README.TXT", L"/", L"A.B.C", "name \"A.B.C\" does not fit: FAT names cannot hold \".\""},
        {L"/GAMES", L"/", L"A.B", "name \"A.B\" does not fit: FAT names cannot hold \".\""},
        {L"/README.TXT", L"/NONE", L"README.TXT", "/NONE does not exist"},
        {L"/README.TXT", L"/GAMES/ARCADE/TETRIS.BIN", L"X", "/GAMES/ARCADE/TETRIS.BIN is not a directory"},
        {L"/NONE.TXT", L"/", L"X", "/NONE.TXT does not exist"},
        {L"/", L"/GAMES", L"X", "the root directory cannot be moved"},
    };
    const std::vector<std::uint8_t> tree = Tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        std::vector<std::uint8_t> disk = tree;
        auto editor = CreateAndosEditor(disk, kToday);
        EXPECT_EQ(editor->Move(c.path, c.into, c.name).refusal, c.refusal);
        // Each refusal leaves the image byte for byte as it was and the plan empty.
        EXPECT_EQ(disk, tree);
        EXPECT_TRUE(editor->Plan().empty());
    }
}

// Entries name their directory by its number: into one of two directories of one
// number nothing goes, as the listing would show it in both or in the other.
TEST(AndosEditor, RefusesADirectoryWhoseNumberAnotherHolds) {
    // Two live directories share number 1. A.BIN sits in the root, so it can be moved into one of
    // them.
    DiskBuilder builder(1600 * 512);
    FatBootSector(builder, "ANDOS ");
    PutFatEntry(builder, 0, {L"GAMES", L"", 1, 0});
    PutFatEntry(builder, 1, {L"TOOLS", L"", 1, 0});
    PutFatEntry(builder, 2, {L"A", L"BIN", 0, 0, 01000, 0, 0, 0});
    CopyFat(builder);
    const std::vector<std::uint8_t> before = builder.bytes();
    std::vector<std::uint8_t> disk = before;
    auto editor = CreateAndosEditor(disk, kToday);
    const std::string refusal = "/TOOLS shares its directory number 1 with another directory: refused";
    // Moving a file in and adding a file are both refused with the same message, and nothing is
    // written.
    EXPECT_EQ(editor->Move(L"/A.BIN", L"/TOOLS", L"A.BIN").refusal, refusal);
    EXPECT_EQ(editor->AddFile(L"/TOOLS", File(L"B.BIN", {1}), false).refusal, refusal);
    EXPECT_EQ(disk, before);
}

// Read-only, as mattrib +r sets it and -r clears it: byte for byte the same.
TEST(AndosEditor, ProtectsAsMattribDoes) {
    TempDir dir;
    const std::vector<std::uint8_t> tree = Tree();
    std::vector<std::uint8_t> disk = tree;
    auto editor = CreateAndosEditor(disk, kToday);
    const EditResult marked = editor->SetMark(L"/games/arcade/Tetris.bin", FileMark::kProtected, true);
    ASSERT_FALSE(marked.Refused()) << marked.refusal;
    EXPECT_EQ(marked.path, L"/GAMES/ARCADE/TETRIS.BIN");
    // Byte 11 of slot 2, the attribute, gets the read-only bit 0x01.
    EXPECT_EQ(disk[2560 + 2 * 32 + 11], 0x01);
    EXPECT_EQ(editor->Plan(), std::vector<std::string>{"slot 2: /GAMES/ARCADE/TETRIS.BIN protected, attribute 0x00 -> 0x01 "
                                                        "(read-only, as mattrib +r)"});
    ExpectedChange expected;
    expected.marked.push_back({L"/GAMES/ARCADE/TETRIS.BIN", ATTR_PROTECTED, true});
    EXPECT_EQ(Verified(tree, disk, expected), "");
    if (HasTool("mattrib")) {
        // mattrib +r on the same tree must give identical bytes.
        EXPECT_EQ(disk, AfterMtools(tree, "mattrib +r ::TETRIS.BIN", dir));
        Save(disk, dir / "marked.dsk");
        // mattrib with no flag lists attributes. The R in its line shows mtools reads the bit as
        // read-only.
        EXPECT_NE(Shell("MTOOLS_SKIP_CHECK=1 mattrib -i '" + (dir / "marked.dsk").string() + "' ::TETRIS.BIN")
                      .find("R     ::/TETRIS.BIN"),
                  std::string::npos);
    }
    // Protected: neither deleted nor replaced; renamed, as FAT renames a read-only file.
    EXPECT_EQ(editor->Delete(L"/GAMES/ARCADE/TETRIS.BIN").refusal, "/GAMES/ARCADE/TETRIS.BIN is protected");
    EXPECT_EQ(editor->AddFile(L"/GAMES/ARCADE", File(L"TETRIS.BIN", {1}), true).refusal,
              "/GAMES/ARCADE/TETRIS.BIN is protected");
    const std::vector<std::uint8_t> protectedDisk = disk;
    // Setting the mark again is accepted but writes nothing; only the plan notes it.
    ASSERT_FALSE(editor->SetMark(L"/GAMES/ARCADE/TETRIS.BIN", FileMark::kProtected, true).Refused());
    EXPECT_EQ(disk, protectedDisk);
    EXPECT_EQ(editor->Plan().back(), "/GAMES/ARCADE/TETRIS.BIN is protected already: nothing to change");
    ASSERT_FALSE(editor->SetMark(L"/GAMES/ARCADE/TETRIS.BIN", FileMark::kProtected, false).Refused());
    // Clearing the mark returns every byte to the tree's.
    EXPECT_EQ(disk, tree);
    if (HasTool("mattrib")) {
        // mattrib -r on the protected image must give back the unprotected tree.
        EXPECT_EQ(tree, AfterMtools(protectedDisk, "mattrib -r ::TETRIS.BIN", dir));
    }
    // Once the file is no longer protected, the delete goes through.
    ASSERT_FALSE(editor->Delete(L"/GAMES/ARCADE/TETRIS.BIN").Refused());

    // A file added with --protect is read-only from the start.
    FileToAdd file = File(L"KEEP.BIN", Pattern(100, 3));
    file.protect = true;
    ASSERT_FALSE(editor->AddFile(L"/", file, false).Refused());
    // The attribute reads back as ATTR_PROTECTED and nothing else.
    EXPECT_EQ(Snapshot(disk, dir).entries.at(L"/KEEP.BIN").item.attributes, ATTR_PROTECTED);
}

TEST(AndosEditor, MarkRefusalsSayWhy) {
    struct Case {
        std::wstring path;
        FileMark mark;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {L"/README.TXT", FileMark::kHidden, "ANDOS cannot hide files: its listing shows no hidden mark"},
        {L"/GAMES", FileMark::kProtected, "/GAMES is a directory: only files are protected"},
        {L"/GAMES/NONE", FileMark::kProtected, "/GAMES/NONE does not exist"},
        {L"/", FileMark::kProtected, "the root directory cannot be marked"},
    };
    const std::vector<std::uint8_t> tree = Tree();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = tree;
        auto editor = CreateAndosEditor(disk, kToday);
        // Each refusal leaves the tree untouched.
        EXPECT_EQ(editor->SetMark(c.path, c.mark, true).refusal, c.refusal);
        EXPECT_EQ(disk, tree);
    }
    std::vector<std::uint8_t> disk = tree;
    // Squeeze is refused on this ANDOS disk with a reason.
    EXPECT_EQ(CreateAndosEditor(disk, kToday)->Squeeze().refusal, "ANDOS keeps files in clusters: no squeeze is needed");
}

TEST(AndosEditor, FindsEntriesInAnyCase) {
    std::vector<std::uint8_t> disk = Tree();
    auto editor = CreateAndosEditor(disk, kToday);
    // Finding the root gives a directory whose path is /.
    EXPECT_EQ(editor->Find(L"/")->path, L"/");
    EXPECT_TRUE(editor->Find(L"/")->directory);
    // The path comes back in the stored case, not the case of the query.
    EXPECT_EQ(editor->Find(L"/games/Arcade")->path, L"/GAMES/ARCADE");
    EXPECT_TRUE(editor->Find(L"/games/Arcade")->directory);
    EXPECT_FALSE(editor->Find(L"/GAMES/ARCADE/TETRIS.BIN")->directory);
    // A file sought in the wrong directory, and a path that goes through a file, both find
    // nothing.
    EXPECT_FALSE(editor->Find(L"/GAMES/TETRIS.BIN"));
    EXPECT_FALSE(editor->Find(L"/README.TXT/X"));
}

TEST(AndosEditor, RefusesWhenTheRootDirectoryIsFull) {
    std::vector<std::uint8_t> disk = Blank();
    auto editor = CreateAndosEditor(disk, kToday);
    // 112 directories fill every root slot, each with its own number within 1 to 255.
    for (int i = 0; i < 112; ++i) ASSERT_FALSE(editor->MakeDirectory(L"/D" + std::to_wstring(i)).Refused()) << i;
    const std::string full =
        "no catalogue slot: all 112 entries of the root directory, which holds every directory's entries, are in use";
    EXPECT_EQ(editor->MakeDirectory(L"/MORE").refusal, full);
    // A file gets the same message, since every entry needs a root slot.
    EXPECT_EQ(editor->AddFile(L"/D5", File(L"X", {}), false).refusal, full);
    // A deleted entry's slot is taken again.
    ASSERT_FALSE(editor->Delete(L"/D7").Refused());
    ASSERT_FALSE(editor->AddFile(L"/D5", File(L"X", {}), false).Refused());
    // X takes slot 7, freed by deleting /D7, so that slot's first byte is now 'X'.
    EXPECT_EQ(disk[2560 + 7 * 32], 'X');
}

TEST(AndosEditor, OverwriteReplacesTheFileAndFreesItsClusters) {
    TempDir dir;
    std::vector<std::uint8_t> disk = Blank();
    auto editor = CreateAndosEditor(disk, kToday);
    // A.BIN's 5000 bytes take clusters 2-4, and B.BIN's 100 bytes take cluster 5.
    ASSERT_FALSE(editor->AddFile(L"/", File(L"A.BIN", Pattern(5000, 1)), false).Refused());
    ASSERT_FALSE(editor->AddFile(L"/", File(L"B.BIN", Pattern(100, 2)), false).Refused());
    const auto bigger = Pattern(9000, 3);
    // The 9000-byte replacement needs 5 clusters and carries the address 0700.
    const EditResult replaced = editor->AddFile(L"/", File(L"A.BIN", bigger, 0700), true);
    ASSERT_FALSE(replaced.Refused()) << replaced.refusal;
    const DiskSnapshot snapshot = Snapshot(disk, dir);
    // 5 clusters for the new A.BIN and 1 for B.BIN: the old three are no longer counted.
    ExpectHolds(snapshot, {{L"/A.BIN", bigger}, {L"/B.BIN", Pattern(100, 2)}}, 5 + 1);
    EXPECT_EQ(snapshot.entries.at(L"/A.BIN").item.loadAddress, 0700);
    // The old clusters 2-4 are free again, but too few for the new five: they take
    // the lowest run that holds them, after B.BIN's cluster 5.
    EXPECT_EQ(snapshot.entries.at(L"/A.BIN").item.startBlock, 6);
}

// A crafted catalogue whose end marker hides entries behind it: the marker moves
// on with the new entry, so that nothing hidden comes to light.
TEST(AndosEditor, KeepsTheCatalogueEndAfterItsLastSlot) {
    TempDir dir;
    DiskBuilder builder(1600 * 512);
    FatBootSector(builder, "ANDOS ");
    // Slot 0 is A.BIN, slot 1 is left zero as the end of the catalogue, and slot 2 holds HIDDEN
    // beyond it.
    PutFatEntry(builder, 0, {L"A", L"BIN"});
    PutFatEntry(builder, 2, {L"HIDDEN", L"BIN", 0, 0, 01000, 0, 0, 0});
    CopyFat(builder);
    std::vector<std::uint8_t> disk = builder.bytes();
    auto editor = CreateAndosEditor(disk, kToday);
    ASSERT_FALSE(editor->AddFile(L"/", File(L"NEW", {5}), false).Refused());
    // Only A.BIN (no data) and NEW are listed, using one cluster, so HIDDEN stays behind the end.
    ExpectHolds(Snapshot(disk, dir), {{L"/A.BIN", std::vector<std::uint8_t>{}}, {L"/NEW", std::vector<std::uint8_t>{5}}}, 1);
}

TEST(AndosEditor, RefusesADiskItCannotTrust) {
    struct Case {
        const char* what;
        std::function<void(DiskBuilder&)> damage;
        std::string refusal;
    };
    // The damaged boot fields: 11 is bytes per sector, 13 sectors per cluster, 16 the FAT count,
    // 22 sectors per FAT, 17 root entries, and 19 total sectors. With 60000 entries the root ends
    // at 2560 + 60000*32 = 1922560 bytes, past 1600*512 = 819200.
    const std::vector<Case> cases = {
        {"no sector size", [](DiskBuilder& d) { d.word(11, 0); }, "the boot block gives 0 bytes per sector: refused"},
        {"odd cluster", [](DiskBuilder& d) { d.byte(13, 3); }, "the boot block gives 3 sectors per cluster: refused"},
        {"one FAT", [](DiskBuilder& d) { d.byte(16, 1); }, "the boot block gives 1 FAT copies, ANDOS keeps 2: refused"},
        {"no FAT", [](DiskBuilder& d) { d.word(22, 0); }, "the boot block gives no FAT: refused"},
        {"no root", [](DiskBuilder& d) { d.word(17, 0); }, "the boot block gives no root directory entries: refused"},
        {"too many sectors", [](DiskBuilder& d) { d.word(19, 1800); },
         "the boot block claims 1800 sectors, the image holds 1600: refused"},
        {"root past the disk", [](DiskBuilder& d) { d.word(17, 60000); },
         "the catalogue ends at byte 1922560, past the disk's 819200 bytes: refused"},
        {"FAT copies differ", [](DiskBuilder& d) { d.byte(512 + 5, 0x12); }, "the two FAT copies differ: refused"},
    };
    for (const Case& c : cases) {
        DiskBuilder builder(1600 * 512);
        FatBootSector(builder, "ANDOS ");
        CopyFat(builder);
        // The damage comes after the FAT copy, so only the named field is wrong. In the last case
        // it makes the copies differ.
        c.damage(builder);
        std::vector<std::uint8_t> disk = builder.bytes();
        const std::vector<std::uint8_t> before = disk;
        auto editor = CreateAndosEditor(disk, kToday);
        // Adding, making a directory and deleting are each refused with the same message, and the
        // image stays unchanged.
        EXPECT_EQ(editor->AddFile(L"/", File(L"A", {1}), false).refusal, c.refusal) << c.what;
        EXPECT_EQ(editor->MakeDirectory(L"/D").refusal, c.refusal) << c.what;
        EXPECT_EQ(editor->Delete(L"/A").refusal, c.refusal) << c.what;
        EXPECT_EQ(disk, before) << c.what;
    }
}

TEST(AndosEditor, AddsToTheRealDiskKeepingEveryOldFile) {
    const fs::path sample = kSamples / "andos_test.dsk";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    TempDir dir;
    std::vector<std::uint8_t> disk = Load(sample);
    const DiskSnapshot before = Snapshot(disk, dir);
    // The sample must read as sound before editing, so any unsoundness afterwards comes from the
    // edit.
    ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
    const auto data = Pattern(5000, 4);
    auto editor = CreateAndosEditor(disk, kToday);
    const EditResult made = editor->MakeDirectory(L"/NEWDIR");
    ASSERT_FALSE(made.Refused()) << made.refusal;
    const EditResult added = editor->AddFile(L"/NEWDIR", File(L"HELLO.BIN", data), false);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    const DiskSnapshot after = Snapshot(disk, dir);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    // HELLO.BIN's 5000 bytes take 3 clusters, which is 12 blocks. The new directory takes no
    // cluster.
    EXPECT_EQ(*after.usage.freeBlocks, *before.usage.freeBlocks - 3 * 4);
    ASSERT_EQ(after.entries.size(), before.entries.size() + 2);
    for (const auto& [path, entry] : before.entries) {
        const auto found = after.entries.find(path);
        ASSERT_NE(found, after.entries.end());
        // Every entry that was on the disk keeps its catalogue item and its data.
        EXPECT_TRUE(found->second.item == entry.item) << std::string(path.begin(), path.end());
        EXPECT_EQ(found->second.data, entry.data);
    }
    EXPECT_EQ(after.entries.at(L"/NEWDIR/HELLO.BIN").data, data);
    // The directory takes the number after the highest live one (1, the label's).
    EXPECT_EQ(after.entries.at(L"/NEWDIR").item.dirNumber, 2);
    // mdir's free space is checked as free blocks over 4, in clusters.
    CheckWithMtools(disk, {{L"HELLO.BIN", data}}, *after.usage.freeBlocks / 4, dir);
}

TEST(AndosEditor, RefusesTheRealDiskWhoseBootBlockClaimsMoreThanItHolds) {
    const fs::path sample = kSamples / "ANDOS330.DSK";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    TempDir dir;
    std::vector<std::uint8_t> disk = Load(sample);
    // The reader already calls this image unsound, and the editor refuses it with the sector
    // mismatch.
    EXPECT_FALSE(Snapshot(disk, dir).usage.Sound());
    auto editor = CreateAndosEditor(disk, kToday);
    EXPECT_EQ(editor->AddFile(L"/", File(L"A", {1}), false).refusal,
              "the boot block claims 1800 sectors, the image holds 1600: refused");
}

}  // namespace
}  // namespace volcat::test
