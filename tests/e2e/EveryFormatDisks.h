#pragma once
// Small disks of every format with known file contents, logical disks inside
// logical disks and AltPro partitions: the images that extraction and the JSON
// Lines are checked on.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ExtractionSupport.h"
#include "support/AltproBuilder.h"

namespace volcat::test {

// 400 blocks add 3 * 64 KiB to the length word: the --bin header holds the
// length modulo 65536.
inline BuiltDisk MkdosDisk() {
    BuiltDisk disk(30 * kDiskBlock);
    Bootable(MkdosMarks(disk.bytes));
    MicrodosCatalog(disk.bytes, 7,
                    {{0, 0, L"ROOT.TXT", 20, 1, 0, 300},
                     MarkedDirectory(1, 0, L"SUB"),
                     {0, 1, L"INSUB.BIN", 21, 2, 01000, 1000},
                     MarkedDirectory(2, 1, L"DEEP"),
                     {0, 2, L"DEEPF", 23, 1, 0, 10},
                     MarkedDirectory(3, 0, L"EMPTYDIR"),
                     {0, 0, L"BIG.DAT", 30, 400, 0100, 1000}});
    return disk.File("ROOT.TXT", 20 * kDiskBlock, 300)
        .File("BIG.DAT", 30 * kDiskBlock, 3 * 65536 + 1000, 0100)
        .File("SUB/INSUB.BIN", 21 * kDiskBlock, 1000, 01000)
        .File("SUB/DEEP/DEEPF", 23 * kDiskBlock, 10)
        .Folder("SUB")
        .Folder("SUB/DEEP")
        .Folder("EMPTYDIR");
}

// AO-DOS: an entry without blocks is a directory numbered by its status.
inline BuiltDisk AodosDisk() {
    BuiltDisk disk(24 * kDiskBlock);
    AodosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 3,
                    {{0, 0, L"AO.TXT", 20, 1, 0, 100}, {4, 0, L"DIR", 0, 0, 0, 0}, {0, 4, L"IN.BIN", 21, 1, 01000, 512}});
    return disk.File("AO.TXT", 20 * kDiskBlock, 100).File("DIR/IN.BIN", 21 * kDiskBlock, 512, 01000).Folder("DIR");
}

inline BuiltDisk NordDisk() {
    BuiltDisk disk(24 * kDiskBlock);
    NordMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 3,
                    {MarkedDirectory(5, 0, L"NDIR"), {0, 5, L"N.BIN", 20, 1, 0, 50}, {0, 0, L"NROOT", 21, 1, 0, 60}});
    return disk.File("NROOT", 21 * kDiskBlock, 60).File("NDIR/N.BIN", 20 * kDiskBlock, 50).Folder("NDIR");
}

// ANDOS and DX-DOS: clusters in order and out of order, directories through the
// entries' directory bytes, dates that are real days and one that is not.
inline BuiltDisk FatFormatDisk(std::string_view label) {
    BuiltDisk disk = FatDisk(label);
    PutFatEntry(disk.bytes, 0, {L"README", L"TXT", 0, 0, 0, FatDate({1997, 6, 12}), 2, 3000});
    PutFatEntry(disk.bytes, 1, {L"GAMES", L"", 7});
    PutFatEntry(disk.bytes, 2, {L"TETRIS", L"BIN", 0, 7, 01000, 0, 5, 2500});
    PutFatEntry(disk.bytes, 3, {L"EMPTY", L"", 0, 7});
    PutFatEntry(disk.bytes, 4, {L"LEAP", L"", 0, 0, 0, FatDate({2024, 2, 29}), 10, 10});
    PutFatEntry(disk.bytes, 5, {L"NODAY", L"", 0, 0, 0, FatDate({2023, 2, 29}), 11, 20});
    PutFatEntry(disk.bytes, 6, {L"LAST", L"DAY", 0, 0, 0, FatDate({2107, 12, 31}), 12, 1});
    FatFile(disk, "README.TXT", {2, 3}, 3000, 0, Day{1997, 6, 12});
    FatFile(disk, "GAMES/TETRIS.BIN", {5, 9}, 2500, 01000);
    disk.EmptyFile("GAMES/EMPTY");
    FatFile(disk, "LEAP", {10}, 10, 0, Day{2024, 2, 29});
    FatFile(disk, "NODAY", {11}, 20);
    FatFile(disk, "LAST.DAY", {12}, 1, 0, Day{2107, 12, 31});
    return disk.Folder("GAMES");
}

inline BuiltDisk CsidosDisk() {
    BuiltDisk disk(24 * kDiskBlock);
    Csidos3Marks(disk.bytes);
    PutCsidosEntry(disk.bytes, 0, 1, "PROG    BIN", 0, 20, 01000, 1000);
    PutCsidosEntry(disk.bytes, 1, 1, "UTILS      ", 5, 0, 0, 0);
    PutCsidosEntry(disk.bytes, 2, 5, "TOOL    COD", 0200, 22, 0, 3);  // a length in blocks
    return disk.File("PROG.BIN", 20 * kDiskBlock, 1000, 01000)
        .File("UTILS/TOOL.COD", 22 * kDiskBlock, 3 * 512)
        .Folder("UTILS");
}

