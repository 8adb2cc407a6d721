/*
 * Builds the parts of a DiskUsage that every reader shares: it counts a catalogue's items, reports
 * a trimmed image, totals the free extents and checks extents for gaps and overlaps in three ways
 * (catalogue order, exact cover of a range, overlaps only). Gaps go to unowned with their block
 * count, while overlaps and entries past the disk's end go to problems. Only the overlaps and
 * overruns make SafeToChange false. An Extent keeps at most 16 bytes of its name and decodes them
 * only when a message quotes it.
 */
#include "image/DiskUsage.h"

#include <algorithm>
#include <utility>

namespace volcat {

namespace {

// Singular only for exactly 1: Blocks(1) is "1 block", Blocks(0) is "0 blocks".
std::wstring Blocks(std::int64_t count) { return std::to_wstring(count) + (count == 1 ? L" block" : L" blocks"); }

// "block 16" or "blocks 16-19".
std::wstring BlockRange(std::int64_t first, std::int64_t end) {
    // end is exclusive: first 16 with end 17 gives "block 16", and first 16 with end 20 gives
    // "blocks 16-19".
    if (end - first == 1) return L"block " + std::to_wstring(first);
    return L"blocks " + std::to_wstring(first) + L"-" + std::to_wstring(end - 1);
}

}  // namespace

void CountItems(const std::vector<CatalogItem>& items, DiskUsage& usage) {
    for (const CatalogItem& item : items) {
        // Free and bad entries are skipped before any other flag is looked at. An item with both
        // ATTR_DIR and ATTR_LOGDISK counts as a directory, because the directory test comes first.
        if (item.attributes & (ATTR_FREE | ATTR_BAD)) continue;
        if (item.attributes & ATTR_DIR)
            ++usage.directories;
        else if (item.attributes & ATTR_LOGDISK)
            ++usage.logicalDisks;
        else
            ++usage.files;
    }
}

void AddUnowned(DiskUsage& usage, std::wstring text, std::int64_t blocks) {
    usage.unowned.push_back(std::move(text));
    usage.unownedBlocks += blocks;
}

void CheckHeldBlocks(DiskUsage& usage) {
    // Nothing is reported when the format states no size or the image holds at least that much.
    // For a disk of 1600 blocks with 1200 held, the text ends "holds 1200 (400 blocks short)".
    if (!usage.diskBlocks || *usage.diskBlocks <= usage.imageBlocks) return;
    usage.problems.push_back(L"trimmed image: the disk has " + Blocks(*usage.diskBlocks) + L", the image holds " +
                             std::to_wstring(usage.imageBlocks) + L" (" +
                             Blocks(*usage.diskBlocks - usage.imageBlocks) + L" short)");
}

std::int64_t CountFreeExtents(const std::vector<Extent>& extents, std::int64_t tailBlocks, DiskUsage& usage) {
    std::int64_t blocks = 0;
    // The tail run counts as one area and competes for the largest, but it is left out of the
    // answer. For free extents of 5 and 3 with a tail of 10, the usage gets 18 blocks, 3 areas and
    // largest 10, and the answer is 8.
    std::int64_t largest = tailBlocks;
    std::int64_t areas = tailBlocks > 0 ? 1 : 0;
    for (const Extent& extent : extents) {
        if (!extent.free) continue;
        ++areas;
        blocks += extent.blocks;
        largest = std::max(largest, extent.blocks);
    }
    usage.freeBlocks = blocks + tailBlocks;
    usage.freeAreas = areas;
    usage.largestFree = largest;
    return blocks;
}

std::int64_t CheckContiguous(const std::vector<Extent>& extents, std::int64_t firstBlock, DiskUsage& usage) {
    std::int64_t end = firstBlock;
    for (const Extent& extent : extents) {
        // The extents are taken unsorted, in catalogue order. For firstBlock 6 and an extent at
        // 10, a 4-block gap becomes unowned space.
        if (extent.first > end)
            AddUnowned(usage,
                       L"gap of " + Blocks(extent.first - end) + L" before " + Quoted(extent.Name()) + L" at block " +
                           std::to_wstring(end),
                       extent.first - end);
        else if (extent.first < end)
            usage.problems.push_back(Quoted(extent.Name()) + L" at block " + std::to_wstring(extent.first) +
                                     L" overlaps the extent before it by " + Blocks(end - extent.first));
        // end follows the last extent in catalogue order, even after an overlap.
        end = extent.End();
    }
    return end;
}

void CheckCoverage(std::vector<Extent> extents, std::int64_t firstBlock, std::int64_t endBlock, DiskUsage& usage) {
    // The sort works on a copy, so the caller's catalogue order stays as it was. Being stable, it
    // keeps equal starts in catalogue order.
    std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.first < b.first; });
    std::int64_t covered = firstBlock;
    for (const Extent& extent : extents) {
        if (extent.first > covered)
            AddUnowned(usage, BlockRange(covered, extent.first) + L" in no entry", extent.first - covered);
        else if (extent.first < covered)
            usage.problems.push_back(Quoted(extent.Name()) + L" at block " + std::to_wstring(extent.first) +
                                     L" overlaps another entry by " +
                                     Blocks(std::min(covered, extent.End()) - extent.first));
        // Taking the max keeps an extent nested inside an earlier one from pulling covered back.
        // The overlap reported is min(covered, End) - first: an extent at 10..14 with covered 20
        // overlaps by 4.
        covered = std::max(covered, extent.End());
    }
    // Whatever lies between the furthest end and endBlock is either unclaimed space or an overrun
    // past the disk.
    if (covered < endBlock)
        AddUnowned(usage, BlockRange(covered, endBlock) + L" in no entry", endBlock - covered);
    else if (covered > endBlock)
        usage.problems.push_back(L"entries run " + Blocks(covered - endBlock) + L" past the disk's end");
}

void CheckNoOverlap(std::vector<Extent> extents, DiskUsage& usage) {
    std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.first < b.first; });
    // Starting from 0 with no gap test, space left between extents is never reported.
    std::int64_t covered = 0;
    for (const Extent& extent : extents) {
        if (extent.first < covered)
            usage.problems.push_back(Quoted(extent.Name()) + L" at block " + std::to_wstring(extent.first) +
                                     L" overlaps another entry by " +
                                     Blocks(std::min(covered, extent.End()) - extent.first));
        covered = std::max(covered, extent.End());
    }
}

Extent::Extent(std::int64_t firstBlock, std::int64_t blockCount, bool isFree, ByteSpan name)
    : first(firstBlock), blocks(blockCount), free(isFree), nameWidth(std::min(name.size(), kMostNameBytes)) {
    std::copy_n(name.begin(), nameWidth, nameBytes.begin());
}

std::wstring Extent::Name() const {
    return std::wstring(TrimmedBkField<kMostNameBytes>(ByteSpan(nameBytes).first(nameWidth)).view());
}

std::wstring Quoted(std::wstring_view name) { return L"\"" + std::wstring(name) + L"\""; }

}  // namespace volcat
