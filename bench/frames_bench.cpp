// Loading one frame of a multi-frame file beside loading the same frame as a single-frame file,
// in the same run: the first frame of files of 1, 10, 100 and 400 frames, and frame 200 of 400,
// uncompressed and JPEG lossless. Each load reads and decodes the one frame it shows, so the
// ratios stay near 1 whatever the frame count. The single-frame load and the frame's load run one
// after the other in each iteration, so that both see the same machine; "x_<kind>" is the frame's
// load over the single-frame load, in the process's processor time.
#include "bench/BenchSupport.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <cmath>
#include <string>

namespace {

constexpr int kSide = 512;

// A 512 x 512 CT frame: a smooth pattern with a little texture, as a body slice compresses.
fixtures::ImageSpec Frame() {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(kSide, kSide, {});
    spec.values.resize(static_cast<size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            spec.values[static_cast<size_t>(y) * kSide + x] =
                1024 + static_cast<int>(800 * std::sin(x / 40.0) * std::cos(y / 55.0)) +
                (x * 7 + y * 13) % 17;
    return spec;
}

// Uncompressed: the frame's bytes repeated frames times.
void WriteUncompressed(const std::filesystem::path& path, int frames) {
    const fixtures::ImageSpec spec = Frame();
    auto file = fixtures::MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    std::vector<Uint16> samples;
    samples.reserve(spec.values.size() * static_cast<size_t>(frames));
    for (int frame = 0; frame < frames; ++frame)
        for (int32_t value : spec.values)
            samples.push_back(static_cast<Uint16>(value));
    dataset.putAndInsertUint16Array(DCM_PixelData, samples.data(), samples.size());
    dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    file->saveFile(path.c_str(), EXS_LittleEndianExplicit);
}

std::string Name(const char* kind, int frames) {
    return std::string(kind) + "-" + std::to_string(frames) + ".dcm";
}

// The benchmark files, written once.
const fixtures::TempDir& Files() {
    static const fixtures::TempDir dir;
    static const bool written = [] {
        fixtures::WriteFile(Frame(), dir / "single.dcm");
        fixtures::WriteFile(Frame(), dir / "single-jpeg.dcm", EXS_JPEGProcess14SV1);
        for (int frames : {1, 10, 100, 400}) {
            WriteUncompressed(dir / Name("raw", frames), frames);
            fixtures::WriteRepeatedFrames(dir / "single-jpeg.dcm", dir / Name("jpeg", frames),
                                          frames);
        }
        return true;
    }();
    (void)written;
    return dir;
}

// Loads frame (0-based) of the file name into the holders of one viewer.
struct Viewer {
    LoadResult last;

    bool Load(benchmark::State& state, const std::string& name, int frame) {
        const std::wstring path = platform::FromUtf8((Files() / name).string());
        // The image of the load before lends its memory, as the dialog's does.
        last = LoadDicomFrame(path, frame, std::move(last.image));
        if (!last.Shown())
            state.SkipWithError((name + " not shown: " + last.reason).c_str());
        return last.Shown();
    }
};

// Frame (0-based) of a file of frames frames, against the single-frame file single.
void BM_Frame(benchmark::State& state, const char* kind, const char* single, int frames,
              int frame) {
    Viewer singleViewer, frameViewer;
    const std::string name = Name(kind, frames);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [singleSeconds, frameSeconds] =
        clock.MeasureInTurn([&] { return singleViewer.Load(state, single, 0); },
                            [&] { return frameViewer.Load(state, name, frame); });
    clock.ReportAgainst(kind, frameSeconds, singleSeconds);
}

} // namespace

BENCHMARK_CAPTURE(BM_Frame, raw_first_of_1, "raw", "single.dcm", 1, 0);
BENCHMARK_CAPTURE(BM_Frame, raw_first_of_10, "raw", "single.dcm", 10, 0);
BENCHMARK_CAPTURE(BM_Frame, raw_first_of_100, "raw", "single.dcm", 100, 0);
BENCHMARK_CAPTURE(BM_Frame, raw_first_of_400, "raw", "single.dcm", 400, 0);
BENCHMARK_CAPTURE(BM_Frame, raw_200_of_400, "raw", "single.dcm", 400, 199);
BENCHMARK_CAPTURE(BM_Frame, jpeg_first_of_1, "jpeg", "single-jpeg.dcm", 1, 0);
BENCHMARK_CAPTURE(BM_Frame, jpeg_first_of_10, "jpeg", "single-jpeg.dcm", 10, 0);
BENCHMARK_CAPTURE(BM_Frame, jpeg_first_of_100, "jpeg", "single-jpeg.dcm", 100, 0);
BENCHMARK_CAPTURE(BM_Frame, jpeg_first_of_400, "jpeg", "single-jpeg.dcm", 400, 0);
BENCHMARK_CAPTURE(BM_Frame, jpeg_200_of_400, "jpeg", "single-jpeg.dcm", 400, 199);
BENCHMARK_MAIN();
