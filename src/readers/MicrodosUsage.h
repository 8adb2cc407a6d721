#pragma once
// Usage and consistency of the disks that share the 24-byte entry (MKDOS, AO-DOS,
// NORD, MicroDOS): the catalogue is read again raw, in slot order, so that the
// checks see the entries the listing leaves out (the tail, the free areas) and
// what block 0 says about them.

#include <cstdint>
#include <optional>

#include "image/CFlpImage.h"
#include "image/DiskUsage.h"
#include "readers/MicrodosEntry.h"

namespace volcat {

enum class EntryRole { kEnd, kFile, kDirectory, kLogicalDisk, kBad, kFree };

struct MicrodosUsageRules {
    // What one raw entry is in this format.
    EntryRole (*roleOf)(const MicrodosEntry&) = nullptr;
    std::int64_t catalogStart = kMicrodosCatalogStart;
    std::int64_t slots = kMicrodosSlots;
    // Word 030 counts free areas too (AO-DOS, NORD), or only the other entries (MKDOS).
    bool countsFreeAreas = true;
    // The entry after the counted ones is the tail of free space. A format that
    // also leaves a stale file entry there (MKDOS) does not have that checked.
    bool hasTail = true;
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
    // The block this disk's numbers count from, relative to its own block 0.
    std::int64_t numberingOrigin = 0;
};

DiskUsage MeasureMicrodosUsage(CFlpImage& disk, const MicrodosUsageRules& rules);

}  // namespace volcat
