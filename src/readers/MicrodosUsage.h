#pragma once
// Usage and consistency of the disks that share the 24-byte entry (MKDOS, AO-DOS,
// NORD, MicroDOS): the catalogue is read raw, in slot order, so that the checks
// see the entries the listing leaves out (the tail, the free areas) and what
// block 0 says about them.

#include <cstdint>
#include <optional>

#include "image/CFlpImage.h"
#include "image/DiskUsage.h"
#include "readers/MicrodosEntry.h"

namespace volcat {

struct MicrodosUsageRules {
    // The entries as the format reads them.
    MicrodosCatalogueShape shape;
    std::int64_t catalogStart = kMicrodosCatalogStart;
    // A format that leaves a stale file entry as its tail (MKDOS) does not have
    // the tail's role checked.
    bool tailMayBeStale = false;
    // Word 032: the blocks used (first data block plus every counted entry's
    // blocks), or the end of the last extent.
    enum class UsedWord { kNone, kBlocksUsed, kEndOfExtents } usedWord = UsedWord::kNone;
    // Word 0466 holds the disk size; word 0470 the first data block, else it is firstDataBlock.
    bool keepsSizeWord = false;
    bool keepsFirstDataWord = false;
    std::int64_t firstDataBlock = 20;
    // Whether the first extent must start at the first data block.
    bool firstDataKnown = true;
    // Blocks 10-19 hold a copy of blocks 0-9.
    bool mirrored = false;
    // The DOS's delete leaves the copy as it was (AO-DOS's panel): a copy that
    // differs only in the marks of entries freed since is a note, not a problem.
    bool copyMayLagDeletes = false;
    // The block this disk's numbers count from, relative to its own block 0.
    std::int64_t numberingOrigin = 0;
};

DiskUsage MeasureMicrodosUsage(CFlpImage& disk, const MicrodosUsageRules& rules);

}  // namespace volcat
