// Writing RT-11 disks: every change read back through the readers, from a file.

#include "write/Rt11Editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "image/ByteOrder.h"
#include "listing/FormatDetector.h"
#include "readers/CFlpRT11.h"
#include "support/EditedDisk.h"
#include "support/ReaderHarness.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Every editor in this file is created with this day; the round-trip test works out its RT-11 date
// word, and the plan prints that word as 071066.
constexpr FileDate kToday{2026, 12, 17};
// RT-11 counts in blocks of 512 bytes; the lengths, start blocks and byte offsets below are built
// from this.
constexpr std::size_t kBlock = 512;
// Byte offset of directory segment 1, which begins at block 6. Segment n lies at this offset plus
// (n - 1) * 2 blocks, as each segment takes two blocks. Its header words sit at +0 to +8 and its
// 14-byte entries start at +10.
constexpr std::size_t kSegment1 = 6 * kBlock;

// Builds a blank image through the library. A refusal is recorded as a test failure and yields an
// empty vector, so later size checks fail instead of reading past the end.
std::vector<std::uint8_t> Blank(std::int64_t blocks) {
    std::string refusal;
    auto disk = MakeBlankRt11Disk(blocks, refusal);
    EXPECT_TRUE(disk) << refusal;
    return disk ? *disk : std::vector<std::uint8_t>{};
}

// Bytes that differ from file to file and from block to block.
FileToAdd File(const std::wstring& name, std::size_t bytes, std::uint8_t seed = 1) {
    FileToAdd file;
    file.name = name;
    // The i / 512 term shifts the pattern from block to block. Byte 0 is seed, and byte 512 is
    // seed + 3584 + 1, which wraps to seed + 1, so a block read from the wrong place differs.
    for (std::size_t i = 0; i < bytes; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7 + i / 512));
    return file;
}

// What extraction gives of an added file: its bytes, then zeros to the block's end.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> data) {
    // Rounds up to whole blocks: 513 bytes become 1024 with 511 zeros, 512 stay 512, and 0 stay 0,
    // because a file of no bytes has no block.
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
    return data;
}

// Detection takes a path, so the image is written to a file first; trunc replaces anything already
// there.
void WriteImage(const fs::path& path, const std::vector<std::uint8_t>& disk) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
}

// ReadFileBytes gives a string, and its chars are copied into bytes.
std::vector<std::uint8_t> ReadImage(const fs::path& path) {
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Reads the in-memory image as the readers do; every check of entries, usage and data below goes
// through this.
DiskSnapshot Snapshot(const std::vector<std::uint8_t>& disk) { return SnapshotOfBytes(disk); }

// The disk as the readers see it holds exactly the files, with their data, and is sound.
void ExpectFiles(const std::vector<std::uint8_t>& disk, const std::map<std::wstring, std::vector<std::uint8_t>>& files,
                 std::int64_t freeBlocks) {
    // The snapshot maps full paths such as "/A.BIN" to an item and its extracted data; the count
    // check below makes sure no extra file appeared.
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.osType, OS_RT11);
    // Problems() lists what the usage check found, and is shown only when Sound() fails.
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    EXPECT_EQ(snapshot.usage.freeBlocks, freeBlocks);
    EXPECT_EQ(snapshot.entries.size(), files.size());
    for (const auto& [path, data] : files) {
        const auto found = snapshot.entries.find(path);
        ASSERT_NE(found, snapshot.entries.end()) << std::string(path.begin(), path.end());
        // The read must be complete before its data is compared with the padded bytes.
        EXPECT_TRUE(found->second.read.Complete());
        EXPECT_EQ(found->second.data, Padded(data)) << std::string(path.begin(), path.end());
    }
}

// --- Blank disks ---

TEST(Rt11Editor, BlankDisksAreEmptySoundRt11Disks) {
    // 15 is the smallest size accepted, with one block for files, and 65535 the largest, whose
    // empty area's length still fits in one word.
    for (const std::int64_t blocks : {15, 1600, 65535}) {
        SCOPED_TRACE(blocks);
        const std::vector<std::uint8_t> disk = Blank(blocks);
        ASSERT_EQ(disk.size(), static_cast<std::size_t>(blocks) * kBlock);
        TempDir folder;
        WriteImage(folder / "blank.img", disk);
        const Detection detection = DetectFormat((folder / "blank.img").string(), 0);
        EXPECT_EQ(detection.osType, OS_RT11);
        EXPECT_FALSE(detection.bootFlag);
        const DiskSnapshot snapshot = Snapshot(disk);
        EXPECT_TRUE(snapshot.entries.empty());
        EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
        EXPECT_EQ(snapshot.usage.diskBlocks, blocks);
        // Blocks 0-13 are the boot block, the home block and the four two-block directory
        // segments, so 15 blocks leave 1 free and 1600 leave 1586, all in one area.
        EXPECT_EQ(snapshot.usage.freeBlocks, blocks - 14);
        EXPECT_EQ(snapshot.usage.largestFree, blocks - 14);
        // One segment is in use of the four that blocks 6-13 hold.
        EXPECT_EQ(snapshot.usage.slotsUsed, 1);
        EXPECT_EQ(snapshot.usage.slotsTotal, 4);
        // The home block as RT-11 keeps it: cluster size 1, directory at block 6, V05.
        EXPECT_EQ(le16(disk, kBlock + 0722), 1);
        EXPECT_EQ(le16(disk, kBlock + 0724), 6);
        EXPECT_EQ(le16(disk, kBlock + 0726), 0107123);
        EXPECT_EQ(le16(disk, kBlock + 0776), 0);
        // The twelve characters at 0760-0773 of the home block, padded with spaces.
        EXPECT_EQ(std::string(disk.begin() + kBlock + 0760, disk.begin() + kBlock + 0774), "DECRT11A    ");
        // Segment 1 of 4: next 0, highest 1, no extra bytes, files from block 14.
        const std::vector<std::uint16_t> header = {le16(disk, kSegment1), le16(disk, kSegment1 + 2),
                                                   le16(disk, kSegment1 + 4), le16(disk, kSegment1 + 6),
                                                   le16(disk, kSegment1 + 8)};
        // Total 4, next 0 to end the chain, highest in use 1, 0 extra bytes per entry, and files
        // from block 14.
        EXPECT_EQ(header, (std::vector<std::uint16_t>{4, 0, 1, 0, 14}));
        // Entry 1's status word: 01000 marks an empty area, which here holds every file block.
        EXPECT_EQ(le16(disk, kSegment1 + 10), 01000);
        // Entry 1's length word, 8 bytes into the entry: blocks - 14, for example 1586 for 1600.
        EXPECT_EQ(le16(disk, kSegment1 + 10 + 8), blocks - 14);
        // Entry 2 begins at +24 (10 + 14) and is the end mark 04000, so the segment holds a single
        // entry.
        EXPECT_EQ(le16(disk, kSegment1 + 24), 04000);
    }
}

TEST(Rt11Editor, BlankDisksOfSizesRt11CannotHaveAreRefused) {
    // -1 and 0 give no disk, 14 gives the directory alone with no file block, and 65536 and 1 <<
    // 30 give an empty area longer than one word holds; each is refused with the same message.
    for (const std::int64_t blocks : {-1, 0, 14, 65536, 1 << 30}) {
        std::string refusal;
        EXPECT_FALSE(MakeBlankRt11Disk(blocks, refusal)) << blocks;
        EXPECT_EQ(refusal,
                  "an RT-11 disk has 15 to 65535 blocks: its directory takes blocks 0-13, and an empty area's size "
                  "is one word");
    }
}

// --- Adding and deleting ---

