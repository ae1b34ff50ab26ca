#include "display/WindowLevel.h"

int16_t MapWindowLevel(unsigned short sample, int level, int width) {
    // The offset is taken in 16 bits: samples above 33791 wrap to negative values.
    const auto x = static_cast<int16_t>(static_cast<uint16_t>(sample - 1024));
    // The half-width rounds towards minus infinity (width 0 gives -1), as an arithmetic shift.
    const int half = static_cast<int>((static_cast<int64_t>(width) - 1) >> 1);
    const double centre = level - 0.5;
    if (x <= centre - half)
        return 0;
    if (x > centre + half)
        return 255;
    // Reached only for width >= 3, so the divisor is positive.
    const double y = ((x - centre) / (width - 1.0) + 0.5) * 255.0;
    return static_cast<int16_t>(y + 0.5);
}
