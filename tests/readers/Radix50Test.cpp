#include <gtest/gtest.h>

#include <vector>

#include "readers/Radix50.h"

namespace volcat::test {
namespace {

TEST(Radix50, DecodesWordsThreeCharactersEach) {
    struct Case {
        std::vector<std::uint16_t> words;
        std::wstring text;
    };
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

TEST(Radix50, AlphabetHasFortyCodes) {
    ASSERT_EQ(Radix50Alphabet.size(), 40u);
    EXPECT_EQ(Radix50Alphabet[0], L' ');
    EXPECT_EQ(Radix50Alphabet[26], L'Z');
    EXPECT_EQ(Radix50Alphabet[29], L' ');
    EXPECT_EQ(Radix50Alphabet[30], L'0');
}

}  // namespace
}  // namespace volcat::test
