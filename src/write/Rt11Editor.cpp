#include "write/Rt11Editor.h"

namespace volcat {

// Not written yet.
std::unique_ptr<DiskEditor> CreateRt11Editor(std::vector<std::uint8_t>&, FileDate) { return nullptr; }

std::optional<std::vector<std::uint8_t>> MakeBlankRt11Disk(std::int64_t, std::string& refusal) {
    refusal = "not written yet";
    return std::nullopt;
}

}  // namespace volcat
