// Writing NORD disks through the real binary: round trips into the root, a
// directory and a logical disk, into every kind of hole and the tail; the real
// disk and its logical disk F: keep every old file; what NORD was not observed
// doing, and what cannot be done, is refused with exit 2 and the image as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/NordDisks.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string Data(std::size_t length, char seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(seed + i * 7 % 23);
    return data;
}

std::uint16_t WordAt(const std::string& image, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(image[offset]) |
                                      static_cast<unsigned char>(image[offset + 1]) << 8);
}

// The judge disk with a logical disk G: in its free tail: blocks 43-242, its own
// catalogue at 43 (no copy), its data from 53: directory SUB, X 53+2, the tail.
DiskBuilder NordDiskWithLogicalDisk() {
    std::vector<MicrodosRecord> records = NordJudgeRecords();
    records.back() = {0, 0, L"G:", 43, 200, 01000, 0};
    records.push_back(NordTail(243));
    DiskBuilder disk(400 * kDiskBlock);
    NordCatalogue(disk, records, 400, 20);
    NordCatalogue(disk, {NordDirectory(1, 0, L"SUB", 53), {0, 1, L"X", 53, 2, 01000, 700}, NordTail(55)}, 243, 53, 43);
    return disk;
}

// Files of 1, 511, 512 and 513 bytes into the root, a directory and a logical disk,
// then a directory made and deleted with its entries, a file deleted and its room
// taken again; after each step the listing, extraction and the usage checks agree.
TEST(NordWriting, RoundTrips) {
    TempDir dir;
    const std::string image = "disk.bkd";
    NordDiskWithLogicalDisk().writeTo(dir / image);
    auto want = Extracted(dir.path(), image);
    ASSERT_TRUE(want.contains("disk.bkd/G:/SUB/X"));
    const auto step = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> run = arguments;
        run.push_back(image);
        const VolcatRun result = RunVolcat(dir.path(), run);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Extracted(dir.path(), image), want);
        ExpectSound(dir.path(), image);
    };
    for (const std::string into : {"", "/DIR", "/G:", "/G:/SUB"})
        for (const std::size_t length : {1, 511, 512, 513}) {
            SCOPED_TRACE(into + " " + std::to_string(length));
            const std::string name = "F" + std::to_string(length);
            WriteFileBytes(dir / name, Data(length, static_cast<char>('A' + length % 7)));
            want["disk.bkd" + into + "/" + name] = ReadFileBytes(dir / name);
            step({"--add", name, "--into", into.empty() ? "/" : into});
        }
    // The logical disk's data starts at its own block 10 (X, extracted the same
    // above): no catalogue copy went there. The outer disk's copy is its catalogue.
    const std::string written = ReadFileBytes(dir / image);
    EXPECT_EQ(written.substr(0, 10 * kDiskBlock), written.substr(10 * kDiskBlock, 10 * kDiskBlock));

    step({"--mkdir", "/NEW"});
    step({"--mkdir", "/NEW/INNER"});
    WriteFileBytes(dir / "N", Data(900, 'n'));
    want["disk.bkd/NEW/INNER/N"] = ReadFileBytes(dir / "N");
    step({"--add", "N", "--into", "/NEW/INNER"});
    // NEW goes; INNER, and N with it, to the root.
    want["disk.bkd/INNER/N"] = want["disk.bkd/NEW/INNER/N"];
    want.erase("disk.bkd/NEW/INNER/N");
    step({"--delete", "/NEW"});
    want.erase("disk.bkd/C");
    step({"--delete", "/C"});
    // C's block is the smallest hole for one block again.
    WriteFileBytes(dir / "R", Data(300, 'r'));
    want["disk.bkd/R"] = ReadFileBytes(dir / "R");
    step({"--add", "R"});
    const std::string after = ReadFileBytes(dir / image);
    EXPECT_EQ(after.substr(37 * kDiskBlock, 300), want["disk.bkd/R"]);
    // --overwrite: the old file deleted, the new one placed as NORD places it.
    want["disk.bkd/R"] = ReadFileBytes(dir / "N");
    step({"--add", "N", "--as", "R", "--overwrite"});
}

