// Writes the seed corpus of the fuzz targets: one small image of every format, with
// directories, logical disks and the special entries each format knows, built with
// the test fixtures' builders. Run once by hand; the files it writes are kept:
//   volcat_fuzz_seeds fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "listing/OsType.h"
#include "support/AltproBuilder.h"
#include "support/BlockZero.h"
#include "support/DiskBuilder.h"
#include "support/MicrodosCatalog.h"
#include "support/UsageDisks.h"
#include "write/AodosEditor.h"
#include "write/Rt11Editor.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;

struct Seed {
    std::string name;
    OsType type;
    DiskBuilder disk;
    bool inverted = false;
};

DiskBuilder Microdos() {
    DiskBuilder disk(2 * kBlock);
    Bootable(MicrodosFamilyMark(disk));
    return MicrodosCatalog(disk, 4, {{0, 0, L"GAME.BIN", 2, 3, 01000, 1400},
                                     {3, 0, L"TOOLS", 0, 0, 0, 0},
                                     MarkedDirectory(4, 3, L"SUB"),
                                     {0200, 0, L"", 5, 1, 0, 0}});
}

DiskBuilder Mkdos(bool selfNesting) {
    DiskBuilder disk(8 * kBlock);
    MkdosMarks(disk);
    MicrodosCatalog(disk, 5, {MarkedDirectory(5, 0, L"DIR"),
                              {0, 5, L"IN.DIR", 3, 1, 01000, 200},
                              {1, 0, L"LOCKED.BIN", 4, 1, 0, 100},
                              {2, 0, L"DISK", static_cast<std::uint16_t>(selfNesting ? 0 : 4), 4, 0, 0},
                              {0377, 0, L"", 8, 2, 0, 0},
                              {0200, 0, L"", 10, 1, 0, 0}});
    if (!selfNesting) disk.embed(4 * kBlock, Microdos());
    return disk;
}

DiskBuilder Aodos() {
    DiskBuilder disk(2 * kBlock);
    AodosMarks(disk);
    return MicrodosCatalog(disk, 5, {{7, 0, L"DIR", 0, 0, 0, 0},
                                     {0, 7, L"IN.DIR", 3, 1, 01000, 200},
                                     {3, 0, L"HIDDEN", 4, 1, 0, 10},
                                     {0, 0200, L"", 5, 2, 0, 0},
                                     {0200, 0, L"", 7, 1, 0, 0}});
}

DiskBuilder Nord() {
    DiskBuilder disk(8 * kBlock);
    NordMarks(disk).byte(10, '3');
    MicrodosCatalog(disk, 5, {MarkedDirectory(6, 0, L"DIR"),
                              {0, 6, L"IN.DIR", 3, 1, 01000, 200},
                              {0, 0, L"A:DISK", 4, 4, 0, 0},
                              {0200, 0, L"", 8, 2, 0, 0},
                              {02, 0, L"", 10, 1, 0, 0}});
    return disk.embed(4 * kBlock, Microdos());
}

// A NORD disk holding a NORD logical disk, whose file counts its blocks from the
// outer disk's block 0; then a logical disk of no known format and a directory
// whose file is read after it.
DiskBuilder NordHoldingNord() {
    DiskBuilder inner(4 * kBlock);
    NordMarks(inner);
    MicrodosCatalog(inner, 1, {{0, 0, L"IN.BIN", 11, 1, 01000, 300}});
    DiskBuilder disk(16 * kBlock);
    NordMarks(disk);
    MicrodosCatalog(disk, 4, {{0, 0, L"A:NORD", 8, 4, 0, 0},
                              {0, 0, L"B:ZERO", 12, 2, 0, 0},
                              MarkedDirectory(3, 0, L"DIR"),
                              {0, 3, L"AFTER", 14, 1, 0, 100}});
    return disk.embed(8 * kBlock, inner);
}

DiskBuilder Fat(std::string_view label) {
    constexpr std::size_t kRoot = (1 + 2 * 2) * kBlock;
    DiskBuilder disk(kRoot + 8 * 32);
    Bootable(FatBootSector(disk, label));
    const auto put = [&disk](std::size_t index, std::wstring_view name, std::wstring_view extension,
                             std::uint8_t defines, std::uint8_t holder, std::uint16_t cluster, std::uint32_t length) {
        const std::size_t at = kRoot + 32 * index;
        disk.bk(at, name, 8).bk(at + 8, extension, 3).byte(at + 20, defines).byte(at + 21, holder)
            .word(at + 22, 01000).word(at + 24, 0x2A21).word(at + 26, cluster).dword(at + 28, length);
    };
    put(0, L"GAMES", L"", 7, 0, 0, 0);
    put(1, L"README", L"TXT", 0, 7, 5, 3000);
    put(2, L"\u0415LOST", L"BIN", 0, 0, 6, 100);  // 0345, the deleted mark
    return disk;
}

