/*
 * Generates synthetic disk images in nine BK catalogue formats. PlanCatalog first draws a
 * format-neutral list of files, directories, free and bad areas and nested logical disks, sized
 * against a block budget. WriteDisk then hands that list to one writer per layout: the MicroDOS
 * family, FAT for ANDOS and DX-DOS, CSIDOS3, HC-DOS or RT-11. Each writer packs the entries that
 * fit into its own catalogue bytes through a DiskBuilder and skips those that overflow. For each
 * placed file, directory or logical disk it adds a ContentEntry with its byte offset to the
 * returned SparseImage, so the image also lists what a catalogue reader should find. Logical disks
 * are built recursively by BuildDisk and embedded into the parent image, and all randomness comes
 * from the one Random passed in.
 */
#include "BkDisks.h"

#include <algorithm>
#include <set>
#include <string>

#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::bench {

namespace {

using test::DiskBuilder;

// What a format can hold, and where its data area begins.
struct Capabilities {
    // These five flags decide which kinds of PlanEntry PlanCatalog generates: directories, free
    // (deleted) areas, bad areas, nested logical disks and the protected bit.
    bool directories = false;
    bool freeAreas = false;
    bool badAreas = false;
    bool logicalDisks = false;
    bool protection = false;
    // Chooses the name generator, and with it how long a stem UniqueName may make (6 for RT-11, 8
    // otherwise).
    NameStyle style = NameStyle::Bk;
    // The number of planned files is capped at maxEntries minus 12, which leaves catalogue slots
    // for the entries PlanCatalog adds after the files.
    std::uint32_t maxEntries = 0;
    // Upper bound that RandomLength clamps each file length to; HC-DOS uses 65535 because its
    // records keep a 16-bit length.
    std::uint32_t maxLength = 0;
    // Blocks taken by the boot block and catalogue, subtracted from the disk size to give
    // PlanCatalog's budget; for RT-11, 14 equals the data start 6 + 2 * 4 with the default four
    // segments.
    std::uint32_t catalogBlocks = 0;
};

// Each row follows the field order of Capabilities; a value outside the enumeration yields an
// all-false, zero-sized record.
Capabilities CapabilitiesOf(DiskFormat format) {
    switch (format) {
    case DiskFormat::Andos:
    case DiskFormat::DxDos: return {true, true, false, false, false, NameStyle::Bk, 111, 200000, 12};
    case DiskFormat::Mkdos: return {true, true, true, true, true, NameStyle::Bk, 400, 200000, 20};
    case DiskFormat::Aodos: return {true, true, true, false, true, NameStyle::Bk, 400, 200000, 20};
    case DiskFormat::Nord: return {true, true, true, true, true, NameStyle::Bk, 150, 200000, 20};
    case DiskFormat::Microdos: return {false, false, false, false, false, NameStyle::Bk, 400, 200000, 20};
    case DiskFormat::Csidos3: return {true, true, false, false, true, NameStyle::Bk, 199, 200000, 10};
    case DiskFormat::Hcdos: return {false, false, false, false, true, NameStyle::Bk, 60, 65535, 6};
    case DiskFormat::Rt11: return {false, true, false, true, true, NameStyle::Rt11, 200, 200000, 14};
    }
    return {};
}

// Rounds bytes up to 512-byte blocks, with at least one block even for an empty file: 0 gives 1,
// 512 gives 1, 513 gives 2.
std::uint32_t FileBlocks(std::uint32_t length) { return std::max<std::uint32_t>(1, (length + 511) / 512); }

// Most BK programs are a few kilobytes; BK-0011 overlays and pictures run past 64 KiB.
std::uint32_t RandomLength(Random& random, std::uint32_t maxLength) {
    // Rolls 0 to 64 (65%) give short programs, 65 to 94 (30%) medium ones, and 95 to 99 (5%) files
    // above 64 KiB; the final clamp then caps them, e.g. at 65535 for HC-DOS.
    const std::uint32_t roll = random.Below(100);
    std::uint32_t length = roll < 65   ? random.Between(100, 16383)
                           : roll < 95 ? random.Between(16384, 40000)
                                       : random.Between(65536, 140000);
    return std::min(length, maxLength);
}

std::uint16_t RandomAddress(Random& random) {
    // Half the list is 01000, so together with the 15% random branch below about 42.5% of files
    // get that address.
    static const std::vector<std::uint16_t> kAddresses = {01000, 01000, 01000,  01000,   01000,
                                                          0200,  02000, 040000, 0100000, 0120000};
    // A random address below 0100000, with bit 0 cleared so that it stays even.
    if (random.Percent(15)) return static_cast<std::uint16_t>(random.Below(0100000) & ~1u);
    return random.Pick(kAddresses);
}

// A FAT date word, 1988 to 1996.
std::uint16_t FatDate(Random& random) {
    // Packs year minus 1980 into bits 9-15, the month into bits 5-8 and the day into bits 0-4;
    // days stop at 28, so every month is valid. WriteFatDisk decodes the same fields for the
    // content's Day.
    return static_cast<std::uint16_t>((random.Between(8, 16) << 9) | (random.Between(1, 12) << 5) |
                                      random.Between(1, 28));
}

// An RT-11 date word, 1986 to 1995.
std::uint16_t Rt11Date(Random& random) {
    // Puts the month in bits 10-13, the day in bits 5-9 and year minus 1972 in bits 0-4. For
    // example, March 15 with year code 20 gives (3<<10)|(15<<5)|20, which WriteRt11 reads back as
    // 1992-03-15.
    return static_cast<std::uint16_t>((random.Between(1, 12) << 10) | (random.Between(1, 28) << 5) |
                                      random.Between(14, 23));
}

// Returns a name whose joined form (stem plus type) is not yet in used, and inserts it there so
// later calls and directory names avoid it.
FileName UniqueName(Random& random, NameStyle style, std::set<std::wstring>& used) {
    FileName name = RandomFileName(random, style);
    // On each collision the serial overwrites the end of the stem, cut so the stem stays within 6
    // or 8 characters. The change accumulates: GAME becomes GAME1, and if that is also taken it
    // becomes GAME12; a full ABCDEFGH becomes ABCDEFG1.
    for (int serial = 1; !used.insert(name.Joined()).second; ++serial) {
        const std::size_t room = style == NameStyle::Rt11 ? 6 : 8;
        const std::wstring digits = std::to_wstring(serial);
        name.stem = name.stem.substr(0, room - std::min(room, digits.size())) + digits;
    }
    return name;
}

void InsertAtRandom(Random& random, std::vector<PlanEntry>& entries, PlanEntry entry) {
    // Draws a position from 0 to size inclusive, so the entry may also land at the end.
    const auto at = random.Below(static_cast<std::uint32_t>(entries.size() + 1));
    entries.insert(entries.begin() + at, std::move(entry));
}

// Narrows each wide character to one char, for the RADIX-50 writer, which takes a narrow string.
std::string Ascii(const std::wstring& text) { return {text.begin(), text.end()}; }

// diskByte is the absolute byte offset of the file's data in the image; length is passed
// separately because writers list a rounded or truncated value.
ContentEntry FileContent(const PlanEntry& entry, std::uint32_t length, std::uint64_t diskByte) {
    ContentEntry content;
    content.name = entry.name.Joined();
    content.holder = entry.holder;
    content.length = length;
    content.diskByte = diskByte;
    return content;
}

// A directory is listed by its stem alone and carries its own number, which the holder fields of
// other entries refer to.
ContentEntry DirectoryContent(const PlanEntry& entry) {
    ContentEntry content;
    content.kind = ContentEntry::Kind::Directory;
    content.name = entry.name.stem;
    content.holder = entry.holder;
    content.number = entry.number;
    return content;
}

// Keeps the same shared image that the writer embeds at diskByte, together with that offset.
ContentEntry LogicalDiskContent(std::wstring name, int holder, std::uint64_t diskByte,
                                std::shared_ptr<const SparseImage> disk) {
    ContentEntry content;
    content.kind = ContentEntry::Kind::LogicalDisk;
    content.name = std::move(name);
    content.holder = holder;
    content.diskByte = diskByte;
    content.disk = std::move(disk);
    return content;
}

// The 16-bit length word of the MicroDOS family, extended by the block count's high bits.
std::uint32_t MicrodosLength(std::uint16_t blocks, std::uint16_t lengthLow) {
    // Bits 7 and up of the block count stand for whole 64 KiB units: the mask keeps them and the
    // shift by 9 turns 128 blocks into 65536 bytes. For example, 70000 bytes take 137 blocks and
    // store 4464 in the low word; 137 & 0xFF80 = 128, shifted gives 65536, and 65536 + 4464 =
    // 70000.
    return lengthLow + ((static_cast<std::uint32_t>(blocks) & 0xFF80u) << 9);
}

// ---------------------------------------------------------------- MicroDOS family

SparseImage WriteMicrodosFamily(Random& random, DiskFormat format, std::uint32_t blocks,
                                const std::vector<PlanEntry>& entries) {
    // Data starts at block 20, which matches catalogBlocks for these four formats in
    // CapabilitiesOf.
    constexpr std::uint32_t kFirstDataBlock = 20;
    DiskBuilder disk(512);
    if (random.Percent(75)) disk.word(0, 0240).word(2, 0137);
    // Byte offset of the first 24-byte catalogue record; some NORD disks move it to 012500 and
    // also set the word at 044.
    std::size_t catalogStart = 0500;
    bool nordVariant30 = false;
    switch (format) {
    case DiskFormat::Mkdos:
        // MKDOS also stores the volume size and the first data block in the boot block.
        test::MkdosMarks(disk).word(0466, static_cast<std::uint16_t>(blocks)).word(0470, kFirstDataBlock);
        break;
    case DiskFormat::Aodos:
        if (random.Percent(80))
            test::AodosMarks(disk);
        else
            test::MicrodosFamilyMark(disk).byte(4, 032).word(6, 0400);
        break;
    case DiskFormat::Nord:
        // The version chosen here also decides, further down, whether NORD's entry count includes
        // free areas.
        nordVariant30 = random.Percent(50);
        test::NordMarks(disk).text(9, nordVariant30 ? "V3.0" : "V2.0");
        if (random.Percent(20)) {
            disk.word(044, 2);
            catalogStart = 012500;
        }
        break;
    default: test::MicrodosFamilyMark(disk); break;
    }

    SparseImage image;
    std::vector<test::MicrodosRecord> records;
    // Holds indices into records; the names of these records are zeroed after MicrodosCatalog has
    // written them.
    std::vector<std::size_t> unnamed;  // bad-block entries keep an all-zero name
    std::uint32_t position = kFirstDataBlock;
    std::uint32_t mkdosCounted = 0;
    std::uint32_t counted = 0;
    int driveLetter = 0;
    // Stops at 150 records for NORD and 400 for the rest, matching maxEntries in CapabilitiesOf.
    const std::size_t maxRecords = format == DiskFormat::Nord ? 150 : 400;
    for (const PlanEntry& entry : entries) {
        if (records.size() >= maxRecords) break;
        const std::uint32_t size = entry.kind == PlanEntry::Kind::File        ? FileBlocks(entry.length)
                                   : entry.kind == PlanEntry::Kind::Directory ? 0
                                                                              : entry.blocks;
        // An entry that would run past the volume, or past block 65535 (the most the 16-bit
        // firstBlock holds), is dropped without a record or a content entry. Directories take no
        // blocks and are never dropped here.
        if (size > 0 && (position + size > blocks || position + size > 0xFFFF)) continue;
        test::MicrodosRecord record;
        record.name = entry.name.Joined();
        // The holder is written as a single byte; MicroDOS files overwrite it with 0 below, since
        // MicroDOS has no directories.
        record.dirNo = static_cast<std::uint8_t>(entry.holder);
        record.firstBlock = static_cast<std::uint16_t>(position);
        record.blocks = static_cast<std::uint16_t>(size);
        record.address = entry.address;
        record.lengthLow = static_cast<std::uint16_t>(entry.length & 0xFFFF);
        bool countsInMkdos = true;
        bool countsInNord = true;
        switch (entry.kind) {
        case PlanEntry::Kind::File:
            if (format == DiskFormat::Microdos) record.dirNo = 0;
            // Status 1 marks a protected file; for AO-DOS, bit 2 may be added on about 5% of
            // files.
            record.status = entry.isProtected ? 1 : 0;
            if (format == DiskFormat::Aodos && random.Percent(5)) record.status |= 2;  // hidden
            break;
        case PlanEntry::Kind::Directory:
            // AO-DOS keeps the file-style record with zero blocks and puts the directory number
            // into the status byte. The other formats replace the whole record with
            // MarkedDirectory, so firstBlock has to be set again afterwards.
            if (format == DiskFormat::Aodos) {
                record.status = static_cast<std::uint8_t>(entry.number);
            } else {
                record = test::MarkedDirectory(static_cast<std::uint8_t>(entry.number),
                                               static_cast<std::uint8_t>(entry.holder), entry.name.stem);
                record.firstBlock = static_cast<std::uint16_t>(position);
            }
            break;
        case PlanEntry::Kind::FreeArea:
            // Free areas are left out of the MKDOS count, and out of the NORD count on V3.0 disks.
            // Each format marks them its own way: MKDOS with status 0377, AO-DOS with bit 0200 in
            // the directory byte, NORD with status 0200.
            countsInMkdos = false;
            countsInNord = !nordVariant30;
            if (format == DiskFormat::Mkdos) record.status = 0377;
            if (format == DiskFormat::Aodos) record.dirNo = static_cast<std::uint8_t>(0200 | entry.holder);
            if (format == DiskFormat::Nord) record.status = 0200;
            break;
        case PlanEntry::Kind::BadArea:
            // MKDOS counts bad-block entries too: only free areas are left out.
            record.status = format == DiskFormat::Nord ? 2 : 0200;
            record.dirNo = 0;
            // This index is the record's final position, because push_back happens at the end of
            // the iteration.
            unnamed.push_back(records.size());
            break;
        case PlanEntry::Kind::LogicalDisk:
            record.lengthLow = 0;
            if (format == DiskFormat::Nord) {
                // NORD logical disks get a drive prefix from B: to Z:, cycling after 25; the third
                // one in a catalogue becomes D: followed by its stem.
                record.name = std::wstring{static_cast<wchar_t>(L'B' + driveLetter++ % 25), L':'} + entry.name.stem;
            } else {
                record.status = 2;
            }
            // Copies the nested disk's image into this image at the record's first block, so
            // reading those blocks yields the inner disk.
            image.Embed(position * kBlock, *entry.content);
            break;
        }
        // Every record is kept; these two counters only feed the entry count written for MKDOS and
        // NORD.
        if (countsInMkdos) ++mkdosCounted;
        if (countsInNord) ++counted;
        if (entry.kind == PlanEntry::Kind::File) {
            // The listed length is what MicrodosLength rebuilds from the stored fields, and the
            // holder is the byte actually written, so the expected contents follow the catalogue
            // bytes rather than the plan.
            ContentEntry file = FileContent(entry, MicrodosLength(record.blocks, record.lengthLow), position * kBlock);
            file.holder = record.dirNo;
            image.contents.push_back(std::move(file));
        } else if (entry.kind == PlanEntry::Kind::Directory) {
            image.contents.push_back(DirectoryContent(entry));
        } else if (entry.kind == PlanEntry::Kind::LogicalDisk) {
            image.contents.push_back(LogicalDiskContent(record.name, entry.holder, position * kBlock, entry.content));
        }
        // Bad areas, free areas and logical disks advance position too, so later files begin after
        // the space they claim.
        position += size;
        records.push_back(std::move(record));
    }

    // MicroDOS and AO-DOS count every record; MKDOS and NORD use the counters kept above.
    std::uint16_t entryCount = static_cast<std::uint16_t>(records.size());
    if (format == DiskFormat::Mkdos) entryCount = static_cast<std::uint16_t>(mkdosCounted);
    if (format == DiskFormat::Nord) entryCount = static_cast<std::uint16_t>(counted);
    test::MicrodosCatalog(disk, entryCount, records, 0, catalogStart);
    // Offset 2 within a 24-byte record is its name field; clearing those 14 bytes leaves each bad
    // area with an all-zero name.
    for (const std::size_t index : unnamed) disk.fill(catalogStart + 24 * index + 2, 14, 0);
    // MKDOS, AO-DOS and NORD end the catalogue with an all-zero entry; MicroDOS counts.
    if (format != DiskFormat::Microdos) disk.fill(catalogStart + 24 * records.size(), 24, 0);
    // MKDOS stores at 032 the first block after the last entry.
    if (format == DiskFormat::Mkdos) disk.word(032, static_cast<std::uint16_t>(position));
    image.Put(0, disk);
    return image;
}

// ---------------------------------------------------------------- ANDOS, DX-DOS

void SetFat12(std::vector<std::uint8_t>& fat, std::uint32_t cluster, std::uint16_t value) {
    // FAT12 packs two 12-bit entries into three bytes, so cluster n starts at byte n*3/2. An even
    // cluster takes that whole byte and the low nibble of the next one; an odd cluster takes the
    // high nibble of the first byte and the whole next one. For example, cluster 3 shares byte 4
    // with cluster 2.
    const std::size_t at = cluster * 3 / 2;
    // Entries that would reach past the table are ignored; with 1024 bytes this covers clusters up
    // to 681.
    if (at + 1 >= fat.size()) return;
    if (cluster % 2 == 0) {
        fat[at] = static_cast<std::uint8_t>(value & 0xFF);
        fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
        fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
    }
}

SparseImage WriteFatDisk(Random& random, std::string_view label, std::uint32_t blocks,
                         const std::vector<PlanEntry>& entries) {
    // 512-byte sectors, 4 per cluster, 1 reserved, two FATs of 2 sectors, 112 root entries.
    constexpr std::size_t kFatStart = 512;
    constexpr std::size_t kFatBytes = 1024;
    constexpr std::size_t kRootStart = 2560;
    constexpr std::size_t kRootEntries = 112;
    constexpr std::uint32_t kDataBlock = 12;
    constexpr std::uint32_t kClusterBytes = 2048;
    // The boot sector plus two FATs of 1024 bytes end at 2560, and 112 root entries of 32 bytes
    // then end at 6144, which is block 12. Cluster 2 begins there.
    constexpr std::uint64_t kDataStart = kRootStart + 32 * kRootEntries;

    SparseImage image;
    DiskBuilder disk;
    test::FatBootSector(disk, label).word(19, static_cast<std::uint16_t>(blocks));
    if (random.Percent(70)) disk.word(0, 0240).word(2, 0402);
    std::vector<std::uint8_t> fat(kFatBytes, 0);
    // The first three bytes hold the media byte 0xF9 and the reserved entries for clusters 0 and
    // 1, so allocation starts at cluster 2.
    fat[0] = 0xF9;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
    // Counts data clusters of four blocks after the first 12; for example, 1600 blocks give (1600
    // - 12) / 4 = 397.
    const std::uint32_t clusters = blocks > kDataBlock ? (blocks - kDataBlock) / 4 : 0;
    std::uint32_t nextCluster = 2;
    std::size_t slot = 0;
    for (const PlanEntry& entry : entries) {
        // Stops at 111 entries, so at least one root slot remains for the zeroed tail written
        // after the loop.
        if (slot + 1 >= kRootEntries) break;
        const std::size_t at = kRootStart + 32 * slot;
        switch (entry.kind) {
        case PlanEntry::Kind::Directory: {
            // A directory's name runs on into the extension field.
            const std::wstring& name = entry.name.stem;
            disk.bk(at, name.substr(0, 8), 8).bk(at + 8, name.size() > 8 ? name.substr(8, 3) : L"", 3);
            // Attribute 0x10 marks a FAT directory; its own number goes into byte 20 and its
            // holder into byte 21.
            disk.byte(at + 11, 0x10).byte(at + 20, static_cast<std::uint8_t>(entry.number));
            disk.byte(at + 21, static_cast<std::uint8_t>(entry.holder)).word(at + 24, FatDate(random));
            image.contents.push_back(DirectoryContent(entry));
            break;
        }
        case PlanEntry::Kind::File:
        case PlanEntry::Kind::FreeArea: {
            const bool deleted = entry.kind == PlanEntry::Kind::FreeArea;
            // A free area is written as a deleted file whose size is the area's blocks. It is not
            // checked against the cluster count, and it records nextCluster without advancing it,
            // so the next file starts on the same cluster.
            const std::uint32_t length = deleted ? entry.blocks * 512 : entry.length;
            const std::uint32_t count = std::max<std::uint32_t>(1, (length + kClusterBytes - 1) / kClusterBytes);
            // A file that does not fit into the remaining clusters is skipped without taking a
            // slot.
            if (!deleted && nextCluster - 2 + count > clusters) continue;
            disk.bk(at, entry.name.stem, 8).bk(at + 8, entry.name.type, 3).byte(at + 11, 0x20);
            const std::uint16_t date = FatDate(random);
            disk.byte(at + 21, static_cast<std::uint8_t>(entry.holder)).word(at + 22, entry.address);
            disk.word(at + 24, date).word(at + 26, static_cast<std::uint16_t>(nextCluster)).dword(at + 28, length);
            if (deleted) {
                // 0345 (0xE5) in the first name byte marks a deleted FAT entry; it gets no content
                // entry and no cluster chain.
                disk.byte(at, 0345);
                break;
            }
            // Cluster n starts (n - 2) * 2048 bytes after the data area, so cluster 2 starts at
            // byte 6144.
            ContentEntry file = FileContent(entry, length, kDataStart + std::uint64_t{nextCluster - 2} * kClusterBytes);
            // Decodes the date word written above: year field 12, month 6 and day 3 become
            // 1992-06-03.
            file.day = ContentEntry::Day{1980 + (date >> 9), (date >> 5) & 15, date & 31};
            image.contents.push_back(std::move(file));
            // Chains the clusters in order, each pointing to the next and the last holding 0xFFF;
            // for example, three clusters from 5 give 5 to 6, 6 to 7 and 7 to 0xFFF.
            for (std::uint32_t i = 0; i < count; ++i)
                SetFat12(fat, nextCluster + i, i + 1 < count ? static_cast<std::uint16_t>(nextCluster + i + 1) : 0xFFF);
            nextCluster += count;
            break;
        }
        default: continue;
        }
        ++slot;
    }
    // Both FAT copies receive identical bytes.
    for (std::size_t i = 0; i < kFatBytes; ++i)
        disk.byte(kFatStart + i, fat[i]).byte(kFatStart + kFatBytes + i, fat[i]);
    // Zeroes every root slot after the last one used.
    disk.fill(kRootStart + 32 * slot, 32 * (kRootEntries - slot), 0);
    image.Put(0, disk);
    return image;
}

// ---------------------------------------------------------------- CSIDOS3

SparseImage WriteCsidos3(Random& random, std::uint32_t blocks, const std::vector<PlanEntry>& entries) {
    constexpr std::size_t kCatalogStart = 1024;
    constexpr std::size_t kSlots = 200;
    constexpr std::uint32_t kFirstDataBlock = 10;
    // The catalogue is eight 512-byte blocks from byte 1024, each with a 12-byte header and 25
    // records of 20 bytes (12 + 25 * 20 = 512). Data therefore starts at block 2 + 8 = 10.
    DiskBuilder disk(kCatalogStart + 8 * 512);
    if (random.Percent(60)) disk.word(0, 0240).word(2, 0137);
    for (std::size_t b = 0; b < 8; ++b) {
        const std::size_t header = kCatalogStart + 512 * b;
        // Each header stores its own index b first, followed by marker words; only the first block
        // may get a different third marker.
        disk.word(header, static_cast<std::uint16_t>(b)).word(header + 4, 0123123).word(header + 6, 0123123);
        disk.word(header + 8, b == 0 && random.Percent(30) ? 0123124 : 0123123);
    }
    static const std::vector<std::uint8_t> kMachineCodes = {010, 010, 010, 000, 021, 043, 065};
    SparseImage image;
    std::uint32_t position = kFirstDataBlock;
    std::size_t slot = 0;
    for (const PlanEntry& entry : entries) {
        // Allows 199 records, so slot 199 stays unused.
        if (slot + 1 >= kSlots) break;
        // Slot s lives in block s / 25, as record s % 25; for example, slot 27 is at 1024 + 512 +
        // 12 + 40 = 1588.
        const std::size_t at = kCatalogStart + 512 * (slot / 25) + 12 + 20 * (slot % 25);
        if (entry.kind == PlanEntry::Kind::Directory) {
            // Holder and directory numbers are stored one higher than in the plan; deleted entries
            // put 0377 into this byte instead.
            disk.byte(at, static_cast<std::uint8_t>(entry.holder + 1)).bk(at + 2, entry.name.stem, 11);
            disk.byte(at + 13, static_cast<std::uint8_t>(entry.number + 1));
            image.contents.push_back(DirectoryContent(entry));
        } else if (entry.kind == PlanEntry::Kind::File || entry.kind == PlanEntry::Kind::FreeArea) {
            const bool deleted = entry.kind == PlanEntry::Kind::FreeArea;
            const std::uint32_t length = deleted ? entry.blocks * 512 : entry.length;
            const std::uint32_t size = FileBlocks(length);
            if (!deleted && position + size > blocks) continue;
            std::uint8_t machine = random.Pick(kMachineCodes);
            std::uint16_t lengthWord = static_cast<std::uint16_t>(length);
            // A length above 16 bits switches the length word to blocks and sets bit 0200 in the
            // machine byte; for example, 70000 bytes are stored as 137 blocks.
            if (length > 0xFFFF) {
                machine |= 0200;  // the length word counts blocks
                lengthWord = static_cast<std::uint16_t>(size);
            }
            disk.byte(at, deleted ? 0377 : static_cast<std::uint8_t>(entry.holder + 1));
            disk.byte(at + 1, entry.isProtected ? 0200 : 0)
                .bk(at + 2, entry.name.stem, 8)
                .bk(at + 10, entry.name.type, 3);
            disk.byte(at + 13, machine)
                .word(at + 14, static_cast<std::uint16_t>(position))
                .word(at + 16, entry.address);
            disk.word(at + 18, lengthWord);
            // A deleted entry records position but does not advance it, so the next file starts at
            // the same block; it adds no content entry.
            if (!deleted) {
                // The listed length follows the stored word: 70000 bytes are listed as 137 * 512 =
                // 70144.
                const std::uint32_t listed = length > 0xFFFF ? size * 512 : length;
                image.contents.push_back(FileContent(entry, listed, position * kBlock));
                position += size;
            }
        } else {
            continue;
        }
        ++slot;
    }
    // Word 2 of the first header gets the blocks left after the last file, or 0 if position has
    // passed the volume size.
    disk.word(kCatalogStart + 2, static_cast<std::uint16_t>(blocks - std::min(blocks, position)));
    image.Put(0, disk);
    return image;
}

// ---------------------------------------------------------------- HC-DOS

SparseImage WriteHcdos(Random& random, std::uint32_t blocks, const std::vector<PlanEntry>& entries) {
    constexpr std::size_t kMapStart = 512;
    constexpr std::size_t kMapSize = 800;
    constexpr std::size_t kSystemRecord = 1312;
    constexpr std::size_t kFirstRecord = 1334;
    constexpr std::size_t kRecordSize = 22;
    constexpr std::uint32_t kMaxFileNumber = 61;
    constexpr std::uint64_t kClusterBytes = 1024;
    SparseImage image;
    DiskBuilder disk;
    test::HcdosMarks(disk);
    if (random.Percent(70)) disk.word(0, 0240);
    std::vector<std::uint8_t> map(kMapSize, 0);
    // Uses one map byte per 1 KiB cluster (two blocks), limited to the 800 map bytes; 1600 blocks
    // give 800 clusters.
    const std::uint32_t clusters = std::min<std::uint32_t>(kMapSize, blocks / 2);
    // Clusters 0 to 2 hold the boot block, the map and the catalogue: file 1, the system.
    for (std::size_t c = 0; c < 3; ++c) map[c] = 1;
    // The system record gives a length of 3072 bytes, the three clusters marked above.
    disk.bk(kSystemRecord, L"HC-DOS", 12).bk(kSystemRecord + 12, L".SYS", 4).word(kSystemRecord + 18, 3072);

    std::uint32_t number = 2;
    std::uint32_t cluster = 3;
    for (const PlanEntry& entry : entries) {
        // File numbers run up to 61, giving at most 60 records after the system one.
        if (number > kMaxFileNumber) break;
        if (entry.kind != PlanEntry::Kind::File) continue;
        // Counts 1024-byte clusters with a minimum of one; for example, 3000 bytes take 3.
        const std::uint32_t count = std::max<std::uint32_t>(1, (entry.length + 1023) / 1024);
        if (cluster + count > clusters) continue;
        // Record n sits at 1334 + 22 * (n - 2), directly after the 22-byte system record at 1312.
        const std::size_t at = kFirstRecord + kRecordSize * (number - 2);
        // A name without a type may use all 16 bytes; otherwise the stem gets 12 bytes and the dot
        // and type get 4.
        if (entry.name.type.empty())
            disk.bk(at, entry.name.stem, 16);
        else
            disk.bk(at, entry.name.stem, 12).bk(at + 12, L"." + entry.name.type, 4);
        disk.word(at + 16, entry.address).word(at + 18, static_cast<std::uint16_t>(entry.length));
        disk.word(at + 20, static_cast<std::uint16_t>(cluster));
        // The length is cut to 16 bits to match the record's length word, and the data starts at
        // cluster * 1024.
        image.contents.push_back(FileContent(entry, static_cast<std::uint16_t>(entry.length), cluster * kClusterBytes));
        // Every cluster of the file holds its number in the map; only the first cluster also
        // carries 0200 when the file is protected.
        for (std::uint32_t i = 0; i < count; ++i)
            map[cluster + i] = static_cast<std::uint8_t>(number | (i == 0 && entry.isProtected ? 0200 : 0));
        cluster += count;
        ++number;
    }
    // A zero record after the last file ends the list.
    disk.fill(kFirstRecord + kRecordSize * (number - 2), kRecordSize, 0);
    for (std::size_t j = 0; j < kMapSize; ++j) disk.byte(kMapStart + j, map[j]);
    image.Put(0, disk);
    return image;
}

// ---------------------------------------------------------------- RT-11

struct Rt11Entry {
    // One directory entry before layout: status word, name, size in blocks and date word, plus the
    // image to embed for a logical disk.
    std::uint16_t status = 0;
    FileName name;
    std::uint32_t blocks = 0;
    std::uint16_t date = 0;
    std::shared_ptr<const SparseImage> content;
};

SparseImage WriteRt11(Random& random, std::uint32_t blocks, const std::vector<PlanEntry>& entries,
                      const LayoutOptions& options) {
    constexpr std::uint16_t kPermanent = 02000;
    constexpr std::uint16_t kEmpty = 01000;
    constexpr std::uint16_t kTentative = 0400;
    constexpr std::uint16_t kEndOfSegment = 04000;
    constexpr std::uint16_t kProtected = 0100000;
    constexpr std::uint32_t kFirstSegmentBlock = 6;
    const std::uint32_t segments = static_cast<std::uint32_t>(options.rt11Segments);
    // A value of 0 in the options means a random 30 to 60 entries per segment.
    const std::uint32_t perSegment = options.rt11EntriesPerSegment > 0
                                         ? static_cast<std::uint32_t>(options.rt11EntriesPerSegment)
                                         : random.Between(30, 60);
    // In 10% of volumes each entry carries 2 extra bytes, which is recorded in every segment
    // header and makes the stride 16.
    const std::uint32_t extraBytes = random.Percent(10) ? 2 : 0;
    const std::uint32_t stride = 14 + extraBytes;
    // Segments take two blocks each from block 6; with four segments, data begins at block 14.
    const std::uint32_t dataStart = kFirstSegmentBlock + 2 * segments;
    const std::size_t capacity = static_cast<std::size_t>(segments) * perSegment;

    // The directory: the planned entries that fit, then empty areas up to the end of the volume.
    std::vector<Rt11Entry> directory;
    std::uint32_t running = dataStart;
    for (const PlanEntry& entry : entries) {
        // Stops while at least two slots remain, leaving room for the empty areas appended after
        // the loop.
        if (directory.size() + 2 >= capacity) break;
        Rt11Entry rt11{kPermanent, entry.name, 0, Rt11Date(random), nullptr};
        switch (entry.kind) {
        case PlanEntry::Kind::File:
            rt11.blocks = FileBlocks(entry.length);
            if (entry.isProtected) rt11.status |= kProtected;
            // A tentative entry replaces the whole status word, dropping the protection bit.
            if (random.Percent(2)) rt11.status = kTentative;
            break;
        case PlanEntry::Kind::FreeArea: rt11 = {kEmpty, {}, entry.blocks, 0, nullptr}; break;
        case PlanEntry::Kind::LogicalDisk:
            rt11.blocks = entry.blocks;
            rt11.name.type = L"DSK";
            rt11.content = entry.content;
            break;
        default: continue;
        }
        // The size must fit the 16-bit length word and the volume; otherwise the entry is dropped
        // and running stays where it was.
        if (rt11.blocks > 0xFFFF || running + rt11.blocks > blocks) continue;
        running += rt11.blocks;
        directory.push_back(rt11);
    }
    // Covers the rest of the volume with empty entries of at most 65535 blocks each, while slots
    // remain. For example, 1600 blocks with 1400 already used leave one empty entry of 200 blocks.
    for (std::uint32_t left = blocks - std::min(blocks, running); left > 0 && directory.size() < capacity;) {
        const std::uint32_t size = std::min<std::uint32_t>(left, 0xFFFF);
        directory.push_back({kEmpty, {}, size, 0, nullptr});
        left -= size;
    }

    DiskBuilder disk;
    const bool bootable = random.Percent(50);
    disk.word(0, 0240).word(2, bootable ? 0137 : 5);
    disk.text(0100, "\r\n?BOOT-U-No boot on volume\r\n");
    const std::size_t home = 512;
    // The home block is block 1; these fields hold cluster size 1, the first directory segment 6
    // and the identification strings.
    disk.word(home + 0722, 1).word(home + 0724, kFirstSegmentBlock).word(home + 0726, 0107123);
    disk.text(home + 0730, "RT11A       ").text(home + 0744, "            ").text(home + 0760, "DECRT11A    ");
    // Extends the builder to the full home block, so the checksum loop reads every byte it sums.
    disk.resize(home + kBlock);
    // The checksum is the 16-bit sum of all home-block words before 0776, stored in the last word;
    // it has to follow every other home-block write.
    std::uint16_t checksum = 0;
    for (std::size_t w = 0; w < 0776; w += 2)
        checksum = static_cast<std::uint16_t>(checksum + disk.bytes()[home + w] + (disk.bytes()[home + w + 1] << 8));
    disk.word(home + 0776, checksum);

    SparseImage image;
    // Counts the segments actually used: entries divided by perSegment, rounded up, and at least
    // one. For example, 95 entries at 40 per segment use 3.
    const std::uint32_t used =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>((directory.size() + perSegment - 1) / perSegment));
    std::uint32_t block = dataStart;
    // block carries on from segment to segment, so each header's start block is where the previous
    // segment's entries ended.
    for (std::uint32_t segment = 1; segment <= used; ++segment) {
        const std::size_t at = (kFirstSegmentBlock + 2 * (segment - 1)) * kBlock;
        disk.fill(at, 2 * kBlock, 0);
        // The header words are: total segments, next segment (0 on the last one), highest segment
        // in use, extra bytes per entry, and the first data block described by this segment.
        disk.word(at, static_cast<std::uint16_t>(segments))
            .word(at + 2, static_cast<std::uint16_t>(segment < used ? segment + 1 : 0));
        disk.word(at + 4, static_cast<std::uint16_t>(used)).word(at + 6, static_cast<std::uint16_t>(extraBytes));
        disk.word(at + 8, static_cast<std::uint16_t>(block));
        std::size_t entryAt = at + 10;
        const std::size_t first = (segment - 1) * perSegment;
        const std::size_t last = std::min(directory.size(), first + perSegment);
        // Each entry holds status, two RADIX-50 words of stem, one of type, the length in blocks
        // and the date; the word at +10 keeps the zero from the fill.
        for (std::size_t i = first; i < last; ++i, entryAt += stride) {
            const Rt11Entry& entry = directory[i];
            disk.word(entryAt, entry.status).radix50(entryAt + 2, Ascii(entry.name.stem), 2);
            disk.radix50(entryAt + 6, Ascii(entry.name.type), 1)
                .word(entryAt + 8, static_cast<std::uint16_t>(entry.blocks));
            disk.word(entryAt + 12, entry.date);
            const std::uint64_t diskByte = std::uint64_t{block} * kBlock;
            // A logical disk is embedded at its start block. Permanent and tentative files get a
            // content entry with the length in whole blocks, and empty areas get none.
            if (entry.content) {
                image.Embed(diskByte, *entry.content);
                image.contents.push_back(LogicalDiskContent(entry.name.Joined(), 0, diskByte, entry.content));
            } else if (entry.status != kEmpty) {
                ContentEntry file;
                file.name = entry.name.Joined();
                file.length = entry.blocks * 512;
                file.diskByte = diskByte;
                file.day = ContentEntry::Day{1972 + (entry.date & 037), (entry.date >> 10) & 017, (entry.date >> 5) & 037};
                image.contents.push_back(std::move(file));
            }
            block += entry.blocks;
        }
        // Marks the end of the segment's entries.
        disk.word(entryAt, kEndOfSegment);
    }
    image.Put(0, disk);
    return image;
}

}  // namespace

