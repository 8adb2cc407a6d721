#include "app/PrintfForms.h"

#include <cstddef>

namespace volcat {

namespace {

// The digits of value in base 8 or 10, zero-padded to at least minDigits, as printf
// writes them. Done by hand: a catalogue line holds three numbers, and snprintf's
// format parsing would cost more than the rest of the line. The base is a constant
// so that the divisions become shifts and multiplications.
template <unsigned Base>
void AppendDigits(std::wstring& out, std::uint64_t value, std::ptrdiff_t minDigits) {
    wchar_t digits[24];
    wchar_t* const end = digits + sizeof digits / sizeof digits[0];
    wchar_t* first = end;
    do {
        *--first = static_cast<wchar_t>(L'0' + value % Base);
        value /= Base;
    } while (value != 0);
    while (end - first < minDigits) *--first = L'0';
    out.append(first, end);
}

std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

void AppendDecimal(std::wstring& out, std::int64_t value) {
    if (value < 0) out.push_back(L'-');
    AppendDigits<10>(out, Magnitude(value), 1);
}

// The sign counts against the width: -5 is "-005".
void AppendDecimal04(std::wstring& out, std::int32_t value) {
    if (value < 0) out.push_back(L'-');
    AppendDigits<10>(out, Magnitude(value), value < 0 ? 3 : 4);
}

void AppendOctal06(std::wstring& out, std::int32_t value) {
    AppendDigits<8>(out, static_cast<std::uint32_t>(value), 6);
}

void AppendPadded(std::wstring& out, std::wstring_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), L' ');
}

}  // namespace volcat
