#include "readers/CFlpAndos.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/ImageFile.h"

namespace volcat {

using namespace andos;

namespace {

// The FAT bytes that hold the entries of clusters 0 to 0xFEF, 12 bits each.
constexpr std::int64_t kMostFatBytesUsed = kChainEnd * 3 / 2 + 1;

// Rounds up by OR-ing in the cluster mask, which counts whole clusters for the
// power-of-two sizes ANDOS writes. A disk without a cluster size gets 0.
std::int32_t ClusterCount(std::uint32_t length, std::uint32_t clusterBytes) {
    if (length == 0 || clusterBytes == 0) return 0;
    const std::uint64_t rounded = ((std::uint64_t{length} - 1) | (clusterBytes - 1)) + 1;
    return static_cast<std::int32_t>(rounded / clusterBytes);
}

}  // namespace

CatalogItem andos::EntryItem(ByteSpan entry, std::uint32_t clusterBytes) {
    CatalogItem item = RecycledItem();
    // The deleted mark stays the first character of the name.
    if (IsDeleted(entry)) item.attributes = ATTR_FREE;
    item.parentDir = byteAt(entry, kHoldingDir);
    item.loadAddress = le16(entry, kLoadAddress);
    item.length = static_cast<std::int32_t>(le32(entry, kLength));
    item.startBlock = le16(entry, kFirstCluster);
    item.timestamp = le16(entry, kDate);
    const TrimmedBkField<kNameWidth> nameField(field(entry, kName, kNameWidth));
    const TrimmedBkField<kExtensionWidth> extensionField(field(entry, kExtension, kExtensionWidth));
    const std::wstring_view name = nameField.view();
    const std::wstring_view extension = extensionField.view();
    if (const std::uint8_t dirNumber = byteAt(entry, kDefinedDir); dirNumber != 0) {
        // A directory owns no clusters; its name runs on into the extension field.
        item.attributes |= ATTR_DIR;
        item.kind = KIND_DIR;
        item.dirNumber = dirNumber;
        AssignJoined(item.name, {name, extension});
    } else {
        item.kind = KIND_FILE;
        if (byteAt(entry, kAttribute) & kReadOnly) item.attributes |= ATTR_PROTECTED;
        AssignDottedName(item.name, name, extension);
        item.blockCount = ClusterCount(le32(entry, kLength), clusterBytes);
    }
    return item;
}

int CFlpAndos::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !ReadBootBlock()) return 0;
    TakeParameters();
    if (!LoadFat() || !SeekDisk(rootDirOffset)) return 0;
    std::array<std::uint8_t, kEntrySize> entry{};
    for (std::int32_t left = rootEntries; left > 0; --left) {
        if (ReadNext(entry) != entry.size()) return 0;
        if (entry[kName] == kEndOfDirectory) break;
        if (!AppendItem(EntryItem(entry, static_cast<std::uint32_t>(clusterBytes)))) return 0;
    }
    return 1;
}

void CFlpAndos::TakeParameters() {
    bytesPerSector = le16(bootBlock, kBytesPerSector);
    sectorsPerCluster = byteAt(bootBlock, kSectorsPerCluster);
    clusterBytes = bytesPerSector * sectorsPerCluster;
    reservedSectors = le16(bootBlock, kReservedSectors);
    rootEntries = le16(bootBlock, kRootEntries);
    rootDirBytes = std::int64_t{rootEntries} * static_cast<std::int64_t>(kEntrySize);
    fatSectors = le16(bootBlock, kFatSectors);
    fatBytes = std::int64_t{fatSectors} * bytesPerSector;
    rootDirOffset = (std::int64_t{reservedSectors} + kFatCopies * fatSectors) * bytesPerSector;
    dataOffset = rootDirOffset + rootDirBytes;
}

