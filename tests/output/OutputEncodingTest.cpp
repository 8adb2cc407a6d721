#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/Cp1251.h"
#include "output/HostText.h"
#include "output/OutputFile.h"
#include "output/PrintfForms.h"
#include "support/TempDir.h"

namespace volcat::test {
namespace {

// The code page table agrees with glibc's converter for every character it knows
// and for the BK graphics it lacks.
TEST(Cp1251, AgreesWithIconvForEveryByte) {
    iconv_t converter = iconv_open("WCHAR_T", "CP1251");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int code = 1; code < 256; ++code) {
        char in = static_cast<char>(code);
        wchar_t out = 0;
        char* inPointer = &in;
        char* outPointer = reinterpret_cast<char*>(&out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
            EXPECT_EQ(code, 0x98);  // the one unassigned byte
            continue;
        }
        EXPECT_EQ(ToCp1251(out), code) << "byte " << code;
    }
    iconv_close(converter);
    EXPECT_EQ(ToCp1251(L'\u2665'), '?');  // a BK heart
    EXPECT_EQ(ToCp1251(L'\u25A0'), '?');
    EXPECT_EQ(ToCp1251(L'\uFFFD'), '?');
    EXPECT_EQ(ToCp1251(L'\u00B6'), 0xB6);  // the pilcrow exists in the code page
}

// Every character below U+0500 (the look-up table's range and past its end) and
// some far beyond: the code page byte is glibc's, or '?' where it has none.
TEST(Cp1251, AgreesWithIconvForEveryCharacter) {
    iconv_t converter = iconv_open("CP1251", "WCHAR_T");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::vector<wchar_t> characters;
    for (wchar_t character = 1; character < 0x500; ++character) characters.push_back(character);
    for (const wchar_t character : {L'\u2116', L'\u20AC', L'\u2665', L'\uFFFD', static_cast<wchar_t>(0x1F600)})
        characters.push_back(character);
    for (const wchar_t character : characters) {
        wchar_t in = character;
        char out = 0;
        char* inPointer = reinterpret_cast<char*>(&in);
        char* outPointer = &out;
        std::size_t inLeft = sizeof in, outLeft = 1;
        const bool known = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(ToCp1251(character), known ? static_cast<std::uint8_t>(out) : '?')
            << "U+" << std::hex << static_cast<unsigned>(character);
    }
    iconv_close(converter);
    EXPECT_EQ(ToCp1251(static_cast<wchar_t>(-1)), '?');
}

TEST(OutputFile, Cp1251WithCrLfAndQuestionMarks) {
    TempDir dir;
    OutputFile file;
    ASSERT_TRUE(file.Open((dir / "out.lst").string()));
    file.Write(L"\u0418\u0433\u0440\u0430 \u2665\n");  // "Игра ♥"
    file.Write(L"A\n\n");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFileBytes(dir / "out.lst"), "\xC8\xE3\xF0\xE0 ?\r\nA\r\n\r\n");
}

TEST(OutputFile, WriteFailureIsReported) {
    OutputFile file;
    ASSERT_TRUE(file.Open("/dev/full"));
    file.Write(L"text\n");
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(file.Failed());
}

TEST(PrintfForms, MatchTheCLibrary) {
    std::wstring out;
    AppendOctal06(out, 0);
    out += L'|';
    AppendOctal06(out, 01000);
    out += L'|';
    AppendOctal06(out, 0200000);
    out += L'|';
    AppendOctal06(out, -1);
    out += L'|';
    AppendDecimal04(out, 7);
    out += L'|';
    AppendDecimal04(out, 12345);
    out += L'|';
    AppendDecimal04(out, -5);
    out += L'|';
    AppendDecimal(out, 3221225472ll);
    EXPECT_EQ(out, L"000000|001000|200000|37777777777|0007|12345|-005|3221225472");
}

// Every block count of four digits and every address and length of six octal
// digits (a 16-bit word and the lengths past it) as snprintf writes them, with the
// neighbours of each digit boundary.
TEST(PrintfForms, EveryFileLineNumberAsSnprintf) {
    char expected[32];
    char got[kMostNumberCharacters];
    for (std::int32_t value = -1; value <= 10001; ++value) {
        std::snprintf(expected, sizeof expected, "%04d", value);
        EXPECT_EQ(std::string(got, PutDecimal04(got, value)), expected) << value;
    }
    for (std::int32_t value = -1; value <= 01000001; value += value < 0200000 ? 1 : 61) {
        std::snprintf(expected, sizeof expected, "%06o", static_cast<unsigned>(value));
        EXPECT_EQ(std::string(got, PutOctal06(got, value)), expected) << value;
    }
    for (const std::int32_t value : {0777777, 01000000, 07777777, INT_MAX, INT_MIN}) {
        std::snprintf(expected, sizeof expected, "%06o", static_cast<unsigned>(value));
        EXPECT_EQ(std::string(got, PutOctal06(got, value)), expected) << value;
    }
}

TEST(PrintfForms, AgreeWithSnprintfAtTheExtremes) {
    for (const std::int32_t value : {0, 1, 7, 8, 9999, 10000, -1, -999, -1000, INT32_MAX, INT32_MIN}) {
        char expected[64];
        std::wstring out;
        AppendDecimal04(out, value);
        out += L'|';
        AppendOctal06(out, value);
        out += L'|';
        AppendDecimal(out, value);
        std::snprintf(expected, sizeof expected, "%04d|%06o|%d", value, static_cast<unsigned>(value), value);
        EXPECT_EQ(out, std::wstring(expected, expected + std::strlen(expected))) << value;
    }
    std::wstring out;
    AppendDecimal(out, INT64_MIN);
    EXPECT_EQ(out, L"-9223372036854775808");
}