TEST(Rt11Editor, RoundTripFromABlankDisk) {
    std::vector<std::uint8_t> disk = Blank(40);  // 26 blocks of files
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_TRUE(editor);
    std::map<std::wstring, std::vector<std::uint8_t>> files;
    // Kept in step with each add and delete, and passed to ExpectFiles, which compares it with the
    // readers' count.
    std::int64_t freeBlocks = 26;
    // Each add seeds its bytes from the size so that files differ, checks the result, then reads
    // the whole disk back: every earlier file must survive every later change.
    const auto add = [&](const std::wstring& name, std::size_t bytes) {
        const FileToAdd file = File(name, bytes, static_cast<std::uint8_t>(bytes));
        const EditResult result = editor->AddFile(L"/", file, false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        // Blocks taken, rounded up: 0 bytes take 0, 1 to 512 take 1, and 513 take 2.
        const std::uint32_t blocks = static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock);
        EXPECT_EQ(result.path, L"/" + name);
        EXPECT_EQ(result.listedLength, blocks * kBlock);
        EXPECT_FALSE(result.listedLoadAddress);
        files[L"/" + name] = file.data;
        freeBlocks -= blocks;
        ExpectFiles(disk, files, freeBlocks);
    };
    // 0, 1, 511, 512 and 513 bytes take 0 + 1 + 1 + 1 + 2 = 5 blocks.
    for (const std::size_t bytes : {0, 1, 511, 512, 513}) add(L"F" + std::to_wstring(bytes) + L".BIN", bytes);
    EXPECT_EQ(freeBlocks, 26 - 5);

    // Full: the next add is refused for room.
    add(L"BIG.DAT", 20 * kBlock + 3);
    EXPECT_EQ(freeBlocks, 0);
    // An empty directory string is taken as the root, as "/" is above.
    const EditResult refused = editor->AddFile(L"", File(L"MORE.BIN", 1), false);
    EXPECT_EQ(refused.refusal, "no room for \"MORE.BIN\": it needs 1 block, the largest empty area holds 0");
    // A file of no blocks still has room: it takes an entry, no block.
    add(L"EMPTY", 0);

    // Delete: its blocks become an empty area, and a new file goes into them.
    const DiskSnapshot before = Snapshot(disk);
    // Start block of the one-block file about to be deleted; every other block is in use, so the
    // block it frees becomes the only empty area.
    const std::int32_t freedStart = before.entries.at(L"/F512.BIN").item.startBlock;
    const EditResult deleted = editor->Delete(L"/F512.BIN");
    ASSERT_FALSE(deleted.Refused()) << deleted.refusal;
    EXPECT_EQ(deleted.path, L"/F512.BIN");
    files.erase(L"/F512.BIN");
    freeBlocks += 1;
    ExpectFiles(disk, files, freeBlocks);
    // 100 bytes need one block, and only the freed area can supply it.
    add(L"AGAIN.TXT", 100);
    EXPECT_EQ(Snapshot(disk).entries.at(L"/AGAIN.TXT").item.startBlock, freedStart);

    // The date word of today: 2026 is age 1, year 54 - 32 = 22.
    const DiskSnapshot after = Snapshot(disk);
    // 2026 - 1972 = 54 = 1 * 32 + 22: age 1 in bits 14-15, month 12 from bit 10, day 17 from bit
    // 5, and year 22 in the low five bits.
    EXPECT_EQ(after.entries.at(L"/AGAIN.TXT").item.timestamp, 1 << 14 | 12 << 10 | 17 << 5 | 22);
}

TEST(Rt11Editor, ThePlanNamesEveryEntryAndBlockWritten) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    // 1000 bytes need two blocks, 14-15, and the plan records the 24 padding bytes that fill them
    // to 1024.
    ASSERT_FALSE(editor->AddFile(L"", File(L"HELLO.BIN", 1000), false).Refused());
    ASSERT_FALSE(editor->AddFile(L"", File(L"NONE", 0), false).Refused());
    // The plan grows in the order of the writes: for each add, the entry, the empty area it
    // shrinks, then the data blocks. NONE takes entry 2 with no blocks, which pushes the area to
    // entry 3 without shrinking it and writes no data.
    EXPECT_EQ(editor->Plan(),
              (std::vector<std::string>{
                  "segment 1 entry 1: file HELLO.BIN, blocks 14-15 (2), status 002000, date 2026-12-17 (071066)",
                  "segment 1 entry 2: empty area, blocks 16-39 (24)",
                  "blocks 14-15 (2): the file's 1000 bytes, then 24 zero bytes",
                  "segment 1 entry 2: file NONE, no blocks (at 16), status 002000, date 2026-12-17 (071066)",
                  "segment 1 entry 3: empty area, blocks 16-39 (24)",
              }));
}

TEST(Rt11Editor, AFileGoesIntoTheSmallestEmptyAreaThatHoldsIt) {
    // A 10, empty 30, B 5, empty 4, C 1, empty 15 (65 blocks from block 20).
    DiskBuilder built = Rt11Disk({{02000, "A", 10}, {01000, "", 30}, {02000, "B", 5}, {01000, "", 4},
                                  {02000, "C", 1}, {01000, "", 15}},
                                 85);
    // Blocks from 20: A 20-29, empty 30-59, B 60-64, empty 65-68, C 69, empty 70-84, 85 blocks in
    // all.
    std::vector<std::uint8_t> disk = built.bytes();
    auto editor = CreateRt11Editor(disk, kToday);
    struct Case {
        std::size_t blocks;
        std::int32_t start;
    };
    // 4 fits exactly where 4 are; 5 then goes into the 15, 10 into the 10 left of those, 11 into the 30.
    for (const Case& c : std::vector<Case>{{4, 65}, {5, 70}, {10, 75}, {11, 30}}) {
        const std::wstring name = L"N" + std::to_wstring(c.blocks);
        ASSERT_FALSE(editor->AddFile(L"", File(name, c.blocks * kBlock), false).Refused());
        // Each case runs after the ones before it: 4 takes the 4 at 65 exactly; 5 picks the 15 at
        // 70 over the 30; 10 picks the 10 left at 75; 11 fits only in the 30 at block 30.
        EXPECT_EQ(Snapshot(disk).entries.at(L"/" + name).item.startBlock, c.start) << c.blocks;
    }
    // Splitting areas again and again must leave a directory the readers find sound.
    EXPECT_TRUE(Snapshot(disk).usage.Sound());
}

TEST(Rt11Editor, DeletingMergesTheEmptyAreasBesideIt) {
    // Blocks from 20: A 20-29, empty 30-32, B 33-37, empty 38-44, C 45-46. Deleting B leaves one
    // area of 3 + 5 + 7 = 15 from block 30.
    DiskBuilder built =
        Rt11Disk({{02000, "A", 10}, {01000, "", 3}, {02000, "B", 5}, {01000, "", 7}, {02000, "C", 2}}, 47);
    std::vector<std::uint8_t> disk = built.bytes();
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->Delete(L"/B.BIN").Refused());
    // ReadCatalogOf takes a DiskBuilder, so the changed bytes are copied into a new one.
    DiskBuilder changed;
    changed.resize(disk.size());
    for (std::size_t i = 0; i < disk.size(); ++i) changed.byte(i, disk[i]);
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(changed);
    // Three items remain, A, the merged area and C: the two empty areas beside B no longer stand
    // as separate entries.
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[1].attributes, ATTR_FREE);
    EXPECT_EQ(read.items[1].blockCount, 15);
    EXPECT_EQ(read.items[1].startBlock, 30);
    EXPECT_EQ(read.items[2].name, L"C.BIN");
    EXPECT_EQ(read.items[2].startBlock, 45);
    // The plan says what was written.
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{
                                  "segment 1 entry 3: B.BIN, blocks 33-37 (5), deleted: status 002000 -> 001000",
                                  "segment 1 entry 3: empty area, blocks 33-44 (12), entry 4 merged into it; the "
                                  "entries after it move up one",
                                  "segment 1 entry 2: empty area, blocks 30-44 (15), entry 3 merged into it; the "
                                  "entries after it move up one"}));
}

// A takes 2 blocks and B 1. Overwriting A with 3000 bytes needs 6 blocks, so 26 - 6 - 1 = 19 stay
// free, the old A's 2 blocks having been freed.
TEST(Rt11Editor, OverwriteReplacesTheFileInOneChange) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->AddFile(L"", File(L"A.BIN", 1000, 1), false).Refused());
    ASSERT_FALSE(editor->AddFile(L"", File(L"B.BIN", 100, 2), false).Refused());
    const FileToAdd bigger = File(L"A.BIN", 3000, 3);
    // Without the overwrite flag an existing name is refused, and the refusal names the flag.
    EXPECT_EQ(editor->AddFile(L"", bigger, false).refusal, "/A.BIN exists (--overwrite replaces it)");
    const EditResult result = editor->AddFile(L"", bigger, true);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // 3000 bytes are listed as 6 whole blocks, 3072 bytes.
    EXPECT_EQ(result.listedLength, 3072u);
    ExpectFiles(disk, {{L"/A.BIN", bigger.data}, {L"/B.BIN", File(L"B.BIN", 100, 2).data}}, 26 - 6 - 1);
}