inline BuiltDisk HcdosFiles() {
    BuiltDisk disk = HcdosDisk();
    PutHcdosRecord(disk.bytes, 2, "GAME        .BIN", 01000, 2500);
    PutHcdosRecord(disk.bytes, 3, "TEXT", 0, 100);
    PutHcdosRecord(disk.bytes, 4, "NOTHING", 0, 0);
    HcdosFile(disk, "GAME.BIN", 2, {4, 6, 7}, 2500, 01000);
    HcdosFile(disk, "TEXT", 3, {5}, 100);
    return disk.EmptyFile("NOTHING");
}

// RT-11 files follow each other from block 20; dates carry the age bits past 2003.
inline BuiltDisk Rt11Disk(const BuiltDisk* nested = nullptr) {
    BuiltDisk disk(24 * kDiskBlock);
    disk.rt11 = true;
    std::vector<Rt11Entry> entries = {
        {"HELLO", "SAV", 2, Rt11Date({1985, 3, 15})}, {"DATA", "TXT", 1, 0}, {"NEW", "TXT", 1, Rt11Date({2010, 12, 31})}};
    if (nested) entries.push_back({"M", "DSK", 14, 0});
    Rt11Directory(disk.bytes, entries);
    disk.File("HELLO.SAV", 20 * kDiskBlock, 1024, 0, Day{1985, 3, 15})
        .File("DATA.TXT", 22 * kDiskBlock, 512)
        .File("NEW.TXT", 23 * kDiskBlock, 512, 0, Day{2010, 12, 31});
    if (nested) disk.Holds("M.DSK", 24 * kDiskBlock, *nested);
    return disk;
}

inline BuiltDisk NordHoldingMicrodos() {
    BuiltDisk disk(10 * kDiskBlock);
    NordMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 2, {{0, 0, L"N1", 5, 1, 0, 10}, {0, 0, L"B:MICRO", 10, 14, 0, 0}});
    disk.File("N1", 5 * kDiskBlock, 10);
    return disk.Holds("B:MICRO", 10 * kDiskBlock, MicrodosDisk());
}

// Beside the NORD disk: one past the end of the file (an IO error) and one of
// unknown format; neither makes a folder.
inline BuiltDisk MkdosHoldingNord() {
    BuiltDisk disk(20 * kDiskBlock);
    Bootable(MkdosMarks(disk.bytes));
    MicrodosCatalog(disk.bytes, 4,
                    {{0, 0, L"TOOL", 9, 1, 0, 3},
                     {2, 0, L"L1", 20, 24, 0, 0},
                     {2, 0, L"GONE", 60000, 10, 0, 0},
                     {2, 0, L"ZERO", 16, 4, 0, 0}});
    disk.File("TOOL", 9 * kDiskBlock, 3);
    return disk.Holds("L1", 20 * kDiskBlock, NordHoldingMicrodos());
}

// RT-11 files inside an MKDOS disk get no header; MicroDOS files inside that
// RT-11 disk do.
inline BuiltDisk MkdosHoldingRt11() {
    BuiltDisk disk(10 * kDiskBlock);
    MkdosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 2, {{0, 0, L"HDR.BIN", 5, 1, 01000, 100}, {2, 0, L"RT", 10, 38, 0, 0}});
    disk.File("HDR.BIN", 5 * kDiskBlock, 100, 01000);
    const BuiltDisk microdos = MicrodosDisk();
    return disk.Holds("RT", 10 * kDiskBlock, Rt11Disk(&microdos));
}

// Partitions: MicroDOS; MKDOS holding NORD holding MicroDOS, all stored inverted;
// garbage; one past the end of the file.
inline BuiltDisk AltproDisk(bool header) {
    const BuiltDisk partitionC = MicrodosDisk();
    const BuiltDisk partitionD = MkdosHoldingNord();
    BuiltDisk disk;
    disk.bytes = AltproImage(header, {{1, 16, partitionC.bytes},
                                      {2, 96, partitionD.bytes},
                                      {8, 16, DiskBuilder(2048)},
                                      {900, 100, std::nullopt}});
    return disk.Adopt("C:", partitionC).Adopt("D:", partitionD);
}

// One image of every format, by its name in the archive.
inline std::vector<std::pair<std::string, BuiltDisk>> EveryFormatImages() {
    return {
        {"micro.dsk", MicrodosDisk()},      {"mk.img", MkdosDisk()},
        {"ao.bkd", AodosDisk()},            {"nord.dsk", NordDisk()},
        {"andos.dsk", FatFormatDisk("ANDOS ")}, {"dx.dsk", FatFormatDisk("DX-DOS")},
        {"csi.dsk", CsidosDisk()},          {"hc.dsk", HcdosFiles()},
        {"rt.dsk", Rt11Disk()},             {"hard.hdi", AltproDisk(true)},
        {"hard.img", AltproDisk(false)},    {"mixed.img", MkdosHoldingRt11()},
    };
}

// Every format's image in the archive, with what extracting it should make; and
// images that make no folder at all: one of unknown format, one too short to
// read and a FIFO.
inline void WriteEveryFormat(const std::filesystem::path& archive, WantTree& want) {
    for (const auto& [name, disk] : EveryFormatImages()) {
        WriteImage(archive / name, disk.bytes);
        want.Image(name, disk);
    }
    WriteImage(archive / "unknown.dsk", DiskBuilder(4096));
    WriteImage(archive / "tiny.img", DiskBuilder(100));
    ASSERT_EQ(::mkfifo((archive / "pipe.img").c_str(), 0600), 0);
}

}  // namespace volcat::test
