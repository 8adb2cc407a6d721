// The AO-DOS editor: where AO-DOS 2.10 puts a file, a directory and a delete, to
// the byte; every change read back through the readers, the usage checks sound,
// the catalogue's copy equal to the catalogue; refusals for what was never seen.

#include "write/AodosEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "image/ByteOrder.h"
#include "output/HostText.h"
#include "support/EditedDisk.h"
#include "support/MicrodosCatalog.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSlot0 = 0500;
constexpr std::size_t kEntry = 24;
constexpr std::size_t kCatalogue = 10 * 512;
constexpr FileDate kToday{2026, 12, 17};

std::size_t At(int slot) { return kSlot0 + kEntry * static_cast<std::size_t>(slot); }
std::uint16_t Word(const std::vector<std::uint8_t>& disk, std::size_t offset) { return le16(disk, offset); }
std::uint16_t First(const std::vector<std::uint8_t>& disk, int slot) { return le16(disk, At(slot) + 020); }
std::uint16_t Count(const std::vector<std::uint8_t>& disk, int slot) { return le16(disk, At(slot) + 022); }
std::vector<std::uint8_t> Slot(const std::vector<std::uint8_t>& disk, int slot) {
    return {disk.begin() + static_cast<std::ptrdiff_t>(At(slot)),
            disk.begin() + static_cast<std::ptrdiff_t>(At(slot) + kEntry)};
}

// The fixture of the usage checks with its data blocks filled: DIR (1), A 20+10,
// the hole OLD 30+5, B (in DIR) 35+15, the tail 50+50; word 030 4, word 032 50.
std::vector<std::uint8_t> Fixture(std::vector<MicrodosRecord> records = AodosRecords(), std::uint16_t counted = 4,
                                  std::uint16_t used = 50) {
    DiskBuilder disk = AodosDisk(std::move(records), counted);
    disk.word(032, used);
    for (std::size_t i = 20 * kDiskBlock; i < 100 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i * 13 + 5));
    // Slots past the tail hold AO-DOS's filler.
    disk.fill(At(static_cast<int>(counted) + 1), kCatalogue - At(static_cast<int>(counted) + 1), 0366);
    return MirrorCatalogue(disk).bytes();
}

// The catalogue's copy in blocks 10-19 equals blocks 0-9, and the disk is sound.
void ExpectSoundAndMirrored(const std::vector<std::uint8_t>& disk, const std::string& what) {
    EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + kCatalogue, disk.begin() + kCatalogue)) << what;
    const DiskSnapshot snapshot = SnapshotOfBytes(disk);
    EXPECT_EQ(snapshot.osType, OS_AODOS) << what;
    EXPECT_TRUE(snapshot.usage.Sound()) << what << ": " << Problems(snapshot.usage);
}

std::vector<std::uint8_t> Blank() {
    std::string refusal;
    auto disk = MakeBlankAodosDisk(1600, refusal);
    EXPECT_TRUE(disk) << refusal;
    return disk ? *disk : std::vector<std::uint8_t>{};
}

// INIT after FORMAT/Q: every byte 0366 but the label, the mark, words 030, 032,
// 0466 and the tail's extent in slot 0, blocks 0-9 copied to 10-19.
TEST(AodosEditor, ABlankDiskIsFormatAndInit) {
    const std::vector<std::uint8_t> disk = Blank();
    ASSERT_EQ(disk.size(), 1600u * 512);
    std::vector<std::uint8_t> want(disk.size(), 0366);
    for (const std::size_t copy : {std::size_t{0}, kCatalogue}) {
        const std::string label = " AO-DOS             ";
        std::copy(label.begin(), label.end(), want.begin() + static_cast<std::ptrdiff_t>(copy + 4));
        putLe16(want, copy + 030, 0);
        putLe16(want, copy + 032, 20);
        putLe16(want, copy + 0400, 0123456);
        putLe16(want, copy + 0466, 1600);
        putLe16(want, copy + 0520, 20);
        putLe16(want, copy + 0522, 1580);
    }
    EXPECT_TRUE(disk == want);
    const DiskSnapshot snapshot = SnapshotOfBytes(disk);
    EXPECT_EQ(snapshot.osType, OS_AODOS);
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    EXPECT_EQ(snapshot.usage.freeBlocks, 1580);
    for (const std::int64_t blocks : {0, 800, 1599, 1601}) {
        std::string refusal;
        EXPECT_FALSE(MakeBlankAodosDisk(blocks, refusal)) << blocks;
        EXPECT_EQ(refusal, "an AO-DOS disk of " + std::to_string(blocks) +
                               " blocks cannot be made: VOLCAT makes AO-DOS's own 80-track disk of 1600 blocks only");
    }
}

