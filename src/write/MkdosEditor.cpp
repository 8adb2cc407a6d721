#include "write/MkdosEditor.h"

#include <algorithm>
#include <optional>
#include <set>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/CFlpMkdos.h"
#include "readers/MicrodosEntry.h"
#include "write/MicrodosFamilyEditor.h"

namespace volcat {

namespace {

// A blank disk: data from block 20, as on every MKDOS disk seen; the sizes a BK
// drive's disks have (400, 800 and 1600 blocks), up to the 1,700 a plausible
// header may state, and at least one data block.
constexpr std::uint16_t kBlankFirstDataBlock = 20;
constexpr std::int64_t kLeastBlankBlocks = kBlankFirstDataBlock + 1;
constexpr std::int64_t kMostBlankBlocks = 1700;

constexpr std::uint8_t kRootDirectory = 0;
// Directory numbers: 0 is the root, 0377 a free entry's status and 0200 a bad one's.
constexpr int kMostDirectoryNumber = 0376;

bool CountsBlocks(EntryRole role) { return role != EntryRole::kFree && role != EntryRole::kDirectory; }

bool IsFree(const MicrodosEntry& entry) { return MkdosEntryRole(entry) == EntryRole::kFree; }

// The tail as MKDOS leaves it: status and name 0, the free rest of the disk.
MicrodosEntry CleanTail(std::int64_t first, std::int64_t blocks) {
    MicrodosEntry tail;
    tail.setFirstBlock(static_cast<std::uint16_t>(first));
    tail.setBlocks(static_cast<std::uint16_t>(blocks));
    return tail;
}

// An entry made free, its name and extent kept: the first step of MKDOS's delete,
// and what --overwrite does to the file it replaces.
void FreeEntry(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path, PlanLines& plan) {
    MicrodosEntry& entry = catalogue.body[slot];
    entry.setStatus(kMkdosFreeArea);
    entry.setDirNo(kMkdosFreeArea);
    plan.push_back("slot " + std::to_string(slot) + ": " + ShownName(path) + " deleted, status and directory 0377, " +
                   BlockRange(entry.firstBlock(), entry.blocks()) + " free");
}

// The free area in slot into the free area in the slot before it; later entries move up one.
void JoinFreeAreas(FamilyCatalogue& catalogue, std::size_t slot, PlanLines& plan) {
    MicrodosEntry& before = catalogue.body[slot - 1];
    before.setBlocks(static_cast<std::uint16_t>(before.blocks() + catalogue.body[slot].blocks()));
    catalogue.body.erase(catalogue.body.begin() + static_cast<std::ptrdiff_t>(slot));
    plan.push_back("slot " + std::to_string(slot - 1) + ": free area joined with slot " + std::to_string(slot) +
                   ", " + BlockRange(before.firstBlock(), before.blocks()) + "; later entries move up one slot");
}

// What MKDOS 2.10 does after making an entry free (a directory keeps its 0177
// name): it takes in a free area just after it, and a free area just before it
// takes it in, one of each at most. The entry after the last counted one is then
// the tail, its blocks the rest of the disk, and MKDOS writes the block that holds
// the tail with zeros after it; later blocks keep what they held.
void SettleAfterDelete(FamilyCatalogue& catalogue, std::size_t slot, PlanLines& plan) {
    const auto isFree = [&](std::size_t i) { return IsFree(catalogue.body[i]); };
    if (slot + 1 < catalogue.body.size() && isFree(slot + 1)) JoinFreeAreas(catalogue, slot + 1, plan);
    if (slot > 0 && isFree(slot - 1)) JoinFreeAreas(catalogue, slot, plan);
    const std::optional<MicrodosEntry> before = catalogue.tail;
    std::size_t counted = catalogue.body.size();
    while (counted > 0 && isFree(counted - 1)) --counted;
    if (counted < catalogue.body.size()) {
        catalogue.tail = catalogue.body[counted];
        catalogue.body.resize(counted);
    }
    if (!catalogue.tail) return;
    MicrodosEntry& tail = *catalogue.tail;
    tail.setBlocks(static_cast<std::uint16_t>(std::max<std::int64_t>(catalogue.size - tail.firstBlock(), 0)));
    if (!before || before->raw != tail.raw)
        plan.push_back("slot " + std::to_string(counted) + ": tail, " + BlockRange(tail.firstBlock(), tail.blocks()));
    const std::size_t block = static_cast<std::size_t>(kBlockSize);
    const std::size_t tailEnd = SlotOffset(counted + 1);
    const std::size_t clearTo = (tailEnd + block - 1) / block * block;
    catalogue.fills.push_back({tailEnd, std::vector<std::uint8_t>(clearTo - tailEnd, 0)});
}

class MkdosRules final : public MicrodosFamilyRules {
public:
    const char* DosName() const override { return "MKDOS"; }
    MicrodosCatalogueShape Shape() const override { return MkdosCatalogueShape(); }