TEST(Rt11Editor, AProtectedFileIsKeptFromDeleteAndOverwrite) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    FileToAdd file = File(L"KEEP.SAV", 600);
    // Asks the editor to set protection as it adds the file.
    file.protect = true;
    ASSERT_FALSE(editor->AddFile(L"", file, false).Refused());
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.entries.at(L"/KEEP.SAV").item.attributes, ATTR_PROTECTED);
    // Entry 1's status word carries the protection bit: 0102000, where a plain file has 02000.
    EXPECT_EQ(le16(disk, kSegment1 + 10), 0102000);
    EXPECT_EQ(editor->Delete(L"/KEEP.SAV").refusal, "/KEEP.SAV is protected");
    // Even with the overwrite flag, a protected file is refused.
    EXPECT_EQ(editor->AddFile(L"", File(L"KEEP.SAV", 1), true).refusal, "/KEEP.SAV is protected");
}

TEST(Rt11Editor, AHostNameIsUpperCasedAGivenOneIsNot) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    FileToAdd host = File(L"hello.bin", 10);
    // Marks the name as coming from the host, which lets the editor upper-case it.
    host.nameFromHost = true;
    const EditResult result = editor->AddFile(L"", host, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(result.path, L"/HELLO.BIN");
    // The same name given directly is refused, not changed.
    EXPECT_EQ(editor->AddFile(L"", File(L"hello.bin", 10), false).refusal,
              "name \"hello.bin\" does not fit: RT-11 names are upper case");
    // 40 - 14 - 1 = 25 blocks stay free after the one-block file.
    ExpectFiles(disk, {{L"/HELLO.BIN", host.data}}, 25);
}

TEST(Rt11Editor, RefusalsSayWhy) {
    struct Case {
        std::string what;
        // Each edit runs on its own editor over a new disk that already holds OLD.BIN.
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"long name", [](DiskEditor& e) { return e.AddFile(L"", File(L"ABCDEFG.BIN", 1), false); },
         "name \"ABCDEFG.BIN\" does not fit: RT-11 names are at most 6.3 characters"},
        {"long type", [](DiskEditor& e) { return e.AddFile(L"", File(L"A.TEXT", 1), false); },
         "name \"A.TEXT\" does not fit: RT-11 names are at most 6.3 characters"},
        {"space", [](DiskEditor& e) { return e.AddFile(L"", File(L"A B.BIN", 1), false); },
         "name \"A B.BIN\" does not fit: RT-11 names hold only A-Z, 0-9 and $, and one \".\" before the type"},
        {"two dots", [](DiskEditor& e) { return e.AddFile(L"", File(L"A.B.C", 1), false); },
         "name \"A.B.C\" does not fit: RT-11 names hold only A-Z, 0-9 and $, and one \".\" before the type"},
        {"Cyrillic", [](DiskEditor& e) { return e.AddFile(L"", File(L"\x0418\x0413\x0420\x0410.BIN", 1), false); },
         "name \"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.BIN\" does not fit: RT-11 names hold only A-Z, 0-9 and $, and one "
         "\".\" before the type"},
        {"percent", [](DiskEditor& e) { return e.AddFile(L"", File(L"A%.BIN", 1), false); },
         "name \"A%.BIN\" does not fit: RT-11 names hold only A-Z, 0-9 and $, and one \".\" before the type"},
        {"no name", [](DiskEditor& e) { return e.AddFile(L"", File(L".BIN", 1), false); },
         "name \".BIN\" does not fit: an RT-11 name has 1 to 6 characters, and a type of 1 to 3 after a \".\""},
        {"empty type", [](DiskEditor& e) { return e.AddFile(L"", File(L"ABC.", 1), false); },
         "name \"ABC.\" does not fit: an RT-11 name has 1 to 6 characters, and a type of 1 to 3 after a \".\""},
        {"empty", [](DiskEditor& e) { return e.AddFile(L"", File(L"", 1), false); },
         "name \"\" does not fit: an RT-11 name has 1 to 6 characters, and a type of 1 to 3 after a \".\""},
        {"too long",
         [](DiskEditor& e) {
             FileToAdd file;
             file.name = L"HUGE.DAT";
             // 65535 * 512 + 1 = 33553921 bytes, one byte more than 65535 blocks can hold.
             file.data.resize(65535 * kBlock + 1);
             return e.AddFile(L"", file, false);
         },
         "the file is 33553921 bytes: an RT-11 file holds at most 65535 blocks (33553920 bytes)"},
        {"no room", [](DiskEditor& e) { return e.AddFile(L"", File(L"BIG.BIN", 25 * kBlock + 1), false); },
         "no room for \"BIG.BIN\": it needs 26 blocks, the largest empty area holds 25"},
        {"exists", [](DiskEditor& e) { return e.AddFile(L"", File(L"OLD.BIN", 1), false); },
         "/OLD.BIN exists (--overwrite replaces it)"},
        {"address",
         [](DiskEditor& e) {
             FileToAdd file = File(L"A.BIN", 1);
             // Any load address is refused, as RT-11 entries keep none.
             file.loadAddress = 01000;
             return e.AddFile(L"", file, false);
         },
         "RT-11 keeps no load address: --address and --bin cannot be used"},
        {"into a directory", [](DiskEditor& e) { return e.AddFile(L"/GAMES", File(L"A.BIN", 1), false); },
         "RT-11 has no directories: files go into the root, not /GAMES"},
        {"mkdir", [](DiskEditor& e) { return e.MakeDirectory(L"/GAMES"); },
         "RT-11 has no directories: /GAMES cannot be made"},
        {"delete missing", [](DiskEditor& e) { return e.Delete(L"/NONE.BIN"); }, "/NONE.BIN does not exist"},
        {"delete in a directory", [](DiskEditor& e) { return e.Delete(L"/GAMES/OLD.BIN"); },
         "/GAMES/OLD.BIN does not exist (RT-11 has no directories)"},
        {"delete the root", [](DiskEditor& e) { return e.Delete(L"/"); }, "the root cannot be deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = Blank(40);
        auto editor = CreateRt11Editor(disk, kToday);
        // OLD.BIN makes the "exists" case possible, and gives every other case a disk that is not
        // empty.
        ASSERT_FALSE(editor->AddFile(L"", File(L"OLD.BIN", 1), false).Refused());
        // A refused edit must leave both the image and the plan exactly as they were.
        const std::vector<std::uint8_t> before = disk;
        const std::size_t planned = editor->Plan().size();
        const EditResult result = c.edit(*editor);
        EXPECT_EQ(result.refusal, c.refusal);
        // A refusal names only the entry that was in the way.
        EXPECT_EQ(result.path, std::string(c.what) == "exists" ? L"/OLD.BIN" : L"");
        EXPECT_EQ(disk, before);
        EXPECT_EQ(editor->Plan().size(), planned);
    }
}

TEST(Rt11Editor, ADateTheWordCannotHoldIsRefused) {
    // 1971 falls before the range, 2100 after it, and 30 February is no day at all; the message
    // prints each as FormatDate gives it.
    for (const FileDate day : {FileDate{1971, 12, 31}, FileDate{2100, 1, 1}, FileDate{2026, 2, 30}}) {
        std::vector<std::uint8_t> disk = Blank(40);
        const EditResult result = CreateRt11Editor(disk, day)->AddFile(L"", File(L"A.BIN", 1), false);
        EXPECT_EQ(result.refusal, "the date " + FormatDate(day) + " does not fit RT-11's date word (1972 to 2099)");
    }
    // The last day it holds: age 3, year 31.
    std::vector<std::uint8_t> disk = Blank(40);
    // 2099 - 1972 = 127 = 3 * 32 + 31, the largest age and year the word holds.
    ASSERT_FALSE(CreateRt11Editor(disk, {2099, 12, 31})->AddFile(L"", File(L"A.BIN", 1), false).Refused());
    // The date word lies 12 bytes into entry 1.
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 12), 3 << 14 | 12 << 10 | 31 << 5 | 31);
}

