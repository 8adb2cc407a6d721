#include "app/PrintfForms.h"

#include <cinttypes>
#include <cstdio>

namespace volcat {

namespace {
void AppendAscii(std::wstring& out, const char* text, int length) {
    for (int i = 0; i < length; ++i) out.push_back(static_cast<wchar_t>(text[i]));
}
}  // namespace

void AppendDecimal(std::wstring& out, std::int64_t value) {
    char buffer[24];
    AppendAscii(out, buffer, std::snprintf(buffer, sizeof buffer, "%" PRId64, value));
}

void AppendDecimal04(std::wstring& out, std::int32_t value) {
    char buffer[16];
    AppendAscii(out, buffer, std::snprintf(buffer, sizeof buffer, "%04" PRId32, value));
}

void AppendOctal06(std::wstring& out, std::int32_t value) {
    char buffer[16];
    AppendAscii(out, buffer, std::snprintf(buffer, sizeof buffer, "%06" PRIo32, static_cast<std::uint32_t>(value)));
}

void AppendPadded(std::wstring& out, std::wstring_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), L' ');
}

}  // namespace volcat
