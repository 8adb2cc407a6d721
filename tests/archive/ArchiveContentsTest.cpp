#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "archive/ArchiveContents.h"
#include "support/ArchiveBuilder.h"

namespace volcat::test {
namespace {

using Kind = ArchiveContents::Kind;

// The tree as lines "path kind", each folder's entries in the order they are kept.
void Describe(const ArchiveContents& contents, const ArchiveContents::Node& folder, const std::string& path,
              std::vector<std::string>& lines) {
    for (const auto& [name, index] : folder.entries) {
        const ArchiveContents::Node& node = contents.At(index);
        const char* kinds[] = {"folder", "image", "unreadable image", "archive", "unreadable archive"};
        lines.push_back(path + name + " " + kinds[static_cast<int>(node.kind)]);
        if (node.kind == Kind::kFolder) Describe(contents, node, path + name + "/", lines);
    }
}

std::vector<std::string> Describe(const ArchiveContents& contents) {
    std::vector<std::string> lines;
    Describe(contents, contents.Root(), "", lines);
    return lines;
}

const ArchiveContents::Node& Member(const ArchiveContents& contents, const std::vector<std::string>& path) {
    const ArchiveContents::Node* node = &contents.Root();
    for (const std::string& name : path) node = &contents.At(node->entries.at(name));
    return *node;
}

std::string BytesOf(const ArchiveContents& contents, const ArchiveContents::Node& node) {
    const StoredBytes bytes = contents.Bytes(node);
    std::string out(static_cast<std::size_t>(bytes.length), '\0');
    EXPECT_EQ(bytes.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())), out.size());
    return out;
}

std::unique_ptr<ArchiveContents> Read(const std::string& archive, int level = 1, const MemberLimits& limits = {},
                                      const std::string& name = "a.zip") {
    auto contents = std::make_unique<ArchiveContents>(limits);
    contents->Read(StoredBytes::InMemory(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size())),
                  name, level, timespec{77, 0});
    return contents;
}

ArchiveMember File(const std::string& path, const std::string& bytes) {
    return {path, ArchiveMember::Type::kFile, bytes};
}

TEST(ArchiveContents, MembersAreAFolderTreeInByteOrderAsUnpackingLeavesIt) {
    const std::vector<ArchiveMember> members = {
        File("b.img", "first b"),
        File("Z/z.dsk", "z"),
        File("a.DSK", "a"),
        File("readme.txt", "not an image"),
        {"EMPTY", ArchiveMember::Type::kFolder},
        File("~.bkd", "sorts after letters"),
        File("../../up/./x.hdi", "climbed"),
        File("/abs/y.img", "absolute"),
        File("b.img", "second b"),
        File("inner.TAR.GZ", "an archive inside"),
        File("folder.img/c.img", "in a folder named like an image"),
    };
    for (const ArchiveKind& archiveKind : AllArchiveKinds()) {
        const std::string& kind = archiveKind.name;
        const auto contentsHeld = Read(PackArchive(archiveKind, members));
        const ArchiveContents& contents = *contentsHeld;
        EXPECT_FALSE(contents.Fault()) << kind << ": " << contents.Fault().value_or("");
        EXPECT_EQ(Describe(contents), (std::vector<std::string>{
                                          "EMPTY folder",
                                          "Z folder",
                                          "Z/z.dsk image",
                                          "a.DSK image",
                                          "abs folder",
                                          "abs/y.img image",
                                          "b.img image",
                                          "folder.img folder",
                                          "folder.img/c.img image",
                                          "inner.TAR.GZ archive",
                                          "up folder",
                                          "up/x.hdi image",
                                          "~.bkd image",
                                      }))
            << kind;
        // A name that repeats is its last copy.
        EXPECT_EQ(BytesOf(contents, Member(contents, {"b.img"})), "second b") << kind;
        EXPECT_EQ(BytesOf(contents, Member(contents, {"up", "x.hdi"})), "climbed") << kind;
    }
}

// Unpacking could not make a path longer than PATH_MAX: such a member is left out.
TEST(ArchiveContents, PathsLongerThanAHostPathAreLeftOut) {
    std::string deepest;
    for (int i = 0; i < 2045; ++i) deepest += "a/";
    const auto contentsHeld = Read(PackArchive(
        AllArchiveKinds()[3], {File(deepest + "x.img", "fits in 4095 bytes"), File(deepest + "xy.img", "one byte too long")}));
    const std::vector<std::string> lines = Describe(*contentsHeld);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), deepest + "x.img image");
}

