#pragma once
// Recognises the BK disk system of the disk that starts at a byte offset of an
// image file, by boot-block signatures alone.

#include <cstdint>
#include <string>

#include "listing/OsType.h"

namespace volcat {

struct Detection {
    OsType osType = OS_READ_ERROR;
    // Length of the whole image file, 0 when it cannot be opened.
    std::int64_t imageLength = 0;
    // The disk at the offset starts with a boot loader.
    bool bootFlag = false;
    // Why the host would not let the image file be opened or read (an errno such
    // as EACCES or EIO); 0 when it did, also when the file is merely too short.
    int hostError = 0;
};

// Opens the file by itself; never touches the shared ImageFile. An inverted disk
// (inside an AltPro partition) has every byte un-inverted before it is looked at.
Detection DetectFormat(const std::string& imagePath, std::int64_t offset, bool bytesInverted = false);

// Detection of an image file found by the folder scan: the disk at offset 0, and
// when no disk signature matches, an AltPro hard disk (never bootable). The file
// is set aside (ImageFile::SetAside) for the listing that follows.
Detection DetectImageFile(const std::string& imagePath);
// The same, opened by its name in a folder the caller holds open (ImageFile::OpenInFolder).
Detection DetectImageFile(const std::string& imagePath, int folderDescriptor, const char* nameInFolder);

}  // namespace volcat
