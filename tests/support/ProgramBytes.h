#pragma once
// Bytes of a program, not a text: mostly control codes, with NULs inside.

#include <string>

namespace volcat::test {

inline std::string ProgramBytes() {
    std::string bytes;
    for (int i = 0; i < 600; ++i) bytes += static_cast<char>(i % 7 == 0 ? 'A' : (i * 37) % 32);
    return bytes;
}

}  // namespace volcat::test
