#pragma once
// Writes 24-byte catalogue entries of the MicroDOS family (MicroDOS, MKDOS,
// AO-DOS, NORD) into a built disk.

#include <string_view>
#include <vector>

#include "support/DiskBuilder.h"

namespace volcat::test {

struct MicrodosRecord {
    std::uint8_t status = 0;
    std::uint8_t dirNo = 0;
    std::wstring name;
    std::uint16_t firstBlock = 0;
    std::uint16_t blocks = 0;
    std::uint16_t address = 0;
    std::uint16_t lengthLow = 0;
};

// Entry count at byte 24 and the records from byte 320 (or catalogStart) on.
inline DiskBuilder& MicrodosCatalog(DiskBuilder& disk, std::uint16_t entryCount,
                                    const std::vector<MicrodosRecord>& records, std::size_t diskStart = 0,
                                    std::size_t catalogStart = 0500) {
    disk.word(diskStart + 030, entryCount);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MicrodosRecord& r = records[i];
        const std::size_t at = diskStart + catalogStart + 24 * i;
        disk.byte(at, r.status).byte(at + 1, r.dirNo).bk(at + 2, r.name, 14).word(at + 16, r.firstBlock)
            .word(at + 18, r.blocks).word(at + 20, r.address).word(at + 22, r.lengthLow);
    }
    return disk;
}

// A directory record of the MKDOS/NORD/MicroDOS kind: the name after a 127 marker.
inline MicrodosRecord MarkedDirectory(std::uint8_t number, std::uint8_t holder, const std::wstring& name) {
    return {number, holder, L"\u25A0" + name, 0, 0, 0, 0};
}

// Entries with raw name bytes (the rest of each field zero), for tables of entry
// rules. Any record type with the fields status, dirNo, name (raw bytes),
// firstBlock, blocks, address and lengthLow will do.
template <typename RawEntry>
DiskBuilder& PutRawEntries(DiskBuilder& disk, std::size_t start, const std::vector<RawEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& entry = entries[i];
        const std::size_t at = start + 24 * i;
        disk.fill(at, 24, 0).byte(at, entry.status).byte(at + 1, entry.dirNo).text(at + 2, entry.name);
        disk.word(at + 16, entry.firstBlock).word(at + 18, entry.blocks).word(at + 20, entry.address)
            .word(at + 22, entry.lengthLow);
    }
    return disk;
}

// One entry as raw bytes for tables of entry rules: a ten-block file at block 9
// unless the case says otherwise.
struct RawMicrodosEntry {
    std::uint8_t status = 0;
    std::uint8_t dirNo = 0;
    std::string_view name;  // raw name bytes; the rest of the field stays zero
    std::uint16_t blocks = 10;
    std::uint16_t firstBlock = 9;
    std::uint16_t address = 01000;
    std::uint16_t lengthLow = 7;
};

// A whole block 0 with the entry count, and the entries from byte 320 on. The zero
// bytes after fewer than eight entries read as end markers; past block 0 the file
// ends with the last entry.
inline DiskBuilder RawCatalogue(std::uint16_t entryCount, const std::vector<RawMicrodosEntry>& entries) {
    DiskBuilder disk(512);
    disk.word(030, entryCount);
    return PutRawEntries(disk, 0500, entries);
}

}  // namespace volcat::test
