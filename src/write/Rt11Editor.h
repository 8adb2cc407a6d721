/*
 * Declares a factory for a DiskEditor over an in-memory Rt11 disk, and a maker of blank Rt11
 * disks.
 */
#pragma once
// The editor of Rt11 disks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskEditor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateRt11Editor(std::vector<std::uint8_t>& disk, FileDate today);
// An empty result means no disk was made; refusal then holds the reason.
std::optional<std::vector<std::uint8_t>> MakeBlankRt11Disk(std::int64_t blocks, std::string& refusal);

}  // namespace volcat
