#pragma once
// Small sound disks of every format with known free space, for the usage checks:
// each test breaks one thing in one of them. Sizes are kept small (a hundred or
// two blocks) by the size words each format keeps.

#include <memory>

#include "image/CFlpImage.h"
#include "image/DiskUsage.h"
#include "support/AltproBuilder.h"
#include "support/BlockZero.h"
#include "support/CatalogueLayouts.h"
#include "support/MicrodosCatalog.h"
#include "support/TempDir.h"

namespace volcat::test {

// The reader's usage of the disk, after its catalogue read, as the walk has it.
template <typename Reader>
DiskUsage UsageOf(const DiskBuilder& disk) {
    TempDir dir;
    const auto path = dir / "disk.img";
    disk.writeTo(path);
    Reader reader(path.string(), 0);
    reader.diskSize = static_cast<std::int64_t>(disk.size());
    reader.ReadCatalog();
    return reader.MeasureUsage();
}

constexpr std::uint8_t kFreeEntry = 0377;

// Blocks 0-9 copied to 10-19, as AO-DOS and NORD keep them.
inline DiskBuilder& MirrorCatalogue(DiskBuilder& disk) {
    for (std::size_t i = 0; i < 10 * kDiskBlock; ++i) disk.byte(10 * kDiskBlock + i, disk.bytes()[i]);
    return disk;
}

// MKDOS, 100 blocks: A 20+10, a hole 30+5, directory DIR, B 35+15, the tail 50+50.
// Counted: A, DIR, B; used = 20 + 10 + 15 = 45; free 5 + 50.
inline std::vector<MicrodosRecord> MkdosRecords() {
    return {{0, 0, L"A", 20, 10, 01000, 5000},
            {kFreeEntry, kFreeEntry, L"OLD", 30, 5, 0, 0},
            MarkedDirectory(1, 0, L"DIR"),
            {0, 1, L"B", 35, 15, 01000, 7000},
            {kFreeEntry, kFreeEntry, L"", 50, 50, 0, 0}};
}
inline DiskBuilder MkdosDisk(std::vector<MicrodosRecord> records = MkdosRecords(), std::uint16_t counted = 3,
                             std::uint16_t used = 45) {
    DiskBuilder disk(100 * kDiskBlock);
    records[2].firstBlock = 35;
    MkdosMarks(disk).word(032, used).word(0466, 100).word(0470, 20);
    return MicrodosCatalog(disk, counted, records);
}

// A directory's entry made free (status, and for MKDOS and AO-DOS the directory
// byte, marking it) that keeps its name and has blocks, as MKDOS leaves them.
inline MicrodosRecord FreedDirectory(std::uint8_t status, std::uint8_t dirNo, const std::wstring& name,
                                     std::uint16_t first, std::uint16_t blocks) {
    MicrodosRecord record = MarkedDirectory(status, dirNo, name);
    record.firstBlock = first;
    record.blocks = blocks;
    return record;
}

// MKDOS, 100 blocks: ".MC" freed 20+5 in slot 0, A 25+5, directory DIR, ".PRINTER"
// freed 30+5, B 35+15 in DIR, the tail 50+50. Counted: A, DIR, B; used 40.
inline DiskBuilder MkdosWithFreedDirectories() {
    DiskBuilder disk = MkdosDisk({FreedDirectory(kFreeEntry, kFreeEntry, L".MC", 20, 5),
                                  {0, 0, L"A", 25, 5, 01000, 2000},
                                  MarkedDirectory(1, 0, L"DIR"),
                                  FreedDirectory(kFreeEntry, kFreeEntry, L".PRINTER", 30, 5),
                                  {0, 1, L"B", 35, 15, 01000, 7000},
                                  {0, 0, L"", 50, 50, 0, 0}},
                                 3, 40);
    // DIR's first block: the running data position.
    disk.word(0500 + 2 * 24 + 020, 30);
    return disk;
}

// MkdosDisk with its files' blocks filled with bytes that never repeat a run, so
// that each file's data is found in one place only.
inline DiskBuilder FilledMkdosDisk() {
    DiskBuilder disk = MkdosDisk();
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 20 * kDiskBlock; i < 50 * kDiskBlock; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        disk.byte(i, static_cast<std::uint8_t>(state));
    }
    return disk;
}

// AO-DOS, 100 blocks: DIR, A 20+10, a hole 30+5, B 35+15, the tail 50+50; word 030
// counts the four before the tail, word 032 is 50.
inline std::vector<MicrodosRecord> AodosRecords() {
    return {{1, 0, L"DIR", 20, 0, 0, 0},
            {0, 0, L"A", 20, 10, 01000, 5000},
            {kFreeEntry, kFreeEntry, L"OLD", 30, 5, 0, 0},
            {0, 1, L"B", 35, 15, 01000, 7000},
            {kFreeEntry, kFreeEntry, L"", 50, 50, 0, 0}};
}
inline DiskBuilder AodosDisk(std::vector<MicrodosRecord> records = AodosRecords(), std::uint16_t counted = 4,
                             bool mirrored = true) {
    DiskBuilder disk(100 * kDiskBlock);
    AodosMarks(disk).word(032, 50).word(0466, 100);
    MicrodosCatalog(disk, counted, records);
    return mirrored ? MirrorCatalogue(disk) : disk;
}

