#pragma once
// HC-DOS catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpNCdos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpNCdos() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
