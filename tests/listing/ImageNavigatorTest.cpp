#include <gtest/gtest.h>

#include <algorithm>

#include "listing/ImageNavigator.h"
#include "lists/CatalogueWriters.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "support/TempDir.h"

namespace volcat::test {
namespace {

struct Listing {
    std::string list;
    std::string text;
};

// Detects and lists one image through the navigator, as the folder scan does; an
// item budget smaller than the run's keeps the tests of its end short.
Listing ListDisk(const DiskBuilder& disk, bool csv = false, std::int64_t itemBudget = ImageNavigator::kMaxItemsPerImage) {
    TempDir dir;
    const auto image = dir / "disk.img";
    disk.writeTo(image);
    OutputFile listFile, textFile;
    listFile.Open((dir / "list").string());
    textFile.Open((dir / "text").string());
    {
        CatalogueWriters writers(csv ? ListForm::kCsvTable : ListForm::kFullList, listFile, textFile);
        ImageNavigator navigator(writers);
        navigator.SetItemBudget(itemBudget);
        navigator.ListImage({image.string(), L"/f/", L"disk.img"}, DetectFormat(image.string(), 0));
    }
    listFile.Close();
    textFile.Close();
    return {ReadFileBytes(dir / "list"), ReadFileBytes(dir / "text")};
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

TEST(ImageNavigator, FilesBeforeSubdirectories) {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 5,
                    {{0, 0, L"F1", 10, 1, 0, 1},
                     {0, 0, L"F2", 11, 1, 0, 1},
                     MarkedDirectory(2, 0, L"D"),
                     {0200, 0, L"BADF", 12, 1, 0, 1},
                     {0, 0, L"F3", 13, 1, 0, 1}});
    const Listing listing = ListDisk(disk);
    EXPECT_EQ(listing.text, Crlf("[+]disk.img/\n\tF1\n\tF2\n\tF3\n\n[+]disk.img/D\n\n"));
}

TEST(ImageNavigator, SelfHoldingDirectoryEndsInOneOverflow) {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 2, {MarkedDirectory(3, 0, L"D"), MarkedDirectory(3, 3, L"S")});
    for (const bool csv : {false, true}) {
        const Listing listing = ListDisk(disk, csv);
        EXPECT_EQ(Count(listing.text, "Recursion overflow!\r\n"), 1u);
        EXPECT_EQ(Count(listing.list, "Recursion overflow!\r\n"), 1u);
        // Levels 1 to 31: the root, D and 29 levels of S.
        EXPECT_EQ(Count(listing.text, "[+]"), 31u);
        std::string deepest = "[+]disk.img/D";
        for (int i = 0; i < 29; ++i) deepest += "/S";
        EXPECT_NE(listing.text.find(deepest + "\r\n"), std::string::npos);
        EXPECT_EQ(listing.text.find(deepest + "/S\r\n"), std::string::npos);
    }
}

// Two entries for every directory number double the walks at each level; the
// walk budget ends the image long before 2^30 walks.
TEST(ImageNavigator, WalkBudgetBoundsBreadth) {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    std::vector<MicrodosRecord> records;
    for (std::uint8_t level = 1; level <= 30; ++level) {
        records.push_back(MarkedDirectory(level, level - 1, L"A"));
        records.push_back(MarkedDirectory(level, level - 1, L"B"));
    }
    MicrodosCatalog(disk, static_cast<std::uint16_t>(records.size()), records);
    const Listing listing = ListDisk(disk);
    EXPECT_EQ(Count(listing.text, "Recursion overflow!\r\n"), 1u);
    EXPECT_EQ(Count(listing.list, "Recursion overflow!\r\n"), 1u);
    EXPECT_EQ(Count(listing.text, "[+]"), static_cast<std::size_t>(ImageNavigator::kMaxWalksPerImage));
}

// 65,536 walks are allowed, but not when each of them lists hundreds of files,
// which would write gigabytes from a 20 KiB image: the items are budgeted too.
// An MKDOS disk: 40 directories numbered 1 in the root, 40 numbered 2 in directory 1,
// and the files in directory 2. Directory 2 is walked 40 * 40 times.
DiskBuilder FortyByForty(std::size_t files) {
    std::vector<MicrodosRecord> records;
    for (int i = 0; i < 40; ++i) records.push_back(MarkedDirectory(1, 0, L"A"));
    for (int i = 0; i < 40; ++i) records.push_back(MarkedDirectory(2, 1, L"B"));
    for (std::size_t i = 0; i < files; ++i) records.push_back({0, 2, L"F", 10, 1, 01000, 100});
    DiskBuilder disk(0500 + 24 * (records.size() + 1));
    MkdosMarks(disk);
    return MicrodosCatalog(disk, static_cast<std::uint16_t>(records.size()), records);
}

TEST(WalkItemBudget, ManyWalksOfSmallDirectoriesAreListedWhole) {
    const Listing listing = ListDisk(FortyByForty(10));
    EXPECT_EQ(Count(listing.text, "Recursion overflow!"), 0u);
    EXPECT_EQ(Count(listing.text, "[+]"), 1u + 40 + 40 * 40);
    EXPECT_EQ(Count(listing.text, "\tF\r\n"), 40u * 40 * 10);
}

TEST(WalkItemBudget, ManyWalksOfALargeDirectoryEndInOneOverflow) {
    constexpr std::size_t kFiles = 700;
    constexpr std::size_t kSmallBudget = 1 << 19;
    const DiskBuilder disk = FortyByForty(kFiles);
    const Listing listing = ListDisk(disk, false, kSmallBudget);
    EXPECT_EQ(Count(listing.text, "Recursion overflow!\r\n"), 1u);
    EXPECT_EQ(Count(listing.list, "Recursion overflow!\r\n"), 1u);
    const std::size_t budget = kSmallBudget;
    const std::size_t listed = Count(listing.text, "\tF\r\n");
    // Every walk that started was whole; the walk that would go past the budget did not start.
    EXPECT_EQ(listed % kFiles, 0u);
    EXPECT_LE(listed, budget);
    EXPECT_GT(listed, budget - 2 * kFiles - 4000);
    EXPECT_LT(Count(listing.text, "[+]"), 1u + 40 + 40 * 40);
}

TEST(ImageNavigator, UnknownFormatListsNothing) {
    EXPECT_EQ(ListDisk(DiskBuilder(2048)).list, "");
}

}  // namespace
}  // namespace volcat::test
