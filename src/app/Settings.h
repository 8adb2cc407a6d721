#pragma once

#include <cstdint>
#include <string>

#include "output/OutputFile.h"
#include "write/WriteRequest.h"

namespace volcat {

// What the command line asked for. File and folder names are host bytes.
struct Settings {
    bool recursiveScan = false;
    bool csvMode = false;
    bool showUsage = false;
    bool showVersion = false;
    // What the command line got wrong, in one line naming it; empty when nothing.
    std::string usageError;
    OutputEncoding outputEncoding = OutputEncoding::Cp1251Crlf;
    std::string listFileName = "Files.lst";
    std::string textFileName = "Files.txt";
    std::string startFolder;
    // --extract DIR: the files of the images are written into DIR; --bin puts
    // the BK binary header in front of each.
    bool extractFiles = false;
    std::string extractFolder;
    bool binHeaders = false;
    // --koi with --extract: a BK text is written as UTF-8 with LF, as --show prints
    // it; a file that is no text is written as it is.
    bool textsAsUtf8 = false;
    // --json: the list file holds JSON Lines (it wins over -c); --hash adds the
    // SHA-256 of every file's data to them.
    bool jsonLines = false;
    bool contentHashes = false;
    // --archives: archives are catalogued as folders of their members.
    bool listArchives = false;
    // --show PATH / --dump PATH: the file at that path of the one image operand
    // goes to standard output, as text or as its bytes (with --bin, as --extract
    // --bin writes it); no list is written.
    enum class FileOnOutput : std::uint8_t { kNone, kText, kBytes };
    FileOnOutput fileOnOutput = FileOnOutput::kNone;
    std::string pathInImage;
    // --usage: one record per disk on standard output instead of the lists.
    bool diskUsage = false;
    // --add, --mkdir, --delete or --new: one change to the one image operand; no
    // list is written.
    WriteRequest write;
};

}  // namespace volcat
