#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The overlay planes of the frame on display (groups 6000 to 601E) as one bitmap of the image's
// size, row-major: 1 where any plane draws, each plane placed at its origin and cut to the image.
// Empty when the frame has no overlay.
struct OverlayBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;

    bool empty() const { return bits.empty(); }
    bool At(int column, int row) const {
        return bits[static_cast<size_t>(row) * static_cast<size_t>(width) +
                    static_cast<size_t>(column)] != 0;
    }

    bool operator==(const OverlayBitmap&) const = default;
};
