// The MKDOS editor: every change read back through the readers, the usage checks
// sound after each, and refusals that leave the disk as it was.

#include "write/MkdosEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "image/ByteOrder.h"
#include "output/HostText.h"
#include "support/EditedDisk.h"
#include "support/MicrodosCatalog.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;
// Drives the MKDOS editor over small built disks and, when the samples folder holds it, a real
// image, checking every change against snapshots read back through the readers. Fixture builds a
// 100-block disk by hand, Blank makes one through MakeBlankMkdosDisk, and Shaped builds one from a
// CatalogueShape of helper records. Status, First and Count read slot bytes straight from the
// image. Most tests compare snapshots before and after a change with ExpectKept and ExpectAdded
// and require sound usage. Refused changes are matched by exact text and must leave the bytes and
// the Plan untouched, and a final test sends random small corruptions through the same editor
// calls.
const fs::path kSamples = VOLCAT_SAMPLES;

// Slot n starts at byte 320 + 24n; the status is at +0, the first block at +020 and the block
// count at +022.
constexpr std::size_t kSlot0 = 0500;
constexpr std::size_t kEntry = 24;
constexpr FileDate kToday{2026, 12, 17};

// Returns an empty vector when MakeBlankMkdosDisk refuses, after reporting the refusal text as a
// failure.
std::vector<std::uint8_t> Blank(std::int64_t blocks) {
    std::string refusal;
    auto disk = MakeBlankMkdosDisk(blocks, refusal);
    EXPECT_TRUE(disk) << refusal;
    return disk ? *disk : std::vector<std::uint8_t>{};
}

DiskSnapshot Snapshot(const std::vector<std::uint8_t>& disk) { return SnapshotOfBytes(disk); }

std::uint16_t Word(const std::vector<std::uint8_t>& disk, std::size_t offset) { return le16(disk, offset); }
std::uint8_t Status(const std::vector<std::uint8_t>& disk, int slot) { return disk[kSlot0 + kEntry * slot]; }
std::uint16_t First(const std::vector<std::uint8_t>& disk, int slot) {
    return le16(disk, kSlot0 + kEntry * slot + 020);
}
std::uint16_t Count(const std::vector<std::uint8_t>& disk, int slot) {
    return le16(disk, kSlot0 + kEntry * slot + 022);
}

// 100 blocks: A 20+10, a free area 30+5, directory DIR (1) holding B 35+15, the
// protected P.BIN 50+2, the logical disk LD.DSK 52+10, a clean tail 62+38.
// Counted 5, used 20 + 10 + 15 + 2 + 10 = 57.
std::vector<std::uint8_t> Fixture() {
    // Starts from MkdosRecords and edits it. records[2] is moved to block 35, where B's extent
    // begins. Slot 4 becomes P.BIN with status 1, which the editor treats as protected. LD.DSK
    // (status 02) and the tail are appended in slots 5 and 6.
    std::vector<MicrodosRecord> records = MkdosRecords();
    records[2].firstBlock = 35;
    records[4] = {1, 0, L"P.BIN", 50, 2, 01000, 1000};
    records.push_back({2, 0, L"LD.DSK", 52, 10, 0, 0});
    records.push_back({0, 0, L"", 62, 38, 0, 0});
    DiskBuilder disk(100 * kDiskBlock);
    // 0466 is the disk size, and 0470 is the first data block.
    MkdosMarks(disk).word(032, 57).word(0466, 100).word(0470, 20);
    MicrodosCatalog(disk, 5, records);
    // Zero the tail's 14 name bytes in slot 6, so it reads as the end marker.
    disk.fill(kSlot0 + kEntry * 6 + 2, 14, 0);
    // Blocks 20-61 get a pattern so kept and moved data can be told apart; the tail's blocks stay
    // zero.
    for (std::size_t i = 20 * kDiskBlock; i < 62 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i * 13 + 5));
    return disk.bytes();
}

TEST(MkdosEditor, TheFixtureIsSound) {
    const DiskSnapshot snapshot = Snapshot(Fixture());
    EXPECT_EQ(snapshot.osType, OS_MKDOS);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    // 43 free blocks: the tail's 38 plus the free area's 5.
    EXPECT_EQ(snapshot.usage.freeBlocks, 43);
    EXPECT_TRUE(snapshot.entries.contains(L"/DIR/B"));
    EXPECT_TRUE(snapshot.entries.contains(L"/LD.DSK"));
}

TEST(MkdosEditor, BlankDisksOfTheSizesABkDriveHas) {
    // 21 blocks leaves one data block after the 20 system blocks, and 1700 is the largest size
    // accepted, as the refusal below states.
    for (const std::int64_t blocks : {21, 400, 800, 1600, 1700}) {
        const std::vector<std::uint8_t> disk = Blank(blocks);
        ASSERT_EQ(disk.size(), static_cast<std::size_t>(blocks * 512));
        const DiskSnapshot snapshot = Snapshot(disk);
        EXPECT_EQ(snapshot.osType, OS_MKDOS) << blocks;
        EXPECT_TRUE(snapshot.entries.empty()) << blocks;
        EXPECT_TRUE(snapshot.usage.Sound()) << blocks << ": " << Problems(snapshot.usage);
        EXPECT_EQ(snapshot.usage.diskBlocks, blocks);
        EXPECT_EQ(snapshot.usage.usedBlocks, 20) << blocks;
        EXPECT_EQ(snapshot.usage.freeBlocks, blocks - 20) << blocks;
        // A blank disk has 0 counted entries, 20 blocks used and data from block 20; slot 0 is the
        // tail holding every block after 20.
        EXPECT_EQ(Word(disk, 030), 0);
        EXPECT_EQ(Word(disk, 032), 20);
        EXPECT_EQ(Word(disk, 0470), 20);
        EXPECT_EQ(Status(disk, 0), 0);
        EXPECT_EQ(disk[kSlot0 + 2], 0) << "the tail is an end marker";
        EXPECT_EQ(First(disk, 0), 20);
        EXPECT_EQ(Count(disk, 0), blocks - 20);
    }
    // Sizes outside 21-1700, including 65536 which no 16-bit word holds, are refused with the
    // accepted range in the text.
    for (const std::int64_t blocks : {-1, 0, 20, 1701, 65536}) {
        std::string refusal;
        EXPECT_FALSE(MakeBlankMkdosDisk(blocks, refusal)) << blocks;
        EXPECT_EQ(refusal, "an MKDOS disk of " + std::to_string(blocks) +
                               " blocks cannot be made: VOLCAT makes 21 to 1700 blocks");
    }
}

