#pragma once
// HC-DOS: a flat list of numbered files in 1024-byte clusters, with a cluster map
// that names the owner of every cluster. No directories, no logical disks.

#include <array>
#include <cstdint>

#include "image/CFlpImage.h"

namespace volcat {

class CFlpNCdos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpNCdos() override = default;
    int ReadCatalog() override;
    // A file's data is the clusters whose map bytes carry its number, in map order.
    void LocateFileData(const CatalogItem& file, DataLayout& layout) const override;
    // Clusters free and owned, from the map among the clusters the image holds.
    DiskUsage MeasureUsage() override;

    // Byte j belongs to cluster j: the owning file's number in bits 0..6; bit 7 of
    // the first byte that carries a number marks that file protected.
    std::array<std::uint8_t, 800> allocationMap{};
};

}  // namespace volcat
