#pragma once
// The printf forms of the output lines. Each is written at a character pointer
// (a line put together in place, in bytes of the output's encoding: the digits are
// ASCII either way) or appended to a string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace volcat {

// The most characters one number takes: "-9223372036854775808".
inline constexpr std::size_t kMostNumberCharacters = 20;

// Each Put form writes at out, which has room for kMostNumberCharacters, and
// answers the end of what it wrote.
// "%d"
template <class Char>
Char* PutDecimal(Char* out, std::int64_t value);
// "%04d"
template <class Char>
Char* PutDecimal04(Char* out, std::int32_t value);
// "%06o": the unsigned 32-bit octal of the value, so -1 prints 37777777777.
template <class Char>
Char* PutOctal06(Char* out, std::int32_t value);

template <class Char>
void AppendDecimal(std::basic_string<Char>& out, std::int64_t value);
template <class Char>
void AppendDecimal04(std::basic_string<Char>& out, std::int32_t value);
template <class Char>
void AppendOctal06(std::basic_string<Char>& out, std::int32_t value);
// "%-Ns": padded with spaces to width characters; longer text is not cut.
void AppendPadded(std::wstring& out, std::wstring_view text, std::size_t width);

}  // namespace volcat
