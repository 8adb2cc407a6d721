#pragma once
// AO-DOS catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpAodos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpAodos() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
