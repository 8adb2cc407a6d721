/*
 * Splits paths inside an image into components, rebuilds them in normal form, and compares names
 * with a letter-case fold that only the formats flagged by NamesMatchInAnyCase use.
 */
#include "listing/PathInImage.h"

#include <algorithm>

namespace volcat {

std::vector<std::wstring> PathComponents(std::wstring_view path) {
    std::vector<std::wstring> components;
    std::size_t start = 0;
    // The loop runs once more after the last '/', so the final component is kept; npos is clamped
    // to the size. For example, "/A//B/" yields {"A","B"}.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'/', start), path.size());
        if (end > start) components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::wstring NormalPathInImage(std::wstring_view path) {
    std::wstring normal;
    for (const std::wstring& component : PathComponents(path)) normal += L"/" + component;
    return normal.empty() ? L"/" : normal;
}

bool NamesMatchInAnyCase(OsType type) { return type == OS_RT11 || type == OS_ANDOS; }

std::wstring UpperCaseLetters(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        // Latin a–z and Cyrillic U+0430–U+044F lie 0x20 above their capitals, and U+0450–U+045F
        // lie 0x50 above U+0400–U+040F.
        if ((c >= L'a' && c <= L'z') || (c >= L'\u0430' && c <= L'\u044F'))
            c = static_cast<wchar_t>(c - 0x20);
        else if (c >= L'\u0450' && c <= L'\u045F')  // Ё and the other letters of that row
            c = static_cast<wchar_t>(c - 0x50);
    }
    return upper;
}

bool SameName(std::wstring_view a, std::wstring_view b, bool anyCase) {
    // Names of different lengths never match, so upper-case copies are built only when the lengths
    // are equal.
    if (!anyCase || a.size() != b.size()) return a == b;
    return UpperCaseLetters(a) == UpperCaseLetters(b);
}

}  // namespace volcat