// mkdir, files of 0, 1, 511, 512, 513 bytes in a directory and in the root, the
// disk filled, a file deleted and its room used again: one editor, the readers
// after every step.
TEST(MkdosEditor, RoundTripFromABlankDisk) {
    std::vector<std::uint8_t> disk = Blank(100);
    auto editor = CreateMkdosEditor(disk, kToday);
    ASSERT_TRUE(editor);
    DiskSnapshot before = Snapshot(disk);
    // free starts at 100 - 20 = 80 and is lowered by each change's blocks before step checks it.
    std::int64_t free = 80;
    // Checks one change: it was not refused, the usage is sound with exactly free blocks left, and
    // the previous snapshot is kept apart from the paths in changed. The new snapshot then
    // replaces the old one.
    const auto step = [&](const EditResult& result, const std::set<std::wstring>& changed) {
        EXPECT_FALSE(result.Refused()) << result.refusal;
        DiskSnapshot after = Snapshot(disk);
        EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
        EXPECT_EQ(after.usage.freeBlocks, free);
        ExpectKept(before, after, changed);
        before = std::move(after);
    };

    const EditResult made = editor->MakeDirectory(L"/GAMES");
    EXPECT_EQ(made.path, L"/GAMES");
    step(made, {});
    ASSERT_TRUE(before.entries.at(L"/GAMES").directory);

    std::uint8_t seed = 1;
    // Sizes 0, 1, 511, 512 and 513 need 0, 1, 1, 1 and 2 blocks: 5 per directory, 10 in all,
    // leaving 70.
    for (const std::size_t size : {0, 1, 511, 512, 513}) {
        for (const std::wstring directory : {L"/GAMES", L"/"}) {
            const FileToAdd file = File(L"F" + std::to_wstring(size) + L".BIN", size, seed++);
            const EditResult added = editor->AddFile(directory, file, false);
            free -= (size + 511) / 512;
            step(added, {});
            EXPECT_EQ(added.path, (directory == L"/" ? L"" : directory) + L"/" + file.name);
            ExpectAdded(before, added, file);
        }
    }
    ASSERT_EQ(free, 70);

    std::map<std::wstring, FileToAdd> fill;
    // 7-block files fill the 70 free blocks exactly: ten are added, and the eleventh is refused
    // with the largest free area at 0, which ends the loop.
    for (int i = 0;; ++i) {
        FileToAdd file = File(L"FILL" + std::to_wstring(i), 7 * 512, seed++);
        const EditResult added = editor->AddFile(L"/", file, false);
        if (added.Refused()) {
            EXPECT_EQ(added.refusal, "no room for \"FILL" + std::to_string(i) + "\": it needs 7 blocks, the largest free area holds 0");
            break;
        }
        free -= 7;
        step(added, {});
        ExpectAdded(before, added, file);
        fill.emplace(added.path, std::move(file));
    }
    EXPECT_EQ(fill.size(), 10u);
    EXPECT_EQ(free, 0);
    EXPECT_TRUE(editor->AddFile(L"/GAMES", File(L"ONE", 1), false).Refused());

    // FILL3's start is kept, to show that the later 7-block file lands in exactly the blocks its
    // delete freed.
    const std::int32_t freedAt = before.entries.at(L"/FILL3").item.startBlock;
    free += 7;
    step(editor->Delete(L"/FILL3"), {L"/FILL3"});
    EXPECT_FALSE(before.entries.contains(L"/FILL3"));
    EXPECT_EQ(before.usage.largestFree, 7);

    // 7*512 - 100 bytes still need 7 blocks, filling the freed area exactly.
    const FileToAdd again = File(L"AGAIN.BIN", 7 * 512 - 100, seed++);
    const EditResult added = editor->AddFile(L"/GAMES", again, false);
    free -= 7;
    step(added, {});
    ExpectAdded(before, added, again);
    EXPECT_EQ(before.entries.at(L"/GAMES/AGAIN.BIN").item.startBlock, freedAt);
}

// A file goes into the first free area that holds it, the rest a free entry in the
// next slot; else after the last extent, before a new tail.
TEST(MkdosEditor, PutsAFileWhereMkdosPutsIt) {
    // Each case adds NEW.BIN to the root of a fresh Fixture. It then checks the file's slot, the
    // slot after it and words 030 and 032. Fixture slots: 0 A 20+10, 1 free 30+5, 2-5 live
    // entries, 6 the tail 62+38.
    struct Case {
        const char* what;
        std::size_t bytes;
        int slot;
        std::uint16_t first;
        // The slot after the file: its status, first block and blocks.
        std::uint8_t nextStatus;
        std::uint16_t nextFirst;
        std::uint16_t nextBlocks;
        std::uint16_t counted;
        std::uint16_t used;
    };
    // Three blocks take 30-32; the rest, 33+2, becomes a free entry (status 0377) in slot 2, and
    // words 030 and 032 go from 5 and 57 to 6 and 60. 5*512-1 bytes need 5 blocks and fill the
    // area, so slot 2 keeps the directory with status 1 and 0 blocks. An empty file takes slot 1
    // at 30 with 0 blocks and pushes the unchanged free area to slot 2. Six blocks fit no free
    // area, so the file goes at 62 in slot 6 and a new tail of 32 starts at 68.
    const std::vector<Case> cases = {
        {"into the free area, its rest after it", 3 * 512, 1, 30, 0377, 33, 2, 6, 60},
        {"into the free area it fills", 5 * 512 - 1, 1, 30, 1, 35, 0, 6, 62},
        {"an empty file before the free area", 0, 1, 30, 0377, 30, 5, 6, 57},
        {"after the last extent, before a new tail", 6 * 512, 6, 62, 0, 68, 32, 6, 63},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = Fixture();
        auto editor = CreateMkdosEditor(disk, kToday);
        const FileToAdd file = File(L"NEW.BIN", c.bytes);
        const EditResult added = editor->AddFile(L"/", file, false);
        ASSERT_FALSE(added.Refused()) << c.what << ": " << added.refusal;
        EXPECT_EQ(Status(disk, c.slot), 0) << c.what;
        EXPECT_EQ(First(disk, c.slot), c.first) << c.what;
        EXPECT_EQ(Count(disk, c.slot), (c.bytes + 511) / 512) << c.what;
        EXPECT_EQ(Status(disk, c.slot + 1), c.nextStatus) << c.what;
        EXPECT_EQ(First(disk, c.slot + 1), c.nextFirst) << c.what;
        EXPECT_EQ(Count(disk, c.slot + 1), c.nextBlocks) << c.what;
        EXPECT_EQ(Word(disk, 030), c.counted) << c.what;
        EXPECT_EQ(Word(disk, 032), c.used) << c.what;
        const DiskSnapshot snapshot = Snapshot(disk);
        EXPECT_TRUE(snapshot.usage.Sound()) << c.what << ": " << Problems(snapshot.usage);
        ExpectAdded(snapshot, added, file);
        ExpectKept(Snapshot(Fixture()), snapshot);
        // The rest of the last block is zero.
        const std::size_t end = (c.first + Count(disk, c.slot)) * 512;
        for (std::size_t i = c.first * 512 + c.bytes; i < end; ++i) ASSERT_EQ(disk[i], 0) << c.what << " byte " << i;
    }
}

