/*
 * Tests AltPro hard-disk images: reading inverted image files, parsing the partition table with
 * ReadAltproDisk, listing partitions as logical disks through CFlpAltproHdd, and the point at
 * which detection chooses AltPro. The images are built with the AltproBuilder helpers, written to
 * a temporary folder and opened again. Partitions are given as a start track, a block count and an
 * optional embedded disk.
 */
#include <gtest/gtest.h>

#include "image/ImageFile.h"
#include "listing/FormatDetector.h"
#include "readers/AltproPartitionTable.h"
#include "readers/CFlpAltproHdd.h"
#include "support/AltproBuilder.h"
#include "support/BlockZero.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// Returns the parsed table, or nothing when it is rejected; a failed open is reported but parsing
// still runs.
std::optional<AltproDisk> TableOf(const DiskBuilder& image) {
    TempDir dir;
    image.writeTo(dir / "hd.img");
    ImageFile file;
    EXPECT_TRUE(file.Open((dir / "hd.img").string()));
    return ReadAltproDisk(file);
}

TEST(InvertedImageFile, EveryByteIsUninverted) {
    TempDir dir;
    DiskBuilder(40000).byte(1, 0x01).byte(2, 0xFE).byte(3, 0xFF).text(4, "AB").byte(39999, 0x0F).writeTo(dir / "x.img");
    ImageFile file;
    // Opened inverted: each byte read is complemented, so 0x00 becomes 0xFF and 'A' (0x41) becomes
    // 0xBE.
    ASSERT_TRUE(file.Open((dir / "x.img").string(), true));
    std::array<std::uint8_t, 6> head{};
    ASSERT_EQ(file.Read(head), head.size());
    EXPECT_EQ(head, (std::array<std::uint8_t, 6>{0xFF, 0xFE, 0x01, 0x00, 0xBE, 0xBD}));
    std::array<std::uint8_t, 4> tail{};
    // Starting at 39998 in a 40000-byte file, only 2 of 4 bytes exist.
    EXPECT_EQ(file.ReadAt(39998, tail), 2u);  // past the end: a short read, inverted all the same
    EXPECT_EQ(tail[0], 0xFF);
    EXPECT_EQ(tail[1], 0xF0);
}

TEST(InvertedImageFile, DetectionSeesTheUninvertedDisk) {
    DiskBuilder disk(2048);
    Bootable(MkdosMarks(disk));
    // An MKDOS disk at track 10: with 16 sectors per track it starts at byte 10 × 16 × 512, the
    // offset given to detection below.
    const DiskBuilder image = AltproImage(false, {{10, 4, disk}});
    TempDir dir;
    image.writeTo(dir / "hd.img");
    const Detection detection = DetectFormat((dir / "hd.img").string(), 10 * 16 * 512, true);
    EXPECT_EQ(detection.osType, OS_MKDOS);
    EXPECT_TRUE(detection.bootFlag);
    // Without inversion the stored bytes match no signature.
    EXPECT_EQ(DetectFormat((dir / "hd.img").string(), 10 * 16 * 512, false).osType, OS_UNKNOWN);
}

TEST(AltproTable, GeometryAndPartitions) {
    for (const bool header : {false, true}) {
        const auto disk = TableOf(AltproImage(header, {{1, 100, std::nullopt}, {300, 2000, std::nullopt}}));
        ASSERT_TRUE(disk) << header;
        EXPECT_EQ(disk->hasHdiHeader, header);
        EXPECT_EQ(disk->sectorsPerTrack, 16);
        ASSERT_EQ(disk->partitions.size(), 2u);
        // Start block = track × 16 sectors, plus one block when the HDI header comes first: track
        // 1 gives 16 or 17, track 300 gives 4800 or 4801.
        EXPECT_EQ(disk->partitions[0].startBlock, 16 + (header ? 1 : 0));
        EXPECT_EQ(disk->partitions[1].startBlock, 300 * 16 + (header ? 1 : 0));
        EXPECT_EQ(disk->partitions[1].blocks, 2000);
    }
}