TEST(Rt11Editor, TentativeAndDoubledEntriesAreNotTouched) {
    // 02400 marks T as a tentative file, D.BIN appears twice, and a 20-block empty area ends the
    // segment.
    DiskBuilder built = Rt11Disk({{02400, "T", 3}, {02000, "D", 1}, {02000, "D", 1}, {01000, "", 20}}, 45);
    struct Case {
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {[](DiskEditor& e) { return e.Delete(L"/T.BIN"); }, "/T.BIN is a tentative file (a write never closed): refused"},
        {[](DiskEditor& e) { return e.AddFile(L"", File(L"T.BIN", 1), true); },
         "/T.BIN is a tentative file (a write never closed): refused"},
        {[](DiskEditor& e) { return e.Delete(L"/D.BIN"); }, "/D.BIN names 2 entries of the catalogue: refused"},
        {[](DiskEditor& e) { return e.AddFile(L"", File(L"D.BIN", 1), true); },
         "/D.BIN names 2 entries of the catalogue: refused"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> disk = built.bytes();
        // The editor is not refused as a whole on this disk: an edit that touches neither odd
        // entry gets the ordinary missing-file answer.
        EXPECT_EQ(CreateRt11Editor(disk, kToday)->Delete(L"/X").refusal, "/X does not exist");
        // Each case gets its own editor, so no earlier refusal carries over to it.
        EXPECT_EQ(c.edit(*CreateRt11Editor(disk, kToday)).refusal, c.refusal);
    }
}

// A catalogue the editor cannot rely on is refused before anything is changed.
TEST(Rt11Editor, DirectoriesThatDoNotHoldTogetherAreRefused) {
    struct Case {
        std::string what;
        std::function<void(DiskBuilder&)> damage;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a chain that loops", [](DiskBuilder& d) { d.word(kSegment1 + 2, 1); },
         "the segment chain leads to segment 1 a second time or past the directory's 4 segments: refused"},
        {"a link past the total", [](DiskBuilder& d) { d.word(kSegment1 + 2, 5); },
         "the segment chain leads to segment 5 a second time or past the directory's 4 segments: refused"},
        {"no end mark", [](DiskBuilder& d) { d.word(kSegment1 + 10 + 3 * 14, 02000); },
         "segment 1 has no end mark within its two blocks: refused"},
        {"files past the image", [](DiskBuilder& d) { d.resize(60 * kBlock); },
         "the files run to block 65, past the image's 60 blocks: refused"},
        {"files inside the directory", [](DiskBuilder& d) { d.word(kSegment1 + 8, 12); },
         "the files start at block 12, inside the directory (blocks 6-13): refused"},
        {"a second segment out of step",
         [](DiskBuilder& d) {
             // Links segment 1 on to segment 2, which is written next with files from block 66,
             // though segment 1's files end at 65.
             d.word(kSegment1 + 2, 2);
             Rt11Segment(d, 2, 0, 66, {});
         },
         "segment 2 starts its files at block 66, the segment before ends at 65: refused"},
        {"no segment",
         [](DiskBuilder& d) { d.word(kBlock + 0722, 0).word(kBlock + 0724, 6).word(kBlock + 0726, 0107123); },
         "the home block names no directory segment: refused"},
        {"the directory on the home block",
         [](DiskBuilder& d) { d.word(kBlock + 0722, 1).word(kBlock + 0724, 1).word(kBlock + 0726, 0107123); },
         "the directory starts at block 1, in the boot or home block: refused"},
        {"no segments", [](DiskBuilder& d) { d.word(kSegment1, 0); },
         "the directory has 0 segments, the home block names segment 1: refused"},
        {"segments past the image", [](DiskBuilder& d) { d.word(kSegment1, 40); },
         "the directory's 40 segments from block 6 run past the image's 65 blocks: refused"},
        {"huge entries", [](DiskBuilder& d) { d.word(kSegment1 + 6, 600); },
         "entries of 614 bytes leave room for fewer than two in a segment: refused"},
        {"the home block cut off", [](DiskBuilder& d) { d.resize(kBlock + 100); },
         "the image ends before the home block (block 1): refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The default disk of 65 blocks is sound; each case damages one thing in it.
        DiskBuilder built = Rt11Disk();
        c.damage(built);
        std::vector<std::uint8_t> disk = built.bytes();
        const std::vector<std::uint8_t> before = disk;
        // The editor is made even on a damaged disk; the refusal comes with the first edit.
        auto editor = CreateRt11Editor(disk, kToday);
        // Add and delete must give the same refusal, and the image must stay byte for byte as it
        // was.
        EXPECT_EQ(editor->AddFile(L"", File(L"NEW.BIN", 1), false).refusal, c.refusal);
        EXPECT_EQ(editor->Delete(L"/A.BIN").refusal, c.refusal);
        EXPECT_EQ(disk, before);
    }
}

// --- Segments ---

// Files until the directory has no entry left: segment 1 splits into the unused
// segments 2, 3 and 4, a full segment passes entries to a neighbour with room, and
// every file stays readable.
TEST(Rt11Editor, FullSegmentsSplitIntoUnusedOnesUntilNoneIsLeft) {
    // 1600 blocks leave 1586 free, far more than the entries can use, so the directory runs out
    // first.
    std::vector<std::uint8_t> disk = Blank(1600);
    auto editor = CreateRt11Editor(disk, kToday);
    std::map<std::wstring, std::vector<std::uint8_t>> files;
    EditResult result;
    int n = 0;
    // 400 is a cap above the 287 files that four segments can list; the loop stops at the first
    // refusal.
    for (; n < 400; ++n) {
        const std::wstring name = L"F" + std::to_wstring(n);
        // 1 to 3 bytes, so every file takes exactly one block.
        const FileToAdd file = File(name, 1 + n % 3, static_cast<std::uint8_t>(n));
        result = editor->AddFile(L"", file, false);
        if (result.Refused()) break;
        files[L"/" + name] = file.data;
    }
    EXPECT_EQ(result.refusal, "no room for \"F" + std::to_string(n) +
                                  "\": all 4 segments of the directory are full (72 entries each), and no empty area is "
                                  "exactly 1 block");
    // Every segment full: 4 * 72 entries, the last of them the empty area at the disk's end.
    EXPECT_EQ(files.size(), 4u * 72 - 1);
    // Each file took one block of the 1586.
    ExpectFiles(disk, files, 1600 - 14 - static_cast<std::int64_t>(files.size()));
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.usage.slotsUsed, 4);
    // The highest-segment word in segment 1's header follows the splits up to 4.
    EXPECT_EQ(le16(disk, kSegment1 + 4), 4);  // highest segment in use
}

