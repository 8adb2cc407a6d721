#include "listing/ImageNavigator.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "output/PrintfForms.h"
#include "image/ImageFile.h"
#include "listing/ReaderFactory.h"

namespace volcat {

namespace {
constexpr std::wstring_view kRecursionOverflow = L"Recursion overflow!\n";
constexpr std::wstring_view kLogicalDiskIoError = L" Logical Disk - IO Error!\n";
constexpr std::size_t kNameColumnWidth = 14;
// A file line without its name and the CSV row start: the padding of the name,
// the words, three numbers and the line end.
constexpr std::size_t kMostFileLineBytes = kNameColumnWidth + 32 + 3 * kMostNumberCharacters + 2;

char* PutBytes(char* out, std::string_view bytes) { return std::copy(bytes.begin(), bytes.end(), out); }
}  // namespace

void ImageNavigator::ListImage(const ImageRef& image, const Detection& detection, bool csvMode) {
    // Every reader and every detection of this image reads the one file: it is
    // opened once for the whole listing.
    const ImageFile::ReuseScope oneOpenPerImage;
    walkDepth = 0;
    walkCount = 0;
    itemCount = 0;
    itemBudget = kMaxItemsPerImage + detection.imageLength / 4;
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
    itemCount += static_cast<std::int64_t>(currentReader->Items().size());
    return true;
}

// Counts one more walk of this image; false once the image has overflowed. The
// depth limit stops self-nesting disks and directories; the walk budget stops
// catalogues whose entries share numbers and so double the walks at every level;
// the item budget stops such walks when each of them lists a lot.
bool ImageNavigator::EnterWalk() {
    if (overflowed) return false;
    ++walkDepth;
    ++walkCount;
    if (walkDepth > kMaxWalkDepth || walkCount > kMaxWalksPerImage || itemCount > itemBudget) {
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

    // The directory's items in catalogue order, as GetFirstItem and GetNextItem hand
    // them out, but read in place rather than copied one by one. (The ".." entry that
    // GetFirstItem yields first is a directory named "..", which is never queued.)
    std::vector<PendingEntry> queue;
    if (csvOutput) {
        PutCsvRowStart(line_);
        csvRowStart_.clear();
        listFile_.AppendEncoded(csvRowStart_, line_);
    }
    const std::vector<CatalogItem>& items = currentReader->Items();
    for (std::size_t index = 0; index < items.size(); ++index) {
        const CatalogItem& item = items[index];
        if (item.parentDir != directory) continue;
        if (item.attributes & (ATTR_DIR | ATTR_LOGDISK))
            QueueItem(item, index, queue);
        else if (!(item.attributes & (ATTR_FREE | ATTR_BAD)))
            WriteFileLine(item);
    }

    if (!csvOutput) listFile_.Write(L"\n");
    textFile_.Write(L"\n");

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
        pathInImage += currentReader->Items()[entry.itemIndex].name;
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
}

void ImageNavigator::ClearNavigator() {
    currentReader.reset();
    enclosingReaders.clear();
    pathInImage = L"/";
    imageName.clear();
}

// Image Path, Image Name, OSType, Bootable, LogDisk and Path in Img of a CSV row.
void ImageNavigator::PutCsvRowStart(std::wstring& start) const {
    const bool inLogicalDisk = currentReader->imageOffset != 0;
    start.assign(imageFolder);
    start.append(L"; ").append(imageName).append(L"; ").append(osName).append(L"; ");
    start.append(bootFlag ? L"Yes" : L"No").append(L"; ").append(inLogicalDisk ? L"Yes" : L"No").append(L"; ");
    start.append(pathInImage).append(L"; ");
}

// The hottest lines of a run: put together in place in each file's buffer, the
// name encoded once when both files share an encoding.
void ImageNavigator::WriteFileLine(const CatalogItem& item) {
    ++itemCount;
    const std::size_t nameBytes = item.name.size() * listFile_.MostBytesPerCharacter();
    char* out = listFile_.Reserve(csvRowStart_.size() + nameBytes + kMostFileLineBytes);
    out = csvOutput ? PutBytes(out, csvRowStart_) : PutBytes(out, "   ");
    char* const nameStart = out;
    out = listFile_.EncodeInto(item.name, out);
    const std::string_view encodedName(nameStart, static_cast<std::size_t>(out - nameStart));
    if (csvOutput) {
        out = PutBytes(out, "; ");
        out = PutDecimal04(out, item.blockCount);
        out = PutBytes(out, "; ");
        out = PutOctal06(out, item.loadAddress);
        out = PutBytes(out, "; ");
    } else {
        // "%-14s" pads by characters, not by encoded bytes.
        if (item.name.size() < kNameColumnWidth) out = std::fill_n(out, kNameColumnWidth - item.name.size(), ' ');
        out = PutBytes(out, " = Blk: ");
        out = PutDecimal04(out, item.blockCount);
        out = PutBytes(out, " ; Addr: ");
        out = PutOctal06(out, item.loadAddress);
        out = PutBytes(out, " ; Size: ");
    }
    out = PutOctal06(out, item.length);
    listFile_.Commit(PutBytes(out, listFile_.LineEnd()));

    // The list line stays where it is in the list file's buffer while the other file
    // reserves room in its own.
    out = textFile_.Reserve(item.name.size() * textFile_.MostBytesPerCharacter() + kMostFileLineBytes);
    out = PutBytes(out, "\t");
    const bool sameEncoding = &textFile_ != &listFile_ && textFile_.Encoding() == listFile_.Encoding();
    out = sameEncoding ? PutBytes(out, encodedName) : textFile_.EncodeInto(item.name, out);
    textFile_.Commit(PutBytes(out, textFile_.LineEnd()));
}

void ImageNavigator::WriteOverflow() {
    listFile_.Write(kRecursionOverflow);
    textFile_.Write(kRecursionOverflow);
}

}  // namespace volcat
