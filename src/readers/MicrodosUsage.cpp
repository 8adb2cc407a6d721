/*
 * Measures how much of a disk whose catalogue uses MicrodosEntry records is in use, and checks
 * that usage against the words block 0 keeps. A MicrodosUsageRules value says which of those words
 * a format has. MeasureMicrodosUsage reads the raw catalogue, counts entries by role and builds
 * one Extent per entry that holds blocks. It then passes those extents to the shared overlap,
 * contiguity, held-block and free-extent checks, adding each mismatch to the DiskUsage problems.
 * CompareMirror alone reads the image again, comparing blocks 0-9 with their copy.
 */
#include "readers/MicrodosUsage.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/ByteOrder.h"

namespace volcat {

namespace {

// Gives the entry's trimmed name as a fresh string, for the problem messages.
std::wstring Name(const MicrodosEntry& entry) {
    std::wstring name;
    entry.AssignTrimmedName(name);
    return name;
}

// How blocks 0-9 and their copy in blocks 10-19 compare.
enum class Mirror { kAgrees, kLagsDeletes, kDiffers };

// The copy lags deletes when it differs only in bytes 0 and 1 of entries that
// blocks 0-9 hold freed (0377 0377): a delete made after the copy was written.
Mirror CompareMirror(CFlpImage& disk, std::int64_t catalogStart) {
    // Both buffers span the whole catalogue area. A failed seek or a short read of either one
    // answers kAgrees.
    std::vector<std::uint8_t> catalogue(kMicrodosCatalogueBlocks * kBlockSize);
    std::vector<std::uint8_t> copy(catalogue.size());
    if (!disk.SeekDisk(0) || disk.ReadNext(catalogue) != catalogue.size()) return Mirror::kAgrees;
    if (!disk.SeekDisk(kMicrodosCatalogueBlocks * kBlockSize) || disk.ReadNext(copy) != copy.size())
        return Mirror::kAgrees;
    Mirror mirror = Mirror::kAgrees;
    const auto start = static_cast<std::size_t>(catalogStart);
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i] == copy[i]) continue;
        // A byte before catalogStart lies outside every entry, so no freed entry can explain the
        // difference.
        if (i < start) return Mirror::kDiffers;
        // Rounds i down to the start of its entry. With 24-byte entries, a differing byte at
        // start+50 falls in the slot at start+48; i - slot is then 2, past the two mark bytes, so
        // the test below answers kDiffers.
        const std::size_t slot = start + (i - start) / MicrodosEntry::kSize * MicrodosEntry::kSize;
        // Only bytes 0 and 1 may differ, and only in an entry that blocks 0-9 mark 0377 0377.
        if (i - slot > 1 || byteAt(catalogue, slot) != 0377 || byteAt(catalogue, slot + 1) != 0377)
            return Mirror::kDiffers;
        // The scan goes on: a later difference that does not fit this pattern still turns the
        // answer into kDiffers.
        mirror = Mirror::kLagsDeletes;
    }
    return mirror;
}

}  // namespace

