// Loading High-Throughput JPEG 2000 (HTJ2K) files the viewer's way, beside OpenJPEG (the decoder
// the viewer uses) decoding the same codestream alone, OpenJPH (the format's reference decoder)
// decoding it alone, and the viewer's load of the same image as classic JPEG 2000, in one run.
// Each ratio of the goals comes from its two sides timed in turn in each iteration, so that both
// see the same machine. Loads run on a thread of their own, so every figure is the process's
// processor time.
// Goals: the load at most 1.2 times OpenJPEG alone ("x_decoder"), and the classic load at least
// 5 times the HTJ2K load ("x_htj2k_load" of the classic rows). The load of the same image
// uncompressed shows how much of the HTJ2K load is the loader's work beside decoding.
#include "bench/BenchSupport.h"
#include "imaging/DicomLoader.h"
#include "imaging/OpenJpegHandles.h"
#include "platform/TextEncoding.h"
#include "tests/support/Htj2kFixtures.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// A smooth 16-bit field with noise, as a detector's image holds it.
fixtures::ImageSpec Detector(int rows, int columns) {
    fixtures::ImageSpec spec;
    spec.rows = rows;
    spec.columns = columns;
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 150.0);
    spec.values.reserve(size_t(rows) * size_t(columns));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double field = 30000 + 12000 * std::sin(x / 40.0) * std::cos(y / 30.0);
            spec.values.push_back(
                static_cast<int32_t>(std::clamp(field + noise(random), 0.0, 65535.0)));
        }
    return spec;
}

// One image as an HTJ2K file, a classic JPEG 2000 file, an uncompressed file and the HTJ2K
// codestream alone.
struct Subject {
    fixtures::Codestream codestream;
    std::wstring htj2kFile;
    std::wstring classicFile;
    std::wstring uncompressedFile;
};

const fixtures::TempDir& Folder() {
    static const fixtures::TempDir folder;
    return folder;
}

Subject& Get(const std::string& name, int rows, int columns) {
    static std::map<std::string, Subject> subjects;
    if (auto found = subjects.find(name); found != subjects.end())
        return found->second;
    const fixtures::ImageSpec spec = Detector(rows, columns);
    Subject subject{fixtures::EncodeHtj2k(spec, 0), {}, {}, {}};
    const auto htj2k = Folder() / (name + "-htj2k.dcm");
    const auto classic = Folder() / (name + "-j2k.dcm");
    const auto uncompressed = Folder() / (name + ".dcm");
    fixtures::WriteHtj2kFile(spec, htj2k, {subject.codestream});
    fixtures::WriteJpeg2000File(spec, classic, fixtures::EncodeJpeg2000Frames(spec));
    fixtures::WriteFile(spec, uncompressed);
    subject.htj2kFile = platform::FromUtf8(htj2k.string());
    subject.classicFile = platform::FromUtf8(classic.string());
    subject.uncompressedFile = platform::FromUtf8(uncompressed.string());
    return subjects.emplace(name, std::move(subject)).first->second;
}

// OpenJPEG reads the codestream from memory.
struct MemoryStream {
    const fixtures::Codestream& data;
    size_t position = 0;
};

openjpeg::Stream OpenMemoryStream(MemoryStream& source) {
    openjpeg::Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), source.data.size());
    opj_stream_set_read_function(stream.get(), [](void* buffer, OPJ_SIZE_T size, void* user) {
        auto& from = *static_cast<MemoryStream*>(user);
        const size_t count = std::min(size, from.data.size() - from.position);
        if (count == 0)
            return static_cast<OPJ_SIZE_T>(-1);
        std::memcpy(buffer, from.data.data() + from.position, count);
        from.position += count;
        return count;
    });
    opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T offset, void* user) {
        static_cast<MemoryStream*>(user)->position = static_cast<size_t>(offset);
        return OPJ_TRUE;
    });
    return stream;
}

