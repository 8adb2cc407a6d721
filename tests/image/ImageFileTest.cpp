#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <span>

#include "image/ImageFile.h"
#include "support/DiskBuilder.h"
#include "support/TempDir.h"

namespace volcat::test {
namespace {

std::uint8_t FirstByte(ImageFile& file) {
    std::array<std::uint8_t, 1> byte{};
    EXPECT_EQ(file.ReadAt(0, byte), 1u);
    return byte[0];
}

TEST(ImageFile, ReadsAcrossTheReadAheadAndStopsAtTheEnd) {
    TempDir dir;
    DiskBuilder disk(100000);
    for (std::size_t i = 0; i < disk.size(); i += 997) disk.byte(i, static_cast<std::uint8_t>(i / 997));
    disk.writeTo(dir / "x.img");
    ImageFile file;
    ASSERT_TRUE(file.Open((dir / "x.img").string()));
    EXPECT_EQ(file.Length(), 100000);
    std::vector<std::uint8_t> all(120000, 0xEE);
    EXPECT_EQ(file.Seek(0), 0);
    EXPECT_EQ(file.Read(all), 100000u);
    EXPECT_TRUE(std::equal(disk.bytes().begin(), disk.bytes().end(), all.begin()));
    EXPECT_EQ(file.Position(), 100000);
    EXPECT_EQ(file.Seek(-1), 100000);  // a negative position does not land
    EXPECT_EQ(file.Seek(5000000), 5000000);
    EXPECT_EQ(file.Read(all), 0u);
}

// A long read takes what the read-ahead holds and reads the rest from the file
// itself, un-inverted all the same.
TEST(ImageFile, LongReadsPastTheReadAheadAreUninvertedToo) {
    TempDir dir;
    DiskBuilder disk(100000);
    for (std::size_t i = 0; i < disk.size(); ++i) disk.byte(i, static_cast<std::uint8_t>(i * 13 + i / 256));
    disk.writeTo(dir / "x.img");
    for (const bool inverted : {false, true}) {
        ImageFile file;
        ASSERT_TRUE(file.Open((dir / "x.img").string(), inverted));
        std::array<std::uint8_t, 16> head{};
        ASSERT_EQ(file.ReadAt(0, head), head.size());
        std::vector<std::uint8_t> longRead(70000);
        ASSERT_EQ(file.ReadAt(100, longRead), longRead.size());
        std::vector<std::uint8_t> tail(40000);
        EXPECT_EQ(file.ReadAt(70000, tail), 30000u);
        for (std::size_t i = 0; i < longRead.size(); ++i) {
            const auto expected = static_cast<std::uint8_t>(disk.bytes()[100 + i] ^ (inverted ? 0xFF : 0));
            ASSERT_EQ(longRead[i], expected) << inverted << " at " << 100 + i;
        }
        for (std::size_t i = 0; i < 30000; ++i)
            ASSERT_EQ(tail[i], static_cast<std::uint8_t>(disk.bytes()[70000 + i] ^ (inverted ? 0xFF : 0))) << inverted;
    }
}

TEST(ImageFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ImageFile file;
    EXPECT_FALSE(file.Open(dir.path().string()));
    EXPECT_FALSE(file.Open((dir / "missing.img").string()));
    EXPECT_FALSE(file.IsOpen());
}

// Inside a reuse scope a closed file is set aside and the next open of the same
// path takes it back; outside one every open reads the file afresh.
TEST(ImageFile, ReuseScopeKeepsTheFileForTheSamePathOnly) {
    TempDir dir;
    const std::string path = (dir / "a.img").string();
    DiskBuilder(4096).byte(0, 0x11).writeTo(path);
    DiskBuilder(4096).byte(0, 0x22).writeTo(dir / "b.img");
    {
        const ImageFile::ReuseScope scope;
        ImageFile first;
        ASSERT_TRUE(first.Open(path));
        EXPECT_EQ(FirstByte(first), 0x11);
        first.Close();
        DiskBuilder(4096).byte(0, 0x33).writeTo(dir / "a.img.new");
        std::filesystem::rename(dir / "a.img.new", path);  // a new file under the old name
        ImageFile again;
        ASSERT_TRUE(again.Open(path));
        EXPECT_EQ(FirstByte(again), 0x11);  // the descriptor set aside: the file as it was
        again.Close();
        ImageFile other;
        ASSERT_TRUE(other.Open((dir / "b.img").string()));
        EXPECT_EQ(FirstByte(other), 0x22);
    }
    ImageFile fresh;
    ASSERT_TRUE(fresh.Open(path));
    EXPECT_EQ(FirstByte(fresh), 0x33);
}

TEST(ImageFile, ReusedFileIsReadWithTheNewOpenersInversion) {
    TempDir dir;
    const std::string path = (dir / "a.img").string();
    DiskBuilder(4096).byte(0, 0x0F).writeTo(path);
    const ImageFile::ReuseScope scope;
    ImageFile plain;
    ASSERT_TRUE(plain.Open(path));
    EXPECT_EQ(FirstByte(plain), 0x0F);
    plain.Close();
    ImageFile inverted;
    ASSERT_TRUE(inverted.Open(path, true));
    EXPECT_EQ(FirstByte(inverted), 0xF0);
    inverted.Close();
    ImageFile plainAgain;
    ASSERT_TRUE(plainAgain.Open(path));
    EXPECT_EQ(FirstByte(plainAgain), 0x0F);
}

// An image inside an archive is read from its bytes, in memory or in a range of
// another file, whatever host file its path might name; inverted all the same,
// past the read-ahead too.
TEST(ImageFile, StandInBytesAreReadInsteadOfAnyHostFile) {
    TempDir dir;
    const std::string path = (dir / "GAMES.zip.img").string();
    DiskBuilder(4096).byte(0, 0x77).writeTo(path);
    DiskBuilder member(70000);
    for (std::size_t i = 0; i < member.size(); ++i) member.byte(i, static_cast<std::uint8_t>(i * 7 + i / 300));
    // The spill file holds the member after 100 bytes of another.
    std::string spilled(100, '\x55');
    spilled.append(member.bytes().begin(), member.bytes().end());
    WriteFileBytes(dir / "spill", spilled);
    const int spill = ::open((dir / "spill").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spill, 0);
    const StoredBytes stores[] = {StoredBytes::InMemory(member.bytes()),
                                  StoredBytes::InFile(spill, 100, static_cast<std::int64_t>(member.size()))};
    for (const StoredBytes& bytes : stores) {
        for (const bool inverted : {false, true}) {
            const ImageFile::ReuseScope scope;
            const ImageFile::StandIn standIn(path, bytes);
            ImageFile file;
            ASSERT_TRUE(file.Open(path, inverted));
            EXPECT_EQ(file.Length(), 70000);
            std::vector<std::uint8_t> all(80000);
            EXPECT_EQ(file.ReadAt(0, std::span(all).first(10)), 10u);
            EXPECT_EQ(file.ReadAt(5, all), 69995u);
            for (std::size_t i = 0; i < 69995; ++i)
                ASSERT_EQ(all[i], static_cast<std::uint8_t>(member.bytes()[5 + i] ^ (inverted ? 0xFF : 0))) << i;
            file.Close();
            ASSERT_TRUE(file.Open(path));
            EXPECT_EQ(FirstByte(file), member.bytes()[0]);
        }
    }
    ::close(spill);
    ImageFile host;
    ASSERT_TRUE(host.Open(path));
    EXPECT_EQ(FirstByte(host), 0x77);
}

}  // namespace
}  // namespace volcat::test
