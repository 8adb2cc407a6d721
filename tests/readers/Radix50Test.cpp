/*
 * Pins down the RADIX-50 codec: DecodeRadix50 turns each 16-bit word into three characters, and
 * EncodeRadix50 fills a caller's words and answers whether the text fit. Each word is c1*1600 +
 * c2*40 + c3, with the codes read through Radix50Alphabet.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "readers/Radix50.h"

namespace volcat::test {
namespace {

TEST(Radix50, DecodesWordsThreeCharactersEach) {
    struct Case {
        std::vector<std::uint16_t> words;
        std::wstring text;
    };
    // Worked case: "V05" is 22*1600 + 30*40 + 35 = 36435, which is 0107123. Words from 64000 up
    // have a first code of 40 or more, which the expectations take modulo 40: 0177777 is 65535 =
    // 40*1600 + 38*40 + 15, so it decodes to space, 8, O.
    const std::vector<Case> cases = {
        {{}, L""},
        {{0}, L"   "},
        {{1}, L"  A"},
        {{050}, L" A "},       // 40
        {{03100}, L"A  "},     // 1600
        {{033}, L"  $"},       // 27
        {{034}, L"  ."},       // 28
        {{035}, L"   "},       // 29 is a space, not "%"
        {{036}, L"  0"},       // 30
        {{047}, L"  9"},       // 39
        {{0107123}, L"V05"},
        {{0023747, 0}, L"FOO   "},
        {{0016003}, L"DSK"},
        {{0174777}, L"999"},   // the highest valid word
        {{0175000}, L"   "},   // 64000: first character wraps to code 0
        {{0177777}, L" 8O"},
        {{0075131, 0062000, 0075273}, L"SWAP  SYS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeRadix50(c.words), c.text) << "first word " << (c.words.empty() ? -1 : c.words[0]);
    }
}

TEST(Radix50, EncodesThreeCharactersAWordPaddedWithSpaces) {
    struct Case {
        std::wstring text;
        std::size_t words;
        std::vector<std::uint16_t> encoded;
    };
    const std::vector<Case> cases = {
        {L"", 1, {0}},
        {L"A", 1, {03100}},
        {L"V05", 1, {0107123}},
        {L"$.0", 1, {0126476}},
        {L"999", 1, {0174777}},
        {L"FOO", 2, {0023747, 0}},
        {L"SWAP  SYS", 3, {0075131, 0062000, 0075273}},
        {L"A B", 1, {03102}},
    };
    for (const Case& c : cases) {
        // Words start as 0177777 so that any word the encoder leaves unwritten shows up; short
        // text must be padded with code 0, as "FOO" in two words shows.
        std::vector<std::uint16_t> words(c.words, 0177777);
        ASSERT_TRUE(EncodeRadix50(c.text, words)) << c.encoded[0];
        EXPECT_EQ(words, c.encoded);
        // Decoding also gives back the padding spaces, so only the text's own length is compared.
        EXPECT_EQ(DecodeRadix50(words).substr(0, c.text.size()), c.text);
    }
}

TEST(Radix50, RefusesTextTheWordsCannotHold) {
    for (const std::wstring_view text : {L"ABCD", L"abc", L"A%", L"\x0416", L"A-B", L"A\tB"}) {
        std::array<std::uint16_t, 1> words = {0177777};
        EXPECT_FALSE(EncodeRadix50(text, words)) << text.size();
        // A refused text must leave the words as they were.
        EXPECT_EQ(words[0], 0177777);
    }
}

TEST(Radix50, AlphabetHasFortyCodes) {
    ASSERT_EQ(Radix50Alphabet.size(), 40u);
    EXPECT_EQ(Radix50Alphabet[0], L' ');
    EXPECT_EQ(Radix50Alphabet[26], L'Z');
    EXPECT_EQ(Radix50Alphabet[29], L' ');
    EXPECT_EQ(Radix50Alphabet[30], L'0');
}

}  // namespace
}  // namespace volcat::test