TEST(OutputFile, LongTextsAndPreEncodedPieces) {
    TempDir dir;
    std::wstring longLine(300000, L'\u0416');  // "Ж", one code page byte each
    longLine += L"\n";
    for (const auto encoding : {OutputEncoding::Cp1251Crlf, OutputEncoding::Utf8Lf}) {
        OutputFile file;
        ASSERT_TRUE(file.Open((dir / "out").string(), encoding));
        std::string start;
        file.AppendEncoded(start, L"\u0416\u2665; ");
        file.WriteEncoded(start);
        file.Write(longLine);
        file.WriteEncoded(start);
        file.Write(L"end\n");
        ASSERT_TRUE(file.Close());
        const bool utf8 = encoding == OutputEncoding::Utf8Lf;
        const std::string letter = utf8 ? "\xD0\x96" : "\xC6";
        std::string expected = letter + (utf8 ? "\xE2\x99\xA5" : "?") + "; ";
        std::string body;
        for (int i = 0; i < 300000; ++i) body += letter;
        body += utf8 ? "\n" : "\r\n";
        EXPECT_EQ(ReadFileBytes(dir / "out"), expected + body + expected + (utf8 ? "end\n" : "end\r\n"));
    }
}

// A line put together in place may be longer than the whole buffer; what was
// pending is written first.
TEST(OutputFile, LinesPutTogetherInPlace) {
    TempDir dir;
    for (const std::size_t length : {std::size_t{10}, std::size_t{300000}}) {
        OutputFile file;
        ASSERT_TRUE(file.Open((dir / "out").string()));
        file.Write(L"first\n");
        char* const start = file.Reserve(length + 4);
        char* end = std::fill_n(start, length, 'x');
        end = file.EncodeInto(L"\u0416\n", end);
        file.Commit(end);
        file.Write(L"last\n");
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(ReadFileBytes(dir / "out"), "first\r\n" + std::string(length, 'x') + "\xC6\r\nlast\r\n") << length;
    }
}

// A name encoded into one file's buffer is copied by another file only while those
// bytes are still there and in that file's encoding.
TEST(OutputFile, TextEncodedOnceForTwoFiles) {
    TempDir dir;
    struct Case {
        OutputEncoding targetEncoding;
        bool sourceEmptiesItsBuffer;
        std::string expected;
    };
    for (const Case& c : {Case{OutputEncoding::Cp1251Crlf, false, "\xC6\r\n"},
                          Case{OutputEncoding::Cp1251Crlf, true, "\xC6\r\n"},
                          Case{OutputEncoding::Utf8Lf, false, "\xD0\x96\n"}}) {
        OutputFile source, target;
        ASSERT_TRUE(source.Open((dir / "source").string()));
        ASSERT_TRUE(target.Open((dir / "target").string(), c.targetEncoding));
        EncodedText name;
        char* out = source.Reserve(8);
        source.Commit(source.EncodeOnceInto(L"\u0416", out, name));
        // A line longer than the buffer: what was pending is written and the buffer reused.
        if (c.sourceEmptiesItsBuffer) source.Write(std::wstring(300000, L'x'));
        out = target.Reserve(8);
        out = target.EncodeOnceInto(L"\u0416", out, name);
        target.Commit(target.EncodeInto(L"\n", out));
        ASSERT_TRUE(target.Close());
        EXPECT_EQ(ReadFileBytes(dir / "target"), c.expected) << c.sourceEmptiesItsBuffer;
    }
}

TEST(HostText, NamesAreUtf8OrElseCodePage1251WithoutControls) {
    struct Case {
        std::string bytes;
        std::wstring shown;
    };
    const Case cases[] = {
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", L"\u0418\u0433\u0440\u0430"},  // "Игра" in UTF-8
        {"\xC8\xE3\xF0\xFB.img", L"\u0418\u0433\u0440\u044B.img"},                // "Игры" in CP1251
        {"\xD0\x98\xFF", L"\u0420\uFFFD\u044F"},  // one invalid byte: the whole name is CP1251
        {"a\x98" "b", L"a\uFFFD" L"b"},              // the byte CP1251 leaves out
        {"\xC0\xAF\xED\xA0\x80", L"\u0410\u0407\u043D\u00A0\u0402"},  // overlong form, surrogate
        {"x\ny\r\x1B[31m\x7F", L"x?y??[31m?"},
        {"\xC2\x85\xC2\x9B", L"??"},  // C1 controls in UTF-8
        {"\x1B\xFF", L"?\u044F"},     // and in a CP1251 name
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHostName(c.bytes), c.shown) << c.bytes;
}

TEST(HostText, PathsAreDecodedOneComponentAtATime) {
    EXPECT_EQ(DecodeHostPath("/arc/\xC8\xE3\xF0\xFB/\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0/"),
              L"/arc/\u0418\u0433\u0440\u044B/\u0418\u0433\u0440\u0430/");
    EXPECT_EQ(DecodeHostName("a/\xFF"), L"a/\u044F");  // one name: not split
    EXPECT_EQ(ShownOnConsole("\xC8/\n"), "\xD0\x98/?");
}

TEST(HostText, Utf8Encoding) {
    EXPECT_EQ(EncodeUtf8(L"\u0418\u2665\U0001F600"), "\xD0\x98\xE2\x99\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xDC80))), "\xEF\xBF\xBD");  // no lone surrogate
}

}  // namespace
}  // namespace volcat::test
