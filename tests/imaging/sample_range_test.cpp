// The smallest and largest sample, wherever they lie: in the blocks the pass reduces whole, in
// the samples after the last whole block, and at the ends of the unsigned range.
#include "imaging/SampleRange.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct RangeCase {
    const char* name;
    size_t count;
    std::vector<std::pair<size_t, unsigned short>> set; // position, sample
    unsigned short lowest;
    unsigned short highest;
};

TEST(SampleRange, FindsTheEndsWhereverTheyLie) {
    const RangeCase cases[] = {
        {"one sample", 1, {{0, 7}}, 7, 7},
        {"ends in the first block", 1000, {{3, 12}, {200, 4000}}, 12, 4000},
        {"ends after the whole blocks", 515, {{513, 1}, {514, 65535}}, 1, 65535},
        {"ends at 0 and 32768 (sign flip)", 256, {{0, 0}, {255, 32768}}, 0, 32768},
        {"around the sign bit", 300, {{10, 32767}, {290, 32769}}, 1000, 32769},
    };
    for (const RangeCase& c : cases) {
        std::vector<unsigned short> samples(c.count, 1000);
        for (const auto& [at, sample] : c.set)
            samples[at] = sample;
        EXPECT_EQ(SampleRange(samples), std::make_pair(c.lowest, c.highest)) << c.name;
    }
}

TEST(SampleRange, NoSamplesGiveZeros) {
    const std::pair<unsigned short, unsigned short> none{0, 0};
    EXPECT_EQ(SampleRange({}), none);
}

} // namespace
