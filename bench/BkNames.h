#pragma once
// Names as they turn up in BK archives: program names in Latin and Cyrillic
// letters, the usual extensions, directory names, and the host folder and file
// names that collectors give their images.

#include <string>

#include "Random.h"

namespace volcat::bench {

enum class NameStyle {
    Bk,    // up to 8 BK characters and an extension of up to 3 (MicroDOS family, FAT, CSIDOS3, HC-DOS)
    Rt11,  // up to 6 RADIX-50 characters and a type of up to 3
};

struct FileName {
    std::wstring stem;
    std::wstring type;  // empty: no extension
    std::wstring Joined() const { return type.empty() ? stem : stem + L"." + type; }
};

FileName RandomFileName(Random& random, NameStyle style);
std::wstring RandomDirectoryName(Random& random);

// Host names, UTF-8; image names carry an extension in some letter case.
std::string HostFolderName(Random& random, int serial);
std::string HostImageName(Random& random, int serial, const std::string& extension);
// A file beside the images that is not one.
std::string HostOtherFileName(Random& random, int serial);

}  // namespace volcat::bench
