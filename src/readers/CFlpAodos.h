#pragma once
// AO-DOS: the MicroDOS entry with attribute bits in the status byte, free areas
// flagged in the directory byte, directories without blocks and an end marker.

#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"

namespace volcat {

// Bits of the status byte of a file: protected, hidden, bad blocks.
constexpr std::uint8_t kAodosProtected = 01;
// Bit 7 of the directory byte marks a free area; bits 0..6 are the holding directory.
constexpr std::uint8_t kAodosFreeArea = 0200;

// What one raw entry is: a free area by its directory byte whatever else it
// holds, a directory by its zero block count.
EntryRole AodosEntryRole(const MicrodosEntry& entry);
// Word 030 counts every entry before the tail, holes too.
MicrodosCatalogueShape AodosCatalogueShape();

class CFlpAodos : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpAodos() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
};

}  // namespace volcat
