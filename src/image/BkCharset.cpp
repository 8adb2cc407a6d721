/*
 * Maps BK byte codes to wide characters and back, and trims and joins the decoded fields into
 * catalogue names. Decoding goes through a 256-entry table built once from DecodeByRule, so each
 * byte costs one look-up. Encoding searches BkCharset backwards from the character. The trimming
 * helpers strip the C locale's white space, and the join helpers rebuild a name in a string's
 * existing storage.
 */
#include "image/BkCharset.h"

#include <algorithm>
#include <array>

namespace volcat {

const std::array<wchar_t, 128> BkCharset = {
    // 0x80..0x9F: no glyphs, shown as spaces
    L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ',
    L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ', L' ',
    // 0xA0..0xBF: BK graphics
    L'\u00B6', L'\u2534', L'\u2665', L'\u2510', L'\u2561', L'\u251C', L'\u2514', L'\u2550',
    L'\u2564', L'\u2660', L'\u250C', L'\u252C', L'\u2568', L'\u2193', L'\u253C', L'\u2551',
    L'\u2524', L'\u2190', L'\u256C', L'\u2191', L'\u2663', L'\u2500', L'\u256B', L'\u2502',
    L'\u2666', L'\u2518', L'\u256A', L'\u2565', L'\u2567', L'\u255E', L'\u2192', L'\u2593',
    // 0xC0..0xDF: lower-case Cyrillic in KOI-8 order
    L'\u044E', L'\u0430', L'\u0431', L'\u0446', L'\u0434', L'\u0435', L'\u0444', L'\u0433',
    L'\u0445', L'\u0438', L'\u0439', L'\u043A', L'\u043B', L'\u043C', L'\u043D', L'\u043E',
    L'\u043F', L'\u044F', L'\u0440', L'\u0441', L'\u0442', L'\u0443', L'\u0436', L'\u0432',
    L'\u044C', L'\u044B', L'\u0437', L'\u0448', L'\u044D', L'\u0449', L'\u0447', L'\u044A',
    // 0xE0..0xFF: upper-case Cyrillic in KOI-8 order
    L'\u042E', L'\u0410', L'\u0411', L'\u0426', L'\u0414', L'\u0415', L'\u0424', L'\u0413',
    L'\u0425', L'\u0418', L'\u0419', L'\u041A', L'\u041B', L'\u041C', L'\u041D', L'\u041E',
    L'\u041F', L'\u042F', L'\u0420', L'\u0421', L'\u0422', L'\u0423', L'\u0416', L'\u0412',
    L'\u042C', L'\u042B', L'\u0417', L'\u0428', L'\u042D', L'\u0429', L'\u0427', L'\u042A',
};

namespace {
constexpr std::uint8_t kSolidBlockCode = 0177;
constexpr wchar_t kSolidBlock = L'\u25A0';

// Example: 0xC1 gives BkCharset[0x41], the second lower-case Cyrillic entry, U+0430; 0x05 gives a
// space, and 0x41 gives 'A'.
wchar_t DecodeByRule(std::uint8_t code) {
    if (code < 0x20) return L' ';
    if (code < 0x7F) return static_cast<wchar_t>(code);
    if (code == kSolidBlockCode) return kSolidBlock;
    return BkCharset[code - 0x80];
}

// Every name byte of every catalogue goes through here: one look-up per byte.
const std::array<wchar_t, 256> kDecodeTable = [] {
    std::array<wchar_t, 256> table{};
    for (std::size_t code = 0; code < table.size(); ++code) table[code] = DecodeByRule(static_cast<std::uint8_t>(code));
    return table;
}();
}  // namespace

wchar_t DecodeBkChar(std::uint8_t code) { return kDecodeTable[code]; }

std::wstring DecodeBkText(ByteSpan bytes, std::size_t maxCount) {
    const ByteSpan field = bytes.first(std::min(maxCount, bytes.size()));
    // The length runs up to the first zero byte, or the whole field if there is none. For "AB\0C"
    // with maxCount 10, the field is 4 bytes and the text is 2 characters.
    std::wstring text(static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin()), L' ');
    std::transform(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(text.size()), text.begin(), DecodeBkChar);
    return text;
}

