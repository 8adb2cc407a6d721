// Writes the sample archive kept in examples/: one small disk of every format
// with directories and Cyrillic names, logical disks inside an MKDOS disk and
// an RT-11 volume, an AltPro hard disk, a damaged disk and a .zip of two disks.
// Every byte is made here, so two runs write the same tree.
//
//   volcat_make_examples FOLDER

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/AltproBuilder.h"
#include "support/BlockZero.h"
#include "support/CatalogueLayouts.h"
#include "support/DiskBuilder.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// ---- File contents -------------------------------------------------------

// A text file in BK codes, lines ended by LF as the BK's editors write them.
std::string BkText(std::wstring_view text) {
    std::string bytes;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(L'\n'), text.size());
        bytes += BkField(text.substr(0, end), end);
        if (end < text.size()) bytes += '\n';
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return bytes;
}

std::string Bytes(const DiskBuilder& disk) { return {disk.bytes().begin(), disk.bytes().end()}; }

constexpr std::uint16_t kLoadAddress = 01000;

// A program loaded at 01000 that prints message through EMT 20 and returns:
//   MOV #MSG,R1 / MOV #LEN,R2 / EMT 20 / RTS PC / MSG: .ASCII ...
std::string PrintingProgram(std::wstring_view message) {
    const std::string text = BkField(message, message.size()) + "\n";
    constexpr std::uint16_t kMessage = 12;
    DiskBuilder program;
    program.word(0, 012701).word(2, kLoadAddress + kMessage).word(4, 012702)
        .word(6, static_cast<std::uint16_t>(text.size())).word(8, 0104020).word(10, 0207).text(kMessage, text);
    return Bytes(program);
}

std::uint16_t BlocksFor(std::size_t bytes) { return static_cast<std::uint16_t>((bytes + kDiskBlock - 1) / kDiskBlock); }

// Free blocks (or their clusters) left on a disk of a format VOLCAT writes, so that
// a first change has room.
constexpr std::uint16_t kRoom = 8;

// ---- MicroDOS family: MicroDOS, MKDOS, AO-DOS, NORD -------------------------

// Blocks 0-9 hold the catalogue and AO-DOS and NORD keep its copy in 10-19: data
// starts at block 20 on all four, as on the real disks.
constexpr std::uint16_t kFamilyFirstDataBlock = 20;
constexpr std::uint16_t kFamilyCatalogueBlocks = 10;

enum class Family { kMicrodos, kMkdos, kAodos, kNord };

// A catalogue entry and what its blocks hold: a file's data or a logical disk.
struct FamilyEntry {
    MicrodosRecord record;
    std::string data;
};

FamilyEntry FileEntry(std::wstring name, std::string data, std::uint8_t dir = 0, std::uint16_t address = 0) {
    const auto length = static_cast<std::uint16_t>(data.size() & 0xFFFF);
    return {{0, dir, std::move(name), 0, 0, address, length}, std::move(data)};
}

FamilyEntry LogicalDiskEntry(std::uint8_t status, std::wstring name, const DiskBuilder& disk) {
    return {{status, 0, std::move(name), 0, 0, 0, 0}, Bytes(disk)};
}

FamilyEntry DirectoryEntry(MicrodosRecord record) { return {std::move(record), {}}; }

constexpr std::uint8_t kFreeArea = 0377;

