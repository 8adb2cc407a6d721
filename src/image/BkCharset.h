#pragma once
// The BK-0010/0011 8-bit character set: ASCII below 128, spaces at 0x80..0x9F,
// the BK graphics at 0xA0..0xBF and KOI-8 Cyrillic at 0xC0..0xFF.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/ByteOrder.h"

namespace volcat {

extern const std::array<wchar_t, 128> BkCharset;

// Decodes at most maxCount bytes; a zero byte ends the text.
std::wstring DecodeBkText(ByteSpan bytes, std::size_t maxCount);
// The same into buffer, at most buffer.size() bytes; answers the decoded text.
std::wstring_view DecodeBkText(ByteSpan bytes, std::span<wchar_t> buffer);
// The same without white space at either end. Every code that is not shown
// decodes to a space, so the ends are trimmed on the bytes before decoding.
std::wstring_view DecodeTrimmedBkText(ByteSpan bytes, std::span<wchar_t> buffer);

// One code; a zero byte becomes a space like every other control code.
wchar_t DecodeBkChar(std::uint8_t code);

// The code that decodes to character; none for a character the BK cannot show.
// A space is 0x20.
std::optional<std::uint8_t> BkCode(wchar_t character);

// Fills exactly width bytes of destination, padding with spaces; characters the
// BK cannot show become spaces.
void EncodeBkText(std::wstring_view text, std::size_t width, std::span<std::uint8_t> destination);

// Removes the C locale's white space from both ends; a temporary is trimmed in place.
std::wstring_view TrimmedView(std::wstring_view text);
std::wstring TrimWhiteSpace(std::wstring_view text);
std::wstring TrimWhiteSpace(std::wstring&& text);

// A text field of at most Width BK characters, decoded on the stack and trimmed:
// a catalogue name is put together from its fields with one allocation.
template <std::size_t Width>
class TrimmedBkField {
public:
    explicit TrimmedBkField(ByteSpan bytes) : text_(DecodeTrimmedBkText(bytes, characters_)) {}
    TrimmedBkField(const TrimmedBkField&) = delete;
    TrimmedBkField& operator=(const TrimmedBkField&) = delete;

    std::wstring_view view() const { return text_; }

private:
    std::array<wchar_t, Width> characters_;
    std::wstring_view text_;
};

// out becomes the parts one after another, in the storage it already has.
void AssignJoined(std::wstring& out, std::initializer_list<std::wstring_view> parts);
// out becomes "base.extension", or base alone when there is no extension.
void AssignDottedName(std::wstring& out, std::wstring_view base, std::wstring_view extension);

}  // namespace volcat
