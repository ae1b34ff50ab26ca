// Cine in the dialog: Space plays a multi-frame file and pauses it, + and - step the rate, and a
// frame or file chosen by hand stops playing. The frames are decoded ahead on a thread.
#include "tests/app/DialogFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QLabel>

namespace {

class CineTest : public DialogTest {
protected:
    // Four frames of 3 x 2 samples; frame f holds 100 f + sample index, stored as CT.
    std::filesystem::path FourFrames(std::vector<std::pair<DcmTagKey, std::string>> rates) {
        fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
        spec.frames = 4;
        for (int frame = 0; frame < 4; ++frame)
            for (int i = 0; i < 6; ++i)
                spec.values.push_back(1024 + 100 * frame + i);
        spec.attributes = std::move(rates);
        const auto path = m_files / ("frames" + std::to_string(m_fileCount++) + ".dcm");
        fixtures::WriteFile(spec, path);
        return path;
    }

    // A key pressed as the user does, with the file list holding the focus, or (+ and -, which
    // the list keeps for itself) the image after a click on it.
    void Press(Qt::Key key) {
        QTreeWidget* files = Control<QTreeWidget>("IDC_FILETREE");
        files->setFocus();
        QTest::keyClick(files, key);
    }
    void PressOnImage(Qt::Key key) {
        QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, OverView(1, 1));
        QTest::keyClick(View(), key);
    }

    int FrameShown() const {
        const auto& image = m_dialog->Image();
        return image.empty() ? -1 : (image[0] - 1024) / 100;
    }
    QString Status() const { return Control<QLabel>("IDC_STATUS")->text(); }
    bool StatusHas(const char* text) const { return Status().contains(QLatin1String(text)); }
};

} // namespace

// At 50 frames/s (Frame Time 20 ms) the frames follow each other, round from the last to the
// first; Space again pauses on a frame that then stays.
TEST_F(CineTest, SpacePlaysTheFramesAndPauses) {
    ASSERT_TRUE(Load(FourFrames({{DCM_FrameTime, "20"}})));
    Press(Qt::Key_Space);
    EXPECT_TRUE(m_dialog->Cine().Playing());
    EXPECT_TRUE(StatusHas("playing at 50 frames/s")) << Status().toStdString();
    EXPECT_TRUE(WaitUntil([this] { return FrameShown() == 1; }));
    EXPECT_TRUE(WaitUntil([this] { return m_dialog->Cine().ShownCount() >= 6; }))
        << "went on past the last frame";
    EXPECT_EQ(m_dialog->Info().frame, FrameShown());
    Press(Qt::Key_Space);
    EXPECT_FALSE(m_dialog->Cine().Playing());
    const int paused = FrameShown();
    QTest::qWait(200); // ten frames' time
    EXPECT_EQ(FrameShown(), paused);
    EXPECT_EQ(m_dialog->Info().frame, paused);
    EXPECT_TRUE(StatusHas("paused at 50 frames/s")) << Status().toStdString();
}

// The rate is the file's own (else 10 frames/s) until + or - steps it; the next file plays at
// its own rate again.
TEST_F(CineTest, PlusAndMinusStepTheRate) {
    ASSERT_TRUE(Load(FourFrames({})));
    EXPECT_FALSE(StatusHas("frames/s")) << "no rate shown before cine is used";
    PressOnImage(Qt::Key_Plus);
    EXPECT_TRUE(StatusHas("paused at 12 frames/s")) << Status().toStdString();
    PressOnImage(Qt::Key_Equal);
    Press(Qt::Key_Space);
    EXPECT_TRUE(StatusHas("playing at 15 frames/s")) << Status().toStdString();
    PressOnImage(Qt::Key_Minus);
    PressOnImage(Qt::Key_Minus);
    EXPECT_TRUE(StatusHas("playing at 10 frames/s")) << Status().toStdString();
    EXPECT_DOUBLE_EQ(m_dialog->Cine().Rate(), 10.0);
    ASSERT_TRUE(Load(FourFrames({{DCM_CineRate, "24"}})));
    EXPECT_FALSE(m_dialog->Cine().Playing()) << "another file stops playing";
    Press(Qt::Key_Space);
    EXPECT_TRUE(StatusHas("playing at 24 frames/s")) << Status().toStdString();
    // Each frame's own time (the first frame's is 0): played at their mean, 40 ms.
    ASSERT_TRUE(Load(FourFrames({{DCM_FrameTimeVector, "0\\30\\50\\40"}})));
    Press(Qt::Key_Space);
    EXPECT_TRUE(StatusHas("playing at 25 frames/s")) << Status().toStdString();
}

// A frame stepped to by hand stops playing and is the frame shown.
TEST_F(CineTest, AFrameChosenByHandStopsPlaying) {
    ASSERT_TRUE(Load(FourFrames({{DCM_FrameTime, "20"}})));
    Press(Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([this] { return FrameShown() == 2; }));
    ASSERT_TRUE(m_dialog->ShowFrame(0));
    EXPECT_FALSE(m_dialog->Cine().Playing());
    ASSERT_TRUE(WaitForLoads());
    QTest::qWait(100);
    EXPECT_EQ(FrameShown(), 0);
}

// Space, + and - do nothing to a file of one frame.
TEST_F(CineTest, AFileOfOneFrameDoesNotPlay) {
    LoadImage(2, 2, [](int x, int y) { return 1024 + x + y; });
    Press(Qt::Key_Space);
    PressOnImage(Qt::Key_Plus);
    EXPECT_FALSE(m_dialog->Cine().Playing());
    EXPECT_FALSE(StatusHas("frames/s")) << Status().toStdString();
}
