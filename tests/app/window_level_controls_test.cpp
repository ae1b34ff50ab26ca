#include "display/WindowLevel.h"
#include "tests/app/DialogFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <QLabel>

namespace {

const char* const kPresetRadios[] = {"IDC_RADIO_LUNG", "IDC_RADIO_BONE", "IDC_RADIO_DEFAULT",
                                     "IDC_RADIO_SOFTTISSUE", "IDC_RADIO_MIXT"};

} // namespace

TEST_F(DialogTest, ArrowKeyMovesASliderByTwoAndSelectsUserDefined) {
    Radio("IDC_RADIO_LUNG")->click();
    LevelSlider()->setFocus();
    QTest::keyClick(LevelSlider(), Qt::Key_Right);
    EXPECT_EQ(LevelSlider()->value(), -698);
    EXPECT_EQ(LevelEdit()->text(), "-698");
    EXPECT_TRUE(Radio("IDC_RADIO_USER")->isChecked());
    for (const char* name : kPresetRadios)
        EXPECT_FALSE(Radio(name)->isChecked()) << name;
    QTest::keyClick(LevelSlider(), Qt::Key_Left);
    EXPECT_EQ(LevelSlider()->value(), -700);
}

TEST_F(DialogTest, PageAndEndKeysMoveWithoutTheExtraStep) {
    LevelSlider()->setFocus();
    QTest::keyClick(LevelSlider(), Qt::Key_PageDown);
    EXPECT_EQ(LevelSlider()->value(), -650);
    EXPECT_EQ(LevelEdit()->text(), "-650");
    QTest::keyClick(LevelSlider(), Qt::Key_PageUp);
    EXPECT_EQ(LevelEdit()->text(), "-700");
    const struct {
        CTrackBar* slider;
        QLineEdit* edit;
        int low;
        int high;
    } cases[] = {{LevelSlider(), LevelEdit(), -1024, 3071}, {WidthSlider(), WidthEdit(), 1, 4096}};
    for (const auto& c : cases) {
        c.slider->setFocus();
        QTest::keyClick(c.slider, Qt::Key_Home);
        EXPECT_EQ(c.slider->value(), c.low);
        EXPECT_EQ(c.edit->text(), QString::number(c.low));
        QTest::keyClick(c.slider, Qt::Key_End);
        EXPECT_EQ(c.slider->value(), c.high);
        EXPECT_EQ(c.edit->text(), QString::number(c.high));
    }
}

TEST_F(DialogTest, SliderStepsRepaintTheImage) {
    Radio("IDC_RADIO_LUNG")->click();
    LoadImage(64, 64, [](int x, int) { return 324 + x; }); // lung window: 128 at x = 0
    EXPECT_EQ(Shown(0, 30), 128);
    WidthSlider()->setFocus();
    QTest::keyClick(WidthSlider(), Qt::Key_Home); // width 1: a threshold at the level
    EXPECT_EQ(Shown(0, 30), 255);
}

// A typed value clamps to the slider's range and the picture is drawn with it at once, so the
// edits never name a window the picture does not show.
TEST_F(DialogTest, TypedValuesClampToTheSliderAndRepaint) {
    LoadImage(64, 64, [](int, int) { return 324; }); // -700 HU
    Radio("IDC_RADIO_BONE")->click();
    EXPECT_EQ(Shown(30, 30), MapWindowLevel(324, 100, 2000));
    Type(LevelEdit(), "5000");
    EXPECT_EQ(LevelEdit()->text(), "3071");
    EXPECT_EQ(LevelSlider()->value(), 3071);
    EXPECT_TRUE(Radio("IDC_RADIO_USER")->isChecked()) << "a typed window is the user's";
    Type(LevelEdit(), "-1000");
    EXPECT_EQ(Shown(30, 30), MapWindowLevel(324, -1000, 2000)) << "drawn with the typed level";
    Type(WidthEdit(), "0");
    EXPECT_EQ(WidthEdit()->text(), "1");
    EXPECT_EQ(WidthSlider()->value(), 1);
    EXPECT_EQ(Shown(30, 30), 255);
}

