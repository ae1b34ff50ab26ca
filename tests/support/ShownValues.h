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

// The modality value each sample of a gray image stands for (sample - 1024, or as the frame's
// values were spread over the samples), and each pixel's own value (exact, where the loader kept
// the values the samples do not hold exactly).
struct StoodFor {
    std::vector<double> bySample;
    std::vector<double> exact;
    double step = 1; // how far apart the values of neighbouring samples lie
};

inline StoodFor ValuesStoodFor(const Zentrel::CGrayImage<unsigned short>& image,
                               const StudyInfo& info) {
    const ExactValues* exact = info.exactValues.get();
    const SampleScale scale = ScaleOf(exact);
    StoodFor values;
    values.step = scale.step;
    for (size_t i = 0; i < image.size(); ++i) {
        values.bySample.push_back(scale.Value(image[i]));
        values.exact.push_back(exact ? exact->At(i) : image[i] - kModalityOffset);
    }
    return values;
}

inline LoadResult Load(const std::filesystem::path& path, int frame) {
    return LoadDicomFrame(platform::FromUtf8(path.string()), frame);
}

} // namespace fixtures
