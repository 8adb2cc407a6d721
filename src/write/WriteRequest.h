#pragma once
// What a writing run was asked to do to its one image: add host files, make a
// directory, delete an entry, or make a blank disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listing/OsType.h"

namespace volcat {

enum class WriteMode : std::uint8_t { kNone, kAdd, kMakeDirectory, kDelete, kNewDisk };

struct WriteRequest {
    WriteMode mode = WriteMode::kNone;
    // --add HOSTFILE, in the order given: all of them are one change.
    std::vector<std::string> hostFiles;
    // --as NAME (host bytes): the name on the disk of the one host file.
    std::optional<std::string> diskName;
    // --into /DIR: the directory the files go into; the root by default.
    std::string directory = "/";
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
    // --mkdir /DIR/NAME or --delete /DIR/NAME, as host bytes.
    std::string pathInImage;
    // --new FORMAT [--size BLOCKS].
    OsType newFormat = OS_UNKNOWN;
    std::int64_t newBlocks = 1600;
};

}  // namespace volcat
