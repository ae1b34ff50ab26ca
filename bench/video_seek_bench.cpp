// A frame of a 300-frame 1080p H.264 file reached out of order, beside libavcodec decoding one
// group of pictures alone (the floor of any frame that is not the next one). The frames asked
// for are each the last of a group, in shuffled order, so that every load decodes a whole group
// from its key frame: the slowest frame there is. Stepping forward, frame by frame, is reported
// beside the library decoding one picture a step.
#include "bench/BenchSupport.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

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

struct Deleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(AVFrame* picture) const { av_frame_free(&picture); }
};

// libavcodec alone: the packets from first to last through a fresh decoder, drained; the
// pictures it gave out.
int DecodePackets(const fixtures::EncodedVideo& video, size_t first, size_t last) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecContext, Deleter> context(avcodec_alloc_context3(codec));
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("no H.264 decoder");
    std::unique_ptr<AVFrame, Deleter> picture(av_frame_alloc());
    int given = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0)
            ++given;
    };
    for (size_t index = first; index <= last; ++index) {
        std::unique_ptr<AVPacket, Deleter> packet(av_packet_alloc());
        const fixtures::Bytes& bytes = video.packets[index];
        av_new_packet(packet.get(), int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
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
        [&] { return DecodePackets(video.encoded, 0, kGroup - 1) == kGroup; },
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
    const int given = DecodePackets(video.encoded, 0, video.encoded.packets.size() - 1);
    const double picture = (BaselineClock::ProcessSeconds() - start) / given;
    state.counters["picture_ms"] = picture * 1e3;
    state.counters["load_ms"] = load * 1e3;
    clock.ReportAgainst("picture", load, picture);
}

} // namespace

BENCHMARK(BM_RandomFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StepForward)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_MAIN();
