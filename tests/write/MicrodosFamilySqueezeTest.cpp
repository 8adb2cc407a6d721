// Squeezing MKDOS, AO-DOS and NORD disks: the same layouts in each format, the
// catalogue after the squeeze slot by slot, every entry's item and bytes as they
// were, the change passing the verification a real change passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/ByteOrder.h"
#include "output/HostText.h"
#include "support/EditedDisk.h"
#include "support/NordDisks.h"
#include "support/SqueezeCheck.h"
#include "support/UsageDisks.h"
#include "write/EditorFactory.h"

namespace volcat::test {
namespace {

// Builds the same catalogue layout as an MKDOS, AO-DOS or NORD disk, squeezes it through the
// editor that CreateEditor returns for that format, and checks the bytes that result. Build turns
// a list of Items into entries through Record, gives every data block a byte pattern of its own,
// and writes the format's marks and catalogue. The tests read slots back through First, Blocks and
// NameAt, which share the slot geometry of kSlot0 and kEntry. Each squeeze is judged against a
// snapshot taken before it: SqueezeFault, the usage checks, and every entry's item (its start
// block aside) and data bytes. Refusals are checked by their exact text, and the plan by its
// lines.
constexpr std::size_t kSlot0 = 0500;
// Slot n starts at 320 + 24n, so slot 5 starts at byte 440. The readers below take the status at
// +0, the name from +2 for 14 bytes, the first block at +020 and the block count at +022.
constexpr std::size_t kEntry = 24;
// The catalogue is blocks 0-9. Build fills its unused slots up to here, and on AO-DOS and NORD the
// test expects the next ten blocks to hold a copy of it.
constexpr std::size_t kCatalogue = 10 * kDiskBlock;
// Data starts at block 20 in every layout here: Build's running position starts there, and an
// AO-DOS directory's first-block word holds it.
constexpr std::uint16_t kFirstData = 20;

// What a layout is made of, written in each format's own way.
enum class Kind { kFile, kFree, kDirectory, kBad, kLogicalDisk, kTail };

// One row of a layout in format-neutral terms, which Record turns into the format's own entry. An
// item with blocks 0, such as a directory or the tail, leaves Build's running position where it
// was.
struct Item {
    Kind kind = Kind::kFile;
    std::wstring name;
    std::uint16_t first = 0;
    std::uint16_t blocks = 0;
    std::uint8_t directory = 0;  // a file's directory, a directory's own number
};

Item F(std::wstring name, std::uint16_t first, std::uint16_t blocks, std::uint8_t directory = 0) {
    return {Kind::kFile, std::move(name), first, blocks, directory};
}
// A free area is named OLD so the expected slots can recognise it; for NORD, Record ignores the
// name.
Item Hole(std::uint16_t first, std::uint16_t blocks) { return {Kind::kFree, L"OLD", first, blocks, 0}; }
// The number goes in directory. First and blocks stay 0 because Record places a directory by each
// format's own rule.
Item Dir(std::uint8_t number, std::wstring name) { return {Kind::kDirectory, std::move(name), 0, 0, number}; }
Item Bad(std::uint16_t first, std::uint16_t blocks) { return {Kind::kBad, L"BAD", first, blocks, 0}; }
// Blocks 0 here: Record gives an MKDOS or AO-DOS tail size - first blocks, and NORD its own tail
// record.
Item Tail(std::uint16_t first) { return {Kind::kTail, L"", first, 0, 0}; }

struct Format {
    OsType os;
    const char* name;
};
const Format kMkdos{OS_MKDOS, "MKDOS"};
const Format kAodos{OS_AODOS, "AO-DOS"};
const Format kNord{OS_NORD, "NORD"};

// Maps one Item to the format's entry. size is used only for a tail, and position (the end of the
// previous extent) only for an MKDOS or NORD directory. A file's length is blocks * 512 - 100, so
// a 10-block file holds 5020 bytes and its last block is only partly filled. Status values differ
// by format: a bad-block entry is 02 on NORD and 0200 elsewhere, and a logical disk is 0 on NORD
// and 02 elsewhere.
MicrodosRecord Record(const Format& format, const Item& item, std::uint16_t size, std::uint16_t position) {
    switch (item.kind) {
    case Kind::kFile:
        return {0, item.directory, item.name, item.first, item.blocks, 01000,
                static_cast<std::uint16_t>(item.blocks * 512 - 100)};
    case Kind::kFree:
        if (format.os == OS_NORD) return NordFreeArea(item.first, item.blocks, 01000, 01000);
        return {kFreeEntry, kFreeEntry, item.name, item.first, item.blocks, 0, 0};
    case Kind::kDirectory:
        // An AO-DOS directory carries its number in the status byte, and its first-block word is
        // block 20 whatever precedes it.
        if (format.os == OS_AODOS) return {item.directory, 0, item.name, kFirstData, 0, 0, 0};
        if (format.os == OS_NORD) return NordDirectory(item.directory, 0, item.name, position);
        // MKDOS marks a directory both by its status and by a leading ■ in its name. It sits at
        // the end of the previous extent: after Hole(30, 5) that is block 35.
        return {MarkedDirectory(item.directory, 0, item.name).status, 0, L"\u25A0" + item.name, position, 0, 0, 0};
    case Kind::kBad:
        return {static_cast<std::uint8_t>(format.os == OS_NORD ? 02 : 0200), 0, item.name, item.first, item.blocks, 0,
                0};
    case Kind::kLogicalDisk:
        if (format.os == OS_NORD) return {0, 0, item.name, item.first, item.blocks, 0, 0};
        return {02, 0, item.name, item.first, item.blocks, 0, 0};
    case Kind::kTail:
        if (format.os == OS_NORD) return NordTail(item.first);
        // AO-DOS writes its tail as a free entry, MKDOS as status 0 with an empty name. Both hold
        // the rest of the disk, so Tail(55) on 100 blocks gets 45.
        if (format.os == OS_AODOS)
            return {kFreeEntry, kFreeEntry, L"", item.first, static_cast<std::uint16_t>(size - item.first), 0, 0};
        return {0, 0, L"", item.first, static_cast<std::uint16_t>(size - item.first), 0, 0};
    }
    // Reached only for a Kind value outside the enum.
    return {};
}

// The layout (its last item the tail) on a disk of size blocks whose data blocks
// each hold bytes of their own, words 030 and 032 as the format keeps them.
std::vector<std::uint8_t> Build(const Format& format, const std::vector<Item>& layout, std::uint16_t size) {
    std::vector<MicrodosRecord> records;
    // position follows the end of the latest extent. It places MKDOS and NORD directories and
    // becomes AO-DOS word 032.
    std::uint16_t position = kFirstData;
    // counted becomes the entry count the catalogue is written with: every item before the tail
    // except an MKDOS free area. The first squeeze case therefore counts 4 on MKDOS and 6 on the
    // others.
    int counted = 0;
    // used becomes MKDOS word 032: the 20 system blocks plus every extent except free areas and
    // directories. The first case gives 20 + 10 + 15 + 2 = 47.
    int used = kFirstData;
    for (const Item& item : layout) {
        records.push_back(Record(format, item, size, position));
        // Free areas move position too, so a directory right after Hole(30, 5) gets block 35, not
        // 30.
        if (item.blocks > 0) position = static_cast<std::uint16_t>(item.first + item.blocks);
        // The tail is recorded but neither counted nor added to used, and items after it are
        // ignored.
        if (item.kind == Kind::kTail) break;
        if (item.kind != Kind::kFree || format.os != OS_MKDOS) ++counted;
        if (item.kind != Kind::kFree && item.kind != Kind::kDirectory) used += item.blocks;
    }
    DiskBuilder disk(static_cast<std::size_t>(size) * kDiskBlock);
    // Every data block gets a different pattern (block*7 + i*13 + i/256). Data read at a new start
    // block therefore matches the old data only if the right blocks were moved.
    for (std::size_t block = kFirstData; block < size; ++block)
        for (std::size_t i = 0; i < kDiskBlock; ++i)
            disk.byte(block * kDiskBlock + i, static_cast<std::uint8_t>(block * 7 + i * 13 + (i >> 8)));
    // NORD's catalogue is written entirely by NordCatalogue, given the records, the disk size and
    // first data block 20.
    if (format.os == OS_NORD) return NordCatalogue(disk, records, size, kFirstData).bytes();
    if (format.os == OS_MKDOS) {
        // MKDOS words: 032 is the blocks used, 0466 the disk size, and 0470 the first data block.
        MkdosMarks(disk).word(032, static_cast<std::uint16_t>(used)).word(0466, size).word(0470, kFirstData);
        MicrodosCatalog(disk, static_cast<std::uint16_t>(counted), records);
        // Zero every slot after the last record to the end of blocks 0-9, matching the test's
        // expectation that MKDOS slots after the tail hold zeros.
        disk.fill(kSlot0 + kEntry * records.size(), kCatalogue - kSlot0 - kEntry * records.size(), 0);
        return disk.bytes();
    }
    // On AO-DOS, word 032 is the end of the extents (the tail's first block), not a count of used
    // blocks.
    AodosMarks(disk).word(032, position).word(0466, size);
    MicrodosCatalog(disk, static_cast<std::uint16_t>(counted), records);
    // AO-DOS's unused slots get 0366, which the test expects again after the squeeze.
    // MirrorCatalogue then makes the copy of blocks 0-9 that the first test compares.
    disk.fill(kSlot0 + kEntry * records.size(), kCatalogue - kSlot0 - kEntry * records.size(), 0366);
    return MirrorCatalogue(disk).bytes();
}

// First, Blocks and NameAt read a slot straight from the image bytes, independently of the readers
// behind the snapshots.
std::uint16_t First(const std::vector<std::uint8_t>& disk, std::size_t slot) {
    return le16(disk, kSlot0 + kEntry * slot + 020);
}
std::uint16_t Blocks(const std::vector<std::uint8_t>& disk, std::size_t slot) {
    return le16(disk, kSlot0 + kEntry * slot + 022);
}
// Reads up to 14 name bytes, skipping a leading 0177 and stopping at the first NUL or space. An
// MKDOS directory stored with that leading byte therefore reads without it, and a tail with a
// zeroed name reads as empty.
std::wstring NameAt(const std::vector<std::uint8_t>& disk, std::size_t slot) {
    std::wstring name;
    for (std::size_t i = 0; i < 14; ++i) {
        const std::uint8_t c = disk[kSlot0 + kEntry * slot + 2 + i];
        if (c == 0177 && i == 0) continue;
        if (c == 0 || c == ' ') break;
        name += static_cast<wchar_t>(c);
    }
    return name;
}

// The catalogue after a squeeze, slot by slot: the name, first block and blocks
// of each entry through the tail (the tail's blocks where the format keeps them).
struct Slot {
    std::wstring name;
    std::uint16_t first;
    std::uint16_t blocks;
};

// One layout, run on each of its formats. after lists the expected slots from 0 through the tail.
// freeAreas is the count the usage gives afterwards, with the tail counted: the first case expects
// 1 when only the tail is left.
struct SqueezeCase {
    std::string what;
    std::vector<Format> formats;
    std::vector<Item> layout;
    std::uint16_t size;
    std::vector<Slot> after;  // the tail last
    std::int64_t freeAreas;
};

// One squeeze through a fresh editor that edits disk in place. The date passed is fixed.
EditResult Squeeze(const Format& format, std::vector<std::uint8_t>& disk) {
    auto editor = CreateEditor(format.os, disk, FileDate{2026, 12, 18});
    EXPECT_TRUE(editor);
    return editor->Squeeze();
}

// Like Squeeze, but also returns the editor's Plan after the change and stores the outcome in
// result.
std::vector<std::string> PlanOfSqueeze(const Format& format, std::vector<std::uint8_t>& disk, EditResult& result) {
    auto editor = CreateEditor(format.os, disk, FileDate{2026, 12, 18});
    EXPECT_TRUE(editor);
    result = editor->Squeeze();
    return editor->Plan();
}

TEST(MicrodosFamilySqueeze, FilesMoveDownAndTheHolesGo) {
    const std::vector<Format> all = {kMkdos, kAodos, kNord};
    // First case: A keeps 20-29, and DIR follows at A's end, block 30. B moves from 35 to 30 and C
    // from 53 to 45. The tail starts at 47 with 100 - 47 = 53 blocks, taking both holes' 8 blocks.
    // Second case: X stays, Y moves from 27 to 23, and the space up to the fixed bad-block entry
    // at 34 stays a free entry 25+9. Z moves from 39 to 36 and the tail holds 60 blocks from 40,
    // giving two free areas. In the full-disk case, Tail(60) starts with 0 blocks and ends with
    // the 10 hole blocks from 50.
    const std::vector<SqueezeCase> cases = {
        {"holes between files, a directory among them",
         all,
         {F(L"A", 20, 10), Hole(30, 5), Dir(1, L"DIR"), F(L"B", 35, 15, 1), Hole(50, 3), F(L"C", 53, 2), Tail(55)},
         100,
         {{L"A", 20, 10}, {L"DIR", 30, 0}, {L"B", 30, 15}, {L"C", 45, 2}, {L"", 47, 53}},
         1},
        // MKDOS's squeezer fills the space before a bad-block entry itself (refused below).
        {"holes before and after a bad-block entry",
         {kAodos, kNord},
         {F(L"X", 20, 3), Hole(23, 4), F(L"Y", 27, 2), Hole(29, 5), Bad(34, 2), Hole(36, 3), F(L"Z", 39, 4), Tail(43)},
         100,
         {{L"X", 20, 3}, {L"Y", 23, 2}, {L"OLD", 25, 9}, {L"BAD", 34, 2}, {L"Z", 36, 4}, {L"", 40, 60}},
         2},
        {"a bad-block entry with no free space before it",
         all,
         {F(L"X", 20, 3), Bad(23, 2), Hole(25, 3), F(L"Z", 28, 4), Tail(32)},
         100,
         {{L"X", 20, 3}, {L"BAD", 23, 2}, {L"Z", 25, 4}, {L"", 29, 71}},
         1},
        {"a full disk: the holes become the tail",
         all,
         {F(L"A", 20, 10), Hole(30, 10), F(L"B", 40, 20), Tail(60)},
         60,
         {{L"A", 20, 10}, {L"B", 30, 20}, {L"", 50, 10}},
         1},
        // MKDOS's catalogue ends with its counted entries: the first free entry after them is its tail.
        {"free entries just before the tail join it",
         {kAodos, kNord},
         {F(L"A", 20, 5), Hole(25, 5), Hole(30, 2), Tail(32)},
         100,
         {{L"A", 20, 5}, {L"", 25, 75}},
         1},
        {"a hole at the start, files in one run after it",
         all,
         {Hole(20, 7), F(L"A", 27, 1), F(L"B", 28, 3), Tail(31)},
         100,
         {{L"A", 20, 1}, {L"B", 21, 3}, {L"", 24, 76}},
         1},
    };
    for (const SqueezeCase& c : cases) {
        for (const Format& format : c.formats) {
            SCOPED_TRACE(c.what + " on " + format.name);
            // Each format gets a fresh image, since Squeeze writes into disk.
            std::vector<std::uint8_t> disk = Build(format, c.layout, c.size);
            // The disk must read as sound before the squeeze, so any fault found afterwards comes
            // from the squeeze itself.
            const DiskSnapshot before = SnapshotOfBytes(disk);
            ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
            const EditResult result = Squeeze(format, disk);
            ASSERT_FALSE(result.Refused()) << result.refusal;
            const DiskSnapshot after = SnapshotOfBytes(disk);
            // SqueezeFault compares the two snapshots against the image size; an empty string
            // means a pass.
            EXPECT_EQ(SqueezeFault(before, after, disk.size()), "");
            EXPECT_TRUE(after.usage.Sound()) << Problems(after.usage);
            EXPECT_EQ(after.usage.freeAreas, c.freeAreas);
            EXPECT_EQ(after.entries.size(), before.entries.size());
            // Every entry must still exist under the same path with the same data bytes. Its item
            // must match once the start block is copied back, so only the start block may change.
            for (const auto& [path, entry] : before.entries) {
                SCOPED_TRACE(EncodeUtf8(path));
                ASSERT_TRUE(after.entries.contains(path));
                CatalogItem item = after.entries.at(path).item;
                item.startBlock = entry.item.startBlock;
                EXPECT_EQ(item, entry.item);
                EXPECT_EQ(after.entries.at(path).data, entry.data);
            }
            for (std::size_t slot = 0; slot < c.after.size(); ++slot) {
                const Slot& want = c.after[slot];
                SCOPED_TRACE("slot " + std::to_string(slot));
                // The last expected slot is the tail. Its name is not checked, because the formats
                // name their tails differently.
                const bool tail = slot + 1 == c.after.size();
                if (!tail) {
                    // NORD writes its own fixed name into a free entry, so an expected OLD reads
                    // as that string on NORD.
                    const bool nordFree = format.os == OS_NORD && want.name == L"OLD";
                    EXPECT_EQ(NameAt(disk, slot), nordFree ? L"-?-?-?-?-?-?-?" : want.name);
                }
                // An AO-DOS directory keeps block 20, as AO-DOS gives every one.
                const bool aodosDirectory = format.os == OS_AODOS && want.name == L"DIR";
                EXPECT_EQ(First(disk, slot), aodosDirectory ? kFirstData : want.first);
                // NORD's tail keeps the blocks word NORD gave it.
                if (!(tail && format.os == OS_NORD)) {
                    EXPECT_EQ(Blocks(disk, slot), want.blocks);
                }
            }
            // Word 032: the end of the extents (AO-DOS, NORD); MKDOS's stays the blocks used.
            const std::uint16_t end = c.after.back().first;
            if (format.os != OS_MKDOS) {
                EXPECT_EQ(le16(disk, 032), end);
            }
            // The slot after the tail holds nothing.
            const std::uint8_t unused = format.os == OS_AODOS ? 0366 : 0;
            const std::size_t next = kSlot0 + kEntry * c.after.size();
            EXPECT_TRUE(std::all_of(disk.begin() + static_cast<std::ptrdiff_t>(next),
                                    disk.begin() + static_cast<std::ptrdiff_t>(next + kEntry),
                                    [&](std::uint8_t b) { return b == unused; }));
            // AO-DOS and NORD keep a copy of blocks 0-9 in blocks 10-19, and the squeeze must
            // leave both equal.
            if (format.os != OS_MKDOS) {
                EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + kCatalogue, disk.begin() + kCatalogue))
                    << "the catalogue's copy";
            }
        }
    }
}

