#pragma once
// How full one disk is and whether its catalogue and allocation agree: what each
// reader measures after its catalogue read, as a plain value, for --usage, the
// JSON listing and whatever must know a disk is sound before it changes it.
// Blocks are 512 bytes whatever the format's own unit; a value the format does
// not keep, or that could not be worked out, is empty.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/BkCharset.h"
#include "image/CatalogItem.h"

namespace volcat {

struct DiskUsage {
    // The size the disk's own header (or table) states, and the blocks of it the
    // image file really holds.
    std::optional<std::int64_t> diskBlocks;
    std::int64_t imageBlocks = 0;
    std::int64_t files = 0;
    std::int64_t directories = 0;
    std::int64_t logicalDisks = 0;
    std::optional<std::int64_t> usedBlocks;
    std::optional<std::int64_t> freeBlocks;
    // Only where every file is one run of blocks: the largest one that fits, and
    // how many runs of free blocks the catalogue keeps.
    std::optional<std::int64_t> largestFree;
    std::optional<std::int64_t> freeAreas;
    std::optional<std::int64_t> slotsUsed;
    std::optional<std::int64_t> slotsTotal;
    // Short English sentences, one per fault found that makes a change of the disk
    // unsafe (an overlap, a loop, a count the catalogue disagrees with...).
    std::vector<std::wstring> problems;
    // Faults too, but of space that no entry owns (a gap between extents, lost
    // clusters): a writer allocates only what the format records as free, so they
    // leave a change safe. unownedBlocks counts that space.
    std::vector<std::wstring> unowned;
    std::int64_t unownedBlocks = 0;
    // States the DOS itself leaves and handles (an RT-11 tentative file): worth
    // saying, never a fault.
    std::vector<std::wstring> notes;

    // No fault of either kind.
    bool Sound() const { return problems.empty() && unowned.empty(); }
    // Nothing that makes a change unsafe.
    bool SafeToChange() const { return problems.empty(); }
    // The first fault of a disk that is not sound.
    const std::wstring& FirstFault() const { return problems.empty() ? unowned.front() : problems.front(); }
};

// Space that no entry owns, as its fault and its blocks.
void AddUnowned(DiskUsage& usage, std::wstring text, std::int64_t blocks);

// Files, directories and logical disks among a catalogue's items: deleted, free
// and bad entries are none of them.
void CountItems(const std::vector<CatalogItem>& items, DiskUsage& usage);

// A disk that states more blocks than the image holds: a trimmed image.
void CheckHeldBlocks(DiskUsage& usage);

// One run of blocks a catalogue entry claims, in the order the catalogue keeps them.
// The entry's name is kept as the disk's bytes and decoded only for a problem's
// text: a sound disk costs no decoding and no allocation per entry.
struct Extent {
    static constexpr std::size_t kMostNameBytes = 16;
    Extent(std::int64_t firstBlock, std::int64_t blockCount, bool isFree, ByteSpan nameBytes);
    std::int64_t first = 0;
    std::int64_t blocks = 0;
    bool free = false;
    std::array<std::uint8_t, kMostNameBytes> nameBytes{};
    std::size_t nameWidth = 0;
    std::int64_t End() const { return first + blocks; }
    std::wstring Name() const;
};

// Sets freeBlocks, freeAreas and largestFree from the free extents, and a free
// run of tailBlocks after the last extent when there is one. Answers the blocks
// of the free extents alone.
std::int64_t CountFreeExtents(const std::vector<Extent>& extents, std::int64_t tailBlocks, DiskUsage& usage);

// The extents of a disk that must lie one after another from firstBlock in
// catalogue order: a gap or an overlap between two is a problem each. Answers
// where the last one ends.
std::int64_t CheckContiguous(const std::vector<Extent>& extents, std::int64_t firstBlock, DiskUsage& usage);

// The extents of a disk that must cover [firstBlock, endBlock) exactly once in any
// order: every block left out or claimed twice is a problem (one per run).
void CheckCoverage(std::vector<Extent> extents, std::int64_t firstBlock, std::int64_t endBlock, DiskUsage& usage);

// Only overlaps: for formats whose gaps mean nothing known.
void CheckNoOverlap(std::vector<Extent> extents, DiskUsage& usage);

// A name read from a disk, quoted for a problem text.
std::wstring Quoted(std::wstring_view name);

}  // namespace volcat
