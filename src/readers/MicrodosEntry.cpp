/*
 * Decodes the 24-byte entry shared by the MicroDOS family and turns entries into catalogue items.
 * Catalogue reading has two layers. The disk overload reads block 0 and at most shape.slots slots
 * into a buffer. The span overload then classifies each slot with the format's roleOf, counting
 * against word 030 until an end marker, the counted total or a partial slot stops it. The name
 * helpers trim decoded fields and split at the last dot, and the item builders fill the fields the
 * formats share.
 */
#include "readers/MicrodosEntry.h"

#include <algorithm>

#include "image/BkCharset.h"

namespace volcat {

void MicrodosEntry::AssignMarkedDirectoryName(std::wstring& out) const {
    out.assign(TrimmedBkField<kDirectoryNameWidth>(field(raw, kDirectoryNameAt, kDirectoryNameWidth)).view());
}

void MicrodosEntry::AssignTrimmedName(std::wstring& out) const {
    out.assign(TrimmedBkField<kNameWidth>(nameField()).view());
}

void MicrodosEntry::AssignFileName(std::wstring& out) const {
    // The field comes trimmed: a decoded name byte is never a tab or a line end.
    AssignTrimmedFileName(out, TrimmedBkField<kNameWidth>(nameField()).view());
}

void MicrodosEntry::ApplyBadRule() {
    // Only an entry whose first name byte is zero is renamed; bytes 2-4 are the start of the name
    // field, and bytes 5 onward stay as they were.
    if (raw[2] != 0) return;
    raw[2] = 'B';
    raw[3] = 'A';
    raw[4] = 'D';
}

bool ReadMicrodosPreamble(CFlpImage& disk, std::int64_t catalogStart) {
    // The short-circuit order matters: block 0 is read only for an open file, and the seek follows
    // it, so bootBlock already holds the entry count when the slots are read.
    return disk.fileOpen && disk.ReadBootBlock() && disk.SeekDisk(catalogStart);
}

std::uint16_t MicrodosEntryCount(const CFlpImage& disk) { return le16(disk.bootBlock, kMicrodosEntryCountOffset); }

bool ReadMicrodosEntry(CFlpImage& disk, MicrodosEntry& entry) {
    return disk.ReadNext(entry.raw) == entry.raw.size();
}

bool CountedRole(const MicrodosCatalogueShape& shape, EntryRole role) {
    return role != EntryRole::kFree || shape.countsFreeAreas;
}

MicrodosCatalogue ReadMicrodosCatalogue(ByteSpan slots, std::uint16_t counted, const MicrodosCatalogueShape& shape) {
    MicrodosCatalogue catalogue;
    catalogue.counted = counted;
    // Only whole slots are decoded: 100 bytes give 4 slots, and the 4 bytes left over are ignored.
    const std::int64_t whole = static_cast<std::int64_t>(slots.size() / MicrodosEntry::kSize);
    for (std::int64_t slot = 0; slot < std::min(shape.slots, whole); ++slot) {
        // Without a tail, reading stops once the counted entries are seen; a count of 0 reads no
        // slot at all.
        if (!shape.hasTail && catalogue.seen == catalogue.counted) break;
        MicrodosEntry entry;
        const ByteSpan bytes = field(slots, static_cast<std::size_t>(slot) * MicrodosEntry::kSize, MicrodosEntry::kSize);
        std::copy(bytes.begin(), bytes.end(), entry.raw.begin());
        const EntryRole role = shape.roleOf(entry);
        // With a tail, the slot after the last counted entry becomes the tail even when it is no
        // end marker; ended records which case it was.
        if (role == EntryRole::kEnd || (shape.hasTail && catalogue.seen == catalogue.counted)) {
            catalogue.tail = entry;
            catalogue.ended = role == EntryRole::kEnd;
            break;
        }
        // An uncounted free area still joins the body, so it keeps its place between the counted
        // entries.
        if (CountedRole(shape, role)) ++catalogue.seen;
        catalogue.body.push_back(entry);
    }
    return catalogue;
}

bool ReadMicrodosCatalogue(CFlpImage& disk, std::int64_t catalogStart, const MicrodosCatalogueShape& shape,
                           MicrodosCatalogue& catalogue) {
    if (!ReadMicrodosPreamble(disk, catalogStart)) return false;
    // The slots the image holds, at most the format's number: a bounded buffer.
    std::vector<std::uint8_t> slots(static_cast<std::size_t>(std::max<std::int64_t>(shape.slots, 0)) *
                                    MicrodosEntry::kSize);
    slots.resize(disk.ReadNext(slots));
    catalogue = ReadMicrodosCatalogue(slots, MicrodosEntryCount(disk), shape);
    return true;
}

std::wstring NormalizeFileName(std::wstring_view text) {
    std::wstring name;
    AssignNormalizedFileName(name, text);
    return name;
}

void AssignNormalizedFileName(std::wstring& out, std::wstring_view text) { AssignTrimmedFileName(out, TrimmedView(text)); }

void AssignTrimmedFileName(std::wstring& out, std::wstring_view trimmed) {
    // The last dot splits the name: "A.B.C" gives the base "A.B" and the extension "C".
    const auto dot = trimmed.rfind(L'.');
    if (dot == std::wstring_view::npos) {
        out.assign(trimmed);
        return;
    }
    AssignDottedName(out, TrimmedView(trimmed.substr(0, dot)), trimmed.substr(dot + 1));
}

std::int32_t MicrodosLength(std::uint16_t blocks, std::uint16_t lengthLow) {
    // Bits 7-15 of blocks, shifted left 9, add 64 KiB per 128 blocks: 200 blocks give 128 << 9 =
    // 65536, and with lengthLow 100 the length is 65636.
    return static_cast<std::int32_t>(lengthLow + ((static_cast<std::uint32_t>(blocks) & 0xFF80u) << 9));
}

CatalogItem MicrodosFileItem(const MicrodosEntry& entry, std::int32_t attributes) {
    CatalogItem item = RecycledItem();
    entry.AssignFileName(item.name);
    item.attributes = attributes;
    item.kind = KIND_FILE;
    item.loadAddress = entry.address();
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.blockCount = entry.blocks();
    item.startBlock = entry.firstBlock();
    return item;
}

CatalogItem MarkedDirectoryItem(const MicrodosEntry& entry, std::int32_t attributes) {
    CatalogItem item = RecycledItem();
    entry.AssignMarkedDirectoryName(item.name);
    item.attributes = attributes | ATTR_DIR;
    item.kind = KIND_DIR;
    item.parentDir = entry.dirNo();
    // The whole status byte becomes the directory number, so no free or protected bits are read
    // from it.
    item.dirNumber = entry.status();
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.startBlock = entry.firstBlock();
    return item;
}

void MakeLogicalDisk(CatalogItem& item, const MicrodosEntry& entry) {
    item.attributes |= ATTR_LOGDISK;
    item.kind = KIND_LOGDISK;
    // This replaces the length that MicrodosLength gave the item.
    item.length = static_cast<std::int32_t>(entry.blocks() * kBlockSize);
}

}  // namespace volcat