// The entries in catalogue order, their data block after block from block 20 on,
// and freeBlocks of room after them. Block 0 gets the words each DOS keeps (MKDOS:
// live entries and the blocks they use from block 0; AO-DOS and NORD: every entry
// and where the last extent ends; all three the disk size) and the free tail after
// the counted entries; AO-DOS and NORD their catalogue's copy in blocks 10-19.
DiskBuilder& FamilyCatalogue(DiskBuilder& disk, Family family, std::vector<FamilyEntry> entries,
                             std::uint16_t freeBlocks = 0) {
    std::uint16_t next = kFamilyFirstDataBlock;
    std::uint16_t counted = 0;
    std::vector<MicrodosRecord> records;
    for (FamilyEntry& entry : entries) {
        if (!entry.data.empty()) {
            entry.record.firstBlock = next;
            entry.record.blocks = BlocksFor(entry.data.size());
            disk.resize((next + entry.record.blocks) * kDiskBlock).text(next * kDiskBlock, entry.data);
            next = static_cast<std::uint16_t>(next + entry.record.blocks);
            counted = static_cast<std::uint16_t>(counted + entry.record.blocks);
        }
        records.push_back(entry.record);
    }
    const auto size = static_cast<std::uint16_t>(next + freeBlocks);
    disk.resize(size * kDiskBlock);
    const auto entryCount = static_cast<std::uint16_t>(records.size());
    if (family == Family::kMicrodos) return MicrodosCatalog(disk, entryCount, records);
    records.push_back({kFreeArea, kFreeArea, L"", next, freeBlocks, 0, 0});
    MicrodosCatalog(disk, entryCount, records);
    disk.word(0466, size);
    if (family == Family::kMkdos) disk.word(032, kFamilyFirstDataBlock + counted);
    else disk.word(032, next);
    if (family != Family::kAodos) disk.word(0470, kFamilyFirstDataBlock);
    if (family == Family::kMkdos) return disk;
    for (std::size_t i = 0; i < kFamilyCatalogueBlocks * kDiskBlock; ++i)
        disk.byte(kFamilyCatalogueBlocks * kDiskBlock + i, disk.bytes()[i]);
    return disk;
}

const std::wstring kReadMe =
    L"Диск для примера.\n"
    L"Все файлы на этом диске сделаны программой volcat_make_examples.\n";

DiskBuilder MicrodosFloppy() {
    DiskBuilder disk;
    MicrodosFamilyMark(disk);
    return FamilyCatalogue(disk, Family::kMicrodos,
                           {FileEntry(L"ЧИТАЙ.ТХТ", BkText(kReadMe)),
                            FileEntry(L"ПРИВЕТ.BIN", PrintingProgram(L"ПРИВЕТ ИЗ MicroDOS!"), 0, kLoadAddress),
                            FileEntry(L"ЗАМЕТКИ", BkText(L"Купить дискеты.\nПереписать игры.\n"))});
}

DiskBuilder MkdosFloppy() {
    DiskBuilder disk;
    Bootable(MkdosMarks(disk));
    return FamilyCatalogue(disk, Family::kMkdos,
                           {FileEntry(L"ЧИТАЙ.ТХТ", BkText(kReadMe)),
                            DirectoryEntry(MarkedDirectory(1, 0, L"ИГРЫ")),
                            FileEntry(L"ТЕТРИС.BIN", PrintingProgram(L"ТЕТРИС"), 1, kLoadAddress),
                            FileEntry(L"КЛАД.BIN", PrintingProgram(L"КЛАД"), 1, kLoadAddress),
                            DirectoryEntry(MarkedDirectory(2, 1, L"СТАРЫЕ")),
                            FileEntry(L"ЛУНОХОД.BIN", PrintingProgram(L"ЛУНОХОД"), 2, kLoadAddress),
                            DirectoryEntry(MarkedDirectory(3, 0, L"ТЕКСТЫ")),
                            FileEntry(L"ПИСЬМО.TXT", BkText(L"Привет!\nПришли, пожалуйста, новые игры.\n"), 3)},
                           kRoom);
}

// AO-DOS: a directory is an entry without blocks, numbered by its status.
DiskBuilder AodosFloppy() {
    DiskBuilder disk;
    AodosMarks(disk);
    return FamilyCatalogue(disk, Family::kAodos,
                           {FileEntry(L"ЧИТАЙ.ТХТ", BkText(kReadMe)),
                            DirectoryEntry({5, 0, L"ПРОГРАММЫ", 0, 0, 0, 0}),
                            FileEntry(L"ЧАСЫ.BIN", PrintingProgram(L"12:00"), 5, kLoadAddress),
                            FileEntry(L"КАЛЬКУЛЯТОР", PrintingProgram(L"2+2=4"), 5, kLoadAddress)},
                           kRoom);
}

