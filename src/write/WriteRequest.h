#pragma once
// What a writing run was asked to do to its one image: add host files, make a
// directory, delete an entry, or make a blank disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listing/OsType.h"

namespace volcat {

enum class WriteMode : std::uint8_t { kNone, kAdd, kMakeDirectory, kDelete, kMove, kMark, kSqueeze, kNewDisk };

// A mark a file can carry, where its format has it.
enum class FileMark : std::uint8_t { kProtected, kHidden };

struct WriteRequest {
    WriteMode mode = WriteMode::kNone;
    // --add HOSTFILE and the operands before the image, in the order given: host
    // files and folders, all of them one change.
    std::vector<std::string> hostFiles;
    // --as NAME (host bytes): the name on the disk of the one host file, or the
    // new name of the entry --move names.
    std::optional<std::string> diskName;
    // --into /DIR: the directory the files go into (the root by default), or the
    // one --move moves the entry into (its own by default).
    std::optional<std::string> into;
    // --address ADDR, or --bin: the host file starts with the BK header.
    std::optional<std::uint16_t> loadAddress;
    bool binHeader = false;
    bool protect = false;
    // --koi: each host file is a UTF-8 text, written in the BK's character set
    // (KOI-7 with SO/SI shifts and a ^Z end on RT-11) with CR LF line ends.
    bool koi = false;
    // --pages P0-P1 or P0:P1, as CSIDOS3 keeps them in byte 13 bits 0-6.
    std::optional<std::uint8_t> pages;
    bool overwrite = false;
    // A trimmed image is padded with zero blocks to the size its header states.
    bool grow = false;
    // The plan on standard output; nothing written.
    bool dryRun = false;
    // --mkdir, --delete, --move or --attr's /DIR/NAME, as host bytes.
    std::string pathInImage;
    // --mkdir --parents: the missing parents are made, an existing directory is no error.
    bool parents = false;
    // --delete --with-contents: a directory is deleted with everything in it.
    bool withContents = false;
    // --attr +p, -p, +h or -h.
    FileMark mark = FileMark::kProtected;
    bool markOn = false;
    // --new FORMAT [--size BLOCKS].
    OsType newFormat = OS_UNKNOWN;
    std::int64_t newBlocks = 1600;
};

}  // namespace volcat
