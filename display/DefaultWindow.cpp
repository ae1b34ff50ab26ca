#include "display/DefaultWindow.h"

#include "imaging/DicomLoader.h"
#include "imaging/SampleRange.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