const char* FormatName(DiskFormat format) {
    switch (format) {
    case DiskFormat::Andos: return "ANDOS";
    case DiskFormat::DxDos: return "DX-DOS";
    case DiskFormat::Mkdos: return "MKDOS";
    case DiskFormat::Aodos: return "AO-DOS";
    case DiskFormat::Nord: return "NORD";
    case DiskFormat::Microdos: return "MicroDOS";
    case DiskFormat::Csidos3: return "CSIDOS3";
    case DiskFormat::Hcdos: return "HC-DOS";
    case DiskFormat::Rt11: return "RT-11";
    }
    // Only reached for values outside the enumeration.
    return "?";
}

DiskFormat RandomFloppyFormat(Random& random) {
    // Shares in percent, roughly as the formats turn up in collections.
    static const std::vector<std::pair<DiskFormat, std::uint32_t>> kShares = {
        {DiskFormat::Mkdos, 24}, {DiskFormat::Andos, 14},  {DiskFormat::Microdos, 14},
        {DiskFormat::Rt11, 10},  {DiskFormat::Hcdos, 9},   {DiskFormat::Aodos, 8},
        {DiskFormat::Nord, 8},   {DiskFormat::Csidos3, 7}, {DiskFormat::DxDos, 6},
    };
    // Walks the cumulative shares, which add up to 100. For example, roll 40 passes MKDOS (24) and
    // ANDOS (14) with 2 left and lands on MicroDOS.
    std::uint32_t roll = random.Below(100);
    for (const auto& [format, share] : kShares) {
        if (roll < share) return format;
        roll -= share;
    }
    // Only reached if the shares summed to less than 100.
    return DiskFormat::Mkdos;
}

