#pragma once
// The partition table of a BK hard disk on the AltPro controller. The disk stores
// every byte inverted; an optional 512-byte HDI header in front of the image moves
// the whole disk one block further into the file. The table is the disk's block 7.

#include <cstdint>
#include <optional>
#include <vector>

#include "image/ImageFile.h"

namespace volcat {

struct AltproPartition {
    // First block, counted from the start of the image file; a start beyond 2^31
    // blocks wraps like every signed item field and lands nowhere.
    std::int32_t startBlock = 0;
    std::uint16_t blocks = 0;
};

struct AltproDisk {
    bool hasHdiHeader = false;
    std::uint16_t cylinders = 0;
    std::uint16_t heads = 0;
    std::uint16_t sectorsPerTrack = 0;
    std::vector<AltproPartition> partitions;
};

// The disk's table when the file holds a valid one: non-zero geometry and count,
// a count that fits the block, and a checksum that holds.
std::optional<AltproDisk> ReadAltproDisk(ImageFile& file);

}  // namespace volcat
