#include "write/AodosEditor.h"

#include <algorithm>
#include <array>
#include <set>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/CFlpAodos.h"
#include "readers/MicrodosEntry.h"
#include "write/MicrodosFamilyEditor.h"

namespace volcat {

namespace {

// AO-DOS fills what it does not use of its catalogue, and FORMAT a whole disk, with 0366.
constexpr std::uint8_t kFiller = 0366;
// Its data always starts at block 20; word 0470 holds filler.
constexpr std::int64_t kFirstDataBlock = 20;
// INIT makes 80-track disks of 1,600 blocks (40 tracks were not tried).
constexpr std::int64_t kBlankBlocks = 1600;
constexpr std::uint8_t kFreeStatus = 0377;
constexpr std::uint8_t kBadStatus = 0200;
// Status bit 1 hides a file (bit 0 protects it).
constexpr std::uint8_t kAodosHidden = 02;
// A directory's number is bits 0..6 of its status byte.
constexpr int kMostDirectoryNumber = 0177;
// A leftover of one block stays with the file that takes a hole.
constexpr std::int64_t kLeastSplitBlocks = 2;
// What AO-DOS leaves at byte 010750 of the catalogue and of its copy when it
// takes an entry out: a leftover of its buffer, the same on every run.
constexpr std::size_t kBufferLeftoverAt = 010750;
constexpr std::array<std::uint8_t, 8> kBufferLeftover = {'@', ' ', '1', '0', '0', '2', '7', '4'};
// INIT's label, bytes 4-23.
constexpr std::size_t kLabelAt = 4;
constexpr std::size_t kLabelWidth = 20;
constexpr std::size_t kSlots = static_cast<std::size_t>(kMicrodosSlots);

std::int64_t LargestHole(const FamilyCatalogue& catalogue, std::size_t before) {
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < before; ++i)
        if (AodosEntryRole(catalogue.body[i]) == EntryRole::kFree)
            largest = std::max<std::int64_t>(largest, catalogue.body[i].blocks());
    return largest;
}

std::string Slot(std::size_t slot) { return "slot " + std::to_string(slot); }

// AO-DOS takes an entry out of its catalogue (an empty directory deleted, a free
// entry joined to the tail) with a buffer whose bytes it leaves at 010750; where
// its entries reach those bytes, what it does was not seen.
std::string LeftoverRefusal(const FamilyCatalogue& catalogue) {
    if (SlotOffset(catalogue.body.size()) + MicrodosEntry::kSize <= kBufferLeftoverAt) return {};
    return "AO-DOS leaves bytes at " + std::to_string(kBufferLeftoverAt) + " of its catalogue when it takes an "
           "entry out, and this catalogue keeps entries there: what it does then is not known";
}

void LeaveBufferBytes(FamilyCatalogue& catalogue, PlanLines& plan) {
    catalogue.fills.push_back({kBufferLeftoverAt, {kBufferLeftover.begin(), kBufferLeftover.end()}});
    plan.push_back("bytes " + std::to_string(kBufferLeftoverAt) + "-" +
                   std::to_string(kBufferLeftoverAt + kBufferLeftover.size() - 1) + ": \"@ 100274\"");
}

// The free area AO-DOS writes: its marks on a copy of another entry's bytes.
MicrodosEntry FreeArea(MicrodosEntry from, std::int64_t first, std::int64_t blocks) {
    from.setStatus(kFreeStatus);
    from.setDirNo(kFreeStatus);
    from.setFirstBlock(static_cast<std::uint16_t>(first));
    from.setBlocks(static_cast<std::uint16_t>(blocks));
    return from;
}

// The tail AO-DOS writes behind a file put at the end: filler but for its marks and extent.
MicrodosEntry NewTail(std::int64_t first, std::int64_t blocks) {
    MicrodosEntry filler;
    filler.raw.fill(kFiller);
    return FreeArea(filler, first, blocks);
}

class AodosRules final : public MicrodosFamilyRules {
public:
    const char* DosName() const override { return "AO-DOS"; }
    MicrodosCatalogueShape Shape() const override { return AodosCatalogueShape(); }
    bool MarksDirectoryNames() const override { return false; }
    // A directory whose status has the bad-block bit is left alone.
    bool NamedByPath(const MicrodosEntry& entry) const override { return (entry.status() & kBadStatus) == 0; }
    std::uint8_t DirectoryNumber(const MicrodosEntry& entry) const override {
        return entry.status() & kMostDirectoryNumber;
    }
    bool IsProtected(const MicrodosEntry& entry) const override { return (entry.status() & kAodosProtected) != 0; }
    bool KeepsCatalogueCopy(const FamilyCatalogue&) const override { return true; }
    // Every directory's first block is the first data block.
    std::int64_t SqueezedDirectoryFirst(const FamilyCatalogue& catalogue, std::int64_t) const override {
        return catalogue.firstData;
    }
    CatalogueFill SqueezedSlotsFill(std::size_t from, std::size_t to) const override {
        return {from, std::vector<std::uint8_t>(to > from ? to - from : 0, kFiller)};
    }