std::wstring_view DecodeBkText(ByteSpan bytes, std::span<wchar_t> buffer) {
    const ByteSpan field = bytes.first(std::min(buffer.size(), bytes.size()));
    // The field is cut to buffer.size() first, so the transform can never write past the buffer.
    const auto end = std::transform(field.begin(), std::find(field.begin(), field.end(), 0), buffer.begin(), DecodeBkChar);
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

std::wstring_view DecodeTrimmedBkText(ByteSpan bytes, std::span<wchar_t> buffer) {
    const ByteSpan field = bytes.first(std::min(buffer.size(), bytes.size()));
    const auto end = std::find(field.begin(), field.end(), 0);
    const auto isSpace = [](std::uint8_t code) { return kDecodeTable[code] == L' '; };
    const auto first = std::find_if_not(field.begin(), end, isSpace);
    // Searches backwards from the zero byte (or field end) to first. When every byte decodes to a
    // space, first equals end and the result is empty. For "  AB \0", the decoded text is "AB".
    const auto last = std::find_if_not(std::make_reverse_iterator(end), std::make_reverse_iterator(first), isSpace).base();
    const auto out = std::transform(first, last, buffer.begin(), DecodeBkChar);
    return {buffer.data(), static_cast<std::size_t>(out - buffer.begin())};
}

namespace {
// Control characters become spaces, as they do when decoded. Example: U+0430 is found at index 65,
// giving 0x80 + 65 = 0xC1.
std::uint8_t EncodeBkChar(wchar_t character) {
    if (character < 0x20) return 0x20;
    if (character < 0x7F) return static_cast<std::uint8_t>(character);
    if (character == kSolidBlock) return kSolidBlockCode;
    const auto found = std::find(BkCharset.begin(), BkCharset.end(), character);
    if (found == BkCharset.end() || *found == L' ') return 0x20;
    return static_cast<std::uint8_t>(0x80 + (found - BkCharset.begin()));
}
}  // namespace

std::optional<std::uint8_t> BkCode(wchar_t character) {
    const std::uint8_t code = EncodeBkChar(character);
    // Every character the BK cannot show encodes to 0x20, so a 0x20 for anything but a space means
    // no code. A tab also answers none here.
    if (code == 0x20 && character != L' ') return std::nullopt;
    return code;
}

void EncodeBkText(std::wstring_view text, std::size_t width, std::span<std::uint8_t> destination) {
    // Text longer than width is cut. If destination is shorter than width, only destination.size()
    // bytes are written.
    const std::size_t count = std::min(width, destination.size());
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = i < text.size() ? EncodeBkChar(text[i]) : 0x20;
}

namespace {
// The C locale's white space: " \t\n\v\f\r".
bool IsWhiteSpace(wchar_t character) { return character == L' ' || (character >= L'\t' && character <= L'\r'); }
}  // namespace

std::wstring_view TrimmedView(std::wstring_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
    // A view that is all white space leaves last equal to first, and so gives an empty view.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsWhiteSpace).base();
    return {first, last};
}

std::wstring TrimWhiteSpace(std::wstring_view text) { return std::wstring(TrimmedView(text)); }

std::wstring TrimWhiteSpace(std::wstring&& text) {
    const std::wstring_view kept = TrimmedView(text);
    // The offset is taken before any erase, while kept still points into text.
    const auto first = static_cast<std::size_t>(kept.data() - text.data());
    // The tail is erased before the head. Erasing the head first would shift the characters that
    // first + kept.size() indexes.
    text.erase(first + kept.size());
    text.erase(0, first);
    return std::move(text);
}

void AssignJoined(std::wstring& out, std::initializer_list<std::wstring_view> parts) {
    // clear keeps the capacity, so the appends reuse the string's storage.
    out.clear();
    for (const std::wstring_view part : parts) out.append(part);
}

void AssignDottedName(std::wstring& out, std::wstring_view base, std::wstring_view extension) {
    if (extension.empty()) {
        out.assign(base);
        return;
    }
    // A catalogue name is short: put together on the stack, then copied once.
    constexpr std::size_t kShortName = 64;
    // Example: "GAME" and "BIN" give 4 + 1 + 3 = 8 characters, which fits in the 64 on the stack.
    const std::size_t length = base.size() + 1 + extension.size();
    if (length > kShortName) {
        AssignJoined(out, {base, L".", extension});
        return;
    }
    std::array<wchar_t, kShortName> joined;
    auto end = std::copy(base.begin(), base.end(), joined.begin());
    *end++ = L'.';
    std::copy(extension.begin(), extension.end(), end);
    // Only the first length characters of the array are written and read.
    out.assign(joined.data(), length);
}

}  // namespace volcat
