#include "listing/ImageNavigator.h"

#include <utility>

#include "app/PrintfForms.h"
#include "listing/ReaderFactory.h"

namespace volcat {

namespace {
constexpr std::wstring_view kRecursionOverflow = L"Recursion overflow!\n";
constexpr std::wstring_view kLogicalDiskIoError = L" Logical Disk - IO Error!\n";
}  // namespace

void ImageNavigator::ListImage(const ImageRef& image, const Detection& detection, bool csvMode) {
    walkDepth = 0;
    walkCount = 0;
    overflowed = false;
    imagePath = image.hostPath;
    imageFolder = image.folder;
    imageName = image.name;
    bootFlag = detection.bootFlag;
    if (OpenReader(0, detection.imageLength, detection.osType, false)) {
        csvOutput = csvMode;
        WalkDirectory(0);
    }
    ResetNavigator();
}

bool ImageNavigator::OpenReader(std::int64_t offset, std::int64_t size, OsType type, bool bytesInverted) {
    osName = OsTypeName(type);
    auto reader = CreateReader(type, imagePath, offset, bytesInverted);
    if (!reader) return false;
    currentReader = std::move(reader);
    currentReader->diskSize = size;
    currentReader->osType = type;
    currentReader->ReadCatalog();
    return true;
}

// Counts one more walk of this image; false once the image has overflowed. The
// depth limit stops self-nesting disks and directories; the walk budget stops
// catalogues whose entries share numbers and so double the walks at every level.
bool ImageNavigator::EnterWalk() {
    if (overflowed) return false;
    ++walkDepth;
    ++walkCount;
    if (walkDepth > kMaxWalkDepth || walkCount > kMaxWalksPerImage) {
        WriteOverflow();
        overflowed = true;
        --walkDepth;
        return false;
    }
    return true;
}

void ImageNavigator::WalkDirectory(std::int32_t directory) {
    if (!EnterWalk()) return;

    line_.assign(L"[+]").append(imageName).append(pathInImage).append(L"\n");
    if (!csvOutput) listFile_.Write(line_);
    textFile_.Write(line_);

    std::vector<PendingEntry> queue;
    CatalogItem item;
    currentReader->GetFirstItem(directory, item);
    do {
        if (item.attributes & (ATTR_DIR | ATTR_LOGDISK))
            QueueItem(item, queue);
        else if (!(item.attributes & (ATTR_FREE | ATTR_BAD)))
            WriteFileLine(item);
    } while (currentReader->GetNextItem(directory, item));

    if (!csvOutput) listFile_.Write(L"\n");
    textFile_.Write(L"\n");

    for (const PendingEntry& entry : queue) {
        pathInImage = entry.entryPath;
        if (entry.isLogicalDisk)
            WalkLogicalDisk(entry);
        else
            WalkDirectory(entry.entryDir);
    }
    --walkDepth;
}

// Directories and logical disks are walked after the directory's files, in
// catalogue order; deleted and bad ones too, since only files are filtered.
void ImageNavigator::QueueItem(const CatalogItem& item, std::vector<PendingEntry>& queue) const {
    PendingEntry entry;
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
    entry.entryPath = EntryPath(item.name);
    queue.push_back(std::move(entry));
}

void ImageNavigator::WalkLogicalDisk(const PendingEntry& entry) {
    const bool enclosingBootFlag = bootFlag;
    const bool inverted = currentReader->bytesInverted || currentReader->nestedDisksInverted;
    currentReader->CloseImage();
    const Detection detection = DetectFormat(imagePath, entry.diskOffset, inverted);

    if (detection.osType == OS_READ_ERROR) {
        line_.assign(csvOutput ? L"" : L"[*]").append(imageName).append(pathInImage).append(kLogicalDiskIoError);
        listFile_.Write(line_);
    } else {
        if (!csvOutput) {
            line_.assign(L"[*]").append(imageName).append(pathInImage).append(L" Logical Disk = Size: ");
            AppendDecimal(line_, entry.diskLength);
            line_.append(L"; Format: ").append(OsTypeName(detection.osType)).append(L"\n");
            listFile_.Write(line_);
        }
        // Once the image has overflowed nothing more of it is listed: no reader is opened.
        if (detection.osType != OS_UNKNOWN && !overflowed) {
            bootFlag = detection.bootFlag;
            PushReader();
            if (OpenReader(entry.diskOffset, entry.diskLength, detection.osType, inverted)) WalkDirectory(0);
            PopReader();
        }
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
        osName = std::move(top.osName);
        bootFlag = top.bootFlag;
    }
    if (!currentReader) return;
    currentReader->OpenImage();
    currentReader->ReadCatalog();
}

void ImageNavigator::ResetNavigator() {
    currentReader.reset();
    pathInImage = L"/";
}

void ImageNavigator::ClearNavigator() {
    currentReader.reset();
    enclosingReaders.clear();
    pathInImage = L"/";
    imageName.clear();
}

std::wstring ImageNavigator::EntryPath(const std::wstring& name) const {
    return pathInImage == L"/" ? pathInImage + name : pathInImage + L"/" + name;
}

void ImageNavigator::WriteFileLine(const CatalogItem& item) {
    if (csvOutput) {
        const bool inLogicalDisk = currentReader->imageOffset != 0;
        line_.assign(imageFolder).append(L"; ").append(imageName).append(L"; ").append(osName).append(L"; ");
        line_.append(bootFlag ? L"Yes" : L"No").append(L"; ").append(inLogicalDisk ? L"Yes" : L"No").append(L"; ");
        line_.append(pathInImage).append(L"; ").append(item.name).append(L"; ");
        AppendDecimal04(line_, item.blockCount);
        line_.append(L"; ");
        AppendOctal06(line_, item.loadAddress);
        line_.append(L"; ");
        AppendOctal06(line_, item.length);
    } else {
        line_.assign(L"   ");
        AppendPadded(line_, item.name, 14);
        line_.append(L" = Blk: ");
        AppendDecimal04(line_, item.blockCount);
        line_.append(L" ; Addr: ");
        AppendOctal06(line_, item.loadAddress);
        line_.append(L" ; Size: ");
        AppendOctal06(line_, item.length);
    }
    line_.append(L"\n");
    listFile_.Write(line_);
    line_.assign(L"\t").append(item.name).append(L"\n");
    textFile_.Write(line_);
}

void ImageNavigator::WriteOverflow() {
    listFile_.Write(kRecursionOverflow);
    textFile_.Write(kRecursionOverflow);
}

}  // namespace volcat
