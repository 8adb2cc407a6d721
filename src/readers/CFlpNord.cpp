#include "readers/CFlpNord.h"

#include <utility>

#include "readers/MicrodosEntry.h"
#include "readers/MicrodosUsage.h"

namespace volcat {

namespace {

// Block 0: the word 2 at byte 36 moves the catalogue from 320 (octal 500) to 5440.
constexpr std::size_t kVariantOffset = kNordVariantOffset;
constexpr std::uint8_t kVariant30Mark = kNordVariant30Mark;
constexpr std::int32_t kVariant30 = 30;
constexpr std::int32_t kVariant20 = 20;
constexpr std::size_t kCatalogPlaceOffset = kNordCatalogPlaceWord;
constexpr std::uint16_t kFarCatalog = 2;
constexpr std::int64_t kFarCatalogStart = 012500;
// The catalogue area: 3840 bytes, room for 160 entries.
constexpr std::int64_t kCatalogAreaSize = 07400;

// Status byte: bit 7 a free area, 2 a bad-block entry, any of bits 0, 2, 3, 6 protected.
// In a directory entry it is the directory's number instead.
constexpr std::uint8_t kFreeArea = 0200;
constexpr std::uint8_t kBadBlocks = 02;
constexpr std::uint8_t kProtectedBits = 0115;
// NORD lists its free areas under directory 1.
constexpr std::int32_t kFreeAreaDirectory = 1;

// The second end marker: status 377 and the last three words 177777.
constexpr std::uint8_t kFilledStatus = 0377;
constexpr std::uint16_t kFilledWord = 0177777;

bool IsEndMarker(const MicrodosEntry& entry) {
    if (entry.status() == 0 && entry.nameByte(0) == 0) return true;
    return entry.status() == kFilledStatus && entry.blocks() == kFilledWord && entry.address() == kFilledWord &&
           entry.lengthLow() == kFilledWord;
}

// A logical disk is named by an upper-case drive letter and a colon, tested on the raw bytes.
bool HasDriveName(const MicrodosEntry& entry) {
    return entry.nameByte(0) >= 'A' && entry.nameByte(0) <= 'Z' && entry.nameByte(1) == ':';
}

// A free area (status bit 7) is free space whatever its name holds.
EntryRole RoleOf(const MicrodosEntry& entry) {
    if (IsEndMarker(entry)) return EntryRole::kEnd;
    if (entry.status() & kFreeArea) return EntryRole::kFree;
    if (entry.HasDirectoryMarker()) return EntryRole::kDirectory;
    if (HasDriveName(entry)) return EntryRole::kLogicalDisk;
    if (entry.status() == kBadBlocks) return EntryRole::kBad;
    return EntryRole::kFile;
}

CatalogItem ToItem(MicrodosEntry& entry) {
    // An entry with the marker is listed as a directory, never free, bad or
    // protected, even where its status frees it (the usage checks take it as free).
    if (entry.HasDirectoryMarker()) return MarkedDirectoryItem(entry, 0);
    if (RoleOf(entry) == EntryRole::kFree) {
        CatalogItem item = MicrodosFileItem(entry, ATTR_FREE);
        item.parentDir = kFreeAreaDirectory;
        return item;
    }
    std::int32_t attributes = 0;
    if (entry.status() == kBadBlocks) {
        attributes = ATTR_BAD;
        entry.ApplyBadRule();
    }
    if (entry.status() & kProtectedBits) attributes |= ATTR_PROTECTED;
    CatalogItem item = MicrodosFileItem(entry, attributes);
    item.parentDir = entry.dirNo();
    if (HasDriveName(entry)) MakeLogicalDisk(item, entry);
    return item;
}

}  // namespace

EntryRole NordEntryRole(const MicrodosEntry& entry) { return RoleOf(entry); }

MicrodosCatalogueShape NordCatalogueShape() {
    MicrodosCatalogueShape shape;
    shape.roleOf = RoleOf;
    shape.slots = kCatalogAreaSize / static_cast<std::int64_t>(MicrodosEntry::kSize);
    shape.countsFreeAreas = true;
    return shape;
}

// A logical disk inside a NORD disk numbers its blocks from the outermost NORD
// disk's block 0 (its word 026 holds where it starts there): the same origin its
// files' data is read from, so that the checks and the data agree.
std::int64_t CFlpNord::NumberingOrigin() const { return (fileBlockOrigin - imageOffset) / kBlockSize; }

// Word 030 counts free areas too (not in variant 30, as the catalogue read has
// it); word 032 is where the last extent ends. An outermost disk keeps its first
// data block in word 0470 and a copy of its catalogue (at its usual place) in
// blocks 10-19; a logical disk has neither (word 0470 is 0 there), and where its
// data starts is not known.
DiskUsage CFlpNord::MeasureUsage() {
    if (!ReadBootBlock()) return BasicUsage();
    variant = byteAt(bootBlock, kVariantOffset) == kVariant30Mark ? kVariant30 : kVariant20;
    const bool farCatalog = le16(bootBlock, kCatalogPlaceOffset) == kFarCatalog;
    MicrodosUsageRules rules;
    rules.shape = NordCatalogueShape();
    rules.catalogStart = farCatalog ? kFarCatalogStart : kMicrodosCatalogStart;
    rules.shape.countsFreeAreas = variant != kVariant30;
    rules.usedWord = MicrodosUsageRules::UsedWord::kEndOfExtents;
    rules.keepsSizeWord = true;
    rules.numberingOrigin = NumberingOrigin();
    const bool outermost = rules.numberingOrigin == 0;
    rules.keepsFirstDataWord = outermost;
    rules.firstDataKnown = outermost;
    rules.mirrored = outermost && !farCatalog;
    return MeasureMicrodosUsage(*this, rules);
}

int CFlpNord::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !ReadBootBlock()) return 0;
    variant = byteAt(bootBlock, kVariantOffset) == kVariant30Mark ? kVariant30 : kVariant20;
    const bool farCatalog = le16(bootBlock, kCatalogPlaceOffset) == kFarCatalog;
    if (!SeekDisk(farCatalog ? kFarCatalogStart : kMicrodosCatalogStart)) return 0;
    // The entry that ends exactly at the end of the area stops the loop without an
    // item, so at most 159 of the 160 entries are ever listed.
    std::uint32_t left = MicrodosEntryCount(*this);
    for (std::int64_t areaUsed = MicrodosEntry::kSize; left > 0; areaUsed += MicrodosEntry::kSize) {
        MicrodosEntry entry;
        if (!ReadMicrodosEntry(*this, entry)) return 0;
        if (RoleOf(entry) == EntryRole::kEnd || areaUsed >= kCatalogAreaSize) return 1;
        CatalogItem item = ToItem(entry);
        // Variant 30 does not count free areas against entryCount.
        const bool counts = variant != kVariant30 || !(item.attributes & ATTR_FREE);
        if (!AppendItem(std::move(item))) return 0;
        if (counts) --left;
    }
    return 1;
}

}  // namespace volcat