DiskBuilder NordFloppy() {
    DiskBuilder disk;
    NordMarks(disk);
    return FamilyCatalogue(disk, Family::kNord,
                           {DirectoryEntry(MarkedDirectory(4, 0, L"МУЗЫКА")),
                            FileEntry(L"ВАЛЬС.MUS", BkText(L"ми соль соль соль\nфа ля ля ля\n"), 4),
                            FileEntry(L"ЧИТАЙ.ТХТ", BkText(kReadMe))},
                           kRoom);
}

// ---- ANDOS and DX-DOS ----------------------------------------------------------

struct FatRecord {
    FatEntry entry;
    std::string data;  // none for a directory
};

// The entries in root-directory order, each file in clusters of its own from
// cluster 2 on, then free clusters; the boot sector gives the disk the sectors the
// image holds, and both FAT copies are alike.
DiskBuilder FatFloppy(std::string_view label, std::vector<FatRecord> files, std::uint16_t freeClusters = 0) {
    constexpr std::size_t kFatBytes = 2 * kDiskBlock;
    DiskBuilder disk(kFatData);
    FatBootSector(disk, label);
    std::uint16_t next = 2;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FatRecord& file = files[i];
        if (!file.data.empty()) {
            std::vector<std::uint16_t> clusters;
            for (std::size_t at = 0; at < file.data.size(); at += kFatCluster) clusters.push_back(next++);
            file.entry.cluster = clusters.front();
            file.entry.length = static_cast<std::uint32_t>(file.data.size());
            PutFatChain(disk, clusters, file.data);
            disk.resize(ClusterByte(next));
        }
        PutFatEntry(disk, i, file.entry);
    }
    disk.resize(ClusterByte(next + freeClusters));
    disk.word(19, static_cast<std::uint16_t>(disk.size() / kDiskBlock));
    for (std::size_t i = 0; i < kFatBytes; ++i) disk.byte(kFatStart + kFatBytes + i, disk.bytes()[kFatStart + i]);
    return disk;
}

DiskBuilder AndosFloppy() {
    const std::uint16_t day = FatDate({1994, 9, 1});
    return FatFloppy("ANDOS ", {{{L"ЧИТАЙ", L"ТХТ", 0, 0, 0, day}, BkText(kReadMe)},
                                {{L"ИГРЫ", L"", 1, 0}, {}},
                                {{L"ШАХМАТЫ", L"BIN", 0, 1, kLoadAddress, day}, PrintingProgram(L"ШАХ И МАТ")},
                                {{L"ТЕКСТЫ", L"", 2, 0}, {}},
                                {{L"СТИХИ", L"TXT", 0, 2, 0, FatDate({1995, 3, 8})},
                                 BkText(L"Мороз и солнце; день чудесный!\n")}},
                     kRoom / 4);
}

DiskBuilder DxdosFloppy() {
    const std::uint16_t day = FatDate({1996, 12, 31});
    return FatFloppy("DX-DOS", {{{L"ЧИТАЙ", L"ТХТ", 0, 0, 0, day}, BkText(kReadMe)},
                                {{L"УТИЛИТЫ", L"", 3, 0}, {}},
                                {{L"РЕДАКТОР", L"BIN", 0, 3, kLoadAddress, day}, PrintingProgram(L"РЕДАКТОР")},
                                {{L"ДАМП", L"BIN", 0, 3, kLoadAddress, day}, PrintingProgram(L"ДАМП ПАМЯТИ")}});
}

// ---- CSIDOS3 -------------------------------------------------------------------

constexpr std::uint16_t kCsidosFirstDataBlock = 10;

