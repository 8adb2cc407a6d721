#pragma once
// What --add puts onto a disk: the host files and folders given, a folder with
// everything in it, read into memory before the disk is touched.

#include <cstdint>
#include <string>
#include <vector>

#include "write/DiskEditor.h"
#include "write/WriteRequest.h"

namespace volcat {

// A file, or a folder that becomes a directory of the same name.
struct HostItem {
    // The folders between the target directory and the item, by their names on
    // the disk; empty for an operand.
    std::vector<std::wstring> folders;
    bool folder = false;
    // A folder's name on the disk; a file's is in file.
    std::wstring folderName;
    FileToAdd file;
    // The host path, for messages.
    std::string hostPath;
};

// The items of request's host operands in the order they go onto the disk: each
// operand in turn, a folder first and then its entries in byte order of their
// names (hidden ones included), each subfolder with its own before the next
// entry. A symbolic link is followed; one that leads back into a folder it lies
// in is refused, as is anything that is neither a regular file nor a folder.
// mostBytes bounds a file (no disk of the image's size holds more). Every host
// path that cannot be taken is added to failures ("PATH: why"); the items are
// only to be used when there are none.
std::vector<HostItem> CollectHostItems(const WriteRequest& request, std::int64_t mostBytes,
                                       std::vector<std::string>& failures);

// An item of one file read elsewhere (a test's, a fuzz target's).
HostItem FileItem(FileToAdd file);

}  // namespace volcat
