#include <gtest/gtest.h>

#include <memory>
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

std::unique_ptr<ArchiveContents> Read(const std::string& archive, int level = 1, const MemberLimits& limits = {}) {
    auto contents = std::make_unique<ArchiveContents>(limits);
    contents->Read(StoredBytes::InMemory(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size())),
                  level, timespec{77, 0});
    return contents;
}

TEST(ArchiveContents, MembersAreAFolderTreeInByteOrderAsUnpackingLeavesIt) {
    for (const auto kind : {ArchiveBuilder::kZip, ArchiveBuilder::kZipStored, ArchiveBuilder::kTar,
                            ArchiveBuilder::kTarGz, ArchiveBuilder::kSevenZip}) {
        const std::string archive = ArchiveBuilder(kind)
                                        .file("b.img", "first b")
                                        .file("Z/z.dsk", "z")
                                        .file("a.DSK", "a")
                                        .file("readme.txt", "not an image")
                                        .folder("EMPTY")
                                        .file("~.bkd", "sorts after letters")
                                        .file("../../up/./x.hdi", "climbed")
                                        .file("/abs/y.img", "absolute")
                                        .file("b.img", "second b")
                                        .file("inner.TAR.GZ", "an archive inside")
                                        .file("folder.img/c.img", "in a folder named like an image")
                                        .bytes();
        const auto contentsHeld = Read(archive);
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

TEST(ArchiveContents, MembersKeepTheirTimeOrTakeTheArchives) {
    const auto contentsHeld = Read(ArchiveBuilder(ArchiveBuilder::kTar).file("a.img", "a", 1234567890).bytes());
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_EQ(Member(contents, {"a.img"}).time.tv_sec, 1234567890);
}

// A zip name without the UTF-8 flag was written by DOS archivers in code page
// 866; one with the flag is UTF-8. Both come out as the same UTF-8.
TEST(ArchiveContents, ZipNamesAreCodePage866UnlessFlaggedAsUtf8) {
    const std::string utf8Name = "\xd0\x98\xd0\x93\xd0\xa0\xd0\xab/\xd0\xa2\xd0\x95\xd0\xa2\xd0\xa0\xd0\x98\xd0\xa1.dsk";
    const std::string cp866Name = "\x88\x83\x90\x9b/\x92\x85\x92\x90\x88\x91.dsk";  // ИГРЫ/ТЕТРИС.dsk
    const std::string archives[] = {ArchiveBuilder(ArchiveBuilder::kZip).file(cp866Name, "x").bytes(),
                                    ArchiveBuilder(ArchiveBuilder::kZip).utf8Names().file(utf8Name, "x").bytes()};
    for (const std::string& archive : archives)
        EXPECT_EQ(Describe(*Read(archive)),
                  (std::vector<std::string>{"\xd0\x98\xd0\x93\xd0\xa0\xd0\xab folder", utf8Name + " image"}));
    // Other archives keep names as stored: the host-name rule decodes them.
    EXPECT_EQ(Describe(*Read(ArchiveBuilder(ArchiveBuilder::kTar).file("\xc8\xc3\xd0\xc0.img", "x").bytes())),
              (std::vector<std::string>{"\xc8\xc3\xd0\xc0.img image"}));
}

TEST(ArchiveContents, LinksAreNeverFollowed) {
    const std::string archive = ArchiveBuilder(ArchiveBuilder::kTar)
                                    .file("real.img", "data")
                                    .symlink("soft.img", "real.img")
                                    .hardlink("hard.img", "real.img")
                                    .symlink("soft.zip", "x.zip")
                                    .symlink("up.img", "../../etc/passwd")
                                    .bytes();
    EXPECT_EQ(Describe(*Read(archive)),
              (std::vector<std::string>{"hard.img unreadable image", "real.img image", "soft.img unreadable image",
                                        "up.img unreadable image"}));
}

TEST(ArchiveContents, ArchivesInsideArchivesStopAtTheFourthLevel) {
    const std::string archive = ArchiveBuilder(ArchiveBuilder::kZip).file("in.zip", "x").file("a.img", "a").bytes();
    EXPECT_EQ(Describe(*Read(archive, 3)), (std::vector<std::string>{"a.img image", "in.zip archive"}));
    EXPECT_EQ(Describe(*Read(archive, 4)), (std::vector<std::string>{"a.img image"}));
}

// Small limits stand for 16 MiB in memory and 1 GiB in all.
TEST(ArchiveContents, LargeMembersSpillAndTooLargeOnesAreNotRead) {
    const MemberLimits limits{1000, 1500, 100000};
    std::string large(5000, 'L');
    large[4999] = 'E';
    const std::string archive = ArchiveBuilder(ArchiveBuilder::kZip)
                                    .file("small.img", std::string(900, 's'))
                                    .file("large.img", large)
                                    .file("second.img", std::string(900, 't'))
                                    .file("exact.img", std::string(100000, 'x'))
                                    .file("bomb.img", std::string(100001, '\0'))
                                    .file("bomb.zip", std::string(200000, '\0'))
                                    .file("after.img", "after")
                                    .bytes();
    const auto contentsHeld = Read(archive, 1, limits);
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_FALSE(contents.Fault());
    EXPECT_LT(contents.Bytes(Member(contents, {"small.img"})).descriptor, 0);
    // The second one would pass what all stores may hold in memory.
    EXPECT_GE(contents.Bytes(Member(contents, {"second.img"})).descriptor, 0);
    EXPECT_GE(contents.Bytes(Member(contents, {"large.img"})).descriptor, 0);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"large.img"})), large);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"second.img"})), std::string(900, 't'));
    EXPECT_EQ(contents.Bytes(Member(contents, {"exact.img"})).length, 100000);
    EXPECT_EQ(Member(contents, {"bomb.img"}).kind, Kind::kUnreadableImage);
    EXPECT_EQ(Member(contents, {"bomb.zip"}).kind, Kind::kUnreadableArchive);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"after.img"})), "after");
}

