#pragma once
// Whether a changed copy of a disk holds exactly what was asked of it: the
// snapshot of the disk before the change beside the snapshot of the copy.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskSnapshot.h"

namespace volcat {

struct ExpectedFile {
    std::wstring path;
    std::vector<std::uint8_t> data;
    std::uint32_t listedLength = 0;
    std::optional<std::uint16_t> listedLoadAddress;
};

struct ExpectedChange {
    std::int64_t imageLength = 0;
    // A later file at the same path replaces an earlier one.
    std::vector<ExpectedFile> added;
    std::vector<std::wstring> madeDirectories;
    std::vector<std::wstring> deleted;
    // Entries moved with all they hold: the path before, the path after. The entry
    // itself may take a new name there; what it holds keeps theirs.
    std::vector<std::pair<std::wstring, std::wstring>> moved;
    // Files whose mark was set or cleared: the path (after any move), the
    // attribute (ATTR_PROTECTED, ATTR_HIDDEN) and whether it is set.
    struct Mark {
        std::wstring path;
        std::int32_t attribute = 0;
        bool on = false;
    };
    std::vector<Mark> marked;
    // The holes were closed: the free space is one area, where nothing divides it.
    bool squeezed = false;
};

// What differs from what was asked, one line ("/X.BIN: data differs"); empty
// when the copy is the disk before with exactly the change made: the same
// format, the expected length, usage checks that find nothing unsafe and no
// more unowned space than before, every untouched entry with the same name,
// attributes, load address and length and the same bytes in the blocks or
// clusters the catalogue gives it, the added and made
// entries where the editor said, the deleted ones gone, the moved ones the same
// at their new paths, and nothing else new.
std::string VerifyChange(const DiskSnapshot& before, const DiskSnapshot& after, const ExpectedChange& expected);

}  // namespace volcat
