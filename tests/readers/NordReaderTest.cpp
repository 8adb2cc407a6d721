/*
 * Tests CFlpNord catalogue reading on disks with a count word at byte 24, a place word at byte 36,
 * a variant byte at byte 10, and 24-byte entries at byte 320 or, when the place word is 2, at byte
 * 5440. Each RawMicrodosEntry holds status, directory, name, block count, start block, address and
 * length. The tables check how the reader turns these into attributes, kind, directory number and
 * length. Listing stops at the count, at an end marker, at the 160th slot of the area or at the
 * image end. A short read returns 0 but keeps the entries already complete.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "readers/CFlpNord.h"
#include "support/MicrodosCatalog.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

using namespace std::string_view_literals;

// Byte 10: '3' gives variant 30, any other value gives 20.
constexpr std::size_t kVariantByte = 012;
constexpr std::size_t kEntryCount = 030;
constexpr std::size_t kCatalogPlace = 044;
// Octal 320, where the catalogue lies by default.
constexpr std::size_t kCatalog = 0500;
// Octal 5440, where the catalogue lies when the place word is 2.
constexpr std::size_t kFarCatalog = 012500;

using RawEntry = RawMicrodosEntry;

// Exactly status 2 marks an entry bad, and an empty bad name shows as BAD. Bits 0, 2, 3 and 6
// protect; bit 4 does not. Bit 7 makes a free area in directory 1 with no other attribute. A name
// beginning with byte 0177 makes a directory, numbered by its status byte, with address and block
// count 0.
TEST(NordReader, EntryKinds) {
    struct Case {
        const char* what;
        RawEntry entry;
        CatalogItem expected;
    };
    // A file's length is its length word plus 65536 for every 128 blocks: 300 blocks give 2 *
    // 65536 + 1000 = 132072, and 0xFFFF blocks give 0x1FF * 65536 + 0xFFFE. A name starting with
    // an upper-case Latin letter and a colon is a logical disk, sized at blocks * 512, so 1600
    // blocks give 819200.
    const std::vector<Case> cases = {
        {"file in a directory", {0, 3, "GAME    .BIN", 300, 9, 01000, 1000},
         Item(L"GAME.BIN", 0, KIND_FILE, 3, 0, 01000, 132072, 300, 9)},
        {"logical disk ignores its length word", {0, 0, "A:GAMES.DSK", 1600, 40, 0, 1234},
         Item(L"A:GAMES.DSK", ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 0, 819200, 1600, 40)},
        {"Z is a drive letter", {0, 0, "Z:"}, Item(L"Z:", ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 01000, 5120, 10, 9)},
        {"lower-case letter is no drive", {0, 0, "a:GAMES"}, Item(L"a:GAMES", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"@ is no drive", {0, 0, "@:"}, Item(L"@:", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"[ is no drive", {0, 0, "[:"}, Item(L"[:", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"Cyrillic letter is no drive", {0, 0, "\341:"}, Item(L"\u0410:", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"bad logical disk", {2, 1, "C:WORK", 800},
         Item(L"C:WORK", ATTR_BAD | ATTR_LOGDISK, KIND_LOGDISK, 1, 0, 01000, 409600, 800, 9)},
        {"bad blocks with an empty name", {2, 4, ""}, Item(L"BAD", ATTR_BAD, KIND_FILE, 4, 0, 01000, 7, 10, 9)},
        {"protected by bit 0", {1, 0, "P"}, Item(L"P", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"protected by bit 2", {4, 0, "P"}, Item(L"P", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"protected by bit 3", {8, 0, "P"}, Item(L"P", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"protected by bit 6", {64, 0, "P"}, Item(L"P", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"bit 4 protects nothing", {16, 0, "P"}, Item(L"P", 0, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"only status 2 is bad", {0102, 0, ""}, Item(L"", ATTR_PROTECTED, KIND_FILE, 0, 0, 01000, 7, 10, 9)},
        {"protected logical disk", {1, 0, "B:"}, Item(L"B:", ATTR_PROTECTED | ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 01000, 5120, 10, 9)},
        {"free area lies in directory 1", {0200, 7, "OLD"}, Item(L"OLD", ATTR_FREE, KIND_FILE, 1, 0, 01000, 7, 10, 9)},
        {"free area is never protected or a disk", {0301, 0, "A:"}, Item(L"A:", ATTR_FREE, KIND_FILE, 1, 0, 01000, 7, 10, 9)},
        {"all ones but the length is a free area", {0377, 0, "", 0xFFFF, 9, 0xFFFF, 0xFFFE},
         Item(L"", ATTR_FREE, KIND_FILE, 1, 0, 0xFFFF, 0x1FFFFFE, 0xFFFF, 9)},
        {"directory numbered by status", {0310, 2, "\177GAMES", 0},
         Item(L"GAMES", ATTR_DIR, KIND_DIR, 2, 0310, 0, 7, 0, 9)},
        {"directory numbered 2 is not bad", {2, 0, "\177TWO"}, Item(L"TWO", ATTR_DIR, KIND_DIR, 0, 2, 0, 7, 0, 9)},
        {"directory named like a drive", {1, 0, "\177A:"}, Item(L"A:", ATTR_DIR, KIND_DIR, 0, 1, 0, 7, 0, 9)},
    };
    for (const Case& c : cases) {
        const CatalogRead read = ReadCatalogOf<CFlpNord>(RawCatalogue(5, {c.entry}));
        EXPECT_EQ(read.result, 1) << c.what;
        ASSERT_EQ(read.items.size(), 1u) << c.what;
        EXPECT_EQ(read.items[0], c.expected) << c.what;
    }
}

// A plain file entry.
const RawEntry kFile{0, 0, "F"};
// A free area, by status bit 7.
const RawEntry kFree{0200, 0, "R"};

TEST(NordReader, Variant30DoesNotCountFreeAreas) {
    const std::vector<RawEntry> entries = {kFree, kFree, kFile, kFile, kFile};
    DiskBuilder disk = RawCatalogue(2, entries);
    // Variant 20 counts every entry, so a count of 2 lists the two free areas and stops.
    EXPECT_EQ(ReadCatalogOf<CFlpNord>(disk).items.size(), 2u);
    disk.byte(kVariantByte, '3');
    // Variant 30 leaves free areas out of the count, so the two free areas plus two counted files
    // make four.
    EXPECT_EQ(ReadCatalogOf<CFlpNord>(disk).items.size(), 4u);
    // A directory with status bit 7 counts whatever the variant.
    EXPECT_EQ(ReadCatalogOf<CFlpNord>(RawCatalogue(1, {{0200, 0, "\177DIR", 0}, kFile})).items.size(), 1u);
}

// Reads through CFlpNord directly, not through the harness, so the public variant field can be
// inspected after ReadCatalog.
std::int32_t VariantOf(const DiskBuilder& disk) {
    TempDir dir;
    disk.writeTo(dir / "disk.img");
    CFlpNord reader((dir / "disk.img").string(), 0);
    EXPECT_EQ(reader.ReadCatalog(), 1);
    return reader.variant;
}

TEST(NordReader, VariantComesFromByte10) {
    DiskBuilder disk = RawCatalogue(0, {});
    // Byte 10 untouched gives 20, and so does '2'.
    EXPECT_EQ(VariantOf(disk), 20);
    EXPECT_EQ(VariantOf(disk.byte(kVariantByte, '2')), 20);
    EXPECT_EQ(VariantOf(disk.byte(kVariantByte, '3')), 30);
}

TEST(NordReader, EndMarkers) {
    // Status 0 with an empty name ends the list, whatever the other fields hold.
    const RawEntry zero{0, 5, "", 3};
    // Status 0377 with blocks, address and length all 0xFFFF ends the list too. A length of 0xFFFE
    // makes it a free area instead.
    const RawEntry filled{0377, 0, "XYZ", 0xFFFF, 9, 0xFFFF, 0xFFFF};
    for (const RawEntry& marker : {zero, filled}) {
        const CatalogRead read = ReadCatalogOf<CFlpNord>(RawCatalogue(100, {kFile, marker, kFile}));
        EXPECT_EQ(read.result, 1);
        // Only the kFile before the marker is listed.
        EXPECT_EQ(read.items.size(), 1u);
    }
    // A count of 0 lists nothing, even with an entry present.
    EXPECT_EQ(ReadCatalogOf<CFlpNord>(RawCatalogue(0, {kFile})).items.size(), 0u);
}

// The area holds 160 entries; the 160th stops the loop without an item.
TEST(NordReader, CatalogueAreaListsAtMost159Entries) {
    // 170 entries overfill the 160-slot area, and the count of 500 would allow them all, so the
    // limit comes from the area itself.
    const std::vector<RawEntry> entries(170, kFile);
    const CatalogRead read = ReadCatalogOf<CFlpNord>(RawCatalogue(500, entries));
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.items.size(), 159u);
    EXPECT_EQ(ReadCatalogOf<CFlpNord>(RawCatalogue(159, entries)).items.size(), 159u);
}

TEST(NordReader, FarCatalogueStartsAt5440) {
    DiskBuilder disk(512);
    // Place word 2 moves the catalogue from byte 320 to byte 5440.
    disk.word(kEntryCount, 500).word(kCatalogPlace, 2);
    // The entry at the default place must not be listed.
    PutRawEntries<RawEntry>(disk, kCatalog, {{0, 0, "DECOY"}});
    PutRawEntries(disk, kFarCatalog, std::vector<RawEntry>(160, kFile));
    // The area ends at byte 9280: a file that ends there holds the whole area.
    ASSERT_EQ(disk.size(), 9280u);
    CatalogRead read = ReadCatalogOf<CFlpNord>(disk);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 159u);
    EXPECT_EQ(read.items[0].name, L"F");
    // One byte short and the 160th entry is a short read.
    read = ReadCatalogOf<CFlpNord>(disk.resize(9279));
    // Result 0, yet the 159 listed entries all stay.
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.items.size(), 159u);
}

TEST(NordReader, FarCatalogueOfALogicalDisk) {
    constexpr std::size_t kOffset = 4 * 512;
    DiskBuilder inner(512);
    inner.word(kEntryCount, 1).word(kCatalogPlace, 2);
    // The far place is measured from the logical disk's start, so the entry lies at image byte
    // 2048 + 5440.
    PutRawEntries<RawEntry>(inner, kFarCatalog, {{0, 0, "INNER"}});
    DiskBuilder image(kOffset);
    image.embed(kOffset, inner);
    const CatalogRead read = ReadCatalogOf<CFlpNord>(image, kOffset);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].name, L"INNER");
}

TEST(NordReader, ShortImages) {
    // Block 0 short: nothing, and the variant stays unknown.
    TempDir dir;
    // 300 bytes cannot hold the 512-byte block 0, so the '3' at byte 10 is never read.
    DiskBuilder(300).byte(kVariantByte, '3').writeTo(dir / "short.img");
    CFlpNord reader((dir / "short.img").string(), 0);
    EXPECT_EQ(reader.ReadCatalog(), 0);
    EXPECT_TRUE(reader.Items().empty());
    EXPECT_EQ(reader.variant, 0);
    reader.CloseImage();
    // The image ends inside the catalogue: the complete entries stay.
    const CatalogRead read = ReadCatalogOf<CFlpNord>(RawCatalogue(20, std::vector<RawEntry>(9, kFile)));
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.items.size(), 9u);
}

}  // namespace
}  // namespace volcat::test
