#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The modality values of the frame on display where the rescale gives them decimals (a Rescale
// Slope or Intercept that is not whole): the gray image holds them cut to whole numbers, so the
// value under the mouse is computed from the pixel's stored value instead.
struct ExactValues {
    std::vector<int32_t> stored; // row-major, one per pixel of the image
    double slope = 1.0;
    double intercept = 0.0;
    int decimals = 0; // the most decimals the slope or the intercept is written with

    double At(size_t index) const { return stored[index] * slope + intercept; }

    bool operator==(const ExactValues&) const = default;
};
