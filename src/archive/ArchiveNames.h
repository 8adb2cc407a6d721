#pragma once
// Which files are archives, and how a member's name becomes a safe path inside
// the folder that stands for its archive.

#include <string>
#include <string_view>
#include <vector>

namespace volcat {

// A name whose lower-cased end is .zip, .7z, .rar, .tar, .tar.gz, .tgz, .tar.bz2,
// .tar.xz or .tar.zst.
bool IsArchiveName(std::string_view name);

// The components of a member's name, "/"-separated, without those that would
// climb out of the archive's folder or mean nothing there: empty ones (a leading
// "/", doubled separators), "." and "..". Empty when nothing is left.
std::vector<std::string> SafeMemberPath(std::string_view name);

}  // namespace volcat
