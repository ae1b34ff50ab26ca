#include "display/DefaultWindow.h"

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <cmath>

Window DefaultWindow(const StudyInfo& info, const Zentrel::CGrayImage<unsigned short>& image) {
    if (info.windowWidth != 0 || image.empty())
        return {info.windowCenter, info.windowWidth};
    const auto [lowest, highest] = std::minmax_element(image.begin(), image.end());
    const int low = *lowest - kModalityOffset;
    const int high = *highest - kModalityOffset;
    // A sample x shows black while x <= level - 0.5 - (width - 1) / 2 (the half rounded down)
    // and white once x > level - 0.5 + (width - 1) / 2: with these values, low is black and
    // high is white (a uniform image shows white).
    const int level = static_cast<int>(std::floor((low + high + 1) / 2.0));
    return {level, std::max(high - low, 1)};
}
