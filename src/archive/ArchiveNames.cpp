#include "archive/ArchiveNames.h"

#include <algorithm>
#include <array>

namespace volcat {

namespace {
constexpr std::array<std::string_view, 9> kArchiveEndings = {".zip",    ".7z",     ".rar",    ".tar",    ".tar.gz",
                                                             ".tgz",    ".tar.bz2", ".tar.xz", ".tar.zst"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool IsArchiveName(std::string_view name) {
    return std::any_of(kArchiveEndings.begin(), kArchiveEndings.end(), [&](std::string_view ending) {
        return name.size() >= ending.size() &&
               std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                          [](char wanted, char actual) { return wanted == LowerAscii(actual); });
    });
}

std::vector<std::string> SafeMemberPath(std::string_view name) {
    std::vector<std::string> components;
    while (!name.empty()) {
        const auto slash = name.find('/');
        const std::string_view component = name.substr(0, slash);
        if (!component.empty() && component != "." && component != "..") components.emplace_back(component);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace volcat
