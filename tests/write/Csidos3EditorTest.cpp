// The CSIDOS3 editor: entries changed in place as CSIDOS 3.30 changes them, every
// change read back through the readers with the usage checks sound, and refusals.

#include "write/Csidos3Editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <set>

#include "image/ByteOrder.h"
#include "output/HostText.h"
#include "readers/CFlpCsidos3.h"
#include "support/CatalogueLayouts.h"
#include "support/DiskBuilder.h"
#include "support/EditedDisk.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;
// The date handed to every editor created in this file.
constexpr FileDate kToday{2026, 12, 17};

// One catalogue slot of 20 bytes as Disk writes it: byte 0 is the status, byte 1 the flags, bytes
// 2-12 the name, byte 13 the mode, then words at 14 (first block), 16 (address) and 18 (length).
struct Entry {
    std::uint8_t status;
    std::uint8_t flags;
    std::string name11;  // 8 + 3, as on the disk
    std::uint8_t mode;
    std::uint16_t first;
    std::uint16_t address;
    std::uint16_t length;
};

// The byte offset of a slot, counted from byte 02000 (block 2), where the catalogue lies;
// ChangedBlocks therefore reports a catalogue edit as block 2.
std::size_t At(int slot) { return 02000 + Csidos3SlotOffset(slot); }

// A disk of size blocks with entries from slot 0 and every data block full of
// bytes that are not 0, so that a zero fill and a block written shows.
std::vector<std::uint8_t> Disk(const std::vector<Entry>& entries, std::uint16_t size = 200) {
    // The header words are the ones MakeBlankCsidos3Disk writes, and blocks 3-9 get the same first
    // bytes, so the fixture reads as CSIDOS3.
    DiskBuilder disk(size * kDiskBlock);
    disk.word(02000, 2).word(02002, size).word(02004, 0123123).word(02006, 0123123).word(02010, 0123123);
    for (int block = 3; block < 10; ++block) disk.byte(block * kDiskBlock, static_cast<std::uint8_t>(block));
    // Data bytes run from 1 to 251 and are never 0; a zero pad written by the editor, or a block
    // it wrote, therefore shows up as a changed byte.
    for (std::size_t i = 10 * kDiskBlock; i < size * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i % 251 + 1));
    // Entries fill slots in order from slot 0; the first unwritten slot stays all zero and ends
    // the catalogue.
    for (int slot = 0; slot < static_cast<int>(entries.size()); ++slot) {
        const Entry& e = entries[static_cast<std::size_t>(slot)];
        disk.byte(At(slot), e.status).byte(At(slot) + 1, e.flags).text(At(slot) + 2, e.name11).byte(At(slot) + 13, e.mode)
            .word(At(slot) + 14, e.first).word(At(slot) + 16, e.address).word(At(slot) + 18, e.length);
    }
    // The image is size * 512 bytes, so with the default of 200 blocks every first block and
    // length in Entries lies inside the disk.
    return disk.bytes();
}

// 200 blocks: A.BIN 10+2; directory GAMES (1); OLD.TXT deleted 12+2; GAMES/B.BIN
// 14+1; a free area 15+3; C.BIN 18+1; a free area 19+5; D.OLD deleted 24+1; E.BIN
// 25+5; the free rest 30+170.
std::vector<Entry> Entries() {
    // Status 1 is the root, 2 is the directory GAMES (its byte 13 is 2), 255 a deleted file and
    // 254 a free area whose length is in blocks (mode 0200); the 2 + 3 + 5 + 1 + 170 = 181 free
    // blocks are what TheFixtureIsSound checks.
    return {
        {1, 0, "A       BIN", 0, 10, 01000, 1024},
        {1, 0, "GAMES", 2, 0, 0, 0},
        {255, 0, "OLD     TXT", 045, 12, 01000, 1000},
        {2, 0, "B       BIN", 0, 14, 01000, 100},
        {254, 0, "", 0200, 15, 0, 3},
        {1, 0200, "C       BIN", 0, 18, 01000, 512},
        {254, 0, "", 0200, 19, 0, 5},
        {255, 0, "D       OLD", 023, 24, 02000, 500},
        {1, 0, "E       BIN", 0, 25, 01000, 2560},
        {254, 0, "", 0200, 30, 0, 170},
    };
}

std::vector<std::uint8_t> Fixture() { return Disk(Entries()); }

// The bytes are seed + 7i + i/256 in a byte, so each 256-byte stretch differs from the one before:
// byte 0 is seed and byte 256 is seed + 1792 + 1, which wraps to seed + 1.
FileToAdd File(std::wstring name, std::size_t size, std::uint8_t seed = 1) {
    FileToAdd file;
    file.name = std::move(name);
    for (std::size_t i = 0; i < size; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7 + i / 256));
    return file;
}

// A slot's 20 bytes, compared whole so that a change to any field shows.
std::vector<std::uint8_t> Slot(const std::vector<std::uint8_t>& disk, int slot) {
    return {disk.begin() + static_cast<std::ptrdiff_t>(At(slot)), disk.begin() + static_cast<std::ptrdiff_t>(At(slot) + 20)};
}

// Encodes one Entry by writing it into slot 0 of a 20-block disk, so expected slots go through the
// same layout code as the fixture.
std::vector<std::uint8_t> Bytes(const Entry& e) { return Slot(Disk({e}, 20), 0); }

// The slots whose bytes differ between before and after.
std::set<int> ChangedSlots(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    std::set<int> changed;
    // All kCsidos3Slots slots are compared, including those past the catalogue's end, so a write
    // past the end is caught too.
    for (int slot = 0; slot < kCsidos3Slots; ++slot)
        if (Slot(before, slot) != Slot(after, slot)) changed.insert(slot);
    return changed;
}

