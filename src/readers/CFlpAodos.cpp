#include "readers/CFlpAodos.h"

#include "readers/MicrodosEntry.h"
#include "readers/MicrodosUsage.h"

namespace volcat {

namespace {

// Bits of the status byte; in a directory entry bits 0..6 are its number instead.
constexpr std::uint8_t kBadBlocks = 0200;
constexpr std::uint8_t kHidden = 02;
constexpr std::uint8_t kNumberBits = 0177;

// Status, directory byte and the first two name bytes all 0 end the catalogue.
bool IsEndMarker(const MicrodosEntry& entry) {
    return entry.status() == 0 && entry.dirNo() == 0 && entry.nameByte(0) == 0 && entry.nameByte(1) == 0;
}

CatalogItem DirectoryItem(const MicrodosEntry& entry, std::int32_t attributes) {
    CatalogItem item = RecycledItem();
    entry.AssignFileName(item.name);
    item.attributes = attributes | ATTR_DIR;
    item.kind = KIND_DIR;
    item.parentDir = entry.dirNo() & kNumberBits;
    item.dirNumber = entry.status() & kNumberBits;
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.startBlock = entry.firstBlock();
    return item;
}

CatalogItem ToItem(MicrodosEntry& entry) {
    // A free area lies in the root.
    const EntryRole role = AodosEntryRole(entry);
    if (role == EntryRole::kFree) return MicrodosFileItem(entry, ATTR_FREE);
    std::int32_t attributes = 0;
    if (entry.status() & kBadBlocks) {
        attributes = ATTR_BAD;
        entry.ApplyBadRule();
    }
    if (role == EntryRole::kDirectory) return DirectoryItem(entry, attributes);
    if (entry.status() & kAodosProtected) attributes |= ATTR_PROTECTED;
    if (entry.status() & kHidden) attributes |= ATTR_HIDDEN;
    CatalogItem item = MicrodosFileItem(entry, attributes);
    item.parentDir = entry.dirNo() & kNumberBits;
    return item;
}

}  // namespace

EntryRole AodosEntryRole(const MicrodosEntry& entry) {
    if (IsEndMarker(entry)) return EntryRole::kEnd;
    // A free area is only free, whatever its status, name and blocks.
    if (entry.dirNo() & kAodosFreeArea) return EntryRole::kFree;
    if (entry.blocks() == 0) return EntryRole::kDirectory;
    if (entry.status() & kBadBlocks) return EntryRole::kBad;
    return EntryRole::kFile;
}

MicrodosCatalogueShape AodosCatalogueShape() {
    MicrodosCatalogueShape shape;
    shape.roleOf = AodosEntryRole;
    return shape;
}

// Word 030 counts every entry before the tail, holes too; word 032 is where the
// last extent ends; blocks 10-19 hold a copy of the catalogue, which AO-DOS's
// panel leaves as it was when it deletes a file.
DiskUsage CFlpAodos::MeasureUsage() {
    MicrodosUsageRules rules;
    rules.shape = AodosCatalogueShape();
    rules.usedWord = MicrodosUsageRules::UsedWord::kEndOfExtents;
    rules.keepsSizeWord = true;
    rules.mirrored = true;
    rules.copyMayLagDeletes = true;
    return MeasureMicrodosUsage(*this, rules);
}

int CFlpAodos::ReadCatalog() {
    ClearItems();
    if (!ReadMicrodosPreamble(*this)) return 0;
    // The count covers the entries before the tail of free space, holes included,
    // and AO-DOS shows the entries 0 to n: one more than the count, which is the
    // free tail on a sound disk and a file where the count fell one short. The end
    // marker may come first.
    for (std::uint32_t left = std::uint32_t{MicrodosEntryCount(*this)} + 1; left > 0; --left) {
        MicrodosEntry entry;
        if (!ReadMicrodosEntry(*this, entry)) return 0;
        if (AodosEntryRole(entry) == EntryRole::kEnd) return 1;
        if (!AppendItem(ToItem(entry))) return 0;
    }
    return 1;
}

}  // namespace volcat
