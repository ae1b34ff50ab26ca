// The file list as series: a folder's files grouped by series in body order with thumbnails,
// stepping that stops at a series' ends, the list by name on G, and a disc opened from its
// DICOMDIR.
#include "browse/FolderTree.h"
#include "platform/KnownFolders.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/SeriesFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

namespace {

namespace fs = std::filesystem;

// The path's bytes are taken as UTF-8.
std::wstring Wide(const fs::path& path) {
    return platform::FromUtf8(path.string());
}

// Lists direct children only. A null item gives an empty list, so a wait may pass Root() before
// the list is filled.
QStringList Captions(const QTreeWidgetItem* item) {
    QStringList captions;
    for (int i = 0; item && i < item->childCount(); ++i)
        captions << item->child(i)->text(0);
    return captions;
}

// Keeps the order of the names, so comparing with Captions checks the order as well as the
// content.
QStringList ToQt(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

} // namespace

// Gives each test a temporary home with a Desktop and a Documents folder, and a "mixed" folder of
// interleaved series on the Desktop. m_written holds what the fixture writer says the list must
// show, so the tests compare the dialog with it.
class SeriesListTest : public DialogTest {
protected:
    // Deferred leaves showing the dialog to the end of this constructor, after the folders exist
    // and the folder source points to them.
    SeriesListTest() : DialogTest(Deferred{}) {
        fs::create_directories(m_root / "Desktop" / "mixed");
        fs::create_directories(m_root / "Documents");
        m_written = fixtures::WriteInterleavedFolder(m_root / "Desktop" / "mixed");
        platform::SetFolderSourceForTesting(platform::FolderSource{
            Wide(m_root / "Desktop"), Wide(m_root / "Documents"), {Wide(m_root) + L"/"}});
        ShowDialog();
    }
    ~SeriesListTest() override {
        // The dialog belongs to the base class and would otherwise outlive m_dir and its files. It
        // goes first, while the folder source is still this test's, and then the override is
        // cleared for later tests.
        m_dialog.reset();
        platform::SetFolderSourceForTesting(std::nullopt);
    }

    QTreeWidget* Files() const { return Control<QTreeWidget>("IDC_FILETREE"); }
    // Null while the list is empty.
    QTreeWidgetItem* Root() const { return Files()->topLevelItem(0); }
    QString Status() const { return Control<QLabel>("IDC_STATUS")->text(); }

    // Opens folder and waits until its list shows headings (its series).
    bool OpenGrouped(const fs::path& folder) {
        m_dialog->OpenPath(Wide(folder));
        return WaitUntil([&] {
            // A plain file row has no children, so a first row with children must be a heading.
            return Root() && Root()->childCount() > 0 && Root()->child(0)->childCount() > 0;
        });
    }

    // The sample the file on display holds everywhere: which fixture file it is.
    int Shown() const { return m_dialog->Image().empty() ? -1 : m_dialog->Image()[0]; }
    // Turns a fixture name into its sample value: "IM2" gives 1024 + 100 * (2 - 1) = 1124. The
    // name must have a number after its first two characters, or std::stoi throws.
    static int ValueOf(const std::string& name) {
        return 1024 + 100 * (std::stoi(name.substr(2)) - 1);
    }

    // Sends the key to the file list and waits, so Shown() can be read right after it.
    void Key(Qt::Key key) {
        QTest::keyClick(Files(), key);
        EXPECT_TRUE(WaitForLoads());
    }

