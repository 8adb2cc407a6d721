#pragma once
// Host names are bytes. Each path component is read as UTF-8 when it is valid
// UTF-8, and as code page 1251 otherwise: names on BK users' disks that are not
// UTF-8 are nearly always CP1251 bytes made on Windows. Control characters
// become "?", so that no name can start a line of a list or reach the terminal.
// Files are still opened by their real bytes; only what is shown is decoded.

#include <cstddef>
#include <string>
#include <string_view>

namespace volcat {

// The length of the well-formed UTF-8 sequence at the start of bytes (not
// empty), its character in code; 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view bytes, char32_t& code);
// Bytes that are well-formed UTF-8 throughout (ASCII is).
bool IsValidUtf8(std::string_view bytes);
// One name (a path component, or any text that is not split at "/").
std::wstring DecodeHostName(std::string_view name);
// A path, decoded one component at a time; the separators stay.
std::wstring DecodeHostPath(std::string_view path);
// The same with control characters kept as they are, not shown as "?": a name or
// path to be put on a disk, which must refuse one rather than store a "?".
std::wstring DecodeHostPathAsGiven(std::string_view path);
// A shown folder as its images' lines give it: with its trailing "/".
std::wstring ShownFolderWithSeparator(std::wstring_view shownFolder);
// A host path as the terminal is shown it: decoded as above, in UTF-8.
std::string ShownOnConsole(std::string_view path);

std::string EncodeUtf8(std::wstring_view text);
// One character at out, which has room for kMostUtf8Bytes; answers the end.
// A character that is not a Unicode scalar value is written as U+FFFD.
inline constexpr std::size_t kMostUtf8Bytes = 4;
char* EncodeUtf8Char(wchar_t character, char* out);

}  // namespace volcat