    std::string ReadHeader(ByteSpan blockZero, FamilyCatalogue& catalogue) const override {
        if (le16(blockZero, kMicrodosMarkOffset) != kMicrodosMark) return "block 0 lacks AO-DOS's mark 0123456";
        catalogue.size = le16(blockZero, kMicrodosSizeWord);
        catalogue.firstData = kFirstDataBlock;
        return {};
    }

    // Word 032: where the last extent ends, holes included.
    std::int64_t UsedWord(const FamilyCatalogue& catalogue) const override { return catalogue.end; }

    std::string NewFileStatus(bool protect, std::uint8_t& status) const override {
        status = protect ? kAodosProtected : 0;
        return {};
    }

    // REN renames files and directories in place, never a protected file, and
    // writes the name field alone; AO-DOS has no way to move an entry.
    std::string RenameRefusal(const MicrodosEntry& entry) const override {
        if (AodosEntryRole(entry) != EntryRole::kFile) return {};
        if (IsProtected(entry)) return "AO-DOS's REN does not rename a protected file";
        if (entry.status() & kAodosHidden) return "AO-DOS's REN on a hidden file was not observed";
        return {};
    }
    std::string MoveRefusal(const MicrodosEntry&) const override {
        return "AO-DOS cannot move an entry to another directory: its REN renames in place";
    }
    std::string MarkedStatus(const MicrodosEntry& file, FileMark mark, bool on, std::uint8_t& status) const override;

    std::string PlaceFile(FamilyCatalogue& catalogue, const MicrodosEntry& file, std::wstring_view name,
                          std::size_t& slot, PlanLines& plan) const override;
    std::string PlaceDirectory(FamilyCatalogue& catalogue, MicrodosEntry directory, std::size_t& slot,
                               PlanLines& plan) const override;
    std::string DeleteFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                           PlanLines& plan) const override;
    std::string DeleteDirectory(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                PlanLines& plan) const override;

private:
    // Why a change that moves the tail cannot be made: AO-DOS's tail is a free
    // entry that holds the rest of the disk.
    std::string TailRefusal(const FamilyCatalogue& catalogue) const;
    // Why one more entry does not fit.
    static std::string NoSlot(const FamilyCatalogue& catalogue);
};

