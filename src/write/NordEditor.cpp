#include "write/NordEditor.h"

#include <algorithm>
#include <cstring>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/CFlpNord.h"
#include "readers/MicrodosEntry.h"
#include "write/MicrodosFamilyEditor.h"

namespace volcat {

namespace {

// Block 0: "NORD " from byte 4, word 026 the block a logical disk starts at, word
// 044 3 on a disk and 1 on a logical disk as NORD-BK10 2.11 makes them.
constexpr std::size_t kNameTextOffset = 4;
constexpr std::string_view kNameText = "NORD ";
constexpr std::size_t kStartWord = 026;
constexpr std::uint16_t kDiskPlace = 3;
constexpr std::uint16_t kLogicalDiskPlace = 1;

// A logical disk's data starts at its own block 10, after its catalogue; it keeps
// no copy of the catalogue there.
constexpr std::int64_t kLogicalDiskDataOffset = 10;

// The free entries NORD makes: status and directory 0377, "-?" seven times.
constexpr std::uint8_t kFreeStatus = 0377;
constexpr std::uint8_t kFreeDirectory = 0377;
constexpr std::string_view kFillerName = "-?-?-?-?-?-?-?";
// The tail NORD writes after a file put at the end: address, length and (before
// its blocks are taken off) blocks all 0177777.
constexpr std::uint16_t kFilledWord = 0177777;
constexpr std::uint16_t kDirectoryAddress = 01000;
// Status bit 7 marks a free area: a directory numbered 0200 or more would read as one.
constexpr int kFirstFreeNumber = 0200;
// Any of bits 0, 2, 3 and 6 of a file's status protects it.
constexpr std::uint8_t kProtectedBits = 0115;
// The status NORD's own Prot key gives a file.
constexpr std::uint8_t kProtectedByKey = 01;
// The reader stops at the catalogue area's last slot: 159 entries are listed.
constexpr std::size_t kMostEntries = 159;

MicrodosEntry FreeEntry(std::uint16_t first, std::uint16_t blocks, std::uint16_t address, std::uint16_t length) {
    MicrodosEntry entry;
    entry.setStatus(kFreeStatus);
    entry.setDirNo(kFreeDirectory);
    std::memcpy(entry.nameBytes().data(), kFillerName.data(), kFillerName.size());
    entry.setFirstBlock(first);
    entry.setBlocks(blocks);
    entry.setAddress(address);
    entry.setLengthLow(length);
    return entry;
}

bool IsFree(const MicrodosEntry& entry) { return NordEntryRole(entry) == EntryRole::kFree; }

std::string NoSlot() {
    return "no catalogue slot: NORD lists " + std::to_string(kMostEntries) + " entries, and the change needs one more";
}

class NordRules final : public MicrodosFamilyRules {
public:
    const char* DosName() const override { return "NORD"; }
    MicrodosCatalogueShape Shape() const override { return NordCatalogueShape(); }

    std::string ReadHeader(ByteSpan blockZero, FamilyCatalogue& catalogue) const override {
        const ByteSpan text = field(blockZero, kNameTextOffset, kNameText.size());
        if (le16(blockZero, kMicrodosMarkOffset) != kMicrodosMark ||
            !std::equal(text.begin(), text.end(), kNameText.begin(), kNameText.end()))
            return "block 0 lacks NORD's mark 0123456 and its name";
        if (byteAt(blockZero, kNordVariantOffset) == kNordVariant30Mark)
            return "a NORD disk of variant 30: how NORD changes one was not observed, VOLCAT writes variant 20 only";
        const bool logical = catalogue.origin != 0;
        const std::uint16_t place = le16(blockZero, kNordCatalogPlaceWord);
        const std::uint16_t expected = logical ? kLogicalDiskPlace : kDiskPlace;
        if (place != expected)
            return std::string(logical ? "the logical disk's" : "the disk's") + " word 044 holds " +
                   std::to_string(place) + ": NORD was observed changing disks where it holds " +
                   std::to_string(expected) + " only";
        if (le16(blockZero, kStartWord) != catalogue.origin)
            return "word 026 says the disk starts at block " + std::to_string(le16(blockZero, kStartWord)) +
                   ", its catalogue lies at block " + std::to_string(catalogue.origin);
        catalogue.size = le16(blockZero, kMicrodosSizeWord);
        catalogue.firstData =
            logical ? catalogue.origin + kLogicalDiskDataOffset : le16(blockZero, kMicrodosFirstDataWord);
        return {};
    }

