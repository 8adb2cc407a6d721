#pragma once
// NORD disks (variant 20) as NORD-BK10 2.11 keeps them, for the NORD editor's
// tests: block 0 with NORD's name and marks, words 030, 032, 044 = 3, 0466 and
// 0470, the catalogue and its copy in blocks 10-19.

#include <string>
#include <vector>

#include "support/BlockZero.h"
#include "support/CatalogueLayouts.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {

constexpr std::uint8_t kNordFree = 0377;
constexpr std::uint16_t kNordFilled = 0177777;

// A free entry as NORD makes it: status and directory 0377, "-?" seven times.
inline MicrodosRecord NordFreeArea(std::uint16_t first, std::uint16_t blocks, std::uint16_t address = kNordFilled,
                                   std::uint16_t length = kNordFilled) {
    return {kNordFree, kNordFree, L"-?-?-?-?-?-?-?", first, blocks, address, length};
}
// The end entry NORD leaves after mkdir or a copy.
inline MicrodosRecord NordTail(std::uint16_t first) { return NordFreeArea(first, kNordFilled); }
inline MicrodosRecord NordDirectory(std::uint8_t number, std::uint8_t parent, const std::wstring& name,
                                    std::uint16_t first) {
    MicrodosRecord record = MarkedDirectory(number, parent, name);
    record.firstBlock = first;
    record.address = 01000;
    return record;
}

// records end with the tail; word 030 counts the others, word 032 is where the
// last extent ends. A logical disk's header goes in at origin (word 026 = origin,
// word 044 = 1, no copy).
inline DiskBuilder& NordCatalogue(DiskBuilder& disk, const std::vector<MicrodosRecord>& records, std::uint16_t size,
                                  std::uint16_t firstData, std::size_t origin = 0) {
    const std::size_t at = origin * kDiskBlock;
    std::uint16_t end = firstData;
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        if (records[i].blocks != 0 && records[i].name.find(L'\u25A0') != 0)
            end = static_cast<std::uint16_t>(records[i].firstBlock + records[i].blocks);
    NordMarks(disk, at).text(at + 4, "NORD v2.11,").word(at + 026, static_cast<std::uint16_t>(origin));
    disk.word(at + 032, end).word(at + 044, origin == 0 ? 3 : 1).word(at + 0466, size);
    disk.word(at + 0470, origin == 0 ? firstData : 0);
    MicrodosCatalog(disk, static_cast<std::uint16_t>(records.size() - 1), records, at);
    if (origin == 0)
        for (std::size_t i = 0; i < 10 * kDiskBlock; ++i) disk.byte(10 * kDiskBlock + i, disk.bytes()[i]);
    return disk;
}

// 1600 blocks, data from block 20: directory DIR (1); A 20+4; OLD3, a deleted
// file, 24+3; /DIR/B 27+2; a free area 29+8; C 37+1; a free area 38+2; D 40+3;
// the tail at 43. Holes of 3, 8 and 2 blocks.
inline std::vector<MicrodosRecord> NordJudgeRecords() {
    return {NordDirectory(1, 0, L"DIR", 20),
            {0, 0, L"A", 20, 4, 01000, 2000},
            {kNordFree, 0, L"OLD3", 24, 3, 01000, 1536},
            {0, 1, L"B", 27, 2, 02000, 1000},
            NordFreeArea(29, 8, 0123, 0456),
            {0, 0, L"C", 37, 1, 01000, 100},
            NordFreeArea(38, 2, 01000, 01000),
            {0, 0, L"D", 40, 3, 01000, 1500},
            NordTail(43)};
}
inline DiskBuilder NordJudgeDisk(std::size_t blocks = 1600) {
    DiskBuilder disk(blocks * kDiskBlock);
    for (std::size_t block = 20; block < 43; ++block)
        for (std::size_t i = 0; i < kDiskBlock; ++i) disk.byte(block * kDiskBlock + i, static_cast<std::uint8_t>(block + i));
    return NordCatalogue(disk, NordJudgeRecords(), static_cast<std::uint16_t>(blocks), 20);
}

}  // namespace volcat::test
