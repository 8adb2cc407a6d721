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
#include "write/DiskSnapshot.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr FileDate kToday{2026, 12, 17};
constexpr std::size_t kBlock = 512;
constexpr std::size_t kSegment1 = 6 * kBlock;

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
    for (std::size_t i = 0; i < bytes; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7 + i / 512));
    return file;
}

// What extraction gives of an added file: its bytes, then zeros to the block's end.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> data) {
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
    return data;
}

void WriteImage(const fs::path& path, const std::vector<std::uint8_t>& disk) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
}

std::vector<std::uint8_t> ReadImage(const fs::path& path) {
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

DiskSnapshot Snapshot(const std::vector<std::uint8_t>& disk) { return SnapshotOfBytes(disk); }

// The disk as the readers see it holds exactly the files, with their data, and is sound.
void ExpectFiles(const std::vector<std::uint8_t>& disk, const std::map<std::wstring, std::vector<std::uint8_t>>& files,
                 std::int64_t freeBlocks) {
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.osType, OS_RT11);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    EXPECT_EQ(snapshot.usage.freeBlocks, freeBlocks);
    EXPECT_EQ(snapshot.entries.size(), files.size());
    for (const auto& [path, data] : files) {
        const auto found = snapshot.entries.find(path);
        ASSERT_NE(found, snapshot.entries.end()) << std::string(path.begin(), path.end());
        EXPECT_TRUE(found->second.read.Complete());
        EXPECT_EQ(found->second.data, Padded(data)) << std::string(path.begin(), path.end());
    }
}

// --- Blank disks ---

TEST(Rt11Editor, BlankDisksAreEmptySoundRt11Disks) {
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
        EXPECT_EQ(snapshot.usage.freeBlocks, blocks - 14);
        EXPECT_EQ(snapshot.usage.largestFree, blocks - 14);
        EXPECT_EQ(snapshot.usage.slotsUsed, 1);
        EXPECT_EQ(snapshot.usage.slotsTotal, 4);
        // The home block as RT-11 keeps it: cluster size 1, directory at block 6, V05.
        EXPECT_EQ(le16(disk, kBlock + 0722), 1);
        EXPECT_EQ(le16(disk, kBlock + 0724), 6);
        EXPECT_EQ(le16(disk, kBlock + 0726), 0107123);
        EXPECT_EQ(le16(disk, kBlock + 0776), 0);
        EXPECT_EQ(std::string(disk.begin() + kBlock + 0760, disk.begin() + kBlock + 0774), "DECRT11A    ");
        // Segment 1 of 4: next 0, highest 1, no extra bytes, files from block 14.
        const std::vector<std::uint16_t> header = {le16(disk, kSegment1), le16(disk, kSegment1 + 2),
                                                   le16(disk, kSegment1 + 4), le16(disk, kSegment1 + 6),
                                                   le16(disk, kSegment1 + 8)};
        EXPECT_EQ(header, (std::vector<std::uint16_t>{4, 0, 1, 0, 14}));
        EXPECT_EQ(le16(disk, kSegment1 + 10), 01000);
        EXPECT_EQ(le16(disk, kSegment1 + 10 + 8), blocks - 14);
        EXPECT_EQ(le16(disk, kSegment1 + 24), 04000);
    }
}

