#pragma once
// Text as a JSON string (RFC 8259), in UTF-8: the quote, the backslash and every
// control character (C0, DEL and C1) escaped, every other character kept as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volcat {

// The most bytes one character takes in a JSON string: "\u00XX".
inline constexpr std::size_t kMostJsonBytesPerCharacter = 6;

// Appends text in quotes.
void AppendJsonString(std::string& out, std::wstring_view text);

// Appends ,"key": and a value to an object being put together.
void AppendJsonText(std::string& out, std::string_view key, std::wstring_view text);
void AppendJsonNumber(std::string& out, std::string_view key, std::int64_t number);
void AppendJsonBool(std::string& out, std::string_view key, bool flag);
// null for a number that is not known.
void AppendJsonCount(std::string& out, std::string_view key, const std::optional<std::int64_t>& number);

}  // namespace volcat
