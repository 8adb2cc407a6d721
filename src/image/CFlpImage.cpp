#include "image/CFlpImage.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "image/ImageFile.h"

namespace volcat {

namespace {
// A run makes a reader for every image and every logical disk, and every reader a
// list of items. What readers leave behind is kept for the next ones: their
// lists, emptied, and the storage of their items' names, so that reading a
// catalogue allocates nothing per entry once a run is under way. A few lists of
// modest size and a few thousand names are enough for the nesting of real disks;
// what a huge crafted catalogue leaves is not all kept.
constexpr std::size_t kMostSpareItemLists = 8;
constexpr std::size_t kMostSpareItemCapacity = 1024;
constexpr std::size_t kMostSpareNames = 4096;

std::vector<std::vector<CatalogItem>>& SpareItemLists() {
    static std::vector<std::vector<CatalogItem>> spare;
    return spare;
}

std::vector<std::wstring>& SpareNames() {
    static std::vector<std::wstring> spare;
    return spare;
}

// Empties the list, keeping the storage of its names. Never throws: keeping is
// only worth it when it costs nothing.
void KeepNamesAndClear(std::vector<CatalogItem>& items) noexcept {
    auto& spare = SpareNames();
    if (spare.capacity() < kMostSpareNames) {
        try {
            spare.reserve(kMostSpareNames);
        } catch (const std::bad_alloc&) {
        }
    }
    for (CatalogItem& item : items) {
        if (spare.size() == spare.capacity()) break;
        spare.push_back(std::move(item.name));
    }
    items.clear();
}
}  // namespace

CatalogItem RecycledItem() {
    CatalogItem item;
    auto& spare = SpareNames();
    if (spare.empty()) return item;
    item.name = std::move(spare.back());
    spare.pop_back();
    item.name.clear();
    return item;
}

CFlpImage::CFlpImage(std::string path, std::int64_t offset, bool inverted)
    : imagePath(std::move(path)), imageOffset(offset), fileBlockOrigin(offset), bytesInverted(inverted) {
    auto& spare = SpareItemLists();
    if (!spare.empty()) {
        items = std::move(spare.back());
        spare.pop_back();
    }
    OpenImage();
}

CFlpImage::~CFlpImage() {
    CloseImage();
    auto& spare = SpareItemLists();
    KeepNamesAndClear(items);
    if (items.capacity() == 0 || items.capacity() > kMostSpareItemCapacity || spare.size() >= kMostSpareItemLists) return;
    // Keeping a list must never make a destructor throw.
    try {
        spare.push_back(std::move(items));
    } catch (const std::bad_alloc&) {
    }
}

int CFlpImage::ReadCatalog() {
    ClearItems();
    return 1;
}

std::wstring CFlpImage::GetUsageText() { return {}; }
int CFlpImage::ExportTree(const CatalogItem&) { return -1; }
int CFlpImage::ExportFile(const CatalogItem&, bool) { return -1; }
int CFlpImage::ViewText(const CatalogItem&) { return -1; }
int CFlpImage::AddHostFile(const std::string&, std::int32_t) { return -1; }

std::wstring CFlpImage::FormatTimestamp(const CatalogItem& item) {
    const std::optional<FileDate> date = GetFileDate(item);
    if (!date) return {};
    const std::string text = FormatDate(*date);
    return std::wstring(text.begin(), text.end());
}

int CFlpImage::BeginStream(std::int32_t byteCount) {
    streamLeft = byteCount;
    return 1;
}

std::int32_t CFlpImage::SeekStream(std::int32_t byteCount) {
    if (byteCount <= 0 || streamLeft <= 0) return streamLeft;
    const std::uint64_t moved = AdvanceStream(static_cast<std::uint64_t>(std::min(byteCount, streamLeft)));
    streamLeft -= static_cast<std::int32_t>(moved);
    return streamLeft;
}

int CFlpImage::SeekToItem(const CatalogItem& item) {
    if (!fileOpen) return 0;
    LocateFileData(item, streamLayout_);
    streamRun_ = 0;
    streamRunDone_ = 0;
    AdvanceStream(0);
    return 1;
}

int CFlpImage::ReadStreamByte(std::uint8_t& value) {
    if (!fileOpen || streamLeft <= 0 || streamRun_ >= streamLayout_.Runs().size() || streamPos < 0) return 0;
    std::array<std::uint8_t, 1> byte{};
    if (ImageFile::Shared().ReadAt(streamPos, byte) != byte.size()) return 0;
    value = byte[0];
    AdvanceStream(1);
    --streamLeft;
    return 1;
}

int CFlpImage::ReadStreamWord(std::uint16_t& value) {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!ReadStreamByte(low) || !ReadStreamByte(high)) return 0;
    value = static_cast<std::uint16_t>(low | (high << 8));
    return 1;
}

int CFlpImage::WriteStreamChar(std::FILE*, char16_t) { return -1; }

void CFlpImage::LocateFileData(const CatalogItem& file, DataLayout& layout) const {
    layout.Clear();
    layout.Add(std::int64_t{file.startBlock} * kBlockSize, DataLength(file));
}

std::optional<FileDate> CFlpImage::GetFileDate(const CatalogItem&) const { return std::nullopt; }

DiskUsage CFlpImage::MeasureUsage() { return BasicUsage(); }

std::int64_t CFlpImage::BytesHeld() const {
    const std::int64_t rest = std::max<std::int64_t>(ImageFile::Shared().Length() - imageOffset, 0);
    return diskSize > 0 ? std::min(rest, diskSize) : rest;
}

DiskUsage CFlpImage::BasicUsage() const {
    DiskUsage usage;
    usage.imageBlocks = BytesHeld() / kBlockSize;
    CountItems(items, usage);
    return usage;
}