TEST(Rt11Editor, BlankDisksOfSizesRt11CannotHaveAreRefused) {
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
    std::int64_t freeBlocks = 26;
    const auto add = [&](const std::wstring& name, std::size_t bytes) {
        const FileToAdd file = File(name, bytes, static_cast<std::uint8_t>(bytes));
        const EditResult result = editor->AddFile(L"/", file, false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        const std::uint32_t blocks = static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock);
        EXPECT_EQ(result.path, L"/" + name);
        EXPECT_EQ(result.listedLength, blocks * kBlock);
        EXPECT_FALSE(result.listedLoadAddress);
        files[L"/" + name] = file.data;
        freeBlocks -= blocks;
        ExpectFiles(disk, files, freeBlocks);
    };
    for (const std::size_t bytes : {0, 1, 511, 512, 513}) add(L"F" + std::to_wstring(bytes) + L".BIN", bytes);
    EXPECT_EQ(freeBlocks, 26 - 5);

    // Full: the next add is refused for room.
    add(L"BIG.DAT", 20 * kBlock + 3);
    EXPECT_EQ(freeBlocks, 0);
    const EditResult refused = editor->AddFile(L"", File(L"MORE.BIN", 1), false);
    EXPECT_EQ(refused.refusal, "no room for \"MORE.BIN\": it needs 1 block, the largest empty area holds 0");
    // A file of no blocks still has room: it takes an entry, no block.
    add(L"EMPTY", 0);

    // Delete: its blocks become an empty area, and a new file goes into them.
    const DiskSnapshot before = Snapshot(disk);
    const std::int32_t freedStart = before.entries.at(L"/F512.BIN").item.startBlock;
    const EditResult deleted = editor->Delete(L"/F512.BIN");
    ASSERT_FALSE(deleted.Refused()) << deleted.refusal;
    EXPECT_EQ(deleted.path, L"/F512.BIN");
    files.erase(L"/F512.BIN");
    freeBlocks += 1;
    ExpectFiles(disk, files, freeBlocks);
    add(L"AGAIN.TXT", 100);
    EXPECT_EQ(Snapshot(disk).entries.at(L"/AGAIN.TXT").item.startBlock, freedStart);

    // The date word of today: 2026 is age 1, year 54 - 32 = 22.
    const DiskSnapshot after = Snapshot(disk);
    EXPECT_EQ(after.entries.at(L"/AGAIN.TXT").item.timestamp, 1 << 14 | 12 << 10 | 17 << 5 | 22);
}

TEST(Rt11Editor, ThePlanNamesEveryEntryAndBlockWritten) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->AddFile(L"", File(L"HELLO.BIN", 1000), false).Refused());
    ASSERT_FALSE(editor->AddFile(L"", File(L"NONE", 0), false).Refused());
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
        EXPECT_EQ(Snapshot(disk).entries.at(L"/" + name).item.startBlock, c.start) << c.blocks;
    }
    EXPECT_TRUE(Snapshot(disk).usage.Sound());
}

TEST(Rt11Editor, DeletingMergesTheEmptyAreasBesideIt) {
    DiskBuilder built =
        Rt11Disk({{02000, "A", 10}, {01000, "", 3}, {02000, "B", 5}, {01000, "", 7}, {02000, "C", 2}}, 47);
    std::vector<std::uint8_t> disk = built.bytes();
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->Delete(L"/B.BIN").Refused());
    DiskBuilder changed;
    changed.resize(disk.size());
    for (std::size_t i = 0; i < disk.size(); ++i) changed.byte(i, disk[i]);
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(changed);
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

TEST(Rt11Editor, OverwriteReplacesTheFileInOneChange) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    ASSERT_FALSE(editor->AddFile(L"", File(L"A.BIN", 1000, 1), false).Refused());
    ASSERT_FALSE(editor->AddFile(L"", File(L"B.BIN", 100, 2), false).Refused());
    const FileToAdd bigger = File(L"A.BIN", 3000, 3);
    EXPECT_EQ(editor->AddFile(L"", bigger, false).refusal, "/A.BIN exists (--overwrite replaces it)");
    const EditResult result = editor->AddFile(L"", bigger, true);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(result.listedLength, 3072u);
    ExpectFiles(disk, {{L"/A.BIN", bigger.data}, {L"/B.BIN", File(L"B.BIN", 100, 2).data}}, 26 - 6 - 1);
}

TEST(Rt11Editor, AProtectedFileIsKeptFromDeleteAndOverwrite) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    FileToAdd file = File(L"KEEP.SAV", 600);
    file.protect = true;
    ASSERT_FALSE(editor->AddFile(L"", file, false).Refused());
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.entries.at(L"/KEEP.SAV").item.attributes, ATTR_PROTECTED);
    EXPECT_EQ(le16(disk, kSegment1 + 10), 0102000);
    EXPECT_EQ(editor->Delete(L"/KEEP.SAV").refusal, "/KEEP.SAV is protected");
    EXPECT_EQ(editor->AddFile(L"", File(L"KEEP.SAV", 1), true).refusal, "/KEEP.SAV is protected");
}

