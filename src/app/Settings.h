#pragma once

#include <string>

namespace volcat {

// What the command line asked for. File and folder names are host bytes.
struct Settings {
    bool recursiveScan = false;
    bool csvMode = false;
    bool showUsage = false;
    std::string listFileName = "Files.lst";
    std::string textFileName = "Files.txt";
    std::string startFolder;
};

}  // namespace volcat
