/*
 * Maps characters to and from code page 1251 bytes. ASCII passes through unchanged, the span from
 * kCyrillicA to kCyrillicYa maps in order onto 0xC0..0xFF, and bytes 0x80..0xBF go through
 * kUpperHalf, which is searched in order when encoding. A table built at compile time holds the
 * byte of every code below 0x460, so ToCp1251 needs one look-up for those codes, and higher codes
 * use the same rule directly.
 */
#include "output/Cp1251.h"

#include <array>

namespace volcat {

namespace {
// Characters of bytes 0x80..0xBF; 0x98 is unassigned. 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kUpperHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    0,         u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

constexpr wchar_t kCyrillicA = L'\u0410';
constexpr wchar_t kCyrillicYa = L'\u044F';

constexpr std::uint8_t EncodeByRule(wchar_t character) {
    if (character >= 0 && character < 0x80) return static_cast<std::uint8_t>(character);
    // The span maps in order, so U+0416 gives 0xC0 + 6 = 0xC6.
    if (character >= kCyrillicA && character <= kCyrillicYa) return static_cast<std::uint8_t>(0xC0 + (character - kCyrillicA));
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] != 0 && static_cast<wchar_t>(kUpperHalf[i]) == character) return static_cast<std::uint8_t>(0x80 + i);
    return '?';
}
}  // namespace

// Runs EncodeByRule on every code 0..0x45F at compile time, so both paths of ToCp1251 give the
// same byte.
constexpr std::array<std::uint8_t, 0x460> kCp1251OfLowCodes = [] {
    std::array<std::uint8_t, 0x460> table{};
    for (std::size_t code = 0; code < table.size(); ++code) table[code] = EncodeByRule(static_cast<wchar_t>(code));
    return table;
}();

std::uint8_t ToCp1251(wchar_t character) {
    const auto code = static_cast<std::uint32_t>(character);
    // The unsigned cast turns a negative wchar_t into a large code, which goes to EncodeByRule
    // rather than indexing past the table.
    return code < kCp1251OfLowCodes.size() ? kCp1251OfLowCodes[code] : EncodeByRule(character);
}

wchar_t FromCp1251(std::uint8_t byte) {
    if (byte < 0x80) return static_cast<wchar_t>(byte);
    if (byte >= 0xC0) return static_cast<wchar_t>(kCyrillicA + (byte - 0xC0));
    // Only 0x80..0xBF reach here, so the index is 0..0x3F; 0x98 picks index 0x18, the zero entry.
    const char16_t character = kUpperHalf[byte - 0x80];
    return character != 0 ? static_cast<wchar_t>(character) : L'\uFFFD';
}

}  // namespace volcat