DiskBuilder Csidos3() {
    constexpr std::size_t kCatalog = 02000;
    DiskBuilder disk(kCatalog + 8 * kBlock);
    for (std::size_t block = 0; block < 8; ++block)
        disk.word(kCatalog + kBlock * block + 4, 0123123).word(kCatalog + kBlock * block + 6, 0123123)
            .word(kCatalog + kBlock * block + 8, 0123124);
    const auto put = [&disk](std::size_t slot, std::uint8_t status, std::string_view name, std::uint8_t mode,
                             std::uint16_t first, std::uint16_t address, std::uint16_t length) {
        const std::size_t at = kCatalog + 12 + 20 * slot;
        disk.byte(at, status).text(at + 2, name).byte(at + 13, mode).word(at + 14, first).word(at + 16, address)
            .word(at + 18, length);
    };
    put(0, 1, "DIRECTORY  ", 4, 0, 0, 0);
    put(1, 4, "GAME    BIN", 0200, 20, 01000, 3);
    put(2, 201, std::string(11, '\0'), 0, 30, 0, 1);
    put(3, 255, "OLD     TXT", 0, 31, 0, 100);
    return disk;
}

DiskBuilder Hcdos() {
    constexpr std::size_t kMap = 01000;
    constexpr std::size_t kRecords = 02440;
    DiskBuilder disk(kRecords + 5 * 026);
    HcdosMarks(disk).byte(kMap, 0202).byte(kMap + 1, 03).byte(kMap + 2, 03);
    const auto put = [&disk](std::size_t number, std::string_view name16, std::uint16_t address,
                             std::uint16_t length) {
        const std::size_t at = kRecords + 026 * (number - 1);
        disk.text(at, name16).word(at + 16, address).word(at + 18, length);
    };
    put(1, "SYSTEM          ", 0, 0);
    put(2, "TETRIS      .BIN", 01000, 2000);
    put(3, "README          ", 0, 600);
    return disk;
}

DiskBuilder Rt11() {
    DiskBuilder disk(20 * kBlock);
    Rt11Marks(disk);
    std::size_t at = 6 * kBlock;
    disk.word(at, 4).word(at + 4, 1).word(at + 8, 14);
    at += 10;
    const auto put = [&disk, &at](std::uint16_t status, std::string_view name, std::string_view type,
                                  std::uint16_t blocks) {
        disk.word(at, status).radix50(at + 2, name, 2).radix50(at + 6, type, 1).word(at + 8, blocks)
            .word(at + 12, 012345);
        at += 14;
    };
    put(0102000, "GAME", "SAV", 2);
    put(02000, "DISK", "DSK", 4);
    put(01000, "", "", 1);
    disk.word(at, 04000);
    return disk.embed(16 * kBlock, Microdos());
}

DiskBuilder Altpro(bool hdiHeader) {
    const AltproGeometry geometry{20, 2, 9};
    // Partitions start on tracks of 9 blocks; the table sits in block 7 of the disk.
    return AltproImage(hdiHeader, {{1, 8, Mkdos(false)}, {2, 8, Fat("DX-DOS")}, {40, 9, std::nullopt}}, geometry);
}

// The MKDOS editor's target pads a disk to the size its header states: the
// catalogue's blocks 0-9 are the seed. A blank 100-block disk, and one with files,
// a free area, a directory and its tail.
std::vector<std::uint8_t> MkdosCatalogue(DiskBuilder disk) {
    disk.resize(10 * kBlock);
    return disk.bytes();
}

DiskBuilder BlankMkdos() {
    DiskBuilder disk(10 * kBlock);
    MkdosMarks(disk).word(032, 20).word(0466, 100).word(0470, 20);
    return disk.word(0500 + 020, 20).word(0500 + 022, 80);
}

