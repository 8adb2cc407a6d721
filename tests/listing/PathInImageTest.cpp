#include "listing/PathInImage.h"

#include <gtest/gtest.h>

namespace volcat::test {
namespace {

TEST(PathInImage, EmptyComponentsAreLeftOut) {
    const struct {
        std::wstring typed, normal;
    } cases[] = {
        {L"", L"/"}, {L"/", L"/"}, {L"//", L"/"}, {L"/A", L"/A"}, {L"/A/", L"/A"},
        {L"//A//B/", L"/A/B"}, {L"A/B", L"/A/B"}, {L"/F:/FOCAL/E.DOC", L"/F:/FOCAL/E.DOC"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalPathInImage(c.typed), c.normal) << c.typed.size();
}

// Latin and Cyrillic letters, Ё included, in either case; nothing else changes.
TEST(PathInImage, LettersMatchInAnyCaseOnlyWhereAsked) {
    const struct {
        std::wstring a, b;
        bool same;
    } cases[] = {
        {L"/games/tetris.bin", L"/GAMES/TETRIS.BIN", true},
        {L"/игры/ёлка", L"/ИГРЫ/ЁЛКА", true},
        {L"/Яя", L"/яЯ", true},
        {L"/A.TXT", L"/A.TX", false},
        {L"/[", L"/{", false},  // one apart in ASCII as "A" and "a" are not
        {L"/@", L"/`", false},
        {L"/\u044F", L"/\u040F", false},  // я and Џ are 0x40 apart, not letters of one pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameName(c.a, c.b, true), c.same) << c.b.size();
        EXPECT_EQ(SameName(c.a, c.b, false), c.a == c.b);
    }
    EXPECT_TRUE(NamesMatchInAnyCase(OS_RT11));
    EXPECT_TRUE(NamesMatchInAnyCase(OS_ANDOS));
    EXPECT_FALSE(NamesMatchInAnyCase(OS_MKDOS));
}

}  // namespace
}  // namespace volcat::test
