#include "display/RegionStatistics.h"

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// One run of samples added to the sums: four independent accumulations in registers. The
// square of a 16-bit sample fits 32 bits, which keeps the loop vectorised; wider samples square
// in their wide type.
template <typename Sample, typename Wide>
[[gnu::always_inline]] inline void AddRun(const Sample* samples, int count, Wide& sum,
                                          Wide& squares, Sample& minimum, Sample& maximum) {
    Wide s = 0;
    Wide q = 0;
    Sample low = minimum;
    Sample high = maximum;
    for (int i = 0; i < count; ++i) {
        const Sample v = samples[i];
        s += v;
        if constexpr (sizeof(Sample) == 2)
            q += uint32_t{v} * v;
        else
            q += Wide{v} * v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    sum += s;
    squares += q;
    minimum = low;
    maximum = high;
}

// The gray image's runs, also built for processors with AVX2, whose unsigned 16-bit minimum and
// maximum the baseline instruction set lacks; the build is chosen at the first call. Not an
// ifunc (target_clones): its resolver runs before the sanitizers' runtimes are set up and
// crashes under them.
void AddGrayRunBase(const unsigned short* samples, int count, uint64_t& sum, uint64_t& squares,
                    unsigned short& minimum, unsigned short& maximum) {
    AddRun(samples, count, sum, squares, minimum, maximum);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void AddGrayRunAvx2(const unsigned short* samples, int count, uint64_t& sum,
                                            uint64_t& squares, unsigned short& minimum,
                                            unsigned short& maximum) {
    AddRun(samples, count, sum, squares, minimum, maximum);
}

void AddGrayRun(const unsigned short* samples, int count, uint64_t& sum, uint64_t& squares,
                unsigned short& minimum, unsigned short& maximum) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? AddGrayRunAvx2 : AddGrayRunBase)(samples, count, sum, squares, minimum, maximum);
}
#else
void AddGrayRun(const unsigned short* samples, int count, uint64_t& sum, uint64_t& squares,
                unsigned short& minimum, unsigned short& maximum) {
    AddGrayRunBase(samples, count, sum, squares, minimum, maximum);
}
#endif

// The sums of one pass: exact in integers, so a flat region has a deviation of exactly 0.
template <typename Sample, typename Wide> struct Sums {
    int64_t count = 0;
    Wide sum = 0;
    Wide squares = 0;
    Sample minimum = std::numeric_limits<Sample>::max();
    Sample maximum = std::numeric_limits<Sample>::lowest();

    void Add(const Sample* samples, int runLength) {
        if constexpr (std::is_same_v<Sample, unsigned short>)
            AddGrayRun(samples, runLength, sum, squares, minimum, maximum);
        else
            AddRun(samples, runLength, sum, squares, minimum, maximum);
        count += runLength;
    }

    // The statistics of the summed samples, each mapped by value = slope * sample + intercept.
    RegionStatistics Statistics(double slope, double intercept) const {
        if (count == 0)
            return {};
        using Exact = __int128;
        const Exact numerator = Exact(count) * Exact(squares) - Exact(sum) * Exact(sum);
        const double variance =
            static_cast<double>(numerator) / (static_cast<double>(count) * double(count));
        const double mean = static_cast<double>(sum) / static_cast<double>(count);
        const double low = slope * double(minimum) + intercept;
        const double high = slope * double(maximum) + intercept;
        return {count, slope * mean + intercept,
                std::abs(slope) * std::sqrt(std::max(0.0, variance)), std::min(low, high),
                std::max(low, high)};
    }
};

template <typename Sample, typename Wide>
RegionStatistics Measure(const Sample* samples, int width, int height, const Region& region,
                         double slope, double intercept) {
    Sums<Sample, Wide> sums;
    const int firstRow = std::max(0, static_cast<int>(std::floor(region.y)));
    const int lastRow = std::min(height, static_cast<int>(std::ceil(region.y + region.height)));
    for (int row = firstRow; row < lastRow; ++row) {
        const ColumnRun run = RegionRun(region, row, width);
        if (run.first < run.last)
            sums.Add(samples + static_cast<ptrdiff_t>(row) * width + run.first,
                     run.last - run.first);
    }
    return sums.Statistics(slope, intercept);
}

} // namespace

ColumnRun RegionRun(const Region& region, int row, int imageWidth) {
    if (!(region.width > 0 && region.height > 0))
        return {};
    const double centreY = row + 0.5;
    if (centreY < region.y || centreY > region.y + region.height)
        return {};
    double half = region.width / 2;
    if (region.shape == RegionShape::Ellipse) {
        const double dy = (centreY - (region.y + region.height / 2)) / (region.height / 2);
        half *= std::sqrt(std::max(0.0, 1 - dy * dy));
    }
    const double middle = region.x + region.width / 2;
    // Columns whose centres c + 0.5 lie in middle - half .. middle + half.
    const double first = std::ceil(middle - half - 0.5);
    const double last = std::floor(middle + half - 0.5) + 1;
    return {static_cast<int>(std::clamp(first, 0.0, double(imageWidth))),
            static_cast<int>(std::clamp(last, 0.0, double(imageWidth)))};
}

RegionStatistics MeasureRegion(const Zentrel::CGrayImage<unsigned short>& image,
                               const ExactValues* exact, const Region& region) {
    const size_t pixels =
        size_t(std::max(0, image.m_nWidth)) * size_t(std::max(0, image.m_nHeight));
    if (exact && exact->stored.size() == pixels && pixels == image.size())
        return Measure<int32_t, __int128>(exact->stored.data(), image.m_nWidth, image.m_nHeight,
                                          region, exact->slope, exact->intercept);
    if (image.size() != pixels || pixels == 0)
        return {};
    return Measure<unsigned short, uint64_t>(image.data(), image.m_nWidth, image.m_nHeight, region,
                                             1.0, -double(kModalityOffset));
}
