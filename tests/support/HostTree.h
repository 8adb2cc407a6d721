#pragma once
// Reads a host folder tree as it lies on the disk, links not followed: every
// folder, file and link by its path relative to the top, with its bytes and time.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace volcat::test {

struct HostEntry {
    enum class Kind { kFile, kFolder, kLink, kOther };
    Kind kind = Kind::kOther;
    std::string bytes;  // a file's
    struct timespec modified {};

    bool operator==(const HostEntry& other) const {
        return kind == other.kind && bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

using HostTree = std::map<std::string, HostEntry>;

inline HostTree ReadHostTree(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    HostTree tree;
    if (!fs::is_directory(top)) return tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        HostEntry& read = tree[entry.path().lexically_relative(top).string()];
        read.modified = status.st_mtim;
        if (S_ISREG(status.st_mode)) {
            read.kind = HostEntry::Kind::kFile;
            read.bytes = ReadFileBytes(entry.path());
        } else if (S_ISDIR(status.st_mode)) {
            read.kind = HostEntry::Kind::kFolder;
        } else if (S_ISLNK(status.st_mode)) {
            read.kind = HostEntry::Kind::kLink;
        }
    }
    return tree;
}

}  // namespace volcat::test
