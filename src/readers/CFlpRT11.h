#pragma once
// RT-11 catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpRT11 : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpRT11() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
