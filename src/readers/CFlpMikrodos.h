#pragma once
// MicroDOS: a fixed number of 24-byte entries, no end marker, files all in the root.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpMikrodos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpMikrodos() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
