/*
 * Checks format detection on small images written to a temporary file. Each signature case builds
 * marks into a disk of a given size, then checks the detected OS type. The table also fixes which
 * mark wins when several are present: AO-DOS and NORD over MKDOS, and a FAT12 label other than
 * ANDOS or DX-DOS over RT-11 and CSIDOS3 marks. The remaining tests cover the boot flag, the image
 * length at nested offsets and past 2 GiB, and the names printed for known and unknown types.
 */
#include <gtest/gtest.h>

#include <functional>

#include "listing/FormatDetector.h"
#include "support/BlockZero.h"
#include "support/TempDir.h"

namespace volcat::test {
namespace {

// DetectFormat takes a path and reads the file itself, so the builder's bytes go to a real file
// first; the offset is where the disk starts inside that file.
Detection Detect(const DiskBuilder& disk, std::int64_t offset = 0) {
    TempDir dir;
    disk.writeTo(dir / "x.img");
    return DetectFormat((dir / "x.img").string(), offset);
}

// The what text names the case in failure messages, and build writes its marks before the disk is
// cut to size.
struct Case {
    const char* what;
    std::function<void(DiskBuilder&)> build;
    std::size_t size;
    OsType expected;
};

TEST(FormatDetector, SignaturesAndTheirOrder) {
    const std::vector<Case> cases = {
        {"MicroDOS", [](DiskBuilder& d) { MicrodosFamilyMark(d); }, 2048, OS_MICRODOS},
        {"MKDOS", [](DiskBuilder& d) { MkdosMarks(d); }, 2048, OS_MKDOS},
        {"AO-DOS by name wins over MKDOS", [](DiskBuilder& d) { AodosMarks(MkdosMarks(d)); }, 2048, OS_AODOS},
        {"AO-DOS by byte 032 and word 0400", [](DiskBuilder& d) { MkdosMarks(d).byte(4, 032).word(6, 0400); }, 2048,
         OS_AODOS},
        {"AO-DOS by byte 032 and word 01000", [](DiskBuilder& d) { MkdosMarks(d).byte(4, 032).word(6, 01000); },
         2048, OS_AODOS},
        {"byte 032 with another word is MKDOS", [](DiskBuilder& d) { MkdosMarks(d).byte(4, 032).word(6, 0402); },
         2048, OS_MKDOS},
        {"NORD wins over MKDOS", [](DiskBuilder& d) { NordMarks(MkdosMarks(d)); }, 2048, OS_NORD},
        {"ANDOS", [](DiskBuilder& d) { FatBootSector(d, "ANDOS  "); }, 2048, OS_ANDOS},
        {"DX-DOS", [](DiskBuilder& d) { FatBootSector(d, "DX-DOS "); }, 2048, OS_DXDOS},
        {"FAT12 with another label is Unknown even with RT-11 and CSIDOS3 marks",
         [](DiskBuilder& d) { Csidos3Marks(Rt11Marks(FatBootSector(d, "MSDOS  "))); }, 2048, OS_UNKNOWN},
        {"ANDOS whose first FAT byte is not the media byte",
         [](DiskBuilder& d) { FatBootSector(d, "ANDOS  ").byte(512, 0xF8); }, 2048, OS_UNKNOWN},
        {"ANDOS parameters without the FAT12 label",
         [](DiskBuilder& d) { FatBootSector(d, "ANDOS  ").text(54, "        "); }, 2048, OS_ANDOS},
        {"FAT beyond the end of the file", [](DiskBuilder& d) { FatBootSector(d, "ANDOS  ").word(14, 100); }, 2048,
         OS_UNKNOWN},
        {"HC-DOS", [](DiskBuilder& d) { HcdosMarks(d); }, 2048, OS_HCDOS},
        {"RT-11", [](DiskBuilder& d) { Rt11Marks(d); }, 2048, OS_RT11},
        {"RT-11 in lower case", [](DiskBuilder& d) { d.text(200, "?boot-u-"); }, 2048, OS_RT11},
        {"RT-11 QUBOOT", [](DiskBuilder& d) { d.text(502 - 1, "?QUBOOT-U-"); }, 2048, OS_RT11},
        {"RT-11 mark starting at byte 504 is not seen", [](DiskBuilder& d) { d.text(504, "?BOOT-U-"); }, 2048,
         OS_UNKNOWN},
        {"RT-11 mark starting at byte 503 is seen", [](DiskBuilder& d) { d.text(503, "?BOOT-U-"); }, 2048, OS_RT11},
        {"CSIDOS3", [](DiskBuilder& d) { Csidos3Marks(d); }, 2048, OS_CSIDOS3},
        {"CSIDOS3 second variant", [](DiskBuilder& d) { Csidos3Marks(d).word(02010, 0123124); }, 2048, OS_CSIDOS3},
        {"no signature, 2048 bytes", [](DiskBuilder&) {}, 2048, OS_UNKNOWN},
        {"no signature, 1000 bytes", [](DiskBuilder&) {}, 1000, OS_READ_ERROR},
        {"shorter than a block", [](DiskBuilder&) {}, 511, OS_READ_ERROR},
    };
    for (const Case& c : cases) {
        DiskBuilder disk(c.size);
        c.build(disk);
        // Cutting back to c.size means the detector sees exactly the stated length, whatever the
        // marks wrote. This is what separates a 2048-byte blank disk, which is unknown, from 1000
        // and 511 bytes, which are read errors.
        disk.resize(c.size);
        EXPECT_EQ(Detect(disk).osType, c.expected) << c.what;
    }
}

TEST(FormatDetector, BootFlag) {
    struct BootCase {
        std::uint16_t word0, word2;
        bool bootable;
    };
    // These disks carry no signature, so the type stays unknown. The flag depends on both words:
    // 0240 at byte 0 with 0 or 012700 at byte 2 is bootable. 0240 with 5 at byte 2 is not, and
    // neither is 0241 at byte 0.
    for (const BootCase& c : {BootCase{0240, 5, false}, BootCase{0240, 0, true}, BootCase{0240, 012700, true},
                              BootCase{0241, 0, false}}) {
        DiskBuilder disk(2048);
        disk.word(0, c.word0).word(2, c.word2);
        const Detection detection = Detect(disk);
        EXPECT_EQ(detection.bootFlag, c.bootable) << c.word0 << " " << c.word2;
        EXPECT_EQ(detection.osType, OS_UNKNOWN);
    }
}

TEST(FormatDetector, LengthAndOffsets) {
    DiskBuilder disk(8192);
    // The marks and the boot words sit at 4096, so the disk is read from that offset. The length
    // reported is still the whole file's 8192 bytes.
    Bootable(MkdosMarks(disk, 4096), 4096);
    const Detection nested = Detect(disk, 4096);
    EXPECT_EQ(nested.osType, OS_MKDOS);
    EXPECT_TRUE(nested.bootFlag);
    EXPECT_EQ(nested.imageLength, 8192);

    // Offset 8000 leaves only 192 bytes, less than one 512-byte block. That gives a read error,
    // yet the file length is still known.
    const Detection pastTheEnd = Detect(disk, 8000);
    EXPECT_EQ(pastTheEnd.osType, OS_READ_ERROR);
    EXPECT_FALSE(pastTheEnd.bootFlag);
    EXPECT_EQ(pastTheEnd.imageLength, 8192);

    EXPECT_EQ(Detect(disk, -512).osType, OS_READ_ERROR);
    // A file that cannot be opened reports a read error with length 0.
    const Detection missing = DetectFormat("/nonexistent/x.img", 0);
    EXPECT_EQ(missing.osType, OS_READ_ERROR);
    EXPECT_EQ(missing.imageLength, 0);
}

TEST(FormatDetector, LengthBeyondTwoGibibytes) {
    TempDir dir;
    const auto path = dir / "big.img";
    DiskBuilder(2048).writeTo(path);
    // 3221225472 is 3 × 1073741824 bytes, beyond the range of a signed 32-bit length. Resizing
    // leaves it sparse, so the test takes little space.
    std::filesystem::resize_file(path, 3221225472ull);  // sparse
    EXPECT_EQ(DetectFormat(path.string(), 0).imageLength, 3221225472ll);
}

TEST(OsTypeName, NamesAndUnknowns) {
    // Read errors and any value outside the known types, such as 99, print the same "Unknown" as
    // an unrecognised disk.
    EXPECT_EQ(OsTypeName(OS_UNKNOWN), L"Unknown");
    EXPECT_EQ(OsTypeName(OS_READ_ERROR), L"Unknown");
    EXPECT_EQ(OsTypeName(99), L"Unknown");
    EXPECT_EQ(OsTypeName(OS_AODOS), L"AO-DOS");
    EXPECT_EQ(OsTypeName(OS_MICRODOS), L"MicroDOS");
    EXPECT_EQ(OsTypeName(OS_HCDOS), L"HC-DOS");
    EXPECT_EQ(OsTypeName(OS_DXDOS), L"DX-DOS");
}

}  // namespace
}  // namespace volcat::test
