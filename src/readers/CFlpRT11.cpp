#include "readers/CFlpRT11.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/ImageFile.h"
#include "readers/Radix50.h"
#include "readers/Rt11Directory.h"

namespace volcat {

namespace {

using namespace rt11;

constexpr std::wstring_view kLogicalDiskType = L"DSK";

using RawEntry = std::array<std::uint8_t, kEntrySize>;

CatalogItem ToItem(const RawEntry& entry, std::int64_t startBlock) {
    const std::uint16_t status = le16(entry, kStatusOffset);
    const EntryName name(entry);
    const std::wstring_view type = name.type();
    const std::uint16_t blocks = le16(entry, kBlocksOffset);

    CatalogItem item = RecycledItem();
    AssignDottedName(item.name, name.base(), type);
    if (status & kTentative) item.attributes |= ATTR_TENTATIVE;
    if (status & kProtected) item.attributes |= ATTR_PROTECTED;
    if (status & kEmptyArea) item.attributes |= ATTR_FREE;
    // The type alone makes a logical disk: an empty area that still spells DSK is a free one.
    if (type == kLogicalDiskType) {
        item.attributes |= ATTR_LOGDISK;
        item.kind = KIND_LOGDISK;
    } else {
        item.kind = KIND_FILE;
    }
    item.length = static_cast<std::int32_t>(blocks * kBlockSize);
    item.blockCount = blocks;
    // A crafted directory can run the block number past 2^31; the item keeps its low 32 bits.
    item.startBlock = static_cast<std::int32_t>(static_cast<std::uint32_t>(startBlock));
    item.timestamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(byteAt(entry, kJobByteOffset)) << 24 |
                                               static_cast<std::uint32_t>(byteAt(entry, kChannelByteOffset)) << 16 |
                                               le16(entry, kDateOffset));
    return item;
}

}  // namespace

int CFlpRT11::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !ReadHomeBlock()) return 0;
    const DirectoryStart start = LocateDirectory(bootBlock);
    std::int64_t entriesLeft = EntryBudget();
    std::set<std::uint16_t> segmentsRead;
    // A link back to a segment already read would repeat the chain for ever: it ends
    // the chain like a 0 link, with everything read so far kept.
    for (std::uint16_t number = start.firstSegment; number != 0 && segmentsRead.insert(number).second;) {
        Segment segment;
        if (!ReadSegmentHeader(start.dirStartBlock, number, segment)) return 0;
        if (!ReadSegmentEntries(segment, entriesLeft)) return 0;
        number = segment.nextSegment;
    }
    return 1;
}

bool CFlpRT11::ReadHomeBlock() { return SeekDisk(kHomeBlock * kBlockSize) && ReadNext(bootBlock) == bootBlock.size(); }

bool CFlpRT11::ReadSegmentHeader(std::int64_t dirStartBlock, std::uint16_t number, Segment& segment) {
    const std::int64_t headerByte = SegmentByte(dirStartBlock, number);
    std::array<std::uint8_t, kSegmentHeaderSize> header{};
    if (!SeekDisk(headerByte) || ReadNext(header) != header.size()) return false;
    segment.firstEntry = headerByte + static_cast<std::int64_t>(kSegmentHeaderSize);
    segment.nextSegment = le16(header, kNextSegmentOffset);
    segment.totalSegments = le16(header, kTotalSegmentsOffset);
    segment.extraBytes = le16(header, kExtraBytesOffset);
    segment.dataStartBlock = le16(header, kDataStartOffset);
    return true;
}

bool CFlpRT11::ReadSegmentEntries(const Segment& segment, std::int64_t& entriesLeft) {
    const std::int64_t stride = static_cast<std::int64_t>(kEntrySize) + segment.extraBytes;
    // Files lie in directory order from the segment's first data block; empty areas count too.
    std::int64_t runningBlock = segment.dataStartBlock;
    RawEntry entry{};
    // Entries are not held to the segment's two blocks: without an end marker they
    // run on into the blocks after it, until a marker or the end of the file.
    for (std::int64_t at = segment.firstEntry;; at += stride) {
        if (entriesLeft == 0) return false;
        --entriesLeft;
        if (!SeekDisk(at) || ReadNext(entry) != entry.size()) return false;
        if (le16(entry, kStatusOffset) & kEndOfSegment) return true;
        if (!AppendItem(ToItem(entry, runningBlock))) return 0;
        runningBlock += le16(entry, kBlocksOffset);
    }
}