// Files of 1, 511, 512 and 513 bytes into the root and a directory, a directory,
// a delete and the room used again: one editor, the readers after every step.
TEST(AodosEditor, RoundTripFromABlankDisk) {
    std::vector<std::uint8_t> disk = Blank();
    auto editor = CreateAodosEditor(disk, kToday);
    ASSERT_FALSE(editor->MakeDirectory(L"/SUB").Refused());
    std::map<std::wstring, FileToAdd> added;
    for (const std::size_t bytes : {1, 511, 512, 513})
        for (const std::wstring into : {L"/", L"/SUB"}) {
            FileToAdd file = File(L"F" + std::to_wstring(bytes), bytes, static_cast<std::uint8_t>(bytes));
            const EditResult result = editor->AddFile(into, file, false);
            ASSERT_FALSE(result.Refused()) << result.refusal;
            added[result.path] = file;
            ExpectSoundAndMirrored(disk, EncodeUtf8(result.path));
        }
    ASSERT_FALSE(editor->Delete(L"/F512").Refused());
    added.erase(L"/F512");
    ASSERT_FALSE(editor->Delete(L"/SUB/F1").Refused());
    added.erase(L"/SUB/F1");
    const FileToAdd again = File(L"AGAIN", 300, 9);
    const EditResult result = editor->AddFile(L"/", again, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
    added[result.path] = again;
    ExpectSoundAndMirrored(disk, "after the deletes");
    const DiskSnapshot snapshot = SnapshotOfBytes(disk);
    for (const auto& [path, file] : added) {
        EditResult listed;
        listed.path = path;
        listed.listedLength = static_cast<std::uint32_t>(file.data.size());
        listed.listedLoadAddress = 01000;
        ExpectAdded(snapshot, listed, file);
    }
    EXPECT_EQ(snapshot.entries.size(), added.size() + 1);
    // Two holes of one block: AGAIN takes the first, /SUB/F1's, just after /F1.
    EXPECT_EQ(snapshot.entries.at(L"/AGAIN").item.startBlock, snapshot.entries.at(L"/F1").item.startBlock + 1);
}

// Best fit among the holes; a rest of one block stays with the file, unwritten;
// a rest of two or more a free entry built on the entry after the hole; no hole
// fits: the end, before a new tail of filler.
TEST(AodosEditor, PutsAFileWhereAodosPutsIt) {
    struct Case {
        const char* what;
        std::size_t bytes;
        int slot;
        std::uint16_t first, blocks;
        std::uint16_t counted, used;
        // The entry after the file, whole.
        std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& before)> next;
    };
    const auto bAt = [](const std::vector<std::uint8_t>& before) { return Slot(before, 3); };
    const std::vector<Case> cases = {
        {"the hole it fills", 5 * 512, 2, 30, 5, 4, 50, bAt},
        {"a hole with one block spare, kept", 4 * 512 - 3, 2, 30, 5, 4, 50, bAt},
        {"a hole with four blocks left, a free entry on B's bytes", 100, 2, 30, 1, 5, 50,
         [](const std::vector<std::uint8_t>& before) {
             std::vector<std::uint8_t> area = Slot(before, 3);
             area[0] = area[1] = 0377;
             putLe16(area, 020, 31);
             putLe16(area, 022, 4);
             putLe16(area, 026, 100);
             return area;
         }},
        {"no hole holds it: the end", 6 * 512, 4, 50, 6, 5, 56,
         [](const std::vector<std::uint8_t>&) {
             std::vector<std::uint8_t> tail(kEntry, 0366);
             tail[0] = tail[1] = 0377;
             putLe16(tail, 020, 56);
             putLe16(tail, 022, 44);
             return tail;
         }},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> before = Fixture();
        std::vector<std::uint8_t> disk = before;
        const FileToAdd file = File(L"NEW.BIN", c.bytes);
        const EditResult added = CreateAodosEditor(disk, kToday)->AddFile(L"/", file, false);
        ASSERT_FALSE(added.Refused()) << c.what << ": " << added.refusal;
        EXPECT_EQ(disk[At(c.slot)], 0) << c.what;
        EXPECT_EQ(First(disk, c.slot), c.first) << c.what;
        EXPECT_EQ(Count(disk, c.slot), c.blocks) << c.what;
        EXPECT_EQ(Slot(disk, c.slot + 1), c.next(before)) << c.what;
        EXPECT_EQ(Word(disk, 030), c.counted) << c.what;
        EXPECT_EQ(Word(disk, 032), c.used) << c.what;
        ExpectSoundAndMirrored(disk, c.what);
        const DiskSnapshot snapshot = SnapshotOfBytes(disk);
        ExpectAdded(snapshot, added, file);
        ExpectKept(SnapshotOfBytes(before), snapshot);
        // The data's last block is zero after it; a spare block keeps what it held.
        const std::size_t dataEnd = c.first * 512u + c.bytes;
        const std::size_t blockEnd = (dataEnd + 511) / 512 * 512;
        for (std::size_t i = dataEnd; i < blockEnd; ++i) ASSERT_EQ(disk[i], 0) << c.what << " byte " << i;
        for (std::size_t i = blockEnd; i < (c.first + c.blocks) * 512u; ++i)
            ASSERT_EQ(disk[i], before[i]) << c.what << " byte " << i;
    }
}

