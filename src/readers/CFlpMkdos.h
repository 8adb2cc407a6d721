#pragma once
// MKDOS: the MicroDOS entry with numbered directories, logical disks, free areas,
// bad-block entries and an end marker; block 0 counts every entry but the free areas.

#include <cstddef>
#include <cstdint>

#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"
#include "readers/MicrodosUsage.h"

namespace volcat {

// MKDOS marks block 0 beside the family's mark.
constexpr std::size_t kMkdosMarkOffset = 0402;
constexpr std::uint16_t kMkdosMark = 051414;

// Values of the status byte; in a directory entry it is the directory's number instead.
constexpr std::uint8_t kMkdosEndStatus = 0;
constexpr std::uint8_t kMkdosProtected = 01;
constexpr std::uint8_t kMkdosLogicalDisk = 02;
constexpr std::uint8_t kMkdosBadBlocks = 0200;
constexpr std::uint8_t kMkdosFreeArea = 0377;

// What one raw entry is. A free area (status 0377) is free whatever its name
// holds: MKDOS keeps a deleted directory's name, 0177 first, on its free entry.
EntryRole MkdosEntryRole(const MicrodosEntry& entry);
// Word 030 counts every entry but the free areas; the entry after them is the tail.
MicrodosCatalogueShape MkdosCatalogueShape();

class CFlpMkdos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpMkdos() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