TEST(MicrodosFamilySqueeze, ThePlanNamesEveryFileMovedAndEveryHoleRemoved) {
    std::vector<std::uint8_t> disk =
        Build(kMkdos, {F(L"A", 20, 10), Hole(30, 5), Dir(1, L"GAMES"), F(L"X.BIN", 35, 11, 1), F(L"ONE", 46, 1),
                       Tail(47)},
              100);
    EditResult result;
    const std::vector<std::string> plan = PlanOfSqueeze(kMkdos, disk, result);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    // Before the squeeze the slots are 0 A, 1 the hole, 2 GAMES, 3 X.BIN, 4 ONE and 5 the tail.
    // Removing slot 1 moves X.BIN 35-45 to 30-40 and ONE 46 to 41, and puts the tail in slot 4
    // with 100 - 42 = 58 blocks. Slot 5 now starts at 320 + 5*24 = 440, so bytes 440-511, the rest
    // of block 0, become zeros.
    const std::vector<std::string> want = {
        "/GAMES/X.BIN: blocks 35-45 -> 30-40",
        "/ONE: block 46 -> 41",
        "slot 1: free area, blocks 30-34 (5), removed",
        "slot 4: tail, blocks 42-99 (58)",
        "catalogue bytes 440-511: zeros",
    };
    EXPECT_EQ(plan, want);
}

