#include "readers/CFlpMikrodos.h"

#include "readers/MicrodosEntry.h"
#include "readers/MicrodosUsage.h"

namespace volcat {

namespace {

// Bit 7 of status marks a bad-block entry; for a directory, bits 0..6 are its number.
constexpr std::uint8_t kBadBlocks = 0200;

EntryRole RoleOf(const MicrodosEntry& entry) {
    if (entry.HasDirectoryMarker() || entry.blocks() == 0) return EntryRole::kDirectory;
    if (entry.status() & kBadBlocks) return EntryRole::kBad;
    return EntryRole::kFile;
}

CatalogItem ToItem(MicrodosEntry& entry) {
    CatalogItem item = RecycledItem();
    if (entry.status() & kBadBlocks) {
        item.attributes = ATTR_BAD;
        entry.ApplyBadRule();
    }
    if (RoleOf(entry) == EntryRole::kDirectory) {
        item.attributes |= ATTR_DIR;
        item.kind = KIND_DIR;
        if (entry.HasDirectoryMarker())
            entry.AssignMarkedDirectoryName(item.name);
        else
            entry.AssignTrimmedName(item.name);
        item.parentDir = entry.dirNo() & 0177;
        item.dirNumber = entry.status() & 0177;
    } else {
        item.kind = KIND_FILE;
        entry.AssignFileName(item.name);
        // Every MicroDOS file lies in the root, whatever dirNo holds.
        item.loadAddress = entry.address();
        item.blockCount = entry.blocks();
    }
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.startBlock = entry.firstBlock();
    return item;
}

}  // namespace

// MicroDOS keeps a bare entry count: no tail, no size or used words that any disk
// seen confirms. Only blocks claimed twice are known faults.
DiskUsage CFlpMikrodos::MeasureUsage() {
    MicrodosUsageRules rules;
    rules.shape.roleOf = RoleOf;
    rules.shape.hasTail = false;
    return MeasureMicrodosUsage(*this, rules);
}

int CFlpMikrodos::ReadCatalog() {
    ClearItems();
    if (!ReadMicrodosPreamble(*this)) return 0;
    // No end marker: exactly entryCount entries, an all-zero one included.
    for (std::uint32_t left = MicrodosEntryCount(*this); left > 0; --left) {
        MicrodosEntry entry;
        if (!ReadMicrodosEntry(*this, entry)) return 0;
        if (!AppendItem(ToItem(entry))) return 0;
    }
    return 1;
}

}  // namespace volcat