// ATTRIB P sets bit 0; ATTRIB H sets bits 1 and 0, so that a hidden file is
// protected too; ATTRIB - clears both. A mark is set or cleared as those
// commands, one after the other, leave it: a file hidden but not protected AO-DOS
// cannot make, and what they do to other bits of the status was not observed.
std::string AodosRules::MarkedStatus(const MicrodosEntry& file, FileMark mark, bool on, std::uint8_t& status) const {
    const std::uint8_t marks = kAodosProtected | kAodosHidden;
    const std::uint8_t before = file.status();
    if ((before & ~marks) != 0)
        return "status " + OctalWord(before).substr(3) + ": what ATTRIB does to it was not observed";
    const bool hidden = (before & kAodosHidden) != 0;
    const std::uint8_t bit = mark == FileMark::kProtected ? kAodosProtected : kAodosHidden;
    if (((before & bit) != 0) == on) {
        status = before;
        return {};
    }
    if (mark == FileMark::kProtected) {
        // ATTRIB - would clear the hidden mark as well.
        if (!on && hidden) return "AO-DOS cannot keep a file hidden and unprotect it: clear the hidden mark first";
        status = static_cast<std::uint8_t>(on ? before | kAodosProtected : 0);
        return {};
    }
    if (on && (before & kAodosProtected) == 0)
        return "AO-DOS's ATTRIB H protects a file as it hides it: protect it first";
    // ATTRIB - then ATTRIB P leaves a protected file protected and no longer hidden.
    status = on ? marks : static_cast<std::uint8_t>(before & kAodosProtected);
    return {};
}

std::string AodosRules::TailRefusal(const FamilyCatalogue& catalogue) const {
    if (!catalogue.tail || AodosEntryRole(*catalogue.tail) != EntryRole::kFree)
        return "the catalogue has no free tail after its " + std::to_string(catalogue.body.size()) +
               " entries: refused";
    if (catalogue.tail->blocks() != catalogue.size - catalogue.end)
        return "the catalogue's tail holds " + Blocks(catalogue.tail->blocks()) + ", the disk's rest is " +
               Blocks(catalogue.size - catalogue.end) + ": refused";
    return {};
}

std::string AodosRules::NoSlot(const FamilyCatalogue& catalogue) {
    if (catalogue.body.size() + 2 <= kSlots) return {};
    return "no catalogue slot: AO-DOS keeps " + std::to_string(kSlots) + " entries with the tail, and all are taken";
}

// Where AO-DOS's copy sees the free rest of the disk begin: free entries that
// no live entry follows belong to it, and are no holes.
std::size_t TailSlot(const FamilyCatalogue& catalogue) {
    std::size_t slot = catalogue.body.size();
    while (slot > 0 && AodosEntryRole(catalogue.body[slot - 1]) == EntryRole::kFree) --slot;
    return slot;
}

