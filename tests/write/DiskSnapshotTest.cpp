// The snapshot of a disk holds what the listing and extraction give of it.

#include "write/DiskSnapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "listing/OsType.h"

namespace volcat {
namespace {

namespace fs = std::filesystem;
// Sample images come from a directory fixed at build time through VOLCAT_SAMPLES.
const fs::path kSamples = VOLCAT_SAMPLES;

TEST(DiskSnapshot, HoldsEveryFileAndDirectoryOfARealDisk) {
    const fs::path image = kSamples / "MKDOS210.bkd";
    // Without the sample image the test is skipped rather than failed.
    if (!fs::exists(image)) GTEST_SKIP() << "no samples";
    std::string why;
    const auto snapshot = TakeSnapshot(image.string(), why);
    ASSERT_TRUE(snapshot) << why;
    EXPECT_EQ(snapshot->osType, OS_MKDOS);
    EXPECT_TRUE(snapshot->usage.Sound());
    std::int64_t files = 0;
    std::int64_t directories = 0;
    for (const auto& [path, entry] : snapshot->entries) {
        ASSERT_TRUE(path.starts_with(L"/")) << path.size();
        // Entries flagged ATTR_LOGDISK count as neither files nor directories here, so their data
        // is neither checked nor counted.
        if (entry.directory) {
            ++directories;
        } else if (!(entry.item.attributes & ATTR_LOGDISK)) {
            ++files;
            EXPECT_TRUE(entry.read.Complete());
            // The length goes through uint32_t first, so it is compared as an unsigned 32-bit byte
            // count.
            EXPECT_EQ(entry.data.size(), static_cast<std::size_t>(static_cast<std::uint32_t>(entry.item.length)));
        }
    }
    // Every listed file and directory must match the usage totals exactly.
    EXPECT_EQ(files, snapshot->usage.files);
    EXPECT_EQ(directories, snapshot->usage.directories);
}

TEST(DiskSnapshot, RefusesAFileOfNoKnownFormat) {
    // 8192 bytes of 'x' make an image that no known format accepts.
    const fs::path image = fs::temp_directory_path() / "volcat-snapshot-unknown.img";
    { std::ofstream(image) << std::string(8192, 'x'); }
    std::string why;
    EXPECT_FALSE(TakeSnapshot(image.string(), why));
    EXPECT_EQ(why, "not a disk of a known format");
    // EXPECT failures don't stop the test, so the temporary image is removed either way.
    fs::remove(image);
}

}  // namespace
}  // namespace volcat
