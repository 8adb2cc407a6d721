#pragma once
// The editor of each writable format, and the blank disks VOLCAT makes: the one
// place that knows which formats can be written, as the reader factory is for
// the formats that can be read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/FileData.h"
#include "listing/OsType.h"
#include "write/DiskEditor.h"

namespace volcat {

// The editor of disk, the bytes of a whole image file whose disk at offset 0 is of
// format type; empty for a format VOLCAT cannot write. today is the date written
// into new entries where the format keeps one.
std::unique_ptr<DiskEditor> CreateEditor(OsType type, std::vector<std::uint8_t>& disk, FileDate today);

// The bytes of a blank disk of format type and blocks blocks, or empty with the
// reason in refusal (a format that cannot be made, a size it cannot have).
std::optional<std::vector<std::uint8_t>> MakeBlankDisk(OsType type, std::int64_t blocks, std::string& refusal);

// Whether VOLCAT writes disks of format type, and into their logical disks.
bool WritesFormat(OsType type);
bool WritesIntoLogicalDisks(OsType type);
// "RT-11, ANDOS and MKDOS": the formats VOLCAT writes, for messages.
std::string WritableFormatNames();

}  // namespace volcat
