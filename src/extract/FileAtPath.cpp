#include "extract/FileAtPath.h"

#include <algorithm>

#include "listing/PathInImage.h"

namespace volcat {

FileAtPath::FileAtPath(std::wstring_view path, FileContentWriter* writer)
    : path_(NormalPathInImage(path)), writer_(writer) {}

void FileAtPath::ImageBegins(const ImageRef&, const Detection& detection) {
    imageType_ = detection.osType;
    imageUnreadable_ = detection.osType == OS_READ_ERROR;
    formatUnknown_ = detection.osType == OS_UNKNOWN;
    if (writer_) writer_->BeginImage(static_cast<std::uint64_t>(std::max<std::int64_t>(detection.imageLength, 0)));
}

void FileAtPath::DirectoryBegins(const DirectoryRef& directory) {
    if (SameName(directory.pathInImage, path_, NamesMatchInAnyCase(directory.disk.osType))) namesDirectory_ = true;
}

void FileAtPath::LogicalDiskFound(const LogicalDiskRef& disk) {
    if (!SameName(disk.pathInImage, path_, NamesMatchInAnyCase(imageType_))) return;
    // A hard disk's partitions are its top directories.
    const bool partition = imageType_ == OS_ALTPRO_HDD && PathComponents(disk.pathInImage).size() == 1;
    (partition ? namesDirectory_ : namesLogicalDisk_) = true;
}

void FileAtPath::FileFound(const FileRef& file) {
    const std::wstring_view directory = file.directory.pathInImage;
    // A file's path is its directory's path and its name; the root's path is "/" alone.
    const std::wstring path = (directory == L"/" ? std::wstring() : std::wstring(directory)) + L"/" + file.item.name;
    if (!SameName(path, path_, NamesMatchInAnyCase(file.directory.disk.osType))) return;
    if (matches_.empty() || std::find(matches_.begin(), matches_.end(), path) == matches_.end()) matches_.push_back(path);
    // A catalogue may hold a name twice: the first is the one the list shows first.
    if (++filesFound_ > 1 || !writer_) return;
    writtenLength_ = DataLength(file.item);
    written_ = writer_->Write(file);
}

}  // namespace volcat