// Every field of the entry, and the plan --dry-run prints.
TEST(MkdosEditor, WritesEveryFieldAndSaysSo) {
    // 1500 bytes need 3 blocks, so the file takes 30-32 of the free area in slot 1 and the rest,
    // 33-34, moves to slot 2.
    std::vector<std::uint8_t> disk = Fixture();
    auto editor = CreateMkdosEditor(disk, kToday);
    FileToAdd file = File(L"игра.bin", 1500);
    file.loadAddress = 0160000;
    file.protect = true;
    const EditResult added = editor->AddFile(L"/DIR", file, false);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    EXPECT_EQ(added.path, L"/DIR/игра.bin");
    const std::size_t at = kSlot0 + kEntry * 1;
    const std::vector<std::uint8_t> entry(disk.begin() + at, disk.begin() + at + kEntry);
    // The first two bytes are status 1 (protected) and directory 1, DIR's number. The name
    // follows, padded with spaces, then little-endian words for first block 30, 3 blocks, address
    // 0160000 and length 1500.
    const std::vector<std::uint8_t> expected = {1,    1,   0xC9, 0xC7, 0xD2, 0xC1, '.', 'b', 'i', 'n', ' ', ' ',
                                                ' ',  ' ', ' ',  ' ',  30,   0,    3,   0,   0,   0340, 0334, 05};
    EXPECT_EQ(entry, expected);
    // The length is printed in octal: 1500 is 002734.
    const std::vector<std::string> plan = {
        "slot 1: file игра.bin in /DIR, blocks 30-32 (3), address 160000, length 002734, protected",
        "slots 2-5 and the tail move down one slot",
        "slot 2: free area, blocks 33-34 (2)",
        "word 030: 5 -> 6",
        "word 032: 57 -> 60",
    };
    EXPECT_EQ(editor->Plan(), plan);
    const DiskSnapshot snapshot = Snapshot(disk);
    ExpectAdded(snapshot, added, file);
    EXPECT_EQ(snapshot.entries.at(added.path).item.attributes, ATTR_PROTECTED);
    // The protected file just written cannot be deleted by the same editor.
    EXPECT_EQ(editor->Delete(added.path).refusal, "/DIR/игра.bin is protected");
}

TEST(MkdosEditor, RefusesWhatDoesNotFit) {
    enum Operation { kAdd, kOverwrite, kMkdir, kDelete };
    struct Case {
        Operation operation;
        std::wstring path;  // the directory of an add
        std::wstring name;  // the file's name of an add
        std::size_t bytes;
        std::string refusal;
    };
    // The 14-character limit leaves 13 for a directory, whose name starts with a marking byte.
    // 65024 is 127 full blocks. The 39-block file fails because the largest free area is the
    // tail's 38 blocks.
    const std::vector<Case> cases = {
        {kAdd, L"/", L"ABCDEFGHIJKLMNO", 1,
         "name \"ABCDEFGHIJKLMNO\" does not fit: MKDOS names are at most 14 characters"},
        {kAdd, L"/", L"ЁЛКА", 1, "name \"ЁЛКА\" does not fit: \"Ё\" is not a BK character"},
        {kAdd, L"/", L"TAB\tX", 1, "name \"TAB?X\" does not fit: it holds a tab (0x09)"},
        {kAdd, L"/", L"A\x1B" L"B", 1, "name \"A?B\" does not fit: it holds an escape (0x1B)"},
        {kMkdir, L"/D\rIR", L"", 0, "name \"D?IR\" does not fit: it holds a carriage return (0x0D)"},
        {kAdd, L"/", L"A/B", 1, "name \"A/B\" does not fit: \"/\" separates the names of a path"},
        {kAdd, L"/", L"A.", 1, "name \"A.\" does not fit: MKDOS would list it as \"A\""},
        {kAdd, L"/", L" A", 1, "name \" A\" does not fit: MKDOS would list it as \"A\""},
        {kAdd, L"/", L"A .BIN", 1, "name \"A .BIN\" does not fit: MKDOS would list it as \"A.BIN\""},
        {kAdd, L"/", L"\u25A0X", 1, "name \"\u25A0X\" does not fit: a first \"\u25A0\" marks a directory"},
        {kAdd, L"/", L"", 1, "an empty name does not fit"},
        {kAdd, L"/", L"..", 1, "name \"..\" does not fit: it names a host folder"},
        {kAdd, L"/", L"BIG", 65025, "the file holds 65025 bytes: an MKDOS entry keeps at most 65024"},
        {kAdd, L"/", L"ROOM", 38 * 512 + 1, "no room for \"ROOM\": it needs 39 blocks, the largest free area holds 38"},
        {kAdd, L"/", L"A", 1, "/A exists (--overwrite replaces it)"},
        {kAdd, L"/DIR", L"B", 1, "/DIR/B exists (--overwrite replaces it)"},
        {kOverwrite, L"/", L"P.BIN", 1, "/P.BIN is protected"},
        {kOverwrite, L"/", L"LD.DSK", 1, "/LD.DSK is a logical disk: VOLCAT leaves logical disks as they are"},
        {kOverwrite, L"/", L"DIR", 1, "/DIR is a directory"},
        {kAdd, L"/NOPE", L"X", 1, "/NOPE does not exist"},
        {kAdd, L"/A", L"X", 1, "/A is not a directory"},
        {kAdd, L"/LD.DSK", L"X", 1, "/LD.DSK is a logical disk: VOLCAT does not write into one"},
        {kMkdir, L"/DIR", L"", 0, "/DIR exists"},
        {kMkdir, L"/A", L"", 0, "/A exists"},
        {kMkdir, L"/NOPE/X", L"", 0, "/NOPE does not exist"},
        {kMkdir, L"/ABCDEFGHIJKLMN", L"", 0,
         "name \"ABCDEFGHIJKLMN\" does not fit: MKDOS directory names are at most 13 characters"},
        {kMkdir, L"/..", L"", 0, "name \"..\" does not fit: it names a host folder"},
        {kMkdir, L"/", L"", 0, "the root exists already"},
        {kDelete, L"/P.BIN", L"", 0, "/P.BIN is protected"},
        {kDelete, L"/DIR", L"", 0, "/DIR is not empty"},
        {kDelete, L"/NOPE", L"", 0, "/NOPE does not exist"},
        {kDelete, L"/DIR/NOPE", L"", 0, "/DIR/NOPE does not exist"},
        {kDelete, L"/OLD", L"", 0, "/OLD does not exist"},
        {kDelete, L"/LD.DSK", L"", 0, "/LD.DSK is a logical disk: VOLCAT leaves logical disks as they are"},
        {kDelete, L"/", L"", 0, "the root cannot be deleted"},
    };
    // Each case starts from an identical copy of the Fixture. A refusal must leave every byte as
    // it was and the Plan empty.
    const std::vector<std::uint8_t> fixture = Fixture();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = fixture;
        auto editor = CreateMkdosEditor(disk, kToday);
        EditResult result;
        switch (c.operation) {
        case kAdd: result = editor->AddFile(c.path, File(c.name, c.bytes), false); break;
        case kOverwrite: result = editor->AddFile(c.path, File(c.name, c.bytes), true); break;
        case kMkdir: result = editor->MakeDirectory(c.path); break;
        case kDelete: result = editor->Delete(c.path); break;
        }
        EXPECT_EQ(result.refusal, c.refusal) << EncodeUtf8(c.path + L" " + c.name);
        EXPECT_TRUE(disk == fixture) << c.refusal;
        EXPECT_TRUE(editor->Plan().empty()) << c.refusal;
    }
}

