// The road from a folder to a shown image: selecting folders and files in the dialog's trees.
#include "browse/FolderTree.h"
#include "imaging/ToolkitMessages.h"
#include "platform/KnownFolders.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/WaitUntil.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>
#include <QWheelEvent>

#include <fstream>
#include <iterator>
#include <map>

namespace {

// A desktop folder with a series of images, a text file, a colour file and an empty folder.
class Desktop {
public:
    Desktop() {
        std::filesystem::create_directories(m_root / "Desktop" / "series");
        std::filesystem::create_directories(m_root / "Desktop" / "empty");
        std::filesystem::create_directories(m_root / "Desktop" / "long");
        for (int i = 0; i < 40; ++i) {
            fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
            spec.attributes.push_back({DCM_PatientName, "Long^" + std::to_string(i)});
            fixtures::WriteFile(spec, m_root / "Desktop" / "long" /
                                          ("f" + std::to_string(10 + i) + ".dcm"));
        }
        std::filesystem::create_directories(m_root / "Documents");
        for (int i = 0; i < 3; ++i) {
            fixtures::ImageSpec spec = fixtures::Ct12Bit(8 + i, 8 + i, {});
            spec.values.assign(static_cast<size_t>(spec.rows) * spec.columns, 324 + 100 * i);
            spec.attributes.push_back({DCM_PatientName, "Slice^" + std::to_string(i)});
            fixtures::WriteFile(spec, m_root / "Desktop" / "series" /
                                          ("slice" + std::to_string(i) + ".dcm"));
        }
        std::ofstream(m_root / "Desktop" / "series" / "notes.txt") << "not an image";
        // A folder named in Latin-1 with a file named in a byte that is not UTF-8, beside the
        // file whose name is the UTF-8 form of U+FFFD.
        for (const auto& [name, patient] :
             {std::pair{"\xff.dcm", "Byte^FF"}, std::pair{"\xef\xbf\xbd.dcm", "Real^FFFD"}}) {
            fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
            spec.attributes.push_back({DCM_PatientName, patient});
            std::filesystem::create_directories(m_root / "Desktop" / "caf\xe9");
            fixtures::WriteFile(spec, m_root / "Desktop" / "caf\xe9" / name);
        }
        fixtures::ImageSpec rgb;
        rgb.rows = rgb.columns = 2;
        rgb.bitsAllocated = rgb.bitsStored = 8;
        rgb.samplesPerPixel = 3;
        rgb.photometric = "RGB";
        rgb.values = fixtures::Ramp(rgb);
        rgb.attributes.push_back({DCM_PatientName, "Colour^Photo"});
        fixtures::WriteFile(rgb, m_root / "Desktop" / "series" / "zcolour.dcm");
        platform::SetFolderSourceForTesting(platform::FolderSource{
            Wide(m_root / "Desktop"), Wide(m_root / "Documents"), {Wide(m_root) + L"/"}});
    }
    ~Desktop() { platform::SetFolderSourceForTesting(std::nullopt); }

    // Every file below the desktop with its bytes and modification time.
    std::map<std::filesystem::path, std::pair<std::string, std::filesystem::file_time_type>>
    Snapshot() const {
        std::map<std::filesystem::path, std::pair<std::string, std::filesystem::file_time_type>>
            files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path()] = {std::string(std::istreambuf_iterator<char>(in), {}),
                                   entry.last_write_time()};
        }
        return files;
    }

    const std::filesystem::path& Path() const { return m_root; }

    static std::wstring Wide(const std::filesystem::path& path) {
        return platform::FromUtf8(path.string());
    }

    // The folder that holds the desktop and documents folders, and stands for the only drive.
    const std::filesystem::path& Root() const { return m_root; }

private:
    fixtures::TempDir m_dir;
    std::filesystem::path m_root = m_dir.path();
};

} // namespace

class FileSelectionTest : public DialogTest {
protected:
    // The dialog is made once the folders are in place, with the desktop as its first root. These
    // tests take the files by name, in the list that G shows instead of the series.
    FileSelectionTest() : DialogTest(Deferred{}) {
        ShowDialog();
        QTest::keyClick(m_dialog.get(), Qt::Key_G);
    }

    QTreeWidget* Folders() const { return Control<QTreeWidget>("IDC_FOLDERTREE"); }
    QTreeWidget* Files() const { return Control<QTreeWidget>("IDC_FILETREE"); }