// The segments of a sound volume do not overlap, so one catalogue read meets at most
// one entry per 14 bytes of the file from this disk on. Segments that run into each
// other could reread the rest of the file once per segment, which a crafted chain
// turns into gigabytes of items: past this budget the read stops as damaged.
std::int64_t CFlpRT11::EntryBudget() const {
    const std::int64_t bytesFromHere = std::max<std::int64_t>(0, ImageFile::Shared().Length() - imageOffset);
    return bytesFromHere / static_cast<std::int64_t>(kEntrySize);
}

// Walks the chain again, segment by segment: each must take its data up where the
// one before left off, and the extents of all of them make the disk.
DiskUsage CFlpRT11::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    if (!ReadHomeBlock()) {
        usage.problems.push_back(L"the home block cannot be read");
        return usage;
    }
    const DirectoryStart start = LocateDirectory(bootBlock);
    std::set<std::uint16_t> segmentsRead;
    std::int64_t end = -1;
    std::int64_t emptyAreas = 0;
    std::int64_t freeBlocks = 0;
    std::int64_t largest = 0;
    std::int64_t files = 0;
    std::int64_t disks = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> empties;
    for (std::uint16_t number = start.firstSegment; number != 0;) {
        if (!segmentsRead.insert(number).second) {
            usage.problems.push_back(L"the segment chain loops back to segment " + std::to_wstring(number));
            break;
        }
        Segment segment;
        if (!ReadSegmentHeader(start.dirStartBlock, number, segment)) {
            usage.problems.push_back(L"segment " + std::to_wstring(number) + L" cannot be read");
            break;
        }
        if (segmentsRead.size() == 1) usage.slotsTotal = segment.totalSegments;
        if (end >= 0 && segment.dataStartBlock != end)
            usage.problems.push_back(L"segment " + std::to_wstring(number) + L" starts its data at block " +
                                     std::to_wstring(segment.dataStartBlock) + L", the segment before ends at " +
                                     std::to_wstring(end));
        std::int64_t block = segment.dataStartBlock;
        const std::int64_t stride = static_cast<std::int64_t>(kEntrySize) + segment.extraBytes;
        const std::int64_t segmentEnd =
            segment.firstEntry - static_cast<std::int64_t>(kSegmentHeaderSize) + kSegmentBlocks * kBlockSize;
        bool marked = false;
        RawEntry entry{};
        // Unlike the catalogue read, the check holds entries to their segment's two blocks.
        for (std::int64_t at = segment.firstEntry; at + 2 <= segmentEnd; at += stride) {
            if (!SeekDisk(at) || ReadNext(entry) != entry.size()) break;
            const std::uint16_t status = le16(entry, kStatusOffset);
            if (status & kEndOfSegment) {
                marked = true;
                break;
            }
            const CatalogItem item = ToItem(entry, block);
            const std::int64_t blocks = le16(entry, kBlocksOffset);
            if (status & kEmptyArea) {
                ++emptyAreas;
                empties.emplace_back(block, blocks);
            } else if (status & kTentative) {
                // RT-11 itself leaves one when a write is cut off, and reclaims it.
                usage.notes.push_back(L"tentative file " + Quoted(item.name) + L" (a write never closed)");
            } else if (item.attributes & ATTR_LOGDISK) {
                ++disks;
            } else {
                ++files;
            }
            block += blocks;
        }
        if (!marked) usage.problems.push_back(L"segment " + std::to_wstring(number) + L" has no end mark");
        end = block;
        number = segment.nextSegment;
    }
    usage.files = files;
    usage.logicalDisks = disks;
    usage.directories = 0;
    usage.slotsUsed = static_cast<std::int64_t>(segmentsRead.size());
    if (end < 0) return usage;
    usage.diskBlocks = end;
    if (end > usage.imageBlocks)
        usage.problems.push_back(L"the extents run to block " + std::to_wstring(end) + L", past the image's " +
                                 std::to_wstring(usage.imageBlocks) + L" blocks (a truncated image)");
    // Only what the image holds of an empty area is room.
    for (const auto& [first, blocks] : empties) {
        const std::int64_t held = std::clamp<std::int64_t>(usage.imageBlocks - first, 0, blocks);
        freeBlocks += held;
        largest = std::max(largest, held);
    }
    usage.freeBlocks = freeBlocks;
    usage.largestFree = largest;
    usage.usedBlocks = std::max<std::int64_t>(std::min(end, usage.imageBlocks) - freeBlocks, 0);
    usage.freeAreas = emptyAreas;
    return usage;
}

// The item keeps the job and channel bytes above the date word.
std::optional<FileDate> CFlpRT11::GetFileDate(const CatalogItem& item) const {
    const auto word = static_cast<std::uint16_t>(item.timestamp);
    return CalendarDate(kEpoch + (word & 037) + kYearsPerAge * (word >> 14), (word >> 10) & 017, (word >> 5) & 037);
}

}  // namespace volcat
