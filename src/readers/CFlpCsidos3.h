#pragma once
// CSIDOS3 catalogue reader.

#include "image/CFlpImage.h"

namespace volcat {

class CFlpCsidos3 : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpCsidos3() override = default;
    int ReadCatalog() override;
};

}  // namespace volcat
