#pragma once
// Hard-disk images of 100 MiB and more holding dozens of logical disks: AltPro
// disks (with and without an HDI header) whose inverted partitions are MKDOS and
// RT-11 volumes full of floppy images, and raw dumps of drives whose first 32 MiB
// are one MKDOS or RT-11 volume of the same kind.

#include <cstdint>
#include <string>

#include "Random.h"
#include "SparseImage.h"

namespace volcat::bench {

enum class HardDiskKind { Altpro, AltproHdi, Rt11Dump, MkdosDump };
constexpr int kHardDiskKinds = 4;

struct HardDisk {
    SparseImage image;
    std::uint64_t length = 0;
    std::string extension;
    int logicalDisks = 0;  // partitions and logical disks at every level below the image
};

HardDisk BuildHardDisk(Random& random, HardDiskKind kind);

}  // namespace volcat::bench
