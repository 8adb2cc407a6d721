#pragma once
// ANDOS and DX-DOS catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpAndos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpAndos() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
