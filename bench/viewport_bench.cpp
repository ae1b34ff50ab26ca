// Composing large viewports: a pan step and a window step at 512 x 512, 1280 x 1024 and
// 1920 x 1080 viewports, of a 512 x 512 CT and a 3062 x 2394 mammogram (the public samples
// where present, else images of the same size made here), each at the smallest zoom at which the
// image covers the whole viewport. In each iteration three things are timed in turn:
//   the lookup floor   one pass writing every viewport pixel from a 65,536-entry table
//   the step at 512²   the same step on a 512 x 512 viewport
//   the step           on the viewport measured
// Counters: ns_px, the step's time per viewport pixel; x_512, that per pixel over the 512²
// step's per pixel; x_floor, the step over the floor at the same size.
// BM_WindowDragRedraws: right-button drag steps through the dialog's handlers at a 1920 x 1080
// viewport over the mammogram, each painted; redraws_per_s in wall time.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "bench/BenchSupport.h"
#include "display/ViewportComposer.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <array>
#include <memory>
#include <random>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

constexpr int kDragSteps = 120;

// A noise image of rows x columns, 12-bit CT values, written through the toolkit.
fixtures::ImageSpec NoiseSpec(int rows, int columns) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(rows, columns, {});
    std::mt19937 random(11);
    spec.values.resize(static_cast<size_t>(rows) * columns);
    for (int32_t& value : spec.values)
        value = static_cast<int32_t>(random() % 4096);
    return spec;
}

// The sample's path where the public samples are present, else a file of the same size made in
// folder.
std::filesystem::path SubjectFile(const char* sample, int rows, int columns,
                                  const std::filesystem::path& folder) {
    if (fixtures::SamplesPresent())
        return fixtures::SamplesDir() / sample;
    const auto path = folder / (std::string(sample) + ".dcm");
    if (!std::filesystem::exists(path))
        fixtures::WriteFile(NoiseSpec(rows, columns), path);
    return path;
}

const fixtures::TempDir& Folder() {
    static const fixtures::TempDir folder;
    return folder;
}

std::filesystem::path CtFile() {
    return SubjectFile("CT-MONO2-16-ankle", 512, 512, Folder().path());
}

std::filesystem::path MammogramFile() {
    return SubjectFile("GH133.dcm", 3062, 2394, Folder().path());
}

const Image& Loaded(const std::filesystem::path& path) {
    static std::map<std::filesystem::path, std::unique_ptr<Image>> images;
    auto& image = images[path];
    if (!image) {
        LoadResult result = LoadDicomFrame(platform::FromUtf8(path.string()));
        image = std::make_unique<Image>();
        if (result.image.AsGray())
            *image = std::move(result.image.MakeGray());
    }
    return *image;
}

// The smallest zoom at which the image covers the viewport with room to pan.
int CoveringZoom(const Image& image, ViewportSize viewport) {
    int zoom = kMinZoom;
    while (zoom < kMaxZoom && (ZoomedSize(zoom, image.m_nWidth) <= viewport.width ||
                               ZoomedSize(zoom, image.m_nHeight) <= viewport.height))
        ++zoom;
    return zoom;
}

// One viewport over the image, composing steps that alternate as a drag or a slider does.
class Steps {
public:
    Steps(const Image& image, ViewportSize viewport, bool pan)
        : m_image(image), m_pan(pan), m_composer(QApplication::font()) {
        m_surface.Create24Bit(image.m_nWidth, image.m_nHeight);
        m_view.viewport = viewport;
        m_view.zoom = CoveringZoom(image, viewport);
        m_view.panX = -(ZoomedSize(m_view.zoom, image.m_nWidth) - viewport.width) / 2;
        m_view.panY = -(ZoomedSize(m_view.zoom, image.m_nHeight) - viewport.height) / 2;
        Step(); // the texts and the shown samples are in place before timing
    }

    void Step() {
        if (m_pan)
            m_view.panX += (m_count++ % 2) ? 1 : -1;
        else
            m_view.level = (m_count++ % 2) ? -700 : -600;
        benchmark::DoNotOptimize(m_composer.Compose(m_image, m_surface, m_view, StudyInfo{}));
    }

    int Zoom() const { return m_view.zoom; }
    const ViewSettings& View() const { return m_view; }

private:
    const Image& m_image;
    bool m_pan;
    CViewportComposer m_composer;
    CDIBSectionLite m_surface;
    ViewSettings m_view;
    int m_count = 0;
};

