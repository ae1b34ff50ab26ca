#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A table of the VOI LUT Sequence: modality value first + i shows entries[i], values below first
// show the first entry, values beyond the table its last. Entries run from 0 to 2^bits - 1.
struct VoiLut {
    int first = 0;
    int bits = 16;
    std::vector<uint16_t> entries;

    // The gray level, 0..255, of a modality value: its entry scaled from 0..2^bits - 1.
    uint8_t Level(int value) const { return static_cast<uint8_t>(Scaled(value, 255)); }

    // The entry of a modality value scaled from 0..2^bits - 1 to 0..top, rounded.
    uint32_t Scaled(int value, uint32_t top) const {
        if (entries.empty())
            return 0;
        const int64_t index = std::clamp<int64_t>(int64_t{value} - first, 0,
                                                  static_cast<int64_t>(entries.size()) - 1);
        const int64_t largest = (int64_t{1} << bits) - 1;
        const int64_t entry = std::min<int64_t>(entries[static_cast<size_t>(index)], largest);
        return static_cast<uint32_t>((entry * top + largest / 2) / largest);
    }

    bool operator==(const VoiLut&) const = default;
};

// One of the windows a file stores for its image: a linear window of Window Center and Window
// Width, or a table of the VOI LUT Sequence (then lut is set and center and width are unused),
// with the file's explanation of it ("SOFT TISSUE"), if any.
struct StoredWindow {
    double center = 0.0;
    double width = 0.0;
    std::shared_ptr<const VoiLut> lut = nullptr;
    std::wstring explanation;

    bool operator==(const StoredWindow&) const = default;
};
