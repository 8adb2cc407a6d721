// Real disk images, when the shared samples folder is beside the checkout.

#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/E2eSupport.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// VOLCAT_SAMPLES is a path fixed at build time; each test here checks for its sample files and
// skips when they are absent, so the suite passes without the folder.
const fs::path kSamples = VOLCAT_SAMPLES;

// Links the named samples into a fresh folder.
void LinkSamples(const TempDir& folder, std::initializer_list<const char*> names) {
    // Symbolic links let the run read the sample images in place. The test folder then holds
    // exactly the named images and nothing else from the samples folder.
    for (const char* name : names) fs::create_symlink(kSamples / name, folder / name);
}

// Each search resumes just past the inserted text, so a replacement that contains the searched
// text is never rescanned. For example, "test.hdi" becomes "test_hdd.img" once and is not looked
// at again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Samples, AltproHardDiskWithAndWithoutHeader) {
    // Both forms of the same AltPro disk must be present: test.hdi and test_hdd.img.
    if (!fs::exists(kSamples / "test.hdi") || !fs::exists(kSamples / "test_hdd.img")) GTEST_SKIP() << "no samples";
    TempDir archive, cwd;
    LinkSamples(archive, {"test.hdi", "test_hdd.img"});
    ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");

    EXPECT_NE(list.find("test.hdi = Size: 102400; Format: AltPro HDD\r\n[+]test.hdi/\r\n\r\n"
                        "[*]test.hdi/C: Logical Disk = Size: 838656; Format: ANDOS\r\n[+]test.hdi/C:\r\n"),
              std::string::npos);
    EXPECT_NE(list.find("test_hdd.img = Size: 101888; Format: AltPro HDD\r\n"), std::string::npos);
    EXPECT_NE(list.find("[+]test.hdi/C:/TOOLS/XFORMAT\r\n   XFORMAT.EXE    = Blk: 0006 ; Addr: 001000 ; Size: 025672\r\n"),
              std::string::npos);
    std::string errors;
    // Each of the logical disks D: to L: is expected to be listed as an IO Error line, in that
    // order and with no lines between them.
    for (const char letter : std::string("DEFGHIJKL"))
        errors += std::string("[*]test.hdi/") + letter + ": Logical Disk - IO Error!\r\n";
    EXPECT_NE(list.find(errors), std::string::npos);

    // The same disk with and without its header lists the same apart from the name and size.
    const auto hdi = list.find("test.hdi = Size");
    const auto img = list.find("test_hdd.img = Size");
    ASSERT_LT(hdi, img);
    const std::string fromHdi = list.substr(hdi, img - hdi - 73 - 2);
    const std::string fromImg = list.substr(img, list.size() - img - 4);
    // Renaming and resizing the hdi block must give exactly the img block, byte for byte.
    EXPECT_EQ(Replace(Replace(fromHdi, "test.hdi", "test_hdd.img"), "102400", "101888"), fromImg);
    // More than 60 lines ensures the equality above compares a substantial listing and not two
    // nearly empty ones.
    EXPECT_GT(std::count(fromImg.begin(), fromImg.end(), '\n'), 60);
}

TEST(Samples, EveryFormatOfTheSamplesIsRecognised) {
    // Only MKDOS210.bkd is checked; a missing one of the other six names would make the link or
    // the listing fail rather than skip.
    if (!fs::exists(kSamples / "MKDOS210.bkd")) GTEST_SKIP() << "no samples";
    TempDir archive, cwd;
    LinkSamples(archive, {"ANDOS330.DSK", "AODOS210.bkd", "CSIDOS_330.DSK", "MKDOS210.bkd", "rt11v4_1.img",
                          "desolate01.img", "various.dsk"});
    ASSERT_EQ(RunVolcat(cwd.path(), {archive.path().string()}).exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    // The links are named "ANDOS330.DSK" and "CSIDOS_330.DSK", but the expected lines read ".dsk",
    // so the list is expected to show those extensions in lower case.
    for (const char* line : {"ANDOS330.dsk = Size: 819200; Format: ANDOS; Bootable\r\n",
                             "AODOS210.bkd = Size: 829440; Format: AO-DOS; Bootable\r\n",
                             "CSIDOS_330.dsk = Size: 819200; Format: CSIDOS3; Bootable\r\n",
                             "MKDOS210.bkd = Size: 819200; Format: MKDOS; Bootable\r\n",
                             "rt11v4_1.img = Size: 819200; Format: RT-11; Bootable\r\n",
                             "desolate01.img = Size: 819200; Format: Unknown; Bootable\r\n",
                             "various.dsk = Size: 409600; Format: RT-11\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace volcat::test
