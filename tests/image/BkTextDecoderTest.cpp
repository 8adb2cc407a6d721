/*
 * Tests BkTextDecoder, which turns the bytes of a BK file into wide text under one of two
 * encodings, kBk or kKoi7. Decode may be called on successive pieces of a file, and Finish settles
 * whatever is still held back at the end. Results are compared in UTF-8 through EncodeUtf8. One
 * shared table of cases covers line ends, NUL padding, control codes and KOI-7 shifts, and it is
 * run once on whole files and again on every two-piece split.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/BkTextDecoder.h"
#include "output/HostText.h"

namespace volcat::test {
namespace {

using namespace std::string_literals;

// A view into the string's own bytes, valid only while the string lives.
ByteSpan Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text of a whole file, in UTF-8.
std::string Decoded(BkTextEncoding encoding, const std::string& file) {
    // Decodes the file as a single piece; Finish must follow, because a CR or NUL at the very end
    // is held until then.
    BkTextDecoder decoder(encoding);
    std::wstring text;
    decoder.Decode(Bytes(file), text);
    decoder.Finish(text);
    return EncodeUtf8(text);
}

struct TextCase {
    const char* what;
    BkTextEncoding encoding;
    std::string file;
    std::string text;
};

const std::vector<TextCase>& Cases() {
    using enum BkTextEncoding;
    // Built once and shared by both tests.
    static const std::vector<TextCase> cases = {
        {"KOI-8 Cyrillic and BK graphics", kBk, "\xF0\xD2\xC9\xD7\xC5\xD4 \xA0\xA2\xBF\x7F!\n", "Привет ¶♥▓■!\n"},
        {"CR LF and a lone CR end lines", kBk, "A\r\nB\rC\n\nD\r", "A\nB\nC\n\nD\n"},
        {"CR CR LF is an empty line", kBk, "A\r\r\nB", "A\n\nB"},
        {"a tab stays, other controls are shown as spaces", kBk, "A\tB\002C\003D\033E\x85", "A\tB C D E "},
        {"a NUL inside ends a line, NULs at the end are padding", kBk, "LINE1\0LINE2\0\0\0"s,
         "LINE1\nLINE2\n"},
        {"two NULs inside are an empty line", kBk, "A\0\0B"s, "A\n\nB"},
        {"padding after a line end adds nothing", kBk, "A\r\n\0\0"s, "A\n"},
        {"only padding is no text", kBk, std::string(4, '\0'), ""},
        {"a last line without its end keeps none", kBk, "A\nB", "A\nB"},
        {"KOI-7: SO shifts 0100..0176 to Cyrillic until SI", kKoi7, "ABC\016pRIWET `a~ 12\017XYZ\r\n",
         "ABCПривет ЮАЧ 12XYZ\n"},
        {"KOI-7: the shift holds across lines", kKoi7, "\016AB\r\nCD\017AB\n", "аб\nцдAB\n"},
        {"KOI-7: codes past 0177 are the BK's KOI-8, shifted or not", kKoi7, "\xF0\xC1\x0E\xF0\x41\x0F\x94",
         "ПаПа "},
        {"KOI-7: ^Z ends the text", kKoi7, "END\r\n\032MORE\r\n", "END\n"},
        {"KOI-7: zero padding ends the text", kKoi7, "LAST\r\n\0\0\0\0"s, "LAST\n"},
        {"KOI-7: a lone CR and a tab", kKoi7, "A\rB\tC", "A\nB\tC"},
        {"KOI-7: SO and SI are not shown, the BK codes are", kKoi7, "\016\017\177\033", "■ "},
    };
    return cases;
}

TEST(BkTextDecoder, DecodesFilesAsTheirDisksKeepText) {
    for (const TextCase& c : Cases()) EXPECT_EQ(Decoded(c.encoding, c.file), c.text) << c.what;
}

// A file comes in pieces of any size: a CR, a NUL or a shift at a piece's end
// carries into the next.
TEST(BkTextDecoder, PiecesGiveTheTextOfTheWhole) {
    for (const TextCase& c : Cases()) {
        // Cuts run from 0 to the file's length inclusive, so an empty first or second piece is
        // also tried.
        for (std::size_t cut = 0; cut <= c.file.size(); ++cut) {
            BkTextDecoder decoder(c.encoding);
            std::wstring text;
            // The two pieces together are exactly the file, so the text must match the whole-file
            // result.
            decoder.Decode(Bytes(c.file).first(cut), text);
            decoder.Decode(Bytes(c.file).subspan(cut), text);
            decoder.Finish(text);
            EXPECT_EQ(EncodeUtf8(text), c.text) << c.what << ", cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace volcat::test