TEST(Rt11Editor, ASplitLinksTheNewSegmentAfterTheFullOne) {
    // Segment 1 full of one-block files with an empty area in the middle, segment 2
    // after it, full too: no segment of the chain has room.
    std::vector<Rt11Raw> entries;
    // Entry 10 of segment 1 is a 20-block empty area at block 30: F0-F9 take 20-29 and F11-F71
    // take 50-110, so segment 1's files end at 111.
    for (int i = 0; i < 72; ++i) entries.push_back(i == 10 ? Rt11Raw{01000, "", 20} : Rt11Raw{02000, "F" + std::to_string(i), 1});
    // Segment 2's files begin at 111: LAST takes 3 blocks and 70 one-block files follow.
    std::vector<Rt11Raw> second = {{02000, "LAST", 3}};
    for (int i = 0; i < 70; ++i) second.push_back({02000, "G" + std::to_string(i), 1});
    // The rest of the 300 blocks: 300 - 114 - 70 = 116, where 114 is 111 + 3.
    second.push_back({01000, "", 300 - 114 - 70});
    DiskBuilder built(300 * kBlock);
    Rt11Marks(built);
    // Segment 1 links to segment 2 and starts its files at block 20.
    Rt11Segment(built, 1, 2, 20, entries);
    // Segment 2 ends the chain, and its files begin where segment 1's end, at 20 + 71 + 20 = 111.
    Rt11Segment(built, 2, 0, 20 + 71 + 20, second);
    std::vector<std::uint8_t> disk = built.bytes();
    const DiskSnapshot before = Snapshot(disk);
    ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);

    auto editor = CreateRt11Editor(disk, kToday);
    // 5 blocks fit best in the 20-block area of full segment 1, and splitting that area needs an
    // entry that neither segment has.
    const FileToAdd file = File(L"NEW.BIN", 5 * kBlock);
    ASSERT_FALSE(editor->AddFile(L"", file, false).Refused());
    // 1 -> 3 -> 2: entries 37-72 of segment 1 moved to segment 3, whose files start where entry 37's did.
    const std::size_t segment3 = kSegment1 + 4 * kBlock;
    // Segment 1 now links to the new segment 3, which links on to 2, and the highest-in-use word
    // becomes 3.
    EXPECT_EQ(le16(disk, kSegment1 + 2), 3);
    EXPECT_EQ(le16(disk, kSegment1 + 4), 3);
    EXPECT_EQ(le16(disk, segment3 + 2), 2);
    // Entry 37 is F36: F0-F9 cover 20-29, the area covers 30-49 and F11 onward start at 50, so F36
    // is at 50 + 25 = 75.
    EXPECT_EQ(le16(disk, segment3 + 8), 20 + 35 + 20);
    // After the move segment 1 keeps 36 entries, and the new file's entry makes 37, so the end
    // mark sits at index 37.
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 37 * 14), 04000);
    EXPECT_EQ(editor->Plan()[0], "segment 3: new, entries 37-72 of segment 1 move there, its files from block 75, next segment 2");

    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_EQ(after.usage.slotsUsed, 3);
    // The new file takes the start of segment 1's area, block 30, and every old file keeps its
    // place and data.
    EXPECT_EQ(after.entries.at(L"/NEW.BIN").item.startBlock, 30);
    EXPECT_EQ(after.entries.at(L"/NEW.BIN").data, file.data);
    for (const auto& [path, entry] : before.entries) {
        ASSERT_TRUE(after.entries.contains(path));
        EXPECT_EQ(after.entries.at(path).item.startBlock, entry.item.startBlock);
        EXPECT_EQ(after.entries.at(path).data, entry.data);
    }
}

// Blocks filled with their own number, so that a file read from the wrong place shows.
std::vector<std::uint8_t> Numbered(DiskBuilder built) {
    // Starts at block 14 to keep the boot, home and directory blocks; each word of block b is b *
    // 1000 plus its offset, cut to 16 bits. The builder is taken by value, so the caller's one can
    // be numbered again later.
    for (std::size_t block = 14; block * kBlock < built.bytes().size(); ++block)
        for (std::size_t i = 0; i < kBlock; i += 2) built.word(block * kBlock + i, static_cast<std::uint16_t>(block * 1000 + i));
    return built.bytes();
}

// Each one-block file added by a run of its own, each run verified as a change is.
TEST(Rt11Editor, ABlankDiskTakesAFileForEveryEntryOfItsFourSegments) {
    std::vector<std::uint8_t> disk = Blank(1600);
    DiskSnapshot before = Snapshot(disk);
    int added = 0;
    for (;; ++added) {
        const FileToAdd file = File(L"F" + std::to_wstring(added) + L".BIN", kBlock, static_cast<std::uint8_t>(added));
        // A copy, so that a refused add can be checked to have left the image alone.
        std::vector<std::uint8_t> changed = disk;
        // A new editor for each file; VerifyChange then compares the snapshots, so each step must
        // be a correct change on its own.
        const EditResult result = CreateRt11Editor(changed, kToday)->AddFile(L"/", file, false);
        if (result.Refused()) {
            EXPECT_EQ(result.refusal, "no room for \"" + EncodeUtf8(file.name) +
                                          "\": all 4 segments of the directory are full (72 entries each), and no "
                                          "empty area is exactly 1 block");
            // The refused run must leave its copy byte for byte as it was.
            EXPECT_EQ(changed, disk);
            break;
        }
        DiskSnapshot after = Snapshot(changed);
        ExpectedChange expected;
        expected.imageLength = static_cast<std::int64_t>(disk.size());
        // The expected file takes its path, data and listed length from the result; the last field
        // is left empty.
        expected.added.push_back({result.path, file.data, result.listedLength, {}});
        ASSERT_EQ(VerifyChange(before, after, expected), "") << added;
        disk = std::move(changed);
        before = std::move(after);
    }
    // 287 files: four full segments, less the one entry that the remaining empty area keeps.
    EXPECT_EQ(added, 4 * 72 - 1);
    EXPECT_TRUE(before.usage.Sound()) << Problems(before.usage);
    EXPECT_EQ(before.usage.slotsUsed, 4);
    EXPECT_EQ(before.usage.freeBlocks, 1600 - 14 - added);
    // A file that fills the last area exactly needs no entry more.
    const FileToAdd rest = File(L"REST.BIN", (1600 - 14 - added) * kBlock);
    ASSERT_FALSE(CreateRt11Editor(disk, kToday)->AddFile(L"/", rest, false).Refused());
    EXPECT_EQ(Snapshot(disk).usage.freeBlocks, 0);
}

// A full segment gives an edge entry to the nearest segment of the chain with room;
// no file moves, and the data start words follow.
TEST(Rt11Editor, AFullSegmentPassesEntriesToANeighbourWithRoom) {
    // Segment 1: A (3 blocks) and one-block files; segment 2 full of one-block files
    // with an empty area of 30 at entry `area`; segment 3 the last, its files and an
    // empty area of 1, too small for the new file.
    const auto disk = [](std::size_t firstEntries, std::size_t area, std::size_t lastEntries) {
        // Segment 1: A of 3 blocks, then one-block files B1 onward, firstEntries entries in all.
        std::vector<Rt11Raw> first = {{02000, "A", 3}};
        for (std::size_t i = 1; i < firstEntries; ++i) first.push_back({02000, "B" + std::to_string(i), 1});
        std::vector<Rt11Raw> second;
        for (std::size_t i = 0; i < 72; ++i)
            second.push_back(i == area ? Rt11Raw{01000, "", 30} : Rt11Raw{02000, "C" + std::to_string(i), 1});
        std::vector<Rt11Raw> third;
        for (std::size_t i = 0; i < lastEntries; ++i) third.push_back({02000, "D" + std::to_string(i), 1});
        // Segment 3's 1-block area is too small for the 2-block file, so the file goes into
        // segment 2's 30.
        third.push_back({01000, "", 1});
        // Segment 2's files start after A's 3 blocks and the firstEntries - 1 one-block files, for
        // example 20 + 3 + 9 = 32 for ten entries.
        const auto start2 = static_cast<std::uint16_t>(20 + 3 + firstEntries - 1);
        // Segment 3 starts after segment 2's 71 blocks of files and its 30-block area, for example
        // 32 + 101 = 133.
        const auto start3 = static_cast<std::uint16_t>(start2 + 71 + 30);
        // The image ends with segment 3's files and its one-block area.
        DiskBuilder built((start3 + lastEntries + 1) * kBlock);
        Rt11Marks(built);
        Rt11Segment(built, 1, 2, 20, first);
        Rt11Segment(built, 2, 3, start2, second);
        Rt11Segment(built, 3, 0, start3, third);
        // Segment 1's highest-in-use word, set to 3 to match the chain.
        built.word(kSegment1 + 4, 3);
        return Numbered(built);
    };
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string pass;
        std::vector<std::uint16_t> starts;  // of segments 1, 2, 3
    };
    const std::vector<Case> cases = {
        {"back: segment 1 has room", disk(10, 5, 71),
         "segment 2 entry 1 (C0.BIN) passes to segment 1 entry 11; segment 2 word 010 (files from block): 32 -> 33",
         {20, 33, 133}},
        {"on: segment 3 has room", disk(72, 5, 10),
         "segment 2 entry 72 (C71.BIN) passes to segment 3 entry 1; segment 3 word 010 (files from block): 195 -> 194",
         {20, 94, 194}},
        {"back, though segment 3 has room too: the area is segment 2's last entry", disk(10, 71, 10),
         "segment 2 entry 1 (C0.BIN) passes to segment 1 entry 11; segment 2 word 010 (files from block): 32 -> 33",
         {20, 33, 133}},
    };
    // Byte offsets of segments 2 and 3, two blocks per segment after segment 1.
    const std::size_t segment2 = kSegment1 + 2 * kBlock;
    const std::size_t segment3 = kSegment1 + 4 * kBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = c.bytes;
        const DiskSnapshot before = Snapshot(bytes);
        ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
        auto editor = CreateRt11Editor(bytes, kToday);
        const FileToAdd file = File(L"NEW.BIN", 2 * kBlock);
        const EditResult result = editor->AddFile(L"/", file, false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        // In the first case, full segment 2 gives C0 to segment 1, which has 10 entries and so has
        // room; segment 2's files-from word moves from 32 to 33, as C0's block now belongs to
        // segment 1.
        EXPECT_EQ(editor->Plan().front(), c.pass);
        // In the second case segment 1 holds 72 entries, so start2 is 20 + 3 + 71 = 94 and start3
        // is 195; C71 joins segment 3, whose start drops to 194.
        EXPECT_EQ((std::vector<std::uint16_t>{le16(bytes, kSegment1 + 8), le16(bytes, segment2 + 8),
                                              le16(bytes, segment3 + 8)}),
                  c.starts);
        // Still three segments, none split, every old file where it was.
        const DiskSnapshot after = Snapshot(bytes);
        // No split happened: three segments are still in use.
        EXPECT_EQ(after.usage.slotsUsed, 3);
        ExpectedChange expected;
        expected.imageLength = static_cast<std::int64_t>(bytes.size());
        expected.added.push_back({result.path, file.data, result.listedLength, {}});
        EXPECT_EQ(VerifyChange(before, after, expected), "");
        // Passing entries moves only directory entries, never file blocks.
        for (const auto& [path, entry] : before.entries)
            EXPECT_EQ(after.entries.at(path).item.startBlock, entry.item.startBlock) << EncodeUtf8(path);
    }
}

