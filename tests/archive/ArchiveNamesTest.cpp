#include <gtest/gtest.h>

#include <string>

#include "archive/ArchiveNames.h"

namespace volcat::test {
namespace {

TEST(ArchiveNames, ArchivesAreKnownByTheLowerCasedEndOfTheirNames) {
    const struct {
        const char* name;
        bool archive;
    } cases[] = {
        {"GAMES.zip", true},    {"GAMES.ZIP", true},    {"a.7z", true},         {"a.RaR", true},
        {"a.tar", true},        {"a.tar.gz", true},     {"a.TGZ", true},        {"a.tar.bz2", true},
        {"a.tar.xz", true},     {"a.Tar.Zst", true},    {".zip", true},         {"a.gz", false},
        {"a.bz2", false},       {"a.xz", false},        {"a.zst", false},       {"a.zip.bak", false},
        {"zip", false},         {"a.dsk", false},       {"a.tar.lz", false},    {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsArchiveName(c.name), c.archive) << c.name;
}

// One image compressed alone is an archive of that image; other compressed files
// are not.
TEST(ArchiveNames, ACompressedImageIsAnArchiveOfTheImageNamedWithoutTheSuffix) {
    const struct {
        const char* name;
        const char* member;  // empty: no compressed image
    } cases[] = {
        {"game.dsk.gz", "game.dsk"}, {"GAME.DSK.GZ", "GAME.DSK"}, {"a.img.bz2", "a.img"},
        {"a.bkd.xz", "a.bkd"},       {"a.hdi.Zst", "a.hdi"},      {"a.tar.gz", ""},
        {"notes.txt.gz", ""},        {"a.gz", ""},                 {".dsk.gz", ".dsk"},
        {"a.dsk.lz", ""},            {"a.dsk.gz.bak", ""},         {"a.dsk", ""},
    };
    for (const auto& c : cases) {
        const bool compressed = *c.member != '\0';
        EXPECT_EQ(IsCompressedImageName(c.name), compressed) << c.name;
        EXPECT_EQ(IsArchiveName(c.name), compressed || std::string(c.name) == "a.tar.gz") << c.name;
        if (compressed) {
            EXPECT_EQ(CompressedImageMemberName(c.name), c.member) << c.name;
        }
    }
}

// Info-ZIP on Linux stores UTF-8 names without the flag; DOS archivers stored
// code page 866. Valid UTF-8 with a byte past ASCII is taken as UTF-8.
TEST(ArchiveNames, AZipNameIsUtf8WhereItIsValidUtf8AndCodePage866Elsewhere) {
    const struct {
        std::string stored;
        std::string shown;
    } cases[] = {
        {"\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b.dsk", "\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b.dsk"},  // Игры.dsk in UTF-8
        {"\x88\xa3\xe0\xeb.dsk", "\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b.dsk"},                      // Игры.dsk in CP866
        {"GAME.DSK", "GAME.DSK"},
        // Box drawing, Ё and the no-break space at the end of the code page.
        {"\xb0\xc4\xdb\xf0\xff", "\xe2\x96\x91\xe2\x94\x80\xe2\x96\x88\xd0\x81\xc2\xa0"},
        // A UTF-8 lead byte (0xE0) without its continuation bytes: CP866 "ры".
        {"\xe0\xeb.dsk", "\xd1\x80\xd1\x8b.dsk"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipNameAsUtf8(c.stored), c.shown) << c.stored;
}

TEST(ArchiveNames, NamesThatClimbOrMeanNothingLoseThoseComponents) {
    using Path = std::vector<std::string>;
    const struct {
        const char* name;
        Path path;
    } cases[] = {
        {"GAMES/A.DSK", {"GAMES", "A.DSK"}},
        {"../x.img", {"x.img"}},
        {"../../up/../x.img", {"up", "x.img"}},
        {"/abs/x.img", {"abs", "x.img"}},
        {"a//./b/", {"a", "b"}},
        {"./", {}},
        {"..", {}},
        {"", {}},
        {"...", {"..."}},
        {"a\\b.img", {"a\\b.img"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeMemberPath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace volcat::test
