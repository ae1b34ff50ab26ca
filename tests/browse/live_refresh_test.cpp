// Folders and files that appear or vanish on disk while they are listed show up in the trees.
#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "browse/LiveFileList.h"
#include "tests/browse/BrowseFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using Names = std::vector<std::wstring>;
using fixtures::Captions;
using fixtures::ChildNamed;

namespace {

class LiveFolderTreeTest : public ::testing::Test {
protected:
    LiveFolderTreeTest() {
        m_folder.Folders({"desk/A/A1", "desk/B", "docs"});
        m_tree.FillFolderRoots();
    }

    void Remove(const std::wstring& relative) {
        std::filesystem::remove_all(std::filesystem::path(m_folder.Path(relative)));
    }

    QApplication& m_application = fixtures::Application();
    fixtures::TempFolder m_folder;
    fixtures::FolderSourceScope m_source{
        {m_folder.Path(L"desk"), m_folder.Path(L"docs"), {m_folder.Path(L"drive/")}}};
    CFolderTree m_tree;
};

} // namespace

TEST_F(LiveFolderTreeTest, AddedAndRemovedFoldersShowUp) {
    QTreeWidgetItem* desk = m_tree.topLevelItem(0);
    QSignalSpy walks(&m_tree, &CFolderTree::walkFinished);
    desk->setExpanded(true);
    ASSERT_TRUE(walks.wait(10000));
    ASSERT_EQ(Captions(ChildNamed(desk, L"A")), Names{L"A1"});

    // Below an expanded item: in name order, and listed one level ahead like its siblings.
    m_folder.Folders({"desk/Aa/inner"});
    ASSERT_TRUE(WaitUntil([&] { return Captions(desk) == (Names{L"A", L"Aa", L"B"}); }));
    ASSERT_TRUE(WaitUntil([&] { return Captions(ChildNamed(desk, L"Aa")) == Names{L"inner"}; }));
    EXPECT_EQ(ChildNamed(ChildNamed(desk, L"Aa"), L"inner")->childCount(), 0);

    // Below a listed item that is collapsed.
    m_folder.Folders({"desk/A/A0"});
    ASSERT_TRUE(WaitUntil([&] {
        return Captions(ChildNamed(desk, L"A")) == (Names{L"A0", L"A1"});
    }));

    // A removed branch that holds the selection passes it to the item above it.
    m_tree.setCurrentItem(ChildNamed(ChildNamed(desk, L"A"), L"A1"));
    Remove(L"desk/A");
    ASSERT_TRUE(WaitUntil([&] { return Captions(desk) == (Names{L"Aa", L"B"}); }));
    EXPECT_EQ(m_tree.currentItem(), desk);

    // Still live after the removal: a folder that comes back shows up again.
    m_folder.Folders({"desk/A"});
    ASSERT_TRUE(WaitUntil([&] { return Captions(desk) == (Names{L"A", L"Aa", L"B"}); }));
}

TEST(LiveFileList, FollowsItsFolderAndKeepsTheCaret) {
    fixtures::Application();
    fixtures::TempFolder folder;
    folder.Files({"a.dcm", "c.dcm"});
    QTreeWidget list;
    FillFileTree(list, folder.Path());
    CLiveFileList live(list);
    live.Follow(folder.Path());
    QTreeWidgetItem* root = list.topLevelItem(0);
    list.setCurrentItem(root->child(1));
    int selectionChanges = 0;
    QObject::connect(&list, &QTreeWidget::currentItemChanged, [&] { ++selectionChanges; });
    auto names = [&] { return Captions(list.topLevelItem(0)); };

    folder.Files({"b.dcm"});
    ASSERT_TRUE(WaitUntil([&] { return names() == (Names{L"a.dcm", L"b.dcm", L"c.dcm"}); }));
    EXPECT_EQ(CaretFileName(list), L"c.dcm");
    std::filesystem::remove(std::filesystem::path(folder.Path(L"a.dcm")));
    ASSERT_TRUE(WaitUntil([&] { return names() == (Names{L"b.dcm", L"c.dcm"}); }));
    EXPECT_EQ(CaretFileName(list), L"c.dcm");
    std::filesystem::remove(std::filesystem::path(folder.Path(L"c.dcm")));
    ASSERT_TRUE(WaitUntil([&] { return names() == Names{L"b.dcm"}; }));
    EXPECT_EQ(CaretFileName(list), std::nullopt);
    EXPECT_EQ(selectionChanges, 0) << "a refresh loads nothing";

    // Following another folder stops following this one.
    fixtures::TempFolder other;
    FillFileTree(list, other.Path());
    live.Follow(other.Path());
    folder.Files({"d.dcm"});
    other.Files({"e.dcm"});
    ASSERT_TRUE(WaitUntil([&] { return names() == Names{L"e.dcm"}; }));
}