TEST(ArchiveContents, MembersKeepTheirTimeOrTakeTheArchives) {
    ArchiveMember untimed = File("b.img", "b");
    untimed.timed = false;
    // 7z may leave a member's time out; tar and zip always hold one.
    const auto contentsHeld = Read(PackArchive(AllArchiveKinds()[2], {File("a.img", "a"), untimed}));
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_EQ(Member(contents, {"a.img"}).time.tv_sec, kMemberTime);
    EXPECT_EQ(Member(contents, {"b.img"}).time.tv_sec, 77);
}

// A zip name without the UTF-8 flag was written by DOS archivers in code page
// 866; one with the flag is UTF-8. Both come out as the same UTF-8.
TEST(ArchiveContents, ZipNamesAreCodePage866UnlessFlaggedAsUtf8) {
    const std::string utf8Name = "\xd0\x98\xd0\x93\xd0\xa0\xd0\xab/\xd0\xa2\xd0\x95\xd0\xa2\xd0\xa0\xd0\x98\xd0\xa1.dsk";
    const std::string cp866Name = "\x88\x83\x90\x9b/\x92\x85\x92\x90\x88\x91.dsk";  // ИГРЫ/ТЕТРИС.dsk
    const std::string archives[] = {HandZip({{cp866Name, "x", false}}), HandZip({{utf8Name, "x", true}})};
    for (const std::string& archive : archives)
        EXPECT_EQ(Describe(*Read(archive)),
                  (std::vector<std::string>{"\xd0\x98\xd0\x93\xd0\xa0\xd0\xab folder", utf8Name + " image"}));
    // Other archives keep names as stored: the host-name rule decodes them.
    EXPECT_EQ(Describe(*Read(UstarHeader("\xc8\xc3\xd0\xc0.img", 1) + "x" + std::string(511 + 1024, '\0'))),
              (std::vector<std::string>{"\xc8\xc3\xd0\xc0.img image"}));
}

// A tar header that makes name a hard link to target.
std::string HardLinkHeader(const std::string& name, const std::string& target) {
    std::string header = UstarHeader(name, 0);
    header[156] = '1';
    header.replace(157, target.size(), target);
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, checksum, 7);
    return header;
}

TEST(ArchiveContents, LinksAreNeverFollowed) {
    const std::string archive =
        HardLinkHeader("hard.img", "real.img") +
        PackArchive(AllArchiveKinds()[3], {File("real.img", "data"),
                                           {"soft.img", ArchiveMember::Type::kSymlink, {}, "real.img"},
                                           {"soft.zip", ArchiveMember::Type::kSymlink, {}, "x.zip"},
                                           {"up.img", ArchiveMember::Type::kSymlink, {}, "../../etc/passwd"},
                                           {"fifo.img", ArchiveMember::Type::kFifo}});
    EXPECT_EQ(Describe(*Read(archive)),
              (std::vector<std::string>{"fifo.img unreadable image", "hard.img unreadable image", "real.img image",
                                        "soft.img unreadable image", "up.img unreadable image"}));
}

TEST(ArchiveContents, ArchivesInsideArchivesStopAtTheFourthLevel) {
    const std::string archive = PackArchive(ZipDeflated(), {File("in.zip", "x"), File("a.img", "a")});
    EXPECT_EQ(Describe(*Read(archive, 3)), (std::vector<std::string>{"a.img image", "in.zip archive"}));
    EXPECT_EQ(Describe(*Read(archive, 4)), (std::vector<std::string>{"a.img image"}));
}

// Small limits stand for 16 MiB in memory and 1 GiB in all.
TEST(ArchiveContents, LargeMembersSpillAndTooLargeOnesAreNotRead) {
    const MemberLimits limits{1000, 1500, 100000};
    std::string large(5000, 'L');
    large[4999] = 'E';
    // Zero blocks are spilled as holes: in the middle, across block bounds, at the end.
    const std::string sparse = "head" + std::string(9000, '\0') + "middle" + std::string(4096 * 3, '\0');
    const std::string archive = PackArchive(ZipDeflated(), {File("small.img", std::string(900, 's')),
                                                            File("large.img", large),
                                                            File("second.img", std::string(900, 't')),
                                                            File("exact.img", std::string(100000, 'x')),
                                                            File("bomb.img", std::string(100001, '\0')),
                                                            File("bomb.zip", std::string(200000, '\0')),
                                                            File("after.img", "after"),
                                                            File("sparse.img", sparse)});
    const auto contentsHeld = Read(archive, 1, limits);
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_FALSE(contents.Fault());
    EXPECT_LT(contents.Bytes(Member(contents, {"small.img"})).descriptor, 0);
    // The second one would pass what all stores may hold in memory.
    EXPECT_GE(contents.Bytes(Member(contents, {"second.img"})).descriptor, 0);
    EXPECT_GE(contents.Bytes(Member(contents, {"large.img"})).descriptor, 0);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"large.img"})), large);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"second.img"})), std::string(900, 't'));
    EXPECT_EQ(BytesOf(contents, Member(contents, {"sparse.img"})), sparse);
    EXPECT_EQ(contents.Bytes(Member(contents, {"exact.img"})).length, 100000);
    EXPECT_EQ(Member(contents, {"bomb.img"}).kind, Kind::kUnreadableImage);
    EXPECT_EQ(Member(contents, {"bomb.zip"}).kind, Kind::kUnreadableArchive);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"after.img"})), "after");
}

