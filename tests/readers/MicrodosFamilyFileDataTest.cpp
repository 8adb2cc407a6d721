#include <gtest/gtest.h>

#include "readers/CFlpAodos.h"
#include "readers/CFlpMikrodos.h"
#include "readers/CFlpMkdos.h"
#include "readers/CFlpNord.h"
#include "support/AltproBuilder.h"
#include "support/FileDataHarness.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

// Four files of the shared 24-byte entry: one of two blocks, one past 64 KiB (400
// blocks extend the length word by 3 * 64 KiB), an empty one whose start lies far
// past the image, and one the image file cuts short.
constexpr std::uint32_t kBigLength = 196608 + 1000;

DiskBuilder FourFiles() {
    DiskBuilder disk(512);
    MicrodosCatalog(disk, 4,
                    {{0, 0, L"FIRST.BIN", 10, 2, 01000, 1000},
                     {0, 0, L"BIG.DAT", 20, 400, 0, 1000},
                     {0, 0, L"EMPTY", 9999, 1, 0, 0},
                     {0, 0, L"CUT.BIN", 410, 2, 0, 1000}});
    disk.text(10 * 512, Pattern(1000, 1)).text(20 * 512, Pattern(kBigLength, 2)).text(410 * 512, Pattern(300, 3));
    return disk;
}

// The files of FourFiles read by Reader, from the disk at offset in image; a
// logical disk's files are read past its declared size, up to the image's end.
template <typename Reader>
void ExpectFourFiles(const DiskBuilder& image, std::int64_t offset, bool inverted, const std::string& what) {
    WithReader<Reader>(
        image,
        [&what](Reader& reader) {
            reader.diskSize = 1024;
            std::vector<FileRead> reads;
            for (const CatalogItem& item : reader.Items()) reads.push_back(ReadData(reader, item));
            ASSERT_EQ(reads.size(), 4u) << what;
            EXPECT_EQ(reads[0].bytes, Pattern(1000, 1)) << what;
            EXPECT_EQ(reads[0].result, (FileDataResult{1000, FileDataEnd::kComplete})) << what;
            EXPECT_TRUE(reads[1].bytes == Pattern(kBigLength, 2)) << what;
            EXPECT_EQ(reads[1].result, (FileDataResult{kBigLength, FileDataEnd::kComplete})) << what;
            EXPECT_EQ(reads[2].result, (FileDataResult{0, FileDataEnd::kComplete})) << what;
            EXPECT_EQ(reads[3].bytes, Pattern(300, 3)) << what;
            EXPECT_EQ(reads[3].result, (FileDataResult{300, FileDataEnd::kImageFileEnds})) << what;
        },
        offset, inverted);
}

template <typename Reader>
void ExpectFourFilesEverywhere(const std::string& format) {
    const DiskBuilder disk = FourFiles();
    ExpectFourFiles<Reader>(disk, 0, false, format + " image");

    DiskBuilder nested(8192);
    nested.fill(0, 8192, 0xAA).embed(8192, disk);
    ExpectFourFiles<Reader>(nested, 8192, false, format + " logical disk");

    // Partition C: starts at track 2 of 16 sectors, every byte stored inverted.
    const DiskBuilder hardDisk = AltproImage(true, {{2, 500, disk}});
    ExpectFourFiles<Reader>(hardDisk, (1 + 2 * 16) * 512, true, format + " AltPro partition");
}

TEST(MicrodosFamilyFileData, DataLiesFromTheStartBlockOn) {
    ExpectFourFilesEverywhere<CFlpMikrodos>("MicroDOS");
    ExpectFourFilesEverywhere<CFlpMkdos>("MKDOS");
    ExpectFourFilesEverywhere<CFlpAodos>("AO-DOS");
    ExpectFourFilesEverywhere<CFlpNord>("NORD");
}

}  // namespace
}  // namespace volcat::test
