/*
 * Tests CFlpRT11 on volumes built block by block: a home block at byte 512, whose words at 0722,
 * 0724 and 0726 can place the directory, and two-block directory segments found from block 6
 * through their next-segment links. Write lays out a segment header, 14-byte entries and their
 * extra bytes. The reader's start blocks run on from the segment's data block by the blocks of
 * each earlier entry, free ones included. The tests cover status bits, chain loops, entries
 * running past a segment, truncated images, 32-bit wrap of the running block number, date words,
 * file data at an offset and, when present, sample volumes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "readers/CFlpRT11.h"
#include "support/FileDataHarness.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kHome = 512;
// With this version word the home block's placement words apply; with any other value the
// directory stays at block 6.
constexpr std::uint16_t kV05 = 0107123;

constexpr std::uint16_t kTentative = 0400;
constexpr std::uint16_t kEmpty = 01000;
constexpr std::uint16_t kPermanent = 02000;
constexpr std::uint16_t kEnd = 04000;
constexpr std::uint16_t kProtected = 0100000;

// The job byte ends up in bits 24 to 31 of the item's timestamp and the channel byte in bits 16 to
// 23, above the date word.
struct Entry {
    std::uint16_t status = kPermanent;
    std::string name;
    std::string type;
    std::uint16_t blocks = 0;
    std::uint16_t date = 0;
    std::uint8_t job = 0;      // entry byte 10
    std::uint8_t channel = 0;  // entry byte 11
};

// block is the segment's first disk block. next is the number of the following segment, with 0
// ending the chain. dataStart is the first block of the segment's files. endMarker decides whether
// a kEnd entry follows the entries.
struct Segment {
    std::size_t block = 6;
    std::uint16_t next = 0;
    std::uint16_t dataStart = 0;
    std::uint16_t extraBytes = 0;
    std::vector<Entry> entries;
    bool endMarker = true;
};

// The extra bytes after each entry are 0377: a reader that did not skip them would
// take them for an end-of-segment status.
DiskBuilder& Write(DiskBuilder& disk, const Segment& segment) {
    // Header words: next segment at byte 2, extra bytes per entry at 6, data block at 8. Entries
    // begin at byte 10.
    std::size_t at = segment.block * kBlock;
    disk.word(at + 2, segment.next).word(at + 6, segment.extraBytes).word(at + 8, segment.dataStart);
    at += 10;
    for (const Entry& e : segment.entries) {
        // The name takes six RAD50 characters in two words, the type three in one word.
        disk.word(at, e.status).radix50(at + 2, e.name, 2).radix50(at + 6, e.type, 1).word(at + 8, e.blocks);
        disk.byte(at + 10, e.job).byte(at + 11, e.channel).word(at + 12, e.date);
        disk.fill(at + 14, segment.extraBytes, 0377);
        at += 14 + segment.extraBytes;
    }
    // The marker is written as a whole 14-byte entry: status kEnd followed by 12 zero bytes.
    if (segment.endMarker) disk.word(at, kEnd).fill(at + 2, 12, 0);
    return disk;
}

DiskBuilder& HomeBlock(DiskBuilder& disk, std::uint16_t version, std::uint16_t clusterWord, std::uint16_t dirWord) {
    // Bytes 0722, 0724 and 0726 of the home block, in octal.
    return disk.word(kHome + 0722, clusterWord).word(kHome + 0724, dirWord).word(kHome + 0726, version);
}

std::vector<std::wstring> Names(const std::vector<CatalogItem>& items) {
    std::vector<std::wstring> names;
    for (const CatalogItem& item : items) names.push_back(item.name);
    return names;
}

TEST(RT11Reader, ReadsTheSegmentChain) {
    DiskBuilder disk(16 * kBlock);
    // Segment 1 at block 6 links to segment 2, which lies at block 8. Its files start at block 20,
    // and each entry is followed by 2 extra bytes.
    Write(disk, {6, 2, 20, 2,
                 {{kPermanent, "SWAP", "SYS", 27, 0x0DD2, 0x12, 0x34},
                  {kEmpty, "", "", 5},
                  {kPermanent, "FOO", "DSK", 800},
                  {kPermanent | kTentative | kProtected, "PROT", "TXT", 1, 0xFFFF, 0377, 0}}});
    // The second segment's files start at its own data block, not where the first one's ended.
    Write(disk, {8, 0, 1000, 0,
                 {{kPermanent, "ABC", "", 3}, {kEmpty, "OLD", "DSK", 4}, {kPermanent, "A1 B", "X", 2, 0x0DD2}}});
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(disk);
    EXPECT_EQ(read.result, 1);
    // Start blocks accumulate: 20, then 20 + 27 = 47, then 52, then 852. Job 0x12, channel 0x34
    // and date 0x0DD2 give 0x12340DD2. DSK entries list as logical disks even when empty. An empty
    // entry lists unnamed with ATTR_FREE.
    const std::vector<CatalogItem> expected = {
        Item(L"SWAP.SYS", 0, KIND_FILE, 0, 0, 0, 13824, 27, 20, 0x12340DD2),
        Item(L"", ATTR_FREE, KIND_FILE, 0, 0, 0, 2560, 5, 47),
        Item(L"FOO.DSK", ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 0, 409600, 800, 52),
        Item(L"PROT.TXT", ATTR_PROTECTED | ATTR_TENTATIVE, KIND_FILE, 0, 0, 0, 512, 1, 852,
             static_cast<std::int32_t>(0xFF00FFFFu)),
        Item(L"ABC", 0, KIND_FILE, 0, 0, 0, 1536, 3, 1000),
        Item(L"OLD.DSK", ATTR_FREE | ATTR_LOGDISK, KIND_LOGDISK, 0, 0, 0, 2048, 4, 1003),
        Item(L"A1 B.X", 0, KIND_FILE, 0, 0, 0, 1024, 2, 1007, 0x0DD2),
    };
    EXPECT_EQ(read.items, expected);
}

TEST(RT11Reader, HomeBlockPlacesTheDirectory) {
    struct Case {
        const char* what;
        std::uint16_t version, clusterWord, dirWord;
        std::vector<std::wstring> names;
    };
    // Under V05, the low byte of the word at 0722 gives the first segment's number and the low
    // byte of 0724 the directory's first block. Segment n lies at that block + 2 * (n - 1): 0x0302
    // and 0x010A give segment 2 at block 10, which is block 12. A first segment of 0 lists
    // nothing.
    const std::vector<Case> cases = {
        {"no version word", 0, 0x0302, 0x010A, {L"B6"}},
        {"another version", kV05 + 1, 2, 10, {L"B6"}},
        {"V05 at the usual place", kV05, 1, 6, {L"B6"}},
        {"V05 takes the low bytes", kV05, 0x0302, 0x010A, {L"B12"}},  // segment 2 of a directory at block 10
        {"V05 with first segment 0", kV05, 0x0100, 6, {}},
    };
    for (const Case& c : cases) {
        DiskBuilder disk(16 * kBlock);
        HomeBlock(disk, c.version, c.clusterWord, c.dirWord);
        // Each block holds one segment with one file named after that block, so the name listed
        // shows where the reader looked.
        for (const std::size_t block : {6, 10, 12})
            Write(disk, {block, 0, 0, 0, {{kPermanent, "B" + std::to_string(block), "", 1}}});
        const CatalogRead read = ReadCatalogOf<CFlpRT11>(disk);
        EXPECT_EQ(read.result, 1) << c.what;
        EXPECT_EQ(Names(read.items), c.names) << c.what;
    }
}

TEST(RT11Reader, ChainBackToASegmentAlreadyReadEnds) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> links;  // nextSegment of segments 1, 2, ...
        std::vector<std::wstring> names;
    };
    const std::vector<Case> cases = {
        {"to itself", {1}, {L"S1"}},
        {"back to the first", {2, 1}, {L"S1", L"S2"}},
        {"back to the middle", {2, 3, 2}, {L"S1", L"S2", L"S3"}},
    };
    for (const Case& c : cases) {
        DiskBuilder disk(16 * kBlock);
        for (std::size_t k = 1; k <= c.links.size(); ++k)
            Write(disk, {6 + 2 * (k - 1), c.links[k - 1], 0, 0, {{kPermanent, "S" + std::to_string(k), "", 1}}});
        const CatalogRead read = ReadCatalogOf<CFlpRT11>(disk);
        EXPECT_EQ(read.result, 1) << c.what;
        EXPECT_EQ(Names(read.items), c.names) << c.what;
    }
}

TEST(RT11Reader, EntriesRunOnPastTheSegmentUntilAMarkerOrTheEnd) {
    // 100 entries fill more than the segment's two blocks.
    const std::size_t entriesEnd = 6 * kBlock + 10 + 100 * 14;
    struct Case {
        const char* what;
        bool endMarker;
        std::size_t fileSize;
        int result;
        std::size_t items;
    };
    // Without a marker, reaching the image end gives result 0. A marker cut to 10 of its 14 bytes
    // also gives 0. An image one byte short of the last entry drops that entry. A header or home
    // block cut short lists nothing.
    const std::vector<Case> cases = {
        {"marker after the two blocks", true, 16 * kBlock, 1, 100},
        {"no marker, file ends mid-entry", false, entriesEnd + 7, 0, 100},
        {"no marker, file ends after an entry", false, entriesEnd, 0, 100},
        {"marker cut short", true, entriesEnd + 10, 0, 100},
        {"entry cut short", true, entriesEnd - 1, 0, 99},
        {"segment header cut short", true, 6 * kBlock + 6, 0, 0},
        {"home block cut short", true, kHome + 500, 0, 0},
    };
    for (const Case& c : cases) {
        Segment segment{6, 0, 30, 0, {}, c.endMarker};
        for (int i = 0; i < 100; ++i) segment.entries.push_back({kPermanent, "F" + std::to_string(i), "", 2});
        DiskBuilder disk(16 * kBlock);
        Write(disk, segment).resize(c.fileSize);
        const CatalogRead read = ReadCatalogOf<CFlpRT11>(disk);
        EXPECT_EQ(read.result, c.result) << c.what;
        ASSERT_EQ(read.items.size(), c.items) << c.what;
        if (c.items == 0) continue;
        const CatalogItem& last = read.items.back();
        EXPECT_EQ(last.name, L"F" + std::to_wstring(c.items - 1)) << c.what;
        // Each file takes 2 blocks from block 30, so file i starts at 30 + 2 * i.
        EXPECT_EQ(last.startBlock, static_cast<std::int32_t>(30 + 2 * (c.items - 1))) << c.what;
    }
}

// 32770 files of 65535 blocks carry the block number past 2^31.
DiskBuilder FilesPast2To31Blocks() {
    Segment segment{6, 0, 0, 0, {}, true};
    // The data block is 0, so entry i starts at block i * 65535.
    segment.entries.assign(32770, Entry{kPermanent, "BIG", "", 65535});
    DiskBuilder disk;
    Write(disk, segment);
    return disk;
}

TEST(RT11Reader, RunningBlockNumberKeepsItsLow32Bits) {
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(FilesPast2To31Blocks());
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.items.size(), 32770u);
    // 32768 * 65535 = 2147450880 is just under 2^31 = 2147483648. The next entry, at 2147516415,
    // is above it, and only its low 32 bits are kept, as a negative int32.
    EXPECT_EQ(read.items[32768].startBlock, 2147450880);
    EXPECT_EQ(read.items[32769].startBlock, static_cast<std::int32_t>(32769u * 65535u));
    // 65535 * 512 = 33553920 still fits the length.
    EXPECT_EQ(read.items[32769].length, 65535 * 512);
}

TEST(RT11FileData, AFileStartingPast2To31BlocksLiesBeforeTheImage) {
    WithReader<CFlpRT11>(FilesPast2To31Blocks(), [](CFlpRT11& reader) {
        ASSERT_EQ(reader.Items().size(), 32770u);
        // Block 2147450880 lies a terabyte into the file; the next start wraps below 0.
        EXPECT_EQ(ReadData(reader, reader.Items()[32768]).result, (FileDataResult{0, FileDataEnd::kImageFileEnds}));
        // A start block below zero is reported as kStartsBeforeImage.
        EXPECT_EQ(ReadData(reader, reader.Items()[32769]).result,
                  (FileDataResult{0, FileDataEnd::kStartsBeforeImage}));
    });
}

TEST(RT11FileData, FilesLieInDirectoryOrderFromTheSegmentsDataBlock) {
    DiskBuilder disk(16 * kBlock);
    // From data block 14: A takes blocks 14 and 15, the empty entry 16 to 18, B block 19, and C
    // blocks 20 to 23.
    Write(disk, {6, 0, 14, 0,
                 {{kPermanent, "A", "SAV", 2}, {kEmpty, "", "", 3}, {kPermanent, "B", "TXT", 1},
                  {kPermanent, "C", "DAT", 4}}});
    disk.text(14 * kBlock, Pattern(2 * kBlock, 1)).text(19 * kBlock, Pattern(kBlock, 2));
    disk.text(20 * kBlock, Pattern(700, 3));  // the image ends inside file C
    // The same volume as the image and as a logical disk behind 10 blocks of another.
    for (const std::size_t offset : {0, 5120}) {
        DiskBuilder image(offset);
        // The bytes before the volume are filled with 0xE5.
        image.fill(0, offset, 0xE5).embed(offset, disk);
        const std::vector<FileRead> reads = ReadFilesOf<CFlpRT11>(image, static_cast<std::int64_t>(offset));
        // Four reads: the one for the empty entry is not checked.
        ASSERT_EQ(reads.size(), 4u);
        EXPECT_EQ(reads[0].bytes, Pattern(2 * kBlock, 1)) << offset;
        EXPECT_TRUE(reads[0].result.Complete()) << offset;
        EXPECT_EQ(reads[2].bytes, Pattern(kBlock, 2)) << offset;
        EXPECT_TRUE(reads[2].result.Complete()) << offset;
        EXPECT_EQ(reads[3].bytes, Pattern(700, 3)) << offset;
        EXPECT_EQ(reads[3].result, (FileDataResult{700, FileDataEnd::kImageFileEnds})) << offset;
    }
}

TEST(RT11FileData, DatesOfTheDateWord) {
    struct Case {
        std::int32_t timestamp;
        const wchar_t* text;  // empty: no date
    };
    // Age in bits 14..15, month in 10..13, day in 5..9, year - 1972 - 32 * age in 0..4.
    const auto word = [](int age, int month, int day, int year) {
        return age << 14 | month << 10 | day << 5 | (year - 1972 - 32 * age);
    };
    // 0x0DD2 is month 3, day 14 and year bits 18, giving 1972 + 18 = 1990. Age 1 in 0x4DD2 adds
    // 32, giving 2022, and age 3 in 0xCDD2 adds 96, giving 2086. An impossible date, such as 29
    // February 1999, 31 June, day 0, month 0 or 13, or word 0, gives an empty text.
    const std::vector<Case> cases = {
        {0x0DD2, L"1990-03-14"},
        {0x4DD2, L"2022-03-14"},
        {0xCDD2, L"2086-03-14"},
        {word(0, 1, 1, 1972), L"1972-01-01"},
        {word(3, 12, 31, 2099), L"2099-12-31"},
        {word(0, 2, 29, 2000), L"2000-02-29"},
        {word(0, 2, 29, 1999), L""},
        {word(1, 2, 29, 2004), L"2004-02-29"},
        {word(0, 6, 31, 1990), L""},
        {word(0, 6, 0, 1990), L""},
        {word(0, 0, 6, 1990), L""},
        {word(0, 13, 6, 1990), L""},
        {0, L""},
        // The job and channel bytes kept above the date word are no part of it.
        {0x12340DD2, L"1990-03-14"},
        {static_cast<std::int32_t>(0xFF000DD2u), L"1990-03-14"},
    };
    // The reader is never opened; FormatTimestamp and GetFileDate work from the item alone.
    CFlpRT11 reader("/nonexistent/disk.img", 0);
    for (const Case& c : cases) {
        const CatalogItem item = Item(L"F", 0, KIND_FILE, 0, 0, 0, 0, 0, 0, c.timestamp);
        EXPECT_EQ(reader.FormatTimestamp(item), c.text) << std::hex << c.timestamp;
    }
    EXPECT_EQ(reader.GetFileDate(Item(L"F", 0, KIND_FILE, 0, 0, 0, 0, 0, 0, 0x0DD2)), (FileDate{1990, 3, 14}));
}

TEST(RT11Reader, OverlappingSegmentsCannotMultiplyTheEntries) {
    // Every segment lacks a marker of its own, so each one reads on through all the
    // segments after it up to the marker at the end of the file. Read naively, a
    // hundred segments would list some 370,000 entries from a 100 KiB file.
    constexpr std::size_t kSegments = 100;
    // 207 blocks, 105984 bytes: segments at blocks 6 to 204 plus one block more.
    DiskBuilder disk((6 + 2 * kSegments + 1) * kBlock);
    for (std::size_t k = 1; k <= kSegments; ++k) {
        const auto next = static_cast<std::uint16_t>(k < kSegments ? k + 1 : 0);
        // The segments are linked 1 to 2 up to 100, each without entries or marker, so each reads
        // the bytes that follow as entries.
        Write(disk, {6 + 2 * (k - 1), next, 0, 0, {}, false});
    }
    // Each status word in the final 64 bytes is 0xFFFF, which has the kEnd bit 04000 set.
    disk.fill(disk.size() - 64, 64, 0377);
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(disk);
    EXPECT_EQ(read.result, 0);
    // At most one item for every 14 bytes of the file, 7570. The first segment's run alone, from
    // byte 3082 up to the 0377 bytes, covers about 7345 entries.
    EXPECT_LE(read.items.size(), disk.size() / 14);
    EXPECT_GT(read.items.size(), 7000u);  // the first segment's run is all there
}

TEST(RT11Reader, MissingFileListsNothing) {
    CFlpRT11 missing("/nonexistent/disk.img", 0);
    // fileOpen is already 0 right after constructing on a missing path.
    EXPECT_EQ(missing.fileOpen, 0);
    EXPECT_EQ(missing.ReadCatalog(), 0);
    EXPECT_TRUE(missing.Items().empty());
}

TEST(RT11Reader, ReadsALogicalDiskAtItsOffset) {
    DiskBuilder inner(16 * kBlock);
    HomeBlock(inner, kV05, 1, 6);
    Write(inner, {6, 0, 14, 0, {{kPermanent, "INNER", "SAV", 3}}});
    DiskBuilder outer(40 * kBlock);
    Write(outer, {6, 0, 14, 0, {{kPermanent, "OUTER", "SAV", 3}}});
    outer.embed(20 * kBlock, inner);
    // The outer volume lists OUTER at its own block 6. Reading at offset 10240 lists only INNER,
    // so the home block and directory blocks are counted from the offset.
    const CatalogRead read = ReadCatalogOf<CFlpRT11>(outer, 20 * kBlock);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(Names(read.items), std::vector<std::wstring>{L"INNER.SAV"});
}

// Real PDP-11 volumes: rt11v4_1.img is a BK RT-11 system disk, various.dsk a
// UKNC test floppy whose boot block says "?BOOT-U-No boot on volume".
TEST(RT11Reader, ListsRealVolumes) {
    struct Case {
        const char* file;
        std::size_t count;
        CatalogItem first;
        CatalogItem last;
    };
    const std::vector<Case> cases = {
        {"rt11v4_1.img", 85, Item(L"SWAP.SYS", ATTR_PROTECTED, KIND_FILE, 0, 0, 0, 27 * 512, 27, 14, 0x01000516),
         Item(L"", ATTR_FREE, KIND_FILE, 0, 0, 0, 17 * 512, 17, 1583, 0x33FB)},
        {"various.dsk", 25, Item(L"TS.SAV", 0, KIND_FILE, 0, 0, 0, 40 * 512, 40, 14, 0),
         Item(L"", ATTR_FREE, KIND_FILE, 0, 0, 0, 580 * 512, 580, 220, 0x0877)},
    };
    // A missing sample skips the test only after the other samples have been checked.
    bool missing = false;
    for (const Case& c : cases) {
        const std::filesystem::path path = std::filesystem::path(VOLCAT_SAMPLES) / c.file;
        if (!std::filesystem::exists(path)) {
            missing = true;
            continue;
        }
        CFlpRT11 reader(path.string(), 0);
        // diskSize is set from the file size, so the check that the last file ends at the volume's
        // last block has a size to compare against.
        reader.diskSize = static_cast<std::int64_t>(std::filesystem::file_size(path));
        EXPECT_EQ(reader.ReadCatalog(), 1) << c.file;
        const std::vector<CatalogItem>& items = reader.Items();
        ASSERT_EQ(items.size(), c.count) << c.file;
        EXPECT_EQ(items.front(), c.first) << c.file;
        EXPECT_EQ(items.back(), c.last) << c.file;
        // The files tile the volume from the first data block to its last block.
        for (std::size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i].startBlock, items[i - 1].startBlock + items[i - 1].blockCount) << c.file << " " << i;
        EXPECT_EQ((items.back().startBlock + items.back().blockCount) * std::int64_t{512}, reader.diskSize) << c.file;
    }
    if (missing) GTEST_SKIP() << "a sample volume is not there";
}

TEST(RT11Reader, RealVolumeSpansTwoSegments) {
    const std::filesystem::path path = std::filesystem::path(VOLCAT_SAMPLES) / "rt11v4_1.img";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
    CFlpRT11 reader(path.string(), 0);
    ASSERT_EQ(reader.ReadCatalog(), 1);
    const std::vector<std::wstring> names = Names(reader.Items());
    // The last file of segment 1 and the first of segment 2; PIP.SAV is not protected.
    ASSERT_EQ(names.size(), 85u);
    EXPECT_EQ(names[71], L"LZ.SAV");
    EXPECT_EQ(names[72], L"EXAMPL.LZS");
    // Segment 2's data begins at block 1464.
    EXPECT_EQ(reader.Items()[72].startBlock, 1464);
    EXPECT_EQ(reader.Items()[23].name, L"PIP.SAV");
    EXPECT_EQ(reader.Items()[23].attributes, 0);
}

}  // namespace
}  // namespace volcat::test