void DecodeWithOpenJpeg(const fixtures::Codestream& codestream) {
    MemoryStream source{codestream};
    const openjpeg::Stream stream = OpenMemoryStream(source);
    const openjpeg::Codec codec(opj_create_decompress(OPJ_CODEC_J2K));
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* header = nullptr;
    if (!opj_setup_decoder(codec.get(), &parameters) ||
        !opj_read_header(stream.get(), codec.get(), &header))
        throw std::runtime_error("OpenJPEG cannot read the header");
    const openjpeg::Image image(header);
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        throw std::runtime_error("OpenJPEG cannot decode");
    benchmark::DoNotOptimize(image->comps[0].data);
}

void DecodeWithOpenJph(const fixtures::Codestream& codestream) {
    ojph::codestream decoder;
    ojph::mem_infile in;
    in.open(codestream.data(), codestream.size());
    decoder.read_headers(&in);
    const ojph::ui32 height = decoder.access_siz().get_recon_height(0);
    decoder.create();
    for (ojph::ui32 y = 0; y < height; ++y) {
        ojph::ui32 component = 0;
        benchmark::DoNotOptimize(decoder.pull(component)->i32);
    }
    decoder.close();
}

bool Load(const std::wstring& path) {
    if (LoadDicomFrame(path).status != LoadStatus::LoadedGray)
        throw std::runtime_error("the benchmark file does not load");
    return true;
}

void BM_OpenJpegAlone(benchmark::State& state, const std::string& name, int rows, int columns) {
    const Subject& subject = Get(name, rows, columns);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    BaselineClock::Record("decoder_" + name,
                          clock.Measure([&] { DecodeWithOpenJpeg(subject.codestream); }));
}

void BM_OpenJphAlone(benchmark::State& state, const std::string& name, int rows, int columns) {
    const Subject& subject = Get(name, rows, columns);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    clock.Report("decoder_" + name, clock.Measure([&] { DecodeWithOpenJph(subject.codestream); }));
}

// The load and OpenJPEG alone on the same codestream, in turn in each iteration.
void BM_Htj2kLoad(benchmark::State& state, const std::string& name, int rows, int columns) {
    const Subject& subject = Get(name, rows, columns);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [decoder, load] = clock.MeasureInTurn(
        [&] {
            DecodeWithOpenJpeg(subject.codestream);
            return true;
        },
        [&] { return Load(subject.htj2kFile); });
    clock.ReportAgainst("decoder_" + name, load, decoder);
}

// The classic JPEG 2000 load and the HTJ2K load of the same image, in turn in each iteration.
void BM_ClassicLoad(benchmark::State& state, const std::string& name, int rows, int columns) {
    const Subject& subject = Get(name, rows, columns);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [htj2k, classic] = clock.MeasureInTurn([&] { return Load(subject.htj2kFile); },
                                                      [&] { return Load(subject.classicFile); });
    clock.ReportAgainst("htj2k_load_" + name, classic, htj2k);
}

void BM_UncompressedLoad(benchmark::State& state, const std::string& name, int rows, int columns) {
    const Subject& subject = Get(name, rows, columns);
    BaselineClock clock(state, BaselineClock::Scope::Process);
    clock.Report("decoder_" + name, clock.Measure([&] { Load(subject.uncompressedFile); }));
}

} // namespace

BENCHMARK_CAPTURE(BM_OpenJpegAlone, 512, std::string("512"), 512, 512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenJphAlone, 512, std::string("512"), 512, 512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Htj2kLoad, 512, std::string("512"), 512, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassicLoad, 512, std::string("512"), 512, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UncompressedLoad, 512, std::string("512"), 512, 512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenJpegAlone, large, std::string("large"), 5120, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenJphAlone, large, std::string("large"), 5120, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Htj2kLoad, large, std::string("large"), 5120, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ClassicLoad, large, std::string("large"), 5120, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_UncompressedLoad, large, std::string("large"), 5120, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_MAIN();