std::vector<PlanEntry> PlanCatalog(Random& random, DiskFormat format, std::uint32_t blocks, int nestingLeft) {
    const Capabilities can = CapabilitiesOf(format);
    // This budget covers everything planned; each file, area and logical disk subtracts its
    // blocks.
    std::uint32_t budget = blocks > can.catalogBlocks ? blocks - can.catalogBlocks : 0;
    std::set<std::wstring> used;
    std::vector<PlanEntry> entries;

    // The entry count scales with the disk: for 1600 blocks it is drawn from 10 to 59, then capped
    // at maxEntries - 12.
    const std::uint32_t wanted =
        std::min(random.Between(std::max(3u, blocks / 160), std::max(5u, blocks / 27)), can.maxEntries - 12);
    const int directories = can.directories && random.Percent(55) ? static_cast<int>(random.Between(1, 6)) : 0;
    for (std::uint32_t i = 0; i < wanted; ++i) {
        PlanEntry file;
        file.name = UniqueName(random, can.style, used);
        // When directories exist, 65% of files go into one of them, picked uniformly by number.
        file.holder = directories > 0 && random.Percent(65) ? static_cast<int>(random.Between(1, directories)) : 0;
        file.address = RandomAddress(random);
        file.length = RandomLength(random, can.maxLength);
        file.isProtected = can.protection && random.Percent(8);
        const std::uint32_t size = FileBlocks(file.length);
        // The first file that exceeds the budget ends the loop, so no later file is tried.
        if (size > budget) break;
        budget -= size;
        entries.push_back(std::move(file));
    }
    for (int number = 1; number <= directories; ++number) {
        PlanEntry directory;
        directory.kind = PlanEntry::Kind::Directory;
        directory.name.stem = RandomDirectoryName(random);
        if (!used.insert(directory.name.stem).second) directory.name.stem += std::to_wstring(number);
        directory.number = number;
        // Directory 1 always sits in the root. Later ones go to the root 60% of the time and
        // otherwise under a lower number, so holders never form a cycle.
        directory.holder = number == 1 || random.Percent(60) ? 0 : static_cast<int>(random.Between(1, number - 1));
        InsertAtRandom(random, entries, std::move(directory));
    }
    // Free areas appear in 35% of catalogues: 1 to 3 of them, 2 to 40 blocks each, stopping at the
    // first that exceeds the budget.
    if (can.freeAreas && random.Percent(35)) {
        for (std::uint32_t i = random.Between(1, 3); i > 0; --i) {
            PlanEntry area;
            area.kind = PlanEntry::Kind::FreeArea;
            area.name = RandomFileName(random, can.style);
            area.blocks = random.Between(2, 40);
            if (area.blocks > budget) break;
            budget -= area.blocks;
            InsertAtRandom(random, entries, std::move(area));
        }
    }
    // A single bad area appears in 4% of catalogues, and only while more than 10 blocks remain, so
    // subtracting at most 10 cannot underflow.
    if (can.badAreas && random.Percent(4) && budget > 10) {
        PlanEntry area;
        area.kind = PlanEntry::Kind::BadArea;
        area.blocks = random.Between(1, 10);
        budget -= area.blocks;
        InsertAtRandom(random, entries, std::move(area));
    }
    // Each logical disk is a complete disk of 200 to 480 blocks in a random format, built with one
    // less level of nesting, so recursion ends when nestingLeft reaches 0.
    if (can.logicalDisks && nestingLeft > 0 && random.Percent(25)) {
        for (std::uint32_t i = random.Between(1, 3); i > 0; --i) {
            PlanEntry disk;
            disk.kind = PlanEntry::Kind::LogicalDisk;
            disk.name = UniqueName(random, can.style, used);
            disk.name.type = L"DSK";
            disk.blocks = random.Between(200, 480);
            if (disk.blocks > budget) break;
            budget -= disk.blocks;
            disk.content = std::make_shared<SparseImage>(
                BuildDisk(random, RandomFloppyFormat(random), disk.blocks, nestingLeft - 1));
            InsertAtRandom(random, entries, std::move(disk));
        }
    }
    return entries;
}

