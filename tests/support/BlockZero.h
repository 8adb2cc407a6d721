#pragma once
// Minimal block-0 layouts that format detection recognises, for tests that need
// an image of a given format.

#include "support/DiskBuilder.h"

namespace volcat::test {

inline DiskBuilder& MicrodosFamilyMark(DiskBuilder& disk, std::size_t at = 0) { return disk.word(at + 0400, 0123456); }
inline DiskBuilder& MkdosMarks(DiskBuilder& disk, std::size_t at = 0) {
    return MicrodosFamilyMark(disk, at).word(at + 0402, 051414);
}
inline DiskBuilder& AodosMarks(DiskBuilder& disk, std::size_t at = 0) {
    return MicrodosFamilyMark(disk, at).text(at + 4, " AO-DOS ");
}
inline DiskBuilder& NordMarks(DiskBuilder& disk, std::size_t at = 0) {
    return MicrodosFamilyMark(disk, at).text(at + 4, "NORD ");
}
// An ANDOS or DX-DOS boot sector (512-byte sectors, 4 per cluster, 1 reserved,
// 2 FAT sectors, 112 root entries) with the first FAT's media byte and 0xFF.
inline DiskBuilder& FatBootSector(DiskBuilder& disk, std::string_view label, std::size_t at = 0) {
    disk.text(at + 4, label).word(at + 11, 512).byte(at + 13, 4).word(at + 14, 1).byte(at + 16, 2)
        .word(at + 17, 0160).word(at + 19, 1600).byte(at + 21, 0xF9).word(at + 22, 2).text(at + 54, "FAT12   ");
    return disk.byte(at + 512, 0xF9).byte(at + 513, 0xFF).byte(at + 514, 0xFF);
}
inline DiskBuilder& HcdosMarks(DiskBuilder& disk, std::size_t at = 0) {
    return disk.word(at + 2, 012700).word(at + 4, 0404).word(at + 6, 0104012);
}
inline DiskBuilder& Rt11Marks(DiskBuilder& disk, std::size_t at = 0) { return disk.text(at + 0100, "?BOOT-U-No boot"); }
inline DiskBuilder& Csidos3Marks(DiskBuilder& disk, std::size_t at = 0) {
    return disk.word(at + 02004, 0123123).word(at + 02006, 0123123).word(at + 02010, 0123123);
}
inline DiskBuilder& Bootable(DiskBuilder& disk, std::size_t at = 0) { return disk.word(at, 0240).word(at + 2, 0); }

}  // namespace volcat::test
