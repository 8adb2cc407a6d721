#pragma once
// An AltPro hard disk: its catalogue is the partition table, one logical disk per
// partition, and every partition's bytes are stored inverted.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpAltproHdd : public CFlpImage {
public:
    CFlpAltproHdd(std::string imagePath, std::int64_t imageOffset, bool bytesInverted = false);
    ~CFlpAltproHdd() override = default;
    int ReadCatalog() override;
    // The partitions and their sizes; each partition's file system is a disk of its own.
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