    QTreeWidgetItem* Root(const QString& caption) const {
        for (int i = 0; i < Folders()->topLevelItemCount(); ++i)
            if (Folders()->topLevelItem(i)->text(0) == caption)
                return Folders()->topLevelItem(i);
        return nullptr;
    }

    QStringList FileNames() const {
        QStringList names;
        QTreeWidgetItem* root = Files()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        return names;
    }

    void SelectFolder(QTreeWidgetItem* item) { Folders()->setCurrentItem(item); }

    // Selects the file as a click does, and waits for its load to reach the screen.
    void SelectFile(const QString& name) {
        QTreeWidgetItem* root = Files()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                Files()->setCurrentItem(root->child(i));
        EXPECT_TRUE(WaitForLoads());
    }

    void KeyInList(Qt::Key key) {
        QTest::keyClick(Files(), key);
        EXPECT_TRUE(WaitForLoads());
    }

    QTreeWidgetItem* DesktopFolder(const QString& name) const {
        QTreeWidgetItem* desktop = Root(QString::fromWCharArray(kDesktopCaption));
        for (int i = 0; i < desktop->childCount(); ++i)
            if (desktop->child(i)->text(0) == name)
                return desktop->child(i);
        return nullptr;
    }
    QTreeWidgetItem* Series() const { return DesktopFolder("series"); }

    Desktop m_desktop;
};

TEST_F(FileSelectionTest, RootsListTheirFirstLevel) {
    ASSERT_EQ(Folders()->topLevelItemCount(), 3);
    EXPECT_EQ(Folders()->topLevelItem(0)->text(0), QString::fromWCharArray(kDesktopCaption));
    EXPECT_EQ(Folders()->topLevelItem(1)->text(0), QString::fromWCharArray(kDocumentsCaption));
    EXPECT_EQ(Folders()->topLevelItem(2)->text(0), QString::fromWCharArray(kComputerCaption));
    ASSERT_NE(Series(), nullptr);
}

TEST_F(FileSelectionTest, SelectingFoldersFillsTheFileList) {
    SelectFolder(Series());
    EXPECT_EQ(FileNames(),
              (QStringList{"notes.txt", "slice0.dcm", "slice1.dcm", "slice2.dcm", "zcolour.dcm"}));
    EXPECT_TRUE(m_dialog->Image().empty()) << "selecting a folder loads no file";
    SelectFolder(DesktopFolder("empty"));
    EXPECT_TRUE(FileNames().isEmpty());
    SelectFolder(Root(QString::fromWCharArray(kComputerCaption)));
    EXPECT_TRUE(FileNames().isEmpty());
    EXPECT_EQ(Files()->topLevelItem(0)->text(0), "Files");
}

TEST_F(FileSelectionTest, SelectingFilesLoadsAndShowsThem) {
    Control<QRadioButton>("IDC_RADIO_LUNG")->click();
    SelectFolder(Series());
    SelectFile("slice1.dcm");
    EXPECT_EQ(m_dialog->Image().m_nWidth, 9);
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1");
    EXPECT_EQ(Shown(2, 2), 144) << "slice1 holds -600 HU, 144 in the lung window";

    // Not DICOM: the reading line, and the image area cleared but for the notice.
    fixtures::CapturedConsole console;
    SelectFile("notes.txt");
    EXPECT_NE(console.text().find(": reading file: "), std::string::npos);
    EXPECT_TRUE(m_dialog->Image().empty());
    EXPECT_EQ(m_dialog->Info().patientName, L"");
    EXPECT_EQ(Shown(256, 20), 0) << "no image above the notice";

    // Colour: shown as stored, in place of the gray image.
    m_boxes.texts.clear();
    SelectFile("zcolour.dcm");
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(m_dialog->Info().patientName, L"Colour^Photo");
    EXPECT_TRUE(m_dialog->Image().empty());
    EXPECT_EQ(m_dialog->ColourImage().m_nWidth, 2);
    EXPECT_EQ(View()->Picture().pixel(1, 1), qRgb(9, 10, 11)) << "the fourth pixel of the ramp";
    EXPECT_EQ(Shown(2, 2), 0) << "nothing beyond the 2 x 2 image";
}

