#include "readers/CFlpMkdos.h"

namespace volcat {

namespace {

// Status 0 with an empty name ends the catalogue.
bool IsEndMarker(const MicrodosEntry& entry) { return entry.status() == kMkdosEndStatus && entry.nameByte(0) == 0; }

// Block 0's entry count counts every entry but the free areas: files, directories,
// logical disks and bad-block entries.
bool IsCounted(const MicrodosEntry& entry) { return entry.status() != kMkdosFreeArea; }

CatalogItem ToItem(MicrodosEntry& entry) {
    std::int32_t attributes = 0;
    if (entry.status() == kMkdosFreeArea) attributes = ATTR_FREE;
    if (entry.status() == kMkdosBadBlocks) {
        attributes = ATTR_BAD;
        entry.ApplyBadRule();
    }
    // The marker wins over the status: a directory's status is its number, so a
    // directory numbered 1 or 2 is neither protected nor a logical disk.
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
    if (entry.HasDirectoryMarker()) return EntryRole::kDirectory;
    switch (entry.status()) {
    case kMkdosFreeArea: return EntryRole::kFree;
    case kMkdosBadBlocks: return EntryRole::kBad;
    case kMkdosLogicalDisk: return EntryRole::kLogicalDisk;
    default: return EntryRole::kFile;
    }
}

// Word 030 counts every entry but free areas; word 032 is the first data block
// plus the blocks of those entries; MKDOS keeps no copy of its catalogue, and
// rewrites a stale entry as its tail.
DiskUsage CFlpMkdos::MeasureUsage() {
    MicrodosUsageRules rules;
    rules.roleOf = MkdosEntryRole;
    rules.countsFreeAreas = false;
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
    const std::uint32_t entryCount = MicrodosEntryCount(*this);
    for (std::uint32_t counted = 0; counted < entryCount;) {
        MicrodosEntry entry;
        if (!ReadMicrodosEntry(*this, entry)) return 0;
        if (IsEndMarker(entry)) return 1;
        if (IsCounted(entry)) ++counted;
        if (!AppendItem(ToItem(entry))) return 0;
    }
    return 1;
}

}  // namespace volcat