// A blank CSIDOS3 disk of 100 blocks, and one with directories, a deleted
// directory, a protected file and a free area that starts where a hole ends.
DiskBuilder BlankCsidos3() {
    DiskBuilder disk(10 * kBlock);
    Csidos3Marks(disk).word(02000, 2).word(02002, 100);
    return PutCsidosEntry(disk, 0, 254, "", 0200, 10, 0, 90);
}

DiskBuilder Csidos3Directories() {
    DiskBuilder disk(10 * kBlock);
    Csidos3Marks(disk).word(02000, 2).word(02002, 100);
    PutCsidosEntry(disk, 0, 1, "GAMES      ", 2, 0, 0, 0);
    PutCsidosEntry(disk, 1, 2, "A       BIN", 045, 10, 01000, 600);
    PutCsidosEntry(disk, 2, 255, "OLD     TXT", 0, 12, 01000, 100);
    PutCsidosEntry(disk, 3, 254, "", 0200, 13, 0, 2);
    PutCsidosEntry(disk, 4, 202, "GONE       ", 3, 0, 0, 0);
    PutCsidosEntry(disk, 5, 1, "LOCKED  BIN", 0, 15, 01000, 512).byte(02000 + 12 + 20 * 5 + 1, 0200);
    PutCsidosEntry(disk, 6, 1, "EMPTY      ", 4, 0, 0, 0);
    return PutCsidosEntry(disk, 7, 254, "", 0200, 16, 0, 84);

// The AO-DOS editor's target pads a disk with filler to the size its header
// states: blocks 0-19, the catalogue and its copy, are the seed. AO-DOS's blank
// disk; the usage fixture (a directory, a hole, a file in the directory, the
// tail); and one whose last file was deleted, a free entry just before the tail.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> AodosEditSeeds() {
    std::string refusal;
    std::vector<std::uint8_t> blank = *MakeBlankAodosDisk(1600, refusal);
    std::vector<std::uint8_t> freedLast = blank;
    auto editor = CreateAodosEditor(freedLast, {2026, 12, 17});
    for (const std::size_t length : {1024, 100, 2560, 200}) {
        FileToAdd file;
        file.name = L"F" + std::to_wstring(length);
        file.data.assign(length, static_cast<std::uint8_t>(length));
        editor->AddFile(L"/", file, false);
    }
    editor->MakeDirectory(L"/D");
    editor->Delete(L"/F100");
    editor->Delete(L"/F200");
    const auto catalogue = [](std::vector<std::uint8_t> disk) {
        disk.resize(20 * kBlock);
        return disk;
    };
    return {{"blank.bkd", catalogue(blank)},
            {"fixture.bkd", catalogue(AodosDisk().bytes())},
            {"free-entry-before-the-tail.bkd", catalogue(freedLast)}};
}

// The forced-reader target reads a selector byte first: the reader, and bit 7 for an inverted disk.
std::vector<std::uint8_t> ForcedInput(const Seed& seed) {
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>((seed.type - 1) | (seed.inverted ? 0x80 : 0))};
    for (const std::uint8_t b : seed.disk.bytes()) input.push_back(seed.inverted ? static_cast<std::uint8_t>(~b) : b);
    return input;
}

// The RT-11 editor's target reads a program of four edits first (a code byte and
// an argument byte each): add F1.BIN of 9 * 61 bytes, add F2.BIN protected, delete
// F1.BIN, add F1.BIN again.
std::vector<std::uint8_t> Rt11EditInput(const std::vector<std::uint8_t>& disk) {
    std::vector<std::uint8_t> input = {1 * 4 + 1, 9, 2 * 4 + 2, 30, 0x80 | 3, 1, 0x80 | (1 * 4 + 1), 40};
    input.insert(input.end(), disk.begin(), disk.end());
    return input;
}

// Blank, with a few files and holes, and with a full first segment that an add must split.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Rt11EditSeeds() {
    std::string refusal;
    const std::vector<std::uint8_t> blank = *MakeBlankRt11Disk(40, refusal);
    std::vector<std::uint8_t> holes = blank;
    auto editor = CreateRt11Editor(holes, {2026, 12, 17});
    for (int i = 0; i < 6; ++i) {
        FileToAdd file;
        file.name = L"S" + std::to_wstring(i) + L".SAV";
        file.data.assign(static_cast<std::size_t>(i) * 300, static_cast<std::uint8_t>(i));
        file.protect = i == 4;
        editor->AddFile(L"/", file, false);
    }
    editor->Delete(L"/S1.SAV");
    editor->Delete(L"/S3.SAV");
    std::vector<std::uint8_t> full = *MakeBlankRt11Disk(100, refusal);
    editor = CreateRt11Editor(full, {2026, 12, 17});
    for (int i = 0; i < 71; ++i) {
        FileToAdd file;
        file.name = L"N" + std::to_wstring(i);
        file.data.assign(1, static_cast<std::uint8_t>(i));
        editor->AddFile(L"/", file, false);
    }
    return {{"blank.img", Rt11EditInput(blank)}, {"holes.img", Rt11EditInput(holes)}, {"full-segment.img", Rt11EditInput(full)}};
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace
}  // namespace volcat::test