DiskUsage MeasureMicrodosUsage(CFlpImage& disk, const MicrodosUsageRules& rules) {
    // Starts from the image's basic usage, then clears the three counts that are recounted from
    // the catalogue below.
    DiskUsage usage = disk.BasicUsage();
    usage.files = usage.directories = usage.logicalDisks = 0;
    MicrodosCatalogue catalogue;
    if (!ReadMicrodosCatalogue(disk, rules.catalogStart, rules.shape, catalogue)) {
        usage.problems.push_back(L"the catalogue cannot be read");
        return usage;
    }
    const MicrodosCatalogueShape& shape = rules.shape;
    std::int64_t countedBlocks = 0;
    std::vector<Extent> extents;
    for (const MicrodosEntry& entry : catalogue.body) {
        const EntryRole role = shape.roleOf(entry);
        switch (role) {
        case EntryRole::kFile: ++usage.files; break;
        case EntryRole::kDirectory: ++usage.directories; break;
        case EntryRole::kLogicalDisk: ++usage.logicalDisks; break;
        default: break;
        }
        // A directory owns no blocks, whatever its first-block word says.
        if (role == EntryRole::kDirectory || entry.blocks() == 0) continue;
        // Free entries still become extents, flagged free, but their blocks stay out of
        // countedBlocks, which feeds the kBlocksUsed expectation.
        if (role != EntryRole::kFree) countedBlocks += entry.blocks();
        extents.emplace_back(entry.firstBlock(), entry.blocks(), role == EntryRole::kFree, entry.nameField());
    }
    const std::optional<MicrodosEntry>& tail = catalogue.tail;
    // slotsUsed counts every body entry, free ones included.
    usage.slotsUsed = static_cast<std::int64_t>(catalogue.body.size());
    usage.slotsTotal = shape.slots;
    if (shape.hasTail && catalogue.seen != catalogue.counted)
        usage.problems.push_back(L"block 0 counts " + std::to_wstring(catalogue.counted) +
                                 L" entries, the catalogue holds " + std::to_wstring(catalogue.seen));
    // When catalogue.ended is set, or the format may leave a stale tail, the tail's role goes
    // unchecked.
    if (shape.hasTail && !rules.tailMayBeStale && tail && !catalogue.ended) {
        if (shape.roleOf(*tail) != EntryRole::kFree)
            usage.problems.push_back(L"the entry after the counted ones, " + Quoted(Name(*tail)) +
                                     L", is not free space");
    }

    if (!rules.keepsSizeWord) {
        // Nothing says where data starts or where the disk ends: only overlaps are known faults.
        CheckNoOverlap(extents, usage);
        std::int64_t used = 0;
        for (const Extent& extent : extents) used += extent.blocks;
        usage.usedBlocks = used;
        return usage;
    }

    // The size word is read unconditionally here: formats without it returned above.
    const std::int64_t size = le16(disk.bootBlock, kMicrodosSizeWord);
    std::int64_t firstData =
        rules.keepsFirstDataWord ? le16(disk.bootBlock, kMicrodosFirstDataWord) : rules.firstDataBlock;
    // With no known data start, the first extent's start is taken as the data start, so
    // CheckContiguous cannot fault a gap before it.
    if (!rules.firstDataKnown && !extents.empty()) firstData = extents.front().first;
    // Example: a size word of 800 with numberingOrigin 2 reports 802 disk blocks.
    usage.diskBlocks = size + rules.numberingOrigin;
    // CheckContiguous answers the block where the last extent ends.
    const std::int64_t end = CheckContiguous(extents, firstData, usage);
    if (tail && tail->firstBlock() != end)
        usage.problems.push_back(L"the free tail starts at block " + std::to_wstring(tail->firstBlock()) +
                                 L", the last extent ends at " + std::to_wstring(end));
    if (end > size)
        usage.problems.push_back(L"the extents end at block " + std::to_wstring(end) + L", past the disk size " +
                                 std::to_wstring(size));
    const std::int64_t usedWord = le16(disk.bootBlock, kMicrodosUsedWord);
    // Example: firstData 20 and 100 counted blocks expect 120 for kBlocksUsed; kEndOfExtents
    // expects end itself.
    const std::int64_t expectedUsed =
        rules.usedWord == MicrodosUsageRules::UsedWord::kBlocksUsed ? firstData + countedBlocks : end;
    if (rules.usedWord != MicrodosUsageRules::UsedWord::kNone && usedWord != expectedUsed)
        usage.problems.push_back(L"block 0 says " + std::to_wstring(usedWord) + L" blocks used, the catalogue " +
                                 std::to_wstring(expectedUsed));
    CheckHeldBlocks(usage);
    if (rules.mirrored) {
        const Mirror mirror = CompareMirror(disk, rules.catalogStart);
        // A lagging copy is a problem unless the rules say the DOS leaves it so; then it is only a
        // note.
        if (mirror == Mirror::kDiffers || (mirror == Mirror::kLagsDeletes && !rules.copyMayLagDeletes))
            usage.problems.push_back(L"the catalogue copy in blocks 10-19 differs");
        else if (mirror == Mirror::kLagsDeletes)
            usage.notes.push_back(L"the catalogue copy in blocks 10-19 predates a delete (the DOS leaves it so)");
    }

    // Passes the room left past the last extent, clamped at 0, to CountFreeExtents.
    const std::int64_t holes = CountFreeExtents(extents, std::max<std::int64_t>(size - end, 0), usage);
    // Example: end 700, size 800, origin 0 and 30 free blocks give 670. end is capped at size, and
    // the result never drops below 0.
    usage.usedBlocks = std::max<std::int64_t>(std::min(end, size) + rules.numberingOrigin - holes, 0);
    return usage;
}

}  // namespace volcat
