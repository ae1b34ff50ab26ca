#include "display/WindowLevel.h"
#include "tests/app/DialogFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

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
    LoadImage(64, 64, [](int x, int) { return 324 + x; }); // lung window: 128 at x = 0
    EXPECT_EQ(Shown(0, 30), 128);
    WidthSlider()->setFocus();
    QTest::keyClick(WidthSlider(), Qt::Key_Home); // width 1: a threshold at the level
    EXPECT_EQ(Shown(0, 30), 255);
}

TEST_F(DialogTest, TypedValuesClampToTheSliderWithoutRepainting) {
    LoadImage(64, 64, [](int, int) { return 324; });
    const QImage before = View()->Picture();
    Radio("IDC_RADIO_BONE")->click();
    const QImage bone = View()->Picture();
    EXPECT_NE(bone, before);
    Type(LevelEdit(), "5000");
    EXPECT_EQ(LevelEdit()->text(), "3071");
    EXPECT_EQ(LevelSlider()->value(), 3071);
    // Paints the dialog, its edits and the viewport now, as Qt does after typing: a paint that
    // composed would draw the typed level 3071, whose picture differs from bone's.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_dialog.get(), LevelEdit(), View()})
        widget->repaint();
    EXPECT_EQ(View()->Picture(), bone) << "typing does not repaint";
    EXPECT_TRUE(Radio("IDC_RADIO_BONE")->isChecked()) << "typing changes no radio button";
    Type(WidthEdit(), "0");
    EXPECT_EQ(WidthEdit()->text(), "1");
    EXPECT_EQ(WidthSlider()->value(), 1);
}

TEST_F(DialogTest, EmptiedOrLoneMinusLevelWarnsAndRestores) {
    Type(LevelEdit(), "12");
    for (bool loneMinus : {false, true}) {
        m_boxes.texts.clear();
        LevelEdit()->selectAll();
        if (loneMinus)
            QTest::keyClick(LevelEdit(), Qt::Key_Minus);
        else
            QTest::keyClick(LevelEdit(), Qt::Key_Delete);
        EXPECT_EQ(m_boxes.texts, std::vector<std::wstring>{L"Please enter an integer."});
        EXPECT_EQ(LevelEdit()->text(), "12") << "the previous value comes back";
    }
    // A minus sign put in front of digits already there makes a negative level.
    LevelEdit()->setCursorPosition(0);
    QTest::keyClick(LevelEdit(), Qt::Key_Minus);
    EXPECT_EQ(LevelEdit()->text(), "-12");
    EXPECT_EQ(LevelSlider()->value(), -12);
}

TEST_F(DialogTest, DefaultBeforeAnyLoadGivesZeroWindow) {
    Radio("IDC_RADIO_DEFAULT")->click();
    EXPECT_EQ(LevelEdit()->text(), "0");
    EXPECT_EQ(WidthEdit()->text(), "0");
    EXPECT_EQ(WidthSlider()->value(), 1);
    EXPECT_EQ(LevelSlider()->value(), 0);
}

TEST_F(DialogTest, DefaultUsesTheWindowAFileStores) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(4, 4, std::vector<int32_t>(16, 1000));
    spec.attributes.push_back({DCM_WindowCenter, "40"});
    spec.attributes.push_back({DCM_WindowWidth, "400"});
    fixtures::WriteFile(spec, m_files / "windowed.dcm");
    ASSERT_TRUE(m_dialog->LoadFile(platform::FromUtf8((m_files / "windowed.dcm").string())));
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
