// Host texts made into BK texts: what --show reads back of the bytes is the host
// text, and a character the BK cannot show is refused with its line.

#include "image/BkTextEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/BkCharset.h"
#include "image/BkTextDecoder.h"
#include "output/HostText.h"

namespace volcat::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Shown(BkTextEncoding encoding, const Bytes& file) {
    BkTextDecoder decoder(encoding);
    std::wstring text;
    decoder.Decode(file, text);
    decoder.Finish(text);
    return EncodeUtf8(text);
}

// Every line end as LF: what --show prints of a text.
std::string WithLf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

TEST(BkTextEncoder, ShowReadsBackTheHostText) {
    const std::vector<std::string> both = {
        "",
        "PRINT \"HELLO\"\n10 GOTO 10\n",
        "Привет, мир!\nЭто текст для БК-0010.\n",
        "CR LF\r\nand a lone CR\rand no end",
        "\n\n\tindented\n\n",
        "Смесь Latin и кириллицы: ABC абв 123 [x] @_^\n",
        "ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧ юабцдефгхийклмнопярстужвьызшэщчъ\n",
        "\xEF\xBB\xBF" "a text that starts with a byte-order mark\n",
    };
    for (const BkTextEncoding encoding : {BkTextEncoding::kBk, BkTextEncoding::kKoi7})
        for (const std::string& host : both) {
            SCOPED_TRACE(host);
            const EncodedBkText encoded = EncodeHostText(host, encoding);
            ASSERT_FALSE(encoded.Refused()) << encoded.refusal;
            std::string want = WithLf(host);
            if (want.starts_with("\xEF\xBB\xBF")) want.erase(0, 3);
            EXPECT_EQ(Shown(encoding, encoded.bytes), want);
        }
    // The graphics, the solid block and the hard sign have BK codes only.
    const std::string graphics = "┌──┐ ║▓■║ ¶♥♠♣♦ ←↑→↓ Ъ\n";
    EXPECT_EQ(Shown(BkTextEncoding::kBk, EncodeHostText(graphics, BkTextEncoding::kBk).bytes), graphics);
}

// The decoder's table serves the encoder: every code the BK shows as a character
// of its own comes back as itself.
TEST(BkTextEncoder, EveryShownCodeIsItsOwnInverse) {
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        if (code >= 0x80 && code < 0xA0) continue;  // shown as spaces
        SCOPED_TRACE(code);
        const std::string host = EncodeUtf8(std::wstring(1, DecodeBkChar(static_cast<std::uint8_t>(code))));
        EXPECT_EQ(EncodeHostText(host, BkTextEncoding::kBk).bytes, Bytes{static_cast<std::uint8_t>(code)});
    }
}

TEST(BkTextEncoder, BytesAsTheBkAndRt11KeepThem) {
    EXPECT_EQ(EncodeHostText("Мир 1\nabc\tЪ", BkTextEncoding::kBk).bytes,
              (Bytes{0355, 0311, 0322, ' ', '1', 015, 012, 'a', 'b', 'c', 011, 0377}));
    // KOI-7: a shift only where the letters change sets (digits, spaces and line
    // ends are the same in both), back to Latin before the ^Z that ends the text.
    EXPECT_EQ(EncodeHostText("Мир 1\nabc", BkTextEncoding::kKoi7).bytes,
              (Bytes{016, 0155, 0111, 0122, ' ', '1', 015, 012, 017, 'a', 'b', 'c', 032}));
    EXPECT_EQ(EncodeHostText("да\r\n", BkTextEncoding::kKoi7).bytes, (Bytes{016, 0104, 0101, 015, 012, 017, 032}));
    EXPECT_EQ(EncodeHostText("", BkTextEncoding::kKoi7).bytes, Bytes{032});
}

TEST(BkTextEncoder, RefusesWhatTheBkCannotShow) {
    struct Case {
        BkTextEncoding encoding;
        std::string host;
        std::string refusal;
    };
    const auto bk = BkTextEncoding::kBk;
    const auto koi7 = BkTextEncoding::kKoi7;
    const std::vector<Case> cases = {
        {bk, "one\ntwo\nthree €", "line 3: \"€\" (U+20AC) has no BK character"},
        {bk, "ёлка", "line 1: \"ё\" (U+0451) has no BK character"},
        {bk, "a\r\nb\r\nc\fd", "line 3: a control character (U+000C) has no BK character"},
        {bk, "a\rb\x7F", "line 2: a control character (U+007F) has no BK character"},
        {bk, std::string("nul\0", 4), "line 1: a control character (U+0000) has no BK character"},
        {bk, "smile \xF0\x9F\x98\x80", "line 1: \"\xF0\x9F\x98\x80\" (U+1F600) has no BK character"},
        {bk, "ok\n\xFF", "line 2: byte 0xFF is not UTF-8"},
        {bk, "overlong \xC0\xAF", "line 1: byte 0xC0 is not UTF-8"},
        {bk, "surrogate \xED\xA0\x80", "line 1: byte 0xED is not UTF-8"},
        {bk, "cut \xD0", "line 1: byte 0xD0 is not UTF-8"},
        {bk, "a\xEF\xBB\xBF", "line 1: \"\xEF\xBB\xBF\" (U+FEFF) has no BK character"},
        {koi7, "объект\nОБЪЯВЛЕНИЕ", "line 2: \"Ъ\" (U+042A) has no KOI-7 character"},
        {koi7, "┌", "line 1: \"┌\" (U+250C) has no KOI-7 character"},
        {koi7, "■", "line 1: \"■\" (U+25A0) has no KOI-7 character"},
        {koi7, "^Z\x1A", "line 1: a control character (U+001A) has no KOI-7 character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const EncodedBkText encoded = EncodeHostText(c.host, c.encoding);
        EXPECT_EQ(encoded.refusal, c.refusal);
        EXPECT_TRUE(encoded.bytes.empty());
    }
}

}  // namespace
}  // namespace volcat::test
