/*
 * Checks the 8-bit grey that a level and width give a 16-bit sample. MapWindowLevel is held to
 * fixed numbers and to the presets' clip bounds; the lookup table is then compared with that same
 * function, so its test says nothing about whether the mapping itself is right.
 */
#include "display/WindowLevel.h"
#include "display/WindowPresets.h"
#include "display/WindowTable.h"

#include <gtest/gtest.h>

namespace {

// level and width are in x units, x being sample - 1024 as signed 16 bits: 65060 gives 64036,
// which wraps to -1500.
struct Row {
    unsigned short sample;
    int level;
    int width;
    int expected;
};

// The worked values of the window function, including both clips, the ramp's ends, the 16-bit
// wrap of samples above 33791 and widths of 3, 2, 1, 0 and below.
const Row kWorkedValues[] = {
    {0, -700, 1600, 76},     {24, -700, 1600, 80},    {124, -700, 1600, 96},
    {324, -700, 1600, 128},  {524, -700, 1600, 159},  {1024, -700, 1600, 239},
    {1122, -700, 1600, 255}, {1123, -700, 1600, 255}, {4095, -700, 1600, 255},
    {65060, -700, 1600, 0},  {65061, -700, 1600, 0},  {33791, -700, 1600, 255},
    {33792, -700, 1600, 0},  {905, 30, 300, 1},       {1054, 30, 300, 128},
    {1203, 30, 300, 255},    {1053, 30, 3, 64},       {1054, 30, 3, 191},
    {1055, 30, 3, 255},      {1123, 100, 1, 0},       {1124, 100, 1, 255},
    {1053, 30, 2, 0},        {1054, 30, 2, 255},      {1054, 30, 0, 0},
    {1055, 30, 0, 255},      {1056, 30, -5, 0},       {1057, 30, -5, 255},
};

} // namespace

TEST(WindowLevel, WorkedValues) {
    for (const Row& row : kWorkedValues)
        EXPECT_EQ(MapWindowLevel(row.sample, row.level, row.width), row.expected)
            << "sample " << row.sample << " level " << row.level << " width " << row.width;
}

// Each preset maps to 0 up to its lower clip bound and to 255 from its upper one, in x units;
// just inside the bounds the ramp starts at its ends.
TEST(WindowLevel, PresetClipBounds) {
    // The ramp spans level - 0.5 ± (width - 1) / 2: level -700 and width 1600 give -1500 and 99.
    const struct {
        std::string_view name;
        int lastBlack;
        int firstWhite;
    } bounds[] = {
        {"lung", -1500, 99}, {"bone", -900, 1099}, {"soft", -120, 179}, {"mixt", -1200, 399}};
    for (const auto& bound : bounds) {
        const WindowPreset& preset =
            *std::find_if(kWindowPresets.begin(), kWindowPresets.end(),
                          [&](const WindowPreset& p) { return p.name == bound.name; });
        auto map = [&](int x) {
            return MapWindowLevel(static_cast<unsigned short>(x + 1024), preset.level,
                                  preset.width);
        };
        EXPECT_EQ(map(bound.lastBlack - 100), 0) << bound.name;
        EXPECT_EQ(map(bound.lastBlack), 0) << bound.name;
        // One unit into a ramp of width 300 is 255 / 299, rounded to 1; wider ramps round to 0.
        EXPECT_LE(map(bound.lastBlack + 1), 1) << bound.name;
        EXPECT_GE(map(bound.firstWhite - 1), 254) << bound.name;
        EXPECT_EQ(map(bound.firstWhite), 255) << bound.name;
        EXPECT_EQ(map(bound.firstWhite + 100), 255) << bound.name;
        // Each sum is odd, so truncation lands half a unit off centre (-1401 / 2 gives -700),
        // hence the tolerance.
        const int middle = (bound.lastBlack + bound.firstWhite) / 2;
        EXPECT_NEAR(map(middle), 128, 1) << bound.name;
    }
}

TEST(WindowTable, HoldsTheMappingAndItsInverse) {
    // One table serves all four settings, so entries left over from the previous Update would
    // show.
    CWindowTable table;
    for (bool inverted : {false, true}) {
        for (int level : {-700, 30}) {
            table.Update(level, 300, inverted);
            // A step of 97 puts just three samples on each 300-wide ramp (970, 1067 and 1164 for
            // level 30); the others test the clips.
            for (int sample = 0; sample < 65536; sample += 97) {
                const int gray = MapWindowLevel(static_cast<unsigned short>(sample), level, 300);
                EXPECT_EQ(table.Level(static_cast<unsigned short>(sample)),
                          inverted ? 255 - gray : gray);
            }
        }
    }
}