// NORD, 200 blocks, data from block 100: A 100+10, a hole 110+5, B 115+15, the
// tail 130+70; word 030 counts the three before the tail, word 032 is 130.
inline std::vector<MicrodosRecord> NordRecords() {
    return {{0, 0, L"A", 100, 10, 01000, 5000},
            {0200, 0, L"OLD", 110, 5, 0, 0},
            {0, 0, L"B", 115, 15, 01000, 7000},
            {0200, 0, L"", 130, 70, 0, 0}};
}
inline DiskBuilder NordDisk(std::vector<MicrodosRecord> records = NordRecords()) {
    DiskBuilder disk(200 * kDiskBlock);
    NordMarks(disk).word(032, 130).word(0466, 200).word(0470, 100);
    MicrodosCatalog(disk, 3, records);
    return MirrorCatalogue(disk);
}

// MicroDOS: A 20+10 and B 30+5; nothing says how large the disk is.
inline DiskBuilder MicrodosDisk(std::uint16_t secondFirst = 30) {
    DiskBuilder disk(40 * kDiskBlock);
    return MicrodosCatalog(disk, 2, {{0, 0, L"A", 20, 10, 01000, 5000}, {0, 0, L"B", secondFirst, 5, 01000, 2000}});
}

// ANDOS, 200 sectors (47 clusters from sector 12): A in clusters 2, 3 and B in 5;
// both FAT copies alike. Free: 44 clusters, 176 blocks.
constexpr std::size_t kSecondFat = kFatStart + 2 * kDiskBlock;
inline DiskBuilder& CopyFat(DiskBuilder& disk) {
    for (std::size_t i = 0; i < 2 * kDiskBlock; ++i) disk.byte(kSecondFat + i, disk.bytes()[kFatStart + i]);
    return disk;
}
inline DiskBuilder AndosDisk(std::uint16_t sectors = 200, std::size_t imageSectors = 200) {
    DiskBuilder disk(imageSectors * kDiskBlock);
    FatBootSector(disk, "ANDOS ").word(19, sectors);
    PutFatEntry(disk, 0, {L"A", L"BIN", 0, 0, 01000, 0, 2, 3000});
    PutFatEntry(disk, 1, {L"B", L"TXT", 0, 0, 01000, 0, 5, 100});
    PutFatChain(disk, {2, 3}, "a");
    PutFatChain(disk, {5}, "b");
    return CopyFat(disk);
}

// RT-11, 65 blocks: A 20+10, an empty area 30+30, B 60+5 in one segment of four.
struct Rt11Raw {
    std::uint16_t status;
    std::string name;
    std::uint16_t blocks;
};
inline DiskBuilder& Rt11Segment(DiskBuilder& disk, std::size_t number, std::uint16_t next, std::uint16_t dataStart,
                                const std::vector<Rt11Raw>& entries) {
    const std::size_t at = kRt11Segment + (number - 1) * 2 * kDiskBlock;
    disk.word(at, 4).word(at + 2, next).word(at + 4, 1).word(at + 6, 0).word(at + 8, dataStart);
    std::size_t entry = at + 10;
    for (const Rt11Raw& e : entries) {
        disk.word(entry, e.status).radix50(entry + 2, e.name, 2).radix50(entry + 6, "BIN", 1).word(entry + 8, e.blocks);
        entry += 14;
    }
    disk.word(entry, 04000);
    return disk;
}
inline std::vector<Rt11Raw> Rt11Entries() { return {{02000, "A", 10}, {01000, "", 30}, {02000, "B", 5}}; }
inline DiskBuilder Rt11Disk(const std::vector<Rt11Raw>& entries = Rt11Entries(), std::size_t blocks = 65) {
    DiskBuilder disk(blocks * kDiskBlock);
    Rt11Marks(disk);
    return Rt11Segment(disk, 1, 0, 20, entries);
}

// CSIDOS3, 100 blocks from block 10: A 10+2, free 12+3, deleted 15+1, B 16+84.
inline DiskBuilder Csidos3Disk(std::uint16_t bFirst = 16) {
    DiskBuilder disk(100 * kDiskBlock);
    Csidos3Marks(disk).word(02002, 100);
    PutCsidosEntry(disk, 0, 1, "A       BIN", 0, 10, 01000, 1024);
    PutCsidosEntry(disk, 1, 254, "", 0200, 12, 0, 3);
    PutCsidosEntry(disk, 2, 255, "OLD     BIN", 0, 15, 01000, 512);
    return PutCsidosEntry(disk, 3, 1, "B       BIN", 0200, bFirst, 01000, 84);
}

// HC-DOS, 20 clusters: A (number 2) in clusters 2, 3 and B (number 3) in 4.
inline DiskBuilder HcdosDisk(std::uint16_t aLength = 2000) {
    DiskBuilder disk(20 * kHcdosCluster);
    HcdosMarks(disk);
    PutHcdosRecord(disk, 1, "SYSTEM");
    PutHcdosRecord(disk, 2, "A.BIN", 01000, aLength);
    PutHcdosRecord(disk, 3, "B.BIN", 01000, 100);
    PutHcdosClusters(disk, 2, {2, 3}, "a");
    return PutHcdosClusters(disk, 3, {4}, "b");
}

}  // namespace volcat::test
