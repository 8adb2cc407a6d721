#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/CFlpImage.h"
#include "support/ReaderHarness.h"

namespace volcat::test {
namespace {

// A reader whose catalogue is whatever the test appends.
class ListedDisk : public CFlpImage {
public:
    ListedDisk() : CFlpImage("/nonexistent/disk.img", 0) {}
    void Add(const std::wstring& name, std::int32_t parent) {
        CatalogItem item = RecycledItem();
        item.name.assign(name);
        item.parentDir = parent;
        item.kind = KIND_FILE;
        EXPECT_TRUE(AppendItem(item));
    }
};

std::vector<std::wstring> NamesOf(CFlpImage& disk, std::int32_t directory) {
    std::vector<std::wstring> names;
    CatalogItem item;
    disk.GetFirstItem(directory, item);
    names.push_back(item.name);
    while (disk.GetNextItem(directory, item)) names.push_back(item.name);
    return names;
}

// What readers leave behind is reused: a new item starts empty whatever name and
// fields the items of readers before it had.
TEST(CatalogIteration, RecycledItemsStartEmpty) {
    for (int round = 0; round < 3; ++round) {
        ListedDisk disk;
        for (int i = 0; i < 100; ++i) disk.Add(L"A NAME OF SOME LENGTH " + std::to_wstring(i), i % 3);
        disk.ClearItems();
        EXPECT_TRUE(disk.Items().empty());
        for (int i = 0; i < 50; ++i) disk.Add(L"ANOTHER", 1);
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(RecycledItem(), CatalogItem{}) << i;
}

TEST(CatalogIteration, EmptyCatalogueYieldsTheParentEntryOnly) {
    ListedDisk disk;
    EXPECT_EQ(disk.fileOpen, 0);
    CatalogItem item;
    item.name = L"stale";
    item.length = 5;
    EXPECT_EQ(disk.GetFirstItem(0, item), 1);
    EXPECT_EQ(item, Item(L"..", ATTR_DIR, KIND_PARENT, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(disk.GetNextItem(0, item), 0);
    EXPECT_EQ(item, CatalogItem{});
    EXPECT_EQ(disk.GetFirstItem(42, item), 1);  // no such directory: ".." all the same
    EXPECT_EQ(item.parentDir, 42);
}

TEST(CatalogIteration, DirectoriesInListOrder) {
    ListedDisk disk;
    disk.Add(L"A", 0);
    disk.Add(L"B", 1);
    disk.Add(L"C", 0);
    disk.Add(L"D", 1);
    EXPECT_EQ(NamesOf(disk, 0), (std::vector<std::wstring>{L"..", L"A", L"C"}));
    EXPECT_EQ(NamesOf(disk, 1), (std::vector<std::wstring>{L"..", L"B", L"D"}));
    EXPECT_EQ(NamesOf(disk, 7), (std::vector<std::wstring>{L".."}));
}

std::vector<std::wstring> IndexedNamesOf(CFlpImage& disk, std::int32_t directory) {
    std::vector<std::wstring> names;
    for (const std::uint32_t place : disk.ItemsOf(directory)) names.push_back(disk.Items()[place].name);
    return names;
}

// The index by directory gives each directory's items in catalogue order, as the
// iteration does, and follows the list when it grows.
TEST(CatalogIteration, IndexByDirectoryKeepsCatalogueOrder) {
    ListedDisk disk;
    const std::int32_t parents[] = {3, 0, -1, 3, 0, 3, 70000, -1, 0};
    for (std::size_t i = 0; i < std::size(parents); ++i) disk.Add(L"N" + std::to_wstring(i), parents[i]);
    for (const std::int32_t directory : {3, 0, -1, 70000, 5}) {
        std::vector<std::wstring> iterated = NamesOf(disk, directory);
        iterated.erase(iterated.begin());  // the ".." entry
        EXPECT_EQ(IndexedNamesOf(disk, directory), iterated) << directory;
    }
    disk.Add(L"LATE", 3);
    EXPECT_EQ(IndexedNamesOf(disk, 3), (std::vector<std::wstring>{L"N0", L"N3", L"N5", L"LATE"}));
}

// A walk goes through every directory of a list: the first through the whole
// list, the others by the index. Each directory's items come in catalogue order
// either way, with byte-sized directory numbers (counted into runs) and others
// (sorted), and after the list has grown between two walks.
TEST(CatalogIteration, EveryDirectoryWalkedInCatalogueOrder) {
    const std::vector<std::vector<std::int32_t>> parentSets = {
        {0, 1, 0, 255, 1, 0, 255, 2},
        {3, 0, -1, 3, 0, 3, 70000, -1, 0, 256},
        {0},
    };
    for (const std::vector<std::int32_t>& parents : parentSets) {
        ListedDisk disk;
        for (std::size_t i = 0; i < parents.size(); ++i) disk.Add(L"N" + std::to_wstring(i), parents[i]);
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::int32_t directory : {0, 1, 255, 2, 3, -1, 70000, 256, 9}) {
                std::vector<std::wstring> walked;
                disk.ForEachItemIn(directory, [&](std::uint32_t place) { walked.push_back(disk.Items()[place].name); });
                std::vector<std::wstring> iterated = NamesOf(disk, directory);
                iterated.erase(iterated.begin());  // the ".." entry
                EXPECT_EQ(walked, iterated) << "directory " << directory << ", pass " << pass << ", list of "
                                            << parents.size();
            }
            disk.Add(L"LATE", 0);
        }
    }
}

TEST(CatalogIteration, ACatalogueStopsAtItsLimit) {
    ListedDisk disk;
    disk.itemLimit = 2;
    disk.Add(L"A", 0);
    disk.Add(L"B", 0);
    CatalogItem third;
    EXPECT_FALSE(disk.AppendItem(third));
    EXPECT_TRUE(disk.catalogueCut);
    EXPECT_EQ(disk.Items().size(), 2u);
    disk.ClearItems();
    EXPECT_FALSE(disk.catalogueCut);
}

TEST(CatalogIteration, CursorStaysAtTheEndUntilRestarted) {
    ListedDisk disk;
    disk.Add(L"A", 0);
    CatalogItem item;
    disk.GetFirstItem(0, item);
    EXPECT_EQ(disk.GetNextItem(0, item), 1);
    EXPECT_EQ(disk.GetNextItem(0, item), 0);
    EXPECT_EQ(disk.itemCursor, 1);
    EXPECT_EQ(disk.GetNextItem(0, item), 0);
    disk.GetFirstItem(0, item);
    EXPECT_EQ(disk.GetNextItem(0, item), 1);
}

TEST(CatalogIteration, InterleavedIterationSharesTheCursor) {
    ListedDisk disk;
    disk.Add(L"B1", 2);
    disk.Add(L"A1", 1);
    disk.Add(L"B2", 2);
    CatalogItem item;
    disk.GetFirstItem(1, item);
    ASSERT_EQ(disk.GetNextItem(1, item), 1);
    EXPECT_EQ(item.name, L"A1");
    // Directory 2 continues from the shared cursor and misses B1.
    ASSERT_EQ(disk.GetNextItem(2, item), 1);
    EXPECT_EQ(item.name, L"B2");
    EXPECT_EQ(disk.GetNextItem(2, item), 0);
}

TEST(CatalogIteration, ReaderOnAMissingFile) {
    ListedDisk disk;
    EXPECT_EQ(disk.fileOpen, 0);
    EXPECT_EQ(disk.OpenImage(), 0);
    disk.CloseImage();  // does nothing when the file is not held
    EXPECT_EQ(disk.ReadCatalog(), 1);  // the base reader: empty list
}

}  // namespace
}  // namespace volcat::test
