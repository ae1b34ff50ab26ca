// Composing the viewport picture: a small image zoomed and a mammogram-sized one at the
// smallest and largest zoom, beside one table lookup per viewport pixel.
#include "bench/BenchSupport.h"
#include "display/ViewportComposer.h"

#include <QGuiApplication>

#include <array>
#include <cstdint>
#include <random>

namespace {

// The fixed seed gives the same samples on every call and in every run; they stay within 12 bits,
// 0 to 4095.
Zentrel::CGrayImage<unsigned short> NoiseImage(int width, int height) {
    Zentrel::CGrayImage<unsigned short> image;
    image.Create(width, height);
    std::mt19937 random(7);
    for (auto& sample : image)
        sample = static_cast<unsigned short>(random() % 4096);
    return image;
}

void BM_BaselineLookups(benchmark::State& state) {
    // One entry for each 16-bit value, so a sample can index the table without a range check.
    std::array<uint8_t, 65536> table{};
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<uint8_t>(i * 7);
    const auto image = NoiseImage(512, 512);
    const std::vector<unsigned short> samples(image.begin(), image.end());
    std::vector<uint8_t> out(samples.size());
    BaselineClock clock(state);
    const double seconds = clock.Measure([&] {
        for (size_t i = 0; i < samples.size(); ++i)
            out[i] = table[samples[i]];
        benchmark::DoNotOptimize(out.data());
    });
    BaselineClock::Record("lookups", seconds);
}

// Times composing a noise image into a surface of the image's own size. With a name, the time is
// stored as a baseline for later cases; with nullptr, it is reported against "small" as well as
// "lookups".
void Compose(benchmark::State& state, int width, int height, ViewSettings view, const char* name) {
    const auto image = NoiseImage(width, height);
    CDIBSectionLite surface;
    surface.Create24Bit(width, height);
    CViewportComposer composer(QGuiApplication::font());
    StudyInfo info;
    BaselineClock clock(state);
    // Kept outside the lambda so that it counts on across calls: step 0 sets level -600, step 1
    // sets -700, step 2 sets -600 again.
    int step = 0;
    const double seconds = clock.Measure([&] {
        // Alternate the window so that no call can reuse the previous mapping.
        view.level = (step++ % 2) ? -700 : -600;
        benchmark::DoNotOptimize(composer.Compose(image, surface, view, info));
    });
    clock.Report("lookups", seconds);
    if (name)
        BaselineClock::Record(name, seconds);
    else
        clock.Report("small", seconds);
}

void BM_Compose512Zoom10(benchmark::State& state) {
    Compose(state, 512, 512, {}, "small");
}

void BM_Compose4096x5120Zoom1(benchmark::State& state) {
    Compose(state, 4096, 5120, {.zoom = 1}, nullptr);
}

void BM_Compose4096x5120Zoom30Panned(benchmark::State& state) {
    Compose(state, 4096, 5120, {.zoom = 30, .panX = -5000, .panY = -7000}, nullptr);
}

} // namespace

// Benchmarks run in the order registered here: the lookups and then the small image must come
// first, because the later cases report against the times these two record.
BENCHMARK(BM_BaselineLookups);
BENCHMARK(BM_Compose512Zoom10);
BENCHMARK(BM_Compose4096x5120Zoom1);
BENCHMARK(BM_Compose4096x5120Zoom30Panned);
