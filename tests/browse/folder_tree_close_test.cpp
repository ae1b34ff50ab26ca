#include "browse/FolderTree.h"
#include "tests/browse/BrowseFixtures.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Destroys the folder tree while its workers walk a large tree: some wait for g_treeLock, one
// lists folders or waits for a call on the GUI thread. The rounds let the walks get to different
// points before the tree goes.
TEST(FolderTreeClose, DestroyingTheTreeDuringWalksEndsTheWorkers) {
    fixtures::Application();
    fixtures::TempFolder folder;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 60; ++j)
            folder.Folders({"desk/f" + std::to_string(i) + "/g" + std::to_string(j)});
    }
    fixtures::FolderSourceScope source({folder.Path(L"desk"), L"", {}});

    constexpr int kRounds = 20;
    int interrupted = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto* tree = new CFolderTree;
        tree->FillFolderRoots();
        QTreeWidgetItem* desktop = tree->topLevelItem(0);
        ASSERT_EQ(desktop->childCount(), 40);
        QSignalSpy walks(tree, &CFolderTree::walkFinished);
        desktop->setExpanded(true);
        for (int i = 0; i < desktop->childCount(); ++i)
            desktop->child(i)->setExpanded(true);
        // From none to three walks complete, then a few more of the workers' calls.
        while (walks.count() < round % 4 && walks.wait(10000)) {
        }
        for (int step = 0; step < round * 5; ++step)
            QCoreApplication::processEvents();
        const int started = 1 + desktop->childCount();
        delete tree;
        interrupted += walks.count() < started ? 1 : 0;
    }
    // The event loop finds nothing left to run for the destroyed trees.
    QCoreApplication::processEvents();
    EXPECT_GT(interrupted, 0);
}

} // namespace