// What every change relies on is checked first: a crafted disk is refused, never
// written past its catalogue or its image.
TEST(MkdosEditor, RefusesACatalogueItCannotRelyOn) {
    struct Case {
        std::size_t offset;
        std::uint16_t word;
        std::string refusal;
    };
    // Each case changes one word of the Fixture, and all three operations must give the same
    // refusal. Setting B's first block to 34 overlaps the free area that ends at 35. Giving LD.DSK
    // 50 blocks runs it from 52 to 102. Moving the tail to 70 leaves it beyond the extents' end at
    // 62.
    const std::size_t slot = kSlot0;
    const std::vector<Case> cases = {
        {0402, 0, "block 0 lacks MKDOS's marks 0123456 and 051414"},
        {0470, 5, "the catalogue puts data at block 5, inside its own blocks 0-9: refused"},
        {0466, 15, "the catalogue gives the disk 15 blocks, fewer than its first data block 20: refused"},
        {0466, 300, "the catalogue gives the disk 300 blocks, the image holds 100: refused"},
        {030, 6, "the catalogue holds 5 entries, block 0 counts 6: refused"},
        {032, 58, "the catalogue uses 57 blocks, block 0 says 58: refused"},
        {slot + 3 * kEntry + 020, 34,
         "the catalogue puts slot 3 at block 34, the extent before it ends at 35: refused"},
        {slot + 5 * kEntry + 022, 50, "the catalogue runs to block 102, past the disk's 100 blocks: refused"},
        {slot + 6 * kEntry + 020, 70, "the catalogue starts its tail at block 70, the extents end at 62: refused"},
        // P.BIN, status 1, made a second directory numbered 1.
        {slot + 4 * kEntry + 2, 0177, "the catalogue numbers two directories 1: refused"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = Fixture();
        putLe16(disk, c.offset, c.word);
        const std::vector<std::uint8_t> crafted = disk;
        auto editor = CreateMkdosEditor(disk, kToday);
        EXPECT_EQ(editor->AddFile(L"/", File(L"NEW", 600), false).refusal, c.refusal);
        EXPECT_EQ(editor->MakeDirectory(L"/NEW").refusal, c.refusal);
        EXPECT_EQ(editor->Delete(L"/A").refusal, c.refusal);
        // Whichever check refused, the crafted image is unchanged.
        EXPECT_TRUE(disk == crafted) << c.refusal;
    }
    // 4096 bytes is 8 blocks, shorter than the catalogue's 10.
    std::vector<std::uint8_t> shortImage(4096);
    auto editor = CreateMkdosEditor(shortImage, kToday);
    EXPECT_EQ(editor->MakeDirectory(L"/NEW").refusal,
              "the image holds 4096 bytes, less than the catalogue's blocks 0-9");
}

// Overwriting A frees its 10 blocks before placing the 2-block file, which lands at 20, with the
// rest of the area a free entry from 22. Free blocks grow by 10 - 2 = 8, and word 032 goes from 57
// to 57 - 10 + 2 = 49. The entry count stays 5.
TEST(MkdosEditor, OverwriteReplacesAFileAndFreesItsBlocks) {
    std::vector<std::uint8_t> disk = Fixture();
    const DiskSnapshot before = Snapshot(disk);
    auto editor = CreateMkdosEditor(disk, kToday);
    const FileToAdd file = File(L"A", 2 * 512, 9);
    const EditResult added = editor->AddFile(L"/", file, true);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    ExpectKept(before, after, {L"/A"});
    ExpectAdded(after, added, file);
    // A's ten blocks were the first free area that holds two: the rest stays free.
    EXPECT_EQ(after.entries.at(L"/A").item.startBlock, 20);
    EXPECT_EQ(after.usage.freeBlocks, 43 + 8);
    EXPECT_EQ(Status(disk, 1), 0377);
    EXPECT_EQ(First(disk, 1), 22);
    EXPECT_EQ(Word(disk, 030), 5);
    EXPECT_EQ(Word(disk, 032), 49);
}

// MKDOS deletes a file or a directory by its status. The freed directory keeps its
// 0177 name, takes in B's free area after it and is taken in by the free area
// before it: one free area of 5 + 15 blocks, the later entries two slots up.
TEST(MkdosEditor, DeletesAFileAndAnEmptyDirectory) {
    // Deleting B frees slot 3, setting both its status and directory bytes to 0377. Word 030 drops
    // from 5 to 4, and 032 drops by B's 15 to 42.
    std::vector<std::uint8_t> disk = Fixture();
    const DiskSnapshot before = Snapshot(disk);
    auto editor = CreateMkdosEditor(disk, kToday);
    ASSERT_FALSE(editor->Delete(L"/DIR/B").Refused());
    EXPECT_EQ(Status(disk, 3), 0377);
    EXPECT_EQ(disk[kSlot0 + 3 * kEntry + 1], 0377);
    EXPECT_EQ(Word(disk, 030), 4);
    EXPECT_EQ(Word(disk, 032), 42);
    // Deleting the now empty DIR leaves 032 at 42, because a directory owns no blocks. Slots 1-3
    // merge into one free area in slot 1, later entries move up two, and the two slots freed at
    // the end, 5 and 6, become zeros.
    const EditResult removed = editor->Delete(L"/DIR");
    ASSERT_FALSE(removed.Refused()) << removed.refusal;
    EXPECT_EQ(removed.path, L"/DIR");
    EXPECT_EQ(Word(disk, 030), 3);
    EXPECT_EQ(Word(disk, 032), 42);
    EXPECT_EQ(Status(disk, 1), 0377);
    EXPECT_EQ(First(disk, 1), 30);
    EXPECT_EQ(Count(disk, 1), 20) << "one free area from block 30 to P.BIN";
    EXPECT_EQ(Status(disk, 2), 1) << "P.BIN moved up two slots";
    EXPECT_EQ(First(disk, 4), 62) << "the tail moved up two slots";
    EXPECT_EQ(std::vector<std::uint8_t>(disk.begin() + kSlot0 + 5 * kEntry, disk.begin() + kSlot0 + 7 * kEntry),
              std::vector<std::uint8_t>(2 * kEntry, 0));
    DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_EQ(after.usage.freeBlocks, 43 + 15);
    EXPECT_EQ(after.usage.directories, 0);
    ExpectKept(before, after, {L"/DIR", L"/DIR/B"});
    EXPECT_FALSE(after.entries.contains(L"/DIR"));

    // Made again, it takes the number 1 and the slot of the first free area.
    const EditResult made = editor->MakeDirectory(L"/DIR");
    ASSERT_FALSE(made.Refused()) << made.refusal;
    EXPECT_EQ(Status(disk, 1), 1);
    EXPECT_EQ(First(disk, 1), 30);
    after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_TRUE(after.entries.at(L"/DIR").directory);
}

// Disks of the shapes MKDOS 2.10 deleted from in an emulator (1600 blocks there,
// 100 here), and the bytes it left: files of two blocks from block 20, directories
// numbered from 1, the tail a clean entry with the rest of the disk.
MicrodosRecord Kept(const wchar_t* name, std::uint16_t first) { return {0, 0, name, first, 2, 01000, 01750}; }
// A freed entry keeps its name, blocks, address and length; only the status and directory bytes
// become kFreeEntry.
MicrodosRecord Freed(const wchar_t* name, std::uint16_t first, std::uint16_t blocks) {
    return {kFreeEntry, kFreeEntry, name, first, blocks, 01000, 01750};
}
// A directory numbered 1 that owns no blocks, placed at first.
MicrodosRecord Dir(const wchar_t* name, std::uint16_t first) {
    MicrodosRecord record = MarkedDirectory(1, 0, name);
    record.firstBlock = first;
    return record;
}
// A freed directory entry, built by FreedDirectory, that keeps its name and covers blocks.
MicrodosRecord FreedDir(const wchar_t* name, std::uint16_t first, std::uint16_t blocks) {
    return FreedDirectory(kFreeEntry, kFreeEntry, name, first, blocks);
}
// blocks 0 means the rest of the 100-block disk, so Tail(28) holds 72.
MicrodosRecord Tail(std::uint16_t first, std::uint16_t blocks = 0) {
    return {0, 0, L"", first, static_cast<std::uint16_t>(blocks ? blocks : 100 - first), 0, 0};
}

// records are written from slot 0, and counted and used go into words 030 and 032.
struct CatalogueShape {
    std::vector<MicrodosRecord> records;
    std::uint16_t counted;
    std::uint16_t used;
    // Slots filled with 0101 bytes after the tail.
    std::vector<std::size_t> junk = {};
};

// Builds a 100-block MKDOS disk from a shape. Empty names are zeroed so a tail reads as the end
// marker, and each junk slot is overwritten whole with 0101 bytes. The same function builds the
// disk before a delete and the bytes expected after it.
std::vector<std::uint8_t> Shaped(const CatalogueShape& shape) {
    DiskBuilder disk(100 * kDiskBlock);
    MkdosMarks(disk).word(032, shape.used).word(0466, 100).word(0470, 20);
    MicrodosCatalog(disk, shape.counted, shape.records);
    for (std::size_t slot = 0; slot < shape.records.size(); ++slot)
        if (shape.records[slot].name.empty()) disk.fill(kSlot0 + slot * kEntry + 2, 14, 0);
    for (const std::size_t slot : shape.junk) disk.fill(kSlot0 + slot * kEntry, kEntry, 0101);
    return disk.bytes();
}

// A freed entry takes in a free area just after it, a free area just before takes
// it in (one of each); the entry after the last counted one becomes the tail with
// the rest of the disk; the rest of the tail's block is cleared, later blocks not.
TEST(MkdosEditor, DeletesAsMkdosItselfDoes) {
    // A, freed B, C and D take two blocks each from 20, then the tail at 28.
    const std::vector<MicrodosRecord> abcd = {Kept(L"A", 20), Freed(L"B", 22, 2), Kept(L"C", 24), Kept(L"D", 26),
                                              Tail(28)};
    const std::vector<MicrodosRecord> abcde = {Freed(L"A", 20, 2), Freed(L"B", 22, 2), Kept(L"C", 24),
                                               Kept(L"D", 26),     Kept(L"E", 28),      Tail(30)};
    // EVEN0, ODD1 ... ODD7 take blocks 20-35, then the tail 36 in slot 8. Slot 7 is the last slot
    // of block 0 (bytes 488-511) and slot 8 the first of block 1. After ODD7 is deleted the new
    // tail in slot 7 holds 34+66, and the old tail's bytes in block 1 stay.
    std::vector<MicrodosRecord> eight;
    for (std::uint16_t i = 0; i < 8; ++i) eight.push_back(Kept(i % 2 ? L"ODD" : L"EVEN", 20 + 2 * i));
    for (std::uint16_t i = 0; i < 8; ++i) eight[i].name += std::to_wstring(i);
    std::vector<MicrodosRecord> eightAfter(eight.begin(), eight.end() - 1);
    eightAfter.push_back(Freed(L"ODD7", 34, 66));
    eight.push_back(Tail(36));
    eightAfter.push_back(Tail(36));

    struct Case {
        const char* what;
        CatalogueShape before;
        const wchar_t* path;
        CatalogueShape after;
    };
    // In 'a file between free areas', deleting C joins B before it and D after it. With A now the
    // last counted entry, the joined entry becomes the tail with 100 - 22 = 78 blocks, and the
    // words fall to 1 counted and 22 used. In 'bytes after the tail' the new tail is slot 3, so
    // slots 4-7, up to byte 512, are cleared and slot 8's junk in block 1 stays.
    const std::vector<Case> cases = {
        {"a directory before a free area",
         {{Kept(L"A", 20), Dir(L"DIR", 22), Freed(L"B", 22, 2), Kept(L"C", 24), Kept(L"D", 26), Tail(28)}, 4, 26},
         L"/DIR",
         {{Kept(L"A", 20), FreedDir(L"DIR", 22, 2), Kept(L"C", 24), Kept(L"D", 26), Tail(28)}, 3, 26}},
        {"a file before a free area", {abcd, 3, 26}, L"/A",
         {{Freed(L"A", 20, 4), Kept(L"C", 24), Kept(L"D", 26), Tail(28)}, 2, 24}},
        {"a file after a free area", {abcd, 3, 26}, L"/C",
         {{Kept(L"A", 20), Freed(L"B", 22, 4), Kept(L"D", 26), Tail(28)}, 2, 24}},
        {"the last file before the tail", {abcd, 3, 26}, L"/D",
         {{Kept(L"A", 20), Freed(L"B", 22, 2), Kept(L"C", 24), Freed(L"D", 26, 74)}, 2, 24}},
        {"a file between free areas, the tail after them",
         {{Kept(L"A", 20), Freed(L"B", 22, 2), Kept(L"C", 24), Freed(L"D", 26, 2), Tail(28)}, 2, 24},
         L"/C",
         {{Kept(L"A", 20), Freed(L"B", 22, 78)}, 1, 22}},
        {"free areas after the last counted entry fold into the tail",
         {{Kept(L"A", 20), Kept(L"B", 22), Freed(L"C", 24, 2), Freed(L"D", 26, 2), Tail(28)}, 2, 24},
         L"/B",
         {{Kept(L"A", 20), Freed(L"B", 22, 78)}, 1, 22}},
        {"a directory before the tail",
         {{Kept(L"A", 20), Kept(L"C", 22), Dir(L"DIR", 24), Tail(24)}, 3, 24},
         L"/DIR",
         {{Kept(L"A", 20), Kept(L"C", 22), FreedDir(L"DIR", 24, 76)}, 2, 24}},
        {"a directory between files stays a free entry of no blocks",
         {{Kept(L"A", 20), Dir(L"DIR", 22), Kept(L"C", 22), Tail(24)}, 3, 24},
         L"/DIR",
         {{Kept(L"A", 20), FreedDir(L"DIR", 22, 0), Kept(L"C", 22), Tail(24)}, 2, 24}},
        {"only the free area just before joins", {abcde, 3, 26}, L"/C",
         {{Freed(L"A", 20, 2), Freed(L"B", 22, 4), Kept(L"D", 26), Kept(L"E", 28), Tail(30)}, 2, 24}},
        {"only the free area just after joins",
         {{Kept(L"A", 20), Kept(L"B", 22), Freed(L"C", 24, 2), Freed(L"D", 26, 2), Kept(L"E", 28), Tail(30)}, 3, 26},
         L"/B",
         {{Kept(L"A", 20), Freed(L"B", 22, 4), Freed(L"D", 26, 2), Kept(L"E", 28), Tail(30)}, 2, 24}},
        {"a file between live entries", {abcde, 3, 26}, L"/D",
         {{Freed(L"A", 20, 2), Freed(L"B", 22, 2), Kept(L"C", 24), Freed(L"D", 26, 2), Kept(L"E", 28), Tail(30)},
          2,
          24}},
        {"the tail's blocks become the rest of the disk",
         {{Kept(L"A", 20), Kept(L"B", 22), Kept(L"C", 24), Tail(26, 50)}, 3, 26},
         L"/A",
         {{Freed(L"A", 20, 2), Kept(L"B", 22), Kept(L"C", 24), Tail(26)}, 2, 24}},
        {"the only file", {{Kept(L"A", 20), Tail(22)}, 1, 22}, L"/A", {{Freed(L"A", 20, 80)}, 0, 20}},
        {"bytes after the tail: cleared to the end of its block", {abcd, 3, 26, {5, 6, 7, 8}}, L"/D",
         {{Kept(L"A", 20), Freed(L"B", 22, 2), Kept(L"C", 24), Freed(L"D", 26, 74)}, 2, 24, {8}}},
        {"a tail one block back leaves the old one", {eight, 8, 36, {12}}, L"/ODD7", {eightAfter, 7, 34, {12}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = Shaped(c.before);
        const DiskSnapshot before = Snapshot(disk);
        ASSERT_TRUE(before.usage.Sound()) << c.what << ": " << Problems(before.usage);
        auto editor = CreateMkdosEditor(disk, kToday);
        const EditResult result = editor->Delete(c.path);
        ASSERT_FALSE(result.Refused()) << c.what << ": " << result.refusal;
        const std::vector<std::uint8_t> expected = Shaped(c.after);
        // The whole image is compared byte by byte, so any write outside the expected slots fails.
        for (std::size_t i = 0; i < disk.size(); ++i) ASSERT_EQ(disk[i], expected[i]) << c.what << ": byte " << i;
        const DiskSnapshot after = Snapshot(disk);
        EXPECT_TRUE(after.usage.Sound()) << c.what << ": " << Problems(after.usage);
        ExpectKept(before, after, {c.path});
        EXPECT_FALSE(after.entries.contains(c.path)) << c.what;
    }
}

// Free entries that keep a deleted directory's name and blocks, as on real disks,
// in slot 0 and after a directory: free areas to every change.
// Blocks that no entry owns are never allocated: a file or a directory goes in
// beside them and they stay as they were; a delete, which joins free areas and
// may move the tail, was never seen across them and is refused.
TEST(MkdosEditor, LeavesBlocksNoEntryOwnsAsTheyAre) {
    // The free area after A moves one block on, 31+4 instead of 30+5, so block 30 belongs to no
    // entry.
    const auto withGap = [] {
        std::vector<std::uint8_t> disk = Fixture();
        // The free area after A starts a block later: block 30 is in no entry.
        putLe16(disk, kSlot0 + kEntry * 1 + 020, 31);
        putLe16(disk, kSlot0 + kEntry * 1 + 022, 4);
        return disk;
    };
    const std::vector<std::uint8_t> gapped = withGap();
    const DiskSnapshot before = Snapshot(gapped);
    // SafeToChange, not Sound: the disk has exactly one unowned block, and changes are still
    // allowed on it.
    ASSERT_TRUE(before.usage.SafeToChange()) << Problems(before.usage);
    ASSERT_EQ(before.usage.unownedBlocks, 1);

    std::vector<std::uint8_t> disk = gapped;
    auto editor = CreateMkdosEditor(disk, kToday);
    const FileToAdd file = File(L"NEW", 2 * 512);
    const EditResult added = editor->AddFile(L"/", file, false);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    ASSERT_FALSE(editor->MakeDirectory(L"/NEWDIR").Refused());
    // The new file goes into the free area at 31, beside the gap, and block 30's bytes stay those
    // of the gapped image.
    EXPECT_EQ(First(disk, 1), 31);
    EXPECT_TRUE(std::equal(disk.begin() + 30 * 512, disk.begin() + 31 * 512, gapped.begin() + 30 * 512));
    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.SafeToChange()) << Problems(after.usage);
    EXPECT_EQ(after.usage.unownedBlocks, 1);
    ExpectAdded(after, added, file);
    ExpectKept(before, after);

    std::vector<std::uint8_t> untouched = gapped;
    // The delete runs on a fresh copy, which must stay unchanged when refused.
    const EditResult deleted = CreateMkdosEditor(untouched, kToday)->Delete(L"/A");
    EXPECT_EQ(deleted.refusal,
              "/A is not deleted: a gap of 1 block (blocks that no entry owns) lies before slot 1, and what MKDOS's "
              "delete does on such a disk is not known");
    EXPECT_TRUE(untouched == gapped);
}

TEST(MkdosEditor, TakesFreedDirectoryEntriesForFreeAreas) {
    // Slots: 0 freed directory .MC 20+5, 1 A 25, 2 DIR 27, 3 freed directory .PRINTER 27+3, 4 B
    // 30, 5 tail 32. Counted 3 (A, DIR, B) and used 20 + 2 + 2 = 24.
    const CatalogueShape shape = {{FreedDir(L".MC", 20, 5), Kept(L"A", 25), Dir(L"DIR", 27),
                                   FreedDir(L".PRINTER", 27, 3), Kept(L"B", 30), Tail(32)},
                                  3,
                                  24};
    const FileToAdd file = File(L"NEW", 3 * 512);
    struct Case {
        const char* what;
        std::function<EditResult(DiskEditor&)> change;
        std::set<std::wstring> changed;
        int slot;
        std::uint8_t status;
        std::uint16_t first, blocks;
    };
    // A 3-block file takes slot 0 at 20. A new directory named .MC takes slot 0 with status 2, the
    // number after DIR's 1. Deleting A is taken in by .MC before it, giving 20+7. Deleting DIR
    // takes in .PRINTER after it, giving 27+3 in slot 2.
    const std::vector<Case> cases = {
        {"a file into the first free area", [&](DiskEditor& e) { return e.AddFile(L"/", file, false); }, {}, 0, 0,
         20, 3},
        {"a directory of a freed one's name", [](DiskEditor& e) { return e.MakeDirectory(L"/.MC"); }, {}, 0, 2, 20, 0},
        {"a file after a freed directory", [](DiskEditor& e) { return e.Delete(L"/A"); }, {L"/A"}, 0, 0377, 20, 7},
        {"a directory before a freed one", [](DiskEditor& e) { return e.Delete(L"/DIR"); }, {L"/DIR"}, 2, 0377, 27,
         3},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = Shaped(shape);
        const DiskSnapshot before = Snapshot(disk);
        ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
        // Freed directory entries are not counted as directories: only DIR is.
        EXPECT_EQ(before.usage.directories, 1);
        auto editor = CreateMkdosEditor(disk, kToday);
        const EditResult result = c.change(*editor);
        ASSERT_FALSE(result.Refused()) << c.what << ": " << result.refusal;
        EXPECT_EQ(Status(disk, c.slot), c.status) << c.what;
        EXPECT_EQ(First(disk, c.slot), c.first) << c.what;
        EXPECT_EQ(Count(disk, c.slot), c.blocks) << c.what;
        const DiskSnapshot after = Snapshot(disk);
        EXPECT_TRUE(after.usage.Sound()) << c.what << ": " << Problems(after.usage);
        ExpectKept(before, after, c.changed);
    }
}

// 200 slots hold the entries and the tail: the 200th entry has no tail slot left.
TEST(MkdosEditor, RefusesAnEntryWithoutASlot) {
    // 1600 blocks leave ample room, so only slots limit: 199 files of 0 or 1 byte (i % 2) plus the
    // tail take all 200.
    std::vector<std::uint8_t> disk = Blank(1600);
    auto editor = CreateMkdosEditor(disk, kToday);
    for (int i = 0; i < 199; ++i)
        ASSERT_FALSE(editor->AddFile(L"/", File(L"F" + std::to_wstring(i), i % 2), false).Refused()) << i;
    const std::vector<std::uint8_t> full = disk;
    EXPECT_EQ(editor->AddFile(L"/", File(L"ONE", 1), false).refusal,
              "no catalogue slot: MKDOS keeps 200 entries with the tail, and all are taken");
    EXPECT_EQ(editor->MakeDirectory(L"/D").refusal,
              "no catalogue slot: MKDOS keeps 200 entries with the tail, and all are taken");
    EXPECT_TRUE(disk == full);
    // A file of no blocks fills the free entry an empty file left, no new slot needed.
    ASSERT_FALSE(editor->Delete(L"/F4").Refused());
    ASSERT_FALSE(editor->AddFile(L"/", File(L"G", 0), false).Refused());
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    // 199 entries: 199 files added, F4 removed and G added.
    EXPECT_EQ(snapshot.entries.size(), 199u);
    EXPECT_EQ(snapshot.usage.slotsUsed, 199);
    EXPECT_TRUE(snapshot.entries.contains(L"/G"));
}

// Directories are numbered on from the highest number; 0200 would read as a bad-block status.
TEST(MkdosEditor, NumbersDirectoriesInTurn) {
    std::vector<std::uint8_t> disk = Blank(1600);
    auto editor = CreateMkdosEditor(disk, kToday);
    // 130 directories: statuses 1 to 0177 fill slots 0-126, then 0200 is skipped, so slot 127 gets
    // 0201 and slot 129 gets 0203.
    for (int i = 0; i < 130; ++i) ASSERT_FALSE(editor->MakeDirectory(L"/D" + std::to_wstring(i)).Refused()) << i;
    EXPECT_EQ(Status(disk, 0), 1);
    EXPECT_EQ(Status(disk, 126), 0177);
    EXPECT_EQ(Status(disk, 127), 0201);
    EXPECT_EQ(Status(disk, 129), 0203);
    // D127, the directory with status 0201, still takes files.
    const EditResult inner = editor->AddFile(L"/D127", File(L"X", 10), false);
    ASSERT_FALSE(inner.Refused()) << inner.refusal;
    EXPECT_EQ(inner.path, L"/D127/X");
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    EXPECT_EQ(snapshot.usage.directories, 130);
    EXPECT_TRUE(snapshot.entries.contains(L"/D127/X"));
}

// The written catalogue is read back and checked before the change is answered: a
// free entry of no blocks at a crafted block, which the checks skip while files
// follow it, is refused when a deletion would make it the tail.
TEST(MkdosEditor, ChecksTheCatalogueItWrote) {
    // A 20+10, a free entry of 0 blocks at block 999, B 30+5 and the tail 35+65. Counted 2 and
    // used 20 + 10 + 5 = 35.
    DiskBuilder builder(100 * kDiskBlock);
    MkdosMarks(builder).word(032, 35).word(0466, 100).word(0470, 20);
    MicrodosCatalog(builder, 2,
                    {{0, 0, L"A", 20, 10, 01000, 5000},
                     {kFreeEntry, kFreeEntry, L"OLD", 999, 0, 0, 0},
                     {0, 0, L"B", 30, 5, 01000, 2000},
                     {0, 0, L"", 35, 65, 0, 0}});
    builder.fill(kSlot0 + 3 * kEntry + 2, 14, 0);
    std::vector<std::uint8_t> disk = builder.bytes();
    ASSERT_TRUE(Snapshot(disk).usage.Sound()) << Problems(Snapshot(disk).usage);
    auto editor = CreateMkdosEditor(disk, kToday);
    // After B's delete the 999 entry would become the tail while A's extent ends at 30. The check
    // of the written catalogue refuses the change, and no plan is left.
    EXPECT_EQ(editor->Delete(L"/B").refusal,
              "the change would leave a fault: the catalogue starts its tail at block 999, the extents end at 30: "
              "refused");
    EXPECT_TRUE(editor->Plan().empty());
}

TEST(MkdosEditor, WorksOnTheRealSample) {
    // The real image is read only when the samples folder holds it; otherwise the test is skipped.
    const fs::path sample = kSamples / "MKDOS210.bkd";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    std::ifstream in(sample, std::ios::binary);
    const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)), {});
    const DiskSnapshot before = Snapshot(original);
    ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
    ASSERT_EQ(before.usage.freeBlocks, 342);

    // What MKDOS 2.10 itself wrote for a directory NEWDIR in the root.
    std::vector<std::uint8_t> disk = original;
    auto editor = CreateMkdosEditor(disk, kToday);
    const EditResult made = editor->MakeDirectory(L"/NEWDIR");
    ASSERT_FALSE(made.Refused()) << made.refusal;
    std::vector<std::uint8_t> expected = original;
    // Slots 139-150 move down one slot to 140-151, freeing slot 139 for the new entry.
    std::copy(original.begin() + kSlot0 + 139 * kEntry, original.begin() + kSlot0 + 151 * kEntry,
              expected.begin() + kSlot0 + 140 * kEntry);
    DiskBuilder entry(kEntry);
    // The new entry: status 11, directory byte 0 for the root, a 0177 byte and then NEWDIR over 13
    // characters, and block 943 in the first-block word at offset 16.
    entry.byte(0, 11).byte(1, 0).byte(2, 0177).bk(3, L"NEWDIR", 13).word(16, 943);
    std::copy(entry.bytes().begin(), entry.bytes().end(), expected.begin() + kSlot0 + 139 * kEntry);
    // The entry count goes up by one, to 150; word 032 is unchanged because a directory owns no
    // blocks.
    putLe16(expected, 030, 150);
    EXPECT_TRUE(disk == expected);

    // Files into the free area they fill and after the last extent, in one change.
    const FileToAdd small = File(L"NEW.BIN", 1000, 3);
    // 1000 bytes need 2 blocks, and 60000 bytes need 118 (117 full blocks and one partial).
    const FileToAdd big = File(L"BIG.BIN", 60000, 4);
    const EditResult first = editor->AddFile(L"/UTILITES", small, false);
    const EditResult second = editor->AddFile(L"/NEWDIR", big, false);
    ASSERT_FALSE(first.Refused()) << first.refusal;
    ASSERT_FALSE(second.Refused()) << second.refusal;
    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    ExpectKept(before, after);
    ExpectAdded(after, first, small);
    ExpectAdded(after, second, big);
    EXPECT_EQ(after.entries.at(L"/UTILITES/NEW.BIN").item.startBlock, 943);
    EXPECT_EQ(after.entries.at(L"/NEWDIR/BIG.BIN").item.startBlock, 1260);
    EXPECT_EQ(after.usage.freeBlocks, 342 - 2 - 118);
    // Word 032 counts used blocks: 1258 before the change plus 2 and 118.
    EXPECT_EQ(Word(disk, 032), 1258 + 2 + 118);
}

