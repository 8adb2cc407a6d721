/*
 * Declares how to get a DiskEditor over a CSIDOS3 image's bytes, and how to make a blank image or
 * a refusal.
 */
#pragma once
// The editor of CSIDOS3 disks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskEditor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateCsidos3Editor(std::vector<std::uint8_t>& disk, FileDate today);
std::optional<std::vector<std::uint8_t>> MakeBlankCsidos3Disk(std::int64_t blocks, std::string& refusal);

}  // namespace volcat
