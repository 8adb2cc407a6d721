#include "listing/ImageNavigator.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "image/ImageFile.h"
#include "listing/ReaderFactory.h"

namespace volcat {

void ImageNavigator::ListImage(const ImageRef& image, const Detection& detection) {
    // Every reader and every detection of this image reads the one file: it is
    // opened once for the whole listing.
    const ImageFile::ReuseScope oneOpenPerImage;
    walkDepth = 0;
    walkCount = 0;
    itemCount = 0;
    catalogueCut = false;
    overflowed = false;
    walkedEntryName_ = {};
    image_ = &image;
    imagePath = image.hostPath;
    bootFlag = detection.bootFlag;
    if (OpenReader({0, 0, detection.imageLength}, detection.osType, false)) WalkDirectory(0);
    ResetNavigator();
}

bool ImageNavigator::OpenReader(const DiskPlace& place, OsType type, bool bytesInverted) {
    osName = OsTypeName(type);
    auto reader = CreateReader(type, imagePath, place.offset, bytesInverted);
    if (!reader) return false;
    currentReader = std::move(reader);
    currentReader->fileBlockOrigin = place.fileBlockOrigin;
    currentReader->diskSize = place.size;
    currentReader->osType = type;
    std::size_t itemsHeld = 0;
    for (const EnclosingReader& enclosing : enclosingReaders) itemsHeld += enclosing.reader->Items().size();
    currentReader->itemLimit = std::min(kMostItemsPerCatalogue, kMostItemsHeld - std::min(itemsHeld, kMostItemsHeld));
    currentReader->ReadCatalog();
    itemCount += static_cast<std::int64_t>(currentReader->Items().size());
    catalogueCut = catalogueCut || currentReader->catalogueCut;
    return true;
}

// Counts one more walk of this image; false once the image has overflowed. The
// depth limit stops self-nesting disks and directories; the walk budget stops
// catalogues whose entries share numbers and so double the walks at every level;
// the item budget stops such walks when each of them lists a lot; a catalogue
// read cut at its limit was no catalogue, and ends the image like them.
bool ImageNavigator::EnterWalk() {
    if (overflowed) return false;
    ++walkDepth;
    ++walkCount;
    if (walkDepth > kMaxWalkDepth || walkCount > kMaxWalksPerImage || itemCount > itemBudget || catalogueCut) {
        events_.WalkOverflowed(*image_);
        overflowed = true;
        --walkDepth;
        return false;
    }
    return true;
}

void ImageNavigator::WalkDirectory(std::int32_t directory) {
    if (!EnterWalk()) return;

    // A file lies on the disk whose reader is current; its row shows "Yes" in LogDisk
    // when that disk starts past the image file's first byte.
    const DiskRef disk{*currentReader, currentReader->osType, osName, bootFlag, currentReader->imageOffset != 0};
    const DirectoryRef directoryRef{*image_, disk, pathInImage, walkedEntryName_, walkDepth, directory == 0};
    walkedEntryName_ = {};
    events_.DirectoryBegins(directoryRef);

    // The directory's items in catalogue order, as GetFirstItem and GetNextItem hand
    // them out, but read in place rather than copied one by one. (The ".." entry that
    // GetFirstItem yields first is a directory named "..", which is never queued.)
    std::vector<PendingEntry> queue;
    const std::vector<CatalogItem>& items = currentReader->Items();
    currentReader->ForEachItemIn(directory, [&](std::uint32_t index) {
        const CatalogItem& item = items[index];
        if (item.attributes & (ATTR_DIR | ATTR_LOGDISK)) {
            QueueItem(item, index, queue);
        } else if (!(item.attributes & (ATTR_FREE | ATTR_BAD))) {
            ++itemCount;
            events_.FileFound(FileRef{directoryRef, item, {}});
        }
    });

    events_.DirectoryEnds(directoryRef);

    // Queued entries keep only the place of their item in the list, which stays as
    // it is while they are walked (the reader of this directory is the current one
    // again after every logical disk): a path per entry at every level of a deep
    // walk would hold memory far beyond the catalogue's size. Each entry's path is
    // put together on this directory's own, which the walks below only lengthen.
    const std::size_t directoryPathLength = pathInImage.size();
    const bool inRoot = pathInImage == L"/";
    for (const PendingEntry& entry : queue) {
        pathInImage.resize(directoryPathLength);
        if (!inRoot) pathInImage += L'/';
        walkedEntryName_ = currentReader->Items()[entry.itemIndex].name;
        pathInImage += walkedEntryName_;
        if (entry.isLogicalDisk)
            WalkLogicalDisk(entry);
        else
            WalkDirectory(entry.entryDir);
    }
    --walkDepth;
}

// Directories and logical disks are walked after the directory's files, in
// catalogue order; deleted and bad ones too, since only files are filtered.
void ImageNavigator::QueueItem(const CatalogItem& item, std::size_t itemIndex, std::vector<PendingEntry>& queue) {
    ++itemCount;
    PendingEntry entry;
    entry.itemIndex = itemIndex;
    if (item.attributes & ATTR_DIR) {
        if (item.name == L"." || item.name == L"..") return;
        // Directory 0 is the root again.
        if (item.dirNumber == 0) return;
        entry.entryDir = item.dirNumber;
    } else {
        entry.isLogicalDisk = true;
        entry.diskOffset = currentReader->imageOffset + static_cast<std::int64_t>(item.startBlock) * kBlockSize;
        entry.diskLength = item.length;
    }
    queue.push_back(entry);
}

// NORD counts the blocks of a logical disk's files where the NORD disk that holds
// it counts its own, so down a chain of NORD disks from the outermost one's block 0
// (a NORD logical disk's own header says where it starts). Every other disk, and a
// NORD disk inside another format, counts from its own block 0.
std::int64_t ImageNavigator::NestedFileBlockOrigin(const CFlpImage& enclosing, std::int64_t diskOffset,
                                                   OsType nestedType) {
    if (nestedType == OS_NORD && enclosing.osType == OS_NORD) return enclosing.fileBlockOrigin;
    return diskOffset;
}

void ImageNavigator::WalkLogicalDisk(const PendingEntry& entry) {
    const bool enclosingBootFlag = bootFlag;
    const bool inverted = currentReader->bytesInverted || currentReader->nestedDisksInverted;
    currentReader->CloseImage();
    const Detection detection = DetectFormat(imagePath, entry.diskOffset, inverted);
    events_.LogicalDiskFound({*image_, pathInImage, entry.diskLength, detection.osType});

    // Once the image has overflowed nothing more of it is listed: no reader is opened.
    if (detection.osType != OS_READ_ERROR && detection.osType != OS_UNKNOWN && !overflowed) {
        bootFlag = detection.bootFlag;
        const std::int64_t fileBlockOrigin = NestedFileBlockOrigin(*currentReader, entry.diskOffset, detection.osType);
        PushReader();
        if (OpenReader({entry.diskOffset, fileBlockOrigin, entry.diskLength}, detection.osType, inverted))
            WalkDirectory(0);
        PopReader();
    } else {
        // The detection closed the enclosing disk's file: the files still to come
        // in its catalogue read through it again.
        currentReader->OpenImage();
    }
    // Rows after the logical disk belong to the enclosing disk again.
    bootFlag = enclosingBootFlag;
}

void ImageNavigator::PushReader() { enclosingReaders.push_back({std::move(currentReader), osName, bootFlag}); }

void ImageNavigator::PopReader() {
    if (currentReader) currentReader->CloseImage();
    if (!enclosingReaders.empty()) {
        EnclosingReader top = std::move(enclosingReaders.back());
        enclosingReaders.pop_back();
        currentReader = std::move(top.reader);
        osName = top.osName;
        bootFlag = top.bootFlag;
    }
    if (!currentReader) return;
    currentReader->OpenImage();
    // The enclosing reader still holds the list its catalogue read made, and the
    // bytes it came from have not changed: it is not read again. The item budget
    // counts the list again all the same, as for a second read.
    itemCount += static_cast<std::int64_t>(currentReader->Items().size());
}

void ImageNavigator::ResetNavigator() {
    currentReader.reset();
    pathInImage = L"/";
    image_ = nullptr;
}

void ImageNavigator::ClearNavigator() {
    ResetNavigator();
    enclosingReaders.clear();
}

}  // namespace volcat