// AO-DOS's copy: the smallest hole that holds the file, the first of equal ones;
// a rest of two blocks or more a free entry after it, else the file keeps the
// hole whole; no hole fits: the free rest of the disk, before a new tail.
std::string AodosRules::PlaceFile(FamilyCatalogue& catalogue, const MicrodosEntry& file, std::wstring_view name,
                                  std::size_t& slot, PlanLines& plan) const {
    const std::int64_t blocks = file.blocks();
    // An entry of no blocks is a directory to AO-DOS.
    if (blocks == 0)
        return "an empty file cannot be written: AO-DOS reads an entry of 0 blocks as a directory, and how it "
               "keeps an empty file is not known";
    if (std::string why = TailRefusal(catalogue); !why.empty()) return why;
    const std::size_t tailSlot = TailSlot(catalogue);
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < tailSlot; ++i) {
        const MicrodosEntry& hole = catalogue.body[i];
        if (AodosEntryRole(hole) != EntryRole::kFree || hole.blocks() < blocks) continue;
        if (!best || hole.blocks() < catalogue.body[*best].blocks()) best = i;
    }
    MicrodosEntry entry = file;
    if (best) {
        const MicrodosEntry hole = catalogue.body[*best];
        const std::int64_t rest = hole.blocks() - blocks;
        const bool split = rest >= kLeastSplitBlocks;
        if (split) {
            if (std::string why = NoSlot(catalogue); !why.empty()) return why;
        } else {
            entry.setBlocks(hole.blocks());
        }
        entry.setFirstBlock(hole.firstBlock());
        catalogue.body[*best] = entry;
        slot = *best;
        if (rest == 1)
            plan.push_back(Slot(slot) + ": the hole's spare block " + std::to_string(hole.firstBlock() + blocks) +
                           " stays with the file, unwritten");
        if (split) {
            // AO-DOS builds the free entry on the bytes of the entry after the hole,
            // and leaves the new file's length in it.
            MicrodosEntry area = FreeArea(catalogue.body[*best + 1], hole.firstBlock() + blocks, rest);
            area.setLengthLow(file.lengthLow());
            InsertEntry(catalogue, slot + 1, area, plan);
            plan.push_back(Slot(slot + 1) + ": free area, " + BlockRange(area.firstBlock(), rest));
        }
        return {};
    }
    // Two free entries before the tail were not seen.
    if (catalogue.body.size() - tailSlot > 1)
        return "the catalogue ends with " + std::to_string(catalogue.body.size() - tailSlot) +
               " free entries before its tail, and where AO-DOS puts a file then is not known: refused";
    const std::int64_t first = tailSlot < catalogue.body.size() ? catalogue.body[tailSlot].firstBlock() : catalogue.end;
    if (blocks > catalogue.size - first)
        return NoRoomFor(name) + "it needs " + Blocks(blocks) + ", the largest free area holds " +
               std::to_string(std::max(catalogue.size - first, LargestHole(catalogue, tailSlot)));
    if (std::string why = NoSlot(catalogue); !why.empty()) return why;
    if (tailSlot < catalogue.body.size()) {
        if (std::string why = LeftoverRefusal(catalogue); !why.empty()) return why;
        plan.push_back(Slot(tailSlot) + ": the free entry before the tail joins it");
        LeaveBufferBytes(catalogue, plan);
    }
    entry.setFirstBlock(static_cast<std::uint16_t>(first));
    slot = tailSlot;
    catalogue.body.resize(tailSlot);
    catalogue.body.push_back(entry);
    catalogue.end = first + blocks;
    catalogue.tail = NewTail(catalogue.end, catalogue.size - catalogue.end);
    plan.push_back(Slot(slot + 1) + ": tail, " + BlockRange(catalogue.end, catalogue.size - catalogue.end));
    return {};
}

// AO-DOS's mkdir: after the leading run of directories (the first slot that is
// not one), numbered with the lowest number that run leaves unused.
std::string AodosRules::PlaceDirectory(FamilyCatalogue& catalogue, MicrodosEntry directory, std::size_t& slot,
                                       PlanLines& plan) const {
    if (std::string why = TailRefusal(catalogue); !why.empty()) return why;
    if (std::string why = NoSlot(catalogue); !why.empty()) return why;
    std::size_t at = 0;
    std::set<int> leading;
    for (; at < catalogue.body.size() && AodosEntryRole(catalogue.body[at]) == EntryRole::kDirectory; ++at)
        leading.insert(DirectoryNumber(catalogue.body[at]));
    int number = 1;
    while (leading.contains(number)) ++number;
    if (number > kMostDirectoryNumber)
        return "no directory number left: AO-DOS numbers directories 1 to " + std::to_string(kMostDirectoryNumber);
    // AO-DOS looks no further than that run: a number used beyond it would be given twice.
    for (std::size_t i = at; i < catalogue.body.size(); ++i) {
        const MicrodosEntry& entry = catalogue.body[i];
        const EntryRole role = AodosEntryRole(entry);
        if (role == EntryRole::kFree) continue;
        if ((role == EntryRole::kDirectory && DirectoryNumber(entry) == number) || entry.dirNo() == number)
            return "AO-DOS would number the new directory " + std::to_string(number) + ", which " + Slot(i) +
                   " already uses: refused";
    }
    directory.setStatus(static_cast<std::uint8_t>(number));
    directory.setFirstBlock(static_cast<std::uint16_t>(catalogue.firstData));
    InsertEntry(catalogue, at, directory, plan);
    slot = at;
    return {};
}

