// Loading a file the viewer's way, beside the toolkit's own work on the same file (read,
// convert to explicit little endian, build the first frame's image) in the same run.
#include "bench/BenchSupport.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <random>

namespace {

fixtures::ImageSpec NoiseImage(int rows, int columns, int bits) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(rows, columns, {});
    spec.bitsStored = bits;
    std::mt19937 random(3);
    spec.values.resize(static_cast<size_t>(rows) * columns);
    for (int32_t& value : spec.values)
        value = static_cast<int32_t>(random() % (1u << bits));
    return spec;
}

// The benchmark files, written once.
const fixtures::TempDir& Files() {
    static const fixtures::TempDir dir;
    static const bool written = [] {
        fixtures::WriteFile(NoiseImage(512, 512, 12), dir / "ct.dcm");
        fixtures::WriteFile(NoiseImage(512, 512, 12), dir / "ct-jpeg.dcm", EXS_JPEGProcess14SV1);
        fixtures::WriteFile(NoiseImage(5120, 4096, 16), dir / "large.dcm");
        return true;
    }();
    (void)written;
    return dir;
}

void ToolkitLoad(const std::string& path) {
    RegisterDecoders();
    DcmFileFormat file;
    file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_autoDetect);
    file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    file.loadAllDataIntoMemory();
    CleanupDecoders();
    DicomImage image(&file, EXS_LittleEndianExplicit, 0UL, 0UL, 1UL);
    benchmark::DoNotOptimize(image.getInterData());
}

void BM_Toolkit(benchmark::State& state, const char* name) {
    const std::string path = (Files() / name).string();
    BaselineClock clock(state);
    BaselineClock::Record(name, clock.Measure([&] { ToolkitLoad(path); }));
}

void BM_Viewer(benchmark::State& state, const char* name) {
    const std::wstring path = platform::FromUtf8((Files() / name).string());
    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    BaselineClock clock(state);
    clock.Report(name, clock.Measure([&] { LoadDicomImage(info, path, image); }));
}

} // namespace

BENCHMARK_CAPTURE(BM_Toolkit, ct, "ct.dcm");
BENCHMARK_CAPTURE(BM_Viewer, ct, "ct.dcm");
BENCHMARK_CAPTURE(BM_Toolkit, ct_jpeg, "ct-jpeg.dcm");
BENCHMARK_CAPTURE(BM_Viewer, ct_jpeg, "ct-jpeg.dcm");
BENCHMARK_CAPTURE(BM_Toolkit, large, "large.dcm")->Iterations(4);
BENCHMARK_CAPTURE(BM_Viewer, large, "large.dcm")->Iterations(4);
BENCHMARK_MAIN();
