// AO-DOS disks written through the real binary: after every step the listing,
// --extract and --usage agree with what was done; refusals leave the image byte
// for byte, with exit 2.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string Data(std::size_t length, std::size_t seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>('A' + (i * 7 + seed) % 26);
    return data;
}

// Every file the listing of image shows, extracted, as its path in the image -> bytes.
std::map<std::string, std::string> Files(const fs::path& dir, const std::string& image) {
    std::map<std::string, std::string> files;
    for (auto& [path, bytes] : Extracted(dir, image)) files[path.substr(image.size())] = std::move(bytes);
    return files;
}

// The disk lists, extracts and measures as want says: its files and no problem.
void ExpectDisk(const fs::path& dir, const std::string& image, const std::map<std::string, std::string>& want) {
    EXPECT_EQ(Files(dir, image), want);
    const VolcatRun usage = RunVolcat(dir, {"--usage", image});
    EXPECT_EQ(usage.exitCode, 0) << usage.out << usage.err;
    const VolcatRun listing = RunVolcat(dir, {image, "-l", "-", "-t", "/dev/null"});
    for (const auto& [path, bytes] : want)
        EXPECT_NE(listing.out.find(path.substr(path.rfind('/') + 1)), std::string::npos) << path;
}

void Succeed(const fs::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// Files of 1, 511, 512 and 513 bytes into the root and a directory of a new disk,
// into an exact hole, a hole with one block spare, one with several left and the
// end; a delete, an empty directory deleted, the room used again, a full disk.
TEST(AodosWriting, RoundTrip) {
    TempDir dir;
    const std::string image = "disk.img";
    Succeed(dir.path(), {"--new", "AO-DOS", image});
    std::map<std::string, std::string> want;
    ExpectDisk(dir.path(), image, want);
    Succeed(dir.path(), {"--mkdir", "/SUB", image});
    std::size_t seed = 0;
    const auto add = [&](const std::string& name, std::size_t length, const std::string& into) {
        WriteFileBytes(dir / name, Data(length, ++seed));
        Succeed(dir.path(), {"--add", name, "--into", into, image});
        want[(into == "/" ? "" : into) + "/" + name] = Data(length, seed);
        ExpectDisk(dir.path(), image, want);
    };
    for (const std::string into : {"/", "/SUB"})
        for (const std::size_t length : {1, 511, 512, 513}) add("F" + std::to_string(length), length, into);
    add("K", 10, "/");
    // Holes of 1 (/F1), 2 (/F513), 1 (/SUB/F512) and 2 blocks (/SUB/F513): G513
    // fills /F513's, G512 and G1 the holes of one block, G511 takes /SUB/F513's
    // with one block spare.
    for (const std::string gone : {"/F1", "/F513", "/SUB/F512", "/SUB/F513"}) {
        Succeed(dir.path(), {"--delete", gone, image});
        want.erase(gone);
        ExpectDisk(dir.path(), image, want);
    }
    add("G513", 513, "/");
    add("G512", 512, "/SUB");
    add("G1", 1, "/SUB");
    add("G511", 511, "/");
    Succeed(dir.path(), {"--mkdir", "/EMPTY", image});
    Succeed(dir.path(), {"--delete", "/EMPTY", image});
    ExpectDisk(dir.path(), image, want);
    // A hole of 5 blocks takes a file of 1, the rest a free entry.
    add("H", 2560, "/");
    add("L", 10, "/");
    Succeed(dir.path(), {"--delete", "/H", image});
    want.erase("/H");
    add("I", 1, "/");

    // The disk filled to its last block, the largest free area first; then one
    // byte more is refused, the image as it was.
    for (int i = 0;; ++i) {
        const VolcatRun usage = RunVolcat(dir.path(), {"--usage", "--json", image});
        const std::size_t at = usage.out.find("\"largestFree\":");
        ASSERT_NE(at, std::string::npos) << usage.out;
        const long largest = std::stol(usage.out.substr(at + 14));
        if (largest == 0) break;
        const std::string name = "FILL" + std::to_string(i);
        WriteFileBytes(dir / name, Data(static_cast<std::size_t>(std::min(largest, 127L)) * 512, i));
        Succeed(dir.path(), {"--add", name, image});
        want["/" + name] = ReadFileBytes(dir / name);
    }
    ExpectDisk(dir.path(), image, want);
    const std::string before = ReadFileBytes(dir / image);
    WriteFileBytes(dir / "MORE", "m");
    const VolcatRun refused = RunVolcat(dir.path(), {"--add", "MORE", image});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "volcat: disk.img: no room for \"MORE\": it needs 1 block, the largest free area holds 0\n");
    EXPECT_EQ(ReadFileBytes(dir / image), before);
}

