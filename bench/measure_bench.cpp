// Region statistics over a 1,000 x 1,000-pixel ellipse of a 4096 x 4096 image, beside the floor:
// one pass that only adds up the same samples, row run by row run, in the same run.
#include "bench/BenchSupport.h"
#include "display/RegionStatistics.h"

#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;
const Region kEllipse{RegionShape::Ellipse, 1500, 1200, 1000, 1000};

void BM_EllipseStatistics(benchmark::State& state) {
    Zentrel::CGrayImage<unsigned short> image;
    image.Create(kSide, kSide);
    std::mt19937 random(3);
    for (unsigned short& sample : image)
        sample = static_cast<unsigned short>(random() % 4096);
    // The floor's runs are found before the clock starts; the statistics find their own.
    struct Run {
        const unsigned short* first;
        int count;
    };
    std::vector<Run> runs;
    for (int row = 0; row < kSide; ++row) {
        const ColumnRun run = RegionRun(kEllipse, row, kSide);
        if (run.first < run.last)
            runs.push_back(
                {image.data() + size_t(row) * kSide + size_t(run.first), run.last - run.first});
    }
    BaselineClock clock(state);
    const auto [floor, statistics] = clock.MeasureInTurn(
        [&] {
            uint64_t sum = 0;
            for (const Run& run : runs)
                for (int i = 0; i < run.count; ++i)
                    sum += run.first[i];
            benchmark::DoNotOptimize(sum);
            return true;
        },
        [&] {
            benchmark::DoNotOptimize(MeasureRegion(image, nullptr, kEllipse));
            return true;
        });
    state.counters["pixels"] = static_cast<double>(MeasureRegion(image, nullptr, kEllipse).count);
    clock.ReportAgainst("floor", statistics, floor);
}
BENCHMARK(BM_EllipseStatistics)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
