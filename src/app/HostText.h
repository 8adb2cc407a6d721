#pragma once
// Host names are bytes; they are shown as UTF-8, with U+FFFD for bytes that are not.

#include <string>
#include <string_view>

namespace volcat {

std::wstring DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::wstring_view text);

}  // namespace volcat
