/*
 * Shows an AltPro hard disk as a list of logical disks, one per partition in the table that
 * ReadAltproDisk reads from the shared image file. Each item carries its partition's start and
 * size in blocks, and MeasureUsage checks these against the image's length and the disk's
 * geometry.
 */
#include "readers/CFlpAltproHdd.h"

#include <algorithm>
#include <string>
#include <utility>

#include "image/ImageFile.h"
#include "readers/AltproPartitionTable.h"

namespace volcat {

namespace {

// "C:" to "Z:" for the first 24 partitions, then "#25", "#26", ...
std::wstring PartitionName(std::size_t index) {
    constexpr std::size_t kLettered = 24;
    // Index 0 gives C: and index 23 gives Z:. Index 24 gives #25, so the number is the partition's
    // place counted from 1.
    if (index < kLettered) return {static_cast<wchar_t>(L'C' + index), L':'};
    return L"#" + std::to_wstring(index + 1);
}

}  // namespace

CFlpAltproHdd::CFlpAltproHdd(std::string path, std::int64_t offset, bool inverted)
    : CFlpImage(std::move(path), offset, inverted) {
    // Set on every instance, whatever the inverted argument was.
    nestedDisksInverted = true;
}

int CFlpAltproHdd::ReadCatalog() {
    ClearItems();
    if (!fileOpen) return 0;
    const auto disk = ReadAltproDisk(ImageFile::Shared());
    if (!disk) return 0;
    for (std::size_t i = 0; i < disk->partitions.size(); ++i) {
        const AltproPartition& partition = disk->partitions[i];
        CatalogItem item;
        item.name = PartitionName(i);
        item.attributes = ATTR_LOGDISK;
        item.kind = KIND_LOGDISK;
        item.length = partition.blocks * 512;
        item.blockCount = partition.blocks;
        item.startBlock = partition.startBlock;
        if (!AppendItem(std::move(item))) return 0;
    }
    return 1;
}

DiskUsage CFlpAltproHdd::MeasureUsage() {
    DiskUsage usage = BasicUsage();
    std::int64_t used = 0;
    for (const CatalogItem& partition : items) {
        used += partition.blockCount;
        const std::int64_t end = std::int64_t{partition.startBlock} + partition.blockCount;
        // Only the overhang is counted. For example, start 100 with 50 blocks in a 120-block image
        // gives 30. A start already past the end counts the whole partition.
        if (end > usage.imageBlocks)
            usage.problems.push_back(L"partition " + partition.name + L" runs " +
                                     std::to_wstring(end - std::max<std::int64_t>(partition.startBlock, usage.imageBlocks)) +
                                     L" blocks past the image's end");
    }
    usage.usedBlocks = used;
    // The table is read again here. If it no longer reads, diskBlocks stays as BasicUsage left it.
    if (const auto disk = ReadAltproDisk(ImageFile::Shared()))
        usage.diskBlocks = std::int64_t{disk->cylinders} * disk->heads * disk->sectorsPerTrack;
    return usage;
}

}  // namespace volcat
