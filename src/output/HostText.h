#pragma once
// Host names are bytes, decoded as UTF-8. A byte that is not valid UTF-8 is kept
// as a lone surrogate U+DC80..U+DCFF: the code page writes it as "?", like any
// character it lacks, and UTF-8 output writes the original byte back.

#include <cstddef>
#include <string>
#include <string_view>

namespace volcat {

std::wstring DecodeUtf8(std::string_view bytes);
bool IsEscapedHostByte(wchar_t character);
std::string EncodeUtf8(std::wstring_view text);
// One character at out, which has room for kMostUtf8Bytes; answers the end.
inline constexpr std::size_t kMostUtf8Bytes = 4;
char* EncodeUtf8Char(wchar_t character, char* out);

}  // namespace volcat
