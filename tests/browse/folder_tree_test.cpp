#include "browse/DirectoryListing.h"
#include "browse/FolderTree.h"
#include "tests/browse/BrowseFixtures.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Names = std::vector<std::wstring>;
using fixtures::Captions;
using fixtures::ChildNamed;

namespace {

int Listed(const QTreeWidgetItem* item) {
    return item->data(0, kListedRole).toInt();
}

// Desktop, documents and two drives in one temporary folder.
class FolderTreeTest : public ::testing::Test {
protected:
    FolderTreeTest() {
        m_folder.Folders(
            {"desk/A/A1/A1x", "desk/A/A2", "desk/B", "docs/D/D1", "drive1/X/X1", "drive2"});
        m_folder.Files({"desk/file.txt", "desk/A/a.dcm"});
        m_tree.FillFolderRoots();
    }

    QTreeWidgetItem* Root(int index) { return m_tree.topLevelItem(index); }
    QTreeWidgetItem* Desktop() { return Root(0); }

    // Waits until count walks have finished since the spy was made, each within a bound.
    static bool WaitForWalks(QSignalSpy& walks, int count) {
        while (walks.count() < count) {
            if (!walks.wait(10000))
                return false;
        }
        return true;
    }

    // Expands item as its expand button does and waits for the walk this starts.
    void ExpandAndWait(QTreeWidgetItem* item, bool expanded = true) {
        QSignalSpy walks(&m_tree, &CFolderTree::walkFinished);
        item->setExpanded(expanded);
        ASSERT_TRUE(WaitForWalks(walks, 1));
    }

    QApplication& m_application = fixtures::Application();
    fixtures::TempFolder m_folder;
    fixtures::FolderSourceScope m_source{{m_folder.Path(L"desk"),
                                          m_folder.Path(L"docs"),
                                          {m_folder.Path(L"drive1/"), m_folder.Path(L"drive2/")}}};
    CFolderTree m_tree;
};

TEST_F(FolderTreeTest, RootsHoldTheirFirstLevelListed) {
    ASSERT_EQ(m_tree.topLevelItemCount(), 3);
    EXPECT_TRUE(m_tree.isHeaderHidden());
    const Names roots{kDesktopCaption, kDocumentsCaption, kComputerCaption};
    const std::vector<Names> children{
        {L"A", L"B"}, {L"D"}, {m_folder.Path(L"drive1/"), m_folder.Path(L"drive2/")}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Root(i)->text(0).toStdWString(), roots[i]);
        EXPECT_EQ(Listed(Root(i)), 1);
        EXPECT_EQ(Captions(Root(i)), children[i]);
        for (int c = 0; c < Root(i)->childCount(); ++c) {
            EXPECT_EQ(Listed(Root(i)->child(c)), 0);
            EXPECT_EQ(Root(i)->child(c)->childCount(), 0);
        }
    }
}

TEST(FolderTreeRoots, MissingKnownFoldersAreLeftOutButTheComputerStays) {
    fixtures::Application();
    fixtures::TempFolder folder;
    fixtures::FolderSourceScope source({folder.Path(L"no desk"), folder.Path(L"no docs"), {}});
    CFolderTree tree;
    tree.FillFolderRoots();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0).toStdWString(), kComputerCaption);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
}

TEST_F(FolderTreeTest, ExpandingListsOneLevelAheadOnAWorker) {
    QSignalSpy walks(&m_tree, &CFolderTree::walkFinished);
    Desktop()->setExpanded(true);
    // The GUI thread has not listed anything: the worker's calls wait for the event loop.
    EXPECT_EQ(ChildNamed(Desktop(), L"A")->childCount(), 0);
    EXPECT_EQ(Listed(ChildNamed(Desktop(), L"A")), 0);
    ASSERT_TRUE(WaitForWalks(walks, 1));

    QTreeWidgetItem* a = ChildNamed(Desktop(), L"A");
    QTreeWidgetItem* b = ChildNamed(Desktop(), L"B");
    EXPECT_EQ(Captions(a), (Names{L"A1", L"A2"}));
    EXPECT_EQ(Listed(a), 1);
    // B has no subfolders: it is listed, has no children and so shows no expand button.
    EXPECT_EQ(Listed(b), 1);
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // One level ahead only: A's children are not listed until A is expanded.
    EXPECT_EQ(Listed(a->child(0)), 0);
    EXPECT_EQ(a->child(0)->childCount(), 0);

    ExpandAndWait(a);
    EXPECT_EQ(Captions(a->child(0)), (Names{L"A1x"}));
    EXPECT_EQ(a->child(1)->childCount(), 0);
    EXPECT_EQ(Listed(a->child(1)), 1);
}

