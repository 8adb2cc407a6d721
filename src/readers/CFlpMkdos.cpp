#include "readers/CFlpMkdos.h"

namespace volcat {

namespace {

// Status 0 with an empty name ends the catalogue.
bool IsEndMarker(const MicrodosEntry& entry) { return entry.status() == kMkdosEndStatus && entry.nameByte(0) == 0; }

CatalogItem ToItem(MicrodosEntry& entry) {
    std::int32_t attributes = 0;
    if (MkdosEntryRole(entry) == EntryRole::kFree) attributes = ATTR_FREE;
    if (entry.status() == kMkdosBadBlocks) {
        attributes = ATTR_BAD;
        entry.ApplyBadRule();
    }
    // The marker wins over the other statuses: a directory's status is its number,
    // so a directory numbered 1 or 2 is neither protected nor a logical disk. A
    // freed one is listed as a free directory item.
    if (entry.HasDirectoryMarker()) {
        CatalogItem item = MarkedDirectoryItem(entry, attributes);
        item.loadAddress = entry.address();
        return item;
    }
    if (entry.status() == kMkdosProtected) attributes |= ATTR_PROTECTED;
    CatalogItem item = MicrodosFileItem(entry, attributes);
    // A free area belongs to no directory: it is listed under the root.
    if (attributes & ATTR_FREE) return item;
    item.parentDir = entry.dirNo();
    if (entry.status() == kMkdosLogicalDisk) MakeLogicalDisk(item, entry);
    return item;
}

}  // namespace

EntryRole MkdosEntryRole(const MicrodosEntry& entry) {
    if (IsEndMarker(entry)) return EntryRole::kEnd;
    if (entry.status() == kMkdosFreeArea) return EntryRole::kFree;
    if (entry.HasDirectoryMarker()) return EntryRole::kDirectory;
    switch (entry.status()) {
    case kMkdosBadBlocks: return EntryRole::kBad;
    case kMkdosLogicalDisk: return EntryRole::kLogicalDisk;
    default: return EntryRole::kFile;
    }
}

MicrodosCatalogueShape MkdosCatalogueShape() {
    MicrodosCatalogueShape shape;
    shape.roleOf = MkdosEntryRole;
    shape.countsFreeAreas = false;
    return shape;
}

// Word 032 is the first data block plus the blocks of the counted entries; MKDOS
// keeps no copy of its catalogue, and rewrites a stale entry as its tail.
DiskUsage CFlpMkdos::MeasureUsage() {
    MicrodosUsageRules rules;
    rules.shape = MkdosCatalogueShape();
    rules.tailMayBeStale = true;
    rules.usedWord = MicrodosUsageRules::UsedWord::kBlocksUsed;
    rules.keepsSizeWord = true;
    rules.keepsFirstDataWord = true;
    return MeasureMicrodosUsage(*this, rules);
}

int CFlpMkdos::ReadCatalog() {
    ClearItems();
    if (!ReadMicrodosPreamble(*this)) return 0;
    // MKDOS ends its catalogue with the entry that reaches the count: the entry
    // after it is the tail of free space, often a stale entry whose blocks run from
    // the used count to the disk's end, and never a file. Without an end marker or
    // enough counted entries the reading runs on to the end of the file.
    const MicrodosCatalogueShape shape = MkdosCatalogueShape();
    const std::uint32_t entryCount = MicrodosEntryCount(*this);
    for (std::uint32_t counted = 0; counted < entryCount;) {
        MicrodosEntry entry;
        if (!ReadMicrodosEntry(*this, entry)) return 0;
        const EntryRole role = shape.roleOf(entry);
        if (role == EntryRole::kEnd) return 1;
        if (CountedRole(shape, role)) ++counted;
        if (!AppendItem(ToItem(entry))) return 0;
    }
    return 1;
}

}  // namespace volcat
