#pragma once
// Checks on the names of the two lists before anything is written: a list never
// overwrites a disk image or an archive, and the two lists never share a file.

#include <optional>
#include <string>

namespace volcat {

// The message that refuses the names, or nothing when they may be written.
std::optional<std::string> RefuseOutputNames(const std::string& listName, const std::string& textName);

// Whether a lower-cased name ends in an image or archive extension.
bool HasImageOrArchiveExtension(const std::string& name);

}  // namespace volcat
