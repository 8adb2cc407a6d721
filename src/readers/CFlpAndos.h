#pragma once
// ANDOS and DX-DOS: the FAT12 layout with no subdirectory files. Every entry of
// every directory lives in the one root directory; byte 20 of an entry names the
// directory it defines, byte 21 the directory that holds it. Both systems read alike.

#include <cstdint>
#include <optional>
#include <vector>

#include "image/CFlpImage.h"

namespace volcat {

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
