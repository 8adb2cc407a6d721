#include "readers/CFlpNCdos.h"

#include <algorithm>
#include <span>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"

namespace volcat {

namespace {

// The cluster map follows the boot block; the catalogue follows the map.
constexpr std::int64_t kMapStart = 01000;

// Catalogue record. A dot at byte 12 splits the name into a 12-byte base and a
// 4-byte extension field that begins with the dot.
constexpr std::size_t kRecordSize = 026;
constexpr std::size_t kName = 0;
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kBaseWidth = 12;
constexpr std::size_t kDottedExtension = 014;
constexpr std::size_t kDottedExtensionWidth = 4;
constexpr std::size_t kLoadAddress = 020;
constexpr std::size_t kLength = 022;

constexpr std::uint8_t kEndOfCatalog = 0;
constexpr std::uint8_t kDot = '.';
// Files are numbered by record from 1; record 1 is not listed.
constexpr std::int64_t kFirstListedFile = 2;

constexpr std::uint8_t kOwnerMask = 0177;
constexpr std::uint8_t kProtectedMark = 0200;
constexpr std::size_t kFileNumbers = 0200;

// Map byte j stands for the 1024 bytes at disk byte j * 1024. Byte 0 stands for no
// cluster: cluster 0 holds the boot block and the start of the map.
constexpr std::int64_t kClusterBytes = 02000;
constexpr std::size_t kFirstCluster = 1;

using HcdosRecord = std::array<std::uint8_t, kRecordSize>;
using Protection = std::array<bool, kFileNumbers>;

// For each file number, the protection bit of the first map byte that carries it.
// One pass over the map instead of one per record; numbers above 127 fit no map byte.
Protection ProtectionByFileNumber(ByteSpan map) {
    Protection isProtected{};
    std::array<bool, kFileNumbers> seen{};
    for (const std::uint8_t cluster : map) {
        const std::uint8_t owner = cluster & kOwnerMask;
        if (seen[owner]) continue;
        seen[owner] = true;
        isProtected[owner] = (cluster & kProtectedMark) != 0;
    }
    return isProtected;
}

void AssignFileName(std::wstring& out, const HcdosRecord& record) {
    if (record[kDottedExtension] != kDot) {
        out.assign(TrimmedBkField<kNameWidth>(field(record, kName, kNameWidth)).view());
        return;
    }
    const TrimmedBkField<kBaseWidth> base(field(record, kName, kBaseWidth));
    const TrimmedBkField<kDottedExtensionWidth> extension(field(record, kDottedExtension, kDottedExtensionWidth));
    AssignJoined(out, {base.view(), extension.view()});
}

CatalogItem ToItem(const HcdosRecord& record, std::int64_t number, const Protection& isProtected) {
    CatalogItem item = RecycledItem();
    AssignFileName(item.name, record);
    item.kind = KIND_FILE;
    item.loadAddress = le16(record, kLoadAddress);
    item.length = le16(record, kLength);
    item.blockCount = BlocksFor(item.length);
    // The file's number, not a block: its clusters are found through the map.
    item.startBlock = static_cast<std::int32_t>(number);
    if (number < static_cast<std::int64_t>(kFileNumbers) && isProtected[static_cast<std::size_t>(number)])
        item.attributes = ATTR_PROTECTED;
    return item;
}

}  // namespace

int CFlpNCdos::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !SeekDisk(kMapStart) || ReadNext(allocationMap) != allocationMap.size()) return 0;
    const Protection isProtected = ProtectionByFileNumber(allocationMap);
    HcdosRecord record{};
    if (ReadNext(record) != record.size()) return 0;
    // No count: the catalogue runs until a record with a zero first byte.
    for (std::int64_t number = kFirstListedFile;; ++number) {
        if (ReadNext(record) != record.size()) return 0;
        if (record[kName] == kEndOfCatalog) return 1;
        if (!AppendItem(ToItem(record, number, isProtected))) return 0;
    }
}

// The map is the only record of room: a cluster is free only where its byte says
// no file owns it. Record 1 is not listed but owns what the map gives it.
DiskUsage CFlpNCdos::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    const auto held = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(allocationMap.size()), BytesHeld() / kClusterBytes));
    const auto lastNumber = static_cast<std::size_t>(kFirstListedFile) + items.size() - 1;
    std::array<std::int64_t, kFileNumbers> owned{};
    std::int64_t free = 0;
    std::int64_t orphaned = 0;
    for (std::size_t cluster = kFirstCluster; cluster < held; ++cluster) {
        const std::uint8_t owner = allocationMap[cluster] & kOwnerMask;
        if (owner == 0)
            ++free;
        else if (owner > lastNumber)
            ++orphaned;
        else
            ++owned[owner];
    }
    for (const CatalogItem& file : items) {
        const std::int64_t needed = (std::int64_t{file.length} + kClusterBytes - 1) / kClusterBytes;
        const std::int64_t has = file.startBlock < static_cast<std::int32_t>(kFileNumbers)
                                     ? owned[static_cast<std::size_t>(file.startBlock)]
                                     : 0;
        if (has < needed)
            usage.problems.push_back(Quoted(file.name) + L" needs " + std::to_wstring(needed) +
                                     L" clusters, the map gives it " + std::to_wstring(has));
    }
    constexpr std::int64_t kBlocksPerCluster = kClusterBytes / kBlockSize;
    if (orphaned != 0)
        AddUnowned(usage, L"clusters the map gives to no file of the catalogue: " + std::to_wstring(orphaned),
                   orphaned * kBlocksPerCluster);
    usage.freeBlocks = free * kBlocksPerCluster;
    usage.usedBlocks = (static_cast<std::int64_t>(held - std::min(held, kFirstCluster)) - free) * kBlocksPerCluster;
    return usage;
}

void CFlpNCdos::LocateFileData(const CatalogItem& file, DataLayout& layout) const {
    layout.Clear();
    const std::uint64_t length = DataLength(file);
    if (length == 0) return;
    // A number of 128 or more is carried by no map byte.
    const bool numbered = file.startBlock >= 0 && file.startBlock < static_cast<std::int32_t>(kFileNumbers);
    for (std::size_t cluster = kFirstCluster; numbered && cluster < allocationMap.size(); ++cluster) {
        if ((allocationMap[cluster] & kOwnerMask) != file.startBlock) continue;
        const std::int64_t at = static_cast<std::int64_t>(cluster) * kClusterBytes;
        layout.Add(at, std::min<std::uint64_t>(kClusterBytes, length - layout.Bytes()));
        if (layout.Bytes() == length) return;
    }
    layout.end = layout.Bytes() == 0 ? FileDataEnd::kNoClusterOfFile : FileDataEnd::kClustersRunOut;
}

}  // namespace volcat
