/*
 * Drives the main dialog through its controls and keys and compares what the user would see: the
 * starting values, the layout, how it closes, the notice shown for a file without an image, the
 * icon, the About box and the warning box. Most tests start from the fixture's shown dialog, whose
 * message boxes are recorded instead of opened. Where a real modal window opens, the call that
 * opens it blocks, so a ModalCloser is made first and does its work from inside that window's
 * event loop.
 */
#include "app/AboutDlg.h"
#include "app/QtMessageBox.h"
#include "tests/app/DialogFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Closes the next modal window that opens and records its type.
class ModalCloser {
public:
    // The timer can fire only while an event loop runs. Made just before a blocking modal call, it
    // therefore fires in the modal window's own loop, when there is a window to find.
    ModalCloser() {
        QTimer::singleShot(0, [this] { Close(); });
    }
    QString opened;

private:
    void Close() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(10, [this] { Close(); });
            return;
        }
        // The meta-object gives the class of the actual object, so an About box and a message box
        // can be told apart through the QWidget pointer.
        opened = QString::fromLatin1(modal->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Title first, then text: the message box test compares the list in this order. For
            // other windows the list stays empty and only the class name is recorded.
            texts << box->windowTitle() << box->text();
            icon = box->icon();
            buttons = box->buttons().size();
        }
        modal->close();
    }

public:
    QStringList texts;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
};

} // namespace

