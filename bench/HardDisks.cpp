/*
 * Builds large sparse hard-disk images for the corpus. An AltPro image gets partitions until they
 * reach at least 220000 blocks, each built either as a floppy-sized disk or as a big volume by
 * BuildVolume; all are stored inverted behind a system area holding the loader text and the
 * partition table, and some images also get an HDI header in front. A dump holds one volume of the
 * largest size at offset 0 and is declared 100 to 159 MiB long. Each partition is recorded in the
 * image's contents, and logicalDisks counts the partitions together with the floppy images nested
 * inside them.
 */
#include "HardDisks.h"

#include <algorithm>
#include <set>
#include <vector>

#include "BkDisks.h"
#include "support/AltproBuilder.h"

namespace volcat::bench {

namespace {

using test::DiskBuilder;

// Partition sizes are drawn from 40000 up to this value, and dumps use it in full.
constexpr std::uint32_t kLargestVolume = 0xFFFF;  // blocks: BK block numbers are 16-bit
constexpr std::uint64_t kMiB = 1024 * 1024;

// A volume of a hard disk: some system files, a few directories, and as many
// floppy images as logical disks as the volume holds.
SparseImage BuildVolume(Random& random, DiskFormat format, std::uint32_t blocks, int& logicalDisks) {
    const NameStyle style = format == DiskFormat::Rt11 ? NameStyle::Rt11 : NameStyle::Bk;
    std::set<std::wstring> used;
    std::vector<PlanEntry> entries;
    // 64 blocks are held back from the budget; each file then charges its length in 512-byte
    // blocks rounded up, so a 30000-byte file costs 59.
    std::uint32_t budget = blocks - 64;
    // The set holds whole names and is shared by files, directories and disks. On a clash the stem
    // is cut to 5 (RT-11) or 7 characters and gets a digit: if ARKANOID.BIN is taken, the next try
    // is ARKANOI1.BIN.
    const auto uniqueName = [&](FileName name) {
        for (int serial = 1; !used.insert(name.Joined()).second; ++serial)
            name.stem = name.stem.substr(0, style == NameStyle::Rt11 ? 5 : 7) + std::to_wstring(serial % 10);
        return name;
    };
    // RT-11 volumes get no directories, so every RT-11 file stays in the root.
    const int directories = format == DiskFormat::Rt11 ? 0 : static_cast<int>(random.Between(1, 4));
    for (std::uint32_t i = random.Between(8, 20); i > 0; --i) {
        PlanEntry file;
        file.name = uniqueName(RandomFileName(random, style));
        // 40 in 100 files go into one of directories 1..directories and the rest into the root;
        // because && short-circuits, Percent is drawn only when there are directories.
        file.holder = directories > 0 && random.Percent(40) ? static_cast<int>(random.Between(1, directories)) : 0;
        file.address = 01000;
        file.length = random.Between(512, 30000);
        budget -= (file.length + 511) / 512;
        entries.push_back(std::move(file));
    }
    for (int number = 1; number <= directories; ++number) {
        PlanEntry directory;
        directory.kind = PlanEntry::Kind::Directory;
        directory.name.stem = uniqueName({RandomDirectoryName(random), L""}).stem;
        directory.number = number;
        // The position is drawn from 0 to size inclusive, so directories land among the files in
        // catalogue order, while the disks appended below always come last.
        entries.insert(entries.begin() + random.Below(static_cast<std::uint32_t>(entries.size() + 1)), directory);
    }
    // Floppy images, most of them 800 KiB, a few 400 KiB.
    for (;;) {
        PlanEntry disk;
        disk.kind = PlanEntry::Kind::LogicalDisk;
        // 80 in 100 images have the full floppy size and the rest half of it.
        disk.blocks = random.Percent(80) ? kFloppyBlocks : kFloppyBlocks / 2;
        // The loop ends at the first image that does not fit, even when a half-size one would
        // still have fit.
        if (disk.blocks > budget) break;
        budget -= disk.blocks;
        disk.name = uniqueName(RandomFileName(random, style));
        disk.name.type = L"DSK";
        disk.content = std::make_shared<SparseImage>(BuildDisk(random, RandomFloppyFormat(random), disk.blocks, 1));
        entries.push_back(std::move(disk));
        // Adds to the caller's counter, which BuildAltpro passes in as result.logicalDisks.
        ++logicalDisks;
    }
    LayoutOptions options;
    options.rt11Segments = 16;
    options.rt11EntriesPerSegment = 40;
    return WriteDisk(random, format, blocks, entries, options);
}

// The 512-byte header that HDI images put before the disk: identify data whose
// bytes sum to 0, with 0xA5 at byte 510.
DiskBuilder HdiHeader(const test::AltproGeometry& geometry) {
    // After the three words and two texts are written, every byte except the last is fixed, so the
    // checksum can be computed from them.
    DiskBuilder header(512);
    header.word(2, geometry.cylinders).word(6, geometry.heads).word(12, geometry.sectorsPerTrack);
    header.text(20, "BKHDD0000001        ").text(54, "ALTPRO BK HARD DISK IMAGE               ");
    header.byte(510, 0xA5);
    unsigned sum = 0;
    for (const std::uint8_t b : header.bytes()) sum += b;
    // Makes the byte total a multiple of 256. For example, if bytes 0..510 sum to 0x1234, then
    // 0x34 is 52 and byte 511 becomes 204; a total already at 0 mod 256 gives 0, not 256.
    header.byte(511, static_cast<std::uint8_t>((256 - sum % 256) % 256));
    return header;
}

// Partitions are the drives "C:" to "Z:", then "#25", "#26", ...
std::wstring PartitionName(std::size_t index) {
    // Index 0 gives C:, index 23 gives Z:, and index 24 gives #25.
    if (index < 24) return {static_cast<wchar_t>(L'C' + index), L':'};
    return L"#" + std::to_wstring(index + 1);
}

HardDisk BuildAltpro(Random& random, bool hdiHeader) {
    HardDisk result;
    // An image with an HDI header is always named .hdi, while a plain one gets .img or .HDI half
    // the time each.
    result.extension = hdiHeader ? ".hdi" : (random.Percent(50) ? ".img" : ".HDI");
    test::AltproGeometry geometry;
    geometry.heads = hdiHeader ? 8 : 4;
    geometry.sectorsPerTrack = hdiHeader ? 16 : 32;

    // Big MKDOS and RT-11 volumes, and now and then a small one of a floppy's size.
    struct Partition {
        DiskFormat format;
        std::uint32_t blocks;
    };
    std::vector<Partition> partitions;
    std::uint64_t total = 0;
    while (total < 220000) {
        Partition partition{DiskFormat::Mkdos, random.Between(40000, kLargestVolume)};
        if (random.Percent(25)) partition.format = DiskFormat::Rt11;
        // This is drawn after the RT-11 choice, so a floppy-sized partition replaces either
        // format.
        if (random.Percent(15)) partition = {RandomFloppyFormat(random), kFloppyBlocks};
        partitions.push_back(partition);
        total += partition.blocks;
    }

    // With an HDI header the disk itself starts one block in, and every offset below adds
    // diskStart.
    const std::uint64_t diskStart = hdiHeader ? kBlock : 0;
    std::vector<test::AltproPart> parts;
    std::uint32_t track = 1;  // track 0 holds the loader and the partition table
    for (const Partition& partition : partitions) {
        parts.push_back(
            {static_cast<std::uint16_t>(track), static_cast<std::uint16_t>(partition.blocks), std::nullopt});
        // Only a partition of exactly the floppy size becomes a single floppy disk; the rest
        // become volumes full of floppy images, and BuildVolume adds those nested images to
        // result.logicalDisks.
        auto volume = std::make_shared<const SparseImage>(
            partition.blocks == kFloppyBlocks
                ? BuildDisk(random, partition.format, partition.blocks, 1)
                : BuildVolume(random, partition.format, partition.blocks, result.logicalDisks));
        ContentEntry entry;
        entry.kind = ContentEntry::Kind::LogicalDisk;
        // parts already includes this partition, so the first one is named C:.
        entry.name = PartitionName(parts.size() - 1);
        entry.diskByte = diskStart + std::uint64_t{track} * geometry.sectorsPerTrack * kBlock;
        entry.disk = volume;
        entry.inverted = true;
        // The partition is stored inverted and its entry is marked inverted, which makes the
        // extraction manifest record its files as inverted.
        result.image.Embed(entry.diskByte, *volume, true);
        result.image.contents.push_back(std::move(entry));
        // Each partition takes whole tracks: 40000 blocks at 16 sectors per track use 2500 tracks,
        // so the next partition starts at track 2501.
        track += (partition.blocks + geometry.sectorsPerTrack - 1) / geometry.sectorsPerTrack;
        ++result.logicalDisks;
    }
    const std::uint32_t tracksPerCylinder = geometry.heads;
    // Enough cylinders to cover every track used, rounded up, plus 2 to 20 spare cylinders that
    // are never written.
    geometry.cylinders =
        static_cast<std::uint16_t>((track + tracksPerCylinder - 1) / tracksPerCylinder + random.Between(2, 20));

    // The loader blocks and the table, stored inverted like the rest of the disk.
    DiskBuilder system(8 * kBlock);
    system.text(0, "ALTPRO HDD LOADER");
    const auto words = test::AltproTableWords(geometry, parts, static_cast<std::uint16_t>(parts.size()));
    // The table words go into the last of the eight system blocks, two bytes per word.
    for (std::size_t i = 0; i < words.size(); ++i) system.word(7 * kBlock + 2 * i, words[i]);
    SparseImage systemArea;
    systemArea.Put(0, system);
    result.image.Embed(diskStart, systemArea, true);
    // The header is Put directly, so it is the only part of an AltPro image stored uninverted.
    if (hdiHeader) result.image.Put(0, HdiHeader(geometry));

    // The length covers the full geometry, spare cylinders included, so everything past the last
    // partition is a hole.
    result.length = diskStart + std::uint64_t{geometry.cylinders} * geometry.heads * geometry.sectorsPerTrack * kBlock;
    return result;
}

// A whole drive copied to a file: one volume of the largest size at its start,
// the rest never written.
HardDisk BuildDump(Random& random, DiskFormat format) {
    HardDisk result;
    result.extension = random.Percent(50) ? ".img" : ".dsk";
    result.image = BuildVolume(random, format, kLargestVolume, result.logicalDisks);
    // Below(60) yields 0..59, which makes the length 100 to 159 MiB; everything past the volume's
    // written ranges stays a hole.
    result.length = (100 + random.Below(60)) * kMiB;
    return result;
}

}  // namespace

HardDisk BuildHardDisk(Random& random, HardDiskKind kind) {
    switch (kind) {
    case HardDiskKind::Altpro: return BuildAltpro(random, false);
    case HardDiskKind::AltproHdi: return BuildAltpro(random, true);
    case HardDiskKind::Rt11Dump: return BuildDump(random, DiskFormat::Rt11);
    case HardDiskKind::MkdosDump: return BuildDump(random, DiskFormat::Mkdos);
    }
    // Reached only for a value outside the four enumerators, and returns an empty image of length
    // 0.
    return {};
}

}  // namespace volcat::bench
