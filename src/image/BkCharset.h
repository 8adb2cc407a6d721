#pragma once
// The BK-0010/0011 8-bit character set: ASCII below 128, spaces at 0x80..0x9F,
// the BK graphics at 0xA0..0xBF and KOI-8 Cyrillic at 0xC0..0xFF.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/ByteOrder.h"

namespace volcat {

extern const std::array<wchar_t, 128> BkCharset;

// Decodes at most maxCount bytes; a zero byte ends the text.
std::wstring DecodeBkText(ByteSpan bytes, std::size_t maxCount);

// One code; a zero byte becomes a space like every other control code.
wchar_t DecodeBkChar(std::uint8_t code);

// Fills exactly width bytes of destination, padding with spaces; characters the
// BK cannot show become spaces.
void EncodeBkText(std::wstring_view text, std::size_t width, std::span<std::uint8_t> destination);

// Removes the C locale's white space from both ends; a temporary is trimmed in place.
std::wstring_view TrimmedView(std::wstring_view text);
std::wstring TrimWhiteSpace(std::wstring_view text);
std::wstring TrimWhiteSpace(std::wstring&& text);

}  // namespace volcat