TEST_F(FileSelectionTest, StatusLineNamesTheFileOnDisplayOrWhyItIsNot) {
    QLabel* status = Control<QLabel>("IDC_STATUS");
    SelectFolder(Series());
    EXPECT_EQ(status->text(), "") << "selecting a folder loads nothing";
    SelectFile("slice1.dcm");
    EXPECT_EQ(status->text(), "slice1.dcm  9 × 9");
    SelectFile("notes.txt");
    EXPECT_EQ(status->text(), "notes.txt is not a DICOM file");
    EXPECT_TRUE(m_dialog->Image().empty()) << "the screen shows no other file's image";
    SelectFile("zcolour.dcm");
    EXPECT_EQ(status->text(), "zcolour.dcm  2 × 2");
    SelectFile("slice2.dcm");
    EXPECT_EQ(status->text(), "slice2.dcm  10 × 10");
    SelectFile("notes.txt");
    SelectFolder(DesktopFolder("long"));
    EXPECT_EQ(status->text(), "") << "another folder's list: no file of it is selected";
}

TEST_F(FileSelectionTest, NamesThatAreNotUtf8OpenTheFileTheyName) {
    SelectFolder(DesktopFolder("caf\uFFFD"));
    ASSERT_EQ(FileNames(), (QStringList{"\uFFFD.dcm", "\uFFFD.dcm"}));
    QTreeWidgetItem* root = Files()->topLevelItem(0);
    Files()->setCurrentItem(root->child(1));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Info().patientName, L"Byte^FF");
    EXPECT_EQ(Control<QLabel>("IDC_STATUS")->text(), "\uFFFD.dcm  2 × 2");
    Files()->setCurrentItem(root->child(0));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Info().patientName, L"Real^FFFD");
}

// Collapsing "桌面" while one of its folders is selected selects "桌面" and lists its files.
TEST_F(FileSelectionTest, CollapsingAnAncestorOfTheSelectionListsTheAncestor) {
    QTreeWidgetItem* desktop = Root(QString::fromWCharArray(kDesktopCaption));
    SelectFolder(Series());
    ASSERT_EQ(FileNames().size(), 5);
    std::ofstream(m_desktop.Path() / "Desktop" / "top.dcm") << "";
    const QRect row = Folders()->visualItemRect(desktop);
    QTest::mouseClick(Folders()->viewport(), Qt::LeftButton, {},
                      {row.left() - Folders()->indentation() / 2, row.center().y()});
    EXPECT_FALSE(desktop->isExpanded());
    EXPECT_EQ(Folders()->currentItem(), desktop);
    EXPECT_EQ(FileNames(), QStringList{"top.dcm"});
}

TEST_F(FileSelectionTest, ArrowKeysStepThroughTheSeries) {
    SelectFolder(Series());
    SelectFile("slice0.dcm");
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^0");
    Files()->setFocus();
    KeyInList(Qt::Key_Down);
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1");
    KeyInList(Qt::Key_Down);
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^2");
    EXPECT_EQ(m_dialog->Image().m_nWidth, 10);
    KeyInList(Qt::Key_Up);
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1");
}

// Letters typed in the file list search it, and - and + close and open the folder tree's items,
// rather than starting the viewer's tools; after a click on the image the letters act there,
// while the arrows still move in the list.
TEST_F(FileSelectionTest, TheTreesKeepTheirKeysAndAClickOnTheImageTakesTheLetters) {
    SelectFolder(Series());
    SelectFile("slice0.dcm");
    const QImage shown = View()->Picture();
    Files()->setFocus();
    for (Qt::Key key : {Qt::Key_D, Qt::Key_N, Qt::Key_H, Qt::Key_I})
        QTest::keyClick(Files(), key);
    EXPECT_FALSE(m_dialog->Drawing()) << "D started a tool";
    EXPECT_EQ(m_dialog->HeaderWindow(), nullptr) << "I opened the header";
    QTest::qWait(QApplication::keyboardInputInterval() + 100); // the search starts again
    KeyInList(Qt::Key_Z);
    EXPECT_EQ(Files()->currentItem()->text(0), "zcolour.dcm") << "the list's search";
    SelectFile("slice0.dcm");
    EXPECT_EQ(View()->Picture(), shown) << "N inverted or H flipped the image";

    Folders()->setFocus();
    QTest::keyClick(Folders(), Qt::Key_Minus);
    EXPECT_FALSE(Series()->isExpanded());
    QTest::keyClick(Folders(), Qt::Key_Plus);
    EXPECT_TRUE(Series()->isExpanded());

    Files()->setFocus();
    QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, OverView(100, 100));
    QTest::keyClick(View(), Qt::Key_D);
    EXPECT_TRUE(m_dialog->Drawing()) << "D on the image starts the distance";
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->Drawing());
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1") << "Down still steps the list";
}