TEST(MicrodosFamilySqueeze, ADiskWithNothingToCloseStaysAsItIs) {
    // A, DIR, B, the bad-block entry and C are contiguous, so nothing lies between files. The
    // squeeze must then write no byte, and its plan says so.
    for (const Format& format : {kMkdos, kAodos, kNord}) {
        SCOPED_TRACE(format.name);
        std::vector<std::uint8_t> disk =
            Build(format, {F(L"A", 20, 10), Dir(1, L"DIR"), F(L"B", 30, 5, 1), Bad(35, 2), F(L"C", 37, 2), Tail(39)},
                  100);
        const std::vector<std::uint8_t> was = disk;
        EditResult result;
        const std::vector<std::string> plan = PlanOfSqueeze(format, disk, result);
        EXPECT_FALSE(result.Refused()) << result.refusal;
        EXPECT_EQ(disk, was);
        EXPECT_EQ(plan, std::vector<std::string>{"nothing to squeeze: no hole lies between the files"});
    }
}

// Blocks no entry owns between two files: whose they are is not known.
TEST(MicrodosFamilySqueeze, BlocksNoEntryOwnsAreRefused) {
    // A ends at 30 and B starts at 33, so blocks 30-32 belong to no entry: the 3-block gap the
    // refusal places before slot 1.
    std::vector<std::uint8_t> disk = Build(kMkdos, {F(L"A", 20, 10), F(L"B", 33, 2), Tail(35)}, 100);
    // Word 032 is 20 + 10 + 2 = 32, the blocks the entries own.
    putLe16(disk, 032, 32);
    const EditResult result = Squeeze(kMkdos, disk);
    EXPECT_EQ(result.refusal,
              "the disk is not squeezed: a gap of 3 blocks (blocks that no entry owns) lies before slot 1, and what "
              "they hold is not known");
}

