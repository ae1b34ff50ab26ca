/*
 * Checks that dragging, zooming and loading another image keep the pan within its limits, and that
 * the viewport then shows the right pixels. The tests send mouse and key events to the dialog,
 * then read back its pan and the drawn picture. Zoom counts tenths, so 10 is 100 %, and an image
 * covers size * zoom / 10 of a viewport 512 pixels square. The pan is where the image's top-left
 * corner lies in the viewport; for a larger image it runs from 512 minus the zoomed size up to 0.
 */
#include "tests/app/DialogFixture.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Sample value 1024 + v shows gray level v under level 128, width 257 for v in 0..255.
int Gradient(int x, int y) {
    // Wraps every 256 pixels along a row or column: pixel (310, 0) gives 1024 + 54.
    return 1024 + (x + y) % 256;
}

} // namespace

class ZoomPanTest : public DialogTest {
protected:
    ZoomPanTest() {
        LevelEdit()->setText("128");
        WidthEdit()->setText("257");
    }

    // Setting the text is enough to redraw and to limit the pan again; no render call follows.
    void SetZoom(int zoom) { ZoomEdit()->setText(QString::number(zoom)); }

    // Points are in dialog coordinates, as OverView gives them. The pan carries over from one call
    // to the next.
    void Drag(QPoint from, std::vector<QPoint> path, bool release = true) {
        QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, from);
        for (QPoint point : path)
            QTest::mouseMove(m_dialog.get(), point);
        // back() on an empty path would be undefined, so a plain click is released where it was
        // pressed.
        if (release)
            QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {},
                                path.empty() ? from : path.back());
    }

    // The viewport shows image pixel (x - pan) at viewport pixel x, at zoom 10.
    void ExpectShownWithPan(int panX, int panY) {
        // 511 is the viewport's last column or row, so the checks reach both far edges.
        for (auto [x, y] : {std::pair{300, 300}, {511, 400}, {250, 511}})
            EXPECT_EQ(Shown(x, y), Gradient(x - panX, y - panY) - 1024) << x << "," << y;
    }
};

TEST_F(ZoomPanTest, NoDragWhenTheImageFitsOrIsMissing) {
    Drag(OverView(100, 100), {OverView(50, 50)});
    EXPECT_FALSE(m_dialog->Dragging()) << "no image";
    LoadImage(512, 512, Gradient);
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(100, 100));
    EXPECT_FALSE(m_dialog->Dragging()) << "512 x 512 at zoom 10 fits";
    EXPECT_EQ(m_dialog->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(100, 100));
}

TEST_F(ZoomPanTest, DragAtZoomElevenStaysWithinTheImage) {
    LoadImage(512, 512, Gradient);
    SetZoom(11); // 563 x 563
    // The lowest pan is 512 - 563 = -51, so the 195 pixels dragged stop there. The next drag
    // starts from -51.
    Drag(OverView(200, 200), {OverView(150, 170), OverView(10, 10), OverView(5, 5)});
    EXPECT_EQ(m_dialog->PanX(), -51);
    EXPECT_EQ(m_dialog->PanY(), -51);
    Drag(OverView(10, 10), {OverView(30, 20)});
    EXPECT_EQ(m_dialog->PanX(), -31);
    EXPECT_EQ(m_dialog->PanY(), -41);
    Drag(OverView(10, 10), {OverView(500, 500)});
    EXPECT_EQ(m_dialog->PanX(), 0);
    EXPECT_EQ(m_dialog->PanY(), 0);
}

TEST_F(ZoomPanTest, PanStepsMoveThePicture) {
    LoadImage(1024, 1024, Gradient);
    // Moves of 20 and then 80 pixels across make 100; counting the first one twice would give
    // -120.
    Drag(OverView(400, 400), {OverView(380, 390), OverView(300, 350)});
    EXPECT_EQ(m_dialog->PanX(), -100);
    EXPECT_EQ(m_dialog->PanY(), -50);
    ExpectShownWithPan(-100, -50);
    EXPECT_FALSE(m_dialog->Dragging());
}

TEST_F(ZoomPanTest, NarrowDirectionSnapsToTheFarEdge) {
    LoadImage(600, 400, Gradient);
    // The drag is purely horizontal, yet the free 512 - 400 = 112 rows all end up above the image.
    Drag(OverView(300, 100), {OverView(290, 100)});
    EXPECT_EQ(m_dialog->PanY(), 112);
    EXPECT_EQ(m_dialog->PanX(), -10);
    EXPECT_EQ(Shown(300, 111), 0) << "above the image is black";
    EXPECT_EQ(Shown(300, 112), Gradient(310, 0) - 1024);
}

