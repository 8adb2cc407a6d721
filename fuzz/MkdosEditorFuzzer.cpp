// Fuzz target: the MKDOS editor on any catalogue (see MicrodosFamilyEditorFuzz.h).

#include "MicrodosFamilyEditorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return volcat::fuzz::FuzzMicrodosFamilyEditor(volcat::OS_MKDOS, data, size);
}
