/*
 * Checks the order and content of the events that ImageNavigator and FolderScanner raise while
 * they list images and folders. A Recorder turns each WalkEvents callback into one short text
 * line, and each test compares the whole sequence with an expected list. One built MKDOS disk
 * holds every kind of entry, including a directory that holds itself, which drives the walk past
 * its depth limit. A second test reads file data through the reader each FileFound event carries.
 * A third scans a temporary folder tree holding a blank image, a dangling link and a folder that
 * does not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FolderScanner.h"
#include "listing/ImageNavigator.h"
#include "listing/WalkEvents.h"
#include "output/HostText.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "support/TempDir.h"

namespace volcat::test {
namespace {

// Bytes per block when the test places catalogue data: block 70 starts at byte 35840.
constexpr std::size_t kBlock = 512;

// Writes each event as one short line of what it carries.
class Recorder : public WalkEvents {
public:
    // Lines in arrival order; tests compare the whole vector, so an extra, missing or reordered
    // callback fails them.
    std::vector<std::string> events;

    void FolderBegins(const FolderRef& folder) override { Add("folder " + Host(folder)); }
    void FolderUnreachable(const FolderRef& folder) override { Add("unreachable " + Host(folder)); }
    void FolderUnlisted(const FolderRef& folder) override { Add("unlisted " + Host(folder)); }
    void FolderEnds(const FolderRef& folder) override { Add("folder end " + Host(folder)); }
    // Folder and name are joined with no separator, so the folder is expected to end in a slash,
    // as "/f/" and the scanner's folders do.
    void ImageBegins(const ImageRef& image, const Detection& detection) override {
        Add("image " + EncodeUtf8(image.folder) + EncodeUtf8(image.name) + " " +
            EncodeUtf8(OsTypeName(detection.osType)) + (detection.osType == OS_READ_ERROR ? " read error" : ""));
    }
    void ImageEnds(const ImageRef& image) override { Add("image end " + EncodeUtf8(image.name)); }
    // The "boot" and "nested" marks come from the disk the directory lies on, so directories
    // inside a logical disk show that disk's system name.
    void DirectoryBegins(const DirectoryRef& directory) override {
        const DiskRef& disk = directory.disk;
        Add("dir " + EncodeUtf8(directory.image.name) + EncodeUtf8(directory.pathInImage) + " " +
            EncodeUtf8(disk.osName) + (disk.bootFlag ? " boot" : "") + (disk.inLogicalDisk ? " nested" : ""));
    }
    void FileFound(const FileRef& file) override {
        Add("file " + EncodeUtf8(file.item.name) + " in " + EncodeUtf8(file.directory.pathInImage));
    }
    void DirectoryEnds(const DirectoryRef& directory) override { Add("dir end " + EncodeUtf8(directory.pathInImage)); }
    void LogicalDiskFound(const LogicalDiskRef& disk) override {
        Add("disk " + EncodeUtf8(disk.pathInImage) + " " + std::to_string(disk.declaredSize) + " " +
            EncodeUtf8(OsTypeName(disk.detectedType)));
    }
    void WalkOverflowed(const ImageRef& image) override { Add("overflow " + EncodeUtf8(image.name)); }

private:
    // The host path is kept as raw bytes, so expected lines can be built from the temporary
    // folder's string unchanged.
    static std::string Host(const FolderRef& folder) { return std::string(folder.hostPath); }
    void Add(std::string event) { events.push_back(std::move(event)); }
};

// A bootable MKDOS disk: a file, a directory with a file, a NORD logical disk with
// a file, a directory that holds itself, and a logical disk queued after it.
DiskBuilder DiskWithEveryKindOfEntry() {
    // A 40-block NORD disk whose file N1 has its data at its own block 30; once embedded at block
    // 20 of the top disk, those bytes sit at the top disk's block 50.
    DiskBuilder nord(40 * kBlock);
    NordMarks(nord);
    MicrodosCatalog(nord, 1, {{0, 0, L"N1", 30, 1, 0, 5}});
    nord.text(30 * kBlock, "inner");

    // 84 blocks leave room for the embedded disk at blocks 20 to 59 and for file data at blocks 70
    // and 71.
    DiskBuilder top(84 * kBlock);
    Bootable(MkdosMarks(top));
    // The second field names the parent directory: INSUB lies in 5 (SUB), and S, marked 6 inside
    // 6, holds itself. L1 and L2 both point at the NORD disk at block 20; its 40 blocks show as a
    // declared size of 20480 bytes.
    MicrodosCatalog(top, 7,
                    {{0, 0, L"TOP.BIN", 70, 1, 01000, 3},
                     MarkedDirectory(5, 0, L"SUB"),
                     {0, 5, L"INSUB", 71, 1, 0, 7},
                     {2, 0, L"L1", 20, 40, 0, 0},
                     MarkedDirectory(6, 0, L"LOOP"),
                     MarkedDirectory(6, 6, L"S"),
                     {2, 0, L"L2", 20, 40, 0, 0}});
    top.embed(20 * kBlock, nord);
    // The lengths in the catalogue, 3 and 7, match these texts, so reading a file's first bytes
    // gives exactly its text.
    top.text(70 * kBlock, "top").text(71 * kBlock, "in sub!");
    return top;
}

// Walks that disk's catalogue as the folder scan would.
void WalkDiskWithEveryKindOfEntry(WalkEvents& events) {
    TempDir dir;
    const auto image = dir / "top.img";
    DiskWithEveryKindOfEntry().writeTo(image);
    ImageNavigator navigator(events);
    // The walk runs inside this call; every event reaches the given sink before it returns.
    navigator.ListImage({image.string(), L"/f/", L"top.img"}, DetectFormat(image.string(), 0));
}

TEST(WalkEvents, CatalogueInWalkOrder) {
    Recorder recorder;
    WalkDiskWithEveryKindOfEntry(recorder);

    // Each directory ends before the next one begins, and a logical disk is announced before the
    // directory walked inside it.
    std::vector<std::string> expected = {
        "dir top.img/ MKDOS boot", "file TOP.BIN in /", "dir end /",
        "dir top.img/SUB MKDOS boot", "file INSUB in /SUB", "dir end /SUB",
        "disk /L1 20480 NORD", "dir top.img/L1 NORD nested", "file N1 in /L1", "dir end /L1",
        "dir top.img/LOOP MKDOS boot", "dir end /LOOP"};
    // The root is level 1 and LOOP level 2: S is walked at levels 3 to 31.
    std::string path = "/LOOP";
    for (int level = 3; level <= ImageNavigator::kMaxWalkDepth; ++level) {
        path += "/S";
        expected.push_back("dir top.img" + path + " MKDOS boot");
        expected.push_back("dir end " + path);
    }
    // The overflow is reported once for the image, after the deepest level that was still walked.
    expected.push_back("overflow top.img");
    // A logical disk queued before the overflow is still found, but no longer walked.
    expected.push_back("disk /L2 20480 NORD");
    EXPECT_EQ(recorder.events, expected);
}

// Extraction and hashing read a file's data while the walk waits: the reader that
// the event carries holds the image file and addresses the disk holding the file.
TEST(WalkEvents, FileDataIsReadThroughTheEventsReader) {
    // Reads up to eight bytes at the file's start block while the walk is paused inside the
    // callback.
    class DataReader : public WalkEvents {
    public:
        std::vector<std::string> data;
        void FileFound(const FileRef& file) override {
            std::array<std::uint8_t, 8> bytes{};
            CFlpImage& reader = file.directory.disk.reader;
            // The offset is widened to 64 bits before multiplying. For N1 the start block 30 is
            // counted from the NORD disk, so reading "inner" shows that the reader addresses the
            // logical disk and not the top disk, where block 30 lies inside the embedded zeros.
            ASSERT_TRUE(reader.SeekDisk(static_cast<std::int64_t>(file.item.startBlock) * kBlockSize));
            // The read is clipped to the file length: TOP.BIN holds 3 bytes, so "top" and not
            // eight bytes.
            const std::size_t count = std::min<std::size_t>(reader.ReadNext(bytes), file.item.length);
            data.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        }
    };
    DataReader reader;
    WalkDiskWithEveryKindOfEntry(reader);
    // Files in walk order; L2 is not walked, so it adds no data.
    EXPECT_EQ(reader.data, (std::vector<std::string>{"top", "in sub!", "inner"}));
}

// Every folder begins and ends (or fails) before its subfolders; every image that
// was read ends, and one that could not be read has its beginning only.
TEST(WalkEvents, FoldersAndImagesFrameWhatTheyHold) {
    TempDir dir;
    const std::string top = dir.path().string();
    // A blank image is detected as Unknown but is still framed by a begin and an end.
    DiskBuilder(2048).writeTo(dir / "blank.img");
    // The link's target does not exist, so reading fails: the image shows a read error and gets no
    // end event.
    std::filesystem::create_symlink(dir / "gone.dsk", dir / "dangling.dsk");
    std::filesystem::create_directories(dir / "sub");
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 1, {{0, 0, L"F", 10, 1, 0, 1}});
    disk.writeTo(dir / "sub" / "a.DSK");

    Settings settings;
    settings.recursiveScan = true;
    // One unopened file serves as both outputs; only the events are checked.
    OutputFile unopened;
    Recorder recorder;
    FolderScanner scanner(settings, unopened, unopened, recorder);
    scanner.ScanFolder(top);
    // A missing folder begins and is then reported unreachable, with no end.
    scanner.ScanFolder(top + "/nowhere");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"folder " + top,
                                                         "image " + top + "/blank.img Unknown",
                                                         "image end blank.img",
                                                         "image " + top + "/dangling.dsk Unknown read error",
                                                         "folder end " + top,
                                                         "folder " + top + "/sub",
                                                         "image " + top + "/sub/a.dsk MicroDOS",
                                                         "dir a.dsk/ MicroDOS",
                                                         "file F in /",
                                                         "dir end /",
                                                         "image end a.dsk",
                                                         "folder end " + top + "/sub",
                                                         "folder " + top + "/nowhere",
                                                         "unreachable " + top + "/nowhere"}));
}

}  // namespace
}  // namespace volcat::test