    std::string ReadHeader(ByteSpan blockZero, FamilyCatalogue& catalogue) const override {
        if (le16(blockZero, kMicrodosMarkOffset) != kMicrodosMark || le16(blockZero, kMkdosMarkOffset) != kMkdosMark)
            return "block 0 lacks MKDOS's marks 0123456 and 051414";
        catalogue.size = le16(blockZero, kMicrodosSizeWord);
        catalogue.firstData = le16(blockZero, kMicrodosFirstDataWord);
        return {};
    }

    // Word 032: the first data block and the blocks of every counted entry that
    // is not a directory.
    std::int64_t UsedWord(const FamilyCatalogue& catalogue) const override {
        std::int64_t used = catalogue.firstData;
        for (const MicrodosEntry& entry : catalogue.body)
            if (CountsBlocks(MkdosEntryRole(entry))) used += entry.blocks();
        return used;
    }

    // A directory marked bad is not named by a path.
    bool NamedByPath(const MicrodosEntry& entry) const override {
        return !(MkdosEntryRole(entry) == EntryRole::kDirectory && entry.status() == kMkdosBadBlocks);
    }

    bool IsProtected(const MicrodosEntry& entry) const override { return entry.status() == kMkdosProtected; }

    std::string NewFileStatus(bool protect, std::uint8_t& status) const override {
        status = protect ? kMkdosProtected : 0;
        return {};
    }

    std::string PlaceFile(FamilyCatalogue& catalogue, const MicrodosEntry& file, std::wstring_view name,
                          std::size_t& slot, PlanLines& plan) const override {
        return PlaceEntry(catalogue, file, name, slot, plan);
    }

    std::string PlaceDirectory(FamilyCatalogue& catalogue, MicrodosEntry directory, std::size_t& slot,
                               PlanLines& plan) const override {
        const auto number = NextDirectoryNumber(catalogue);
        if (!number)
            return "no directory number left: MKDOS numbers directories 1 to " + std::to_string(kMostDirectoryNumber);
        directory.setStatus(*number);
        return PlaceEntry(catalogue, directory, ListedName(directory), slot, plan);
    }

    std::string DeleteFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                           PlanLines& plan) const override {
        return FreeAndSettle(catalogue, slot, path, plan);
    }

    // --overwrite frees the old file's entry and leaves its neighbours as they are.
    std::string FreeReplacedFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                 PlanLines& plan) const override {
        FreeEntry(catalogue, slot, path, plan);
        return {};
    }

    std::string DeleteDirectory(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                PlanLines& plan) const override {
        if (HoldsEntries(catalogue, *this, catalogue.body[slot].status(), slot))
            return ShownName(path) + " is not empty";
        return FreeAndSettle(catalogue, slot, path, plan);
    }

    bool KeepsCatalogueCopy(const FamilyCatalogue&) const override { return false; }

    // MKDOS's panel renames (AP2+6) and moves (AP2+4) protected files too, and
    // writes the name field or the directory byte alone.
    std::string RenameRefusal(const MicrodosEntry&) const override { return {}; }
    std::string MoveRefusal(const MicrodosEntry&) const override { return {}; }

    // Its menu's "prOt" turns status 0 into 1 and 1 into 0; other statuses it was not seen on.
    std::string MarkedStatus(const MicrodosEntry& file, FileMark mark, bool on, std::uint8_t& status) const override {
        return ProtectKeyStatus(DosName(), file, mark, on, kMkdosProtected, status);
    }

    // The squeezer writes the block that holds the new tail with zeros after it;
    // later blocks keep what they held.
    CatalogueFill SqueezedSlotsFill(std::size_t from, std::size_t) const override {
        const auto block = static_cast<std::size_t>(kBlockSize);
        return {from, std::vector<std::uint8_t>((from + block - 1) / block * block - from, 0)};
    }

    std::string FreeBeforeFixedEntryRefusal() const override {
        return "and MKDOS's SQUEEZER fills such space with files from after it, writing free entries of leftover "
               "bytes that VOLCAT does not reproduce";
    }

    // MKDOS's squeezer (SQUEEZER, on its system disk) ends the catalogue with a
    // free entry made of the last entry's bytes: status and directory 0377, the
    // free rest of the disk.
    MicrodosEntry SqueezedTail(const FamilyCatalogue& catalogue, const std::vector<MicrodosEntry>& body,
                               std::int64_t end) const override {
        if (body.empty()) return MicrodosFamilyRules::SqueezedTail(catalogue, body, end);
        MicrodosEntry tail = body.back();
        tail.setStatus(kMkdosFreeArea);
        tail.setDirNo(kMkdosFreeArea);
        tail.setFirstBlock(static_cast<std::uint16_t>(end));
        tail.setBlocks(static_cast<std::uint16_t>(catalogue.size - end));
        return tail;
    }

private:
    // A delete joins free areas beside the entry and may move the tail: across
    // blocks no entry owns, what MKDOS does is not known.
    static std::string FreeAndSettle(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                     PlanLines& plan) {
        if (catalogue.gap)
            return ShownName(path) + " is not deleted: " + *catalogue.gap +
                   ", and what MKDOS's delete does on such a disk is not known";
        FreeEntry(catalogue, slot, path, plan);
        SettleAfterDelete(catalogue, slot, plan);
        return {};
    }

