#pragma once
// Walks the catalogue of a detected image: opens the reader of its format, walks
// the directory tree, and walks every logical disk it finds as a disk of its own
// inside the same image file, reporting what it finds as walk events. The navigator
// alone guards the walk: the nesting limit and the per-image walk budget live here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/CFlpImage.h"
#include "listing/FormatDetector.h"
#include "listing/WalkEvents.h"

namespace volcat {

class ImageNavigator {
public:
    static constexpr int kMaxWalkDepth = 31;
    static constexpr int kMaxWalksPerImage = 65536;
    // The walk budget bounds the walks, not what each of them goes through: 65,536
    // walks of a directory that holds a few hundred files would write gigabytes.
    // So the catalogue items of one image (every item a catalogue read makes, and
    // every file listed or entry queued) are bounded too, by a fixed count: an
    // AltPro hard disk has at most 125 partitions of at most 65,535 blocks, and a
    // sound disk holds no more files than blocks, so a full one reads about 2^23
    // items and lists each once; 2^24 lets it through whole, and no crafted image,
    // whatever its size, lists more than such a disk could.
    static constexpr std::int64_t kMaxItemsPerImage = std::int64_t{1} << 24;
    // The catalogues of the disks being walked are all held at once (a logical disk
    // inside a partition inside a hard disk): together at most an AltPro partition
    // table (125 partitions) and two full catalogues, so that memory stays bounded
    // however deep a crafted image nests its disks.
    static constexpr std::size_t kMostItemsHeld = 128 + 2 * kMostItemsPerCatalogue;

    explicit ImageNavigator(WalkEvents& events) : events_(events) {}
    ~ImageNavigator() { ClearNavigator(); }

    // Walks the catalogue of one image whose detection was not a read error.
    void ListImage(const ImageRef& image, const Detection& detection);
    // Drops every reader still held.
    void ClearNavigator();
    // A smaller item budget, for a harness that must run fast (the fuzzers).
    void SetItemBudget(std::int64_t budget) { itemBudget = budget; }

private:
    struct PendingEntry {
        std::size_t itemIndex = 0;
        std::int32_t entryDir = 0;
        bool isLogicalDisk = false;
        std::int64_t diskOffset = 0;
        std::int32_t diskLength = 0;
    };
    struct EnclosingReader {
        std::unique_ptr<CFlpImage> reader;
        std::wstring_view osName;
        bool bootFlag = false;
    };

    // Where a disk lies in the image file, and where its files count their blocks from.
    struct DiskPlace {
        std::int64_t offset = 0;
        std::int64_t fileBlockOrigin = 0;
        std::int64_t size = 0;
    };

    bool OpenReader(const DiskPlace& place, OsType type, bool bytesInverted);
    static std::int64_t NestedFileBlockOrigin(const CFlpImage& enclosing, std::int64_t diskOffset, OsType nestedType);
    void WalkDirectory(std::int32_t directory);
    bool EnterWalk();
    void QueueItem(const CatalogItem& item, std::size_t itemIndex, std::vector<PendingEntry>& queue);
    void WalkLogicalDisk(const PendingEntry& entry);
    void PushReader();
    void PopReader();
    void ResetNavigator();

    WalkEvents& events_;

    std::unique_ptr<CFlpImage> currentReader;
    std::vector<EnclosingReader> enclosingReaders;
    std::wstring pathInImage = L"/";
    // The entry whose walk comes next; it stays in its reader's list while it is walked.
    std::wstring_view walkedEntryName_;
    // The image being walked, for the time of ListImage.
    const ImageRef* image_ = nullptr;
    std::wstring_view osName;
    std::string imagePath;
    bool bootFlag = false;
    bool overflowed = false;
    int walkDepth = 0;
    int walkCount = 0;
    std::int64_t itemCount = 0;
    std::int64_t itemBudget = kMaxItemsPerImage;
    // A catalogue read stopped at its limit: the image ends at the next walk.
    bool catalogueCut = false;
};

}  // namespace volcat
