#pragma once
// Finds one file of an image by the path the lists give it: its directory's path
// and its name, "/DIR/NAME", a logical disk or a partition being a component of
// it ("/F:/FOCAL/E.DOC"). The walk itself finds it, so every format's paths are
// the listing's own, and the file's data is written while its disk is open.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/FileContentWriter.h"
#include "image/FileData.h"
#include "listing/WalkEvents.h"

namespace volcat {

class FileAtPath : public WalkEvents {
public:
    // path is taken as the lists give it: from the root, without empty components
    // ("/A//B/" is "/A/B"). With no writer the file is only looked for.
    FileAtPath(std::wstring_view path, FileContentWriter* writer);

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void FileFound(const FileRef& file) override;
    void LogicalDiskFound(const LogicalDiskRef& disk) override;

    const std::wstring& Path() const { return path_; }
    // The image could not be read, or its format is none VOLCAT knows.
    bool ImageUnreadable() const { return imageUnreadable_; }
    bool FormatUnknown() const { return formatUnknown_; }
    // The files of that path; the first one's data was written.
    int FilesFound() const { return filesFound_; }
    // Their paths as the lists give them, each once: more than one when the path
    // matches names that differ in letter case (RT-11, ANDOS).
    const std::vector<std::wstring>& MatchedPaths() const { return matches_; }
    std::optional<FileDataResult> Written() const { return written_; }
    std::uint32_t WrittenLength() const { return writtenLength_; }
    // The path names a directory or the root of a partition; or a logical disk.
    bool NamesDirectory() const { return namesDirectory_; }
    bool NamesLogicalDisk() const { return namesLogicalDisk_; }

private:
    std::wstring path_;
    FileContentWriter* writer_;
    OsType imageType_ = OS_UNKNOWN;
    bool imageUnreadable_ = false;
    bool formatUnknown_ = false;
    bool namesDirectory_ = false;
    bool namesLogicalDisk_ = false;
    int filesFound_ = 0;
    std::vector<std::wstring> matches_;
    std::optional<FileDataResult> written_;
    std::uint32_t writtenLength_ = 0;
};

}  // namespace volcat
