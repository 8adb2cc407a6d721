/*
 * Turns names from an image into host names and keeps each host folder's names apart. SafeHostName
 * replaces "/" and control characters and renames "", "." and "..". SplitPathNames breaks a
 * relative host path into its components. NameClaims::Claim cuts a name to kMostHostNameBytes and
 * appends "~N" until the result is not yet claimed in that folder.
 */
#include "extract/ExtractNames.h"

#include "output/HostText.h"

namespace volcat {

namespace {
// The longest start of name that fits into room bytes without cutting a UTF-8 character.
std::string_view CutAtCharacter(std::string_view name, std::size_t room) {
    if (name.size() <= room) return name;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}
}  // namespace

std::string SafeHostName(std::wstring_view name) {
    std::wstring safe(name);
    for (wchar_t& character : safe)
        if (character == L'/' || (character >= 0 && character < 0x20) || character == 0x7F) character = L'_';
    if (safe.empty() || safe == L".") return "_";
    if (safe == L"..") return "__";
    return EncodeUtf8(safe);
}

std::vector<std::string> SplitPathNames(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const std::size_t separator = path.find('/');
        // A separator at 0 means a leading or doubled slash, so the empty component is dropped;
        // npos keeps the whole rest.
        if (separator != 0) names.emplace_back(path.substr(0, separator));
        if (separator == std::string_view::npos) break;
        path.remove_prefix(separator + 1);
    }
    return names;
}

std::string NameClaims::Claim(std::string_view name) {
    std::string claimed(CutAtCharacter(name, kMostHostNameBytes));
    if (claimed_.contains(claimed)) {
        // Copy numbers are keyed by the uncut name and start at 2, so the first duplicate becomes
        // name~2.
        auto next = nextCopy_.try_emplace(std::string(name), 2).first;
        for (int& copy = next->second;; ++copy) {
            const std::string suffix = "~" + std::to_string(copy);
            claimed.assign(CutAtCharacter(name, kMostHostNameBytes - suffix.size())).append(suffix);
            if (!claimed_.contains(claimed)) break;
        }
        // Moves past the number just taken, so the next duplicate starts its search after it
        // instead of at 2.
        ++next->second;
    }
    claimed_.insert(claimed);
    return claimed;
}

}  // namespace volcat