// What MKDOS 2.10 itself wrote deleting the last file before the tail of the real
// disk: the freed entry becomes the tail with the rest of the disk, the old tail's
// slot is cleared.
TEST(MkdosEditor, DeletesFromTheRealSampleAsMkdosDid) {
    const fs::path sample = kSamples / "MKDOS210.bkd";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    std::ifstream in(sample, std::ios::binary);
    const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::uint8_t> disk = original;
    auto editor = CreateMkdosEditor(disk, kToday);
    // PASCAL.OBJ is the last file before the tail. Its slot 149 becomes a free entry (0377, 0377)
    // holding 1600 - 1220 = 380 blocks, the rest of the disk, and slot 150, the old tail, becomes
    // zeros.
    const EditResult deleted = editor->Delete(L"/PASCAL/PASCAL.OBJ");
    ASSERT_FALSE(deleted.Refused()) << deleted.refusal;
    std::vector<std::uint8_t> expected = original;
    // The entry count drops to 148, and 032 drops by the file's 40 blocks, from 1258 to 1218.
    putLe16(expected, 030, 148);
    putLe16(expected, 032, 1218);
    expected[kSlot0 + 149 * kEntry] = 0377;
    expected[kSlot0 + 149 * kEntry + 1] = 0377;
    putLe16(expected, kSlot0 + 149 * kEntry + 022, 1600 - 1220);
    std::fill_n(expected.begin() + kSlot0 + 150 * kEntry, kEntry, 0);
    EXPECT_TRUE(disk == expected);
    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_EQ(after.usage.freeBlocks, 342 + 40);
}

