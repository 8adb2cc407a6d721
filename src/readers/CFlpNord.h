#pragma once
// NORD catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpNord : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpNord() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
