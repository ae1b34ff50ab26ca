#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The modality value each sample of the gray image stands for. Samples hold value + 1024
// (kModalityOffset) as they are; a frame with values beyond -1024..32767 has its span spread over
// the samples instead (a shift, or a step where the span is wider than the samples), so that no
// value is clamped and the windows see what each sample stands for.
struct SampleScale {
    double base = -1024.0;
    double step = 1.0;

    double Value(unsigned short sample) const { return base + step * sample; }
    // The value rounded to a whole number, within int's range (a VOI LUT's input).
    int WholeValue(unsigned short sample) const {
        return static_cast<int>(std::clamp(std::round(Value(sample)),
                                           double(std::numeric_limits<int>::min()),
                                           double(std::numeric_limits<int>::max())));
    }
    bool IsIdentity() const { return base == -1024.0 && step == 1.0; }
    bool operator==(const SampleScale&) const = default;
};

// The modality values of the frame on display where the samples do not hold them exactly: the
// rescale gives them decimals (a Rescale Slope or Intercept that is not whole), which the gray
// image holds cut to whole numbers, or they lie beyond the samples' range, which the gray image
// holds spread (scale). The value under the mouse is computed from the pixel's stored value.
struct ExactValues {
    std::vector<int32_t> stored; // row-major, one per pixel of the image
    double slope = 1.0;
    double intercept = 0.0;
    int decimals = 0; // the most decimals the slope or the intercept is written with
    SampleScale scale;

    double At(size_t index) const { return stored[index] * slope + intercept; }

    bool operator==(const ExactValues&) const = default;
};

// The scale of a frame's samples: exact's, or the samples as they are where there is none.
inline SampleScale ScaleOf(const ExactValues* exact) {
    return exact ? exact->scale : SampleScale{};
}