// A tar.gz of a million empty names is a few megabytes: the names kept are bounded,
// and the members past the bound end the archive as a fault does.
TEST(ArchiveContents, MembersPastTheBoundEndTheArchive) {
    MemberLimits limits;
    limits.keptMembers = 5;
    const std::string archive = PackArchive(TarGz(), {File("a.img", "a"), File("d/b.img", "b"), File("d/c.img", "c"),
                                                      File("e/f.img", "f"), File("g.img", "g")});
    const auto contentsHeld = Read(archive, 1, limits);
    const ArchiveContents& contents = *contentsHeld;
    ASSERT_TRUE(contents.Fault());
    EXPECT_EQ(*contents.Fault(), "more than 5 members");
    EXPECT_EQ(Describe(contents), (std::vector<std::string>{"a.img image", "d folder", "d/b.img image", "d/c.img image"}));
}

// A zip bomb's declared size past 1 GiB: refused by its size, never inflated.
TEST(ArchiveContents, ADeclaredSizePastTheLimitIsNeverRead) {
    const auto contentsHeld = Read(HandZip({{"a.img", "a"}, {"bomb.img", "", false, 0x80000000u}, {"b.img", "b"}}));
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_FALSE(contents.Fault()) << *contents.Fault();
    EXPECT_EQ(Member(contents, {"bomb.img"}).kind, Kind::kUnreadableImage);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"a.img"})), "a");
    EXPECT_EQ(BytesOf(contents, Member(contents, {"b.img"})), "b");
}

// Damage keeps what was read before it, with libarchive's reason.
TEST(ArchiveContents, AFaultKeepsTheMembersReadBeforeIt) {
    const std::string whole =
        PackArchive(AllArchiveKinds()[3], {File("a.img", std::string(3000, 'a')), File("b.img", std::string(3000, 'b'))});
    const auto truncatedHeld = Read(whole.substr(0, 4000));
    const ArchiveContents& truncated = *truncatedHeld;
    ASSERT_TRUE(truncated.Fault());
    EXPECT_NE(truncated.Fault()->find("runcated"), std::string::npos) << *truncated.Fault();
    EXPECT_EQ(Describe(truncated), (std::vector<std::string>{"a.img image"}));

    const auto notAnArchiveHeld = Read(std::string(2000, 'x'));
    const ArchiveContents& notAnArchive = *notAnArchiveHeld;
    ASSERT_TRUE(notAnArchive.Fault());
    EXPECT_TRUE(Describe(notAnArchive).empty());

    // A zip's members stand alone: an encrypted one is a member that cannot be read.
    const auto encryptedHeld = Read(PackArchive(ZipDeflated(), {File("a.img", std::string(100, 'a'))}, "secret"));
    const ArchiveContents& encrypted = *encryptedHeld;
    ASSERT_EQ(encrypted.DamagedMembers().size(), 1u);
    EXPECT_TRUE(encrypted.DamagedMembers()[0].starts_with("a.img: ")) << encrypted.DamagedMembers()[0];
    EXPECT_NE(encrypted.DamagedMembers()[0].find("assphrase"), std::string::npos) << encrypted.DamagedMembers()[0];
}

