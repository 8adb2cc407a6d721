/*
 * Tests the BK character table in both directions: DecodeBkChar gives the character a byte shows,
 * BkCode gives the code of a character, and EncodeBkText writes wide text into a fixed-width byte
 * field. It also checks decoding of fixed fields (DecodeBkText, TrimmedBkField) and the in-place
 * name builders AssignJoined, AssignDottedName and TrimWhiteSpace. Round-trip loops check that
 * decoding and encoding agree over whole code ranges.
 */
#include <gtest/gtest.h>

#include <array>
#include <span>

#include "image/BkCharset.h"

namespace volcat::test {
namespace {

TEST(BkCharset, BytesAndCharactersBothWays) {
    const std::vector<std::pair<std::uint8_t, wchar_t>> pairs = {
        {0x41, L'A'},        {0x7E, L'~'},        {0x7F, L'\u25A0'}, {0xA0, L'\u00B6'}, {0xA2, L'\u2665'},
        {0xBF, L'\u2593'},   {0xC0, L'\u044E'},   {0xC1, L'\u0430'}, {0xD1, L'\u044F'}, {0xDF, L'\u044A'},
        {0xE0, L'\u042E'},   {0xE1, L'\u0410'},   {0xFF, L'\u042A'}, {0xF0, L'\u041F'},
    };
    // Each pair is checked both ways: decoding the code, and encoding the character into a
    // one-byte field.
    for (const auto& [code, character] : pairs) {
        EXPECT_EQ(DecodeBkChar(code), character) << int(code);
        std::uint8_t encoded = 0;
        EncodeBkText(std::wstring(1, character), 1, std::span(&encoded, 1));
        EXPECT_EQ(encoded, code) << int(code);
    }
}

// Encoding the character any upper code decodes to must give back that same code.
TEST(BkCharset, EveryUpperCodeRoundTrips) {
    for (int code = 0xA0; code <= 0xFF; ++code) {
        std::uint8_t encoded = 0;
        EncodeBkText(std::wstring(1, DecodeBkChar(static_cast<std::uint8_t>(code))), 1, std::span(&encoded, 1));
        EXPECT_EQ(encoded, code);
    }
}

// Every character a code shows has a code that shows it again; nothing else has one.
TEST(BkCharset, CodesOfCharacters) {
    // A character shown by more than one code only needs a code that decodes back to it, not
    // necessarily the one it came from. Codes that show as spaces are passed over here.
    for (int code = 0x21; code <= 0xFF; ++code) {
        const wchar_t shown = DecodeBkChar(static_cast<std::uint8_t>(code));
        if (shown == L' ') continue;
        const std::optional<std::uint8_t> back = BkCode(shown);
        ASSERT_TRUE(back) << code;
        EXPECT_EQ(DecodeBkChar(*back), shown) << code;
    }
    EXPECT_EQ(BkCode(L' '), std::optional<std::uint8_t>(0x20));
    for (const wchar_t character : {L'\0', L'\x01', L'\t', L'\x85', L'\u00E9', L'\u0401', L'\u20AC'})
        EXPECT_FALSE(BkCode(character)) << int(character);
}

TEST(BkCharset, ControlCodesAndTheSpaceRow) {
    // Samples from the low and high control ranges, all of which show as spaces.
    for (const std::uint8_t code : {0x00, 0x07, 0x1F, 0x80, 0x9A, 0x9F}) EXPECT_EQ(DecodeBkChar(code), L' ') << int(code);
}

TEST(BkCharset, DecodeText) {
    const std::uint8_t bytes[] = {0x41, 0x00, 0x42};
    // The zero byte ends the text, so the "B" after it is dropped.
    EXPECT_EQ(DecodeBkText(bytes, 3), L"A");
    const std::uint8_t padded[] = {0x41, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    // Trailing spaces are kept here; only TrimmedBkField trims.
    EXPECT_EQ(DecodeBkText(padded, 8), L"A       ");
    EXPECT_EQ(DecodeBkText(padded, 0), L"");
    EXPECT_EQ(DecodeBkText(std::span(padded, 2), 8), L"A ");  // never reads past the field
}

TEST(BkCharset, DecodeFieldsOnTheStack) {
    // Decoding into a four-character buffer stops when the buffer is full, and a leading space is
    // kept.
    const std::uint8_t name[] = {0x20, 0x41, 0xE1, 0x20, 0x42, 0x20, 0x00, 0x43};
    std::array<wchar_t, 4> buffer{};
    EXPECT_EQ(DecodeBkText(name, buffer), L" A\u0410 ");  // as many as the buffer holds
    // The zero byte at index 6 ends the field, and the spaces at each end are trimmed.
    EXPECT_EQ(TrimmedBkField<8>(name).view(), L"A\u0410 B");  // a zero byte ends the field
    EXPECT_EQ(TrimmedBkField<3>(std::span(name, 1)).view(), L"");
    // Codes that decode to spaces are trimmed like spaces; white space inside stays.
    const std::uint8_t blanks[] = {0x09, 0x85, 0x41, 0x0A, 0x42, 0x9F, 0x1F};
    // The leading 0x09 and 0x85 and the trailing 0x9F and 0x1F are trimmed as spaces, while the
    // inner 0x0A stays as a space between A and B.
    EXPECT_EQ(TrimmedBkField<7>(blanks).view(), L"A B");
    for (const std::uint8_t code : {0x0D, 0x20, 0x90}) {
        const std::uint8_t single[] = {code};
        EXPECT_EQ(TrimmedBkField<1>(single).view(), L"") << int(code);
    }
}

// A name is put together in the storage of an earlier, longer one.
TEST(BkCharset, NamesPutTogetherInPlace) {
    std::wstring name = L"A LONGER NAME THAN THE NEXT";
    // Joining overwrites whatever the name held, here a longer string.
    AssignJoined(name, {L"NAME", L".", L"EXT"});
    EXPECT_EQ(name, L"NAME.EXT");
    AssignJoined(name, {L"", L""});
    EXPECT_EQ(name, L"");
    AssignDottedName(name, L"BASE", L"");
    EXPECT_EQ(name, L"BASE");
    AssignDottedName(name, L"BASE", L"E");
    EXPECT_EQ(name, L"BASE.E");
    // Names of any length, on either side of what is put together on the stack.
    for (const std::size_t length : {62u, 63u, 64u, 65u, 300u}) {
        const std::wstring base(length, L'\u0411');
        AssignDottedName(name, base, L"EXT");
        EXPECT_EQ(name, base + L".EXT") << length;
    }
}

TEST(BkCharset, EncodeText) {
    // The buffer is one byte wider than the field and filled with 0xEE, so a surviving last 0xEE
    // proves nothing past the width was written.
    const auto encode = [](std::wstring_view text, std::size_t width) {
        std::vector<std::uint8_t> out(width + 1, 0xEE);
        EncodeBkText(text, width, out);
        return out;
    };
    // A short text is padded to the width with spaces (0x20).
    EXPECT_EQ(encode(L"Ab", 5), (std::vector<std::uint8_t>{0x41, 0x62, 0x20, 0x20, 0x20, 0xEE}));
    EXPECT_EQ(encode(L"ABCDEFG", 3), (std::vector<std::uint8_t>{0x41, 0x42, 0x43, 0xEE}));
    EXPECT_EQ(encode(L"", 4), (std::vector<std::uint8_t>{0x20, 0x20, 0x20, 0x20, 0xEE}));
    // Each character with no BK code becomes a space.
    EXPECT_EQ(encode(L"\u0401\t\u007F\u00E9", 4), (std::vector<std::uint8_t>{0x20, 0x20, 0x20, 0x20, 0xEE}));
}

TEST(BkCharset, TrimBothWays) {
    // The overload that takes a string by rvalue and the one that takes a view must trim alike.
    for (const std::wstring& text : {std::wstring(L"  A B \t"), std::wstring(L"   "), std::wstring(L""), std::wstring(L"AB")}) {
        std::wstring copy = text;
        EXPECT_EQ(TrimWhiteSpace(std::move(copy)), TrimWhiteSpace(std::wstring_view(text))) << text.size();
    }
    EXPECT_EQ(TrimWhiteSpace(std::wstring(L"  A B \t")), L"A B");
    EXPECT_EQ(TrimWhiteSpace(std::wstring(L"   ")), L"");
}

}  // namespace
}  // namespace volcat::test
