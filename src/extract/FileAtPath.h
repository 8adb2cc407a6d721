#pragma once
// Finds one file of an image by the path the lists give it: its directory's path
// and its name, "/DIR/NAME", a logical disk or a partition being a component of
// it ("/F:/FOCAL/E.DOC"). The walk itself finds it, so every format's paths are
// the listing's own, and the file's data is written while its disk is open.

#include <optional>
#include <string>
#include <string_view>

#include "extract/FileContentWriter.h"
#include "image/FileData.h"
#include "listing/WalkEvents.h"

namespace volcat {

class FileAtPath : public WalkEvents {
public:
    // path is taken from the "/" on; without one it starts at the root, and a
    // trailing "/" is left out.
    FileAtPath(std::wstring_view path, FileContentWriter& writer);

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
    std::optional<FileDataResult> Written() const { return written_; }
    std::uint32_t WrittenLength() const { return writtenLength_; }
    // The path names a directory, a logical disk or a partition.
    bool NamesDirectory() const { return namesDirectory_; }

private:
    std::wstring path_;
    FileContentWriter& writer_;
    bool imageUnreadable_ = false;
    bool formatUnknown_ = false;
    bool namesDirectory_ = false;
    int filesFound_ = 0;
    std::optional<FileDataResult> written_;
    std::uint32_t writtenLength_ = 0;
};

}  // namespace volcat