TEST(Rt11Editor, AHostNameIsUpperCasedAGivenOneIsNot) {
    std::vector<std::uint8_t> disk = Blank(40);
    auto editor = CreateRt11Editor(disk, kToday);
    FileToAdd host = File(L"hello.bin", 10);
    host.nameFromHost = true;
    const EditResult result = editor->AddFile(L"", host, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(result.path, L"/HELLO.BIN");
    EXPECT_EQ(editor->AddFile(L"", File(L"hello.bin", 10), false).refusal,
              "name \"hello.bin\" does not fit: RT-11 names are upper case");
    ExpectFiles(disk, {{L"/HELLO.BIN", host.data}}, 25);
}

TEST(Rt11Editor, RefusalsSayWhy) {
    struct Case {
        std::string what;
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
        ASSERT_FALSE(editor->AddFile(L"", File(L"OLD.BIN", 1), false).Refused());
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
    for (const FileDate day : {FileDate{1971, 12, 31}, FileDate{2100, 1, 1}, FileDate{2026, 2, 30}}) {
        std::vector<std::uint8_t> disk = Blank(40);
        const EditResult result = CreateRt11Editor(disk, day)->AddFile(L"", File(L"A.BIN", 1), false);
        EXPECT_EQ(result.refusal, "the date " + FormatDate(day) + " does not fit RT-11's date word (1972 to 2099)");
    }
    // The last day it holds: age 3, year 31.
    std::vector<std::uint8_t> disk = Blank(40);
    ASSERT_FALSE(CreateRt11Editor(disk, {2099, 12, 31})->AddFile(L"", File(L"A.BIN", 1), false).Refused());
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 12), 3 << 14 | 12 << 10 | 31 << 5 | 31);
}

TEST(Rt11Editor, TentativeAndDoubledEntriesAreNotTouched) {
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
        EXPECT_EQ(CreateRt11Editor(disk, kToday)->Delete(L"/X").refusal, "/X does not exist");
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
        DiskBuilder built = Rt11Disk();
        c.damage(built);
        std::vector<std::uint8_t> disk = built.bytes();
        const std::vector<std::uint8_t> before = disk;
        auto editor = CreateRt11Editor(disk, kToday);
        EXPECT_EQ(editor->AddFile(L"", File(L"NEW.BIN", 1), false).refusal, c.refusal);
        EXPECT_EQ(editor->Delete(L"/A.BIN").refusal, c.refusal);
        EXPECT_EQ(disk, before);
    }
}

// --- Segments ---

// One-block files until the directory has no entry left: segment 1 splits into the
// unused segments 2, 3 and 4, and every file stays readable.
TEST(Rt11Editor, FullSegmentsSplitIntoUnusedOnesUntilNoneIsLeft) {
    std::vector<std::uint8_t> disk = Blank(1600);
    auto editor = CreateRt11Editor(disk, kToday);
    std::map<std::wstring, std::vector<std::uint8_t>> files;
    EditResult result;
    int n = 0;
    for (; n < 400; ++n) {
        const std::wstring name = L"F" + std::to_wstring(n);
        const FileToAdd file = File(name, 1 + n % 3, static_cast<std::uint8_t>(n));
        result = editor->AddFile(L"", file, false);
        if (result.Refused()) break;
        files[L"/" + name] = file.data;
    }
    EXPECT_EQ(result.refusal, "no room for \"F" + std::to_string(n) + "\": the directory's segment 4 is full (72 entries) and all 4 segments are in use");
    // Files added one after another fill each new segment from its middle: three
    // splits keep 36 entries each, and the last segment holds 71 files and the end of the disk.
    EXPECT_EQ(files.size(), 3u * 36 + 71);
    ExpectFiles(disk, files, 1600 - 14 - static_cast<std::int64_t>(files.size()));
    const DiskSnapshot snapshot = Snapshot(disk);
    EXPECT_EQ(snapshot.usage.slotsUsed, 4);
    EXPECT_EQ(le16(disk, kSegment1 + 4), 4);  // highest segment in use
}