FileDataResult CFlpImage::ReadFileData(const CatalogItem& file, std::uint64_t byteLimit, const FileDataSink& sink) {
    // An empty file is whole whatever its start says.
    if (DataLength(file) == 0) return {};
    if (!fileOpen) return {0, FileDataEnd::kImageUnreadable};
    LocateFileData(file, dataLayout_);
    return ReadDataRuns(fileBlockOrigin, dataLayout_, DataLength(file), byteLimit, sink);
}

std::uint64_t CFlpImage::AdvanceStream(std::uint64_t count) {
    const std::vector<DataRun>& runs = streamLayout_.Runs();
    std::uint64_t moved = 0;
    while (streamRun_ < runs.size()) {
        const DataRun& run = runs[streamRun_];
        const std::uint64_t step = std::min(count - moved, run.bytes - streamRunDone_);
        streamRunDone_ += step;
        moved += step;
        if (streamRunDone_ < run.bytes) break;
        ++streamRun_;
        streamRunDone_ = 0;
    }
    if (streamRun_ < runs.size())
        streamPos = fileBlockOrigin + runs[streamRun_].diskByte + static_cast<std::int64_t>(streamRunDone_);
    return moved;
}

int CFlpImage::OpenImage() {
    CloseImage();
    // Images are only ever read: the read-only open is the only one tried.
    if (ImageFile::Shared().Open(imagePath, bytesInverted)) {
        fileOpen = 1;
        readOnly = 1;
    }
    return fileOpen;
}

void CFlpImage::CloseImage() {
    if (!fileOpen) return;
    ImageFile::Shared().Close();
    fileOpen = 0;
}

int CFlpImage::GetFirstItem(std::int32_t directory, CatalogItem& out) {
    itemCursor = 0;
    ResetItem(out);
    out.name = L"..";
    out.attributes = ATTR_DIR;
    out.kind = KIND_PARENT;
    out.parentDir = directory;
    return 1;
}

int CFlpImage::GetNextItem(std::int32_t directory, CatalogItem& out) {
    ResetItem(out);
    const auto count = static_cast<std::int32_t>(items.size());
    for (std::int32_t index = itemCursor < 0 ? 0 : itemCursor; index < count; ++index) {
        if (items[static_cast<std::size_t>(index)].parentDir == directory) {
            out = items[static_cast<std::size_t>(index)];
            itemCursor = index + 1;
            return 1;
        }
    }
    if (itemCursor < count) itemCursor = count;
    return 0;
}

void CFlpImage::ResetItem(CatalogItem& item) { item = CatalogItem{}; }

bool CFlpImage::AppendItem(CatalogItem item) {
    if (items.size() >= itemLimit) {
        catalogueCut = true;
        return false;
    }
    items.push_back(std::move(item));
    itemsByDirectory_.clear();
    return true;
}

std::span<const std::uint32_t> CFlpImage::ItemsOf(std::int32_t directory) {
    if (itemsByDirectory_.size() != items.size()) IndexByDirectory();
    const auto first = std::partition_point(itemsByDirectory_.begin(), itemsByDirectory_.end(),
                                            [&](std::uint32_t place) { return items[place].parentDir < directory; });
    const auto last = std::partition_point(first, itemsByDirectory_.end(),
                                           [&](std::uint32_t place) { return items[place].parentDir == directory; });
    return {first, last};
}

void CFlpImage::IndexByDirectory() {
    itemsByDirectory_.resize(items.size());
    // Directory numbers of the BK formats are bytes: the places are counted into
    // their directories' runs in one pass, which keeps catalogue order within each.
    constexpr std::int32_t kByteDirectories = 256;
    const bool byteNumbers = std::all_of(items.begin(), items.end(), [](const CatalogItem& item) {
        return item.parentDir >= 0 && item.parentDir < kByteDirectories;
    });
    if (byteNumbers) {
        std::array<std::uint32_t, kByteDirectories + 1> runStart{};
        for (const CatalogItem& item : items) ++runStart[static_cast<std::size_t>(item.parentDir) + 1];
        for (std::size_t directory = 1; directory < runStart.size(); ++directory)
            runStart[directory] += runStart[directory - 1];
        for (std::uint32_t place = 0; place < items.size(); ++place)
            itemsByDirectory_[runStart[static_cast<std::size_t>(items[place].parentDir)]++] = place;
        return;
    }
    // Otherwise each place goes under its directory in one number, and a plain sort
    // of the numbers keeps the catalogue order within a directory.
    constexpr std::uint32_t kSignBit = 0x80000000u;
    std::vector<std::uint64_t> keys(items.size());
    for (std::uint32_t place = 0; place < items.size(); ++place)
        keys[place] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(items[place].parentDir) ^ kSignBit) << 32) | place;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) itemsByDirectory_[i] = static_cast<std::uint32_t>(keys[i]);
}

void CFlpImage::ClearItems() {
    KeepNamesAndClear(items);
    itemsByDirectory_.clear();
    itemsWalkedWhole_ = static_cast<std::size_t>(-1);
    catalogueCut = false;
    // Most catalogues hold fewer entries: the list does not grow step by step.
    items.reserve(kUsualItemCount);
    itemCursor = 0;
}

bool CFlpImage::SeekDisk(std::int64_t diskByte) {
    const std::int64_t target = imageOffset + diskByte;
    return ImageFile::Shared().Seek(target) == target;
}

std::size_t CFlpImage::ReadNext(std::span<std::uint8_t> out) {
    if (!fileOpen) return 0;
    return ImageFile::Shared().Read(out);
}

bool CFlpImage::ReadBootBlock() {
    return SeekDisk(0) && ReadNext(bootBlock) == bootBlock.size();
}

}  // namespace volcat
