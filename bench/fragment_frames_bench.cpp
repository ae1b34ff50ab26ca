// Loading one frame of deflated and JPEG XL pixel data, beside the library decoding the same
// frame's bytes alone (zlib's inflate, libjxl's decoder), in turn in each iteration. Reports
// each load's time as a ratio of its library's. The library decodes on a thread of its own, as
// the load does on its worker: a fresh thread's heap faults in libjxl's buffers again each time,
// which costs libjxl about half as much again as decoding on a warm thread.
#include "bench/BenchSupport.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/FragmentFixtures.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// A 2048 x 2048 12-bit field with noise, as a detector's image holds it.
fixtures::ImageSpec Detector() {
    fixtures::ImageSpec spec;
    spec.rows = spec.columns = 2048;
    spec.bitsStored = 12;
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (int y = 0; y < spec.rows; ++y)
        for (int x = 0; x < spec.columns; ++x)
            spec.values.push_back(static_cast<int32_t>(
                std::clamp(2000 + 1200 * std::sin(x / 90.0) * std::cos(y / 70.0) + noise(random),
                           0.0, 4095.0)));
    return spec;
}

fixtures::Bytes FrameBytes(const fixtures::ImageSpec& spec) {
    fixtures::Bytes bytes;
    for (const int32_t value : spec.values) {
        bytes.push_back(static_cast<Uint8>(value));
        bytes.push_back(static_cast<Uint8>(value >> 8));
    }
    return bytes;
}

void Inflate(const fixtures::Bytes& stream, fixtures::Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
}

void DecodeJxl(const fixtures::Bytes& stream, fixtures::Bytes& out) {
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder.get(), stream.data(), stream.size());
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format = {1, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
            JxlDecoderSetImageOutBuffer(decoder.get(), &format, out.data(), out.size());
        else if (status == JXL_DEC_FULL_IMAGE)
            return;
        else
            throw std::runtime_error("JPEG XL decoding failed");
    }
}

void BM_Codec(benchmark::State& state, const char* syntax) {
    static const fixtures::ImageSpec spec = Detector();
    static const fixtures::Bytes raw = FrameBytes(spec);
    static fixtures::TempDir dir;
    const auto path = dir / (std::string(syntax) + ".dcm");
    fixtures::WriteFragmentFrames(spec, path, syntax);
    const bool deflated = std::string_view(syntax) == fixtures::kDeflatedFrames;
    const fixtures::Bytes stream =
        deflated ? fixtures::Deflate(raw) : fixtures::EncodeJpegXl(raw, spec, true);
    const std::wstring widePath = platform::FromUtf8(path.string());
    fixtures::Bytes out(raw.size());
    LoadResult last;
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [library, load] = clock.MeasureInTurn(
        [&] {
            std::thread([&] { deflated ? Inflate(stream, out) : DecodeJxl(stream, out); }).join();
            return true;
        },
        [&] {
            last = LoadDicomFrame(widePath, 0, std::move(last.image));
            return last.Shown();
        });
    state.counters["library_ms"] = library * 1e3;
    state.counters["load_ms"] = load * 1e3;
    clock.ReportAgainst(deflated ? "deflated" : "jpeg_xl", load, library);
}

} // namespace

BENCHMARK_CAPTURE(BM_Codec, deflated, fixtures::kDeflatedFrames)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Codec, jpeg_xl, fixtures::kJpegXlLossless)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