// AO-DOS's delete of a file: its status and directory bytes 0377, the entry kept as a hole.
std::string AodosRules::DeleteFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                   PlanLines& plan) const {
    MicrodosEntry& entry = catalogue.body[slot];
    entry.setStatus(kFreeStatus);
    entry.setDirNo(kFreeStatus);
    plan.push_back(Slot(slot) + ": " + ShownName(path) + " deleted, status and directory 0377, " +
                   BlockRange(entry.firstBlock(), entry.blocks()) + " a hole");
    return {};
}

// The inverse of mkdir: the entry taken out, the slot the tail leaves filler.
std::string AodosRules::DeleteDirectory(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                        PlanLines& plan) const {
    const MicrodosEntry& entry = catalogue.body[slot];
    if (HoldsEntries(catalogue, *this, DirectoryNumber(entry), slot))
        return ShownName(path) + " is not empty: how AO-DOS deletes a directory that holds entries is not known";
    if (std::string why = TailRefusal(catalogue); !why.empty()) return why;
    const std::size_t freed = catalogue.body.size();
    if (std::string why = LeftoverRefusal(catalogue); !why.empty()) return ShownName(path) + " is not deleted: " + why;
    RemoveEntry(catalogue, slot, plan);
    catalogue.fills.push_back({SlotOffset(freed), std::vector<std::uint8_t>(MicrodosEntry::kSize, kFiller)});
    plan.push_back(Slot(freed) + ": filler 0366");
    LeaveBufferBytes(catalogue, plan);
    return {};
}

}  // namespace

std::unique_ptr<DiskEditor> CreateAodosEditor(std::vector<std::uint8_t>& disk, FileDate) {
    return CreateMicrodosFamilyEditor(disk, std::make_unique<AodosRules>());
}

// AO-DOS's FORMAT/Q then INIT: every byte 0366 but the label, the mark, words
// 030, 032 and 0466 and the tail's extent in slot 0, blocks 0-9 copied to 10-19.
std::optional<std::vector<std::uint8_t>> MakeBlankAodosDisk(std::int64_t blocks, std::string& refusal) {
    if (blocks != kBlankBlocks) {
        refusal = "an AO-DOS disk of " + Blocks(blocks) + " cannot be made: VOLCAT makes AO-DOS's own 80-track disk of " +
                  std::to_string(kBlankBlocks) + " blocks only";
        return std::nullopt;
    }
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks * kBlockSize), kFiller);
    std::string label = " AO-DOS";
    label.resize(kLabelWidth, ' ');
    putField(disk, kLabelAt, kLabelWidth, std::vector<std::uint8_t>(label.begin(), label.end()));
    putLe16(disk, kMicrodosEntryCountOffset, 0);
    putLe16(disk, kMicrodosUsedWord, static_cast<std::uint16_t>(kFirstDataBlock));
    putLe16(disk, kMicrodosMarkOffset, kMicrodosMark);
    putLe16(disk, kMicrodosSizeWord, static_cast<std::uint16_t>(blocks));
    const std::size_t tail = SlotOffset(0);
    putLe16(disk, tail + MicrodosEntry::kFirstBlockAt, static_cast<std::uint16_t>(kFirstDataBlock));
    putLe16(disk, tail + MicrodosEntry::kBlocksAt, static_cast<std::uint16_t>(blocks - kFirstDataBlock));
    const auto catalogueBytes = static_cast<std::ptrdiff_t>(kMicrodosCatalogueBlocks * kBlockSize);
    std::copy(disk.begin(), disk.begin() + catalogueBytes, disk.begin() + catalogueBytes);
    return disk;
}

}  // namespace volcat
