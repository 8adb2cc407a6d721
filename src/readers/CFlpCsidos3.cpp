#include "readers/CFlpCsidos3.h"

#include <array>
#include <vector>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"

namespace volcat {

namespace {

// Eight catalogue blocks from block 2, each a 12-byte header and 25 entries.
constexpr std::int64_t kCatalogStart = 02000;
constexpr int kCatalogBlocks = 8;
constexpr int kEntriesPerBlock = 25;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 20;
// Word 1 of the first catalogue block's header: the disk size in blocks. Data
// starts after the ten blocks of boot and catalogue.
constexpr std::size_t kDiskSizeOffset = 2;
constexpr std::int64_t kFirstDataBlock = 10;

// Entry fields.
constexpr std::size_t kStatus = 0;
constexpr std::size_t kFlags = 1;
constexpr std::size_t kName = 2;
constexpr std::size_t kFileNameWidth = 8;
constexpr std::size_t kExtension = 012;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kDirNameWidth = 11;
constexpr std::size_t kMode = 015;  // file: length unit and machine code; directory: its number + 1
constexpr std::size_t kFirstBlock = 016;
constexpr std::size_t kLoadAddress = 020;
constexpr std::size_t kLength = 022;

constexpr std::uint8_t kProtected = 0200;      // in kFlags
constexpr std::uint8_t kLengthInBlocks = 0200;  // in a file's kMode
constexpr std::uint8_t kMachineCode = 0177;     // in a file's kMode

// Status byte: 1..200 put the entry in directory status - 1; 203..253 mean
// nothing and leave a plain root entry.
constexpr std::uint8_t kEndOfCatalog = 0;
constexpr std::uint8_t kLastDirectoryStatus = 200;
constexpr std::uint8_t kBadArea = 201;
constexpr std::uint8_t kNotListed = 202;
constexpr std::uint8_t kFreeSpace = 254;
constexpr std::uint8_t kDeleted = 255;

using CsidosEntry = std::array<std::uint8_t, kEntrySize>;

bool IsListed(std::uint8_t status) { return status != kNotListed && status != kFreeSpace; }

// A directory has no first block, load address or length.
bool IsDirectory(const CsidosEntry& entry) {
    return le16(entry, kFirstBlock) == 0 && le16(entry, kLoadAddress) == 0 && le16(entry, kLength) == 0;
}

// The length word counts blocks when bit 7 of the mode byte says so.
std::int32_t LengthOf(const CsidosEntry& entry) {
    return le16(entry, kLength) * ((entry[kMode] & kLengthInBlocks) ? 512 : 1);
}

// Taken by value: a nameless bad area gets the name "BAD" written into its copy.
CatalogItem ToItem(CsidosEntry entry) {
    CatalogItem item = RecycledItem();
    const std::uint8_t status = entry[kStatus];
    if (status == kDeleted) {
        item.attributes = ATTR_FREE;
    } else if (status == kBadArea) {
        item.attributes = ATTR_BAD;
        if (entry[kName] == 0) {
            entry[kName] = 'B';
            entry[kName + 1] = 'A';
            entry[kName + 2] = 'D';
        }
    } else if (status <= kLastDirectoryStatus) {
        item.parentDir = status - 1;
    }
    const std::uint8_t mode = entry[kMode];
    if (IsDirectory(entry)) {
        item.attributes |= ATTR_DIR;
        item.kind = KIND_DIR;
        item.name.assign(TrimmedBkField<kDirNameWidth>(field(entry, kName, kDirNameWidth)).view());
        item.dirNumber = mode - 1;
    } else {
        item.kind = KIND_FILE;
        const TrimmedBkField<kFileNameWidth> name(field(entry, kName, kFileNameWidth));
        const TrimmedBkField<kExtensionWidth> extension(field(entry, kExtension, kExtensionWidth));
        AssignDottedName(item.name, name.view(), extension.view());
        item.timestamp = mode & kMachineCode;
    }
    if (entry[kFlags] & kProtected) item.attributes |= ATTR_PROTECTED;
    item.loadAddress = le16(entry, kLoadAddress);
    item.length = LengthOf(entry);
    if (item.kind == KIND_FILE) item.blockCount = BlocksFor(item.length);
    item.startBlock = le16(entry, kFirstBlock);
    return item;
}

}  // namespace

// CSIDOS3 keeps no free-space counter: free areas (254) and deleted files (255)
// are the room, and with the live files they cover the data blocks exactly once.
DiskUsage CFlpCsidos3::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    usage.slotsTotal = kCatalogBlocks * kEntriesPerBlock;
    std::vector<Extent> extents;
    std::int64_t slots = 0;
    std::int64_t size = -1;
    bool ended = false;
    for (int block = 0; block < kCatalogBlocks && !ended; ++block) {
        std::array<std::uint8_t, kHeaderSize> header{};
        if (!SeekDisk(kCatalogStart + block * kBlockSize) || ReadNext(header) != header.size()) break;
        if (block == 0) size = le16(header, kDiskSizeOffset);
        for (int slot = 0; slot < kEntriesPerBlock; ++slot) {
            CsidosEntry entry{};
            if (ReadNext(entry) != entry.size() || entry[kStatus] == kEndOfCatalog) {
                ended = true;
                break;
            }
            ++slots;
            if (entry[kStatus] == kNotListed || IsDirectory(entry)) continue;
            const std::int64_t blocks = BlocksFor(LengthOf(entry));
            if (blocks == 0) continue;
            const bool free = entry[kStatus] == kFreeSpace || entry[kStatus] == kDeleted;
            extents.emplace_back(le16(entry, kFirstBlock), blocks, free, field(entry, kName, kFileNameWidth));
        }
    }
    usage.slotsUsed = slots;
    if (size < 0) {
        usage.problems.push_back(L"the catalogue cannot be read");
        return usage;
    }
    usage.diskBlocks = size;
    CheckCoverage(extents, kFirstDataBlock, size, usage);
    CheckHeldBlocks(usage);
    const std::int64_t free = CountFreeExtents(extents, 0, usage);
    usage.usedBlocks = std::max<std::int64_t>(size - free, 0);
    return usage;
}

int CFlpCsidos3::ReadCatalog() {
    ClearItems();
    if (!fileOpen || !SeekDisk(kCatalogStart)) return 0;
    for (int block = 0; block < kCatalogBlocks; ++block) {
        // The block header means nothing to the catalogue; it passes through bootBlock.
        if (ReadNext(std::span(bootBlock).first(kHeaderSize)) != kHeaderSize) return 0;
        for (int slot = 0; slot < kEntriesPerBlock; ++slot) {
            CsidosEntry entry{};
            if (ReadNext(entry) != entry.size()) return 0;
            if (entry[kStatus] == kEndOfCatalog) return 1;
            if (IsListed(entry[kStatus]) && !AppendItem(ToItem(entry))) return 0;
        }
    }
    // Every slot in use and no end marker: the catalogue is damaged.
    return 0;
}

}  // namespace volcat
