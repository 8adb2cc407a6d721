/*
 * Maps a format number to its display name through a fixed table indexed by that number.
 */
#include "listing/OsType.h"

#include <array>

namespace volcat {

std::wstring_view OsTypeName(OsType type) {
    static constexpr std::array<std::wstring_view, 11> kNames = {
        L"Unknown", L"ANDOS",   L"MKDOS", L"AO-DOS", L"NORD",      L"MicroDOS",
        L"CSIDOS3", L"RT-11",   L"HC-DOS", L"DX-DOS", L"AltPro HDD",
    };
    // Negative values, OS_READ_ERROR among them, and any value past the last name fall back to
    // "Unknown".
    if (type < 0 || type >= static_cast<OsType>(kNames.size())) return kNames[0];
    return kNames[static_cast<std::size_t>(type)];
}

}  // namespace volcat