    fixtures::TempDir m_dir;
    // Initialised from m_dir, so it must be declared after it.
    fs::path m_root = m_dir.path();
    fixtures::InterleavedFolder m_written;
};

TEST_F(SeriesListTest, GroupsTheFolderBySeriesInBodyOrder) {
    ASSERT_TRUE(OpenGrouped(m_root / "Desktop" / "mixed"));
    EXPECT_EQ(
        Captions(Root()),
        (QStringList{"CT 1: Series 1 (3 images)", "CT 2: Series 2 (3 images)",
                     "CT 3: Series 3 (3 images)", "CT 4: Series 4 (3 images)", "Other files (1)"}));
    // Checks the rows under each heading against the order the fixture writer worked out.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Captions(Root()->child(s)), ToQt(m_written.seriesInBodyOrder[size_t(s)])) << s;
    EXPECT_EQ(Captions(Root()->child(4)), ToQt(m_written.others));
    EXPECT_FALSE(m_dialog->Loading()) << "listing loads no file";
    // Each series gets the thumbnail of its middle image.
    EXPECT_TRUE(WaitUntil([&] {
        // Covers the four series only; the "Other files" group is not waited for.
        for (int s = 0; s < 4; ++s)
            if (Root()->child(s)->icon(0).isNull())
                return false;
        return true;
    }));
    const QImage thumbnail = Root()->child(0)->icon(0).pixmap(32).toImage();
    EXPECT_FALSE(thumbnail.isNull());
}

// A file opened by its path stays in sight while the thumbnails that arrive for the series above
// it make their headings taller.
TEST_F(SeriesListTest, AnOpenedFileStaysInSightAsThumbnailsArrive) {
    const fs::path folder = m_root / "Desktop" / "many";
    fs::create_directories(folder);
    // Enough headings above the opened file for their growth to push its row down.
    constexpr int kSeries = 16;
    for (int s = 1; s <= kSeries; ++s) {
        fixtures::SliceSpec slice;
        // A separate series identifier for each file makes each one a series of its own.
        slice.series = "1.2.3." + std::to_string(s);
        slice.seriesNumber = s;
        fixtures::WriteSlice(slice, folder / ("S" + std::to_string(s)));
    }
    m_dialog->OpenPath(Wide(folder / ("S" + std::to_string(kSeries))));
    ASSERT_TRUE(WaitUntil([&] {
        // The count is checked first, because child(s) is null for rows not listed yet.
        if (!Root() || Root()->childCount() < kSeries)
            return false;
        // Waits for every icon, since the row could still be moved by a heading that grows later.
        for (int s = 0; s < kSeries; ++s)
            if (Root()->child(s)->icon(0).isNull())
                return false;
        return true;
    }));
    QTreeWidgetItem* caret = Files()->currentItem();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->text(0), QString("S%1").arg(kSeries));
    // Both rectangles are in viewport coordinates, and the whole row must lie inside.
    EXPECT_TRUE(Files()->viewport()->rect().contains(Files()->visualItemRect(caret)))
        << "the caret's row is out of sight";
}

TEST_F(SeriesListTest, UpDownAndTheWheelStopAtTheEndsOfTheSeries) {
    ASSERT_TRUE(OpenGrouped(m_root / "Desktop" / "mixed"));
    // The second series has neighbours on both sides, so a step past either end would show a file
    // of another series.
    const std::vector<std::string>& series = m_written.seriesInBodyOrder[1];
    Files()->setFocus();
    Files()->setCurrentItem(Root()->child(1)->child(0));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Shown(), ValueOf(series[0]));
    Key(Qt::Key_Up);
    EXPECT_EQ(Files()->currentItem(), Root()->child(1)->child(0)) << "stays at the first";
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), ValueOf(series[1]));
    auto wheel = [this](int delta) {
        // An angle delta of 120 is one wheel notch, and a negative one moves down the list.
        QWheelEvent event(OverView(200, 200), m_dialog->mapToGlobal(OverView(200, 200)), {},
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_dialog.get(), &event);
        EXPECT_TRUE(WaitForLoads());
    };
    wheel(-360); // three notches forward: one to the last file, then none
    EXPECT_EQ(Shown(), ValueOf(series[2]));
    EXPECT_EQ(Files()->currentItem(), Root()->child(1)->child(2));
    // Four notches back: two reach the first file, and the other two change nothing.
    wheel(480);
    EXPECT_EQ(Shown(), ValueOf(series[0]));
}

