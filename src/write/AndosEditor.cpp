#include "write/AndosEditor.h"

namespace volcat {

// Not written yet.
std::unique_ptr<DiskEditor> CreateAndosEditor(std::vector<std::uint8_t>&, FileDate) { return nullptr; }

std::optional<std::vector<std::uint8_t>> MakeBlankAndosDisk(std::int64_t, std::string& refusal) {
    refusal = "not written yet";
    return std::nullopt;
}

}  // namespace volcat
