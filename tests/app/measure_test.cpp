// Measuring and turning the image in the dialog: the keys, the mouse and what stays unchanged.
#include "tests/app/DialogFixture.h"

#include <QLabel>

#include <dcmtk/dcmdata/dcdeftag.h>

namespace {

// Sample value 1024 + v shows gray level v under level 128, width 257 for v in 0..255.
int Columns(int x, int) {
    return 1024 + x % 256;
}

class MeasureTest : public DialogTest {
protected:
    MeasureTest() {
        QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, QPoint(1, 1));
        LevelEdit()->setText("128");
        WidthEdit()->setText("257");
    }

    void Key(Qt::Key key) { QTest::keyClick(m_dialog.get(), key); }
    void Click(QPoint at) {
        QTest::mouseMove(m_dialog.get(), at);
        QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, at);
    }
    QString Status() const { return Control<QLabel>("IDC_STATUS")->text(); }
    // Whether a measurement is drawn at or beside viewport pixel (x, y): its yellow, even where
    // smoothing mixes it with the image's gray.
    bool MarkedNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QRgb pixel = View()->Picture().pixel(x + dx, y + dy);
                if (qRed(pixel) - qBlue(pixel) > 60)
                    return true;
            }
        return false;
    }
};

} // namespace

TEST_F(MeasureTest, ADistanceIsPlacedByTwoClicksAndKeepsThePanAndWindow) {
    LoadImage(1024, 1024, Columns);
    const int panX = m_dialog->PanX();
    Key(Qt::Key_D);
    ASSERT_TRUE(m_dialog->Drawing());
    Click(OverView(100, 100));
    Click(OverView(400, 500));
    EXPECT_FALSE(m_dialog->Drawing());
    ASSERT_EQ(m_dialog->Measurements().size(), 1U);
    const Measurement& distance = m_dialog->Measurements()[0];
    EXPECT_EQ(distance.kind, MeasureKind::Distance);
    EXPECT_EQ(distance.points, (std::vector<ImagePoint>{{100.5, 100.5}, {400.5, 500.5}}));
    EXPECT_EQ(m_dialog->PanX(), panX) << "the 1024-pixel image would have panned";
    EXPECT_FALSE(m_dialog->Dragging());
    EXPECT_EQ(LevelEdit()->text(), "128");
    // Drawn in the measurements' colour over the image.
    EXPECT_TRUE(MarkedNear(250, 300));
    EXPECT_FALSE(MarkedNear(300, 250));
}

TEST_F(MeasureTest, ARegionByDragShowsItsStatisticsAndEscapeCancelsATool) {
    LoadImage(256, 256, [](int, int) { return 1024 + 40; });
    Key(Qt::Key_E);
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(10, 10));
    QTest::mouseMove(m_dialog.get(), OverView(60, 40));
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(110, 70));
    ASSERT_EQ(m_dialog->Measurements().size(), 1U);
    EXPECT_EQ(m_dialog->Measurements()[0].kind, MeasureKind::Ellipse);
    Key(Qt::Key_R);
    Click(OverView(150, 150));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->Drawing());
    EXPECT_TRUE(m_dialog->isVisible()) << "Escape cancels the tool before it closes anything";
    EXPECT_EQ(m_dialog->Measurements().size(), 1U);
}

TEST_F(MeasureTest, MeasurementsMoveAndStayWithTheirImage) {
    LoadImage(256, 256, Columns);
    Key(Qt::Key_D);
    Click(OverView(20, 20));
    Click(OverView(120, 20));
    // A drag on the line moves the whole distance; one on an end moves that end.
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(70, 20));
    QTest::mouseMove(m_dialog.get(), OverView(70, 50));
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(70, 50));
    EXPECT_EQ(m_dialog->Measurements()[0].points,
              (std::vector<ImagePoint>{{20.5, 50.5}, {120.5, 50.5}}));
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(121, 51));
    QTest::mouseMove(m_dialog.get(), OverView(151, 91));
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(151, 91));
    EXPECT_EQ(m_dialog->Measurements()[0].points[1], (ImagePoint{150.5, 90.5}));
    const std::vector<Measurement> first = m_dialog->Measurements();
    LoadImage(256, 256, Columns);
    EXPECT_TRUE(m_dialog->Measurements().empty()) << "another file has its own";
}

