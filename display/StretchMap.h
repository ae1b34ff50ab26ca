#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Which source pixel each destination pixel of a nearest-pixel stretch shows, along one axis.
// The source (size pixels) is stretched to extent pixels starting at offset; destination pixel
// d takes source pixel floor((d - offset) * size / extent). Pixels are repeated or dropped
// whole, never blended. Only destination pixels inside 0..limit-1 are drawn.
struct StretchMap {
    StretchMap(int offset, int extent, int size, int limit)
        : first(static_cast<int>(std::clamp<int64_t>(offset, 0, limit))),
          last(static_cast<int>(std::clamp<int64_t>(int64_t{offset} + extent, 0, limit))),
          sources(static_cast<size_t>(std::max(0, last - first))) {
        for (int d = first; d < last; ++d)
            sources[d - first] = static_cast<int>((int64_t{d} - offset) * size / extent);
    }

    int SourceOf(int destination) const { return sources[destination - first]; }

    int first; // first destination pixel drawn
    int last;  // one past the last destination pixel drawn
    std::vector<int> sources;
};