// A logical disk stays where it is, and what it holds with it; files after it
// move down only as far as its end.
TEST(MicrodosFamilySqueeze, LogicalDisksStayInPlace) {
    // A NORD disk whose slot 2 is the logical disk G: over blocks 25-54, with a second catalogue
    // inside it holding IN, and files and holes on both sides.
    DiskBuilder built(100 * kDiskBlock);
    const std::vector<std::uint8_t> outer =
        Build(kNord,
              {F(L"A", 20, 3), Hole(23, 2), {Kind::kLogicalDisk, L"G:", 25, 30, 0}, Hole(55, 5), F(L"B", 60, 2),
               Tail(62)},
              100);
    // The outer image is copied into the builder so the inner catalogue can be written over the
    // logical disk's blocks.
    for (std::size_t i = 0; i < outer.size(); ++i) built.byte(i, outer[i]);
    NordCatalogue(built, {{0, 0, L"IN", 35, 2, 01000, 1000}, NordTail(37)}, 55, 35, 25);
    std::vector<std::uint8_t> disk = built.bytes();
    const DiskSnapshot before = SnapshotOfBytes(disk);
    ASSERT_TRUE(before.usage.Sound()) << Problems(before.usage);
    ASSERT_TRUE(before.entries.contains(L"/G:/IN"));
    // All 30 blocks of G: are kept, to show the squeeze moved none of them.
    const std::vector<std::uint8_t> inside(disk.begin() + 25 * kDiskBlock, disk.begin() + 55 * kDiskBlock);
    const EditResult result = Squeeze(kNord, disk);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    EXPECT_EQ(std::vector<std::uint8_t>(disk.begin() + 25 * kDiskBlock, disk.begin() + 55 * kDiskBlock), inside);
    EXPECT_EQ(SqueezeFault(before, SnapshotOfBytes(disk), disk.size()), "");
    // Slots after the squeeze: 0 A at 20; 1 the free area 23+2, which cannot close because G:
    // stays at 25; 2 G:; 3 B, moved from 60 to 55; 4 the tail at 57. The hole 55+5 is gone.
    EXPECT_EQ(First(disk, 1), 23) << "the hole before the logical disk, closed from below";
    EXPECT_EQ(Blocks(disk, 1), 2);
    EXPECT_EQ(First(disk, 2), 25);
    EXPECT_EQ(First(disk, 3), 55) << "B right after the logical disk";
    EXPECT_EQ(First(disk, 4), 57);
}