    // Word 032: where the last extent ends, free areas included.
    std::int64_t UsedWord(const FamilyCatalogue& catalogue) const override { return catalogue.end; }

    bool IsProtected(const MicrodosEntry& entry) const override { return (entry.status() & kProtectedBits) != 0; }

    std::string NewFileStatus(bool protect, std::uint8_t& status) const override {
        if (protect) return "--protect: how NORD protects a file was not observed";
        status = 0;
        return {};
    }

    // NORD's copy: the smallest hole that holds the file (the earlier of two the
    // same size), but none before the last live entry of the same name in any
    // directory; the rest of the hole a free entry after the file. No hole: the
    // tail, and a new tail after the file.
    std::string PlaceFile(FamilyCatalogue& catalogue, const MicrodosEntry& file, std::wstring_view name,
                          std::size_t& slot, PlanLines& plan) const override {
        const std::uint16_t blocks = file.blocks();
        if (blocks == 0) return "an empty file: how NORD keeps a file of 0 bytes was not observed";
        if (NordEntryRole(file) != EntryRole::kFile)
            return "name " + QuotedName(name) + " does not fit: NORD would read it as a logical disk";
        ResetTailBlocks(catalogue, plan);
        std::size_t from = 0;
        for (std::size_t i = 0; i < catalogue.body.size(); ++i)
            if (!IsFree(catalogue.body[i]) && std::ranges::equal(catalogue.body[i].nameField(), file.nameField()))
                from = i + 1;
        std::optional<std::size_t> best;
        for (std::size_t i = from; i < catalogue.body.size(); ++i) {
            const MicrodosEntry& hole = catalogue.body[i];
            if (IsFree(hole) && hole.blocks() >= blocks && (!best || hole.blocks() < catalogue.body[*best].blocks()))
                best = i;
        }
        MicrodosEntry entry = file;
        if (best) {
            const MicrodosEntry hole = catalogue.body[*best];
            if (hole.blocks() > blocks && catalogue.body.size() >= kMostEntries) return NoSlot();
            slot = *best;
            entry.setFirstBlock(hole.firstBlock());
            catalogue.body[slot] = entry;
            if (hole.blocks() > blocks) {
                const MicrodosEntry rest =
                    FreeEntry(static_cast<std::uint16_t>(hole.firstBlock() + blocks),
                              static_cast<std::uint16_t>(hole.blocks() - blocks), hole.address(), hole.lengthLow());
                InsertEntry(catalogue, slot + 1, rest, plan);
                plan.push_back("slot " + std::to_string(slot + 1) + ": free area, " +
                               BlockRange(rest.firstBlock(), rest.blocks()));
            }
            return {};
        }
        if (!catalogue.tail) return NoRoomFor(name) + "the catalogue has no tail to put it at";
        const std::int64_t room = catalogue.size - catalogue.end;
        if (blocks > room)
            return NoRoomFor(name) + "it needs " + Blocks(blocks) + ", the largest free area holds " +
                   std::to_string(LargestFreeArea(catalogue, *this));
        // Whether NORD takes a file that ends at the disk's very last block was not observed.
        if (blocks == room)
            return NoRoomFor(name) + "it would end at the disk's last block, and NORD was observed putting a file " +
                   "at the end only with blocks to spare";
        if (catalogue.body.size() >= kMostEntries) return NoSlot();
        entry.setFirstBlock(static_cast<std::uint16_t>(catalogue.end));
        slot = catalogue.body.size();
        catalogue.body.push_back(entry);
        catalogue.end += blocks;
        catalogue.tail = FreeEntry(static_cast<std::uint16_t>(catalogue.end),
                                   static_cast<std::uint16_t>(kFilledWord - blocks), kFilledWord, kFilledWord);
        plan.push_back("slot " + std::to_string(slot + 1) + ": tail at block " + std::to_string(catalogue.end) +
                       ", blocks word " + OctalWord(catalogue.tail->blocks()));
        return {};
    }

