#pragma once
// The MicroDOS-family editor targets take the start of a disk and pad it to the
// size its word 0466 states, so that small inputs reach whole disks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"

namespace volcat::fuzz {

// data, padded with fill to the blocks its word 0466 states (at most most).
inline std::vector<std::uint8_t> StatedDisk(const std::uint8_t* data, std::size_t size, std::int64_t most,
                                            std::uint8_t fill) {
    std::vector<std::uint8_t> disk(data, data + size);
    const std::int64_t stated = std::min<std::int64_t>(le16(disk, kMicrodosSizeWord), most) * kBlockSize;
    if (static_cast<std::int64_t>(disk.size()) < stated) disk.resize(static_cast<std::size_t>(stated), fill);
    return disk;
}

}  // namespace volcat::fuzz