// Each is refused with exit 2 and its message; the image stays byte for byte.
TEST(AodosWriting, RefusalsLeaveTheImage) {
    struct Case {
        const char* what;
        DiskBuilder disk;
        std::vector<std::string> arguments;
        std::string error;
    };
    std::vector<MicrodosRecord> protectedA = AodosRecords();
    protectedA[1].status = 1;
    std::vector<MicrodosRecord> fullCatalogue = AodosRecords();
    fullCatalogue.pop_back();
    while (fullCatalogue.size() < 199) fullCatalogue.push_back({kFreeEntry, kFreeEntry, L"X", 50, 0, 0, 0});
    fullCatalogue.back() = {0, 0, L"LAST", 50, 1, 01000, 1};
    fullCatalogue.push_back({kFreeEntry, kFreeEntry, L"", 51, 49, 0, 0});
    DiskBuilder noSlot = AodosDisk(fullCatalogue, 199).word(032, 51);
    const std::vector<Case> cases = {
        {"an unsound disk", AodosDisk().word(032, 49), {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: block 0 says"},
        {"no room", AodosDisk(), {"--add", "big", "disk.img"},
         "volcat: disk.img: no room for \"big\": it needs 51 blocks, the largest free area holds 50\n"},
        {"no slot", MirrorCatalogue(noSlot), {"--add", "host", "disk.img"},
         "volcat: disk.img: no catalogue slot: AO-DOS keeps 200 entries with the tail, and all are taken\n"},
        {"a name of 15 characters", AodosDisk(), {"--add", "host", "--as", "ABCDEFGHIJKLMNO", "disk.img"},
         "volcat: disk.img: name \"ABCDEFGHIJKLMNO\" does not fit: AO-DOS names are at most 14 characters\n"},
        {"a name that exists", AodosDisk(), {"--add", "host", "--as", "A", "disk.img"},
         "volcat: disk.img: /A exists (--overwrite replaces it)\n"},
        {"a protected file", AodosDisk(protectedA), {"--add", "host", "--as", "A", "--overwrite", "disk.img"},
         "volcat: disk.img: /A is protected\n"},
        {"a protected file deleted", AodosDisk(protectedA), {"--delete", "/A", "disk.img"},
         "volcat: disk.img: /A is protected\n"},
        {"an empty file", AodosDisk(), {"--add", "empty", "disk.img"},
         "volcat: disk.img: an empty file cannot be written: AO-DOS reads an entry of 0 blocks as a directory"},
        {"a directory that holds a file", AodosDisk(), {"--delete", "/DIR", "disk.img"},
         "volcat: disk.img: /DIR is not empty"},
        {"another size", AodosDisk(), {"--new", "AODOS", "--size", "800", "new.img"},
         "volcat: new.img: an AO-DOS disk of 800 blocks cannot be made"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "host", "host");
        WriteFileBytes(dir / "empty", "");
        WriteFileBytes(dir / "big", std::string(51 * 512, 'b'));
        c.disk.writeTo(dir / "disk.img");
        const std::string before = ReadFileBytes(dir / "disk.img");
        const VolcatRun run = RunVolcat(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with(c.error)) << c.what << ": " << run.err;
        EXPECT_EQ(ReadFileBytes(dir / "disk.img"), before) << c.what;
        EXPECT_FALSE(fs::exists(dir / "new.img")) << c.what;
    }
}

// The real system disk takes a file: every old file's bytes as they were.
TEST(AodosWriting, TheRealSystemDiskTakesAFile) {
    const fs::path sample = fs::path(VOLCAT_SAMPLES) / "AODOS210.bkd";
    if (!fs::exists(sample)) GTEST_SKIP() << "no samples";
    TempDir dir;
    fs::copy_file(sample, dir / "AODOS210.bkd");
    std::map<std::string, std::string> want = Files(dir.path(), "AODOS210.bkd");
    ASSERT_GT(want.size(), 80u);
    WriteFileBytes(dir / "NEW.TXT", Data(1500, 3));
    Succeed(dir.path(), {"--add", "NEW.TXT", "--into", "/DOCUMENT", "AODOS210.bkd"});
    want["/DOCUMENT/NEW.TXT"] = Data(1500, 3);
    ExpectDisk(dir.path(), "AODOS210.bkd", want);
}

}  // namespace
}  // namespace volcat::test