// Of holes of 3, 2 and 2 blocks a file of 2 takes the first of 2; a free entry
// just before the tail is no hole: the file goes to its start, and a new tail follows it.
TEST(AodosEditor, TakesTheFirstSmallestHoleAndJoinsAFreeEntryBeforeTheTail) {
    const std::vector<MicrodosRecord> holes = {
        {0377, 0377, L"H3", 20, 3, 0, 0},  {0, 0, L"K1", 23, 1, 01000, 10}, {0377, 0377, L"H2", 24, 2, 0, 0},
        {0, 0, L"K2", 26, 1, 01000, 10},   {0377, 0377, L"I2", 27, 2, 0, 0}, {0, 0, L"K3", 29, 1, 01000, 10},
        {0377, 0377, L"T", 30, 70, 0, 0}};
    std::vector<std::uint8_t> disk = Fixture(holes, 6, 30);
    const EditResult tie = CreateAodosEditor(disk, kToday)->AddFile(L"/", File(L"NEW", 600), false);
    ASSERT_FALSE(tie.Refused()) << tie.refusal;
    EXPECT_EQ(disk[At(2)], 0);
    EXPECT_EQ(First(disk, 2), 24);
    EXPECT_EQ(disk[At(4)], 0377);

    // K3's delete leaves a free entry of 1 block before the tail at 30; a file
    // of 4 blocks, which no hole holds, takes slot 5 from block 29, the tail at 33.
    std::vector<MicrodosRecord> live = holes;
    live[4] = {0, 0, L"I2", 27, 2, 01000, 1000};
    std::vector<std::uint8_t> joined = Fixture(live, 6, 30);
    auto editor = CreateAodosEditor(joined, kToday);
    ASSERT_FALSE(editor->Delete(L"/K3").Refused());
    EXPECT_EQ(Word(joined, 030), 6);
    EXPECT_EQ(Word(joined, 032), 30);
    const EditResult added = editor->AddFile(L"/", File(L"NEW", 1600), false);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    EXPECT_EQ(First(joined, 5), 29);
    EXPECT_EQ(Count(joined, 5), 4);
    EXPECT_EQ(joined[At(6)], 0377);
    EXPECT_EQ(First(joined, 6), 33);
    EXPECT_EQ(Count(joined, 6), 67);
    EXPECT_EQ(Word(joined, 030), 6);
    EXPECT_EQ(Word(joined, 032), 33);
    ExpectSoundAndMirrored(joined, "joined");
}

