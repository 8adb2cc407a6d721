// Host failures in the middle of a scan: a folder whose listing breaks off and an
// image whose reads fail past its first blocks are named on the console and make
// the run incomplete, as any other host refusal does.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/FolderScanner.h"
#include "image/ImageFile.h"
#include "output/HostText.h"
#include "support/BlockZero.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"

namespace volcat::test {
namespace {

// What the scan reports of folders and images, one short line each.
class Outline : public WalkEvents {
public:
    std::vector<std::string> events;

    void FolderUnlisted(const FolderRef& folder) override {
        events.push_back(std::string("unlisted ").append(folder.hostPath));
    }
    void ImageBegins(const ImageRef& image, const Detection&) override {
        events.push_back(std::string("image ").append(image.hostPath));
    }
    void FileFound(const FileRef& file) override { events.push_back("file " + EncodeUtf8(file.item.name)); }
};

struct ScanResult {
    std::vector<std::string> events;
    bool incomplete = false;
    std::string console;
};

ScanResult Scan(const std::string& folder) {
    Settings settings;
    OutputFile unopened;
    Outline outline;
    FolderScanner scanner(settings, unopened, unopened, outline);
    testing::internal::CaptureStderr();
    scanner.ScanFolder(folder);
    return {outline.events, scanner.RunIncomplete(), testing::internal::GetCapturedStderr()};
}

// The folder's first entry, then EIO.
dirent* BreaksOffAfterOneEntry(DIR* directory) {
    static int calls = 0;
    if (++calls > 1) {
        calls = 0;
        errno = EIO;
        return nullptr;
    }
    return ::readdir(directory);
}

class HostFailures : public ::testing::Test {
protected:
    void TearDown() override {
        FolderScanner::SetEntryReader(nullptr);
        ImageFile::SetReadFault(nullptr);
    }
    TempDir dir;
};

TEST_F(HostFailures, AFolderWhoseListingBreaksOffIsUnlistedNamedAndIncomplete) {
    for (const char* name : {"a.img", "b.img", "c.img"}) DiskBuilder(2048).writeTo(dir / name);
    FolderScanner::SetEntryReader(BreaksOffAfterOneEntry);
    const ScanResult result = Scan(dir.path().string());
    // Part of a folder is no listing of it: none of its images is listed.
    EXPECT_EQ(result.events, std::vector<std::string>{"unlisted " + dir.path().string()});
    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(result.console, "volcat: cannot list " + dir.path().string() + ": Input/output error\n");
}

// An RT-11 volume whose second directory segment lies past the first 4 KiB: a
// read there is one the catalogue read makes after block 0 was read.
DiskBuilder TwoSegmentVolume() {
    DiskBuilder disk(40 * kDiskBlock);
    Rt11Marks(disk);
    Rt11Segment(disk, 1, 2, 20, {{02000, "A", 5}});
    return Rt11Segment(disk, 2, 0, 25, {{02000, "B", 5}});
}

int FailsPastFourKibibytes(std::int64_t position) { return position >= 4096 ? EIO : 0; }

TEST_F(HostFailures, AReadThatFailsInTheMiddleOfACatalogueIsNamedAndIncomplete) {
    TwoSegmentVolume().writeTo(dir / "disk.dsk");
    const ScanResult sound = Scan(dir.path().string());
    EXPECT_EQ(sound.events, (std::vector<std::string>{"image " + (dir / "disk.dsk").string(), "file A.BIN", "file B.BIN"}));
    EXPECT_FALSE(sound.incomplete);
    EXPECT_EQ(sound.console, "");

    ImageFile::SetReadFault(FailsPastFourKibibytes);
    const ScanResult failed = Scan(dir.path().string());
    // What was read before the failure is listed.
    EXPECT_EQ(failed.events, (std::vector<std::string>{"image " + (dir / "disk.dsk").string(), "file A.BIN"}));
    EXPECT_TRUE(failed.incomplete);
    EXPECT_EQ(failed.console, "volcat: cannot read " + (dir / "disk.dsk").string() + ": Input/output error\n");
}

}  // namespace
}  // namespace volcat::test
