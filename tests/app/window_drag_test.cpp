// The window by a right-button drag over the viewport, through the platform's own mouse path.
#include "app/Resources.h"
#include "tests/app/DialogFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {

class WindowDragTest : public DialogTest {
protected:
    WindowDragTest() {
        // Qt Test keeps the buttons its events left held (tests of a lost release leave the
        // left button down) and sends them with later moves: release it first.
        QTest::mouseRelease(m_dialog.get(), Qt::LeftButton, {}, QPoint(1, 1));
        LoadImage(64, 64, [](int x, int) { return 1024 + 4 * x; });
        ApplyWindow("100", "200");
    }

    void ApplyWindow(const QString& level, const QString& width) {
        LevelEdit()->setText(level);
        WidthEdit()->setText(width);
        m_dialog->RenderView();
    }

    // Events as the platform delivers them: through the window, which also raises the
    // context menu event that a right press causes.
    QWindow* Window() const { return m_dialog->windowHandle(); }
    QPoint InWindow(QPoint dialogPoint) const {
        return m_dialog->mapTo(m_dialog->window(), dialogPoint);
    }
    void Press(QPoint at) { QTest::mousePress(Window(), Qt::RightButton, {}, InWindow(at)); }
    void Move(QPoint at) {
        // A move with the right button held: QTest keeps the pressed buttons of its last press.
        QTest::mouseMove(Window(), InWindow(at));
    }
    void Release(QPoint at) { QTest::mouseRelease(Window(), Qt::RightButton, {}, InWindow(at)); }

    // Closes the next popup menu that opens within five seconds and records its items.
    void CloseNextMenu() {
        auto* poll = new QTimer(m_dialog.get());
        auto deadline = std::make_shared<QDeadlineTimer>(5000);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, deadline] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu) {
                for (QAction* action : menu->actions())
                    m_menuItems << action->text();
                menu->close();
            }
            if (menu || deadline->hasExpired())
                poll->deleteLater();
        });
        poll->start(10);
    }

    QStringList m_menuItems;
};

} // namespace

TEST_F(WindowDragTest, RightDragSetsWidthAcrossAndLevelUpDown) {
    Radio("IDC_RADIO_LUNG")->click();
    ApplyWindow("100", "200");
    const QImage before = View()->Picture();
    EXPECT_GT(Shown(1, 30), 0) << "4 HU above the window's bottom, 0";
    Press(OverView(200, 200));
    EXPECT_TRUE(m_dialog->WindowDragging());
    Move(OverView(230, 200)); // 30 right: width 230
    Move(OverView(230, 180)); // 20 up: level 120
    EXPECT_EQ(WidthEdit()->text(), "230");
    EXPECT_EQ(LevelEdit()->text(), "120");
    EXPECT_EQ(WidthSlider()->GetPos(), 230);
    EXPECT_EQ(LevelSlider()->GetPos(), 120);
    EXPECT_TRUE(Radio("IDC_RADIO_USER")->isChecked());
    // The picture follows the drag: the window's bottom is now 5.
    EXPECT_NE(View()->Picture(), before);
    EXPECT_EQ(Shown(1, 30), 0) << "4 HU below the window's bottom";
    EXPECT_GT(Shown(2, 30), 0);
    Move(OverView(200, 250)); // back 30 across, down 70
    Release(OverView(200, 250));
    EXPECT_FALSE(m_dialog->WindowDragging());
    EXPECT_EQ(WidthEdit()->text(), "200");
    EXPECT_EQ(LevelEdit()->text(), "50");
    EXPECT_TRUE(m_menuItems.isEmpty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a drag opens no menu";
}

TEST_F(WindowDragTest, TheSlidersLimitTheDrag) {
    Press(OverView(500, 10));
    Move(OverView(0, 500)); // 500 left, 490 down
    Release(OverView(0, 500));
    EXPECT_EQ(WidthEdit()->text(), "1") << "the width slider's lower end";
    EXPECT_EQ(LevelEdit()->text(), "-390");
}

TEST_F(WindowDragTest, RightClickWithoutMovementOpensTheMenu) {
    CloseNextMenu();
    Press(OverView(100, 100));
    Release(OverView(100, 100));
    // The measuring tools, deleting (nothing to delete yet), then About.
    EXPECT_EQ(m_menuItems, (QStringList{"Distance\tD", "Angle\tA", "Ellipse\tE", "Rectangle\tR",
                                        "Delete measurement\tDel", "Delete all measurements", "",
                                        "Header...\tI", "", QString::fromUtf8(kAboutItemText)}));
    EXPECT_EQ(LevelEdit()->text(), "100");
    EXPECT_EQ(WidthEdit()->text(), "200");
    EXPECT_FALSE(m_dialog->WindowDragging());
}
