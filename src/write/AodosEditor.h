#pragma once
// The editor of AO-DOS disks, and AO-DOS's own blank disk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskEditor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateAodosEditor(std::vector<std::uint8_t>& disk, FileDate today);
std::optional<std::vector<std::uint8_t>> MakeBlankAodosDisk(std::int64_t blocks, std::string& refusal);

}  // namespace volcat
