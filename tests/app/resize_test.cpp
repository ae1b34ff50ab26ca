// The dialog at sizes other than its first: the viewport grows to the right and below, the trees
// in height, and everything that reads the viewport follows its size; F11 shows it full screen.
#include "tests/app/DialogFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {

// Sample value 1024 + v shows gray level v under level 128, width 257 for v in 0..255.
int Gradient(int x, int y) {
    return 1024 + (x + y) % 256;
}

class ResizeTest : public DialogTest {
protected:
    QLabel* Status() const { return Control<QLabel>("IDC_STATUS"); }
    QTreeWidget* Folders() const { return Control<QTreeWidget>("IDC_FOLDERTREE"); }
    QTreeWidget* Files() const { return Control<QTreeWidget>("IDC_FILETREE"); }

    // Resizes the dialog and waits until the viewport follows.
    bool Resize(QSize size) {
        const QSize before = View()->size();
        m_dialog->resize(size);
        return WaitUntil([&] { return m_dialog->size() == size && View()->size() != before; });
    }

    // The geometry of every control of the dialog, by object name, or by text where it has none.
    std::map<QString, QRect> Places() const {
        std::map<QString, QRect> places;
        for (const QWidget* child : m_dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QString name = child->objectName();
            if (const auto* label = qobject_cast<const QLabel*>(child); name.isEmpty() && label)
                name = label->text();
            if (const auto* box = qobject_cast<const QGroupBox*>(child); name.isEmpty() && box)
                name = box->title();
            EXPECT_FALSE(name.isEmpty() || places.contains(name)) << name.toStdString();
            places[name] = child->geometry();
        }
        return places;
    }
};

} // namespace

// Larger: the viewport takes the new room, the status line stays below it reaching 100 pixels
// past it, the trees share the new height, and the controls along the top stay where they were.
TEST_F(ResizeTest, TheViewportAndTheTreesTakeTheNewRoom) {
    const QSize first = m_dialog->size();
    const std::map<QString, QRect> before = Places();
    ASSERT_TRUE(Resize(first + QSize(300, 201)));
    const QRect view = View()->geometry();
    EXPECT_EQ(view.topLeft(), before.at("IDC_VIEW").topLeft());
    EXPECT_EQ(view.size(), QSize(814, 715));
    EXPECT_EQ(Status()->geometry().top(), view.y() + view.height());
    EXPECT_EQ(Status()->geometry().x() + Status()->width(), view.x() + view.width() + 100);
    EXPECT_EQ(m_dialog->height(), Status()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(Folders()->height(), 334 + 100);
    EXPECT_EQ(Files()->height(), 334 + 101);
    EXPECT_EQ(Files()->y(), Folders()->y() + Folders()->height());
    EXPECT_EQ(Files()->y() + Files()->height(), Status()->y()) << "the trees end where they did";
    for (const auto& [name, place] : Places()) {
        if (name != "IDC_VIEW" && name != "IDC_STATUS" && name != "IDC_FOLDERTREE" &&
            name != "IDC_FILETREE") {
            EXPECT_EQ(place, before.at(name)) << name.toStdString();
        }
    }
    ASSERT_TRUE(Resize(first));
    EXPECT_EQ(Places(), before) << "back at the first size, pixel for pixel";
}

// Smaller than the first size the dialog stops where the viewport is 256 pixels high and the
// controls along the top still fit; the viewport, the status line and the trees, which the size
// moves, overlap nothing.
TEST_F(ResizeTest, TheSmallestSizeKeepsEveryControlApart) {
    EXPECT_LT(m_dialog->minimumWidth(), m_dialog->width());
    EXPECT_LT(m_dialog->minimumHeight(), m_dialog->height());
    ASSERT_TRUE(Resize(m_dialog->minimumSize()));
    EXPECT_EQ(View()->height(), 256 + 2);
    EXPECT_GE(View()->width(), 256 + 2);
    const std::map<QString, QRect> places = Places();
    for (const auto& [name, place] : places) {
        EXPECT_TRUE(m_dialog->rect().contains(place)) << name.toStdString();
        for (const char* moved : {"IDC_VIEW", "IDC_STATUS", "IDC_FOLDERTREE", "IDC_FILETREE"}) {
            if (name != moved) {
                EXPECT_FALSE(place.intersects(places.at(moved)))
                    << name.toStdString() << " and " << moved;
            }
        }
    }
}

// At 814 x 715 (a drawing area of 812 x 713) the pan's limits, the drag, the value under the
// mouse and the fit all take the drawing area's size.
TEST_F(ResizeTest, PanLimitsProbeAndFitFollowTheViewportsSize) {
    ASSERT_TRUE(Resize(m_dialog->size() + QSize(300, 201)));
    LevelEdit()->setText("128");
    WidthEdit()->setText("257");
    LoadImage(1024, 1024, Gradient);
    EXPECT_EQ(View()->Picture().size(), QSize(812, 713));
    EXPECT_EQ(Shown(800, 700), Gradient(800, 700) - 1024) << "the image reaches past 512";

    // A press beyond the first size's 512 pixels starts a drag; it stops at 812 - 1024.
    QTest::mousePress(m_dialog.get(), Qt::LeftButton, {}, OverView(700, 650));
    EXPECT_TRUE(m_dialog->Dragging());
    QTest::mouseMove(m_dialog.get(), OverView(5, 5));
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, OverView(5, 5));
    EXPECT_EQ(m_dialog->PanX(), 812 - 1024);
    EXPECT_EQ(m_dialog->PanY(), 713 - 1024);
    EXPECT_EQ(Shown(811, 712), Gradient(1023, 1023) - 1024) << "the image's last pixel";

    QTest::mouseMove(m_dialog.get(), OverView(800, 700));
    const QString probe = QStringLiteral("    column %1, row %2: %3 HU")
                              .arg(800 + 212)
                              .arg(700 + 311)
                              .arg(Gradient(1012, 1011) - 1024);
    EXPECT_TRUE(Status()->text().endsWith(probe)) << Status()->text().toStdString();

    LoadImage(64, 32, Gradient);
    QTest::mouseDClick(m_dialog.get(), Qt::LeftButton, {}, OverView(780, 690));
    EXPECT_EQ(ZoomEdit()->text(), "100") << "640 x 320 fits 812 x 713 at the largest zoom";
    LoadImage(100, 100, Gradient);
    QTest::mouseDClick(m_dialog.get(), Qt::LeftButton, {}, OverView(10, 10));
    EXPECT_EQ(ZoomEdit()->text(), "71") << "100 x 71 / 10 = 710 fits 713";
}

