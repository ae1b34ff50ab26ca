// Cine of a 512 x 512 JPEG file of 150 frames at 30 frames/s through the dialog: the share of the
// frames due that reached the screen (goal >= 99 %), beside the time one frame's load takes,
// which is the budget's other side (33.3 ms a frame at 30 frames/s):
//   cine_bench [FOLDER] [SECONDS]
// The file is made in FOLDER (kept, for trying the viewer by hand), or in a temporary folder.
#include "app/TavimoDlg.h"
#include "bench/BenchFolder.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 150;

// 8-bit frames of a moving texture, JPEG baseline, Frame Time 33.33 ms (30 frames/s).
std::filesystem::path MakeFile(const std::filesystem::path& folder) {
    const auto path = folder / "cine-jpeg-512.dcm";
    if (std::filesystem::exists(path))
        return path;
    fixtures::ImageSpec spec;
    spec.rows = spec.columns = kSide;
    spec.frames = kFrames;
    spec.bitsAllocated = spec.bitsStored = 8;
    spec.attributes = {{DCM_FrameTime, "33.3333"}};
    spec.values.reserve(static_cast<size_t>(kSide) * kSide * kFrames);
    for (int f = 0; f < kFrames; ++f)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                spec.values.push_back(((x + 3 * f) * (y + f) / 64 + (x ^ y)) & 0xFF);
    fixtures::WriteFile(spec, path, EXS_JPEGProcess1);
    return path;
}

// Milliseconds one frame's load takes, the mean over every frame.
double FrameLoadMs(const std::wstring& path) {
    QElapsedTimer timer;
    timer.start();
    for (int frame = 0; frame < kFrames; ++frame)
        LoadDicomFrame(path, frame);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kFrames;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchFolder folder(argc, argv);
    const int seconds = argc >= 3 ? std::stoi(argv[2]) : 10;
    const std::wstring path = platform::FromUtf8(MakeFile(folder.path()).string());
    const double loadMs = FrameLoadMs(path);

    CTavimoDlg dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    dialog.LoadFile(path);
    while (dialog.Loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QTest::keyClick(&dialog, Qt::Key_Space);
    if (!dialog.Cine().Playing()) {
        std::fprintf(stderr, "cine_bench: Space did not start playing\n");
        return 1;
    }
    QTest::qWait(seconds * 1000);
    const double shown = static_cast<double>(dialog.Cine().ShownCount());
    const double skipped = static_cast<double>(dialog.Cine().SkippedCount());
    QTest::keyClick(&dialog, Qt::Key_Space);
    std::printf("cine of %d x %d JPEG, %d frames at %.3g frames/s for %d s: %.0f shown, %.0f "
                "skipped\n",
                kSide, kSide, kFrames, dialog.Cine().Rate(), seconds, shown, skipped);
    std::printf("one frame's load: %.2f ms, %.1f %% of a frame's time\n", loadMs,
                loadMs * dialog.Cine().Rate() / 10.0);
    std::printf("share of frames shown: %.2f %% (goal >= 99 %%)\n",
                100.0 * shown / (shown + skipped));
    return 0;
}