TEST_F(ZoomPanTest, LeavingAndReenteringAppliesTheWholeDistance) {
    LoadImage(1024, 1024, Gradient);
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(500, 500));
    QTest::mouseMove(m_dialog.get(), OverView(480, 500));
    EXPECT_EQ(m_dialog->PanX(), -20);
    // bottomRight() is the last pixel inside, so 40 more across is outside by its x alone.
    const QPoint outside = View()->geometry().bottomRight() + QPoint(40, 0);
    QTest::mouseMove(m_dialog.get(), outside);
    EXPECT_EQ(m_dialog->PanX(), -20) << "moves outside the viewport do not pan";
    // 400 - 500 = -100, as if the pointer had never left.
    QTest::mouseMove(m_dialog.get(), OverView(400, 480));
    EXPECT_EQ(m_dialog->PanX(), -100);
    EXPECT_EQ(m_dialog->PanY(), -20);
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(400, 480));
}

TEST_F(ZoomPanTest, ReleaseOutsideTheViewportEndsTheDrag) {
    LoadImage(1024, 1024, Gradient);
    // Through the window, as the platform delivers them: the widget that took the press gets
    // the release, even outside the window.
    QWindow* window = m_dialog->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {},
                      m_dialog->mapTo(m_dialog->window(), OverView(500, 500)));
    EXPECT_TRUE(m_dialog->Dragging());
    EXPECT_EQ(m_dialog->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_FALSE(m_dialog->Dragging());
    EXPECT_EQ(m_dialog->cursor().shape(), Qt::ArrowCursor);
    // Would pan by -200 both ways if the drag were still on.
    QTest::mouseMove(m_dialog.get(), OverView(300, 300));
    EXPECT_EQ(m_dialog->PanX(), 0) << "moves after the release do not pan";
}

// A release that never reached the dialog (a message box took the mouse) ends the drag at the
// next move, which arrives without the button held.
TEST_F(ZoomPanTest, MoveWithoutTheButtonEndsALostDrag) {
    LoadImage(1024, 1024, Gradient);
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(500, 500));
    ASSERT_TRUE(m_dialog->Dragging());
    const QPoint point = OverView(400, 400);
    // Built by hand because QTest::mouseMove would add the left button it still counts as held.
    // The second NoButton is the set of held buttons.
    QMouseEvent move(QEvent::MouseMove, point, m_dialog->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &move);
    EXPECT_FALSE(m_dialog->Dragging());
    EXPECT_EQ(m_dialog->PanX(), 0);
}

TEST_F(ZoomPanTest, LowerZoomOrSmallerImageBringsThePanBack) {
    LoadImage(512, 512, Gradient);
    SetZoom(20);
    Drag(OverView(400, 400), {OverView(100, 100)});
    EXPECT_EQ(m_dialog->PanX(), -300);
    SetZoom(15); // 768: the pan stays within -256..0
    EXPECT_EQ(m_dialog->PanX(), -256);
    SetZoom(10); // fits: back to 0
    EXPECT_EQ(m_dialog->PanX(), 0);
    EXPECT_EQ(m_dialog->PanY(), 0);
    ExpectShownWithPan(0, 0);

    LoadImage(2048, 2048, Gradient);
    Drag(OverView(400, 400), {OverView(10, 10)});
    EXPECT_EQ(m_dialog->PanX(), -390);
    // The zoom is still 10, so 512 - 700 = -188 limits the pan across. The height of 300 fits and
    // gives 0, not the far edge that a drag would move it to.
    LoadImage(700, 300, Gradient);
    EXPECT_EQ(m_dialog->PanX(), -188);
    EXPECT_EQ(m_dialog->PanY(), 0);
}

TEST_F(ZoomPanTest, UpDownStepsTheZoomThroughItsEdit) {
    LoadImage(256, 256, Gradient);
    ZoomEdit()->setFocus();
    // One step is 1, or 10 %; at the ends, 1 and 100, a further step leaves the number as it is.
    QTest::keyClick(ZoomEdit(), Qt::Key_Up);
    EXPECT_EQ(ZoomEdit()->text(), "11");
    ZoomEdit()->setText("30");
    QTest::keyClick(ZoomEdit(), Qt::Key_Up);
    EXPECT_EQ(ZoomEdit()->text(), "31") << "beyond 300 %";
    ZoomEdit()->setText("100");
    QTest::keyClick(ZoomEdit(), Qt::Key_Up);
    EXPECT_EQ(ZoomEdit()->text(), "100") << "the range ends at 1000 %";
    // 256 at zoom 100 is 2560: pixel 511 shows image pixel 511 * 256 / 2560 = 51.
    EXPECT_EQ(Shown(511, 300), Gradient(51, 30) - 1024);
    ZoomEdit()->setText("1");
    QTest::keyClick(ZoomEdit(), Qt::Key_Down);
    EXPECT_EQ(ZoomEdit()->text(), "1");
}