// --- Renaming, protecting, squeezing ---

TEST(Rt11Editor, RenamesInPlaceKeepingEverythingButTheName) {
    std::vector<std::uint8_t> disk = Blank(40);
    {
        // This editor lives only inside the braces; the rename below uses a new one over the
        // resulting image.
        auto editor = CreateRt11Editor(disk, kToday);
        ASSERT_FALSE(editor->AddFile(L"", File(L"A.BIN", 600, 1), false).Refused());
        ASSERT_FALSE(editor->AddFile(L"", File(L"B.BIN", 100, 2), false).Refused());
    }
    const DiskSnapshot before = Snapshot(disk);
    const std::vector<std::uint8_t> was = disk;
    auto editor = CreateRt11Editor(disk, kToday);
    // The source is found regardless of case, "/a.bin" for A.BIN; the target name given is upper
    // case already.
    const EditResult result = editor->Move(L"/a.bin", L"/", L"GAME$1.SAV");
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(result.path, L"/GAME$1.SAV");
    EXPECT_EQ(result.moved, (std::vector<std::pair<std::wstring, std::wstring>>{{L"/A.BIN", L"/GAME$1.SAV"}}));
    // Find also ignores case, and reports the stored path.
    EXPECT_EQ(editor->Find(L"/game$1.sav")->path, L"/GAME$1.SAV");
    EXPECT_FALSE(editor->Find(L"/A.BIN"));
    // Only the three name words of entry 1 changed.
    for (std::size_t i = 0; i < disk.size(); ++i) {
        // Bytes 12 to 17 of segment 1 are entry 1's three name words; every other byte must be
        // untouched.
        if (i < kSegment1 + 12 || i >= kSegment1 + 18) {
            ASSERT_EQ(disk[i], was[i]) << i;
        }
    }
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{"segment 1 entry 1: A.BIN renamed GAME$1.SAV (name words 025765 "
                                                         "021627 073376)"}));
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    expected.moved = result.moved;
    // Only the move is expected: no data, length or other entry may differ.
    EXPECT_EQ(VerifyChange(before, Snapshot(disk), expected), "");
    // The date word is kept as well.
    EXPECT_EQ(Snapshot(disk).entries.at(L"/GAME$1.SAV").item.timestamp, before.entries.at(L"/A.BIN").item.timestamp);
}

TEST(Rt11Editor, RenameAndMarkRefusalsSayWhy) {
    // P carries status 0102000, protected, and T carries 02400, tentative; the image has 55
    // blocks.
    DiskBuilder built = Rt11Disk({{02000, "A", 10}, {0102000, "P", 2}, {02400, "T", 3}, {01000, "", 20}}, 55);
    // The third name word of entry 2, 6 bytes into it, becomes DSK, so the protected P reads as
    // P.DSK.
    built.radix50(kSegment1 + 10 + 14 + 6, "DSK", 1);  // P.DSK, a logical disk
    struct Case {
        std::string what;
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"exists", [](DiskEditor& e) { return e.Move(L"/A.BIN", L"/", L"T.BIN"); }, "/T.BIN exists"},
        {"same name", [](DiskEditor& e) { return e.Move(L"/a.bin", L"", L"A.BIN"); },
         "/A.BIN has that name already: nothing to change"},
        {"protected", [](DiskEditor& e) { return e.Move(L"/P.DSK", L"/", L"Q.DSK"); }, "/P.DSK is protected"},
        {"tentative", [](DiskEditor& e) { return e.Move(L"/T.BIN", L"/", L"U.BIN"); },
         "/T.BIN is a tentative file (a write never closed): refused"},
        {"into a directory", [](DiskEditor& e) { return e.Move(L"/A.BIN", L"/GAMES", L"A.BIN"); },
         "RT-11 cannot move files into directories"},
        {"lower case", [](DiskEditor& e) { return e.Move(L"/A.BIN", L"/", L"b.bin"); },
         "name \"b.bin\" does not fit: RT-11 names are upper case"},
        {"long", [](DiskEditor& e) { return e.Move(L"/A.BIN", L"/", L"ABCDEFG.BIN"); },
         "name \"ABCDEFG.BIN\" does not fit: RT-11 names are at most 6.3 characters"},
        {"a file made a logical disk", [](DiskEditor& e) { return e.Move(L"/A.BIN", L"/", L"A.DSK"); },
         "the type DSK makes a logical disk of a file: /A.BIN cannot become /A.DSK"},
        {"missing", [](DiskEditor& e) { return e.Move(L"/NONE.BIN", L"/", L"B.BIN"); }, "/NONE.BIN does not exist"},
        {"hidden", [](DiskEditor& e) { return e.SetMark(L"/A.BIN", FileMark::kHidden, true); },
         "RT-11 cannot hide files: its entries have no such mark"},
        {"mark a tentative file", [](DiskEditor& e) { return e.SetMark(L"/T.BIN", FileMark::kProtected, true); },
         "/T.BIN is a tentative file (a write never closed): refused"},
        {"mark a missing file", [](DiskEditor& e) { return e.SetMark(L"/X.BIN", FileMark::kProtected, false); },
         "/X.BIN does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = built.bytes();
        auto editor = CreateRt11Editor(disk, kToday);
        EXPECT_EQ(c.edit(*editor).refusal, c.refusal);
        // Each refusal leaves the bytes as built and the plan empty.
        EXPECT_EQ(disk, built.bytes());
        EXPECT_TRUE(editor->Plan().empty());
    }
}

