#pragma once
// Text as a JSON string (RFC 8259), in UTF-8: the quote, the backslash and every
// control character (C0, DEL and C1) escaped, every other character kept as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace volcat {

// The most bytes one character takes in a JSON string: "\u00XX".
inline constexpr std::size_t kMostJsonBytesPerCharacter = 6;

// Appends text in quotes.
void AppendJsonString(std::string& out, std::wstring_view text);

}  // namespace volcat