// Crafted catalogues, a few bytes of a sound one changed at random: every change
// is refused, or leaves a disk the readers list as asked with the checks sound (but
// for blocks that no entry owned before). A
// refused change's bytes are thrown away, as the transaction does.
TEST(MkdosEditor, OnCraftedCataloguesRefusesOrStaysSound) {
    const std::vector<std::uint8_t> fixture = Fixture();
    // A fixed-seed linear congruential generator, so every run crafts the same 300 disks; next(n)
    // takes the state's upper bits modulo n.
    std::uint32_t random = 12345;
    const auto next = [&random](std::uint32_t below) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % below;
    };
    const std::vector<std::size_t> words = {030, 032, 0466, 0470};
    int made = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> disk = fixture;
        // Each round makes 1 to 3 changes. Each change either shifts one of words 030, 032, 0466
        // or 0470 by -3 to +3, or writes a random byte somewhere in the first 8 slots.
        for (std::uint32_t i = 0, changes = 1 + next(3); i < changes; ++i) {
            if (next(2) == 0) {
                const std::size_t word = words[next(4)];
                putLe16(disk, word, static_cast<std::uint16_t>(le16(disk, word) + next(7) - 3));
            } else {
                disk[kSlot0 + next(8 * kEntry)] = static_cast<std::uint8_t>(next(256));
            }
        }
        // Unowned blocks before any change; afterwards there may be as many, never more.
        const std::int64_t unowned = Snapshot(disk).usage.unownedBlocks;
        auto editor = CreateMkdosEditor(disk, kToday);
        const FileToAdd file = File(L"NEW.BIN", 1500, static_cast<std::uint8_t>(round));
        const FileToAdd empty = File(L"EMPTY", 0);
        // Six changes run in order on one editor, each on the result of those accepted before it;
        // the empty file goes into /N only if that directory was made.
        const std::vector<std::function<EditResult()>> changes = {
            [&] { return editor->Delete(L"/A"); },
            [&] { return editor->AddFile(L"/DIR", file, false); },
            [&] { return editor->MakeDirectory(L"/N"); },
            [&] { return editor->AddFile(L"/N", empty, false); },
            [&] { return editor->Delete(L"/DIR/B"); },
            [&] { return editor->Delete(L"/DIR"); },
        };
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // A refused change's bytes are discarded by restoring the copy, so each later change
            // starts from the last accepted state.
            const std::vector<std::uint8_t> kept = disk;
            const EditResult result = changes[i]();
            if (result.Refused()) {
                disk = kept;
                continue;
            }
            ++made;
            const DiskSnapshot snapshot = Snapshot(disk);
            // Blocks no entry owned may stay so; nothing else may be wrong.
            ASSERT_TRUE(snapshot.usage.SafeToChange() && snapshot.usage.unownedBlocks <= unowned)
                << "round " << round << " change " << i << ": " << Problems(snapshot.usage);
            if (i == 1) ExpectAdded(snapshot, result, file);
            if (i == 3) ExpectAdded(snapshot, result, empty);
            if (i == 2) {
                EXPECT_TRUE(snapshot.entries.contains(result.path)) << "round " << round;
            }
        }
    }
    // More than one accepted change per round on average, so the rounds exercise real writes and
    // not only refusals.
    EXPECT_GT(made, 300);
}

}  // namespace
}  // namespace volcat::test
