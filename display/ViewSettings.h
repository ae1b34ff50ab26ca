#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// Side of the square drawing area inside the viewport's one-pixel frame.
constexpr int kViewportSize = 512;

// What the viewport shows of an image: the window, the zoom in tenths (10 is 100 %) and the
// viewport position of the stretched image's top-left corner.
struct ViewSettings {
    int level = -700;
    int width = 1600;
    int zoom = 10;
    int panX = 0;
    int panY = 0;
};

// The stretched size of an image side: zoom x size / 10, truncated towards zero. Taken in 64
// bits, so that any zoom a user may type stays defined, then kept within int.
inline int ZoomedSize(int zoom, int size) {
    const int64_t zoomed = int64_t{zoom} * size / 10;
    return static_cast<int>(std::clamp<int64_t>(zoomed, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}
