#include "display/RegionStatistics.h"

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// The gray image's runs, also built for processors with AVX2; the build is chosen at the first
// call. Not an ifunc (target_clones): its resolver runs before the sanitizers' runtimes are set
// up and crashes under them.
void AddGrayRunBase(const unsigned short* samples, int count, uint64_t& sum, uint64_t& squares,
                    unsigned short& minimum, unsigned short& maximum) {
    AddRun(samples, count, sum, squares, minimum, maximum);
}

#if defined(__x86_64__) || defined(__i386__)
// The AVX2 run works on d = sample - 32768, a signed 16-bit number whose square is at most 2^30,
// so that one multiply-add of sample pairs gives eight 32-bit sums of two squares (at most
// 2^31, read unsigned) and eight sums of two samples; only the squares widen to 64 bits. The
// samples' sums stay in 32-bit lanes for blocks of kBlock steps (each step adds at most 2^16 in
// magnitude). The sums of the samples themselves follow from those of d at the run's end.
constexpr int kLanes = 16;
constexpr int kBlock = 1 << 14;

struct Avx2Sums {
    __m256i sum;         // eight 32-bit sums of d, within a block
    __m256i squaresLow;  // four 64-bit sums of d squared
    __m256i squaresHigh; // four more
    __m256i low;         // sixteen minima
    __m256i high;        // sixteen maxima
    int64_t blockSum = 0;

    [[gnu::target("avx2")]] Avx2Sums()
        : sum(_mm256_setzero_si256()), squaresLow(sum), squaresHigh(sum),
          low(_mm256_set1_epi16(-1)), high(sum) {}

    [[gnu::target("avx2")]] void Add(__m256i d) {
        const __m256i pairSquares = _mm256_madd_epi16(d, d);
        const __m256i zero = _mm256_setzero_si256();
        squaresLow = _mm256_add_epi64(squaresLow, _mm256_unpacklo_epi32(pairSquares, zero));
        squaresHigh = _mm256_add_epi64(squaresHigh, _mm256_unpackhi_epi32(pairSquares, zero));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(d, _mm256_set1_epi16(1)));
    }

    [[gnu::target("avx2")]] void EndBlock() {
        alignas(32) int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
        for (int32_t lane : lanes)
            blockSum += lane;
        sum = _mm256_setzero_si256();
    }
};

[[gnu::target("avx2")]] unsigned short Lowest(__m256i values) {
    const __m128i halves =
        _mm_min_epu16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    return static_cast<unsigned short>(_mm_cvtsi128_si32(_mm_minpos_epu16(halves)));
}

[[gnu::target("avx2")]] void AddGrayRunAvx2(const unsigned short* samples, int count, uint64_t& sum,
                                            uint64_t& squares, unsigned short& minimum,
                                            unsigned short& maximum) {
    if (count < kLanes) {
        AddRun(samples, count, sum, squares, minimum, maximum);
        return;
    }
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
    Avx2Sums sums;
    int i = 0;
    while (i + kLanes <= count) {
        const int blockEnd = std::min(count - kLanes, i + kBlock * kLanes);
        for (; i <= blockEnd; i += kLanes) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
            sums.low = _mm256_min_epu16(sums.low, v);
            sums.high = _mm256_max_epu16(sums.high, v);
            sums.Add(_mm256_xor_si256(v, bias));
        }
        sums.EndBlock();
    }
    if (i < count) {
        // The last 16 samples, of which the first already counted are masked to d = 0 (they
        // add nothing); minimum and maximum take all 16, which changes neither.
        alignas(32) static const int16_t kMask[2 * kLanes] = {
            0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + count - kLanes));
        const __m256i mask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + (count - i)));
        sums.low = _mm256_min_epu16(sums.low, v);
        sums.high = _mm256_max_epu16(sums.high, v);
        sums.Add(_mm256_and_si256(_mm256_xor_si256(v, bias), mask));
        sums.EndBlock();
    }
    alignas(32) uint64_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums.squaresLow);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), sums.squaresHigh);
    uint64_t dSquares = 0;
    for (uint64_t lane : lanes)
        dSquares += lane;
    // sample = d + 32768: the sums of the samples from those of d, in modular 64-bit arithmetic
    // whose result is exact wherever the true sums fit.
    const auto n = static_cast<uint64_t>(count);
    const auto dSum = static_cast<uint64_t>(sums.blockSum);
    sum += dSum + (n << 15);
    squares += dSquares + (dSum << 16) + (n << 30);
    minimum = std::min(minimum, Lowest(sums.low));
    maximum = std::max(maximum, static_cast<unsigned short>(
                                    ~Lowest(_mm256_xor_si256(sums.high, _mm256_set1_epi16(-1)))));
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
