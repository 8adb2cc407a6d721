#pragma once
// Windows code page 1251, the encoding of the output files.

#include <cstdint>

namespace volcat {

// The code page byte of a character, or '?' when the code page has none.
std::uint8_t ToCp1251(wchar_t character);

}  // namespace volcat
