#include "readers/CFlpAndos.h"

#include <algorithm>
#include <array>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/ImageFile.h"

namespace volcat {

namespace {

// Boot block parameters. The FAT-copies byte at 16 is not read: there are always two.
constexpr std::size_t kBytesPerSector = 11;
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kReservedSectors = 14;
constexpr std::size_t kRootEntries = 17;
constexpr std::size_t kFatSectors = 22;
constexpr std::int64_t kFatCopies = 2;

// Root directory entry.
constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kName = 0;
constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtension = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kDefinedDir = 20;
constexpr std::size_t kHoldingDir = 21;
constexpr std::size_t kLoadAddress = 22;
constexpr std::size_t kDate = 24;
constexpr std::size_t kFirstCluster = 26;
constexpr std::size_t kLength = 28;

constexpr std::uint8_t kEndOfDirectory = 0;
constexpr std::uint8_t kDeleted = 0345;

// Rounds up by OR-ing in the cluster mask, which counts whole clusters for the
// power-of-two sizes ANDOS writes. A disk without a cluster size gets 0.
std::int32_t ClusterCount(std::uint32_t length, std::uint32_t clusterBytes) {
    if (length == 0 || clusterBytes == 0) return 0;
    const std::uint64_t rounded = ((std::uint64_t{length} - 1) | (clusterBytes - 1)) + 1;
    return static_cast<std::int32_t>(rounded / clusterBytes);
}

CatalogItem ToItem(ByteSpan entry, std::uint32_t clusterBytes) {
    CatalogItem item = RecycledItem();
    // The deleted mark stays the first character of the name.
    if (byteAt(entry, kName) == kDeleted) item.attributes = ATTR_FREE;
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
        AssignDottedName(item.name, name, extension);
        item.blockCount = ClusterCount(le32(entry, kLength), clusterBytes);
    }
    return item;
}

}  // namespace

int CFlpAndos::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !ReadBootBlock()) return 0;
    TakeParameters();
    if (!LoadFat() || !SeekDisk(rootDirOffset)) return 0;
    std::array<std::uint8_t, kEntrySize> entry{};
    for (std::int32_t left = rootEntries; left > 0; --left) {
        if (ReadNext(entry) != entry.size()) return 0;
        if (entry[kName] == kEndOfDirectory) break;
        AppendItem(ToItem(entry, static_cast<std::uint32_t>(clusterBytes)));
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
    fatBuffer.resize(static_cast<std::size_t>(fatBytes));
    return ReadNext(fatBuffer) == fatBuffer.size();
}

}  // namespace volcat
