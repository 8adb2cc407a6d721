/*
 * Numbers the disk formats that a detection can report, as plain 32-bit integers, so any value at
 * all can reach the name lookup.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace volcat {

using OsType = std::int32_t;

constexpr OsType OS_READ_ERROR = -1;
constexpr OsType OS_UNKNOWN = 0;
constexpr OsType OS_ANDOS = 1;
constexpr OsType OS_MKDOS = 2;
constexpr OsType OS_AODOS = 3;
constexpr OsType OS_NORD = 4;
constexpr OsType OS_MICRODOS = 5;
constexpr OsType OS_CSIDOS3 = 6;
constexpr OsType OS_RT11 = 7;
constexpr OsType OS_HCDOS = 8;
constexpr OsType OS_DXDOS = 9;
// The highest value; OsTypeName's table holds one name for each value from 0 to 10, in this order.
constexpr OsType OS_ALTPRO_HDD = 10;

// "Unknown" for every value without a name, OS_READ_ERROR included.
std::wstring_view OsTypeName(OsType type);

}  // namespace volcat
