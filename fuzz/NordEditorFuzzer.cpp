// Fuzz target: the NORD editor on any catalogue, logical disks included (see
// MicrodosFamilyEditorFuzz.h).

#include "MicrodosFamilyEditorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return volcat::fuzz::FuzzMicrodosFamilyEditor(volcat::OS_NORD, data, size, true);
}