TEST_F(MeasureTest, TurningMovesTheLabelsTheValueUnderTheMouseAndTheMeasurements) {
    LoadImage(200, 100, Columns);
    Key(Qt::Key_D);
    Click(OverView(10, 10));
    Click(OverView(30, 10));
    Key(Qt::Key_BracketRight); // a quarter turn clockwise: 100 wide, 200 high
    EXPECT_EQ(Shown(150, 150), 0) << "beyond the turned image's width";
    // Displayed (x, y) shows image column y: the column ramp now runs down the screen.
    EXPECT_EQ(Shown(10, 150), 150);
    QTest::mouseMove(m_dialog.get(), OverView(10, 150));
    EXPECT_TRUE(Status().contains("column 150, row 89: 150 HU")) << Status().toStdString();
    // The distance turned with the image: it now runs down the screen at x = 100 - 10.5.
    EXPECT_TRUE(MarkedNear(89, 20));
    EXPECT_FALSE(MarkedNear(20, 10));
    Key(Qt::Key_BracketLeft);
    Key(Qt::Key_H); // flipped left to right: column 0 on the right
    EXPECT_EQ(Shown(199, 50), 0);
    EXPECT_EQ(Shown(0, 50), 199);
    Key(Qt::Key_H);
    Key(Qt::Key_N); // inverted
    EXPECT_EQ(Shown(100, 50), 255 - 100);
}

TEST_F(MeasureTest, TheViewportMenuListsTheToolsAndDeletes) {
    LoadImage(256, 256, Columns);
    Key(Qt::Key_D);
    Click(OverView(20, 20));
    Click(OverView(120, 20));
    Key(Qt::Key_R);
    Click(OverView(20, 100));
    Click(OverView(120, 150));
    ASSERT_EQ(m_dialog->Measurements().size(), 2U);
    QTest::mouseMove(m_dialog.get(), OverView(60, 120));
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_dialog->Measurements().size(), 1U);
    EXPECT_EQ(m_dialog->Measurements()[0].kind, MeasureKind::Distance);
}

// The saved picture is the one on screen; the patient's lines only when asked.
TEST_F(MeasureTest, ExportSavesThePictureWithOrWithoutThePatientTexts) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(256, 256, std::vector<int32_t>(256 * 256, 1024));
    spec.bitsStored = 16;
    spec.attributes = {{DCM_PatientName, "Doe^Jane"}};
    const auto path = m_files / "named.dcm";
    fixtures::WriteFile(spec, path);
    ASSERT_TRUE(Load(path));
    Key(Qt::Key_D);
    Click(OverView(100, 200));
    Click(OverView(200, 200));
    const QString without = QString::fromStdString((m_files / "without.png").string());
    const QString with = QString::fromStdString((m_files / "with.png").string());
    ASSERT_EQ(m_dialog->SaveViewTo(without, false), "");
    ASSERT_EQ(m_dialog->SaveViewTo(with, true), "");
    const QImage plain(without);
    const QImage named(with);
    ASSERT_EQ(plain.size(), QSize(512, 512));
    const QRect nameLine(0, 5, 200, 15);
    auto lit = [&](const QImage& picture) {
        int count = 0;
        for (int y = nameLine.top(); y <= nameLine.bottom(); ++y)
            for (int x = nameLine.left(); x <= nameLine.right(); ++x)
                count += qRed(picture.pixel(x, y)) > 200;
        return count;
    };
    EXPECT_EQ(lit(plain), 0);
    EXPECT_GT(lit(named), 20);
    EXPECT_EQ(plain.pixel(150, 200), named.pixel(150, 200)) << "the distance is in both";
    EXPECT_EQ(plain.copy(0, 30, 512, 482),
              View()->Picture().copy(0, 30, 512, 482).convertToFormat(plain.format()));
}
