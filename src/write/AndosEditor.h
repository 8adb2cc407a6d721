/*
 * Declares two entry points for Andos disks: one builds a DiskEditor over a caller's byte vector
 * with today's date, the other makes a blank disk of a given block count.
 */
#pragma once
// The editor of Andos disks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "write/DiskEditor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateAndosEditor(std::vector<std::uint8_t>& disk, FileDate today);
std::optional<std::vector<std::uint8_t>> MakeBlankAndosDisk(std::int64_t blocks, std::string& refusal);

}  // namespace volcat