TEST_F(FolderTreeTest, ExpandingTheComputerListsEveryDrive) {
    QTreeWidgetItem* computer = Root(2);
    ExpandAndWait(computer);
    EXPECT_EQ(Captions(computer->child(0)), (Names{L"X"}));
    EXPECT_EQ(computer->child(1)->childCount(), 0);
    EXPECT_EQ(Listed(computer->child(1)), 1);
}

TEST_F(FolderTreeTest, ABranchIsNeverListedTwice) {
    ExpandAndWait(Desktop());
    QTreeWidgetItem* a = ChildNamed(Desktop(), L"A");
    ExpandAndWait(a);
    // A second listing would insert the children again. (Folders made meanwhile do show up,
    // through the live refresh: live_refresh_test.cpp.)
    ExpandAndWait(Desktop(), false);
    ExpandAndWait(Desktop());
    ExpandAndWait(a, false);
    ExpandAndWait(a);
    EXPECT_EQ(Captions(a), (Names{L"A1", L"A2"}));
    EXPECT_EQ(Captions(a->child(0)), (Names{L"A1x"}));
    EXPECT_EQ(ChildNamed(Desktop(), L"B")->childCount(), 0);
}

TEST_F(FolderTreeTest, SelectingExpandsAndCollapsesThePreviousUnlessCtrlIsHeld) {
    m_tree.resize(300, 400);
    m_tree.show();
    ExpandAndWait(Desktop());
    QTreeWidgetItem* a = ChildNamed(Desktop(), L"A");
    QTreeWidgetItem* b = ChildNamed(Desktop(), L"B");
    const auto click = [&](QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, modifiers,
                          m_tree.visualItemRect(item).center());
    };

    click(a, Qt::NoModifier);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(Desktop()->isExpanded()); // an ancestor of the new item stays expanded
    click(a->child(0), Qt::NoModifier);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(a->child(0)->isExpanded());

    click(b, Qt::NoModifier);
    EXPECT_FALSE(a->child(0)->isExpanded());
    EXPECT_TRUE(a->isExpanded()); // only the previously selected item collapses
    click(a, Qt::NoModifier);
    click(Root(1), Qt::ControlModifier);
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(Root(1)->isExpanded());
    // The walks that the selections started list what became visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Root(1)->child(0)->childCount() == 1; }, 10000));
}

// Clicking "桌面" expands it; a click on the subfolder of another root then collapses "桌面"
// while the press is handled, which moves the rows under the pointer. The clicked folder must
// end up both current (what the file list shows) and selected (what is highlighted).
TEST_F(FolderTreeTest, AClickSelectsWhatWasClickedWhateverSingleExpandCollapses) {
    CFolderTree& tree = m_tree;
    tree.resize(300, 400);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy walks(&tree, &CFolderTree::walkFinished);
    const auto click = [&](QPoint point) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, point);
    };
    QTreeWidgetItem* desktop = tree.topLevelItem(0);
    QTreeWidgetItem* documents = tree.topLevelItem(1);
    click(tree.visualItemRect(desktop).center());
    ASSERT_TRUE(desktop->isExpanded());
    ASSERT_TRUE(WaitForWalks(walks, 1));
    // The expand arrow, left of the item's text.
    const QRect documentsRow = tree.visualItemRect(documents);
    click({documentsRow.left() - tree.indentation() / 2, documentsRow.center().y()});
    ASSERT_TRUE(documents->isExpanded());
    ASSERT_TRUE(WaitForWalks(walks, 2));

    QTreeWidgetItem* d = documents->child(0);
    QSignalSpy changes(&tree, &QTreeWidget::currentItemChanged);
    click(tree.visualItemRect(d).center());
    EXPECT_FALSE(desktop->isExpanded()) << "single expand collapsed the previous item";
    EXPECT_EQ(tree.currentItem(), d);
    EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{d});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QTreeWidgetItem*>(), d);
}

