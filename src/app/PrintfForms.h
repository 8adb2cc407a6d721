#pragma once
// The printf forms of the output lines, appended to a wide buffer.

#include <cstdint>
#include <string>
#include <string_view>

namespace volcat {

// "%d"
void AppendDecimal(std::wstring& out, std::int64_t value);
// "%04d"
void AppendDecimal04(std::wstring& out, std::int32_t value);
// "%06o": the unsigned 32-bit octal of the value, so -1 prints 37777777777.
void AppendOctal06(std::wstring& out, std::int32_t value);
// "%-Ns": padded with spaces to width characters; longer text is not cut.
void AppendPadded(std::wstring& out, std::wstring_view text, std::size_t width);

}  // namespace volcat
