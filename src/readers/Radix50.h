#pragma once
// RADIX-50, the PDP-11 packing of three characters from a 40-character alphabet
// into one 16-bit word: value = c1 * 1600 + c2 * 40 + c3.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace volcat {

// Code 29 is a space here, not the "%" that some RADIX-50 tables put there.
inline constexpr std::wstring_view Radix50Alphabet = L" ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789";

// Exactly three characters per word, spaces kept. Words from 0175000 up are not
// valid RADIX-50; the first character is taken modulo 40, so they still decode.
std::wstring DecodeRadix50(std::span<const std::uint16_t> words);
// The same into buffer, which holds three characters per word; answers the text.
std::wstring_view DecodeRadix50(std::span<const std::uint16_t> words, std::span<wchar_t> buffer);

// text into words, three characters per word, padded with spaces; false (and
// words untouched) when text is longer than the words hold or has a character
// outside the alphabet. A space is code 0, "." code 28.
bool EncodeRadix50(std::wstring_view text, std::span<std::uint16_t> words);

}  // namespace volcat