// In a single-frame file the wheel over the viewport steps through the list as Up and Down do;
// a notch towards the user is the next file.
TEST_F(FileSelectionTest, WheelOverTheViewportStepsThroughTheSeries) {
    SelectFolder(Series());
    SelectFile("slice0.dcm");
    auto wheel = [this](int delta, QPoint at) {
        QWheelEvent event(at, m_dialog->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_dialog.get(), &event);
        EXPECT_TRUE(WaitForLoads());
    };
    wheel(-120, OverView(200, 200));
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1");
    wheel(-60, OverView(200, 200));
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^1") << "half a notch";
    wheel(-60, OverView(200, 200));
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^2");
    wheel(240, OverView(200, 200));
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^0");
    wheel(-120, View()->geometry().topLeft() - QPoint(30, 0));
    EXPECT_EQ(m_dialog->Info().patientName, L"Slice^0") << "outside the viewport";
}

TEST_F(FileSelectionTest, ExpandingTheComputerListsDrivesOneLevelAhead) {
    QTreeWidgetItem* computer = Root(QString::fromWCharArray(kComputerCaption));
    ASSERT_EQ(computer->childCount(), 1);
    computer->setExpanded(true);
    QTreeWidgetItem* drive = computer->child(0);
    ASSERT_TRUE(WaitUntil([&] { return drive->childCount() >= 2; })); // Desktop, Documents
    EXPECT_TRUE(drive->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicator);
}

// With the list scrolled down, a folder change must not load a file of the old list joined to
// the new folder's path: the refill changes no selection. The toolkit is as quiet as in the
// viewer, so that the series list's background reading of the new folder's headers (notes.txt
// among them) adds no toolkit warning to the console while the test reads it.
TEST_F(FileSelectionTest, FolderChangeWithAScrolledListLoadsNothing) {
    ShowToolkitMessages(false);
    SelectFolder(DesktopFolder("long"));
    SelectFile("f49.dcm");
    EXPECT_EQ(m_dialog->Info().patientName, L"Long^39");
    QTreeWidgetItem* root = Files()->topLevelItem(0);
    Files()->scrollToItem(root->child(35), QAbstractItemView::PositionAtTop);
    ASSERT_NE(Files()->itemAt(QPoint(5, 5)), root) << "the list is scrolled";
    fixtures::CapturedConsole console;
    m_boxes.texts.clear();
    SelectFolder(Series());
    EXPECT_EQ(m_dialog->Info().patientName, L"Long^39");
    EXPECT_EQ(console.text(), "");
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(FileNames().size(), 5);
}

// Browsing and loading every file changes nothing on disk.
TEST_F(FileSelectionTest, BrowsingAndLoadingLeavesTheFilesAsTheyWere) {
    const auto before = m_desktop.Snapshot();
    for (const char* folder : {"series", "long"}) {
        SelectFolder(DesktopFolder(folder));
        Files()->setFocus();
        Files()->setCurrentItem(Files()->topLevelItem(0));
        for (int i = 0; i < Files()->topLevelItem(0)->childCount(); ++i)
            QTest::keyClick(Files(), Qt::Key_Down);
    }
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Info().patientName, L"Long^39") << "the last file was loaded";
    EXPECT_EQ(m_desktop.Snapshot(), before);
}

namespace {

// The captions from item's root down to item.
QStringList CaptionPath(const QTreeWidgetItem* item) {
    QStringList captions;
    for (; item; item = item->parent())
        captions.prepend(item->text(0));
    return captions;
}

} // namespace