// The blocks whose bytes differ, the catalogue's included.
std::set<std::int64_t> ChangedBlocks(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    std::set<std::int64_t> changed;
    // before and after have the same length, since the editor changes the image in place.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.insert(static_cast<std::int64_t>(i / kDiskBlock));
    return changed;
}

// The disk reads as CSIDOS3 with sound usage checks; answers the snapshot.
DiskSnapshot Sound(const std::vector<std::uint8_t>& disk) {
    // The checks are EXPECTs rather than ASSERTs, so a failure is recorded and the snapshot is
    // still returned for the checks that follow.
    DiskSnapshot snapshot = SnapshotOfBytes(disk);
    EXPECT_EQ(snapshot.osType, OS_CSIDOS3);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    return snapshot;
}

// Looks up the path the editor reports for the file.
void ExpectAdded(const DiskSnapshot& snapshot, const EditResult& result, const FileToAdd& file) {
    const auto found = snapshot.entries.find(result.path);
    ASSERT_NE(found, snapshot.entries.end()) << EncodeUtf8(result.path);
    // The listed length can exceed the file: 65025 bytes are listed as 128 blocks, 65536 bytes, so
    // the data read back is the file followed by 511 zeros.
    std::vector<std::uint8_t> want = file.data;
    want.resize(result.listedLength, 0);
    // The read must be complete, so every block of the file was found on the disk.
    EXPECT_TRUE(found->second.read.Complete());
    EXPECT_EQ(found->second.data, want);
    EXPECT_EQ(static_cast<std::uint32_t>(found->second.item.length), result.listedLength);
}

TEST(Csidos3Editor, TheFixtureIsSound) {
    // Reading B.BIN under /GAMES shows that status 2 ties an entry to the directory whose byte 13
    // is 2.
    const DiskSnapshot snapshot = Sound(Fixture());
    EXPECT_TRUE(snapshot.entries.contains(L"/GAMES/B.BIN"));
    EXPECT_EQ(snapshot.usage.freeBlocks, 2 + 3 + 5 + 1 + 170);
}

// "Init catalog" of CSIDOS's Disk Service on a disk of zeros, byte for byte.
TEST(Csidos3Editor, ABlankDiskIsTheDiskServicesOwn) {
    std::string refusal;
    // 1600 is the only size accepted.
    const auto disk = MakeBlankCsidos3Disk(1600, refusal);
    ASSERT_TRUE(disk) << refusal;
    // All zeros apart from the header words, the first byte of blocks 3-9 and a single free area
    // in slot 0, at byte 1036.
    std::vector<std::uint8_t> want(1600 * kDiskBlock, 0);
    for (const auto& [offset, word] : std::vector<std::pair<std::size_t, std::uint16_t>>{
             {02000, 2}, {02002, 1600}, {02004, 0123123}, {02006, 0123123}, {02010, 0123123},
             {1036 + 14, 10}, {1036 + 18, 1590}})
        putLe16(want, offset, word);
    want[1036] = 254;
    want[1036 + 13] = 0200;
    for (int block = 3; block < 10; ++block) want[block * kDiskBlock] = static_cast<std::uint8_t>(block);
    EXPECT_EQ(*disk, want);
    const DiskSnapshot snapshot = Sound(*disk);
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_EQ(snapshot.usage.freeBlocks, 1590);

    // Both smaller and larger sizes are refused, 1599 and 1601 included; the refusal quotes the
    // size asked for.
    for (const std::int64_t blocks : {400, 800, 1599, 1601}) {
        EXPECT_FALSE(MakeBlankCsidos3Disk(blocks, refusal));
        EXPECT_EQ(refusal, "a CSIDOS3 disk of " + std::to_string(blocks) +
                               " blocks cannot be made: CSIDOS's own blank disk was seen with 1600 blocks only");
    }
}

