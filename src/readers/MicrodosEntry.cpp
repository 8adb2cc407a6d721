#include "readers/MicrodosEntry.h"

#include "image/BkCharset.h"

namespace volcat {

std::wstring MicrodosEntry::MarkedDirectoryName() const {
    return std::wstring(TrimmedBkField<13>(field(raw, 3, 13)).view());
}

std::wstring MicrodosEntry::TrimmedName() const { return std::wstring(TrimmedBkField<14>(nameField()).view()); }

std::wstring MicrodosEntry::FileName() const { return NormalizeFileName(TrimmedBkField<14>(nameField()).view()); }

void MicrodosEntry::ApplyBadRule() {
    if (raw[2] != 0) return;
    raw[2] = 'B';
    raw[3] = 'A';
    raw[4] = 'D';
}

bool ReadMicrodosPreamble(CFlpImage& disk, std::int64_t catalogStart) {
    return disk.fileOpen && disk.ReadBootBlock() && disk.SeekDisk(catalogStart);
}

std::uint16_t MicrodosEntryCount(const CFlpImage& disk) { return le16(disk.bootBlock, kMicrodosEntryCountOffset); }

bool ReadMicrodosEntry(CFlpImage& disk, MicrodosEntry& entry) {
    return disk.ReadNext(entry.raw) == entry.raw.size();
}

std::wstring NormalizeFileName(std::wstring_view text) {
    const std::wstring_view trimmed = TrimmedView(text);
    const auto dot = trimmed.rfind(L'.');
    if (dot == std::wstring_view::npos) return std::wstring(trimmed);
    const std::wstring_view base = TrimmedView(trimmed.substr(0, dot));
    const std::wstring_view extension = trimmed.substr(dot + 1);
    return extension.empty() ? std::wstring(base) : JoinText({base, L".", extension});
}

std::int32_t MicrodosLength(std::uint16_t blocks, std::uint16_t lengthLow) {
    return static_cast<std::int32_t>(lengthLow + ((static_cast<std::uint32_t>(blocks) & 0xFF80u) << 9));
}

CatalogItem MicrodosFileItem(const MicrodosEntry& entry, std::int32_t attributes) {
    CatalogItem item;
    item.name = entry.FileName();
    item.attributes = attributes;
    item.kind = KIND_FILE;
    item.loadAddress = entry.address();
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.blockCount = entry.blocks();
    item.startBlock = entry.firstBlock();
    return item;
}

CatalogItem MarkedDirectoryItem(const MicrodosEntry& entry, std::int32_t attributes) {
    CatalogItem item;
    item.name = entry.MarkedDirectoryName();
    item.attributes = attributes | ATTR_DIR;
    item.kind = KIND_DIR;
    item.parentDir = entry.dirNo();
    item.dirNumber = entry.status();
    item.length = MicrodosLength(entry.blocks(), entry.lengthLow());
    item.startBlock = entry.firstBlock();
    return item;
}

void MakeLogicalDisk(CatalogItem& item, const MicrodosEntry& entry) {
    item.attributes |= ATTR_LOGDISK;
    item.kind = KIND_LOGDISK;
    item.length = static_cast<std::int32_t>(entry.blocks() * kBlockSize);
}

}  // namespace volcat
