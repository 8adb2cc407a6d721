/*
 * Reads the CSIDOS3 catalogue and measures its room. ReadSlots reads up to eight catalogue blocks
 * from block 2, and ReadCsidos3Catalogue copies the 20-byte slots in order until a status-0 slot
 * or the end of the bytes, taking the disk size from the first block's header. ReadCatalog turns
 * each listed slot into an item through Csidos3Item. MeasureUsage checks that the same slots'
 * extents cover the data blocks from block 10 up to that size, and counts the room held by
 * statuses 254 and 255. The page helpers convert a page code to and from its "P0-P1" text.
 */
#include "readers/CFlpCsidos3.h"

#include <algorithm>
#include <vector>

#include "image/BkCharset.h"

namespace volcat {

namespace {

// A page's code in bits 4-6 and 0-2: page 0 is code 6, page 1 code 0, and so on.
constexpr std::array<std::uint8_t, 8> kPageCodes = {6, 0, 2, 3, 4, 1, 7, 5};
// Bit 3 of the page code marks a BK-0011M file and shows as ':' between the pages.
constexpr std::uint8_t kBk0011Pages = 010;

}  // namespace

// kPageCodes holds each of 0..7 once, so the search always finds a page. Code 0 traces to "1-1",
// and code 0150 to "0:1": 6 is page 0, bit 3 gives ':', and 0 is page 1. Bit 7 is ignored.
std::string Csidos3Pages(std::uint8_t code) {
    const auto page = [](unsigned bits) {
        const auto found = std::find(kPageCodes.begin(), kPageCodes.end(), bits & 7);
        return static_cast<char>('0' + (found - kPageCodes.begin()));
    };
    return {page(code >> 4), (code & kBk0011Pages) ? ':' : '-', page(code)};
}

// This is the inverse of Csidos3Pages: "0:1" gives 6 << 4 | 010 | 0, which is 0150.
std::optional<std::uint8_t> Csidos3PageCode(std::string_view text) {
    if (text.size() != 3 || (text[1] != '-' && text[1] != ':')) return std::nullopt;
    if (text[0] < '0' || text[0] > '7' || text[2] < '0' || text[2] > '7') return std::nullopt;
    return static_cast<std::uint8_t>(kPageCodes[static_cast<std::size_t>(text[0] - '0')] << 4 |
                                     (text[1] == ':' ? kBk0011Pages : 0) |
                                     kPageCodes[static_cast<std::size_t>(text[2] - '0')]);
}

Csidos3Catalogue ReadCsidos3Catalogue(ByteSpan catalogue) {
    Csidos3Catalogue read;
    for (int block = 0; block < kCsidos3CatalogueBlocks; ++block) {
        // The block header means nothing to the catalogue but the disk size.
        const std::size_t header = static_cast<std::size_t>(block) * 512;
        // A block whose header is cut off stops the reading, and ended stays false.
        if (catalogue.size() < header + kCsidos3HeaderSize) return read;
        if (block == 0) read.diskSize = le16(catalogue, kCsidos3DiskSizeOffset);
        for (int slot = 0; slot < kCsidos3EntriesPerBlock; ++slot) {
            // Slot numbers run across blocks. Slot 27, for example, is in block 1 at byte 512 + 12
            // + 2 * 20 = 564.
            const std::size_t offset = Csidos3SlotOffset(block * kCsidos3EntriesPerBlock + slot);
            if (catalogue.size() < offset + Csidos3Entry::kSize) return read;
            Csidos3Entry entry;
            const ByteSpan bytes = field(catalogue, offset, Csidos3Entry::kSize);
            std::copy(bytes.begin(), bytes.end(), entry.raw.begin());
            // The status-0 slot is not kept, and no slot after it is read.
            if (entry.status() == kCsidos3EndOfCatalog) {
                read.ended = true;
                return read;
            }
            read.slots.push_back(entry);
        }
    }
    return read;
}

CatalogItem Csidos3Item(const Csidos3Entry& source) {
    // A copy: a nameless bad area gets the name "BAD" written into it.
    Csidos3Entry entry = source;
    CatalogItem item = RecycledItem();
    const std::uint8_t status = entry.status();
    constexpr std::size_t kName = Csidos3Entry::kName;
    if (status == kCsidos3Deleted) {
        item.attributes = ATTR_FREE;
    } else if (status == kCsidos3BadArea) {
        item.attributes = ATTR_BAD;
        if (entry.raw[kName] == 0) {
            entry.raw[kName] = 'B';
            entry.raw[kName + 1] = 'A';
            entry.raw[kName + 2] = 'D';
        }
    } else if (status <= kCsidos3LastDirectoryStatus) {
        // Statuses 203..253 fall through and leave the parent as RecycledItem set it.
        item.parentDir = status - 1;
    }
    const std::uint8_t mode = entry.mode();
    // The test uses only the zero block, address and length words, not the status byte. For a
    // directory, the mode byte holds its number + 1.
    if (entry.IsDirectory()) {
        item.attributes |= ATTR_DIR;
        item.kind = KIND_DIR;
        item.name.assign(
            TrimmedBkField<Csidos3Entry::kDirNameWidth>(field(entry.raw, kName, Csidos3Entry::kDirNameWidth)).view());
        item.dirNumber = mode - 1;
    } else {
        item.kind = KIND_FILE;
        const TrimmedBkField<Csidos3Entry::kFileNameWidth> name(field(entry.raw, kName, Csidos3Entry::kFileNameWidth));
        const TrimmedBkField<Csidos3Entry::kExtensionWidth> extension(
            field(entry.raw, Csidos3Entry::kExtension, Csidos3Entry::kExtensionWidth));
        AssignDottedName(item.name, name.view(), extension.view());
        // The timestamp field carries the machine code, bits 0-6 of the mode byte.
        item.timestamp = mode & Csidos3Entry::kMachineCode;
    }
    if (entry.IsProtected()) item.attributes |= ATTR_PROTECTED;
    item.loadAddress = entry.loadAddress();
    item.length = entry.Length();
    if (item.kind == KIND_FILE) item.blockCount = BlocksFor(item.length);
    item.startBlock = entry.firstBlock();
    return item;
}

std::optional<Csidos3Catalogue> CFlpCsidos3::ReadSlots() {
    // A short read shrinks the buffer, so the parser sees only the bytes the image holds.
    if (!fileOpen || !SeekDisk(kCsidos3CatalogueStart)) return std::nullopt;
    std::vector<std::uint8_t> blocks(kCsidos3CatalogueBytes);
    blocks.resize(ReadNext(blocks));
    return ReadCsidos3Catalogue(blocks);
}

// CSIDOS3 keeps no free-space counter: free areas (254) and deleted files (255)
// are the room, and with the live files they cover the data blocks exactly once.
DiskUsage CFlpCsidos3::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    usage.slotsTotal = kCsidos3Slots;
    const std::optional<Csidos3Catalogue> catalogue = ReadSlots();
    // Without the first block's header there is no disk size to check against.
    if (!catalogue || !catalogue->diskSize) {
        usage.problems.push_back(L"the catalogue cannot be read");
        return usage;
    }
    std::vector<Extent> extents;
    for (const Csidos3Entry& entry : catalogue->slots) {
        // Status 202 slots and directories, which have zero blocks, claim no blocks.
        if (entry.status() == kCsidos3NotListed) continue;
        const std::int64_t blocks = entry.Blocks();
        if (blocks == 0) continue;
        extents.emplace_back(entry.firstBlock(), blocks, entry.IsRoom(),
                             field(entry.raw, Csidos3Entry::kName, Csidos3Entry::kFileNameWidth));
    }
    // Every slot before the end marker counts as used, including unlisted and free ones.
    usage.slotsUsed = static_cast<std::int64_t>(catalogue->slots.size());
    const std::int64_t size = *catalogue->diskSize;
    usage.diskBlocks = size;
    CheckCoverage(extents, kCsidos3FirstDataBlock, size, usage);
    CheckHeldBlocks(usage);
    const std::int64_t free = CountFreeExtents(extents, 0, usage);
    // The used count is clamped at 0 when the free extents add up to more than the disk size.
    usage.usedBlocks = std::max<std::int64_t>(size - free, 0);
    return usage;
}

int CFlpCsidos3::ReadCatalog() {
    ClearItems();
    const std::optional<Csidos3Catalogue> catalogue = ReadSlots();
    if (!catalogue) return 0;
    // Items are still appended when no end marker was found; only the return value reports the
    // damage.
    for (const Csidos3Entry& entry : catalogue->slots)
        if (entry.IsListed() && !AppendItem(Csidos3Item(entry))) return 0;
    // Every slot in use and no end marker, or the image ends first: damaged.
    return catalogue->ended ? 1 : 0;
}

}  // namespace volcat
