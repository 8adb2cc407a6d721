/*
 * Checks that AppendJsonString appends a quoted JSON string, written in UTF-8, to text that is
 * already there.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/JsonText.h"

namespace volcat::test {
namespace {

TEST(JsonText, EscapesWhatRfc8259AsksAndControlsKeepsTheRest) {
    struct Case {
        std::wstring text;
        std::string json;
    };
    const Case cases[] = {
        {L"", "\"\""},
        {L"GAME.BIN", "\"GAME.BIN\""},
        {L"say \"hi\"", "\"say \\\"hi\\\"\""},
        {L"a\\b/c", "\"a\\\\b/c\""},
        {L"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::wstring(L"\0\x01\x1F", 3), "\"\\u0000\\u0001\\u001f\""},
        {L"\x7F\x80\x9F\xA0", "\"\\u007f\\u0080\\u009f\xC2\xA0\""},
        {L"ИГРА", "\"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90\""},
        // BK graphics: box drawing and blocks, three bytes each.
        {L"\x2500\x2588\x2592", "\"\xE2\x94\x80\xE2\x96\x88\xE2\x96\x92\""},
        {L"\x1F600", "\"\xF0\x9F\x98\x80\""},
        // No Unicode scalar value: the replacement character.
        {L"\xD800", "\"\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        // A leading "x" proves the string is appended and the earlier text is kept.
        std::string out = "x";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, "x" + c.json);
    }
}

}  // namespace
}  // namespace volcat::test