// A right-button drag over the part of the viewport beyond the first size changes the window.
TEST_F(ResizeTest, WindowDragStartsAnywhereOnTheLargerViewport) {
    QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_TRUE(Resize(m_dialog->size() + QSize(300, 200)));
    LoadImage(64, 64, Gradient);
    const int width = WidthSlider()->GetPos();
    QTest::mousePress(m_dialog.get(), Qt::RightButton, {}, OverView(805, 700));
    EXPECT_TRUE(m_dialog->WindowDragging());
    QTest::mouseMove(m_dialog.get(), OverView(810, 700));
    QTest::mouseRelease(m_dialog.get(), Qt::RightButton, {}, OverView(810, 700));
    EXPECT_EQ(WidthSlider()->GetPos(), width + 5);
    QTest::mousePress(m_dialog.get(), Qt::RightButton, {}, OverView(815, 700));
    EXPECT_FALSE(m_dialog->WindowDragging()) << "beyond the frame";
}

// A file not shown: its notice fills the viewport at any size.
TEST_F(ResizeTest, TheNoticeFollowsTheViewportsSize) {
    fixtures::WriteFile(fixtures::Ct12Bit(64, 64, {}), m_files / "nopixels.dcm");
    EXPECT_TRUE(Load(m_files / "nopixels.dcm"));
    EXPECT_EQ(View()->Picture().size(), QSize(512, 512));
    ASSERT_TRUE(Resize(m_dialog->size() + QSize(100, 50)));
    EXPECT_EQ(View()->Picture().size(), QSize(612, 562));
}

// F11 shows the dialog full screen and back; Escape first leaves full screen, then closes.
TEST_F(ResizeTest, F11TogglesFullScreenAndEscapeLeavesItFirst) {
    const QSize first = m_dialog->size();
    const QRect screen = m_dialog->screen()->geometry();
    QTest::keyClick(Files(), Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->isFullScreen(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->geometry() == screen; }));
    // The viewport takes the screen's height below the controls (the test screen is small).
    EXPECT_EQ(View()->y() + View()->height() + Status()->height() + 10, screen.height());
    QTest::keyClick(Files(), Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return !m_dialog->isFullScreen() && m_dialog->size() == first; }));
    EXPECT_EQ(View()->size(), QSize(514, 514));

    QTest::keyClick(LevelEdit(), Qt::Key_F11);
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->isFullScreen(); }));
    QTest::keyClick(LevelEdit(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !m_dialog->isFullScreen(); }));
    EXPECT_TRUE(m_dialog->isVisible()) << "the first Escape leaves full screen";
    QTest::keyClick(LevelEdit(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}