    // Where an entry goes, as MKDOS puts it: into the first free area that holds
    // it, the rest of the area a free entry in the next slot (later entries move
    // down one); else at the end of the extents, before a new tail. An entry of no
    // blocks (an empty file, a directory) goes before the first free area.
    std::string PlaceEntry(FamilyCatalogue& catalogue, MicrodosEntry entry, std::wstring_view name, std::size_t& slot,
                           PlanLines& plan) const {
        const std::uint16_t blocks = entry.blocks();
        const std::size_t mostBody = static_cast<std::size_t>(kMicrodosSlots) - 1;
        const std::string noSlot = "no catalogue slot: MKDOS keeps " + std::to_string(kMicrodosSlots) +
                                   " entries with the tail, and all are taken";
        for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
            const MicrodosEntry area = catalogue.body[i];
            if (!IsFree(area) || area.blocks() < blocks) continue;
            const bool split = area.blocks() > blocks;
            if (split && catalogue.body.size() >= mostBody) return noSlot;
            entry.setFirstBlock(area.firstBlock());
            catalogue.body[i] = entry;
            slot = i;
            if (split) {
                MicrodosEntry rest = area;
                rest.setFirstBlock(static_cast<std::uint16_t>(area.firstBlock() + blocks));
                rest.setBlocks(static_cast<std::uint16_t>(area.blocks() - blocks));
                InsertEntry(catalogue, i + 1, rest, plan);
                plan.push_back("slot " + std::to_string(i + 1) + ": free area, " +
                               BlockRange(rest.firstBlock(), rest.blocks()));
            }
            return {};
        }
        const std::int64_t tailBlocks = catalogue.size - catalogue.end;
        if (blocks > tailBlocks)
            return NoRoomFor(name) + "it needs " + Blocks(blocks) + ", the largest free area holds " +
                   std::to_string(LargestFreeArea(catalogue, *this));
        if (catalogue.body.size() >= mostBody) return noSlot;
        entry.setFirstBlock(static_cast<std::uint16_t>(catalogue.end));
        slot = catalogue.body.size();
        catalogue.body.push_back(entry);
        catalogue.end += blocks;
        catalogue.tail = CleanTail(catalogue.end, catalogue.size - catalogue.end);
        plan.push_back("slot " + std::to_string(slot + 1) + ": tail, " +
                       BlockRange(catalogue.end, catalogue.size - catalogue.end));
        return {};
    }

    // The number a new directory gets: the next after the highest in use, else the
    // lowest free one; 0200 would read as a bad-block status.
    static std::optional<std::uint8_t> NextDirectoryNumber(const FamilyCatalogue& catalogue) {
        std::set<int> taken = {kRootDirectory, kMkdosBadBlocks};
        for (const MicrodosEntry& entry : catalogue.body) {
            const EntryRole role = MkdosEntryRole(entry);
            if (role == EntryRole::kFree) continue;
            taken.insert(entry.dirNo());
            if (role == EntryRole::kDirectory) taken.insert(entry.status());
        }
        int highest = kRootDirectory;
        for (const int number : taken)
            if (number != kMkdosBadBlocks) highest = std::max(highest, number);
        for (int number = highest + 1; number <= kMostDirectoryNumber; ++number)
            if (!taken.contains(number)) return static_cast<std::uint8_t>(number);
        for (int number = 1; number <= kMostDirectoryNumber; ++number)
            if (!taken.contains(number)) return static_cast<std::uint8_t>(number);
        return std::nullopt;
    }
};

void PutEntry(MutableByteSpan disk, std::size_t slot, const MicrodosEntry& entry) {
    putField(disk, SlotOffset(slot), entry.raw.size(), entry.raw);
}

}  // namespace

std::unique_ptr<DiskEditor> CreateMkdosEditor(std::vector<std::uint8_t>& disk, FileDate) {
    return CreateMicrodosFamilyEditor(disk, std::make_unique<MkdosRules>());
}

std::optional<std::vector<std::uint8_t>> MakeBlankMkdosDisk(std::int64_t blocks, std::string& refusal) {
    if (blocks < kLeastBlankBlocks || blocks > kMostBlankBlocks) {
        refusal = "an MKDOS disk of " + Blocks(blocks) + " cannot be made: VOLCAT makes " +
                  std::to_string(kLeastBlankBlocks) + " to " + std::to_string(kMostBlankBlocks) + " blocks";
        return std::nullopt;
    }
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks * kBlockSize));
    putLe16(disk, kMicrodosMarkOffset, kMicrodosMark);
    putLe16(disk, kMkdosMarkOffset, kMkdosMark);
    putLe16(disk, kMicrodosEntryCountOffset, 0);
    putLe16(disk, kMicrodosUsedWord, kBlankFirstDataBlock);
    putLe16(disk, kMicrodosSizeWord, static_cast<std::uint16_t>(blocks));
    putLe16(disk, kMicrodosFirstDataWord, kBlankFirstDataBlock);
    PutEntry(disk, 0, CleanTail(kBlankFirstDataBlock, blocks - kBlankFirstDataBlock));
    return disk;
}

}  // namespace volcat
