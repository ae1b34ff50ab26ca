#include "imaging/SegmentedPalette.h"

#include <gtest/gtest.h>

using Words = std::vector<uint16_t>;

// Discrete segments list their values, linear ones step from the value before to their end,
// indirect ones repeat earlier segments (found by byte offset), as written out by hand below.
TEST(SegmentedPalette, ExpandsEachKindOfSegment) {
    const struct {
        const char* name;
        Words segments;
        std::vector<uint16_t> table;
    } cases[] = {
        {"discrete", {0, 3, 7, 0, 65535}, {7, 0, 65535}},
        {"linear up and down", {0, 1, 0, 1, 4, 100, 1, 2, 0}, {0, 25, 50, 75, 100, 50, 0}},
        {"linear rounds", {0, 1, 0, 1, 3, 10}, {0, 3, 7, 10}},
        {"indirect repeats a discrete and a linear segment",
         {0, 3, 10, 20, 30, 1, 2, 50, 2, 2, 0, 0},
         {10, 20, 30, 40, 50, 10, 20, 30, 40, 50}},
        {"indirect from a later byte offset", {0, 1, 5, 0, 2, 6, 7, 2, 1, 6, 0}, {5, 6, 7, 6, 7}},
    };
    for (const auto& c : cases) {
        const auto table = ExpandSegmentedPalette(c.segments, c.table.size());
        ASSERT_TRUE(table) << c.name;
        EXPECT_EQ(*table, c.table) << c.name;
    }
}

TEST(SegmentedPalette, RefusesMalformedData) {
    const struct {
        const char* name;
        Words segments;
        size_t entries;
    } cases[] = {
        {"no data", {}, 1},
        {"unknown opcode", {3, 1, 5}, 1},
        {"linear first", {1, 2, 9}, 2},
        {"discrete past the end", {0, 4, 1, 2}, 4},
        {"linear without its value", {0, 1, 5, 1, 2}, 3},
        {"segment cut after its opcode", {0, 1, 5, 0}, 1},
        {"indirect outside the data", {0, 1, 5, 2, 1, 40, 0}, 2},
        {"indirect at an odd byte offset", {0, 1, 5, 2, 1, 1, 0}, 2},
        {"indirect of an indirect", {0, 1, 5, 2, 1, 0, 0, 2, 1, 6, 0}, 3},
        {"indirect copying past the end", {0, 1, 5, 2, 3, 0, 0}, 4},
        {"indirect cut short", {0, 1, 5, 2, 1, 0}, 2},
        {"shorter than the descriptor says", {0, 2, 5, 6}, 3},
        {"longer than the descriptor says", {0, 3, 5, 6, 7}, 2},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ExpandSegmentedPalette(c.segments, c.entries)) << c.name;
}
