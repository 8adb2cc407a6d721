#pragma once
// AO-DOS: the MicroDOS entry with attribute bits in the status byte, free areas
// flagged in the directory byte, directories without blocks and an end marker.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpAodos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpAodos() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