// The floor: every viewport pixel written once from a table, as a window step must at least,
// from the samples the viewport shows of the image at that zoom and pan.
class LookupFloor {
public:
    LookupFloor(const Image& image, const ViewSettings& view)
        : m_pixels(static_cast<size_t>(view.viewport.width) * view.viewport.height) {
        const StretchMap columns(view.panX, ZoomedSize(view.zoom, image.m_nWidth), image.m_nWidth,
                                 view.viewport.width);
        const StretchMap rows(view.panY, ZoomedSize(view.zoom, image.m_nHeight), image.m_nHeight,
                              view.viewport.height);
        for (int row : rows.sources)
            for (int column : columns.sources)
                m_samples.push_back(image[static_cast<size_t>(row) * image.m_nWidth + column]);
        m_samples.resize(m_pixels.size());
        for (size_t i = 0; i < m_table.size(); ++i)
            m_table[i] = 0xFF000000u | static_cast<uint32_t>((i & 0xFF) * 0x010101u);
    }

    void Pass() {
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_pixels[i] = m_table[m_samples[i]];
        benchmark::DoNotOptimize(m_pixels.data());
    }

private:
    std::array<uint32_t, 65536> m_table{};
    std::vector<unsigned short> m_samples;
    std::vector<uint32_t> m_pixels;
};

void BM_Step(benchmark::State& state, std::filesystem::path (*file)(), bool pan) {
    const Image& image = Loaded(file());
    if (image.empty()) {
        state.SkipWithError("the image did not load");
        return;
    }
    const ViewportSize viewport{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const ViewportSize small{};
    Steps at512(image, small, pan);
    Steps steps(image, viewport, pan);
    LookupFloor floor(image, steps.View());
    double floorSeconds = 0, smallSeconds = 0, stepSeconds = 0;
    for (auto _ : state) {
        const double start = BaselineClock::ThreadSeconds();
        floor.Pass();
        const double afterFloor = BaselineClock::ThreadSeconds();
        at512.Step();
        const double afterSmall = BaselineClock::ThreadSeconds();
        steps.Step();
        const double end = BaselineClock::ThreadSeconds();
        floorSeconds += afterFloor - start;
        smallSeconds += afterSmall - afterFloor;
        stepSeconds += end - afterSmall;
    }
    const double pixels = double(viewport.width) * viewport.height;
    const double smallPixels = double(small.width) * small.height;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["zoom"] = steps.Zoom();
    state.counters["ns_px"] = stepSeconds / iterations / pixels * 1e9;
    state.counters["x_512"] = (stepSeconds / pixels) / (smallSeconds / smallPixels);
    state.counters["x_floor"] = stepSeconds / floorSeconds;
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, {});
    QApplication::sendEvent(target, &event);
}

// Right-button drag steps at a 1920 x 1080 viewport, each composed and painted, in wall time.
void BM_WindowDragRedraws(benchmark::State& state) {
    CTavimoDlg dialog;
    dialog.show();
    auto* view = dialog.findChild<CViewport*>(QStringLiteral("IDC_VIEW"));
    dialog.resize(dialog.size() + QSize(1920 - 512, 1080 - 512));
    QApplication::processEvents();
    dialog.LoadFile(platform::FromUtf8(MammogramFile().string()));
    while (dialog.Loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const QPoint centre = view->geometry().center();
    QElapsedTimer timer;
    qint64 nanoseconds = 0;
    int redraws = 0;
    for (auto _ : state) {
        timer.start();
        SendMouse(&dialog, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
        for (int i = 0; i < kDragSteps; ++i) {
            SendMouse(&dialog, QEvent::MouseMove, centre + QPoint(1 + i % 2, 1 + i % 2),
                      Qt::NoButton, Qt::RightButton);
            view->repaint(); // the picture reaches the window's surface now
        }
        SendMouse(&dialog, QEvent::MouseButtonRelease, centre + QPoint(1, 1), Qt::RightButton,
                  Qt::NoButton);
        nanoseconds += timer.nsecsElapsed();
        redraws += kDragSteps;
    }
    state.counters["viewport_w"] = view->DrawingArea().width;
    state.counters["viewport_h"] = view->DrawingArea().height;
    state.counters["redraws_per_s"] = redraws / (static_cast<double>(nanoseconds) * 1e-9);
}

} // namespace

BENCHMARK_CAPTURE(BM_Step, ct_window, CtFile, false)
    ->Args({512, 512})
    ->Args({1280, 1024})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_Step, ct_pan, CtFile, true)
    ->Args({512, 512})
    ->Args({1280, 1024})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_Step, mammogram_window, MammogramFile, false)
    ->Args({512, 512})
    ->Args({1280, 1024})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_Step, mammogram_pan, MammogramFile, true)
    ->Args({512, 512})
    ->Args({1280, 1024})
    ->Args({1920, 1080});
BENCHMARK(BM_WindowDragRedraws)->Unit(benchmark::kMillisecond)->Iterations(5);
