#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "platform/FileSystemPath.h"
#include "platform/TextEncoding.h"
#include "tests/browse/BrowseFixtures.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Names = std::vector<std::wstring>;
using fixtures::Captions;
using fixtures::ChildNamed;

namespace {

// The two trees wired as the dialog wires them; a file selection records the path it would load.
class FileTreeTest : public ::testing::Test {
protected:
    FileTreeTest() {
        m_folder.Folders({"desk/empty", "desk/many", "desk/sub/inner"});
        m_folder.Files({"desk/b.dcm", "desk/A.dcm", "desk/Files", "desk/sub/inner/deep.dcm",
                        "drive/root.dcm", "desk/caf\xe9/\xff.dcm",
                        "desk/caf\xe9/\xef\xbf\xbd.dcm"});
        for (int i = 0; i < 200; ++i)
            m_folder.Files({"desk/many/" + std::to_string(1000 + i)});
        m_folderTree.FillFolderRoots();
        FillFileTree(m_fileTree, L"");
        QObject::connect(&m_folderTree, &QTreeWidget::currentItemChanged, [this] {
            FillFileTree(m_fileTree, m_folderTree.BuildTreePath(m_folderTree.currentItem()));
        });
        QObject::connect(&m_fileTree, &QTreeWidget::currentItemChanged, [this] {
            if (const std::optional<std::wstring> name = CaretFileName(m_fileTree))
                m_loaded.push_back(m_folderTree.BuildTreePath(m_folderTree.currentItem()) + *name);
        });
        m_folderTree.resize(300, 300);
        m_fileTree.resize(300, 200);
        m_folderTree.show();
        m_fileTree.show();
    }

    void Click(QTreeWidget& tree, QTreeWidgetItem* item) {
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }

    QTreeWidgetItem* Desktop() { return m_folderTree.topLevelItem(0); }
    QTreeWidgetItem* FilesRoot() { return m_fileTree.topLevelItem(0); }

    QApplication& m_application = fixtures::Application();
    fixtures::TempFolder m_folder;
    fixtures::FolderSourceScope m_source{
        {m_folder.Path(L"desk"), m_folder.Path(L"no docs"), {m_folder.Path(L"drive/")}}};
    CFolderTree m_folderTree;
    QTreeWidget m_fileTree;
    Names m_loaded;
};

TEST_F(FileTreeTest, SelectingAFolderListsItsFilesUnderTheExpandedRoot) {
    ASSERT_EQ(m_fileTree.topLevelItemCount(), 1);
    EXPECT_EQ(FilesRoot()->text(0).toStdWString(), kFilesCaption);
    EXPECT_EQ(FilesRoot()->childCount(), 0);

    Click(m_folderTree, Desktop());
    ASSERT_EQ(m_fileTree.topLevelItemCount(), 1);
    EXPECT_EQ(FilesRoot()->text(0).toStdWString(), kFilesCaption);
    EXPECT_TRUE(FilesRoot()->isExpanded());
    EXPECT_EQ(Captions(FilesRoot()), (Names{L"A.dcm", L"b.dcm", L"Files"}));
    EXPECT_TRUE(m_loaded.empty());
}

TEST_F(FileTreeTest, AFolderWithoutFilesAndTheComputerLeaveTheRootAlone) {
    for (QTreeWidgetItem* folder : {ChildNamed(Desktop(), L"empty"), ChildNamed(Desktop(), L"sub"),
                                    m_folderTree.topLevelItem(1)}) {
        Click(m_folderTree, Desktop());
        ASSERT_EQ(FilesRoot()->childCount(), 3);
        Click(m_folderTree, folder);
        ASSERT_EQ(m_fileTree.topLevelItemCount(), 1);
        EXPECT_EQ(FilesRoot()->text(0).toStdWString(), kFilesCaption);
        EXPECT_EQ(FilesRoot()->childCount(), 0);
    }
    EXPECT_FALSE(FilesRoot()->isExpanded()); // "我的電腦" was last: no listing at all
    EXPECT_TRUE(m_loaded.empty());
}

TEST_F(FileTreeTest, SelectingAFileJoinsItsNameToTheFolderPath) {
    QTreeWidgetItem* drive = m_folderTree.topLevelItem(1)->child(0);
    Click(m_folderTree, drive);
    Click(m_fileTree, FilesRoot()->child(0));
    Click(m_fileTree, FilesRoot()); // the root loads nothing
    EXPECT_EQ(m_loaded, (Names{m_folder.Path(L"drive//root.dcm")}));
}

TEST_F(FileTreeTest, TheArrowKeysStepThroughTheFiles) {
    Click(m_folderTree, Desktop());
    Click(m_fileTree, FilesRoot());
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up})
        QTest::keyClick(&m_fileTree, key);
    // The file named "Files" counts as the root and loads nothing.
    const std::wstring desk = m_folder.Path(L"desk/");
    EXPECT_EQ(m_loaded,
              (Names{desk + L"A.dcm", desk + L"b.dcm", desk + L"b.dcm", desk + L"A.dcm"}));
}

TEST_F(FileTreeTest, SelectingAFolderWithTheListScrolledLoadsNoFile) {
    Click(m_folderTree, ChildNamed(Desktop(), L"many"));
    ASSERT_EQ(FilesRoot()->childCount(), 200);
    Click(m_fileTree, FilesRoot()->child(100));
    m_fileTree.scrollToBottom();
    ASSERT_NE(m_fileTree.itemAt(0, 0), FilesRoot()); // a file item is the first visible one
    m_loaded.clear();

    QSignalSpy changes(&m_fileTree, &QTreeWidget::currentItemChanged);
    Click(m_folderTree, Desktop());
    EXPECT_EQ(Captions(FilesRoot()), (Names{L"A.dcm", L"b.dcm", L"Files"}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(CaretFileName(m_fileTree), std::nullopt);
    EXPECT_TRUE(m_loaded.empty());
}

// A folder named in Latin-1 holds "\xff.dcm" and the file named by the UTF-8 bytes of U+FFFD:
// both show as "�.dcm", and each opens itself.
TEST_F(FileTreeTest, NamesThatAreNotUtf8ShowReplacementsAndOpenWhatTheyName) {
    QTreeWidgetItem* cafe = ChildNamed(Desktop(), L"caf\uFFFD");
    ASSERT_NE(cafe, nullptr);
    Click(m_folderTree, cafe);
    EXPECT_EQ(Captions(FilesRoot()), (Names{L"\uFFFD.dcm", L"\uFFFD.dcm"}));
    Click(m_fileTree, FilesRoot()->child(0));
    Click(m_fileTree, FilesRoot()->child(1));
    const std::wstring folder = m_folder.Path(L"desk/caf\xDCE9/");
    ASSERT_EQ(m_loaded, (Names{folder + L"\uFFFD.dcm", folder + L"\xDCFF.dcm"}));
    EXPECT_EQ(platform::ToFileSystemPath(m_loaded[1]),
              platform::ToUtf8(m_folder.Path(L"desk/")) + "caf\xe9/\xff.dcm");
}

TEST(CaretFileName, NothingWithoutACaretItem) {
    fixtures::Application();
    QTreeWidget tree;
    EXPECT_EQ(CaretFileName(tree), std::nullopt);
    FillFileTree(tree, L"");
    EXPECT_EQ(CaretFileName(tree), std::nullopt);
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_EQ(CaretFileName(tree), std::nullopt);
}

} // namespace