// A path from the command line or a drop: the folder tree goes down to the folder, the folder's
// files are listed, and a file is selected in the list and loaded. The file's load starts at once;
// the tree and the list follow once its picture is shown.
TEST_F(FileSelectionTest, OpeningAPathSelectsItsFolderAndFile) {
    const auto elsewhere = m_desktop.Root() / "elsewhere" / "deep";
    std::filesystem::create_directories(elsewhere);
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
    spec.attributes.push_back({DCM_PatientName, "Else^Where"});
    fixtures::WriteFile(spec, elsewhere / "x.dcm");
    const QString desktop = QString::fromWCharArray(kDesktopCaption);
    const QString drive = QString::fromStdString(m_desktop.Root().string()) + "/";
    const struct {
        std::filesystem::path path;
        QStringList folder;
        QString file;
        std::wstring patient;
    } cases[] = {
        {m_desktop.Root() / "Desktop/series/slice2.dcm",
         {desktop, "series"},
         "slice2.dcm",
         L"Slice^2"},
        {m_desktop.Root() / "Desktop/long/../series/./slice0.dcm",
         {desktop, "series"},
         "slice0.dcm",
         L"Slice^0"},
        {m_desktop.Root() / "Desktop/long", {desktop, "long"}, "", L"Slice^0"},
        {elsewhere / "x.dcm",
         {QString::fromWCharArray(kComputerCaption), drive, "elsewhere", "deep"},
         "x.dcm",
         L"Else^Where"},
    };
    auto caretFile = [&] {
        const QTreeWidgetItem* caret = Files()->currentItem();
        return caret && caret->parent() ? caret->text(0) : QString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        m_dialog->OpenPath(Desktop::Wide(c.path));
        EXPECT_EQ(m_dialog->Loading(), !c.file.isEmpty()) << "a file loads before its folder shows";
        if (!c.file.isEmpty()) {
            EXPECT_NE(caretFile(), c.file) << "the list follows the file's picture";
        }
        ASSERT_TRUE(WaitForLoads());
        ASSERT_TRUE(WaitUntil([&] {
            return CaptionPath(Folders()->currentItem()) == c.folder && caretFile() == c.file;
        })) << CaptionPath(Folders()->currentItem()).join('/').toStdString();
        EXPECT_EQ(m_dialog->Info().patientName, c.patient);
        if (c.file.isEmpty()) {
            EXPECT_EQ(FileNames().size(), 40);
        }
    }
    EXPECT_TRUE(Folders()->currentItem()->isExpanded());
}

TEST_F(FileSelectionTest, OpeningAMissingPathSaysWhy) {
    const std::wstring missing = Desktop::Wide(m_desktop.Root() / "nothing.dcm");
    m_dialog->OpenPath(missing);
    EXPECT_EQ(Control<QLabel>("IDC_STATUS")->text(),
              "cannot open " + QString::fromStdWString(missing) + ": No such file or directory");
    EXPECT_TRUE(m_dialog->Image().empty());
}

TEST_F(FileSelectionTest, DroppingAFileOpensIt) {
    const QPoint over = View()->geometry().center();
    auto drop = [&](const QMimeData& mime) {
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &dropped);
        return dropped.isAccepted();
    };
    QMimeData text;
    text.setText("slice1.dcm");
    EXPECT_FALSE(drop(text)) << "only local files and folders are taken";
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b")});
    EXPECT_FALSE(drop(two));

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(
        QString::fromStdString((m_desktop.Root() / "Desktop/series/slice1.dcm").string()))});
    EXPECT_TRUE(drop(file));
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->Info().patientName == L"Slice^1"; }));
    EXPECT_TRUE(WaitUntil(
        [&] { return Folders()->currentItem() && Folders()->currentItem()->text(0) == "series"; }));

    // A folder named in Latin-1, as a file manager sends it: its byte percent-escaped.
    const auto latin1 = m_desktop.Root() / "Desktop" / "caf\xe9";
    std::filesystem::create_directories(latin1);
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
    spec.attributes.push_back({DCM_PatientName, "Caf^E"});
    fixtures::WriteFile(spec, latin1 / "inside.dcm");
    QMimeData bytes;
    bytes.setData(
        "text/uri-list",
        QUrl::fromLocalFile(QString::fromStdString(m_desktop.Root().string())).toEncoded() +
            "/Desktop/caf%E9/inside.dcm\r\n");
    EXPECT_TRUE(drop(bytes));
    EXPECT_TRUE(WaitUntil([&] { return m_dialog->Info().patientName == L"Caf^E"; }))
        << Control<QLabel>("IDC_STATUS")->text().toStdString();
}