struct CsidosRecord {
    std::uint8_t status;  // the holding directory + 1
    std::wstring name;    // 8 + 3 characters for a file, 11 for a directory
    std::uint8_t mode;    // a directory's number + 1
    std::string data;
    std::uint16_t address = 0;
};

DiskBuilder CsidosFloppy() {
    const std::vector<CsidosRecord> files = {
        {1, L"ЧИТАЙ   ТХТ", 0, BkText(kReadMe)},
        {1, L"СИСТЕМА", 2, {}},
        {2, L"ЗАГРУЗКАCOD", 0, PrintingProgram(L"CSIDOS3"), kLoadAddress},
        {2, L"ДРАЙВЕР COD", 0, PrintingProgram(L"ДИСКОВОД"), kLoadAddress},
    };
    DiskBuilder disk(kCsidosFirstDataBlock * kDiskBlock);
    Csidos3Marks(disk);
    std::uint16_t next = kCsidosFirstDataBlock;
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
        const CsidosRecord& file = files[slot];
        const bool directory = file.data.empty();
        PutCsidosEntry(disk, slot, file.status, BkField(file.name, 11), file.mode, directory ? 0 : next, file.address,
                       static_cast<std::uint16_t>(file.data.size()));
        if (directory) continue;
        disk.text(next * kDiskBlock, file.data).resize((next + BlocksFor(file.data.size())) * kDiskBlock);
        next = static_cast<std::uint16_t>(next + BlocksFor(file.data.size()));
    }
    // The disk ends where its last file does: every block from 10 on is in an entry.
    return disk.word(02002, next);
}

// ---- HC-DOS --------------------------------------------------------------------

// Files take clusters from cluster 4 on, past the map and the catalogue.
constexpr std::size_t kHcdosFirstDataCluster = 4;

struct HcdosRecord {
    std::wstring name;  // a 12-character base, then the dotted extension
    std::string data;
    std::uint16_t address = 0;
};

DiskBuilder HcdosFloppy() {
    const std::vector<HcdosRecord> files = {
        {L"ЧИТАЙ       .ТХТ", BkText(kReadMe)},
        {L"ЗМЕЙКА      .BIN", PrintingProgram(L"ЗМЕЙКА"), kLoadAddress},
        {L"РИСУНОК", BkText(L"  *  \n *** \n*****\n")},
    };
    DiskBuilder disk(kHcdosFirstDataCluster * kHcdosCluster);
    HcdosMarks(disk);
    PutHcdosRecord(disk, 1, "SYSTEM      .SYS", 0, 0);
    std::size_t cluster = kHcdosFirstDataCluster;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t number = i + 2;
        const HcdosRecord& file = files[i];
        PutHcdosRecord(disk, number, BkField(file.name, 16), file.address, static_cast<std::uint16_t>(file.data.size()));
        std::vector<std::size_t> clusters;
        for (std::size_t at = 0; at < file.data.size(); at += kHcdosCluster) clusters.push_back(cluster++);
        PutHcdosClusters(disk, number, clusters, file.data).resize(cluster * kHcdosCluster);
    }
    return disk;
}

// ---- RT-11 ---------------------------------------------------------------------

struct Rt11Record {
    Rt11Entry entry;  // blocks are counted from data
    std::string data;
};

// RT-11 files are whole blocks, one after another from block 20, and an empty
// area of kRoom blocks after them.
DiskBuilder Rt11Volume(std::vector<Rt11Record> files) {
    constexpr std::uint16_t kEmptyArea = 01000;
    DiskBuilder disk(kRt11DataBlock * kDiskBlock);
    std::vector<Rt11Entry> entries;
    std::size_t next = kRt11DataBlock;
    for (Rt11Record& file : files) {
        file.entry.blocks = BlocksFor(file.data.size());
        disk.text(next * kDiskBlock, file.data).resize((next + file.entry.blocks) * kDiskBlock);
        next += file.entry.blocks;
        entries.push_back(file.entry);
    }
    disk.resize((next + kRoom) * kDiskBlock);
    Rt11Directory(disk, entries);
    // The end mark after the files becomes the empty area, and a new one follows.
    const std::size_t empty = kRt11Segment + 10 + 14 * entries.size();
    return disk.fill(empty, 14, 0).word(empty, kEmptyArea).word(empty + 8, kRoom).word(empty + 14, 04000);
}