// A directory goes after the leading run of directories, numbered with the
// lowest number that run leaves unused, first block 20; the later entries move
// down one slot, the bytes after the tail's new slot stay.
TEST(AodosEditor, MakesADirectoryWhereAodosMakesIt) {
    const std::vector<std::uint8_t> before = Fixture();
    std::vector<std::uint8_t> disk = before;
    const EditResult made = CreateAodosEditor(disk, kToday)->MakeDirectory(L"/DIR/NEW");
    ASSERT_FALSE(made.Refused()) << made.refusal;
    std::vector<std::uint8_t> entry(kEntry, 0);
    entry[0] = 2;
    entry[1] = 1;
    const std::string name = "NEW           ";
    std::copy(name.begin(), name.end(), entry.begin() + 2);
    putLe16(entry, 020, 20);
    EXPECT_EQ(Slot(disk, 1), entry);
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(Slot(disk, slot + 1), Slot(before, slot)) << slot;
    EXPECT_EQ(Slot(disk, 6), Slot(before, 6));
    EXPECT_EQ(Word(disk, 030), 5);
    EXPECT_EQ(Word(disk, 032), 50);
    ExpectSoundAndMirrored(disk, "mkdir");
    EXPECT_TRUE(SnapshotOfBytes(disk).entries.contains(L"/DIR/NEW"));
    ExpectKept(SnapshotOfBytes(before), SnapshotOfBytes(disk));

    // Numbers 1 and 3 lead, 2 is free there but a later directory has it.
    std::vector<MicrodosRecord> records = AodosRecords();
    records.insert(records.begin() + 1, {3, 0, L"D3", 20, 0, 0, 0});
    records.insert(records.begin() + 3, {2, 0, L"D2", 20, 0, 0, 0});
    std::vector<std::uint8_t> clash = Fixture(records, 6);
    EXPECT_EQ(CreateAodosEditor(clash, kToday)->MakeDirectory(L"/X").refusal,
              "AO-DOS would number the new directory 2, which slot 3 already uses: refused");
}

// A file's delete: bytes 0 and 1 0377, everything else kept, the hole stays; an
// empty directory's: the inverse of making it, the freed slot filler and the
// eight bytes AO-DOS's buffer leaves at 010750.
TEST(AodosEditor, DeletesAsAodosDoes) {
    const std::vector<std::uint8_t> before = Fixture();
    std::vector<std::uint8_t> disk = before;
    ASSERT_FALSE(CreateAodosEditor(disk, kToday)->Delete(L"/A").Refused());
    std::vector<std::uint8_t> want = before;
    want[At(1)] = want[At(1) + 1] = 0377;
    std::copy(want.begin(), want.begin() + kCatalogue, want.begin() + kCatalogue);
    EXPECT_TRUE(disk == want);
    ExpectSoundAndMirrored(disk, "file");

    std::vector<std::uint8_t> directory = before;
    auto editor = CreateAodosEditor(directory, kToday);
    ASSERT_FALSE(editor->MakeDirectory(L"/NEW").Refused());
    ASSERT_FALSE(editor->Delete(L"/NEW").Refused());
    want = before;
    std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(At(5)), kEntry, 0366);
    const std::string leftover = "@ 100274";
    for (const std::size_t copy : {std::size_t{0}, kCatalogue})
        std::copy(leftover.begin(), leftover.end(), want.begin() + static_cast<std::ptrdiff_t>(copy + 010750));
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(directory[i], want[i]) << "byte " << i;
    ExpectSoundAndMirrored(directory, "directory");
    EXPECT_EQ(editor->Delete(L"/DIR").refusal,
              "/DIR is not empty: how AO-DOS deletes a directory that holds entries is not known");
}

// AO-DOS's panel deletes a file without rewriting the copy in blocks 10-19: a
// copy that lags only in the marks of freed entries is a note, and the next
// change makes it whole; any other difference stays a problem.
TEST(AodosEditor, TakesADiskThePanelDeletedFrom) {
    std::vector<std::uint8_t> disk = Fixture();
    disk[At(1)] = disk[At(1) + 1] = 0377;
    DiskSnapshot snapshot = SnapshotOfBytes(disk);
    EXPECT_TRUE(snapshot.usage.Sound()) << Problems(snapshot.usage);
    ASSERT_EQ(snapshot.usage.notes.size(), 1u);
    EXPECT_EQ(EncodeUtf8(snapshot.usage.notes[0]),
              "the catalogue copy in blocks 10-19 predates a delete (the DOS leaves it so)");
    ASSERT_FALSE(CreateAodosEditor(disk, kToday)->AddFile(L"/", File(L"NEW", 10), false).Refused());
    ExpectSoundAndMirrored(disk, "after the panel's delete");
    EXPECT_TRUE(SnapshotOfBytes(disk).usage.notes.empty());

    for (const std::size_t at : {std::size_t{0477}, At(1) + 2, At(2)}) {
        std::vector<std::uint8_t> damaged = Fixture();
        damaged[at] ^= 1;
        EXPECT_FALSE(SnapshotOfBytes(damaged).usage.Sound()) << at;
    }
}

