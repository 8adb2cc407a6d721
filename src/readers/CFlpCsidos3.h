#pragma once
// CSIDOS3: a fixed catalogue of 200 twenty-byte entries in blocks 2..9; a
// directory tree is built from the entries' status bytes. No logical disks.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpCsidos3 : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpCsidos3() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
