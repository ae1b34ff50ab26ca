#include "imaging/SampleRange.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Values, not positions, in lanes of a fixed count with no branch, so that the compiler runs the
// loop on whole vectors; the samples are taken as signed (the top bit flipped), whose minimum and
// maximum the base instruction set has. minmax_element, or a search that stops at the first
// sample found, took about as long as loading an uncompressed 512 x 512 image.
std::pair<unsigned short, unsigned short> SampleRange(const std::vector<unsigned short>& samples) {
    if (samples.empty())
        return {0, 0};
    constexpr size_t kLanes = 16;
    constexpr unsigned kFlip = 0x8000;
    std::array<int16_t, kLanes> lowest, highest;
    lowest.fill(INT16_MAX);
    highest.fill(INT16_MIN);
    auto take = [&](size_t lane, unsigned short sample) {
        const auto value = static_cast<int16_t>(sample ^ kFlip);
        lowest[lane] = std::min(lowest[lane], value);
        highest[lane] = std::max(highest[lane], value);
    };
    const size_t whole = samples.size() / kLanes * kLanes;
    for (size_t i = 0; i < whole; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane)
            take(lane, samples[i + lane]);
    for (size_t i = whole; i < samples.size(); ++i)
        take(0, samples[i]);
    auto unflip = [](int16_t value) { return static_cast<unsigned short>(value ^ kFlip); };
    return {unflip(*std::min_element(lowest.begin(), lowest.end())),
            unflip(*std::max_element(highest.begin(), highest.end()))};
}
