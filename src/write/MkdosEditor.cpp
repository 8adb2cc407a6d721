#include "write/MkdosEditor.h"

namespace volcat {

// Not written yet.
std::unique_ptr<DiskEditor> CreateMkdosEditor(std::vector<std::uint8_t>&, FileDate) { return nullptr; }

std::optional<std::vector<std::uint8_t>> MakeBlankMkdosDisk(std::int64_t, std::string& refusal) {
    refusal = "not written yet";
    return std::nullopt;
}

}  // namespace volcat
