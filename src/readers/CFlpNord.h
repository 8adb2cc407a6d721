#pragma once
// NORD: the MicroDOS entry in a catalogue area of fixed size, at one of two places,
// with directories, logical disks named by a drive letter, free areas, bad-block
// and protected entries and two end markers.

#include <cstdint>

#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"

namespace volcat {

// Block 0: the character "3" at byte 10 selects variant 30 (else 20); word 044
// says where the catalogue is (2: at 5440).
constexpr std::size_t kNordVariantOffset = 012;
constexpr std::uint8_t kNordVariant30Mark = '3';
constexpr std::size_t kNordCatalogPlaceWord = 044;

// What one raw entry is: an end marker, a free area (status bit 7, whatever its
// name), a directory (name byte 0177), a logical disk (a drive letter and a
// colon), a bad-block entry or a file.
EntryRole NordEntryRole(const MicrodosEntry& entry);
// Variant 20: word 030 counts the free areas too; 160 slots, the entry after the
// counted ones the tail.
MicrodosCatalogueShape NordCatalogueShape();

class CFlpNord : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpNord() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;
    // The block that this disk's block numbers (entries, words 032 and 0466) count
    // from, relative to the disk's own block 0: the one place that says so.
    std::int64_t NumberingOrigin() const;

    // 30 or 20, from byte 10 of block 0; 0 until block 0 has been read.
    std::int32_t variant = 0;
};

}  // namespace volcat
