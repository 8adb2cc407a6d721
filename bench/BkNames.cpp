/*
 * Draws random names for generated corpora from fixed tables: catalogue file names in BK or RT-11
 * style, BK directory names, and host folder, image and stray-file names. Every choice goes
 * through the caller's Random, so the same seed and the same order of calls give the same names.
 */
#include "BkNames.h"

#include <vector>

namespace volcat::bench {

namespace {

// Stems in Latin and Cyrillic letters, none longer than 8 characters, which the digit rule in
// RandomFileName keeps within 8.
const std::vector<std::wstring> kStems = {
    L"TETRIS",  L"KLAD",   L"KLAD2",    L"ZOOM",     L"RIVER",  L"XONIX",  L"PACMAN",  L"LODE",    L"DIGGER",
    L"SOKOBAN", L"BOLDER", L"JETMAN",   L"ARKANOID", L"PILOT",  L"BALL",   L"CHESS",   L"REVERSI", L"LABIRINT",
    L"TANK",    L"PIRAT",  L"KORSAR",   L"ELITE",    L"MIRAGE", L"DESS",   L"FOCAL",   L"BASIC",   L"VILNIUS",
    L"EDASP",   L"MACRO",  L"LINK",     L"MKDOS",    L"MON",    L"DEBUG",  L"DISASM",  L"TEXTED",  L"PAINT",
    L"MUSIC",   L"SOUND",  L"DEMO",     L"INTRO",    L"SCROLL", L"FONT",   L"SPRITE",  L"DUMP",    L"COPY",
    L"FORMAT",  L"TEST",   L"CLOCK",    L"CALC",     L"DRAW",   L"GALAXY", L"INVADER", L"FLIGHT",  L"RALLY",
    L"KARATE",  L"BOXING", L"KNIGHT",   L"PRINCE",   L"HOBBIT", L"ROBOT",  L"CUBE",    L"README",  L"HELP",
    L"Loader",  L"ЧЕРВЯК", L"ГОНКИ",    L"ЗМЕЙКА",   L"ТЕТРИС", L"КЛАД",   L"ШАХМАТЫ", L"МУЗЫКА",  L"ДЕМО",
    L"ТЕКСТ",   L"ИГРА",   L"ЛАБИРИНТ", L"ПИРАТ",    L"ЭЛИТА",  L"ФОКАЛ",  L"БЕЙСИК",  L"Письмо",
};
// BIN is listed three times, so Pick returns it for 3 of every 15 draws on average; the empty last
// entry gives a name with no extension.
const std::vector<std::wstring> kTypes = {
    L"BIN", L"BIN", L"BIN", L"COD", L"BAS", L"OVL", L"TXT", L"ASM", L"DAT", L"SAV", L"FNT", L"MUS", L"PIC", L"SCR", L"",
};
// RT-11 stems are at most 6 characters, which the digit rule in RandomFileName keeps within 6.
const std::vector<std::wstring> kRt11Stems = {
    L"SWAP",   L"RT11SJ", L"RT11FB", L"TT",     L"DX",     L"LD",     L"DIR",   L"PIP",   L"DUP",    L"EDIT",
    L"KED",    L"MACRO",  L"LINK",   L"CREF",   L"LIBR",   L"FORTRA", L"BASIC", L"FOCAL", L"TETRIS", L"GAME",
    L"STARTS", L"VTCOM",  L"SRCCOM", L"BINCOM", L"RESORC", L"FORMAT", L"SIPP",  L"PATCH", L"DEMO",   L"KLAD",
};
// SAV and OBJ are each listed twice, doubling their share of the 12 draws.
const std::vector<std::wstring> kRt11Types = {L"SAV", L"SAV", L"SYS", L"MAC", L"OBJ", L"TXT",
                                              L"DAT", L"BAS", L"FOR", L"COM", L"LST", L"OBJ"};
const std::vector<std::wstring> kDirectories = {
    L"GAMES",  L"DEMO", L"UTILS", L"TEXTS", L"MUSIC", L"SYSTEM", L"GRAPH", L"ASM",    L"WORK",
    L"ARCHIV", L"NEW",  L"OLD",   L"ИГРЫ",  L"ДЕМО",  L"ПРОГИ",  L"ЯЗЫКИ", L"ТЕКСТЫ", L"Разное",
};
const std::vector<std::string> kFolders = {
    "Games",  "Demos",      "Utilities", "Системные", "Игры",         "Archive 1991", "BK0010",  "BK0011M",
    "Disks",  "Collection", "МКДОС",     "ANDOS",     "RT-11",        "new",          "old",     "misc",
    "sorted", "unsorted",   "Sound",     "Языки",     "Дискеты Васи", "from_fido",    "bk-club", "Backup",
};
const std::vector<std::string> kImageStems = {
    "disk", "Disk", "GAMES", "games", "demo", "Игры",    "Системная", "boot", "work",
    "soft", "BK",   "mkdos", "andos", "rt11", "Сборник", "archive",   "Диск",
};
const std::vector<std::string> kOtherFiles = {
    "readme.txt", "descript.ion", "info.nfo", "disk.dsk.bak", "list.lst", "scan.jpg", "Описание.txt", "files.zip",
};

std::wstring Digits(int value) { return std::to_wstring(value); }

}  // namespace

FileName RandomFileName(Random& random, NameStyle style) {
    if (style == NameStyle::Rt11) {
        // Braced initialisation evaluates left to right, so the stem is always drawn before the
        // type and the stream of draws does not depend on the compiler.
        FileName name{random.Pick(kRt11Stems), random.Pick(kRt11Types)};
        // Only stems under 6 characters can gain a digit: PIP may become PIP7, while a 6-letter
        // stem such as TETRIS is never lengthened.
        if (name.stem.size() < 6 && random.Percent(40)) name.stem += Digits(static_cast<int>(random.Below(10)));
        return name;
    }
    FileName name{random.Pick(kStems), random.Pick(kTypes)};
    // The same rule at the BK limit of 8: ZOOM may become ZOOM3, and an 8-letter stem such as
    // ARKANOID stays as it is.
    if (name.stem.size() < 8 && random.Percent(30)) name.stem += Digits(static_cast<int>(random.Below(10)));
    return name;
}

std::wstring RandomDirectoryName(Random& random) { return random.Pick(kDirectories); }

std::string HostFolderName(Random& random, int serial) {
    std::string name = random.Pick(kFolders);
    // Example: Games with serial 12 gives "Games 12" or "Games_12", half the time each; the serial
    // keeps apart two folders that draw the same word, as long as their serials differ.
    return name + (random.Percent(50) ? " " : "_") + std::to_string(serial);
}

std::string HostImageName(Random& random, int serial, const std::string& extension) {
    // The extension is appended exactly as the caller gives it, letter case included; 30 in 100
    // names put a space before the serial, the rest an underscore.
    return random.Pick(kImageStems) + (random.Percent(30) ? " " : "_") + std::to_string(serial) + extension;
}

std::string HostOtherFileName(Random& random, int serial) {
    // The serial leads and the table's name stays whole at the end: serial 7 with readme.txt gives
    // 7_readme.txt.
    return std::to_string(serial) + "_" + random.Pick(kOtherFiles);
}

}  // namespace volcat::bench
