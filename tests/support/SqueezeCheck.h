#pragma once
// A squeeze checked as the transaction checks one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "write/ChangeVerification.h"

namespace volcat::test {

// What the verification of a squeeze finds wrong with after, or empty.
inline std::string SqueezeFault(const DiskSnapshot& before, const DiskSnapshot& after, std::size_t imageBytes) {
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(imageBytes);
    expected.squeezed = true;
    return VerifyChange(before, after, expected);
}

}  // namespace volcat::test