// Collapsing an ancestor of the selected folder, by its expand arrow, selects the ancestor and
// leaves the folder that was selected as it was.
TEST_F(FolderTreeTest, CollapsingAnAncestorOfTheSelectionSelectsIt) {
    m_tree.resize(300, 400);
    m_tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
    ExpandAndWait(Desktop());
    QTreeWidgetItem* a = ChildNamed(Desktop(), L"A");
    QSignalSpy walks(&m_tree, &CFolderTree::walkFinished);
    m_tree.setCurrentItem(a); // expands A
    ASSERT_TRUE(WaitForWalks(walks, 1));
    QTreeWidgetItem* a1 = a->child(0);
    m_tree.setCurrentItem(a1);
    ASSERT_TRUE(a1->isExpanded());

    QSignalSpy changes(&m_tree, &QTreeWidget::currentItemChanged);
    const QRect desktopRow = m_tree.visualItemRect(Desktop());
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {},
                      {desktopRow.left() - m_tree.indentation() / 2, desktopRow.center().y()});
    EXPECT_FALSE(Desktop()->isExpanded()) << "the collapse stays";
    EXPECT_EQ(m_tree.currentItem(), Desktop());
    EXPECT_EQ(m_tree.selectedItems(), QList<QTreeWidgetItem*>{Desktop()});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QTreeWidgetItem*>(), Desktop());
    EXPECT_TRUE(a->isExpanded() && a1->isExpanded()) << "the hidden items keep their state";

    // Collapsing a folder below the selected one, or the selected one itself, selects nothing.
    ExpandAndWait(Desktop());
    m_tree.setCurrentItem(a);
    changes.clear();
    ExpandAndWait(a1, false);
    ExpandAndWait(a, false);
    EXPECT_EQ(m_tree.currentItem(), a);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FolderTreeTest, ACollapseStartsAWalkThatListsNothingNew) {
    ExpandAndWait(Desktop());
    ExpandAndWait(Desktop(), false);
    EXPECT_FALSE(Desktop()->isExpanded());
    EXPECT_EQ(Captions(ChildNamed(Desktop(), L"A")), (Names{L"A1", L"A2"}));
    EXPECT_EQ(Listed(ChildNamed(Desktop(), L"A")->child(0)), 0);
}

TEST_F(FolderTreeTest, PathsOfRootsDrivesAndFolders) {
    ExpandAndWait(Desktop());
    ExpandAndWait(Root(2));
    QTreeWidgetItem* a1 = ChildNamed(ChildNamed(Desktop(), L"A"), L"A1");
    ASSERT_NE(a1, nullptr);
    QTreeWidgetItem* drive1 = Root(2)->child(0);
    const std::wstring drive = m_folder.Path(L"drive1/");
    const std::vector<std::pair<QTreeWidgetItem*, std::wstring>> cases{
        {Desktop(), m_folder.Path(L"desk/")},
        {a1, m_folder.Path(L"desk/A/A1/")},
        {Root(1)->child(0), m_folder.Path(L"docs/D/")},
        {Root(2), L""},
        {drive1, drive + L"/"},
        {drive1->child(0), drive + L"/X/"},
        {nullptr, L""},
    };
    for (const auto& [item, path] : cases)
        EXPECT_EQ(m_tree.BuildTreePath(item), path);
    // The doubled separator after a drive is a path the file system accepts.
    Names subfolders;
    ListSubfolders(subfolders, m_tree.BuildTreePath(drive1->child(0)));
    EXPECT_EQ(subfolders, (Names{L"X1"}));
}

TEST_F(FolderTreeTest, AFolderCaptionedLikeARootEndsThePathThere) {
    // Only captions count, so items made by hand stand for listed folders.
    const auto add = [](QTreeWidgetItem* parent, const wchar_t* caption) {
        return new QTreeWidgetItem(parent, QStringList{QString::fromWCharArray(caption)});
    };
    QTreeWidgetItem* m = add(Desktop(), L"M");
    const std::vector<std::pair<QTreeWidgetItem*, std::wstring>> cases{
        {add(add(m, kDocumentsCaption), L"Q"), m_folder.Path(L"docs/Q/")},
        {add(add(m, kDesktopCaption), L"S"), m_folder.Path(L"desk/S/")},
        {add(add(add(m, kComputerCaption), L"R"), L"R2"), L"R/R2/"},
        {m, m_folder.Path(L"desk/M/")},
    };
    for (const auto& [item, path] : cases)
        EXPECT_EQ(m_tree.BuildTreePath(item), path);
}

} // namespace