const std::string kMacroSource =
    "        .TITLE  HELLO\r\n"
    "        .MCALL  .PRINT,.EXIT\r\n"
    "START:  .PRINT  #MSG\r\n"
    "        .EXIT\r\n"
    "MSG:    .ASCIZ  /HELLO FROM RT-11/\r\n"
    "        .END    START\r\n";

DiskBuilder Rt11Floppy() {
    return Rt11Volume({{{"HELLO", "MAC", 0, Rt11Date({1987, 4, 12})}, kMacroSource},
                       {{"README", "TXT", 0, Rt11Date({1987, 4, 13})},
                        "A SAMPLE RT-11 VOLUME MADE BY VOLCAT_MAKE_EXAMPLES.\r\n"}});
}

// ---- Disks inside disks ----------------------------------------------------------

constexpr std::uint8_t kMkdosLogicalDisk = 2;

// A NORD disk holding a MicroDOS disk under a drive name, and an AO-DOS disk.
DiskBuilder MkdosHoldingOtherFormats() {
    DiskBuilder nord;
    NordMarks(nord);
    FamilyCatalogue(nord, Family::kNord,
                    {FileEntry(L"ОПИСЬ.TXT", BkText(L"На диске A: лежит MicroDOS.\n")),
                     LogicalDiskEntry(0, L"A:МИКРО", MicrodosFloppy())});
    DiskBuilder disk;
    Bootable(MkdosMarks(disk));
    return FamilyCatalogue(disk, Family::kMkdos,
                           {FileEntry(L"ЧИТАЙ.ТХТ", BkText(L"Логические диски NORD и AO-DOS внутри MKDOS.\n")),
                            LogicalDiskEntry(kMkdosLogicalDisk, L"НОРД", nord),
                            LogicalDiskEntry(kMkdosLogicalDisk, L"АОДОС", AodosFloppy()),
                            DirectoryEntry(MarkedDirectory(1, 0, L"РАЗНОЕ")),
                            FileEntry(L"АДРЕСА.TXT", BkText(L"Москва, Зеленоград.\n"), 1)},
                           kRoom);
}

DiskBuilder Rt11HoldingMkdos() {
    return Rt11Volume({{{"README", "TXT", 0, Rt11Date({1991, 6, 1})}, "MKDOS.DSK HOLDS AN MKDOS DISK.\r\n"},
                       {{"MKDOS", "DSK", 0, Rt11Date({1991, 6, 1})}, Bytes(MkdosFloppy())}});
}

// Partitions one after another from track 1: block 7 of track 0 holds the table.
DiskBuilder AltproHardDisk() {
    const AltproGeometry geometry;
    const std::size_t trackBytes = std::size_t{geometry.sectorsPerTrack} * kDiskBlock;
    std::vector<AltproPart> parts;
    std::uint16_t track = 1;
    for (DiskBuilder partition : {MkdosFloppy(), AndosFloppy(), CsidosFloppy()}) {
        const auto tracks = static_cast<std::uint16_t>((partition.size() + trackBytes - 1) / trackBytes);
        // The image holds each partition whole, the rest of its last track too.
        partition.resize(tracks * trackBytes);
        parts.push_back({track, static_cast<std::uint16_t>(tracks * geometry.sectorsPerTrack), partition});
        track = static_cast<std::uint16_t>(track + tracks);
    }
    return AltproImage(true, parts, geometry);
}