TEST(Rt11Editor, ASplitLinksTheNewSegmentAfterTheFullOne) {
    // Segment 1 full of one-block files with an empty area in the middle, segment 2 after it.
    std::vector<Rt11Raw> entries;
    for (int i = 0; i < 72; ++i) entries.push_back(i == 10 ? Rt11Raw{01000, "", 20} : Rt11Raw{02000, "F" + std::to_string(i), 1});
    DiskBuilder built(200 * kBlock);
    Rt11Marks(built);
    Rt11Segment(built, 1, 2, 20, entries);
    Rt11Segment(built, 2, 0, 20 + 71 + 20, {{02000, "LAST", 3}, {01000, "", 200 - 114}});
    std::vector<std::uint8_t> disk = built.bytes();
    const DiskSnapshot before = Snapshot(disk);
    ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);

    auto editor = CreateRt11Editor(disk, kToday);
    const FileToAdd file = File(L"NEW.BIN", 5 * kBlock);
    ASSERT_FALSE(editor->AddFile(L"", file, false).Refused());
    // 1 -> 3 -> 2: entries 37-72 of segment 1 moved to segment 3, whose files start where entry 37's did.
    const std::size_t segment3 = kSegment1 + 4 * kBlock;
    EXPECT_EQ(le16(disk, kSegment1 + 2), 3);
    EXPECT_EQ(le16(disk, kSegment1 + 4), 3);
    EXPECT_EQ(le16(disk, segment3 + 2), 2);
    EXPECT_EQ(le16(disk, segment3 + 8), 20 + 35 + 20);
    EXPECT_EQ(le16(disk, kSegment1 + 10 + 37 * 14), 04000);
    EXPECT_EQ(editor->Plan()[0], "segment 3: new, entries 37-72 of segment 1 move there, its files from block 75, next segment 2");

    const DiskSnapshot after = Snapshot(disk);
    EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
    EXPECT_EQ(after.usage.slotsUsed, 3);
    EXPECT_EQ(after.entries.at(L"/NEW.BIN").item.startBlock, 30);
    EXPECT_EQ(after.entries.at(L"/NEW.BIN").data, file.data);
    for (const auto& [path, entry] : before.entries) {
        ASSERT_TRUE(after.entries.contains(path));
        EXPECT_EQ(after.entries.at(path).item.startBlock, entry.item.startBlock);
        EXPECT_EQ(after.entries.at(path).data, entry.data);
    }
}

// --- The real disk ---

TEST(Rt11Editor, AddingToTheRealDiskKeepsEveryOldFile) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "rt11v4_1.img";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    TempDir folder;
    const fs::path image = folder / "rt11.img";
    fs::copy_file(sample, image);
    std::string why;
    const auto before = TakeSnapshot(image.string(), why);
    ASSERT_TRUE(before) << why;
    ASSERT_TRUE(before->usage.Sound());

    // Into segment 2's empty areas, then into segment 1 after a delete there: a split.
    std::vector<std::uint8_t> disk = ReadImage(image);
    auto editor = CreateRt11Editor(disk, kToday);
    const FileToAdd small = File(L"SMALL.TXT", 1000);
    const FileToAdd large = File(L"LARGE.SAV", 25 * kBlock);
    ASSERT_FALSE(editor->AddFile(L"", small, false).Refused());
    ASSERT_FALSE(editor->Delete(L"/PIP.SAV").Refused());
    ASSERT_FALSE(editor->AddFile(L"", large, false).Refused());
    ASSERT_EQ(disk.size(), 819200u);
    WriteImage(image, disk);

    const auto after = TakeSnapshot(image.string(), why);
    ASSERT_TRUE(after) << why;
    EXPECT_TRUE(after->usage.Sound()) << Problems(after->usage);
    EXPECT_EQ(after->usage.slotsUsed, 3);
    EXPECT_EQ(after->usage.freeBlocks, *before->usage.freeBlocks - 2 - 25 + 30);
    EXPECT_EQ(after->entries.at(L"/SMALL.TXT").data, Padded(small.data));
    EXPECT_EQ(after->entries.at(L"/LARGE.SAV").data, large.data);
    EXPECT_EQ(after->entries.at(L"/LARGE.SAV").item.startBlock, before->entries.at(L"/PIP.SAV").item.startBlock);
    EXPECT_EQ(after->entries.size(), before->entries.size() + 1);
    for (const auto& [path, entry] : before->entries) {
        if (path == L"/PIP.SAV") continue;
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        ASSERT_TRUE(after->entries.contains(path));
        const CatalogItem& was = entry.item;
        const CatalogItem& is = after->entries.at(path).item;
        EXPECT_EQ(std::tie(is.attributes, is.length, is.startBlock, is.timestamp),
                  std::tie(was.attributes, was.length, was.startBlock, was.timestamp));
        EXPECT_EQ(after->entries.at(path).data, entry.data);
    }
    // The home block is never written.
    const std::vector<std::uint8_t> original = ReadImage(sample);
    EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + 2 * kBlock, original.begin()));
}

}  // namespace
}  // namespace volcat::test
