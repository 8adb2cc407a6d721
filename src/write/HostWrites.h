#pragma once
// Writing bytes into a file the writing layer made: all of them, at a position.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace volcat {

// Writes all of bytes at offset; false with "WHAT: REASON" in why, and errno the
// host's error, when the host refuses some.
bool WriteBytesAt(int descriptor, std::span<const std::uint8_t> bytes, std::size_t offset, const char* what,
                  std::string& why);

}  // namespace volcat