// An MKDOS disk cut short: its catalogue is whole, the second file's data and the
// logical disk lay past where the image now ends.
DiskBuilder CutShortDisk() {
    std::wstring lines;
    for (int line = 1; line <= 40; ++line) lines += L"Строка " + std::to_wstring(line) + L" длинного текста.\n";
    DiskBuilder disk;
    Bootable(MkdosMarks(disk));
    FamilyCatalogue(disk, Family::kMkdos,
                    {FileEntry(L"ЦЕЛЫЙ.TXT", BkText(L"Этот файл уцелел.\n")),
                     FileEntry(L"ОБРЕЗАН.TXT", BkText(lines)),
                     LogicalDiskEntry(kMkdosLogicalDisk, L"ПОТЕРЯН", MicrodosFloppy())});
    return disk.resize((kFamilyFirstDataBlock + 2) * kDiskBlock);
}

// ---- Writing -------------------------------------------------------------------

struct Example {
    std::string path;
    DiskBuilder disk;
};

std::vector<Example> Examples() {
    return {
        {"floppies/andos.img", AndosFloppy()},
        {"floppies/aodos.bkd", AodosFloppy()},
        {"floppies/csidos3.img", CsidosFloppy()},
        {"floppies/dxdos.img", DxdosFloppy()},
        {"floppies/hcdos.img", HcdosFloppy()},
        {"floppies/microdos.bkd", MicrodosFloppy()},
        {"floppies/mkdos.img", MkdosFloppy()},
        {"floppies/nord.img", NordFloppy()},
        {"floppies/rt11.dsk", Rt11Floppy()},
        {"logical-disks/mkdos-holding-nord-and-aodos.img", MkdosHoldingOtherFormats()},
        {"logical-disks/rt11-holding-mkdos.dsk", Rt11HoldingMkdos()},
        {"hard-disks/altpro.hdi", AltproHardDisk()},
        {"damaged/cut-short.img", CutShortDisk()},
    };
}

// Members keep one time and one owner, so that the archive's bytes depend on
// nothing but the disks.
constexpr std::time_t kMemberTime = 694224000;  // 1992-01-01 00:00 UTC

bool WriteZip(const fs::path& path, const std::vector<Example>& members) {
    archive* zip = archive_write_new();
    bool written = archive_write_set_format_zip(zip) == ARCHIVE_OK &&
                   archive_write_zip_set_compression_store(zip) == ARCHIVE_OK &&
                   archive_write_open_filename(zip, path.c_str()) == ARCHIVE_OK;
    for (const Example& member : members) {
        if (!written) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.disk.size()));
        archive_entry_set_mtime(entry, kMemberTime, 0);
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        const auto size = static_cast<la_ssize_t>(member.disk.size());
        written = archive_write_header(zip, entry) == ARCHIVE_OK &&
                  archive_write_data(zip, member.disk.bytes().data(), member.disk.size()) == size;
        archive_entry_free(entry);
    }
    written = archive_write_close(zip) == ARCHIVE_OK && written;
    archive_write_free(zip);
    return written;
}

bool WriteFile(const fs::path& path, const DiskBuilder& disk) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk.bytes().data()), static_cast<std::streamsize>(disk.size()));
    return out.good();
}

int MakeExamples(const fs::path& top) {
    const std::vector<Example> examples = Examples();
    for (const Example& example : examples) {
        std::error_code error;
        fs::create_directories((top / example.path).parent_path(), error);
        if (error || !WriteFile(top / example.path, example.disk)) {
            std::cerr << "volcat_make_examples: cannot write " << (top / example.path).string() << "\n";
            return 1;
        }
    }
    const fs::path zip = top / "archives" / "two-floppies.zip";
    std::error_code error;
    fs::create_directories(zip.parent_path(), error);
    if (error || !WriteZip(zip, {{"bk/mkdos.img", MkdosFloppy()}, {"bk/hcdos.img", HcdosFloppy()}})) {
        std::cerr << "volcat_make_examples: cannot write " << zip.string() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace volcat::test

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: volcat_make_examples FOLDER\n";
        return 2;
    }
    // The zip's DOS times are local times: UTC makes them the same everywhere.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return volcat::test::MakeExamples(argv[1]);
}