bool CFlpAndos::LoadFat() {
    fatBuffer = {};
    const std::int64_t fatOffset = std::int64_t{reservedSectors} * bytesPerSector;
    // The FAT size comes from the boot block and reaches almost 4 GiB: it is
    // allocated only when the file holds that many bytes, else the read would fail anyway.
    const std::int64_t bytesInFile = ImageFile::Shared().Length() - (imageOffset + fatOffset);
    if (fatBytes > std::max<std::int64_t>(bytesInFile, 0) || !SeekDisk(fatOffset)) return false;
    // Only the entries of clusters below 0xFF0 can link a chain: a FAT that claims
    // more is loaded only that far.
    fatBuffer.resize(static_cast<std::size_t>(std::min(fatBytes, kMostFatBytesUsed)));
    return ReadNext(fatBuffer) == fatBuffer.size();
}

std::optional<std::uint16_t> andos::FatLink(ByteSpan fat, std::uint32_t cluster) {
    const std::uint64_t at = std::uint64_t{cluster} * 3 / 2;
    if (at + 1 >= fat.size()) return std::nullopt;
    const std::uint16_t word = le16(fat, static_cast<std::size_t>(at));
    return static_cast<std::uint16_t>(cluster % 2 == 0 ? word & 0xFFF : word >> 4);
}

std::optional<std::uint16_t> CFlpAndos::FatEntry(std::uint32_t cluster) const {
    const auto copyBytes = static_cast<std::size_t>(std::max<std::int64_t>(fatBytes, 0));
    return FatLink(field(fatBuffer, 0, copyBytes), cluster);
}

void CFlpAndos::LocateFileData(const CatalogItem& file, DataLayout& layout) const {
    layout.Clear();
    const std::uint64_t length = DataLength(file);
    if (length == 0) return;
    if (clusterBytes <= 0) {
        layout.end = FileDataEnd::kZeroClusterSize;
        return;
    }
    const auto clusterSize = static_cast<std::uint64_t>(clusterBytes);
    std::bitset<kChainEnd> clustersRead;
    // Every cluster the chain reaches, the first too, is checked before its data is taken.
    for (auto cluster = static_cast<std::uint32_t>(file.startBlock);;) {
        const std::optional<std::uint16_t> link = FatEntry(cluster);
        if (cluster < kFirstDataCluster || cluster >= kChainEnd || !link) {
            layout.end = FileDataEnd::kChainLeavesFat;
            return;
        }
        if (clustersRead[cluster]) {
            layout.end = FileDataEnd::kChainLoops;
            return;
        }
        clustersRead[cluster] = true;
        const std::int64_t at = dataOffset + std::int64_t{cluster - kFirstDataCluster} * clusterBytes;
        layout.Add(at, std::min(clusterSize, length - layout.Bytes()));
        // The link matters only when more bytes are wanted: a chain may run on past
        // the file, and the last cluster's own link is never looked at.
        if (layout.Bytes() == length) return;
        if (*link == kFreeLink) {
            layout.end = FileDataEnd::kFreeCluster;
            return;
        }
        if (*link >= kChainEnd) {
            layout.end = FileDataEnd::kChainEnds;
            return;
        }
        cluster = *link;
    }
}

