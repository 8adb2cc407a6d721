#pragma once
// What the folder scan and the catalogue walk find, reported in the order they find
// it: a folder, an image, a directory entered, a file, a logical disk, a problem.
// The full list, the table and the short list each take these events and write
// their own lines; none of them knows another.
//
// The events of a folder: FolderBegins, then its images, then FolderEnds; or
// FolderBegins and one of FolderUnreachable or FolderUnlisted, which end it.
// Subfolders follow their parent's end. An archive is reported as a folder of its
// members; when it cannot be read whole, ArchiveUnreadable comes after the
// images read before the fault, before its FolderEnds. The events of an image: ImageBegins; when
// its detection is a read error, nothing else; otherwise its catalogue's events, then
// ImageEnds, also when the walk was cut short (a directory begun and not ended ends
// with the image). Within a catalogue: DirectoryBegins, the directory's files,
// DirectoryEnds, then its subdirectories and logical disks in catalogue order, each
// walked whole before the next; a logical disk that is walked reports its root as a
// directory after LogicalDiskFound.
//
// What an event refers to lives only while it is reported.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "image/CFlpImage.h"
#include "listing/FormatDetector.h"
#include "listing/OsType.h"
#include "output/OutputFile.h"

namespace volcat {

// A host folder as the scan reaches it.
struct FolderRef {
    std::string_view hostPath;      // as given, or joined from its parent's
    std::wstring_view shownFolder;  // as the lists show it
};

// An image file as the folder scan found it.
struct ImageRef {
    std::string_view hostPath;  // opens the file
    std::wstring_view folder;   // shown folder, with its trailing "/"
    std::wstring_view name;     // shown name, extension in lower case
    // The folder the scan holds open while the image is listed, and the image's
    // entry name in it; -1 and null when the image was not found through a folder.
    int folderDescriptor = -1;
    const char* nameInFolder = nullptr;
    // An image inside an archive: its member's time, or the archive's where the
    // member keeps none. hostPath then names no host file.
    std::optional<struct timespec> archivedTime = std::nullopt;
};

// The disk a directory lies on: the image's own, or a logical disk inside it.
struct DiskRef {
    // Reads the disk; it holds the image file open while its directories and files
    // are reported, so a file's data can be read through it then.
    CFlpImage& reader;
    OsType osType = OS_UNKNOWN;
    std::wstring_view osName;
    bool bootFlag = false;
    // The disk lies at an offset inside the image file.
    bool inLogicalDisk = false;
};

// A directory as the walk enters it (a "[+]" line).
struct DirectoryRef {
    const ImageRef& image;
    const DiskRef& disk;
    std::wstring_view pathInImage;  // "/" for a disk's root; a logical disk's root continues its entry's path
    // The name of the entry that was walked, as one name even when it holds a "/";
    // empty for the image's root.
    std::wstring_view entryName;
    // 1 for the image's root, one more for every directory or logical disk below it.
    int depth = 1;
    // The root of its disk: the image's, or a logical disk's, whose usage is then known.
    bool diskRoot = false;
};

// A file of the directory being listed.
struct FileRef {
    const DirectoryRef& directory;
    const CatalogItem& item;
    // The file's name goes into more than one list: whoever encodes it first leaves
    // the bytes here for the others.
    mutable EncodedText encodedName;
};

// A logical disk (or a partition of a hard disk) as the walk meets it, after its
// detection and before its walk.
struct LogicalDiskRef {
    const ImageRef& image;
    std::wstring_view pathInImage;  // the path of its entry
    std::int32_t declaredSize = 0;  // the entry's length in bytes
    OsType detectedType = OS_UNKNOWN;  // OS_READ_ERROR: its first block cannot be read
};

class WalkEvents {
public:
    virtual ~WalkEvents() = default;

    virtual void FolderBegins(const FolderRef&) {}
    // The folder does not exist, is not a folder or cannot be searched.
    virtual void FolderUnreachable(const FolderRef&) {}
    // The folder can be entered but its entries cannot be listed.
    virtual void FolderUnlisted(const FolderRef&) {}
    // After the folder's images, before its subfolders.
    virtual void FolderEnds(const FolderRef&) {}
    // An archive could not be opened or read to its end, with libarchive's reason.
    virtual void ArchiveUnreadable(const FolderRef& /*archive*/, std::string_view /*reason*/) {}

    virtual void ImageBegins(const ImageRef&, const Detection&) {}
    virtual void ImageEnds(const ImageRef&) {}

    virtual void DirectoryBegins(const DirectoryRef&) {}
    // Files only: no directory, logical disk, free area, deleted or bad entry.
    virtual void FileFound(const FileRef&) {}
    virtual void DirectoryEnds(const DirectoryRef&) {}
    virtual void LogicalDiskFound(const LogicalDiskRef&) {}
    // The image's nesting limit or walk budget was reached: nothing more of it is
    // walked, though logical disks already queued are still found.
    virtual void WalkOverflowed(const ImageRef&) {}
};

// Hands every event to several consumers, in the order they were added.
class WalkEventsFanOut : public WalkEvents {
public:
    void Add(WalkEvents& consumer) { consumers_.push_back(&consumer); }

    void FolderBegins(const FolderRef& folder) override {
        Forward([&](WalkEvents& consumer) { consumer.FolderBegins(folder); });
    }
    void FolderUnreachable(const FolderRef& folder) override {
        Forward([&](WalkEvents& consumer) { consumer.FolderUnreachable(folder); });
    }
    void FolderUnlisted(const FolderRef& folder) override {
        Forward([&](WalkEvents& consumer) { consumer.FolderUnlisted(folder); });
    }
    void FolderEnds(const FolderRef& folder) override {
        Forward([&](WalkEvents& consumer) { consumer.FolderEnds(folder); });
    }
    void ArchiveUnreadable(const FolderRef& archive, std::string_view reason) override {
        Forward([&](WalkEvents& consumer) { consumer.ArchiveUnreadable(archive, reason); });
    }
    void ImageBegins(const ImageRef& image, const Detection& detection) override {
        Forward([&](WalkEvents& consumer) { consumer.ImageBegins(image, detection); });
    }
    void ImageEnds(const ImageRef& image) override {
        Forward([&](WalkEvents& consumer) { consumer.ImageEnds(image); });
    }
    void DirectoryBegins(const DirectoryRef& directory) override {
        Forward([&](WalkEvents& consumer) { consumer.DirectoryBegins(directory); });
    }
    void FileFound(const FileRef& file) override {
        Forward([&](WalkEvents& consumer) { consumer.FileFound(file); });
    }
    void DirectoryEnds(const DirectoryRef& directory) override {
        Forward([&](WalkEvents& consumer) { consumer.DirectoryEnds(directory); });
    }
    void LogicalDiskFound(const LogicalDiskRef& disk) override {
        Forward([&](WalkEvents& consumer) { consumer.LogicalDiskFound(disk); });
    }
    void WalkOverflowed(const ImageRef& image) override {
        Forward([&](WalkEvents& consumer) { consumer.WalkOverflowed(image); });
    }

private:
    template <class Event>
    void Forward(const Event& event) {
        for (WalkEvents* consumer : consumers_) event(*consumer);
    }

    std::vector<WalkEvents*> consumers_;
};

}  // namespace volcat
