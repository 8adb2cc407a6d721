#pragma once
// RT-11: one flat directory of contiguous files, kept in a chain of two-block
// directory segments, with names in RADIX-50. A file of type DSK is a logical disk.

#include <cstdint>
#include <optional>

#include "image/CFlpImage.h"

namespace volcat {

class CFlpRT11 : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpRT11() override = default;
    // Answers 1 when the segment chain was read to its end (a 0 link, or a link back
    // to a segment already read), 0 on a short read; items read before a failure stay.
    int ReadCatalog() override;
    // The entry's date word; files lie contiguous from startBlock as the base reads them.
    std::optional<FileDate> GetFileDate(const CatalogItem& item) const override;
    // Segments used of the total, empty areas, tentative files; the chain, each
    // segment's data start and the extents against the image.
    DiskUsage MeasureUsage() override;

private:
    struct Segment {
        std::int64_t firstEntry = 0;  // disk byte of the first entry, just after the header
        std::uint16_t totalSegments = 0;
        std::uint16_t nextSegment = 0;
        std::uint16_t extraBytes = 0;
        std::uint16_t dataStartBlock = 0;
    };

    // Reads block 1 into bootBlock.
    bool ReadHomeBlock();
    bool ReadSegmentHeader(std::int64_t dirStartBlock, std::uint16_t number, Segment& segment);
    // Appends the segment's entries up to its end marker; false on a short read or
    // when the catalogue read has used up its entry budget.
    bool ReadSegmentEntries(const Segment& segment, std::int64_t& entriesLeft);
    std::int64_t EntryBudget() const;
};

}  // namespace volcat
