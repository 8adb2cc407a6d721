#pragma once
// MKDOS catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpMkdos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpMkdos() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