// Info-ZIP on Linux stores UTF-8 names without the flag; its Unicode Path field
// names the member in UTF-8 whatever the stored name is.
TEST(ArchiveContents, ZipNamesAreUtf8WhereValidAndTheUnicodePathFieldWins) {
    const std::string games = "\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b";  // Игры
    const std::string disk = "\xd0\x94\xd0\xb8\xd1\x81\xd0\xba.dsk";  // Диск.dsk
    const struct {
        const char* what;
        HandZipEntry entry;
    } cases[] = {
        {"UTF-8 without the flag", {games + "/" + disk, "x"}},
        {"CP866 with a Unicode Path", {"\x88\xa3\xe0\xeb/\x84\xa8\xe1\xaa.dsk", "x", false, 0, games + "/" + disk}},
        {"ASCII with a Unicode Path", {"IGRY/DISK.DSK", "x", false, 0, games + "/" + disk}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(*Read(HandZip({c.entry}))), (std::vector<std::string>{games + " folder", games + "/" + disk + " image"}))
            << c.what;
}

// Text that deflates to about half its size, so that damage lands inside the data.
std::string Letters(std::size_t size, unsigned seed) {
    std::string text(size, ' ');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

// A zip is read through its central directory: a member whose data is damaged is
// named with libarchive's reason, the members after it are read all the same.
TEST(ArchiveContents, ADamagedZipMemberIsNamedAndTheOthersAreRead) {
    for (const ArchiveKind* kind : {&AllArchiveKinds()[0], &ZipDeflated()}) {
        SCOPED_TRACE(kind->name);
        const std::string a = Letters(20000, 1), b = Letters(20000, 2), c = Letters(20000, 3);
        const auto contentsHeld =
            Read(DamageZipMember(PackArchive(*kind, {File("A.img", a), File("d/B.img", b), File("C.img", c)}), "d/B.img"));
        const ArchiveContents& contents = *contentsHeld;
        EXPECT_FALSE(contents.Fault()) << *contents.Fault();
        EXPECT_EQ(Describe(contents), (std::vector<std::string>{"A.img image", "C.img image"}));
        EXPECT_EQ(BytesOf(contents, Member(contents, {"C.img"})), c);
        ASSERT_EQ(contents.DamagedMembers().size(), 1u);
        EXPECT_TRUE(contents.DamagedMembers()[0].starts_with("d/B.img: ")) << contents.DamagedMembers()[0];
        EXPECT_GT(contents.DamagedMembers()[0].size(), std::string("d/B.img: ").size());
    }
}

// Some of libarchive's reasons end in a line feed, which would end the line early.
TEST(ArchiveContents, AReasonHasNoLineFeed) {
    const auto contentsHeld = Read(HandZip({{"a.img", "a"}, {"short.img", "", false, 10}, {"b.img", "b"}}));
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_EQ(contents.DamagedMembers(),
              (std::vector<std::string>{"short.img: ZIP uncompressed data is wrong size (read 0, expected 10)"}));
    EXPECT_EQ(Describe(contents), (std::vector<std::string>{"a.img image", "b.img image"}));
}

// One image compressed alone is an archive holding that image under the name
// without the suffix, whatever name the compressor kept.
TEST(ArchiveContents, ACompressedImageHoldsTheImageNamedWithoutTheSuffix) {
    const std::string image = Letters(5000, 4);
    for (const auto& [filter, suffix] : {std::pair{"gzip", ".gz"}, {"bzip2", ".bz2"}, {"xz", ".xz"}, {"zstd", ".Zst"}}) {
        SCOPED_TRACE(filter);
        const std::string packed = PackArchive({filter, suffix, "raw", filter, ""}, {File("other.name", image)});
        const auto contentsHeld = Read(packed, 1, {}, std::string("GAME.DSK") + suffix);
        const ArchiveContents& contents = *contentsHeld;
        EXPECT_FALSE(contents.Fault()) << *contents.Fault();
        EXPECT_EQ(Describe(contents), (std::vector<std::string>{"GAME.DSK image"}));
        EXPECT_EQ(BytesOf(contents, Member(contents, {"GAME.DSK"})), image);
    }
    // Bytes that no compressor made are no compressed image.
    const auto plainHeld = Read(image, 1, {}, "game.dsk.gz");
    ASSERT_TRUE(plainHeld->Fault());
    EXPECT_TRUE(Describe(*plainHeld).empty());
}

TEST(ArchiveContents, ArchivesPastTheFourthLevelAreNamedAsLeftOut) {
    const std::string archive = PackArchive(ZipDeflated(), {File("d/in.zip", "x"), File("a.img", "a"), File("g.dsk.gz", "x")});
    EXPECT_TRUE(Read(archive, 3)->LeftOutArchives().empty());
    EXPECT_EQ(Read(archive, 4)->LeftOutArchives(), (std::vector<std::string>{"d/in.zip", "g.dsk.gz"}));
}

}  // namespace
}  // namespace volcat::test
