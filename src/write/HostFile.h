#pragma once
// A host file read into what an editor adds to a disk.

#include <cstdint>
#include <optional>
#include <string>

#include "write/DiskEditor.h"
#include "write/WriteRequest.h"

namespace volcat {

// The host file at hostPath as request asks for it (its name, --as, --address,
// --bin, --protect), or empty with the reason. A file longer than mostBytes (no
// disk of the image's size could hold it) is refused before it is read. With
// --bin the file starts with the BK header (load address and length words), as
// --extract --bin writes it; a length that disagrees with the bytes after it is
// refused.
std::optional<FileToAdd> ReadFileToAdd(const std::string& hostPath, const WriteRequest& request,
                                       std::int64_t mostBytes, std::string& why);

}  // namespace volcat
