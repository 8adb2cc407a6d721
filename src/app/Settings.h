#pragma once

#include <string>

#include "output/OutputFile.h"

namespace volcat {

// What the command line asked for. File and folder names are host bytes.
struct Settings {
    bool recursiveScan = false;
    bool csvMode = false;
    bool showUsage = false;
    bool showVersion = false;
    OutputEncoding outputEncoding = OutputEncoding::Cp1251Crlf;
    std::string listFileName = "Files.lst";
    std::string textFileName = "Files.txt";
    std::string startFolder;
    // --extract DIR: the files of the images are written into DIR; --bin puts
    // the BK binary header in front of each.
    bool extractFiles = false;
    std::string extractFolder;
    bool binHeaders = false;
    // --json: the list file holds JSON Lines (it wins over -c); --hash adds the
    // SHA-256 of every file's data to them.
    bool jsonLines = false;
    bool contentHashes = false;
    // --archives: archives are catalogued as folders of their members.
    bool listArchives = false;
    // --usage: one record per disk on standard output instead of the lists.
    bool diskUsage = false;
};

}  // namespace volcat
