#pragma once
// The printf forms of the output lines. Each is written at a character pointer
// (a line put together in place, in bytes of the output's encoding: the digits are
// ASCII either way) or appended to a string.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace volcat {

// The most characters one number takes: "-9223372036854775808".
inline constexpr std::size_t kMostNumberCharacters = 20;

// Each Put form writes at out, which has room for kMostNumberCharacters, and
// answers the end of what it wrote.
// "%d"
template <class Char>
Char* PutDecimal(Char* out, std::int64_t value);
// "%04d"
template <class Char>
Char* PutDecimal04(Char* out, std::int32_t value);
// "%06o": the unsigned 32-bit octal of the value, so -1 prints 37777777777.
template <class Char>
Char* PutOctal06(Char* out, std::int32_t value);

template <class Char>
void AppendDecimal(std::basic_string<Char>& out, std::int64_t value);
template <class Char>
void AppendDecimal04(std::basic_string<Char>& out, std::int32_t value);
template <class Char>
void AppendOctal06(std::basic_string<Char>& out, std::int32_t value);

// A line's printf form, split at its conversions when the program is compiled: a
// line keeps its text in one constant, exactly as the form reads, and is put
// together from the pieces between the conversions. Forms hold ASCII only, the same
// bytes in either output encoding.
template <std::size_t Conversions>
struct LineForm {
    std::array<std::string_view, Conversions + 1> pieces;
};

// A conversion runs from "%" to its letter: "%s", "%-14s", "%04d", "%06o".
template <std::size_t Conversions>
consteval LineForm<Conversions> SplitForm(std::string_view form) {
    LineForm<Conversions> split{};
    std::size_t piece = 0;
    std::size_t pieceStart = 0;
    for (std::size_t at = form.find('%'); at != std::string_view::npos; at = form.find('%', pieceStart)) {
        if (piece == Conversions) throw "the form has more conversions than counted";
        split.pieces[piece++] = form.substr(pieceStart, at - pieceStart);
        const std::size_t letter = form.find_first_of("sdo", at);
        if (letter == std::string_view::npos) throw "a conversion without its letter";
        pieceStart = letter + 1;
    }
    if (piece != Conversions) throw "the form has fewer conversions than counted";
    split.pieces[piece] = form.substr(pieceStart);
    return split;
}

inline void AppendFormArgument(std::wstring& out, std::wstring_view text) { out += text; }
inline void AppendFormArgument(std::wstring& out, std::int64_t number) { AppendDecimal(out, number); }

// Appends the form with its first conversions filled ("%s" with text, "%d" with a
// number), up to the next conversion: with every argument, the whole line.
template <std::size_t Conversions, class... Arguments>
void AppendForm(std::wstring& out, const LineForm<Conversions>& form, const Arguments&... arguments) {
    static_assert(sizeof...(Arguments) <= Conversions);
    // Each ASCII byte is its character.
    const auto appendPiece = [&out, &form](std::size_t piece) {
        for (const char byte : form.pieces[piece]) out.push_back(static_cast<wchar_t>(byte));
    };
    appendPiece(0);
    [[maybe_unused]] std::size_t piece = 0;
    ((AppendFormArgument(out, arguments), appendPiece(++piece)), ...);
}

}  // namespace volcat
