#pragma once
// --usage: one record per disk the walk meets (every image, logical disk and
// hard-disk partition), with what it holds, how much room is left and each problem
// its reader's checks find; as a table of text lines or, with --json, one JSON
// object per disk. A disk's record is written when the walk enters its root, where
// its reader holds the catalogue just read.

#include <optional>
#include <string>
#include <string_view>

#include "image/DiskUsage.h"
#include "listing/WalkEvents.h"
#include "output/OutputFile.h"

namespace volcat {

class UsageWriter : public WalkEvents {
public:
    UsageWriter(OutputFile& file, bool json);

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void ImageEnds(const ImageRef& image) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void LogicalDiskFound(const LogicalDiskRef& disk) override;
    void WalkOverflowed(const ImageRef& image) override;

    // Some disk showed a problem (a note is none).
    bool ProblemFound() const { return problemFound_; }

private:
    // A disk whose record waits for the walk to enter its root.
    struct PendingDisk {
        const ImageRef* image = nullptr;
        std::wstring pathInImage;  // empty for the image itself
        std::wstring_view format;
        bool unknownFormat = false;
    };

    // Writes the pending disk's record, with the usage when it is known.
    void WriteRecord(const DiskUsage* usage, std::wstring_view error = {});
    void WriteText(const DiskUsage* usage, std::wstring_view error);
    void WriteJson(const DiskUsage* usage, std::wstring_view error);
    // A disk never walked gets its record without counts.
    void FlushPending();

    OutputFile& file_;
    bool json_;
    bool headerWritten_ = false;
    bool problemFound_ = false;
    std::optional<PendingDisk> pending_;
    std::string line_;
    // The text record being put together, its storage kept from disk to disk.
    std::wstring text_;
};

}  // namespace volcat
