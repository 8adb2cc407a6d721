/*
 * Tells disk images by extension: the text from the last dot, with its ASCII letters lower-cased,
 * is looked up in a fixed list of four.
 */
#include "listing/ImageNames.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace volcat {

namespace {
constexpr std::array<std::string_view, 4> kImageExtensions = {".img", ".bkd", ".dsk", ".hdi"};
}  // namespace

std::string LowerCaseExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // The dot is kept, so "A.B.Dsk" gives ".dsk".
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool IsImageExtension(const std::string& lowerCaseExtension) {
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), lowerCaseExtension) != kImageExtensions.end();
}

}  // namespace volcat