// What the listing and the rules have a place for: the holes NORD chooses among.
TEST(NordWriting, PlacesAsNord) {
    struct Case {
        std::size_t length;
        std::uint16_t first;  // where the file lands
        std::uint16_t entries;  // word 030 after
        std::uint16_t used;     // word 032 after
    };
    // Holes: 24+3, 29+8, 38+2; the tail at 43. Word 030 is 8.
    const std::vector<Case> cases = {
        {1, 38, 9, 43}, {513, 38, 8, 43}, {1536, 24, 8, 43}, {2000, 29, 9, 43}, {4096, 29, 8, 43}, {5000, 43, 9, 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TempDir dir;
        NordJudgeDisk().writeTo(dir / "disk.bkd");
        WriteFileBytes(dir / "NEW", Data(c.length, 'p'));
        ASSERT_EQ(RunVolcat(dir.path(), {"--add", "NEW", "disk.bkd"}).exitCode, 0);
        const std::string image = ReadFileBytes(dir / "disk.bkd");
        EXPECT_EQ(image.substr(c.first * kDiskBlock, c.length), Data(c.length, 'p'));
        // The rest of the last block is zero.
        const std::size_t rest = (kDiskBlock - c.length % kDiskBlock) % kDiskBlock;
        EXPECT_EQ(image.substr(c.first * kDiskBlock + c.length, rest), std::string(rest, '\0'));
        EXPECT_EQ(WordAt(image, 030), c.entries);
        EXPECT_EQ(WordAt(image, 032), c.used);
        EXPECT_EQ(image.substr(0, 10 * kDiskBlock), image.substr(10 * kDiskBlock, 10 * kDiskBlock));
    }
}

// The real disk and its logical disk F: take a file; every old file keeps its
// item and bytes, and F:'s data area (from its own block 10) gains no catalogue copy.
TEST(NordWriting, TheRealDiskAndItsLogicalDiskKeepEveryOldFile) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "NORDBK10.bkd";
    if (!fs::exists(sample)) GTEST_SKIP() << "no NORDBK10.bkd";
    for (const std::string into : {"/", "/F:"}) {
        SCOPED_TRACE(into);
        TempDir dir;
        fs::copy_file(sample, dir / "disk.bkd");
        fs::permissions(dir / "disk.bkd", fs::perms::owner_write, fs::perm_options::add);
        const auto before = Extracted(dir.path(), "disk.bkd");
        const std::string listedBefore = RunVolcat(dir.path(), {"disk.bkd", "-c", "-l", "-", "-t", "/dev/null"}).out;
        const std::string bytes = ReadFileBytes(dir / "disk.bkd");
        WriteFileBytes(dir / "NEWF", Data(700, 'f'));
        const VolcatRun run = RunVolcat(dir.path(), {"--add", "NEWF", "--into", into, "disk.bkd"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ExpectSound(dir.path(), "disk.bkd");
        auto after = Extracted(dir.path(), "disk.bkd");
        const std::string added = std::string("disk.bkd") + (into == "/" ? "" : into) + "/NEWF";
        EXPECT_EQ(after[added], Data(700, 'f'));
        after.erase(added);
        EXPECT_EQ(after, before);
        // Every old line of the table is there still.
        const std::string listedAfter = RunVolcat(dir.path(), {"disk.bkd", "-c", "-l", "-", "-t", "/dev/null"}).out;
        for (std::size_t at = 0, end; (end = listedBefore.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(listedAfter.find(listedBefore.substr(at, end - at + 1)), std::string::npos)
                << listedBefore.substr(at, end - at);
        const std::string image = ReadFileBytes(dir / "disk.bkd");
        if (into == "/F:") {
            // The outer disk is as it was; F:'s catalogue (blocks 988-997) changed and
            // its own blocks 10-19 (998-1007, files' data) took no copy of it.
            EXPECT_EQ(image.substr(0, 988 * kDiskBlock), bytes.substr(0, 988 * kDiskBlock));
            EXPECT_EQ(image.substr(998 * kDiskBlock, 10 * kDiskBlock), bytes.substr(998 * kDiskBlock, 10 * kDiskBlock));
        }
    }
}

struct Refusal {
    std::string what;
    DiskBuilder disk;
    std::vector<std::string> arguments;
    std::string error;
};

DiskBuilder Changed(const std::function<void(DiskBuilder&)>& change, DiskBuilder disk = NordJudgeDisk(200)) {
    change(disk);
    return disk;
}

// 158 files of one block and a free area of two: every slot the reader lists taken
// but the tail's.
DiskBuilder FullCatalogue() {
    std::vector<MicrodosRecord> records;
    for (std::uint16_t i = 0; i < 158; ++i) records.push_back({0, 0, L"F" + std::to_wstring(i), static_cast<std::uint16_t>(20 + i), 1, 01000, 512});
    records.push_back(NordFreeArea(178, 2, 01000, 01000));
    records.push_back(NordTail(180));
    DiskBuilder disk(200 * kDiskBlock);
    return NordCatalogue(disk, records, 200, 20);
}

// Each refused with exit 2, the image byte for byte as it was.
TEST(NordWriting, RefusalsLeaveTheImage) {
    const auto mirrored = [](DiskBuilder& disk) {
        for (std::size_t i = 0; i < 10 * kDiskBlock; ++i) disk.byte(10 * kDiskBlock + i, disk.bytes()[i]);
    };
    const std::string image = "volcat: disk.bkd: ";
    const std::vector<Refusal> cases = {
        {"unsound: word 032 disagrees", Changed([&](DiskBuilder& d) { d.word(032, 44); mirrored(d); }), {"--add", "h1"},
         image + "block 0 says 44 blocks used, the catalogue 43\n" + image + "not changed: its usage checks find problems\n"},
        {"a logical disk unsound: the disk that holds it is not changed either",
         Changed([](DiskBuilder& d) { d.word(43 * kDiskBlock + 030, 5); }, NordDiskWithLogicalDisk()), {"--add", "h1"},
         image + "in /G:, block 0 counts 5 entries, the catalogue holds 2\n" + image +
             "not changed: its usage checks find problems\n"},
        {"no room", NordJudgeDisk(100), {"--add", "h58"},
         image + "no room for \"h58\": it needs 58 blocks, the largest free area holds 57\n"},
        {"a file that would fill the disk to its last block", NordJudgeDisk(100), {"--add", "h57"},
         image + "no room for \"h57\": it would end at the disk's last block, and NORD was observed putting a file at "
                 "the end only with blocks to spare\n"},
        {"no slot", FullCatalogue(), {"--add", "h1"},
         image + "no catalogue slot: NORD lists 159 entries, and the change needs one more\n"},
        {"a name over 14 characters", NordJudgeDisk(200), {"--add", "h1", "--as", "ABCDEFGHIJKLMNO"},
         image + "name \"ABCDEFGHIJKLMNO\" does not fit: NORD names are at most 14 characters\n"},
        {"exists", NordJudgeDisk(200), {"--add", "h1", "--as", "C"}, image + "/C exists (--overwrite replaces it)\n"},
        {"a name that reads as a logical disk", NordJudgeDisk(200), {"--add", "h1", "--as", "Q:X"},
         image + "name \"Q:X\" does not fit: NORD would read it as a logical disk\n"},
        {"an empty file", NordJudgeDisk(200), {"--add", "h0"},
         image + "an empty file: how NORD keeps a file of 0 bytes was not observed\n"},
        {"--protect", NordJudgeDisk(200), {"--add", "h1", "--protect"},
         image + "--protect: how NORD protects a file was not observed\n"},
        // Variant 30 does not count its free areas in word 030.
        {"variant 30", Changed([&](DiskBuilder& d) { d.byte(012, '3').word(030, 5); mirrored(d); }), {"--mkdir", "/X"},
         image + "a NORD disk of variant 30: how NORD changes one was not observed, VOLCAT writes variant 20 only\n"},
        {"word 044 not 3", Changed([&](DiskBuilder& d) { d.word(044, 1); mirrored(d); }), {"--mkdir", "/X"},
         image + "the disk's word 044 holds 1: NORD was observed changing disks where it holds 3 only\n"},
        {"NORD's directory number in use", Changed([&](DiskBuilder& d) {
             // Directory 1 in slot 1: NORD would number a new one 1 again (slot 0 holds no directory 1).
             NordCatalogue(d, {{0, 0, L"A", 20, 4, 01000, 2000}, NordDirectory(1, 0, L"DIR", 24), NordTail(24)}, 200, 20);
         }),
         {"--mkdir", "/X"}, image + "NORD would number the new directory 1, as directory \"DIR\" is numbered already\n"},
        {"a directory whose entry clashes in its parent",
         Changed([&](DiskBuilder& d) {
             NordCatalogue(d, {NordDirectory(1, 0, L"DIR", 20), {0, 0, L"A", 20, 4, 01000, 2000},
                               {0, 1, L"A", 24, 1, 01000, 10}, NordTail(25)}, 200, 20);
         }),
         {"--delete", "/DIR"},
         image + "/DIR is not deleted: its entry \"A\" would go to its parent, which holds /A already\n"},
        {"a protected file", Changed([&](DiskBuilder& d) { d.byte(0500 + 5 * 24, 4); mirrored(d); }),
         {"--delete", "/C"}, image + "/C is protected\n"},
        {"a new NORD disk", NordJudgeDisk(200), {"--new", "NORD", "new.bkd"}, ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.disk.writeTo(dir / "disk.bkd");
        WriteFileBytes(dir / "h0", "");
        WriteFileBytes(dir / "h1", "x");
        WriteFileBytes(dir / "h57", std::string(57 * kDiskBlock, 'b'));
        WriteFileBytes(dir / "h58", std::string(58 * kDiskBlock, 'b'));
        std::vector<std::string> arguments = c.arguments;
        if (c.arguments.front() != "--new") arguments.push_back("disk.bkd");
        const std::string before = ReadFileBytes(dir / "disk.bkd");
        const VolcatRun run = RunVolcat(dir.path(), arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        if (!c.error.empty()) {
            EXPECT_EQ(run.err, c.error);
        }
        EXPECT_NE(run.err, "");
        EXPECT_EQ(ReadFileBytes(dir / "disk.bkd"), before);
        EXPECT_FALSE(fs::exists(dir / "new.bkd"));
    }
}

}  // namespace
}  // namespace volcat::test