// A colour image goes through the same zoom, pan and stretch, and keeps its colours under any
// window: the window controls stay usable but change nothing.
TEST_F(ZoomPanTest, ColourImageZoomsPansAndIgnoresTheWindow) {
    // Red depends on x alone and green on y alone, so an error in either direction shows in the
    // colour.
    const auto colour = [](int x, int y) { return qRgb(x % 256, y % 256, (x + y) % 256); };
    fixtures::ImageSpec spec;
    spec.rows = spec.columns = 600;
    spec.bitsAllocated = spec.bitsStored = 8;
    spec.samplesPerPixel = 3;
    spec.photometric = "RGB";
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            spec.values.insert(spec.values.end(),
                               {qRed(colour(x, y)), qGreen(colour(x, y)), qBlue(colour(x, y))});
    const auto path = m_files / "colour.dcm";
    fixtures::WriteFile(spec, path);
    ASSERT_TRUE(Load(path));
    EXPECT_TRUE(m_dialog->Image().empty());

    const auto expectShown = [&](int zoom, int panX, int panY) {
        // At zoom 20 this is 1200: with pan (-88, -50), viewport pixel (300, 300) shows image
        // pixel (388 / 2, 350 / 2) = (194, 175).
        const int zoomed = zoom * 600 / 10;
        for (auto [x, y] : {std::pair{300, 300}, {511, 400}, {250, 511}, {400, 200}})
            EXPECT_EQ(View()->Picture().pixel(x, y),
                      colour((x - panX) * 600 / zoomed, (y - panY) * 600 / zoomed))
                << "zoom " << zoom << " at " << x << "," << y;
    };
    expectShown(10, 0, 0);
    Drag(OverView(400, 400), {OverView(380, 390), OverView(300, 350)});
    EXPECT_EQ(m_dialog->PanX(), -88) << "600 - 512 is as far as the image goes";
    EXPECT_EQ(m_dialog->PanY(), -50);
    expectShown(10, -88, -50);
    // The lowest pan is now 512 - 1200 = -688, so the dragged pan stays as it is.
    SetZoom(20);
    expectShown(20, -88, -50);

    const QImage before = View()->Picture();
    Radio("IDC_RADIO_BONE")->click();
    EXPECT_EQ(LevelEdit()->text(), "100");
    Type(WidthEdit(), "5");
    EXPECT_EQ(WidthSlider()->value(), 5);
    EXPECT_EQ(View()->Picture(), before);
}

// Typing "25" over "15" passes through "2"; the pan a drag made comes back at "25".
TEST_F(ZoomPanTest, TypingAZoomKeepsThePanADragMade) {
    LoadImage(512, 512, Gradient);
    SetZoom(15); // 768: the pan reaches -256
    Drag(OverView(400, 400), {OverView(100, 100)});
    ASSERT_EQ(m_dialog->PanX(), -256);
    ASSERT_EQ(m_dialog->PanY(), -256);
    // 512 * 2 / 10 = 102 fits, so the pan in use is 0, while the dragged -256 has to be kept aside
    // for a larger zoom.
    Type(ZoomEdit(), "2");
    EXPECT_EQ(m_dialog->PanX(), 0) << "drawn where the small image fits";
    // 1280 on screen allows a pan down to -768, so -256 is valid again.
    Type(ZoomEdit(), "25");
    EXPECT_EQ(ZoomEdit()->text(), "25");
    EXPECT_EQ(m_dialog->PanX(), -256);
    EXPECT_EQ(m_dialog->PanY(), -256);
    // Viewport pixel x shows image pixel (x + 256) * 512 / 1280.
    for (auto [x, y] : {std::pair{0, 0}, {300, 100}, {511, 511}})
        EXPECT_EQ(Shown(x, y), Gradient((x + 256) * 2 / 5, (y + 256) * 2 / 5) - 1024);
}

// A double click sets the largest zoom at which the whole image fits, from its top-left corner.
TEST_F(ZoomPanTest, DoubleClickFitsTheImage) {
    // The width decides: 512 * 10 / 300 gives 17, while the height of 200 would allow 25.
    LoadImage(300, 200, Gradient);
    SetZoom(30);
    Drag(OverView(400, 400), {OverView(100, 200)});
    ASSERT_LT(m_dialog->PanX(), 0);
    QTest::mouseDClick(m_dialog.get(), Qt::LeftButton, {}, OverView(200, 200));
    EXPECT_EQ(ZoomEdit()->text(), "17") << "300 x 17 / 10 = 510";
    EXPECT_EQ(m_dialog->PanX(), 0);
    EXPECT_EQ(m_dialog->PanY(), 0);
    // The last pixel drawn shows the last image pixel, (299, 199), whose gray is 498 % 256 = 242.
    EXPECT_EQ(Shown(509, 339), Gradient(509 * 300 / 510, 339 * 200 / 340) - 1024);
    EXPECT_EQ(Shown(510, 100), 0) << "right of the image is black";
    QTest::mouseDClick(m_dialog.get(), Qt::LeftButton, {},
                       View()->geometry().topLeft() - QPoint(20, 0));
    EXPECT_EQ(ZoomEdit()->text(), "17") << "outside the viewport nothing happens";
}
