#include "extract/FileAtPath.h"

#include <algorithm>

namespace volcat {

namespace {
// A file's path is its directory's path and its name; the root's path is "/" alone.
bool IsPathOf(std::wstring_view directory, std::wstring_view name, std::wstring_view path) {
    const std::size_t separator = directory == L"/" ? 0 : 1;
    return path.size() == directory.size() + separator + name.size() && path.starts_with(directory) &&
           (separator == 0 || path[directory.size()] == L'/') && path.ends_with(name);
}
}  // namespace

FileAtPath::FileAtPath(std::wstring_view path, FileContentWriter& writer) : writer_(writer) {
    while (path.size() > 1 && path.ends_with(L'/')) path.remove_suffix(1);
    if (!path.starts_with(L'/')) path_ = L"/";
    path_ += path;
}

void FileAtPath::ImageBegins(const ImageRef&, const Detection& detection) {
    imageUnreadable_ = detection.osType == OS_READ_ERROR;
    formatUnknown_ = detection.osType == OS_UNKNOWN;
    writer_.BeginImage(static_cast<std::uint64_t>(std::max<std::int64_t>(detection.imageLength, 0)));
}

void FileAtPath::DirectoryBegins(const DirectoryRef& directory) {
    if (directory.pathInImage == path_) namesDirectory_ = true;
}

void FileAtPath::LogicalDiskFound(const LogicalDiskRef& disk) {
    if (disk.pathInImage == path_) namesDirectory_ = true;
}

void FileAtPath::FileFound(const FileRef& file) {
    if (!IsPathOf(file.directory.pathInImage, file.item.name, path_)) return;
    // A catalogue may hold a name twice: the first is the one the list shows first.
    if (++filesFound_ > 1) return;
    writtenLength_ = DataLength(file.item);
    written_ = writer_.Write(file);
}

}  // namespace volcat
