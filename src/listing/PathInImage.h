#pragma once
// A path inside an image as the lists give it ("/GAMES/TETRIS.BIN"), and how a
// path the user typed names an entry: empty components are left out, so "/A//B/"
// is "/A/B"; on the formats whose DOS takes a name in either case (RT-11, whose
// names have one case, and ANDOS, whose FAT does), Latin and Cyrillic letters
// match in any case.

#include <string>
#include <string_view>
#include <vector>

#include "listing/OsType.h"

namespace volcat {

// "/A/B/C" as {"A", "B", "C"}; "" and "/" are the root, an empty component
// ("//", a trailing "/") is left out.
std::vector<std::wstring> PathComponents(std::wstring_view path);

// The path from its components: "/A/B", or "/" for the root.
std::wstring NormalPathInImage(std::wstring_view path);

// Whether names on a disk of this format are matched in any letter case.
bool NamesMatchInAnyCase(OsType type);

// The text with every Latin and Cyrillic letter in upper case.
std::wstring UpperCaseLetters(std::wstring_view text);

// Whether two names or paths are the same, in any letter case when anyCase is set.
bool SameName(std::wstring_view a, std::wstring_view b, bool anyCase);

}  // namespace volcat
