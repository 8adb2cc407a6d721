#include "output/PrintfForms.h"

#include <algorithm>
#include <array>
#include <bit>

namespace volcat {

namespace {

// Done by hand: a catalogue line holds three numbers, and snprintf's format
// parsing would cost more than the rest of the line.

// The decimal digits of value, zero-padded to at least minDigits. The divisor is a
// constant, so the divisions become multiplications.
template <class Char>
Char* PutDecimalDigits(Char* out, std::uint64_t value, std::ptrdiff_t minDigits) {
    Char digits[kMostNumberCharacters];
    Char* const end = digits + kMostNumberCharacters;
    Char* first = end;
    do {
        *--first = static_cast<Char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (end - first < minDigits) *--first = Char{'0'};
    return std::copy(first, end, out);
}

// The digits of 0..99 (decimal) and of 0..63 (two octal digits, six bits), two
// characters each: a line's numbers are written two digits at a time.
template <std::size_t kBase, std::size_t kCount>
constexpr std::array<char, 2 * kCount> DigitPairs() {
    std::array<char, 2 * kCount> pairs{};
    for (std::size_t i = 0; i < kCount; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / kBase);
        pairs[2 * i + 1] = static_cast<char>('0' + i % kBase);
    }
    return pairs;
}
constexpr auto kDecimalPairs = DigitPairs<10, 100>();
constexpr auto kOctalPairs = DigitPairs<8, 64>();

template <class Char>
Char* PutPair(Char* out, const char* pair) {
    out[0] = static_cast<Char>(pair[0]);
    out[1] = static_cast<Char>(pair[1]);
    return out + 2;
}

// An octal digit is three bits: the count of digits is known before the first.
template <class Char>
Char* PutOctalDigits(Char* out, std::uint32_t value, int minDigits) {
    constexpr std::uint32_t kSixDigits = 01000000;
    if (minDigits == 6 && value < kSixDigits) {
        out = PutPair(out, &kOctalPairs[2 * (value >> 12)]);
        out = PutPair(out, &kOctalPairs[2 * ((value >> 6) & 077u)]);
        return PutPair(out, &kOctalPairs[2 * (value & 077u)]);
    }
    const int count = std::max(minDigits, static_cast<int>(std::bit_width(value) + 2) / 3);
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<Char>('0' + (value & 7u));
        value >>= 3;
    }
    return out + count;
}

std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

template <class Char>
Char* PutDecimal(Char* out, std::int64_t value) {
    if (value < 0) *out++ = Char{'-'};
    return PutDecimalDigits(out, Magnitude(value), 1);
}

// The sign counts against the width: -5 is "-005". A block count has four digits
// or fewer: those are written without a loop.
template <class Char>
Char* PutDecimal04(Char* out, std::int32_t value) {
    if (value >= 0 && value < 10000) {
        out = PutPair(out, &kDecimalPairs[2 * static_cast<std::size_t>(value / 100)]);
        return PutPair(out, &kDecimalPairs[2 * static_cast<std::size_t>(value % 100)]);
    }
    if (value < 0) *out++ = Char{'-'};
    return PutDecimalDigits(out, Magnitude(value), value < 0 ? 3 : 4);
}

template <class Char>
Char* PutOctal06(Char* out, std::int32_t value) {
    return PutOctalDigits(out, static_cast<std::uint32_t>(value), 6);
}

template <class Char>
void AppendDecimal(std::basic_string<Char>& out, std::int64_t value) {
    Char number[kMostNumberCharacters];
    out.append(number, PutDecimal(number, value));
}

template <class Char>
void AppendDecimal04(std::basic_string<Char>& out, std::int32_t value) {
    Char number[kMostNumberCharacters];
    out.append(number, PutDecimal04(number, value));
}

template <class Char>
void AppendOctal06(std::basic_string<Char>& out, std::int32_t value) {
    Char number[kMostNumberCharacters];
    out.append(number, PutOctal06(number, value));
}

template char* PutDecimal(char*, std::int64_t);
template char* PutDecimal04(char*, std::int32_t);
template char* PutOctal06(char*, std::int32_t);
template void AppendDecimal(std::string&, std::int64_t);
template void AppendDecimal(std::wstring&, std::int64_t);
template void AppendDecimal04(std::string&, std::int32_t);
template void AppendDecimal04(std::wstring&, std::int32_t);
template void AppendOctal06(std::string&, std::int32_t);
template void AppendOctal06(std::wstring&, std::int32_t);

}  // namespace volcat