// A tar header that declares more than the limit: refused by its size, unread.
TEST(ArchiveContents, ADeclaredSizePastTheLimitIsNeverRead) {
    std::string archive = ArchiveBuilder(ArchiveBuilder::kTar).file("a.img", "a").file("bomb.img", "b").bytes();
    const auto header = archive.find("bomb.img");
    ASSERT_NE(header, std::string::npos);
    // The size field (octal, at 124) and the header's checksum (at 148).
    archive.replace(header + 124, 12, "77777777777");
    unsigned sum = 0;
    archive.replace(header + 148, 8, 8, ' ');
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(archive[header + i]);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    archive.replace(header + 148, 7, checksum, 7);
    const auto contentsHeld = Read(archive, 1);
    const ArchiveContents& contents = *contentsHeld;
    EXPECT_EQ(Member(contents, {"bomb.img"}).kind, Kind::kUnreadableImage);
    EXPECT_EQ(BytesOf(contents, Member(contents, {"a.img"})), "a");
}

// Damage keeps what was read before it, with libarchive's reason.
TEST(ArchiveContents, AFaultKeepsTheMembersReadBeforeIt) {
    const std::string whole = ArchiveBuilder(ArchiveBuilder::kTar)
                                  .file("a.img", std::string(3000, 'a'))
                                  .file("b.img", std::string(3000, 'b'))
                                  .bytes();
    const auto truncatedHeld = Read(whole.substr(0, 4000));
    const ArchiveContents& truncated = *truncatedHeld;
    ASSERT_TRUE(truncated.Fault());
    EXPECT_NE(truncated.Fault()->find("runcated"), std::string::npos) << *truncated.Fault();
    EXPECT_EQ(Describe(truncated), (std::vector<std::string>{"a.img image"}));

    const auto notAnArchiveHeld = Read(std::string(2000, 'x'));
    const ArchiveContents& notAnArchive = *notAnArchiveHeld;
    ASSERT_TRUE(notAnArchive.Fault());
    EXPECT_TRUE(Describe(notAnArchive).empty());

    const auto encryptedHeld = Read(ArchiveBuilder(ArchiveBuilder::kZip).encrypted().file("a.img", std::string(100, 'a')).bytes());
    const ArchiveContents& encrypted = *encryptedHeld;
    ASSERT_TRUE(encrypted.Fault());
    EXPECT_NE(encrypted.Fault()->find("assphrase"), std::string::npos) << *encrypted.Fault();
}

}  // namespace
}  // namespace volcat::test
