// Panning and slider steps over a mammogram-sized image through the dialog's real handlers,
// beside the same number of bare compositions of a 512 x 512 image in the same run.
#include "app/TavimoDlg.h"
#include "app/TrackBar.h"
#include "bench/BenchSupport.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <random>

namespace {

// Moves and key presses each run this many times, so the bare loop composes 2 * 200 = 400 times to
// match; keep the two totals equal.
constexpr int kSteps = 200;

// The fixed seed gives the same pixels on every run, and the remainder keeps each value within 0
// to 4095, the 12-bit range.
fixtures::ImageSpec NoiseImage(int rows, int columns) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(rows, columns, {});
    std::mt19937 random(5);
    spec.values.resize(static_cast<size_t>(rows) * columns);
    for (int32_t& value : spec.values)
        value = static_cast<int32_t>(random() % 4096);
    return spec;
}

// sendEvent runs the handler before it returns, so the event can live on the stack. The changed
// button is given as the left one even for moves; buttons says what is held.
void SendMouse(QWidget* target, QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(target, &event);
}

void SendKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

void BM_BareCompositions(benchmark::State& state) {
    fixtures::TempDir dir;
    const fixtures::ImageSpec spec = NoiseImage(512, 512);
    Zentrel::CGrayImage<unsigned short> image;
    image.Create(512, 512);
    std::copy(spec.values.begin(), spec.values.end(), image.begin());
    CDIBSectionLite surface;
    surface.Create24Bit(512, 512);
    CViewportComposer composer(QApplication::font());
    StudyInfo info;
    BaselineClock clock(state);
    const double seconds = clock.Measure([&] {
        ViewSettings view;
        // Each pass differs from the one before: panX goes 0, -1, 0, -1, then level goes -700,
        // -699 while panX stays at -1.
        for (int i = 0; i < 2 * kSteps; ++i) {
            // Half of them move the view, half change the window, as the handlers will.
            if (i < kSteps)
                view.panX = -(i % 2);
            else
                view.level = -700 + i % 2;
            benchmark::DoNotOptimize(composer.Compose(image, surface, view, info));
        }
    });
    // BM_HandlerSteps reports against this name, so this benchmark has to run first.
    BaselineClock::Record("bare", seconds);
}

void BM_HandlerSteps(benchmark::State& state) {
    fixtures::TempDir dir;
    fixtures::WriteFile(NoiseImage(5120, 4096), dir / "large.dcm");
    CTavimoDlg dialog;
    dialog.show();
    dialog.LoadFile(platform::FromUtf8((dir / "large.dcm").string()));
    while (dialog.Loading()) // the load runs as a job; the steps are timed on its picture
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto* slider = dialog.findChild<CTrackBar*>(QStringLiteral("IDC_SLIDER_LEVEL"));
    // geometry() is in the coordinates of the view's parent, which match the dialog's only while
    // the view is its direct child.
    const QPoint centre =
        dialog.findChild<QWidget*>(QStringLiteral("IDC_VIEW"))->geometry().center();
    // Events still pending after the load are handled here, outside the timed part.
    QApplication::processEvents();
    BaselineClock clock(state);
    const double seconds = clock.Measure([&] {
        SendMouse(&dialog, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        for (int i = 0; i < kSteps; ++i) {
            // The offset alternates between (1, 1) and (2, 2), so every move lands on a new point.
            SendMouse(&dialog, QEvent::MouseMove, centre - QPoint(1 + i % 2, 1 + i % 2),
                      Qt::LeftButton);
            QApplication::processEvents(); // the viewport paints the new picture
        }
        SendMouse(&dialog, QEvent::MouseButtonRelease, centre, Qt::NoButton);
        for (int i = 0; i < kSteps; ++i) {
            // Right and Left take turns, so the presses do not run towards one end of the slider.
            SendKey(slider, i % 2 ? Qt::Key_Left : Qt::Key_Right);
            QApplication::processEvents();
        }
    });
    clock.Report("bare", seconds);
}

} // namespace

// Registration order is the default run order, which puts the bare time on record before the
// handlers need it.
BENCHMARK(BM_BareCompositions);
BENCHMARK(BM_HandlerSteps);