TEST(Rt11Editor, ProtectDeleteRefusedUnprotectDelete) {
    std::vector<std::uint8_t> disk = Blank(40);
    // The file is added by another editor, so the plan below holds only the marking steps.
    ASSERT_FALSE(CreateRt11Editor(disk, kToday)->AddFile(L"", File(L"KEEP.SAV", 600), false).Refused());
    const DiskSnapshot plain = Snapshot(disk);
    auto editor = CreateRt11Editor(disk, kToday);
    // Lookup ignores case, and the result names the stored path.
    const EditResult marked = editor->SetMark(L"/keep.sav", FileMark::kProtected, true);
    ASSERT_FALSE(marked.Refused()) << marked.refusal;
    EXPECT_EQ(marked.path, L"/KEEP.SAV");
    // Entry 1's status goes from 02000 to 0102000.
    EXPECT_EQ(le16(disk, kSegment1 + 10), 0102000);
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    // The expected change is one protection mark set on KEEP.SAV and no other difference.
    expected.marked.push_back({L"/KEEP.SAV", ATTR_PROTECTED, true});
    EXPECT_EQ(VerifyChange(plain, Snapshot(disk), expected), "");
    EXPECT_EQ(editor->Delete(L"/KEEP.SAV").refusal, "/KEEP.SAV is protected");
    // Asked again: nothing changes, and the plan says so.
    const std::vector<std::uint8_t> protectedDisk = disk;
    // Protecting a file that is protected already succeeds without a write, but still adds a line
    // to the plan.
    ASSERT_FALSE(editor->SetMark(L"/KEEP.SAV", FileMark::kProtected, true).Refused());
    EXPECT_EQ(disk, protectedDisk);
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{"segment 1 entry 1: KEEP.SAV protected: status 002000 -> 102000",
                                                         "/KEEP.SAV is protected already: nothing to change"}));
    ASSERT_FALSE(editor->SetMark(L"/KEEP.SAV", FileMark::kProtected, false).Refused());
    // Unprotecting clears the bit back to 02000, and the delete then goes through.
    EXPECT_EQ(le16(disk, kSegment1 + 10), 02000);
    ASSERT_FALSE(editor->Delete(L"/KEEP.SAV").Refused());
    EXPECT_TRUE(Snapshot(disk).entries.empty());
}

// The squeeze as a change checks it: every file's item and bytes the same, the
// free space the same and in no more areas; and the directory sound.
DiskSnapshot ExpectSqueezed(std::vector<std::uint8_t>& disk, std::int64_t freeAreas) {
    // The starting disk must pass SafeToChange before the squeeze is tried.
    const DiskSnapshot before = Snapshot(disk);
    EXPECT_TRUE(before.usage.SafeToChange()) << Problems(before.usage);
    auto editor = CreateRt11Editor(disk, kToday);
    const EditResult result = editor->Squeeze();
    EXPECT_FALSE(result.Refused()) << result.refusal;
    const DiskSnapshot after = Snapshot(disk);
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    // Tells VerifyChange that this change is a squeeze, which it checks as the comment above the
    // function describes.
    expected.squeezed = true;
    EXPECT_EQ(VerifyChange(before, after, expected), "");
    EXPECT_EQ(after.usage.problems, std::vector<std::wstring>{});
    // The caller gives the number of areas it expects: one when nothing stays fixed, more when
    // fixed files divide the space.
    EXPECT_EQ(after.usage.freeAreas, freeAreas);
    EXPECT_EQ(after.entries.size(), before.entries.size());
    // Squeezed again: nothing left to do.
    const std::vector<std::uint8_t> squeezed = disk;
    // A new editor over the squeezed image must find nothing to move and write nothing.
    auto again = CreateRt11Editor(disk, kToday);
    EXPECT_FALSE(again->Squeeze().Refused());
    EXPECT_EQ(again->Plan(), std::vector<std::string>{"no hole to close: nothing to change"});
    EXPECT_EQ(disk, squeezed);
    return after;
}

TEST(Rt11Editor, SqueezeMovesFilesDownAndLeavesOneEmptyAreaAtTheEnd) {
    // A 10, a hole of 3, P 5 (protected), an empty entry of no blocks, a hole of 1
    // (less than the 7 of C, which then moves over its own blocks), C 7, a deleted
    // OLD of 4, Z of no blocks, a hole of 10.
    DiskBuilder built = Rt11Disk({{02000, "A", 10}, {01000, "", 3}, {0102000, "P", 5}, {01000, "", 0}, {01000, "", 1},
                                  {02000, "C", 7}, {01000, "OLD", 4}, {02000, "Z", 0}, {01000, "", 10}},
                                 60);
    // Blocks from 20: A 20-29, hole 30-32, P 33-37, an empty entry of no blocks, hole 38, C 39-45,
    // OLD 46-49, Z at 50 with no blocks, hole 50-59.
    std::vector<std::uint8_t> disk = Numbered(built);
    // C's seven numbered blocks before the squeeze, to compare with what is read from its new
    // place.
    const std::vector<std::uint8_t> c(disk.begin() + 39 * kBlock, disk.begin() + 46 * kBlock);
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->Squeeze().Refused());
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{
                                  "/P.BIN: blocks 33-37 (5) -> blocks 30-34 (5)",
                                  "/C.BIN: blocks 39-45 (7) -> blocks 35-41 (7)",
                                  "blocks 46-49 (4), the deleted OLD.BIN's, closed: what a moved file writes there is "
                                  "lost to an undelete",
                                  "the directory written again: 5 entries in segment 1",
                                  "segment 1 entry 5: empty area, blocks 42-59 (18)",
                              }));
    // The plan check above already squeezed this image, so it is rebuilt from the builder, which
    // Numbered left unchanged.
    disk = Numbered(built);
    const DiskSnapshot after = ExpectSqueezed(disk, 1);
    EXPECT_EQ(after.usage.largestFree, *after.usage.freeBlocks);
    // 3 + 1 + 4 + 10 = 18 free blocks, now in a single area from block 42.
    EXPECT_EQ(after.usage.freeBlocks, 18);
    // C moves from 39 to 35, over four of its own blocks, and its bytes must still read as before.
    EXPECT_EQ(after.entries.at(L"/C.BIN").item.startBlock, 35);
    EXPECT_EQ(after.entries.at(L"/C.BIN").data, c);
    // P moved to 30 and kept its protection: protection does not hold a file in place here.
    EXPECT_EQ(after.entries.at(L"/P.BIN").item.attributes, ATTR_PROTECTED);
    // The rewritten segment holds A, P, C, Z and the area: index 4 is the 18-block area and index
    // 5 the end mark; the empty entry of no blocks is gone, while Z stays.
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 4 * 14), 01000);
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 4 * 14 + 8), 18);
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 5 * 14), 04000);
}

// Holes in every segment of a chain that runs 1, 3, 2: the squeezed directory runs
// 1, 2 with every segment but the last full, and the highest segment word follows.
TEST(Rt11Editor, SqueezeWritesTheDirectoryAgainInAsFewSegmentsAsItsEntriesFill) {
    std::vector<Rt11Raw> first;
    std::vector<Rt11Raw> third;
    std::vector<Rt11Raw> second;
    // Segment 1: 60 entries, the even ones A-files of 2 blocks and the odd ones 1-block holes, 30
    // * 2 + 30 = 90 blocks from 20.
    for (int i = 0; i < 60; ++i) first.push_back(i % 2 ? Rt11Raw{01000, "", 1} : Rt11Raw{02000, "A" + std::to_string(i), 2});
    // Segment 3: every third entry a 2-block hole and the rest one-block B-files, 40 + 20 * 2 = 80
    // blocks from 110.
    for (int i = 0; i < 60; ++i) third.push_back(i % 3 ? Rt11Raw{02000, "B" + std::to_string(i), 1} : Rt11Raw{01000, "", 2});
    for (int i = 0; i < 40; ++i) second.push_back({02000, "C" + std::to_string(i), 3});
    // Segment 2 ends the chain at block 190: 40 three-block C-files, then a 50-block area.
    second.push_back({01000, "", 50});
    DiskBuilder built((20 + 90 + 80 + 170) * kBlock);
    Rt11Marks(built);
    Rt11Segment(built, 1, 3, 20, first);
    Rt11Segment(built, 3, 2, 20 + 90, third);
    Rt11Segment(built, 2, 0, 20 + 90 + 80, second);
    // The highest-in-use word is set to 3, as three segments hold entries.
    built.word(kSegment1 + 4, 3);
    std::vector<std::uint8_t> disk = Numbered(built);
    const DiskSnapshot after = ExpectSqueezed(disk, 1);
    // 30 + 40 + 40 files and the empty area: 72 entries in segment 1, 39 in segment 2.
    const std::size_t segment2 = kSegment1 + 2 * kBlock;
    // After the squeeze segment 1 links to 2, the highest in use is 2, and segment 2 ends the
    // chain.
    EXPECT_EQ((std::vector<std::uint16_t>{le16(disk, kSegment1 + 2), le16(disk, kSegment1 + 4), le16(disk, segment2 + 2)}),
              (std::vector<std::uint16_t>{2, 2, 0}));
    // Segment 1's 72 entries are 30 A, 40 B and 2 C files, so segment 2's files start at 20 + 60 +
    // 40 + 6 = 126.
    EXPECT_EQ(le16(disk, segment2 + 8), 20 + 30 * 2 + 40 + 2 * 3);
    // Each end mark sits just after the last entry: index 72 in segment 1 and index 39 in segment
    // 2.
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 72 * 14), 04000);
    EXPECT_EQ(le16(disk, segment2 + 10 + 39 * 14), 04000);
    EXPECT_EQ(after.usage.slotsUsed, 2);
    // Every hole joined with the trailing area: 30 one-block holes, 20 two-block holes and the 50.
    EXPECT_EQ(after.usage.freeBlocks, 30 + 40 + 50);
    EXPECT_EQ(after.usage.largestFree, 30 + 40 + 50);
    // Adding goes on from there: into the empty area, and a split into segment 3 once 2 is full.
    auto editor = CreateRt11Editor(disk, kToday);
    // Each one-block add splits the area and takes an entry; segment 2 uses 39 of its 72, so 40
    // adds run past its room and need segment 3.
    for (int i = 0; i < 40; ++i) ASSERT_FALSE(editor->AddFile(L"", File(L"N" + std::to_wstring(i), kBlock), false).Refused()) << i;
    EXPECT_TRUE(Snapshot(disk).usage.Sound());
}

