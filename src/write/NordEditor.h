#pragma once
// The editor of NORD disks (variant 20), and of the logical disks inside them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskEditor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateNordEditor(std::vector<std::uint8_t>& disk, FileDate today);
std::optional<std::vector<std::uint8_t>> MakeBlankNordDisk(std::int64_t blocks, std::string& refusal);

}  // namespace volcat