// The states a number passes through while it is typed (an empty edit, a lone minus sign) raise
// no warning and change nothing; the number is taken as soon as it reads as one.
TEST_F(DialogTest, NegativeLevelsAndNewZoomsCanBeTyped) {
    LoadImage(64, 64, [](int, int) { return 2000; }); // white at its own window
    Type(LevelEdit(), "-300");
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(LevelEdit()->text(), "-300");
    EXPECT_EQ(LevelSlider()->value(), -300);
    ZoomEdit()->setFocus();
    ZoomEdit()->end(false);
    QTest::keyClick(ZoomEdit(), Qt::Key_Backspace);
    QTest::keyClick(ZoomEdit(), Qt::Key_Backspace); // "10" is empty now
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(ZoomEdit()->text(), "");
    m_dialog->RenderView(); // a repaint meanwhile reads the other edits, not this one
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(Shown(130, 130), 0) << "still at 100 %";
    QTest::keyClicks(ZoomEdit(), "25");
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(Shown(130, 130), 255) << "at 250 %";
}

// A number left unfinished is checked when the edit is left: the warning, and the edit keeps
// the focus with its text selected.
TEST_F(DialogTest, LeavingAnUnfinishedNumberWarns) {
    for (const char* text : {"", "-"}) {
        m_boxes.texts.clear();
        Type(WidthEdit(), "700");
        Type(LevelEdit(), "12");
        QTest::keyClick(LevelEdit(), Qt::Key_Backspace);
        QTest::keyClick(LevelEdit(), Qt::Key_Backspace);
        QTest::keyClicks(LevelEdit(), text);
        EXPECT_TRUE(m_boxes.texts.empty()) << text;
        WidthEdit()->setFocus();
        EXPECT_EQ(m_boxes.texts, std::vector<std::wstring>{L"Please enter an integer."}) << text;
        EXPECT_TRUE(LevelEdit()->hasFocus()) << text;
        EXPECT_EQ(LevelEdit()->selectedText(), text) << text;
    }
}

TEST_F(DialogTest, DefaultBeforeAnyLoadChangesNothing) {
    Radio("IDC_RADIO_DEFAULT")->click();
    EXPECT_EQ(LevelEdit()->text(), "-700");
    EXPECT_EQ(WidthEdit()->text(), "1600");
}

TEST_F(DialogTest, DefaultUsesTheWindowAFileStores) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(4, 4, std::vector<int32_t>(16, 1000));
    spec.attributes.push_back({DCM_WindowCenter, "40"});
    spec.attributes.push_back({DCM_WindowWidth, "400"});
    fixtures::WriteFile(spec, m_files / "windowed.dcm");
    ASSERT_TRUE(Load(m_files / "windowed.dcm"));
    Radio("IDC_RADIO_DEFAULT")->click();
    EXPECT_EQ(LevelEdit()->text(), "40");
    EXPECT_EQ(WidthEdit()->text(), "400");
}

TEST_F(DialogTest, PresetsSetTheirWindowAndRepaint) {
    // Samples spread over -1024..3056 HU so that every window maps some of them. The file
    // stores no window, so "Default" spans its values: level 1016, width 4080.
    LoadImage(256, 16, [](int x, int) { return x * 16; });
    const struct {
        const char* radio;
        int level;
        int width;
    } presets[] = {{"IDC_RADIO_LUNG", -700, 1600},
                   {"IDC_RADIO_BONE", 100, 2000},
                   {"IDC_RADIO_SOFTTISSUE", 30, 300},
                   {"IDC_RADIO_MIXT", -400, 1600},
                   {"IDC_RADIO_DEFAULT", 1016, 4080}};
    for (const auto& preset : presets) {
        Radio(preset.radio)->click();
        EXPECT_EQ(LevelEdit()->text(), QString::number(preset.level)) << preset.radio;
        EXPECT_EQ(WidthEdit()->text(), QString::number(preset.width)) << preset.radio;
        for (int x : {10, 70, 130, 200})
            EXPECT_EQ(Shown(x, 5), MapWindowLevel(static_cast<unsigned short>(x * 16), preset.level,
                                                  preset.width))
                << preset.radio << " at " << x;
    }
}

namespace {

// A 4 x 4 CT of one value whose file stores the given window attributes.
std::filesystem::path WriteWindowed(const fixtures::TempDir& dir, const std::string& name,
                                    std::vector<std::pair<DcmTagKey, std::string>> attributes) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(4, 4, std::vector<int32_t>(16, 1000));
    spec.attributes = std::move(attributes);
    fixtures::WriteFile(spec, dir / name);
    return dir / name;
}

} // namespace