SparseImage WriteDisk(Random& random, DiskFormat format, std::uint32_t blocks, const std::vector<PlanEntry>& entries,
                      const LayoutOptions& options) {
    switch (format) {
    // ANDOS and DX-DOS differ only in the label passed to the boot sector.
    case DiskFormat::Andos: return WriteFatDisk(random, "ANDOS ", blocks, entries);
    case DiskFormat::DxDos: return WriteFatDisk(random, "DX-DOS", blocks, entries);
    case DiskFormat::Mkdos:
    case DiskFormat::Aodos:
    case DiskFormat::Nord:
    case DiskFormat::Microdos: return WriteMicrodosFamily(random, format, blocks, entries);
    case DiskFormat::Csidos3: return WriteCsidos3(random, blocks, entries);
    case DiskFormat::Hcdos: return WriteHcdos(random, blocks, entries);
    case DiskFormat::Rt11: return WriteRt11(random, blocks, entries, options);
    }
    return {};
}

// Planning and writing draw from the same Random in that order, so a given generator state
// reproduces the same disk.
SparseImage BuildDisk(Random& random, DiskFormat format, std::uint32_t blocks, int nestingLeft) {
    return WriteDisk(random, format, blocks, PlanCatalog(random, format, blocks, nestingLeft));
}

}  // namespace volcat::bench
