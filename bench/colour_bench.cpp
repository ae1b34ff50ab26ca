// Colour images, each figure beside a baseline measured in the same run:
//   x_gray      composing a 512 x 512 colour picture (a window step, which changes nothing, or a
//               pan step, which reads the shown pixels again) over composing a 512 x 512 gray
//               one, whose window table is rebuilt at every step
//   x_toolkit   loading a 512 x 512 JPEG baseline colour file the viewer's way over the
//               toolkit's own read, decode and colour image build of the same file
#include "bench/BenchSupport.h"
#include "display/ViewportComposer.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <QGuiApplication>

#include <random>

namespace {

constexpr int kSize = 512;

// Mean seconds of composing image into a 512 x 512 surface, once per iteration after change
// alters the view.
template <typename Image, typename Change>
double ComposeSeconds(benchmark::State& state, const Image& image, Change change) {
    CDIBSectionLite surface;
    surface.Create24Bit(kSize, kSize);
    CViewportComposer composer(QGuiApplication::font());
    const StudyInfo info;
    ViewSettings view;
    BaselineClock clock(state);
    int step = 0;
    return clock.Measure([&] {
        change(view, step++ % 2 == 1);
        benchmark::DoNotOptimize(composer.Compose(image, surface, view, info));
    });
}

void BM_GrayCompose(benchmark::State& state) {
    Zentrel::CGrayImage<unsigned short> image;
    image.Create(kSize, kSize);
    std::mt19937 random(7);
    for (auto& sample : image)
        sample = static_cast<unsigned short>(random() % 4096);
    // A new window table every time.
    BaselineClock::Record("gray", ComposeSeconds(state, image, [](ViewSettings& view, bool odd) {
                              view.level = odd ? -700 : -600;
                          }));
}

void ColourCompose(benchmark::State& state, bool pan) {
    Zentrel::CColourImage image;
    image.Create(kSize, kSize);
    std::mt19937 random(11);
    for (uint32_t& pixel : image.m_pixels)
        pixel = 0xFF000000u | (random() & 0xFFFFFFu);
    BaselineClock clock(state);
    clock.Report("gray", ComposeSeconds(state, image, [pan](ViewSettings& view, bool odd) {
                     (pan ? view.panX : view.level) = odd ? -1 : 0;
                 }));
}

void BM_ColourComposeWindowStep(benchmark::State& state) {
    ColourCompose(state, false);
}

void BM_ColourComposePanStep(benchmark::State& state) {
    ColourCompose(state, true);
}

// A 512 x 512 colour picture in JPEG baseline: smooth gradients with some noise, as an
// ultrasound or a photograph looks to a compressor.
const std::string& ColourJpeg() {
    static const fixtures::TempDir dir;
    static const std::string path = [] {
        fixtures::ImageSpec spec;
        spec.rows = spec.columns = kSize;
        spec.bitsAllocated = spec.bitsStored = 8;
        spec.samplesPerPixel = 3;
        spec.photometric = "RGB";
        std::mt19937 random(5);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                spec.values.insert(spec.values.end(),
                                   {x / 2, y / 2, int32_t((x + y) / 4 + random() % 16)});
        fixtures::WriteFile(spec, dir / "colour.dcm", EXS_JPEGProcess1);
        return (dir / "colour.dcm").string();
    }();
    return path;
}

// The toolkit's own work: read, decode to explicit little endian, build the colour image.
void BM_ToolkitColourJpeg(benchmark::State& state) {
    const std::string& path = ColourJpeg();
    BaselineClock clock(state, BaselineClock::Scope::Process);
    BaselineClock::Record("toolkit", clock.Measure([&] {
        RegisterDecoders();
        DcmFileFormat file;
        file.loadFile(path.c_str());
        file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
        DicomImage image(&file, EXS_LittleEndianExplicit, 0UL, 0UL, 1UL);
        benchmark::DoNotOptimize(image.getInterData());
        CleanupDecoders();
    }));
}

void BM_ViewerColourJpeg(benchmark::State& state) {
    const std::wstring path = platform::FromUtf8(ColourJpeg());
    LoadResult last;
    // The viewer's load runs on a thread of its own: the process's processor time counts it.
    BaselineClock clock(state, BaselineClock::Scope::Process);
    clock.Report("toolkit", clock.Measure([&] {
        last = LoadDicomFrame(path, 0, std::move(last.image)); // as the dialog lends its image
    }));
}

} // namespace

BENCHMARK(BM_GrayCompose);
BENCHMARK(BM_ColourComposeWindowStep);
BENCHMARK(BM_ColourComposePanStep);
BENCHMARK(BM_ToolkitColourJpeg);
BENCHMARK(BM_ViewerColourJpeg);