// MKDOS's own squeezer moves files from after a bad-block entry into the free
// space before it: free space there is refused, the disk left as it was.
TEST(MicrodosFamilySqueeze, MkdosRefusesFreeSpaceBeforeWhatStaysInPlace) {
    // Each layout puts a free area right before an entry that stays in place: the bad-block entry
    // in slot 2, or the logical disk LD.DSK in slot 2. The string paired with each layout is how
    // the refusal names that entry.
    const std::vector<std::pair<std::vector<Item>, std::string>> cases = {
        {{F(L"A", 20, 3), Hole(23, 4), Bad(27, 2), F(L"Z", 29, 4), Tail(33)}, "the bad-block entry in slot 2"},
        {{F(L"A", 20, 3), Hole(23, 2), {Kind::kLogicalDisk, L"LD.DSK", 25, 30, 0}, Hole(55, 5), F(L"B", 60, 2),
          Tail(62)},
         "logical disk /LD.DSK"},
    };
    for (const auto& [layout, what] : cases) {
        std::vector<std::uint8_t> disk = Build(kMkdos, layout, 100);
        // The disk is sound, so the refusal comes from the squeeze's own rule and not from a fault
        // in the disk.
        ASSERT_TRUE(SnapshotOfBytes(disk).usage.Sound()) << what;
        EXPECT_EQ(Squeeze(kMkdos, disk).refusal,
                  "the disk is not squeezed: " + what +
                      " has free space before it, and MKDOS's SQUEEZER fills such space with files from after it, "
                      "writing free entries of leftover bytes that VOLCAT does not reproduce");
    }
}

}  // namespace
}  // namespace volcat::test