// What AO-DOS was never seen doing, and what does not fit, is refused.
TEST(AodosEditor, RefusesWhatWasNotSeenOrDoesNotFit) {
    struct Case {
        const char* what;
        std::function<void(std::vector<MicrodosRecord>&, std::uint16_t& counted)> craft;
        std::function<EditResult(DiskEditor&)> change;
        std::string refusal;
    };
    const auto add = [](std::wstring name, std::size_t bytes) {
        return [name, bytes](DiskEditor& editor) { return editor.AddFile(L"/", File(name, bytes), false); };
    };
    const auto none = [](std::vector<MicrodosRecord>&, std::uint16_t&) {};
    std::vector<MicrodosRecord> full;
    const std::vector<Case> cases = {
        {"an empty file", none, add(L"E", 0),
         "an empty file cannot be written: AO-DOS reads an entry of 0 blocks as a directory, and how it keeps an "
         "empty file is not known"},
        {"no room", none, add(L"BIG", 51 * 512),
         "no room for \"BIG\": it needs 51 blocks, the largest free area holds 50"},
        {"a name of 15 characters", none, add(L"ABCDEFGHIJKLMNO", 1),
         "name \"ABCDEFGHIJKLMNO\" does not fit: AO-DOS names are at most 14 characters"},
        {"an existing name", none, add(L"A", 1), "/A exists (--overwrite replaces it)"},
        {"a protected file",
         [](std::vector<MicrodosRecord>& r, std::uint16_t&) { r[1].status = 1; },
         [](DiskEditor& editor) { return editor.AddFile(L"/", File(L"A", 1), true); }, "/A is protected"},
        {"two free entries before the tail",
         [](std::vector<MicrodosRecord>& r, std::uint16_t&) { r[3].status = r[3].dirNo = 0377; },
         add(L"N", 6 * 512),
         "the catalogue ends with 2 free entries before its tail, and where AO-DOS puts a file then is not known: "
         "refused"},
        {"an end marker for a tail",
         [](std::vector<MicrodosRecord>& r, std::uint16_t&) { r[4] = {0, 0, L"", 50, 50, 0, 0}; }, add(L"N", 1),
         "the catalogue has no free tail after its 4 entries: refused"},
        {"all slots taken",
         [](std::vector<MicrodosRecord>& r, std::uint16_t& counted) {
             r.pop_back();
             while (r.size() < 199) r.push_back({0377, 0377, L"X", 50, 0, 0, 0});
             r.back() = {0, 0, L"LAST", 50, 1, 01000, 1};
             r.push_back({0377, 0377, L"", 51, 49, 0, 0});
             counted = 199;
         },
         add(L"N", 6 * 512), "no catalogue slot: AO-DOS keeps 200 entries with the tail, and all are taken"},
    };
    for (const Case& c : cases) {
        std::vector<MicrodosRecord> records = AodosRecords();
        std::uint16_t counted = 4;
        c.craft(records, counted);
        DiskBuilder built = AodosDisk(records, counted);
        if (counted == 199) built.word(032, 51);
        std::vector<std::uint8_t> disk = MirrorCatalogue(built).bytes();
        auto editor = CreateAodosEditor(disk, kToday);
        EXPECT_EQ(c.change(*editor).refusal, c.refusal) << c.what;
    }
}

// The real system disk takes a file at its end: every old item and its bytes as they were.
TEST(AodosEditor, TheRealSystemDiskTakesAFile) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "AODOS210.bkd";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    const std::string bytes = ReadFileBytes(sample);
    const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
    std::vector<std::uint8_t> disk = before;
    const FileToAdd file = File(L"NEW.BIN", 1000);
    const EditResult added = CreateAodosEditor(disk, kToday)->AddFile(L"/GAMES", file, false);
    ASSERT_FALSE(added.Refused()) << added.refusal;
    ExpectSoundAndMirrored(disk, "sample");
    const DiskSnapshot snapshot = SnapshotOfBytes(disk);
    ExpectAdded(snapshot, added, file);
    ExpectKept(SnapshotOfBytes(before), snapshot);
    EXPECT_EQ(snapshot.entries.size(), SnapshotOfBytes(before).entries.size() + 1);
}

}  // namespace
}  // namespace volcat::test