int main(int argc, char** argv) {
    using namespace volcat;
    using namespace volcat::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 1;
    }
    const std::vector<Seed> seeds = {
        {"microdos.bkd", OS_MICRODOS, Microdos()},
        {"mkdos.img", OS_MKDOS, Mkdos(false)},
        {"mkdos-self-nesting.img", OS_MKDOS, Mkdos(true)},
        {"aodos.img", OS_AODOS, Aodos()},
        {"nord.img", OS_NORD, Nord()},
        {"nord-holding-nord.img", OS_NORD, NordHoldingNord()},
        {"andos.dsk", OS_ANDOS, Fat("ANDOS ")},
        {"dxdos.dsk", OS_DXDOS, Fat("DX-DOS")},
        {"csidos3.img", OS_CSIDOS3, Csidos3()},
        {"hcdos.img", OS_HCDOS, Hcdos()},
        {"rt11.dsk", OS_RT11, Rt11()},
        {"altpro.hdi", OS_ALTPRO_HDD, Altpro(true)},
        {"altpro.img", OS_ALTPRO_HDD, Altpro(false)},
        {"mkdos-inverted.img", OS_MKDOS, Mkdos(false), true},
    };
    const fs::path corpus = argv[1];
    fs::create_directories(corpus / "list_image");
    fs::create_directories(corpus / "forced_reader");
    for (const Seed& seed : seeds) {
        if (!seed.inverted) Write(corpus / "list_image" / seed.name, seed.disk.bytes());
        Write(corpus / "forced_reader" / seed.name, ForcedInput(seed));
    }
    fs::create_directories(corpus / "rt11_editor");
    for (const auto& [name, input] : Rt11EditSeeds()) Write(corpus / "rt11_editor" / name, input);
    fs::create_directories(corpus / "mkdos_editor");
    Write(corpus / "mkdos_editor" / "blank.bkd", MkdosCatalogue(BlankMkdos()));
    Write(corpus / "mkdos_editor" / "files.bkd", MkdosCatalogue(MkdosDisk()));
    // The CSIDOS3 editor's target pads a disk to the size block 2 states: blocks 0-9 are the seed.
    fs::create_directories(corpus / "csidos3_editor");
    Write(corpus / "csidos3_editor" / "files.dsk", MkdosCatalogue(Csidos3Disk()));
    Write(corpus / "csidos3_editor" / "blank.dsk", MkdosCatalogue(BlankCsidos3()));
    Write(corpus / "csidos3_editor" / "directories.dsk", MkdosCatalogue(Csidos3Directories()));
    fs::create_directories(corpus / "aodos_editor");
    for (const auto& [name, input] : AodosEditSeeds()) Write(corpus / "aodos_editor" / name, input);
    // The add planner reads an 8-byte script first: three operations (add, add into a
    // directory, make a directory, delete), their name bytes, and the data bytes.
    fs::create_directories(corpus / "add_planner");
    const std::vector<std::pair<std::string, DiskBuilder>> writable = {
        {"mkdos", MkdosDisk()}, {"andos", AndosDisk(120, 120)}, {"rt11", Rt11Disk()}};
    const std::vector<std::vector<std::uint8_t>> scripts = {
        {0, 2, 3, 1, 2, 3, 0x41, 7}, {0x11, 0x38, 0x23, 9, 200, 4, 0x80, 0x55}, {3, 0, 0x61, 1, 0, 250, 2, 0x13}};
    for (const auto& [name, disk] : writable)
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            std::vector<std::uint8_t> input = scripts[i];
            input.insert(input.end(), disk.bytes().begin(), disk.bytes().end());
            Write(corpus / "add_planner" / (name + "-" + std::to_string(i) + ".img"), input);
        }
    return 0;
}