// Files of every size that matters onto a blank disk, one after another: each
// takes slot n and the first blocks of the free area, whose rest moves on into
// slot n + 1; 128 blocks and more keep their length in blocks.
TEST(Csidos3Editor, FilesOntoABlankDisk) {
    std::string refusal;
    std::vector<std::uint8_t> disk = *MakeBlankCsidos3Disk(1600, refusal);
    // One editor adds every file in turn onto the same image, so each case starts from the disk
    // the previous case left.
    auto editor = CreateCsidos3Editor(disk, kToday);
    // The blank disk's free area starts at block 10; first follows the free area's start as each
    // file takes blocks from its front.
    std::uint16_t first = 10;
    int slot = 0;
    struct Size {
        std::size_t bytes;
        std::uint16_t blocks;
        std::uint8_t mode;
        std::uint16_t lengthWord;
    };
    // The number of blocks is the byte count rounded up to whole 512-byte blocks: 513 bytes take
    // 2. 65024 = 127 * 512 is the largest file whose length is kept in bytes; 65025 needs 128
    // blocks, so it gets mode 0200 and a length word of 128, and 70000 bytes take 137 blocks.
    for (const Size& size : std::vector<Size>{{1, 1, 0, 1},
                                              {511, 1, 0, 511},
                                              {512, 1, 0, 512},
                                              {513, 2, 0, 513},
                                              {65024, 127, 0, 65024},
                                              {65025, 128, 0200, 128},
                                              {70000, 137, 0200, 137}}) {
        SCOPED_TRACE(size.bytes);
        const FileToAdd file = File(L"f" + std::to_wstring(size.bytes) + L".bin", size.bytes);
        const std::vector<std::uint8_t> before = disk;
        const EditResult result = editor->AddFile(L"/", file, false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        const std::string name = "f" + std::to_string(size.bytes);
        // The name part is padded with spaces to 8 characters and the extension follows; the
        // letter case is kept as given.
        EXPECT_EQ(Slot(disk, slot), Bytes({1, 0, name + std::string(8 - name.size(), ' ') + "bin", size.mode, first, 01000,
                                           size.lengthWord}));
        first = static_cast<std::uint16_t>(first + size.blocks);
        // What is left of the free area moves into the next slot, which until now ended the
        // catalogue.
        EXPECT_EQ(Slot(disk, slot + 1), Bytes({254, 0, "", 0200, first, 0, static_cast<std::uint16_t>(1600 - first)}));
        EXPECT_EQ(ChangedSlots(before, disk), (std::set<int>{slot, slot + 1}));
        // The listed length is blocks * 512 when the length is kept in blocks, and the byte count
        // otherwise.
        EXPECT_EQ(result.listedLength, size.mode ? size.blocks * 512u : size.bytes);
        if (size.bytes == 65025) {
            EXPECT_EQ(editor->Plan()[2 * static_cast<std::size_t>(slot)],
                      "slot 5: file f65025.bin in /, blocks 142-269 (128), address 001000, length 000200 blocks (it reads "
                      "back as 65536 bytes, the last block padded with zeros)");
        }
        ExpectAdded(Sound(disk), result, file);
        ++slot;
    }
}

// Where a file goes, as CSIDOS puts it: the first hole in slot order that holds
// it, deleted files and free areas alike; the rest joins the free area or deleted
// file that starts where the hole ends, else takes the catalogue's end.
TEST(Csidos3Editor, AFileTakesTheFirstHoleThatHoldsIt) {
    struct Case {
        std::string what;
        std::size_t bytes;
        // The slot the new file takes comes first in each map, which the block check below relies
        // on.
        std::map<int, Entry> slots;  // every slot that changes, as it ends up
    };
    // The holes in slot order are 12+2 (slot 2), 15+3 (slot 4), 19+5 (slot 6), 24+1 (slot 7) and
    // 30+170 (slot 9). 1000 bytes fill 2 blocks, 512 fill 1, 1100 fill 3, 2000 fill 4 and 3000
    // fill 6; each lands in the first of these holes that is large enough.
    const std::vector<Case> cases = {
        {"an exact hole, a deleted file", 1000, {{2, {1, 0, "new     bin", 0, 12, 01000, 1000}}}},
        {"a hole with a block left before a live file", 512,
         {{2, {1, 0, "new     bin", 0, 12, 01000, 512}}, {10, {254, 0, "", 0200, 13, 0, 1}}}},
        {"an exact free area after one too small", 1100, {{4, {1, 0, "new     bin", 0, 15, 01000, 1100}}}},
        {"a block left, joined with the deleted file after the hole", 2000,
         {{6, {1, 0, "new     bin", 0, 19, 01000, 2000}}, {7, {254, 0, "D       OLD", 0200, 23, 02000, 2}}}},
        {"several left, at the disk's end", 3000,
         {{9, {1, 0, "new     bin", 0, 30, 01000, 3000}}, {10, {254, 0, "", 0200, 36, 0, 164}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = Fixture();
        const std::vector<std::uint8_t> before = disk;
        const FileToAdd file = File(L"new.bin", c.bytes, 3);
        const EditResult result = CreateCsidos3Editor(disk, kToday)->AddFile(L"/", file, false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        std::set<int> slots;
        for (const auto& [slot, entry] : c.slots) {
            slots.insert(slot);
            EXPECT_EQ(Slot(disk, slot), Bytes(entry)) << "slot " << slot;
        }
        EXPECT_EQ(ChangedSlots(before, disk), slots);
        // The file's blocks and the catalogue's, nothing else; the last block's rest is 0.
        const Entry& placed = c.slots.begin()->second;
        // Rounded up to whole blocks, as the editor places them: 2000 bytes give 4.
        const std::int64_t blocks = (static_cast<std::int64_t>(c.bytes) + 511) / 512;
        // Block 2 holds the catalogue.
        std::set<std::int64_t> want = {2};
        for (std::int64_t b = placed.first; b < placed.first + blocks; ++b) want.insert(b);
        EXPECT_EQ(ChangedBlocks(before, disk), want);
        const DiskSnapshot after = Sound(disk);
        ExpectAdded(after, result, file);
        // Every entry of the fixture keeps its bytes, so filling a hole never touches a live
        // file's blocks.
        for (const auto& [path, entry] : Sound(before).entries) {
            ASSERT_TRUE(after.entries.contains(path)) << EncodeUtf8(path);
            EXPECT_EQ(after.entries.at(path).data, entry.data) << EncodeUtf8(path);
        }
    }
}

// CSIDOS writes a file over a deleted one and leaves its byte 1: a deleted
// protected file's 0200 stays, and the new file lists as protected.
TEST(Csidos3Editor, AHoleKeepsItsByteOne) {
    std::vector<Entry> entries = Entries();
    // Slot 2 is OLD.TXT, the first hole of 2 blocks, and now its byte 1 is 0200.
    entries[2].flags = 0200;
    std::vector<std::uint8_t> disk = Disk(entries);
    const EditResult result = CreateCsidos3Editor(disk, kToday)->AddFile(L"/", File(L"new.bin", 1000), false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // Byte 1 is written over from the old entry and not cleared, even though the file added asked
    // for no protection.
    EXPECT_EQ(Slot(disk, 2), Bytes({1, 0200, "new     bin", 0, 12, 01000, 1000}));
}

TEST(Csidos3Editor, IntoADirectoryWithPagesAndProtected) {
    std::vector<std::uint8_t> disk = Fixture();
    FileToAdd file = File(L"Game.z", 1000);
    // 0137 is the code for "7:6", written to byte 13 as the entry's mode.
    file.pages = Csidos3PageCode("7:6");
    file.protect = true;
    file.loadAddress = 040000;
    auto editor = CreateCsidos3Editor(disk, kToday);
    const EditResult result = editor->AddFile(L"/GAMES", file, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(result.path, L"/GAMES/Game.z");
    // Status 2 is GAMES's number. Add pads the extension after it ("z  "), and 1000 bytes take the
    // 2-block hole of OLD.TXT.
    EXPECT_EQ(Slot(disk, 2), Bytes({2, 0200, "Game    z  ", 0137, 12, 040000, 1000}));
    const DiskSnapshot snapshot = Sound(disk);
    ExpectAdded(snapshot, result, file);
    EXPECT_TRUE(snapshot.entries.at(L"/GAMES/Game.z").item.attributes & ATTR_PROTECTED);
    // The reader lists byte 13 as the item's timestamp, which is why it equals the page code.
    EXPECT_EQ(snapshot.entries.at(L"/GAMES/Game.z").item.timestamp, 0137);
    EXPECT_EQ(editor->Plan().front(),
              "slot 2: file Game.z in /GAMES, blocks 12-13 (2), address 040000, length 001750, pages 7:6, protected");
}

// Byte 13 bits 0-6 as SAVE writes them and the panel shows them back.
TEST(Csidos3Editor, PagesAsSaveWritesThem) {
    EXPECT_EQ(Csidos3PageCode("7:6"), 0137);  // basic11.bat of CSIDOS_330.DSK
    EXPECT_EQ(Csidos3PageCode("5-4"), 024);   // disco.tsn
    EXPECT_EQ(Csidos3PageCode("1-1"), 0);
    // Every code 0-0177 turns into text and back to the same code, so the two functions agree on
    // all 128 codes.
    for (unsigned code = 0; code < 0200; ++code) EXPECT_EQ(Csidos3PageCode(Csidos3Pages(static_cast<std::uint8_t>(code))), code);
    // Empty text, digits outside 1-7, other separators, a missing separator, extra digits, a
    // leading space and letters are all refused.
    for (const char* bad : {"", "8-1", "1-8", "1=2", "12", "1-23", " 1-2", "a:b"}) EXPECT_FALSE(Csidos3PageCode(bad)) << bad;
}

// The file replaced is deleted first, then the new one placed as any other; it
// keeps the old load address and pages unless others are given.
TEST(Csidos3Editor, OverwriteDeletesThenAdds) {
    std::vector<Entry> entries = Entries();
    // E.BIN in slot 8 gets a page code and a load address that the new file, given neither, must
    // keep.
    entries[8].mode = 024;
    entries[8].address = 030000;
    std::vector<std::uint8_t> disk = Disk(entries);
    // 3000 bytes need 6 blocks; the freed 25+5, the holes of slots 2, 4, 6 and 7, and the old
    // file's own room are all too small, so it goes to 30+170.
    const EditResult result = CreateCsidos3Editor(disk, kToday)->AddFile(L"/", File(L"E.BIN", 3000), true);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // Deleting changes only the status to 255; the rest of slot 8 stays as it was.
    EXPECT_EQ(Slot(disk, 8), Bytes({255, 0, "E       BIN", 024, 25, 030000, 2560}));
    EXPECT_EQ(Slot(disk, 9), Bytes({1, 0, "E       BIN", 024, 30, 030000, 3000}));
    EXPECT_EQ(Slot(disk, 10), Bytes({254, 0, "", 0200, 36, 0, 164}));
    Sound(disk);
}

TEST(Csidos3Editor, MakeADirectory) {
    std::vector<Entry> entries = Entries();
    // A deleted directory's number is given again.
    entries.push_back({202, 0, "OLDDIR", 8, 0, 0, 0});
    std::vector<std::uint8_t> disk = Disk(entries);
    const std::vector<std::uint8_t> before = disk;
    auto editor = CreateCsidos3Editor(disk, kToday);
    const EditResult result = editor->MakeDirectory(L"/GAMES/Sub");
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // Slot 11 is the first after the fixture's slots 0-10 (the appended OLDDIR took slot 10).
    // Status 2 puts Sub under GAMES, and byte 13 holds its new number 3.
    EXPECT_EQ(Slot(disk, 11), Bytes({2, 0, "Sub     ", 3, 0, 0, 0}));
    EXPECT_EQ(ChangedSlots(before, disk), std::set<int>{11});
    EXPECT_EQ(ChangedBlocks(before, disk), std::set<std::int64_t>{2});
    ASSERT_FALSE(editor->MakeDirectory(L"/Two").Refused());
    // A directory made in the root gets status 1 and the next number, 4.
    EXPECT_EQ(Slot(disk, 12), Bytes({1, 0, "Two     ", 4, 0, 0, 0}));
    // A file in Sub takes status 3, Sub's number, and the first hole, OLD.TXT's.
    ASSERT_FALSE(editor->AddFile(L"/GAMES/Sub", File(L"in.bin", 10), false).Refused());
    EXPECT_EQ(Slot(disk, 2), Bytes({3, 0, "in      bin", 0, 12, 01000, 10}));
    const DiskSnapshot snapshot = Sound(disk);
    EXPECT_TRUE(snapshot.entries.at(L"/GAMES/Sub").directory);
    EXPECT_TRUE(snapshot.entries.contains(L"/GAMES/Sub/in.bin"));
}

TEST(Csidos3Editor, DeleteChangesOnlyTheStatus) {
    std::vector<Entry> entries = Entries();
    // An empty directory: number 3, with nothing listed under it, so it may be deleted.
    entries.push_back({1, 0, "EMPTY", 3, 0, 0, 0});
    std::vector<std::uint8_t> disk = Disk(entries);
    const std::vector<std::uint8_t> before = disk;
    auto editor = CreateCsidos3Editor(disk, kToday);
    ASSERT_FALSE(editor->Delete(L"/A.BIN").Refused());
    ASSERT_FALSE(editor->Delete(L"/EMPTY").Refused());
    // Only the two status bytes change, both in block 2; the freed blocks are not cleared.
    EXPECT_EQ(ChangedSlots(before, disk), (std::set<int>{0, 10}));
    EXPECT_EQ(ChangedBlocks(before, disk), std::set<std::int64_t>{2});
    EXPECT_EQ(disk[At(0)], 255);
    // A deleted directory gets status 202, a deleted file 255.
    EXPECT_EQ(disk[At(10)], 202);
    EXPECT_EQ(editor->Plan(), (std::vector<std::string>{"slot 0: /A.BIN deleted, status 255, blocks 10-11 (2) free",
                                                        "slot 10: /EMPTY deleted, status 202"}));
    const DiskSnapshot snapshot = Sound(disk);
    EXPECT_FALSE(snapshot.entries.contains(L"/A.BIN"));
    EXPECT_FALSE(snapshot.entries.contains(L"/EMPTY"));
    // The room freed is taken again: the first hole in slot order.
    const FileToAdd file = File(L"again.bin", 1024, 9);
    const EditResult result = editor->AddFile(L"/", file, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // A.BIN's 2 blocks at 10 are now the first hole in slot order, and 1024 bytes fill them
    // exactly, in the same slot.
    EXPECT_EQ(Slot(disk, 0), Bytes({1, 0, "again   bin", 0, 10, 01000, 1024}));
    ExpectAdded(Sound(disk), result, file);
}

// The 200th slot would leave no end marker: at most 199 are used.
TEST(Csidos3Editor, OneSlotAlwaysEndsTheCatalogue) {
    for (const std::size_t used : {198u, 199u}) {
        SCOPED_TRACE(used);
        std::vector<Entry> entries = Entries();
        while (entries.size() < used) entries.push_back({202, 0, "GONE", 9, 0, 0, 0});
        std::vector<std::uint8_t> disk = Disk(entries);
        const std::vector<std::uint8_t> before = disk;
        // An exact fit needs no slot.
        EXPECT_FALSE(CreateCsidos3Editor(disk, kToday)->AddFile(L"/", File(L"x.bin", 1000), false).Refused());
        disk = before;
        // 10 bytes take 1 of OLD.TXT's 2 blocks, and the block left over needs a new slot.
        const EditResult split = CreateCsidos3Editor(disk, kToday)->AddFile(L"/", File(L"x.bin", 10), false);
        // disk is reset to before inside the call, so each edit starts from the same image; after
        // this line disk holds only the directory's edit, which Sound checks below.
        const EditResult made = CreateCsidos3Editor(disk = before, kToday)->MakeDirectory(L"/D");
        // With 198 used, slot 198 takes the new entry and slot 199 still ends the catalogue; with
        // 199 used, the only free slot must stay the end.
        if (used == 198) {
            EXPECT_FALSE(split.Refused()) << split.refusal;
            EXPECT_FALSE(made.Refused()) << made.refusal;
            Sound(disk);
        } else {
            const std::string noSlot = "no catalogue slot: CSIDOS3 keeps 200 entries and one of them must end the catalogue";
            EXPECT_EQ(split.refusal, noSlot);
            EXPECT_EQ(made.refusal, noSlot);
        }
    }
}

TEST(Csidos3Editor, Refusals) {
    struct Case {
        std::string what;
        std::function<void(std::vector<Entry>&)> change;
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    // add builds an edit that adds a file of the given size, so a case table can hold it beside
    // the refusal it should produce.
    const auto add = [](std::wstring directory, std::wstring name, std::size_t bytes, bool overwrite = false) {
        return [=](DiskEditor& editor) { return editor.AddFile(directory, File(name, bytes), overwrite); };
    };
    const auto none = [](std::vector<Entry>&) {};
    const std::vector<Case> cases = {
        {"no room", none, add(L"/", L"big.bin", 171 * 512), "no room for \"big.bin\": it needs 171 blocks, the largest free area holds 170"},
        {"an empty file", none, add(L"/", L"e.bin", 0), "the file is empty: how CSIDOS keeps a file of 0 bytes is not known"},
        {"a long name", none, add(L"/", L"abcdefghi.bin", 1), "name \"abcdefghi.bin\" does not fit: CSIDOS3 names are 8 characters and an extension of 3"},
        {"a long extension", none, add(L"/", L"a.text", 1), "name \"a.text\" does not fit: CSIDOS3 names are 8 characters and an extension of 3"},
        {"a last dot", none, add(L"/", L"a.", 1), "name \"a.\" does not fit: CSIDOS3 would list it as \"a\""},
        {"a leading space", none, add(L"/", L" a", 1), "name \" a\" does not fit: CSIDOS3 would list it as \"a\""},
        {"a slash", none, [](DiskEditor& e) { return e.AddFile(L"/", File(L"a/b", 1), false); },
         "name \"a/b\" does not fit: \"/\" separates the names of a path"},
        {"exists", none, add(L"/", L"A.BIN", 1), "/A.BIN exists (--overwrite replaces it)"},
        {"another case", none, add(L"/", L"a.bin", 1),
         "/a.bin differs from /A.BIN only in letter case: whether CSIDOS tells them apart is not known"},
        {"protected", none, add(L"/", L"C.BIN", 1, true), "/C.BIN is protected"},
        {"a directory", none, add(L"/", L"GAMES", 1, true), "/GAMES is a directory"},
        {"no such directory", none, add(L"/NONE", L"x", 1), "/NONE does not exist"},
        {"into a file", none, add(L"/A.BIN", L"x", 1), "/A.BIN is not a directory"},
        {"delete protected", none, [](DiskEditor& e) { return e.Delete(L"/C.BIN"); }, "/C.BIN is protected"},
        {"delete a directory with entries", none, [](DiskEditor& e) { return e.Delete(L"/GAMES"); }, "/GAMES is not empty"},
        {"delete what is not there", none, [](DiskEditor& e) { return e.Delete(L"/OLD.TXT"); }, "/OLD.TXT does not exist"},
        {"delete the root", none, [](DiskEditor& e) { return e.Delete(L"/"); }, "the root cannot be deleted"},
        {"mkdir exists", none, [](DiskEditor& e) { return e.MakeDirectory(L"/GAMES"); }, "/GAMES exists"},
        {"mkdir a long name", none, [](DiskEditor& e) { return e.MakeDirectory(L"/abcdefghi"); },
         "name \"abcdefghi\" does not fit: CSIDOS3 directory names are at most 8 characters"},
        {"no directory number", [](std::vector<Entry>& e) { e[1].mode = 200; }, [](DiskEditor& e) { return e.MakeDirectory(L"/N"); },
         "no directory number left: the highest in use is 199, and CSIDOS3 numbers directories up to 199"},
        {"two directories of a number", [](std::vector<Entry>& e) { e.push_back({1, 0, "TWIN", 2, 0, 0, 0}); },
         add(L"/", L"x", 1), "the catalogue numbers two directories 1: refused"},
        {"a gap", [](std::vector<Entry>& e) { e[4].length = 2; }, add(L"/", L"x", 1),
         "the catalogue does not cover blocks 10-199 exactly once with its files and free areas: refused"},
        {"an overlap", [](std::vector<Entry>& e) { e[4].length = 4; }, add(L"/", L"x", 1),
         "the catalogue does not cover blocks 10-199 exactly once with its files and free areas: refused"},
        {"a deleted file past the disk", [](std::vector<Entry>& e) { e.push_back({255, 0, "FAR     TXT", 0, 12336, 01000, 100}); }, add(L"/", L"x", 1),
         "the catalogue does not cover blocks 10-199 exactly once with its files and free areas: refused"},
        {"stale bytes at the end", [](std::vector<Entry>& e) { e.push_back({0, 0, "STALE", 0, 0, 0, 0}); },
         [](DiskEditor& e) { return e.MakeDirectory(L"/N"); },
         "slot 10, the catalogue's end, holds bytes other than 0: what CSIDOS writes over them is not known"},
        {"an entry after the end", [](std::vector<Entry>& e) { e.push_back({0, 0, "", 0, 0, 0, 0}); e.push_back({1, 0, "LOST", 0, 0, 0, 0}); },
         [](DiskEditor& e) { return e.MakeDirectory(L"/N"); },
         "slot 11 after the catalogue's end has status 1: an entry at the end would join it to the catalogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = Entries();
        // Each case changes the fixture's entries, if at all, before the disk is built.
        c.change(entries);
        std::vector<std::uint8_t> disk = Disk(entries);
        auto editor = CreateCsidos3Editor(disk, kToday);
        EXPECT_EQ(c.edit(*editor).refusal, c.refusal);
    }
    // Every slot in use: no end marker.
    std::vector<Entry> entries = Entries();
    while (entries.size() < 200) entries.push_back({202, 0, "GONE", 9, 0, 0, 0});
    std::vector<std::uint8_t> disk = Disk(entries);
    EXPECT_EQ(CreateCsidos3Editor(disk, kToday)->MakeDirectory(L"/N").refusal,
              "the catalogue has no end: all 200 slots are in use: refused");
}

// A rename as CSIDOS's own rewrites only the name bytes of the entry: a file's
// name padded to 8 and its extension to 3 with the spaces before it; a
// directory's 8 bytes, bytes 10-12 left, what it holds following it.
TEST(Csidos3Editor, RenameChangesOnlyTheName) {
    struct Case {
        std::wstring path;
        std::wstring name;
        int slot;
        std::string name11;
        std::set<std::wstring> renamed;  // before, then after
    };
    // Rename writes the extension right-aligned in its 3 bytes ("  c"), unlike add, which pads
    // after it ("z  ").
    const std::vector<Case> cases = {
        {L"/A.BIN", L"new.c", 0, "new       c", {L"/A.BIN", L"/new.c"}},
        {L"/A.BIN", L"noext", 0, "noext      ", {L"/A.BIN", L"/noext"}},
        {L"/A.BIN", L"a.bin", 0, "a       bin", {L"/A.BIN", L"/a.bin"}},
        // Protection guards a file against deletion only: its byte 1 stays.
        {L"/C.BIN", L"prot.tx", 5, "prot     tx", {L"/C.BIN", L"/prot.tx"}},
        {L"/GAMES/B.BIN", L"b2.bin", 3, "b2      bin", {L"/GAMES/B.BIN", L"/GAMES/b2.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodeUtf8(c.name));
        std::vector<std::uint8_t> disk = Fixture();
        const std::vector<std::uint8_t> before = disk;
        const DiskSnapshot old = Sound(disk);
        // The directory part of the path; the root's files give an empty string, which the call
        // below replaces with "/".
        const std::wstring directory = c.path.substr(0, c.path.rfind(L'/'));
        auto editor = CreateCsidos3Editor(disk, kToday);
        const EditResult result = editor->Move(c.path, directory.empty() ? L"/" : directory, c.name);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        const std::wstring renamed = directory + L"/" + c.name;
        EXPECT_EQ(result.path, renamed);
        EXPECT_EQ(result.moved, (std::vector<std::pair<std::wstring, std::wstring>>{{c.path, renamed}}));
        // The expected slot is the old one with only bytes 2-12 replaced, so every other byte must
        // be unchanged.
        std::vector<std::uint8_t> want = Slot(before, c.slot);
        std::copy(c.name11.begin(), c.name11.end(), want.begin() + 2);
        EXPECT_EQ(Slot(disk, c.slot), want);
        EXPECT_EQ(ChangedSlots(before, disk), std::set<int>{c.slot});
        EXPECT_EQ(ChangedBlocks(before, disk), std::set<std::int64_t>{2});
        const DiskSnapshot now = Sound(disk);
        // Every other entry is expected to be kept, the renamed path being the one exception.
        ExpectKept(old, now, {c.path});
        ASSERT_TRUE(now.entries.contains(renamed));
        EXPECT_EQ(now.entries.at(renamed).data, old.entries.at(c.path).data);
        EXPECT_EQ(now.entries.at(renamed).item.attributes, old.entries.at(c.path).item.attributes);
    }
    std::vector<std::uint8_t> disk = Fixture();
    const std::vector<std::uint8_t> before = disk;
    const DiskSnapshot old = Sound(disk);
    auto editor = CreateCsidos3Editor(disk, kToday);
    // Renaming a directory changes no status byte; its entries follow because they refer to its
    // number, 2.
    const EditResult result = editor->Move(L"/GAMES", L"/", L"TOOLS");
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // Only the 8 name bytes are written; bytes 10-12, zero in the fixture, are left as they were.
    EXPECT_EQ(Slot(disk, 1), Bytes({1, 0, "TOOLS   ", 2, 0, 0, 0}));
    EXPECT_EQ(ChangedSlots(before, disk), std::set<int>{1});
    EXPECT_EQ(editor->Plan(), std::vector<std::string>{"slot 1: /GAMES renamed \"TOOLS\", name bytes 2-9"});
    const DiskSnapshot now = Sound(disk);
    EXPECT_EQ(now.entries.at(L"/TOOLS/B.BIN").data, old.entries.at(L"/GAMES/B.BIN").data);
    EXPECT_FALSE(now.entries.contains(L"/GAMES"));
}

// БЛОК.РЕД toggles bit 7 of byte 1 and keeps its other bits; a mark already as
// asked changes nothing.
TEST(Csidos3Editor, ProtectAndUnprotect) {
    struct Case {
        std::wstring path;
        bool on;
        std::uint8_t flagsBefore;
        std::uint8_t flagsAfter;
        std::string plan;
    };
    // Only bit 7 of byte 1 changes: 0201 unprotected gives 01, and 01 protected gives 0201. A mark
    // that is already as asked leaves the disk as it was and gives a plan line saying so.
    const std::vector<Case> cases = {
        {L"/A.BIN", true, 0, 0200, "slot 0: /A.BIN protected, byte 1 0200"},
        {L"/A.BIN", false, 0200, 0, "slot 0: /A.BIN unprotected, byte 1 0"},
        {L"/A.BIN", false, 0201, 01, "slot 0: /A.BIN unprotected, byte 1 01"},
        {L"/A.BIN", true, 01, 0201, "slot 0: /A.BIN protected, byte 1 0201"},
        {L"/A.BIN", true, 0200, 0200, "/A.BIN is protected already: nothing changes"},
        {L"/A.BIN", false, 0, 0, "/A.BIN is unprotected already: nothing changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        std::vector<Entry> entries = Entries();
        entries[0].flags = c.flagsBefore;
        std::vector<std::uint8_t> disk = Disk(entries);
        const std::vector<std::uint8_t> before = disk;
        auto editor = CreateCsidos3Editor(disk, kToday);
        const EditResult result = editor->SetMark(c.path, FileMark::kProtected, c.on);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        EXPECT_EQ(result.path, c.path);
        EXPECT_EQ(editor->Plan(), std::vector<std::string>{c.plan});
        std::vector<std::uint8_t> want = before;
        // The whole image is compared, so any write other than byte 1 of slot 0 fails.
        want[At(0) + 1] = c.flagsAfter;
        EXPECT_EQ(disk, want);
        const DiskSnapshot snapshot = Sound(disk);
        EXPECT_EQ((snapshot.entries.at(c.path).item.attributes & ATTR_PROTECTED) != 0, c.on);
    }
    // Unprotected, the file can be deleted.
    std::vector<std::uint8_t> disk = Fixture();
    auto editor = CreateCsidos3Editor(disk, kToday);
    // Delete refuses while byte 1's bit 7 is set, and succeeds once SetMark clears it.
    EXPECT_EQ(editor->Delete(L"/C.BIN").refusal, "/C.BIN is protected");
    ASSERT_FALSE(editor->SetMark(L"/C.BIN", FileMark::kProtected, false).Refused());
    EXPECT_FALSE(editor->Delete(L"/C.BIN").Refused());
}

TEST(Csidos3Editor, FindsWhatTheListingLists) {
    std::vector<std::uint8_t> disk = Fixture();
    auto editor = CreateCsidos3Editor(disk, kToday);
    // The empty path and a trailing slash both resolve to the cleaned path. Deleted entries are
    // not found, B.BIN is found only under /GAMES, and a path through a file or a missing
    // directory finds nothing.
    const std::vector<std::pair<std::wstring, std::optional<FoundEntry>>> cases = {
        {L"/", FoundEntry{L"/", true}},
        {L"", FoundEntry{L"/", true}},
        {L"/GAMES", FoundEntry{L"/GAMES", true}},
        {L"/GAMES/", FoundEntry{L"/GAMES", true}},
        {L"/GAMES/B.BIN", FoundEntry{L"/GAMES/B.BIN", false}},
        {L"/C.BIN", FoundEntry{L"/C.BIN", false}},
        {L"/OLD.TXT", std::nullopt},  // deleted
        {L"/B.BIN", std::nullopt},
        {L"/A.BIN/X", std::nullopt},
        {L"/NONE/X", std::nullopt},
    };
    for (const auto& [path, want] : cases) {
        SCOPED_TRACE(EncodeUtf8(path));
        const auto found = editor->Find(path);
        ASSERT_EQ(found.has_value(), want.has_value());
        if (!found) continue;
        EXPECT_EQ(found->path, want->path);
        EXPECT_EQ(found->directory, want->directory);
    }
    // A directory made is found at once.
    ASSERT_FALSE(editor->MakeDirectory(L"/GAMES/NEW").Refused());
    // Find sees the catalogue as the editor has changed it, without the disk being read again.
    ASSERT_TRUE(editor->Find(L"/GAMES/NEW"));
    EXPECT_TRUE(editor->Find(L"/GAMES/NEW")->directory);
}

TEST(Csidos3Editor, MoveMarkAndSqueezeRefusals) {
    struct Case {
        std::string what;
        std::function<EditResult(DiskEditor&)> edit;
        std::string refusal;
    };
    // move builds a Move edit for the case table, in the same way add does above.
    const auto move = [](std::wstring path, std::wstring into, std::wstring name) {
        return [=](DiskEditor& editor) { return editor.Move(path, into, name); };
    };
    const std::vector<Case> cases = {
        {"another directory", move(L"/A.BIN", L"/GAMES", L"A.BIN"),
         "CSIDOS3 cannot move /A.BIN to /GAMES in place: CSIDOS moves an entry to another directory by copying it and "
         "deleting the old one"},
        {"a file out of its directory", move(L"/GAMES/B.BIN", L"/", L"B.BIN"),
         "CSIDOS3 cannot move /GAMES/B.BIN to / in place: CSIDOS moves an entry to another directory by copying it and "
         "deleting the old one"},
        {"the same name", move(L"/A.BIN", L"/", L"A.BIN"), "/A.BIN is already named so"},
        {"a name that exists", move(L"/A.BIN", L"/", L"E.BIN"), "/E.BIN exists"},
        {"another case of another entry", move(L"/A.BIN", L"/", L"e.bin"),
         "/e.bin differs from /E.BIN only in letter case: whether CSIDOS tells them apart is not known"},
        {"a long name", move(L"/A.BIN", L"/", L"abcdefghi.bin"),
         "name \"abcdefghi.bin\" does not fit: CSIDOS3 names are 8 characters and an extension of 3"},
        {"a long directory name", move(L"/GAMES", L"/", L"abcdefghi"),
         "name \"abcdefghi\" does not fit: CSIDOS3 directory names are at most 8 characters"},
        {"a name that is no BK text", move(L"/A.BIN", L"/", L"a\u20AC"),
         "name \"a\u20AC\" does not fit: \"\u20AC\" is not a BK character"},
        {"a slash", move(L"/A.BIN", L"/", L"a/b"), "name \"a/b\" does not fit: \"/\" separates the names of a path"},
        {"nothing there", move(L"/OLD.TXT", L"/", L"x"), "/OLD.TXT does not exist"},
        {"no such directory", move(L"/A.BIN", L"/NONE", L"x"), "/NONE does not exist"},
        {"the root", move(L"/", L"/", L"x"), "the root cannot be renamed"},
        {"hidden", [](DiskEditor& e) { return e.SetMark(L"/A.BIN", FileMark::kHidden, true); },
         "CSIDOS3 cannot hide a file: it has no such mark"},
        {"a directory protected", [](DiskEditor& e) { return e.SetMark(L"/GAMES", FileMark::kProtected, true); },
         "/GAMES is a directory: CSIDOS protects files only, its protect key leaves a directory"},
        {"a mark on nothing", [](DiskEditor& e) { return e.SetMark(L"/D.OLD", FileMark::kProtected, true); },
         "/D.OLD does not exist"},
        {"squeeze", [](DiskEditor& e) { return e.Squeeze(); },
         "CSIDOS3 cannot be squeezed: CSIDOS never moves a slot or a file, it takes holes again in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = Fixture();
        auto editor = CreateCsidos3Editor(disk, kToday);
        EXPECT_EQ(c.edit(*editor).refusal, c.refusal);
    }
}

// The real disk takes a file; every old item and its bytes stay.
TEST(Csidos3Editor, TheSampleDiskKeepsEverything) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "CSIDOS_330.DSK";
    // Without the sample file the test is skipped, not failed.
    if (!fs::exists(sample)) GTEST_SKIP() << "no sample";
    std::ifstream in(sample, std::ios::binary);
    std::vector<std::uint8_t> disk{std::istreambuf_iterator<char>(in), {}};
    const DiskSnapshot before = Sound(disk);
    const FileToAdd file = File(L"new.bin", 2000);
    // 2000 bytes need 4 blocks, placed by the same first-hole rule as on the fixture.
    const EditResult result = CreateCsidos3Editor(disk, kToday)->AddFile(L"/", file, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    const DiskSnapshot after = Sound(disk);
    ExpectAdded(after, result, file);
    // Exactly one entry is added, and every old entry keeps both its item fields and its bytes.
    EXPECT_EQ(after.entries.size(), before.entries.size() + 1);
    for (const auto& [path, entry] : before.entries) {
        ASSERT_TRUE(after.entries.contains(path)) << EncodeUtf8(path);
        EXPECT_EQ(after.entries.at(path).item, entry.item) << EncodeUtf8(path);
        EXPECT_EQ(after.entries.at(path).data, entry.data) << EncodeUtf8(path);
    }
}

}  // namespace
}  // namespace volcat::test
