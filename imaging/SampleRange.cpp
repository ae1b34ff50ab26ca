#include "imaging/SampleRange.h"

#include <algorithm>
#include <cstdint>

// Taken as signed (the top bit flipped), whose minimum and maximum the base instruction set has,
// in blocks of a fixed count reduced into plain locals, so that the compiler runs each block on
// whole vectors: 12 us for 512 x 512 samples where lanes kept in an array took 52 (each vector's
// minimum went through memory), and a search that stops at the first sample found or
// minmax_element took about as long as loading an uncompressed 512 x 512 image.
std::pair<unsigned short, unsigned short> SampleRange(const std::vector<unsigned short>& samples) {
    if (samples.empty())
        return {0, 0};
    constexpr size_t kBlock = 256;
    constexpr unsigned kFlip = 0x8000;
    auto flipped = [](unsigned short sample) { return static_cast<int16_t>(sample ^ kFlip); };
    int16_t lowest = INT16_MAX, highest = INT16_MIN;
    const unsigned short* data = samples.data();
    const size_t whole = samples.size() / kBlock * kBlock;
    for (size_t block = 0; block < whole; block += kBlock) {
        int16_t low = INT16_MAX, high = INT16_MIN;
        for (size_t i = 0; i < kBlock; ++i) {
            low = std::min(low, flipped(data[block + i]));
            high = std::max(high, flipped(data[block + i]));
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
    }
    for (size_t i = whole; i < samples.size(); ++i) {
        lowest = std::min(lowest, flipped(data[i]));
        highest = std::max(highest, flipped(data[i]));
    }
    return {static_cast<unsigned short>(lowest ^ kFlip),
            static_cast<unsigned short>(highest ^ kFlip)};
}
