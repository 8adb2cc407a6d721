#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "image/CFlpImage.h"
#include "image/FileData.h"
#include "support/FileDataHarness.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// A file of the base reader: length bytes from block startBlock on.
CatalogItem File(std::int32_t startBlock, std::uint32_t length) {
    return Item(L"F", 0, KIND_FILE, 0, 0, 0, static_cast<std::int32_t>(length), 0, startBlock);
}

// 300 KiB of known bytes: a file of 200,000 bytes from block 2 on.
DiskBuilder LongFileImage() {
    DiskBuilder image(300 * 1024);
    return image.text(1024, Pattern(200000, 9));
}

TEST(FileData, AByteLimitStopsTheFileThere) {
    struct Case {
        std::uint64_t limit;
        FileDataResult result;
    };
    const std::vector<Case> cases = {
        {0, {0, FileDataEnd::kLimitReached}},
        {70000, {70000, FileDataEnd::kLimitReached}},
        {199999, {199999, FileDataEnd::kLimitReached}},
        {200000, {200000, FileDataEnd::kComplete}},
        {kNoLimit, {200000, FileDataEnd::kComplete}},
    };
    WithReader<CFlpImage>(LongFileImage(), [&cases](CFlpImage& reader) {
        for (const Case& c : cases) {
            const FileRead read = ReadData(reader, File(2, 200000), c.limit);
            EXPECT_EQ(read.result, c.result) << c.limit;
            EXPECT_TRUE(read.bytes == Pattern(200000, 9).substr(0, read.result.bytes)) << c.limit;
        }
    });
}

TEST(FileData, TheSinkCanStopTheReading) {
    WithReader<CFlpImage>(LongFileImage(), [](CFlpImage& reader) {
        std::uint64_t taken = 0;
        int calls = 0;
        const FileDataResult result = reader.ReadFileData(File(2, 200000), kNoLimit, [&](ByteSpan bytes) {
            taken += bytes.size();
            return ++calls < 2;
        });
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(result, (FileDataResult{taken, FileDataEnd::kSinkStopped}));
        EXPECT_LT(taken, 200000u);
    });
}

// Reads go through the image file, not the disk: a nested disk's file may start
// before the disk's own first byte, and reads nothing only before the image file's.
TEST(FileData, AStartBeforeTheImageFileReadsNothing) {
    DiskBuilder image(4096);
    image.text(0, Pattern(512, 1));
    WithReader<CFlpImage>(
        image,
        [](CFlpImage& reader) {
            EXPECT_EQ(ReadData(reader, File(-2, 512)).bytes, Pattern(512, 1));
            EXPECT_EQ(ReadData(reader, File(-3, 512)).result, (FileDataResult{0, FileDataEnd::kStartsBeforeImage}));
            EXPECT_EQ(ReadData(reader, File(-3, 0)).result, (FileDataResult{0, FileDataEnd::kComplete}));
            EXPECT_EQ(ReadData(reader, File(std::numeric_limits<std::int32_t>::min(), 512)).result,
                      (FileDataResult{0, FileDataEnd::kStartsBeforeImage}));
        },
        1024);
}

// A disk at block 4 of the image whose files count their blocks from the image's
// block 0 (a NORD logical disk inside a NORD disk): the data and the stream read
// from there, the catalogue from the disk's own block 0.
TEST(FileData, FilesCountTheirBlocksFromTheFileBlockOrigin) {
    DiskBuilder image(4096);
    image.text(4 * 512, "own block 0").text(6 * 512, Pattern(600, 4)).text(10 * 512, Pattern(600, 5));
    WithReader<CFlpImage>(
        image,
        [](CFlpImage& reader) {
            EXPECT_EQ(reader.fileBlockOrigin, 4 * 512);
            reader.fileBlockOrigin = 0;
            const CatalogItem file = File(6, 600);
            EXPECT_EQ(ReadData(reader, file).bytes, Pattern(600, 4));
            ASSERT_EQ(reader.SeekToItem(file), 1);
            reader.BeginStream(600);
            std::string streamed;
            for (std::uint8_t byte = 0; reader.ReadStreamByte(byte);) streamed += static_cast<char>(byte);
            EXPECT_EQ(streamed, Pattern(600, 4));
            ASSERT_TRUE(reader.ReadBootBlock());
            EXPECT_EQ(std::string(reader.bootBlock.begin(), reader.bootBlock.begin() + 11), "own block 0");
        },
        4 * 512);
}

TEST(FileData, TheLengthIsUnsigned32Bits) {
    WithReader<CFlpImage>(LongFileImage(), [](CFlpImage& reader) {
        const FileRead read = ReadData(reader, File(2, 0xFFFFFFFF));
        EXPECT_EQ(read.result, (FileDataResult{300 * 1024 - 1024, FileDataEnd::kImageFileEnds}));
    });
}

TEST(FileData, AReaderWithoutItsImageFileReadsNothing) {
    CFlpImage reader("/nonexistent/disk.img", 0);
    EXPECT_EQ(ReadData(reader, File(2, 10)).result, (FileDataResult{0, FileDataEnd::kImageUnreadable}));
    EXPECT_EQ(ReadData(reader, File(2, 0)).result, (FileDataResult{0, FileDataEnd::kComplete}));
    EXPECT_EQ(reader.SeekToItem(File(2, 10)), 0);
}

TEST(FileData, TheBaseReaderKnowsNoDates) {
    CFlpImage reader("/nonexistent/disk.img", 0);
    const CatalogItem file = Item(L"F", 0, KIND_FILE, 0, 0, 0, 0, 0, 0, 0x0DD2);
    EXPECT_FALSE(reader.GetFileDate(file));
    EXPECT_EQ(reader.FormatTimestamp(file), L"");
}

// The reasons are printed after "GOT of WANT bytes: ": short, lower-case, each its own.
TEST(FileData, EveryShortReasonHasItsOwnText) {
    std::set<std::string_view> texts;
    for (int end = static_cast<int>(FileDataEnd::kLimitReached); end <= static_cast<int>(FileDataEnd::kClustersRunOut);
         ++end) {
        const std::string_view text = ShortReasonText(static_cast<FileDataEnd>(end));
        EXPECT_FALSE(text.empty()) << end;
        EXPECT_LE(text.size(), 48u) << text;
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(text.front()))) << text;
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    EXPECT_EQ(ShortReasonText(FileDataEnd::kComplete), "");
}

TEST(FileData, CalendarDates) {
    EXPECT_EQ(CalendarDate(2024, 2, 29), (FileDate{2024, 2, 29}));
    EXPECT_FALSE(CalendarDate(2023, 2, 29));
    EXPECT_FALSE(CalendarDate(2023, 0, 1));
    EXPECT_FALSE(CalendarDate(2023, 1, 0));
    EXPECT_FALSE(CalendarDate(2023, 15, 1));
    EXPECT_FALSE(CalendarDate(2023, 1, 31 + 1));
    EXPECT_EQ(FormatDate({1980, 1, 2}), "1980-01-02");
    EXPECT_EQ(FormatDate({2107, 12, 31}), "2107-12-31");
}

}  // namespace
}  // namespace volcat::test
