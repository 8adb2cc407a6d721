#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/CFlpImage.h"
#include "listing/OsType.h"

namespace volcat {

// The reader class of a format; none for OS_UNKNOWN and OS_READ_ERROR.
std::unique_ptr<CFlpImage> CreateReader(OsType type, const std::string& imagePath, std::int64_t imageOffset,
                                        bool bytesInverted);

}  // namespace volcat
