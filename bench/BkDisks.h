#pragma once
// Disks of the nine BK formats with catalogues such as real disks carry: tens of
// files, directories where the format has them, deleted entries and free areas,
// and logical disks holding further disks. A catalogue is first planned in
// format-neutral terms, then laid out by the writer of its format.

#include <cstdint>
#include <memory>
#include <vector>

#include "BkNames.h"
#include "Random.h"
#include "SparseImage.h"

namespace volcat::bench {

enum class DiskFormat { Andos, DxDos, Mkdos, Aodos, Nord, Microdos, Csidos3, Hcdos, Rt11 };
constexpr int kFormatCount = 9;

constexpr std::uint32_t kFloppyBlocks = 1600;  // 800 KiB
constexpr std::uint64_t kBlock = 512;

const char* FormatName(DiskFormat format);

struct PlanEntry {
    enum class Kind { File, Directory, FreeArea, BadArea, LogicalDisk };
    Kind kind = Kind::File;
    FileName name;
    int holder = 0;  // directory that holds the entry, 0 = root
    int number = 0;  // a directory's own number
    std::uint16_t address = 0;
    std::uint32_t length = 0;  // bytes, files only
    std::uint32_t blocks = 0;  // free and bad areas, logical disks
    bool isProtected = false;
    std::shared_ptr<const SparseImage> content;  // a logical disk's disk
};

// Options of the writers that hard disks set differently from floppies.
struct LayoutOptions {
    int rt11Segments = 4;           // directory segments an RT-11 volume reserves
    int rt11EntriesPerSegment = 0;  // 0: chosen at random
};

// A floppy-like catalogue for a disk of the given size; logical disks only while
// nestingLeft is above 0.
std::vector<PlanEntry> PlanCatalog(Random& random, DiskFormat format, std::uint32_t blocks, int nestingLeft);

// Lays the entries out on a disk of the given size in the format's own way. Entries
// that do not fit are left out.
SparseImage WriteDisk(Random& random, DiskFormat format, std::uint32_t blocks, const std::vector<PlanEntry>& entries,
                      const LayoutOptions& options = {});

SparseImage BuildDisk(Random& random, DiskFormat format, std::uint32_t blocks, int nestingLeft);

// How often each format turns up in an archive.
DiskFormat RandomFloppyFormat(Random& random);

}  // namespace volcat::bench
