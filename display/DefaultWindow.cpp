#include "display/DefaultWindow.h"

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

int Rounded(double value) {
    return static_cast<int>(std::clamp(std::round(value), double{INT_MIN}, double{INT_MAX}));
}

Window FromStored(const StoredWindow& stored) {
    if (stored.lut) {
        const int size = static_cast<int>(stored.lut->entries.size());
        return {stored.lut->first + size / 2, size, stored.lut};
    }
    return {Rounded(stored.center), std::max(Rounded(stored.width), 1), nullptr};
}

// The smallest and largest sample. Values, not positions, in lanes of a fixed count with no
// branch, so that the compiler runs the loop on whole vectors; the samples are taken as signed
// (the top bit flipped), whose minimum and maximum the base instruction set has. minmax_element
// took about as long as loading an uncompressed 512 x 512 image.
std::pair<unsigned short, unsigned short> SampleRange(const std::vector<unsigned short>& samples) {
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

} // namespace

Window SpanningWindow(const Zentrel::CGrayImage<unsigned short>& image, const SampleScale& scale) {
    const auto [lowest, highest] = SampleRange(image);
    // Whole values as the samples stand for them (a spread frame's span may hold decimals).
    const int64_t low = std::llround(scale.Value(lowest));
    const int64_t high = std::llround(scale.Value(highest));
    // A sample x shows black while x <= level - 0.5 - (width - 1) / 2 (the half rounded down)
    // and white once x > level - 0.5 + (width - 1) / 2: with these values, low is black and
    // high is white (a uniform image shows white).
    const auto level = static_cast<int>(std::floor(double(low + high + 1) / 2.0));
    return {level, static_cast<int>(std::clamp<int64_t>(high - low, 1, INT32_MAX)), nullptr};
}

int DefaultWindowCount(const StudyInfo& info) {
    return std::max(static_cast<int>(info.storedWindows.size()), 1);
}

std::optional<Window> DefaultWindow(const StudyInfo& info,
                                    const Zentrel::CGrayImage<unsigned short>& image, int choice) {
    if (!info.storedWindows.empty()) {
        const int count = static_cast<int>(info.storedWindows.size());
        return FromStored(
            info.storedWindows[static_cast<size_t>(((choice % count) + count) % count)]);
    }
    if (image.empty())
        return std::nullopt;
    return SpanningWindow(image, ScaleOf(info.exactValues.get()));
}
