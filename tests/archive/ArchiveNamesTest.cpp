#include <gtest/gtest.h>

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
