#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "image/ByteOrder.h"

namespace volcat::test {
namespace {

// A field is its data, then zeros; one that would reach past the end writes nothing.
TEST(ByteOrder, PutFieldWritesDataThenZerosOrNothing) {
    const std::array<std::uint8_t, 3> data = {1, 2, 3};
    struct Case {
        std::size_t offset;
        std::size_t length;
        bool written;
        std::vector<std::uint8_t> after;
    };
    const std::vector<Case> cases = {
        {1, 5, true, {9, 1, 2, 3, 0, 0, 9, 9}},  // padded
        {2, 2, true, {9, 9, 1, 2, 9, 9, 9, 9}},  // cut to the field
        {5, 3, true, {9, 9, 9, 9, 9, 1, 2, 3}},  // up to the end
        {6, 3, false, {9, 9, 9, 9, 9, 9, 9, 9}},  // one past the end: nothing
        {8, 0, true, {9, 9, 9, 9, 9, 9, 9, 9}},  // empty at the end
        {9, 0, false, {9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(8, 9);
        EXPECT_EQ(putField(bytes, c.offset, c.length, data), c.written) << c.offset << "+" << c.length;
        EXPECT_EQ(bytes, c.after) << c.offset << "+" << c.length;
    }
    std::vector<std::uint8_t> bytes(4, 9);
    EXPECT_TRUE(putText(bytes, 1, "AB"));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 'A', 'B', 9}));
}

}  // namespace
}  // namespace volcat::test