TEST_F(DialogTest, StartsWithTheInitialState) {
    EXPECT_EQ(LevelEdit()->text(), "-700");
    EXPECT_EQ(WidthEdit()->text(), "1600");
    EXPECT_EQ(ZoomEdit()->text(), "10");
    EXPECT_EQ(Control<QLabel>("IDC_STATUS")->text(), "");
    EXPECT_TRUE(Radio("IDC_RADIO_DEFAULT")->isChecked()) << "each file opens at its own window";
    // The level range of -1024 to 3071 spans 4096 values, as many as 12 bits hold, shifted by the
    // CT intercept of -1024. The width runs from 1 to 4096.
    EXPECT_EQ(LevelSlider()->minimum(), -1024);
    EXPECT_EQ(LevelSlider()->maximum(), 3071);
    EXPECT_EQ(LevelSlider()->value(), -700);
    EXPECT_EQ(WidthSlider()->minimum(), 1);
    EXPECT_EQ(WidthSlider()->maximum(), 4096);
    EXPECT_EQ(WidthSlider()->value(), 1600);
    EXPECT_EQ(LevelSlider()->pageStep(), 50);
    EXPECT_EQ(WidthSlider()->pageStep(), 50);
    for (const char* preset : {"IDC_RADIO_USER", "IDC_RADIO_LUNG", "IDC_RADIO_BONE",
                               "IDC_RADIO_SOFTTISSUE", "IDC_RADIO_MIXT"})
        EXPECT_FALSE(Radio(preset)->isChecked()) << preset;
    auto* files = Control<QTreeWidget>("IDC_FILETREE");
    ASSERT_EQ(files->topLevelItemCount(), 1);
    EXPECT_EQ(files->topLevelItem(0)->text(0), "Files");
    EXPECT_EQ(files->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(m_dialog->focusWidget(), files);
    EXPECT_EQ(m_dialog->windowTitle(), "Tavimo");
    EXPECT_TRUE(View()->Picture().isNull()) << "nothing is drawn before a file is loaded";
}

// Distances are measured from where the view and the trees actually lie, so the test fixes their
// sizes and how they adjoin but not the view's origin.
TEST_F(DialogTest, LayoutKeepsItsPixelDistances) {
    const QRect view = View()->geometry();
    const QRect status = Control<QLabel>("IDC_STATUS")->geometry();
    const QRect folders = Control<QTreeWidget>("IDC_FOLDERTREE")->geometry();
    const QRect files = Control<QTreeWidget>("IDC_FILETREE")->geometry();
    EXPECT_EQ(view.size(), QSize(514, 514));
    EXPECT_EQ(status.top(), view.y() + 514);
    // The edge is written as x plus width because QRect::right() is one pixel less.
    EXPECT_EQ(status.x() + status.width(), view.x() + 514 + 100);
    EXPECT_EQ(m_dialog->width(), view.x() + 514 + 100);
    EXPECT_EQ(m_dialog->height(), status.y() + status.height() + 10);
    EXPECT_EQ(folders.height(), 334);
    EXPECT_EQ(files.height(), 334);
    EXPECT_EQ(files.top(), folders.top() + 334);
    EXPECT_EQ(files.x(), folders.x());
    EXPECT_EQ(files.width(), folders.width());
    EXPECT_FALSE(m_dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(DialogTest, EnterWithABadZoomKeepsTheDialogOpen) {
    // The dialog accepts a zoom of 1 to 100, so 101 is the first value above the range.
    ZoomEdit()->setText("101");
    // Drops the boxes recorded so far, so that the message checked below comes from pressing
    // Enter.
    m_boxes.texts.clear();
    QTest::keyClick(LevelEdit(), Qt::Key_Return);
    EXPECT_TRUE(m_dialog->isVisible());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(m_boxes.texts.back(), L"Please enter an integer between 1 and 100.");
    ZoomEdit()->setText("12");
    // The keypad's Enter, pressed in the file list, accepts the dialog just as Return in an edit
    // does, once the zoom is valid.
    QTest::keyClick(Control<QTreeWidget>("IDC_FILETREE"), Qt::Key_Enter);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
}

// Patient B's name never stands over patient A's image: a file without pixel data clears the
// image area, which names the file and why, as the status line and the message box do.
TEST_F(DialogTest, AFileWithoutAnImageClearsTheImageAreaAndSaysWhy) {
    // Stored 2000 less 1024 is 976, while a window of level -700 and width 1600 ends at 100, so
    // the whole image is drawn at 255.
    LoadImage(64, 64, [](int, int) { return 2000; }); // white under the lung window
    ASSERT_EQ(Shown(30, 30), 255);
    fixtures::ImageSpec spec = fixtures::Ct12Bit(64, 64, {}); // no Pixel Data element
    spec.attributes.push_back({DCM_PatientName, "Other^Patient"});
    fixtures::WriteFile(spec, m_files / "nopixels.dcm");
    m_boxes.texts.clear();
    // Load still reports success: a file that was read but has no image is neither NotRead nor
    // NotDecoded.
    EXPECT_TRUE(Load(m_files / "nopixels.dcm"));
    EXPECT_EQ(m_boxes.texts, std::vector<std::wstring>{L"nopixels.dcm holds no image"});
    EXPECT_EQ(m_dialog->Info().patientName, L"Other^Patient");
    EXPECT_TRUE(m_dialog->Image().empty());
    // Kept to the end of the test, where the picture drawn after the window change must equal it
    // pixel for pixel.
    const QImage picture = View()->Picture();
    int lit = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The earlier image was pure white, so a single leftover pixel of it would fail here.
            // This also means the notice has to be drawn in a gray darker than 255.
            ASSERT_LT(qGray(picture.pixel(x, y)), 255) << x << "," << y << " shows the image";
            lit += qGray(picture.pixel(x, y)) > 0;
        }
    // An entirely black picture would pass the loop above, so some pixels must be lit as well.
    EXPECT_GT(lit, 0) << "the notice is drawn";
    // The notice is centred: no lit pixel in the top quarter.
    for (int y = 0; y < picture.height() / 4; ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(qGray(picture.pixel(x, y)), 0) << x << "," << y;
    EXPECT_EQ(Control<QLabel>("IDC_STATUS")->text(), "nopixels.dcm holds no image");

    // A window change keeps the notice, not the earlier image.
    Radio("IDC_RADIO_BONE")->click();
    EXPECT_EQ(View()->Picture(), picture);
}

// The key is sent to a slider, not to the dialog itself, so this also checks that a focused
// control lets Escape through. The result is Rejected, where Enter gives Accepted.
TEST_F(DialogTest, EscapeEndsTheDialog) {
    QTest::keyClick(LevelSlider(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

// The ids that open the box are those equal to 0x10 once their low four bits are dropped. Counting
// from 0 to 47 tests both edges: 15 and 32 must open nothing.
TEST_F(DialogTest, SystemCommandsSixteenToThirtyOneOpenAbout) {
    for (unsigned id = 0; id < 48; ++id) {
        ModalCloser closer;
        m_dialog->OnSysCommand(id);
        EXPECT_EQ(closer.opened == "CAboutDlg", id >= 16 && id <= 31) << id;
        QCoreApplication::processEvents(); // let an unused closer run out
    }
}

// The icon's resources are linked into the program, not dropped with the unused objects.
TEST_F(DialogTest, WindowAndAboutBoxShowTheIcon) {
    const QIcon icon = m_dialog->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    // An icon can list its sizes and still draw nothing, so a pixel at the middle of the 32 x 32
    // picture must be opaque.
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16).alpha(), 255)
        << "the picture, not an empty square";
    // The box is only constructed, never run, so its labels can be searched without a modal loop.
    CAboutDlg about;
    bool shown = false;
    for (const QLabel* label : about.findChildren<QLabel*>())
        shown = shown || !label->pixmap().isNull();
    EXPECT_TRUE(shown) << "the About box shows the icon";
}

TEST(AboutBox, ShowsNameVersionAndButton) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "關於 Tavimo");
    QStringList labels;
    for (const QLabel* label : about.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Tavimo 1.0 版"));
    const auto buttons = about.findChildren<QPushButton*>();
    // Asserted, not expected, because the checks below index the first button.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "確定");
    EXPECT_TRUE(buttons[0]->isDefault());
}

// Uses the real message box and not the fixture's recorder. Show returns once the closer has shut
// the box, and by then the title, text, icon and button count have been copied.
TEST(MessageBox, IsAModalWarningWithOneButtonAndTheApplicationName) {
    ModalCloser closer;
    CQtMessageBox().Show(L"Error: cannot load DICOM image (Unsupported element value)");
    EXPECT_EQ(closer.opened, "QMessageBox");
    EXPECT_EQ(closer.texts,
              (QStringList{QCoreApplication::applicationName(),
                           "Error: cannot load DICOM image (Unsupported element value)"}));
    EXPECT_EQ(closer.icon, QMessageBox::Warning);
    EXPECT_EQ(closer.buttons, 1);
}
