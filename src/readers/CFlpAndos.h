#pragma once
// ANDOS and DX-DOS: the FAT12 layout with no subdirectory files. Every entry of
// every directory lives in the one root directory; byte 20 of an entry names the
// directory it defines, byte 21 the directory that holds it. Both systems read alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"

namespace volcat {

// The on-disk layout, read by the reader and written by the editor.
namespace andos {

// Boot block parameters.
inline constexpr std::size_t kBytesPerSector = 11;
inline constexpr std::size_t kSectorsPerCluster = 13;
inline constexpr std::size_t kReservedSectors = 14;
inline constexpr std::size_t kFatCopiesByte = 16;
inline constexpr std::size_t kRootEntries = 17;
inline constexpr std::size_t kTotalSectors = 19;
inline constexpr std::size_t kMediaByte = 21;
inline constexpr std::size_t kFatSectors = 22;
inline constexpr std::size_t kTotalSectorsLong = 32;
// The FAT-copies byte is not read: there are always two.
inline constexpr std::int64_t kFatCopies = 2;

// Root directory entry.
inline constexpr std::size_t kEntrySize = 32;
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameWidth = 8;
inline constexpr std::size_t kExtension = 8;
inline constexpr std::size_t kExtensionWidth = 3;
inline constexpr std::size_t kAttribute = 11;
// FAT's read-only bit, set and cleared as mattrib +r and -r do: a protected file.
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::size_t kDefinedDir = 20;
inline constexpr std::size_t kHoldingDir = 21;
inline constexpr std::size_t kLoadAddress = 22;
inline constexpr std::size_t kDate = 24;
inline constexpr std::size_t kFirstCluster = 26;
inline constexpr std::size_t kLength = 28;

inline constexpr std::uint8_t kEndOfDirectory = 0;
inline constexpr std::uint8_t kDeleted = 0345;

// FAT links: 0 marks a free cluster, 0xFF0 and above end a chain (0xFFF is the end
// mark ANDOS writes). Data clusters are numbered from 2.
inline constexpr std::uint16_t kFreeLink = 0;
inline constexpr std::uint32_t kFirstDataCluster = 2;
inline constexpr std::uint32_t kChainEnd = 0xFF0;
inline constexpr std::uint16_t kEndMark = 0xFFF;
inline constexpr std::uint16_t kBadCluster = 0xFF7;

// FAT date word: day in bits 0..4, month in bits 5..8, year - 1980 in bits 9..15.
inline constexpr int kFatEpoch = 1980;

// The 12-bit link of cluster in a FAT copy; none when its two bytes do not lie
// wholly inside the copy.
std::optional<std::uint16_t> FatLink(ByteSpan fat, std::uint32_t cluster);

// An entry whose first byte is 0xE5 is deleted: no live file or directory for the
// usage checks and the editor; the listing shows it free.
inline bool IsDeleted(ByteSpan entry) { return byteAt(entry, kName) == kDeleted; }

// What one raw root directory entry lists as.
CatalogItem EntryItem(ByteSpan entry, std::uint32_t clusterBytes);

}  // namespace andos

class CFlpAndos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpAndos() override = default;
    int ReadCatalog() override;
    // A file's data follows its cluster chain through the first FAT copy.
    void LocateFileData(const CatalogItem& file, DataLayout& layout) const override;
    // The entry's date word, in the FAT layout.
    std::optional<FileDate> GetFileDate(const CatalogItem& item) const override;
    // Clusters free and in use, from the FAT among the clusters the image holds;
    // the two copies, every file's chain and the clusters no chain reaches.
    DiskUsage MeasureUsage() override;

    // The 12-bit entry of a cluster in the first FAT copy; none when its two bytes do
    // not lie wholly inside the copy.
    std::optional<std::uint16_t> FatEntry(std::uint32_t cluster) const;

    // The boot block's parameters and the areas they place, valid once ReadCatalog
    // has reached the root directory. Positions are 64-bit: a crafted boot block
    // places the root directory up to 12 GiB into the disk.
    std::int32_t bytesPerSector = 0;
    std::int32_t sectorsPerCluster = 0;
    std::int32_t clusterBytes = 0;
    std::int32_t reservedSectors = 0;
    std::int32_t rootEntries = 0;
    std::int64_t rootDirBytes = 0;
    std::int32_t fatSectors = 0;
    std::int64_t fatBytes = 0;
    // The first FAT copy; the catalogue never follows chains, the file operations do.
    std::vector<std::uint8_t> fatBuffer;
    std::int64_t rootDirOffset = 0;
    std::int64_t dataOffset = 0;

private:
    void TakeParameters();
    bool LoadFat();
};

}  // namespace volcat
