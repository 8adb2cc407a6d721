#pragma once
// MKDOS: the MicroDOS entry with numbered directories, logical disks, free areas,
// bad-block entries and an end marker; block 0 counts every entry but the free areas.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpMkdos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpMkdos() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