    // NORD takes directory k to sit in slot k - 1: the new one goes into the first
    // slot i that does not hold live directory i + 1 and is numbered i + 1.
    std::string PlaceDirectory(FamilyCatalogue& catalogue, MicrodosEntry directory, std::size_t& slot,
                               PlanLines& plan) const override {
        if (catalogue.body.size() >= kMostEntries) return NoSlot();
        if (!catalogue.tail) return "the catalogue has no tail: NORD's way with it was not observed";
        std::size_t i = 0;
        while (i < catalogue.body.size() && NordEntryRole(catalogue.body[i]) == EntryRole::kDirectory &&
               catalogue.body[i].status() == i + 1)
            ++i;
        const std::size_t number = i + 1;
        if (number >= kFirstFreeNumber)
            return "NORD would number the new directory " + std::to_string(number) + ", which marks a free area";
        for (const MicrodosEntry& entry : catalogue.body)
            if (NordEntryRole(entry) == EntryRole::kDirectory && entry.status() == number)
                return "NORD would number the new directory " + std::to_string(number) + ", as directory " +
                       QuotedName(ListedName(entry)) + " is numbered already";
        ResetTailBlocks(catalogue, plan);
        directory.setStatus(static_cast<std::uint8_t>(number));
        directory.setFirstBlock(i < catalogue.body.size() ? catalogue.body[i].firstBlock()
                                                           : catalogue.tail->firstBlock());
        directory.setAddress(kDirectoryAddress);
        slot = i;
        InsertEntry(catalogue, slot, directory, plan);
        return {};
    }

    // NORD's delete: status 0377, everything else kept; no joining, words unchanged.
    std::string DeleteFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                           PlanLines& plan) const override {
        MicrodosEntry& entry = catalogue.body[slot];
        entry.setStatus(kFreeStatus);
        plan.push_back("slot " + std::to_string(slot) + ": " + ShownName(path) + " deleted, status 0377, " +
                       BlockRange(entry.firstBlock(), entry.blocks()) + " free");
        return {};
    }

    // The entry goes, later ones move up; every entry it held, deleted ones too,
    // goes to its parent.
    std::string DeleteDirectory(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                PlanLines& plan) const override {
        const MicrodosEntry directory = catalogue.body[slot];
        plan.push_back("slot " + std::to_string(slot) + ": directory " + ShownName(path) + " removed");
        RemoveEntry(catalogue, slot, plan);
        std::size_t moved = 0;
        for (MicrodosEntry& entry : catalogue.body)
            if (entry.dirNo() == directory.status()) {
                entry.setDirNo(directory.dirNo());
                ++moved;
            }
        if (moved > 0)
            plan.push_back(std::to_string(moved) + (moved == 1 ? " entry" : " entries") +
                           " of it to its parent, directory " + std::to_string(directory.dirNo()));
        return {};
    }

    // A logical disk's data starts right after its catalogue.
    bool KeepsCatalogueCopy(const FamilyCatalogue& catalogue) const override { return catalogue.origin == 0; }
    bool WritesIntoLogicalDisks() const override { return true; }
    bool DeleteMovesEntriesToParent() const override { return true; }
    // The listing shows an entry with a directory's marker as a directory, free or not.
    bool ListsFreeEntry(const MicrodosEntry& entry) const override { return entry.HasDirectoryMarker(); }

    // NORD's Rename (AP2+4) edits the name field of any entry, protected ones too;
    // it has no way to move an entry to another directory.
    std::string RenameRefusal(const MicrodosEntry&) const override { return {}; }
    std::string MoveRefusal(const MicrodosEntry&) const override {
        return "NORD cannot move an entry to another directory: its Rename changes the name only";
    }

    // Its Prot key (AP2+0, 3) turns status 0 into 1 and 1 into 0; the other
    // protected statuses (004 on real disks) it was not seen to change.
    std::string MarkedStatus(const MicrodosEntry& file, FileMark mark, bool on, std::uint8_t& status) const override {
        return ProtectKeyStatus(DosName(), file, mark, on, kProtectedByKey, status);
    }

private:
    // Mkdir and every copy first set the tail's blocks word to 0177777.
    static void ResetTailBlocks(FamilyCatalogue& catalogue, PlanLines& plan) {
        if (!catalogue.tail || catalogue.tail->blocks() == kFilledWord) return;
        catalogue.tail->setBlocks(kFilledWord);
        plan.push_back("tail: blocks word " + OctalWord(kFilledWord));
    }
};

}  // namespace

std::unique_ptr<DiskEditor> CreateNordEditor(std::vector<std::uint8_t>& disk, FileDate) {
    return CreateMicrodosFamilyEditor(disk, std::make_unique<NordRules>());
}

// NORD's Format and Init leave block 0 without its name and boot code: the readers
// would take such a disk for MicroDOS, and no other blank NORD disk was observed.
std::optional<std::vector<std::uint8_t>> MakeBlankNordDisk(std::int64_t, std::string& refusal) {
    refusal = "a blank NORD disk cannot be made: NORD's own Init leaves block 0 without \"NORD\" in it, "
              "so that no reader would know the disk for NORD's";
    return std::nullopt;
}

}  // namespace volcat