TEST_F(SeriesListTest, GShowsTheFilesByNameAndBack) {
    ASSERT_TRUE(OpenGrouped(m_root / "Desktop" / "mixed"));
    QTreeWidgetItem* file = Root()->child(2)->child(1);
    // The name is copied so that the later checks do not depend on this item surviving the change
    // of view.
    const QString name = file->text(0);
    Files()->setCurrentItem(file);
    ASSERT_TRUE(WaitForLoads());
    QTest::keyClick(m_dialog.get(), Qt::Key_G);
    // Numbers in names sort by value: IM2 comes before IM10.
    EXPECT_EQ(Captions(Root()), (QStringList{"IM1", "IM2", "IM3", "IM4", "IM5", "IM6", "IM7", "IM8",
                                             "IM9", "IM10", "IM11", "IM12", "README.TXT"}));
    EXPECT_EQ(Files()->currentItem()->text(0), name) << "the caret stays on its file";
    EXPECT_FALSE(m_dialog->Loading()) << "nothing loads again";
    QTest::keyClick(m_dialog.get(), Qt::Key_G);
    // The four series and "Other files" are back.
    EXPECT_EQ(Root()->childCount(), 5);
    EXPECT_EQ(Files()->currentItem()->text(0), name);
}

// Leaving a folder ends its scan: the list shows the folder selected last, never the series of
// the folder left.
TEST_F(SeriesListTest, AnotherFolderEndsTheScan) {
    fs::create_directories(m_root / "Desktop" / "one");
    fixtures::SliceSpec slice;
    slice.series = "1.2.3";
    fixtures::WriteSlice(slice, m_root / "Desktop" / "one" / "only");
    // There is no wait here, so the scan of "mixed" can still be running when the next folder is
    // opened.
    m_dialog->OpenPath(Wide(m_root / "Desktop" / "mixed"));
    m_dialog->OpenPath(Wide(m_root / "Desktop" / "one"));
    ASSERT_TRUE(WaitUntil([&] { return Captions(Root()) == QStringList{"only"}; }));
    // Gives late results of the first scan time to arrive; without the pause the check below would
    // only repeat the wait.
    QTest::qWait(300);
    EXPECT_EQ(Captions(Root()), QStringList{"only"}) << "a folder of one series lists its files";
}

TEST_F(SeriesListTest, ADiscOpensFromItsDicomdir) {
    const fs::path disc = m_root / "Desktop" / "cdrom";
    fs::create_directories(disc);
    const fixtures::Disc written = fixtures::WriteDisc(disc);
    // Deletes an image that the DICOMDIR still lists, which gives the "(missing)" row below.
    fs::remove(disc / written.ids[4]);
    ASSERT_TRUE(OpenGrouped(disc / "DICOMDIR"));
    EXPECT_FALSE(m_dialog->Loading()) << "the DICOMDIR is not loaded as an image";
    ASSERT_EQ(Captions(Root()), QStringList{"DOE JANE (P26)"});
    // A disc's list is nested deeper than a folder's: patient, study, series, then image.
    const QTreeWidgetItem* study = Root()->child(0)->child(0);
    EXPECT_EQ(study->text(0), "2024-01-02");
    ASSERT_EQ(Captions(study), (QStringList{"CT 1 (3 images)", "CT 2 (3 images)"}));
    EXPECT_EQ(Captions(study->child(1)),
              (QStringList{"IM000002", "IM000001 (missing)", "IM000000"}));
    Files()->setCurrentItem(study->child(1)->child(0));
    ASSERT_TRUE(WaitForLoads());
    // IM000002 of the second series is file 5 of the disc counted from 0, after the 3 of the first
    // series and 2 of its own.
    EXPECT_EQ(Shown(), 1024 + 100 * 5);
    // A missing image says so in the image area and the status line, not in a message box.
    Files()->setCurrentItem(study->child(1)->child(1));
    ASSERT_TRUE(WaitForLoads());
    // The notice names the file without the "(missing)" of its row.
    EXPECT_EQ(Status(), "IM000001 does not exist");
    EXPECT_TRUE(m_boxes.texts.empty());
}
