#pragma once
// Windows code page 1251, the encoding of the output files.

#include <array>
#include <cstdint>

namespace volcat {

// The code page byte of a character, or '?' when the code page has none.
std::uint8_t ToCp1251(wchar_t character);
// The character of a code page byte; 0x98, which the code page leaves out, is U+FFFD.
wchar_t FromCp1251(std::uint8_t byte);
// The code page bytes of U+0000..U+045F, ASCII and Cyrillic, nearly every
// character of a catalogue: one look-up each.
extern const std::array<std::uint8_t, 0x460> kCp1251OfLowCodes;

}  // namespace volcat
