#pragma once

#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"

#include <filesystem>
#include <vector>

namespace fixtures {

// The modality values of a gray frame, or the red, green and blue of each pixel of a colour one.
inline std::vector<int> Shown(const LoadResult& result) {
    std::vector<int> values;
    if (const auto* gray = result.image.AsGray())
        for (const unsigned short value : *gray)
            values.push_back(value - kModalityOffset);
    if (const auto* colour = result.image.AsColour())
        for (const uint32_t pixel : *colour)
            values.insert(values.end(),
                          {Zentrel::CColourImage::Red(pixel), Zentrel::CColourImage::Green(pixel),
                           Zentrel::CColourImage::Blue(pixel)});
    return values;
}

inline LoadResult Load(const std::filesystem::path& path, int frame) {
    return LoadDicomFrame(platform::FromUtf8(path.string()), frame);
}

} // namespace fixtures