// Clusters are counted only as far as the boot block places them and the image
// holds them, and the FAT copies compared only as far as the image holds both.
DiskUsage CFlpAndos::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    usage.slotsTotal = rootEntries;
    usage.slotsUsed = std::count_if(items.begin(), items.end(),
                                    [](const CatalogItem& item) { return !(item.attributes & ATTR_FREE); });
    // The reader places the catalogue after two FATs whatever the boot block says.
    if (const std::uint8_t copies = byteAt(bootBlock, kFatCopiesByte); copies != kFatCopies)
        usage.problems.push_back(L"the boot block gives " + std::to_wstring(copies) + L" FAT copies, ANDOS keeps " +
                                 std::to_wstring(kFatCopies));
    if (bytesPerSector <= 0 || clusterBytes <= 0) {
        usage.problems.push_back(L"the boot block gives no cluster size");
        return usage;
    }
    std::int64_t sectors = le16(bootBlock, kTotalSectors);
    if (sectors == 0) sectors = le32(bootBlock, kTotalSectorsLong);
    const std::int64_t diskBytes = sectors * bytesPerSector;
    const std::int64_t held = BytesHeld();
    usage.diskBlocks = diskBytes / kBlockSize;
    if (diskBytes > held)
        usage.problems.push_back(L"the boot block claims " + std::to_wstring(sectors) + L" sectors, the image holds " +
                                 std::to_wstring(held / bytesPerSector));
    if (fatBuffer.empty()) {
        usage.problems.push_back(L"the FAT cannot be read");
        return usage;
    }
    // Chains may run anywhere the boot block and the FAT place clusters; room is
    // counted only where the image holds them.
    const std::int64_t stated = std::max<std::int64_t>((diskBytes - dataOffset) / clusterBytes, 0);
    const std::int64_t inImage = std::max<std::int64_t>((held - dataOffset) / clusterBytes, 0);
    const std::int64_t inFat = static_cast<std::int64_t>(fatBuffer.size() * 2 / 3) - kFirstDataCluster;
    const auto chained = static_cast<std::uint32_t>(
        std::max<std::int64_t>(std::min({stated, inFat, std::int64_t{kChainEnd - kFirstDataCluster}}), 0));
    const auto clusters = static_cast<std::uint32_t>(std::min<std::int64_t>(chained, inImage));
    const std::uint32_t clusterEnd = kFirstDataCluster + clusters;
    const std::uint32_t chainEnd = kFirstDataCluster + chained;

    std::vector<std::uint8_t> secondFat(fatBuffer.size());
    if (SeekDisk(std::int64_t{reservedSectors} * bytesPerSector + fatBytes) &&
        ReadNext(secondFat) == secondFat.size() && secondFat != fatBuffer)
        usage.problems.push_back(L"the two FAT copies differ");

    // The file that owns each cluster, by its place in the catalogue plus 1.
    std::vector<std::size_t> owner(chainEnd, 0);
    for (std::size_t place = 0; place < items.size(); ++place) {
        const CatalogItem& file = items[place];
        if (file.kind != KIND_FILE || (file.attributes & ATTR_FREE) || file.length == 0) continue;
        for (auto cluster = static_cast<std::uint32_t>(file.startBlock);;) {
            if (cluster < kFirstDataCluster || cluster >= chainEnd) {
                usage.problems.push_back(L"the chain of " + Quoted(file.name) + L" leaves the FAT at cluster " +
                                         std::to_wstring(cluster));
                break;
            }
            if (owner[cluster] == place + 1) {
                usage.problems.push_back(L"the chain of " + Quoted(file.name) + L" loops at cluster " +
                                         std::to_wstring(cluster));
                break;
            }
            if (owner[cluster] != 0) {
                usage.problems.push_back(Quoted(file.name) + L" shares cluster " + std::to_wstring(cluster) + L" with " +
                                         Quoted(items[owner[cluster] - 1].name));
                break;
            }
            owner[cluster] = place + 1;
            const std::uint16_t link = FatEntry(cluster).value_or(kFreeLink);
            if (link == kFreeLink) {
                usage.problems.push_back(L"the chain of " + Quoted(file.name) + L" runs into free cluster " +
                                         std::to_wstring(cluster));
                break;
            }
            if (link >= kChainEnd) break;
            cluster = link;
        }
    }
    std::int64_t free = 0;
    std::int64_t lost = 0;
    for (std::uint32_t cluster = kFirstDataCluster; cluster < clusterEnd; ++cluster) {
        const std::uint16_t link = FatEntry(cluster).value_or(kFreeLink);
        if (link == kFreeLink)
            ++free;
        else if (owner[cluster] == 0 && link != kBadCluster)
            ++lost;
    }
    const std::int64_t blocksPerCluster = clusterBytes / kBlockSize;
    if (lost != 0)
        AddUnowned(usage, L"lost clusters (in use, in no file's chain): " + std::to_wstring(lost),
                   lost * blocksPerCluster);
    usage.freeBlocks = free * blocksPerCluster;
    usage.usedBlocks = dataOffset / kBlockSize + (clusters - free) * blocksPerCluster;
    return usage;
}

std::optional<FileDate> CFlpAndos::GetFileDate(const CatalogItem& item) const {
    const auto word = static_cast<std::uint16_t>(item.timestamp);
    return CalendarDate(kFatEpoch + (word >> 9), (word >> 5) & 017, word & 037);
}

}  // namespace volcat
