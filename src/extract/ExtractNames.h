#pragma once
// Host names for what extraction makes. A BK name becomes a host name one walk
// step at a time: "/" and control characters become "_", and a name that the
// host reads as something else ("", ".", "..") gets underscores. Every name the
// run makes claims its place in its host folder; a later claim of the same name
// gets "~2", "~3", ... so that nothing the run makes meets itself.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace volcat {

// The UTF-8 host name of a BK name (or of an image's shown name).
std::string SafeHostName(std::wstring_view name);

// The names claimed in one host folder in this run.
class NameClaims {
public:
    // The name itself when it is free, else the first free name~N; cut at a
    // character boundary so that it and its suffix fit the host's 255 bytes.
    std::string Claim(std::string_view name);

private:
    std::set<std::string, std::less<>> claimed_;
    // For a name claimed more than once, the copy number to try next: every one
    // below it is claimed, so thousands of entries of one name cost no more each.
    std::map<std::string, int, std::less<>> nextCopy_;
};

inline constexpr std::size_t kMostHostNameBytes = 255;

// The names of a relative host path, empty components left out ("a//b/" gives a, b).
std::vector<std::string> SplitPathNames(std::string_view path);

}  // namespace volcat