// While "Default" is selected, each file that loads shows at its own window, and the sliders
// and edits follow; once another window is chosen, files keep it.
TEST_F(DialogTest, DefaultFollowsEveryFileUntilAnotherWindowIsChosen) {
    const auto brain =
        WriteWindowed(m_files, "brain.dcm", {{DCM_WindowCenter, "40"}, {DCM_WindowWidth, "80"}});
    const auto bone = WriteWindowed(m_files, "bone.dcm",
                                    {{DCM_WindowCenter, "300.4"}, {DCM_WindowWidth, "1999.6"}});
    const struct {
        std::filesystem::path file;
        QString level;
        QString width;
    } steps[] = {{brain, "40", "80"}, {bone, "300", "2000"}, {brain, "40", "80"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(Load(step.file));
        EXPECT_EQ(LevelEdit()->text(), step.level) << step.file;
        EXPECT_EQ(WidthEdit()->text(), step.width) << step.file;
        EXPECT_EQ(LevelSlider()->value(), step.level.toInt()) << step.file;
        EXPECT_TRUE(Radio("IDC_RADIO_DEFAULT")->isChecked()) << step.file;
    }
    Radio("IDC_RADIO_SOFTTISSUE")->click();
    ASSERT_TRUE(Load(bone));
    EXPECT_EQ(LevelEdit()->text(), "30");
    EXPECT_EQ(WidthEdit()->text(), "300");
}

// Clicking "Default" again, or the W key, steps through the windows a file stores; the status
// line names the one on screen. A new file starts at its first.
TEST_F(DialogTest, DefaultStepsThroughTheStoredWindows) {
    const auto file = WriteWindowed(m_files, "three.dcm",
                                    {{DCM_WindowCenter, "40\\-600\\300"},
                                     {DCM_WindowWidth, "400\\1500\\2000"},
                                     {DCM_WindowCenterWidthExplanation, "BRAIN\\LUNG\\BONE"}});
    ASSERT_TRUE(Load(file));
    QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, OverView(1, 1)); // W acts on the image
    auto* status = Control<QLabel>("IDC_STATUS");
    const struct {
        std::function<void()> action;
        QString level;
        QString named;
    } steps[] = {
        {[] {}, "40", "window 1 of 3: BRAIN"},
        {[&] { Radio("IDC_RADIO_DEFAULT")->click(); }, "-600", "window 2 of 3: LUNG"},
        {[&] { QTest::keyClick(View(), Qt::Key_W); }, "300", // the image has the keyboard
         "window 3 of 3: BONE"},
        {[&] { Radio("IDC_RADIO_DEFAULT")->click(); }, "40", "window 1 of 3: BRAIN"},
        {[&] { Radio("IDC_RADIO_DEFAULT")->click(); }, "-600", "window 2 of 3: LUNG"},
        {[&] { ASSERT_TRUE(Load(file)); }, "40", "window 1 of 3: BRAIN"},
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(LevelEdit()->text(), step.level);
        EXPECT_TRUE(status->text().contains(step.named)) << status->text().toStdString();
    }
    LevelSlider()->setFocus();
    QTest::keyClick(LevelSlider(), Qt::Key_Right);
    EXPECT_FALSE(status->text().contains("window")) << "a window of the user's own";
}

// A file that stores only a VOI LUT is drawn through it; "Level:" says so. Moving a slider
// leaves the table for a linear window.
TEST_F(DialogTest, DefaultDrawsThroughTheFilesTable) {
    const fixtures::ImageSpec spec = fixtures::TableOnlyImage();
    fixtures::WriteFile(spec, m_files / "table.dcm");
    ASSERT_TRUE(Load(m_files / "table.dcm"));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Shown(x, 0), fixtures::kTableLevels[x]) << x;
    EXPECT_EQ(LevelEdit()->text(), "2") << "the edits span the table's input";
    EXPECT_EQ(WidthEdit()->text(), "4");
    const QImage table = View()->Picture();
    LevelSlider()->setFocus();
    QTest::keyClick(LevelSlider(), Qt::Key_End); // level 3071: all four values below the window
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Shown(x, 0), 0) << x;
    EXPECT_NE(View()->Picture().copy(0, 120, 100, 15), table.copy(0, 120, 100, 15))
        << "the level line names the linear window";
}

// O hides and shows the file's overlay planes.
TEST_F(DialogTest, OverlayPlanesShowAndHideByKey) {
    ASSERT_TRUE(Load(fixtures::SamplesDir() / "MR-SIEMENS-DICOM-WithOverlays.dcm"));
    auto overlayPixels = [&] {
        const QImage picture = View()->Picture();
        int count = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                count += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
        return count;
    };
    EXPECT_GT(overlayPixels(), 100);
    // The keys act on the image once a click gave it the keyboard (the lists keep letters).
    QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, OverView(1, 1));
    QTest::keyClick(View(), Qt::Key_O);
    EXPECT_EQ(overlayPixels(), 0);
    QTest::keyClick(View(), Qt::Key_O);
    EXPECT_GT(overlayPixels(), 100);
}
