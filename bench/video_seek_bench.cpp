// A frame of a 300-frame 1080p H.264 file reached out of order, beside libavcodec decoding one
// group of pictures alone (the floor of any frame that is not the next one). The frames asked
// for are each the last of a group, in shuffled order, so that every load decodes a whole group
// from its key frame: the slowest frame there is. Stepping forward, frame by frame, is reported
// beside the library decoding one picture a step.
#include "bench/BenchSupport.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/VideoFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300, kGroup = 30;

// A moving pattern with noise, as a camera's picture has it.
void Scene(int index, uint8_t* plane, int stride) {
    std::mt19937 random{uint32_t(index)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double wave = 90 * std::sin((x + 7 * index) / 60.0) * std::cos(y / 45.0);
            plane[y * stride + x] = uint8_t(std::clamp(128 + wave + int(random() % 9), 0.0, 255.0));
        }
}

struct Video {
    fixtures::EncodedVideo encoded;
    fixtures::TempDir dir;
    std::wstring path;
};

const Video& TheVideo() {
    static Video video;
    if (video.path.empty()) {
        video.encoded =
            fixtures::EncodeGrayVideo("libx264", kWidth, kHeight, kFrames, kGroup, Scene);
        fixtures::ImageSpec spec;
        spec.columns = kWidth;
        spec.rows = kHeight;
        spec.frames = kFrames;
        spec.bitsAllocated = spec.bitsStored = 8;
        fixtures::WriteVideo(spec, video.encoded.Stream(), video.dir / "video.dcm",
                             fixtures::kAvcVideo, 1 << 20);
        video.path = platform::FromUtf8((video.dir / "video.dcm").string());
    }
    return video;
}

// libavcodec alone: the packets [first, last) through a fresh decoder, drained, as the loader's
// decoder runs; the pictures it gave out.
int DecodePackets(const fixtures::EncodedVideo& video, size_t first, size_t last) {
    int given = 0;
    fixtures::DecodePackets("libx264", video, first, last, true, [&](const AVFrame&) { ++given; });
    return given;
}

void BM_RandomFrame(benchmark::State& state) {
    const Video& video = TheVideo();
    std::vector<int> lastOfGroups;
    for (int frame = kGroup - 1; frame < kFrames; frame += kGroup)
        lastOfGroups.push_back(frame);
    std::shuffle(lastOfGroups.begin(), lastOfGroups.end(), std::mt19937(7));
    size_t turn = 0;
    LoadResult last;
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [group, load] = clock.MeasureInTurn(
        [&] { return DecodePackets(video.encoded, 0, kGroup) == kGroup; },
        [&] {
            last = LoadDicomFrame(video.path, lastOfGroups[turn++ % lastOfGroups.size()],
                                  std::move(last.image));
            return last.Shown();
        });
    state.counters["group_ms"] = group * 1e3;
    state.counters["load_ms"] = load * 1e3;
    clock.ReportAgainst("group", load, group);
}

void BM_StepForward(benchmark::State& state) {
    const Video& video = TheVideo();
    int frame = 0;
    LoadResult last;
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const double load = clock.Measure([&] {
        last = LoadDicomFrame(video.path, frame, std::move(last.image));
        frame = (frame + 1) % kFrames;
        if (!last.Shown())
            state.SkipWithError("a frame was not shown");
    });
    // The library's cost of one picture: the whole stream through one decoder, per picture.
    const double start = BaselineClock::ProcessSeconds();
    const int given = DecodePackets(video.encoded, 0, video.encoded.packets.size());
    const double picture = (BaselineClock::ProcessSeconds() - start) / given;
    state.counters["picture_ms"] = picture * 1e3;
    state.counters["load_ms"] = load * 1e3;
    clock.ReportAgainst("picture", load, picture);
}

} // namespace

BENCHMARK(BM_RandomFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StepForward)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_MAIN();
