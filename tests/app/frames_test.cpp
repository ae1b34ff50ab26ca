// Reading aids in the dialog: stepping the frames of multi-frame files, and the value under the
// mouse on the status line.
#include "tests/app/DialogFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

namespace {

class FramesTest : public DialogTest {
protected:
    // A notch of the wheel over the viewport: towards the user (negative) is the next frame.
    // Each step waits for the frame it loads.
    void Wheel(int delta) {
        const QPoint at = OverView(100, 100);
        QWheelEvent event(at, m_dialog->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_dialog.get(), &event);
        EXPECT_TRUE(WaitForLoads());
    }
    void Key(Qt::Key key) {
        QTreeWidget* files = Control<QTreeWidget>("IDC_FILETREE");
        files->setFocus();
        QTest::keyClick(files, key);
        EXPECT_TRUE(WaitForLoads());
    }
    QString Status() const { return Control<QLabel>("IDC_STATUS")->text(); }

    // The frame on display by its samples: frame f holds 100 f + sample index.
    int FrameShown() const {
        const auto& image = m_dialog->Image();
        return image.empty() ? -1 : (image[0] - 1024) / 100;
    }
};

// 3 x 2 samples, four frames; frame f holds 100 f + i, stored as CT (intercept -1024).
fixtures::ImageSpec FourFrames() {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
    spec.frames = 4;
    spec.values.clear();
    for (int frame = 0; frame < 4; ++frame)
        for (int i = 0; i < 6; ++i)
            spec.values.push_back(1024 + 100 * frame + i);
    return spec;
}

} // namespace

// Every frame is reached by the wheel and by Page Up/Down in the file list, in each syntax;
// the steps stop at the ends, and the overlay names the frame.
TEST_F(FramesTest, WheelAndPageKeysStepThroughEveryFrame) {
    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_RLELossless, EXS_JPEGProcess14SV1,
                                  EXS_JPEG2000LosslessOnly}) {
        SCOPED_TRACE(DcmXfer(xfer).getXferName());
        const auto path = m_files / "frames.dcm";
        fixtures::WriteFile(FourFrames(), path, xfer);
        ASSERT_TRUE(Load(path));
        EXPECT_EQ(FrameShown(), 0) << "the first frame on load";
        EXPECT_EQ(m_dialog->Info().frameCount, 4);
        for (int frame = 1; frame < 4; ++frame) {
            Wheel(-120);
            EXPECT_EQ(FrameShown(), frame);
            EXPECT_EQ(m_dialog->Info().frame, frame);
        }
        Wheel(-120);
        EXPECT_EQ(FrameShown(), 3) << "stops at the last frame";
        Key(Qt::Key_PageUp);
        EXPECT_EQ(FrameShown(), 2);
        Wheel(360);
        EXPECT_EQ(FrameShown(), 0);
        Key(Qt::Key_PageUp);
        EXPECT_EQ(FrameShown(), 0) << "stops at the first frame";
        Key(Qt::Key_PageDown);
        EXPECT_EQ(FrameShown(), 1);
        EXPECT_EQ(m_dialog->Image()[5], 1024 + 105);
        EXPECT_TRUE(Status().startsWith("frames.dcm  3 × 2")) << Status().toStdString();
    }
}

// The value under the mouse: column, row and modality value of the pixel drawn there, in
// Hounsfield units for this CT; the file alone outside the image.
TEST_F(FramesTest, StatusLineShowsThePixelUnderTheMouse) {
    LoadImage(512, 512, [](int x, int y) { return x + 2 * y; });
    const QString file = Status();
    ZoomEdit()->setText("15");
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(400, 400));
    QTest::mouseMove(m_dialog.get(), OverView(300, 330)); // pan -100, -70
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(300, 330));
    ASSERT_EQ(m_dialog->PanX(), -100);
    QTest::mouseMove(m_dialog.get(), OverView(250, 30));
    // Viewport 250 shows column (250 + 100) * 512 / 768 = 233, row (30 + 70) * 2 / 3 = 66.
    EXPECT_EQ(Status(),
              file + "    column 233, row 66: " + QString::number(233 + 132 - 1024) + " HU");
    QTest::mouseMove(m_dialog.get(), View()->geometry().topLeft() - QPoint(10, 0));
    EXPECT_EQ(Status(), file) << "outside the viewport";
    ZoomEdit()->setText("5"); // 256 x 256
    QTest::mouseMove(m_dialog.get(), OverView(300, 30));
    EXPECT_EQ(Status(), file) << "beside the image";
}

// With slope 2.5 and intercept -1000.25 the value under the mouse is exact: stored 1 reads
// -997.75, not the -997 the gray image holds; whole values keep their decimals. The picture
// still draws the whole values.
TEST_F(FramesTest, TheValueUnderTheMouseKeepsTheRescalesDecimals) {
    fixtures::ImageSpec spec;
    spec.rows = 1;
    spec.columns = 3;
    spec.values = {1, 500, 1000};
    spec.rescaleSlope = "2.5";
    spec.rescaleIntercept = "-1000.25";
    spec.attributes.push_back({DCM_Modality, "CT"});
    fixtures::WriteFile(spec, m_files / "decimals.dcm");
    ASSERT_TRUE(Load(m_files / "decimals.dcm"));
    EXPECT_EQ(m_dialog->Image()[0], 1024 - 997) << "cut as the toolkit cuts";
    EXPECT_EQ(m_dialog->Image()[2], 1024 + 1499);
    const QString file = Status();
    const struct {
        int x;
        const char* value;
    } cases[] = {{0, "-997.75"}, {1, "249.75"}, {2, "1499.75"}};
    for (const auto& c : cases) {
        QTest::mouseMove(m_dialog.get(), OverView(c.x, 0));
        EXPECT_EQ(Status(),
                  file + QStringLiteral("    column %1, row 0: %2 HU").arg(c.x).arg(c.value));
    }
}

// Every frame of the multi-frame monochrome files of the public samples is reached in the
// dialog, one step at a time.
TEST_F(FramesTest, EveryFrameOfTheSampleFilesIsReached) {
    SKIP_WITHOUT_SAMPLES();
    const struct {
        const char* file;
        int frames;
    } samples[] = {
        {"NM-MONO2-16-13x-heart", 13},   {"emri_small.dcm", 10},      {"emri_small_RLE.dcm", 10},
        {"HasFragmentSequence.dcm", 96}, {"eCT_Supplemental.dcm", 2}, {"rtdose.dcm", 15},
        {"liver_deflate.dcm", 3},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        const auto path = fixtures::SamplesDir() / sample.file;
        ASSERT_TRUE(Load(path));
        ASSERT_EQ(m_dialog->Info().frameCount, sample.frames);
        for (int frame = 1; frame < sample.frames; ++frame) {
            Key(Qt::Key_PageDown);
            ASSERT_EQ(m_dialog->Info().frame, frame);
            ASSERT_FALSE(m_dialog->Image().empty()) << "frame " << frame;
            EXPECT_TRUE(Status().contains(" × ")) << Status().toStdString();
        }
    }
}