// A bad-block file and a logical disk stay where they are; the files close up
// before them, and the holes they divide stay apart. A tentative file stops a squeeze.
TEST(Rt11Editor, SqueezeLeavesBadBlocksAndLogicalDisksInPlace) {
    // Blocks from 20: A 20-24, hole 25-28, B 29-31, FILE 32-33, hole 34-39, DISK 40-49, hole
    // 50-51, C 52-55, hole 56-64.
    DiskBuilder built = Rt11Disk({{02000, "A", 5}, {01000, "", 4}, {02000, "B", 3}, {02000, "FILE", 2}, {01000, "", 6},
                                  {02000, "DISK", 10}, {01000, "", 2}, {02000, "C", 4}, {01000, "", 9}},
                                 65);
    // The types of entries 4 and 6 become BAD and DSK, which make FILE.BAD the bad-block file and
    // DISK.DSK the logical disk.
    built.radix50(kSegment1 + 10 + 3 * 14 + 6, "BAD", 1).radix50(kSegment1 + 10 + 5 * 14 + 6, "DSK", 1);
    std::vector<std::uint8_t> disk = Numbered(built);
    const DiskSnapshot before = Snapshot(disk);
    // Three areas remain: 28-31 before FILE.BAD, 34-39 before DISK.DSK, and 54-64 after C.
    const DiskSnapshot after = ExpectSqueezed(disk, 3);
    // B closes up to 25, and its hole of 4 moves after it.
    EXPECT_EQ(after.entries.at(L"/B.BIN").item.startBlock, 25);
    for (const wchar_t* fixed : {L"/FILE.BAD", L"/DISK.DSK"})
        EXPECT_EQ(after.entries.at(fixed).item.startBlock, before.entries.at(fixed).item.startBlock);
    // C closes up from 52 to 50, against DISK.DSK's end.
    EXPECT_EQ(after.entries.at(L"/C.BIN").item.startBlock, 50);
    EXPECT_EQ(after.usage.freeBlocks, 4 + 6 + 2 + 9);
    // The area after C, 2 + 9 = 11 blocks, is the largest.
    EXPECT_EQ(after.usage.largestFree, 11);

    // T is tentative (02400), so the squeeze is refused and the image left alone.
    DiskBuilder tentative = Rt11Disk({{02000, "A", 5}, {01000, "", 4}, {02400, "T", 3}, {01000, "", 33}}, 65);
    disk = tentative.bytes();
    EXPECT_EQ(CreateRt11Editor(disk, kToday)->Squeeze().refusal,
              "/T.BIN is a tentative file (a write never closed), whose blocks RT-11 reclaims itself: no squeeze");
    EXPECT_EQ(disk, tentative.bytes());
}

// --- The real disk ---

TEST(Rt11Editor, AddingToTheRealDiskKeepsEveryOldFile) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "rt11v4_1.img";
    // The samples folder comes from VOLCAT_SAMPLES; without the sample the test is skipped.
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    TempDir folder;
    const fs::path image = folder / "rt11.img";
    // Only a copy is edited; the sample is read again at the end to compare the first two blocks.
    fs::copy_file(sample, image);
    std::string why;
    const auto before = TakeSnapshot(image.string(), why);
    ASSERT_TRUE(before) << why;
    ASSERT_TRUE(before->usage.Sound());

    // Into segment 2's empty areas, then into segment 1 after a delete there: segment 1
    // is full, and passes its last entry on to segment 2, which has room.
    std::vector<std::uint8_t> disk = ReadImage(image);
    auto editor = CreateRt11Editor(disk, kToday);
    // 1000 bytes need 2 blocks.
    const FileToAdd small = File(L"SMALL.TXT", 1000);
    const FileToAdd large = File(L"LARGE.SAV", 25 * kBlock);
    ASSERT_FALSE(editor->AddFile(L"", small, false).Refused());
    // Deleting PIP.SAV frees blocks in segment 1, which the next file takes.
    ASSERT_FALSE(editor->Delete(L"/PIP.SAV").Refused());
    ASSERT_FALSE(editor->AddFile(L"", large, false).Refused());
    // 819200 bytes are 1600 blocks; the edits leave the image's length as it was.
    ASSERT_EQ(disk.size(), 819200u);
    WriteImage(image, disk);

    const auto after = TakeSnapshot(image.string(), why);
    ASSERT_TRUE(after) << why;
    EXPECT_TRUE(after->usage.Sound()) << Problems(after->usage);
    EXPECT_EQ(after->usage.slotsUsed, 2);
    // SMALL takes 2 blocks and LARGE 25, and by this expectation deleting PIP.SAV returns 30 to
    // the free count.
    EXPECT_EQ(after->usage.freeBlocks, *before->usage.freeBlocks - 2 - 25 + 30);
    EXPECT_EQ(after->entries.at(L"/SMALL.TXT").data, Padded(small.data));
    EXPECT_EQ(after->entries.at(L"/LARGE.SAV").data, large.data);
    // LARGE starts where PIP.SAV started.
    EXPECT_EQ(after->entries.at(L"/LARGE.SAV").item.startBlock, before->entries.at(L"/PIP.SAV").item.startBlock);
    EXPECT_EQ(after->entries.size(), before->entries.size() + 1);
    for (const auto& [path, entry] : before->entries) {
        if (path == L"/PIP.SAV") continue;
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        ASSERT_TRUE(after->entries.contains(path));
        const CatalogItem& was = entry.item;
        const CatalogItem& is = after->entries.at(path).item;
        // Every other file keeps its attributes, length, start and date, and below, its data.
        EXPECT_EQ(std::tie(is.attributes, is.length, is.startBlock, is.timestamp),
                  std::tie(was.attributes, was.length, was.startBlock, was.timestamp));
        EXPECT_EQ(after->entries.at(path).data, entry.data);
    }
    // The home block is never written.
    const std::vector<std::uint8_t> original = ReadImage(sample);
    // Blocks 0 and 1 are compared with the sample byte for byte.
    EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + 2 * kBlock, original.begin()));
}

TEST(Rt11Editor, SqueezesTheRealDisks) {
    // Each real disk must squeeze to a single free area; a missing sample skips the whole test.
    for (const char* name : {"rt11v4_1.img", "various.dsk"}) {
        SCOPED_TRACE(name);
        const fs::path sample = fs::path(VOLCAT_SAMPLES) / name;
        if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
        std::vector<std::uint8_t> disk = ReadImage(sample);
        ASSERT_EQ(Snapshot(disk).osType, OS_RT11);
        const DiskSnapshot after = ExpectSqueezed(disk, 1);
        // The one area holds every free block.
        EXPECT_EQ(after.usage.largestFree, after.usage.freeBlocks);
        const std::vector<std::uint8_t> original = ReadImage(sample);
        EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + 2 * kBlock, original.begin()));
    }
}

}  // namespace
}  // namespace volcat::test
