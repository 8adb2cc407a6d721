#pragma once
// Checks on the names of the two lists before anything is written: a list never
// overwrites a disk image or an archive, and the two lists never share a file
// (standard output, "-", included).

#include <optional>
#include <string>

namespace volcat {

// The message that refuses the names, or nothing when they may be written.
std::optional<std::string> RefuseOutputNames(const std::string& listName, const std::string& textName);

// The message that refuses an extraction folder that is the folder being
// catalogued or holds it (the run would extract into what it scans).
std::optional<std::string> RefuseExtractFolder(const std::string& extractFolder, const std::string& cataloguedFolder);

// Whether a lower-cased name ends in an image or archive extension.
bool HasImageOrArchiveExtension(const std::string& name);

// A list's name as messages show it: "-" is "standard output".
std::string ShownOutputName(const std::string& name);

}  // namespace volcat
