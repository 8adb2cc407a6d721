// The NORD editor in memory: which free area a file takes where NORD's rules
// choose among several, and where a change is refused for want of a slot.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/NordDisks.h"
#include "write/EditorFactory.h"

namespace volcat::test {
namespace {

FileToAdd File(const std::wstring& name, std::size_t length) {
    FileToAdd file;
    file.name = name;
    file.data.assign(length, 0x5A);
    return file;
}

std::uint16_t Word(const std::vector<std::uint8_t>& disk, std::size_t offset) {
    return static_cast<std::uint16_t>(disk[offset] | disk[offset + 1] << 8);
}

// The first block of the entry in slot.
std::uint16_t FirstBlock(const std::vector<std::uint8_t>& disk, std::size_t slot) {
    return Word(disk, 0500 + slot * 24 + 020);
}

struct PlaceCase {
    std::string what;
    std::vector<MicrodosRecord> records;
    std::wstring directory;
    std::wstring name;
    std::size_t length;
    std::size_t slot;  // where the file goes
    std::uint16_t first;
};

TEST(NordEditor, ChoosesTheFreeAreaNordChooses) {
    const std::vector<PlaceCase> cases = {
        {"two areas of one size: the earlier",
         {NordFreeArea(20, 2, 01000, 01000), {0, 0, L"A", 22, 1, 01000, 5}, NordFreeArea(23, 2, 01000, 01000),
          NordTail(25)},
         L"/", L"NEW", 600, 0, 20},
        {"the smaller of two that hold it, though later",
         {NordFreeArea(20, 5, 01000, 01000), {0, 0, L"A", 25, 1, 01000, 5}, NordFreeArea(26, 2, 01000, 01000),
          NordTail(28)},
         L"/", L"NEW", 600, 2, 26},
        {"areas before a live entry of the same name in another directory passed over",
         {NordDirectory(1, 0, L"DIR", 20), NordFreeArea(20, 2, 01000, 01000), {0, 0, L"NEW", 22, 1, 01000, 5},
          NordFreeArea(23, 4, 01000, 01000), NordTail(27)},
         L"/DIR", L"NEW", 600, 3, 23},
        {"a deleted entry of that name is no live one",
         {NordDirectory(1, 0, L"DIR", 20), NordFreeArea(20, 2, 01000, 01000), {0377, 0, L"NEW", 22, 1, 01000, 5},
          NordTail(23)},
         L"/DIR", L"NEW", 600, 1, 20},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        DiskBuilder built(100 * kDiskBlock);
        NordCatalogue(built, c.records, 100, 20);
        std::vector<std::uint8_t> disk = built.bytes();
        auto editor = CreateEditor(OS_NORD, disk, FileDate{2026, 12, 18});
        ASSERT_TRUE(editor);
        const EditResult result = editor->AddFile(c.directory, File(c.name, c.length), false);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        EXPECT_EQ(FirstBlock(disk, c.slot), c.first);
        EXPECT_EQ(std::string(disk.begin() + 0500 + c.slot * 24 + 2, disk.begin() + 0500 + c.slot * 24 + 5), "NEW");
    }
}

// 158 entries and a free area of two blocks before the tail: the reader lists 159.
// A file of two blocks fills the area and takes no slot; one block would leave a
// free entry that has no slot.
TEST(NordEditor, ASplitNeedsASlotAnExactFitDoesNot) {
    std::vector<MicrodosRecord> records;
    for (std::uint16_t i = 0; i < 157; ++i)
        records.push_back({0, 0, L"F" + std::to_wstring(i), static_cast<std::uint16_t>(20 + i), 1, 01000, 512});
    records.push_back(NordFreeArea(177, 2, 01000, 01000));
    records.push_back({0, 0, L"LAST", 179, 1, 01000, 512});
    records.push_back(NordTail(180));
    DiskBuilder built(200 * kDiskBlock);
    NordCatalogue(built, records, 200, 20);
    for (const std::size_t length : {600, 100}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> disk = built.bytes();
        auto editor = CreateEditor(OS_NORD, disk, FileDate{2026, 12, 18});
        const EditResult result = editor->AddFile(L"/", File(L"NEW", length), false);
        if (length == 600) {
            EXPECT_FALSE(result.Refused()) << result.refusal;
            EXPECT_EQ(FirstBlock(disk, 157), 177);
        } else {
            EXPECT_EQ(result.refusal, "no catalogue slot: NORD lists 159 entries, and the change needs one more");
        }
    }
}

}  // namespace
}  // namespace volcat::test
