// The delay of an input event that arrives while the dialog loads a 4096 x 4096 JPEG 2000 file,
// beside the time the load takes, which is the delay a load on the window's thread would cause:
//   input_delay_bench [FOLDER]
// The file is made in FOLDER (kept, for trying the viewer by hand), or in a temporary folder.
#include "app/TavimoDlg.h"
#include "bench/BenchFolder.h"
#include "platform/TextEncoding.h"
#include "tests/support/Jpeg2000Fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;
// When the event comes, after the load started: within the decoding.
constexpr int kEventAfterMs = 100;

std::filesystem::path MakeFile(const std::filesystem::path& folder) {
    const auto path = folder / "large-jpeg2000.dcm";
    if (std::filesystem::exists(path))
        return path;
    const fixtures::ImageSpec spec = fixtures::RampImage(4096, 4096, 16, 12, 0, 1);
    fixtures::WriteJpeg2000File(spec, path, fixtures::EncodeJpeg2000Frames(spec));
    return path;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from posting an event to its handling, the event posted kEventAfterMs after the
// load of path started; and the milliseconds the load took to reach the screen.
std::pair<double, double> Run(CTavimoDlg& dialog, const std::wstring& path) {
    QElapsedTimer load;
    load.start();
    dialog.LoadFile(path);
    QTest::qWait(kEventAfterMs);
    QElapsedTimer event;
    event.start();
    double delay = -1;
    QMetaObject::invokeMethod(
        &dialog, [&] { delay = static_cast<double>(event.nsecsElapsed()) / 1e6; },
        Qt::QueuedConnection);
    while (delay < 0 || dialog.Loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {delay, static_cast<double>(load.nsecsElapsed()) / 1e6};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchFolder folder(argc, argv);
    const std::wstring path = platform::FromUtf8(MakeFile(folder.path()).string());
    CTavimoDlg dialog;
    dialog.show();
    std::vector<double> delays, loads;
    for (int run = 0; run < kRuns; ++run) {
        const auto [delay, load] = Run(dialog, path);
        delays.push_back(delay);
        loads.push_back(load);
    }
    const double delay = Median(delays), load = Median(loads);
    std::printf("input delay during a 4096 x 4096 JPEG 2000 load: %.1f ms (median of %d)\n", delay,
                kRuns);
    std::printf("the load to the screen: %.1f ms (median), the delay a load on the window's "
                "thread would cause\n",
                load);
    std::printf("ratio delay / load: %.3f\n", delay / load);
    return 0;
}