TEST(AltproTable, RejectedTables) {
    const std::vector<AltproPart> parts = {{1, 100, std::nullopt}};
    auto words = AltproTableWords({}, parts, 1);
    struct Case {
        const char* what;
        std::vector<std::uint16_t> words;
    };
    std::vector<Case> cases;
    auto changed = [&](std::size_t index, std::uint16_t value) {
        auto copy = words;
        copy[index] = value;
        return copy;
    };
    // Each case differs from an accepted table in one respect; word 249 holds the checksum.
    cases.push_back({"checksum off by one", changed(249, static_cast<std::uint16_t>(words[249] + 1))});
    cases.push_back({"no cylinders", AltproTableWords({0, 4, 16}, parts, 1)});
    cases.push_back({"no heads", AltproTableWords({200, 0, 16}, parts, 1)});
    cases.push_back({"no sectors", AltproTableWords({200, 4, 0}, parts, 1)});
    cases.push_back({"no partitions", AltproTableWords({}, {}, 0)});
    cases.push_back({"more partitions than the block holds", AltproTableWords({}, parts, 126)});
    cases.push_back({"high byte of the count is checksummed", changed(252, 0x0101)});
    for (const Case& c : cases) EXPECT_FALSE(TableOf(AltproImage(false, parts, {}, c.words))) << c.what;

    // A count of 125 passes and 126 fails; a count word of 0x0301 passes too, so its high byte
    // does not enter that limit.
    EXPECT_TRUE(TableOf(AltproImage(false, parts, {}, AltproTableWords({}, parts, 125))));
    EXPECT_TRUE(TableOf(AltproImage(false, parts, {}, AltproTableWords({}, parts, 0x0301))));
    // Cut short inside block 7, the table block is incomplete and rejected.
    EXPECT_FALSE(TableOf(AltproImage(false, parts).resize(7 * 512 + 100)));
}

TEST(AltproTable, TheHeaderAloneDecidesWhereTheTableIs) {
    // 0xA5 at byte 510 without a zero sum is no header: the table is looked for at block 7 only.
    DiskBuilder image = AltproImage(true, {{1, 100, std::nullopt}});
    // Changing byte 0 breaks the header's zero sum, so block 7 is searched, while the table was
    // written one block later, after the header.
    image.byte(0, 1);
    EXPECT_FALSE(TableOf(image));
}

TEST(AltproReader, PartitionsAreLogicalDisks) {
    std::vector<AltproPart> parts;
    for (std::uint16_t i = 0; i < 26; ++i) parts.push_back({static_cast<std::uint16_t>(1 + i), 16, std::nullopt});
    parts[1].startTrack = 0xFFFF;  // 65535 × 65535 blocks lies past 2^31: the start wraps
    // With 0xFFFF sectors per track, track t starts at block t × 65535 + 1: track 1 gives 65536,
    // track 65535 wraps negative in 32 bits.
    const auto read = ReadCatalogOf<CFlpAltproHdd>(AltproImage(true, parts, {100, 4, 0xFFFF}));
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 26u);
    // C: covers 16 blocks, 8192 bytes.
    EXPECT_EQ(read.items[0], Item(L"C:", ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 0, 16 * 512, 16, 0xFFFF + 1));
    EXPECT_EQ(read.items[1].startBlock, static_cast<std::int32_t>(0xFFFFu * 0xFFFFu + 1));
    EXPECT_LT(read.items[1].startBlock, 0);
    // Letters C: to Z: name the first 24 partitions; later ones are numbered.
    EXPECT_EQ(read.items[23].name, L"Z:");
    EXPECT_EQ(read.items[24].name, L"#25");
    EXPECT_EQ(read.items[25].name, L"#26");
}

TEST(AltproDetection, OnlyWhenNoDiskSignatureMatches) {
    TempDir dir;
    AltproImage(false, {{1, 100, std::nullopt}}).writeTo(dir / "hd.img");
    // A table with no disk signature at the start is taken for AltPro, without a boot flag.
    const Detection hd = DetectImageFile((dir / "hd.img").string());
    EXPECT_EQ(hd.osType, OS_ALTPRO_HDD);
    EXPECT_FALSE(hd.bootFlag);
    EXPECT_EQ(OsTypeName(hd.osType), L"AltPro HDD");

    DiskBuilder both = AltproImage(false, {{1, 100, std::nullopt}});
    Bootable(MicrodosFamilyMark(both)).writeTo(dir / "md.img");
    // A MicroDOS mark at the start wins over the table.
    EXPECT_EQ(DetectImageFile((dir / "md.img").string()).osType, OS_MICRODOS);
}

}  // namespace
}  // namespace volcat::test
