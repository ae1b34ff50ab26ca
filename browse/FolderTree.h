#pragma once

#include "browse/FolderWatch.h"
#include "browse/GuiThreadGate.h"
#include "browse/TreeLocation.h"

#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Held by a folder-tree worker for its whole walk, so that workers walk one after another and no
// folder is listed twice. The GUI thread never takes it. All folder trees of the process share
// it; the program keeps one folder tree at a time.
extern std::mutex g_treeLock;

// Captions of the three roots. They are recognised by caption alone, wherever they appear.
inline constexpr wchar_t kDesktopCaption[] = L"桌面";
inline constexpr wchar_t kDocumentsCaption[] = L"我的文件";
inline constexpr wchar_t kComputerCaption[] = L"我的電腦";

// The item role of the listed flag: 1 once the item's subfolders have been listed and inserted
// as its children, 0 before. It changes from 0 to 1 once and never back.
inline constexpr int kListedRole = Qt::UserRole;
// Set (true) on an item that is not a folder and whose children another owner adds and removes
// on the GUI thread (the archives' branch): the walks neither list it nor go into it, so no
// walk holds one of those children while they are removed.
inline constexpr int kOutsideWalksRole = Qt::UserRole + 9;

// The folder tree: the desktop folder, the documents folder and the drive roots, with their
// subfolders listed lazily, one level ahead of what is expanded, so that an item shows an expand
// button exactly when its folder has subfolders. Items are never renamed, and removed
// only when their folder is gone (see Live below).
//
// Every expansion or collapse (itemExpanded, itemCollapsed: Qt emits them after the tree applied
// the change) starts one worker thread. A worker lists folders itself and reaches the tree only
// through synchronous calls run on the GUI thread. Selecting an item expands it and collapses the
// item selected before, unless that one is an ancestor of the new item or Ctrl is held; a click
// selects the item under the pointer at the press whatever this collapses. Collapsing an
// ancestor of the selected item selects the collapsed item.
//
// Live: the folders of listed items and the mount table are watched. A change starts a walk that
// first lists each changed item's folder (or the drive roots) again, once, inserts the new
// subfolders (not listed yet) and removes the items whose folders are gone, then walks on as
// usual, so the new items of an expanded item are listed one level ahead. Items are removed only
// by a worker holding g_treeLock, so no other walk holds them meanwhile. A removed branch that
// holds the selection passes it to the item above it first.
//
// Closing: the destructor closes the gate of the workers' calls (a waiting call returns without
// running, later calls are refused, and a worker ends its walk at the first refused call), then
// joins the workers. No worker touches the tree after the destructor began.
//
// Wiring in the dialog: make the tree, call FillFolderRoots() once; connect its currentItemChanged
// to OnFolderTreeSelChanged, which refills the file list with
// FillFileTree(fileTree, BuildTreePath(currentItem())) (browse/FileTree.h).
class CFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFolderTree(QWidget* parent = nullptr);
    ~CFolderTree() override;

    // Inserts the roots "桌面" and "我的文件" (each when its folder exists) and "我的電腦" with
    // their first level of subfolders or drive roots. The roots are listed, their children not.
    void FillFolderRoots();

    // The folder path of item, ending with "/", or empty for "我的電腦" (and for no item): the
    // exact names (ItemName) from item up to the first item captioned like a root, each followed
    // by "/", under the root's folder. A drive root string gets a second "/", as the file system
    // accepts. GUI thread only; workers reach it through a call on the GUI thread.
    std::wstring BuildTreePath(const QTreeWidgetItem* item) const;

    // Expands the items from location's root down to its folder's item, each as soon as the
    // workers have listed it, and then calls done with that item; done gets nullptr when an item
    // on the way is missing once every walk has ended. A later call replaces one still going.
    void RevealFolder(TreeLocation location, std::function<void(QTreeWidgetItem*)> done);

signals:
    // A worker finished its walk over the tree and asked for a repaint.
    void walkFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // What a walk finds at one item: the items it claimed for listing (marked listed, each with
    // its folder path) and the next visible item.
    struct Visit {
        std::vector<std::pair<QTreeWidgetItem*, std::wstring>> claimed;
        bool claimedItself = false;
        QTreeWidgetItem* next = nullptr;
    };

    QTreeWidgetItem* AddRoot(const wchar_t* caption);
    void OnFolderTreeItemExpanding();
    void StartWorker();
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnItemCollapsed(QTreeWidgetItem* item);
    void JoinFinishedWorkers();

    // Worker side. PopulateNode lists the subfolders of a claimed item and inserts them as its
    // children; it returns false once the gate refused a call.
    void ExpandWorker();
    bool PopulateNode(QTreeWidgetItem* item, const std::wstring& path);

    // Refresh side (FolderTreeRefresh.cpp). The worker lists the changed items' folders again
    // and has the GUI thread merge each listing into the item's children; false once the gate
    // refused a call.
    bool RefreshChangedItems();
    std::vector<std::pair<QTreeWidgetItem*, std::wstring>> TakeChangedItems();
    void MergeChildren(QTreeWidgetItem* item, const std::vector<std::wstring>& names);
    void RemoveItem(QTreeWidgetItem* item);
    void ForgetBranch(QTreeWidgetItem* item);

    // GUI side. VisitItem claims, when item is expanded, item itself if it is not listed yet,
    // else its children that are not.
    Visit VisitItem(QTreeWidgetItem* item);
    std::wstring Claim(QTreeWidgetItem* item);
    static QTreeWidgetItem* NextVisible(QTreeWidgetItem* item);
    static void InsertChildren(QTreeWidgetItem* parent, const std::vector<std::wstring>& names);

    // Reveal side (FolderTreeReveal.cpp): goes down as far as the tree is listed; called again
    // after every walk.
    void ContinueReveal();

    struct PendingReveal {
        TreeLocation location;
        std::function<void(QTreeWidgetItem*)> done;
    };

    GuiThreadGate m_gate;
    CFolderWatch m_watch;
    std::vector<Worker> m_workers;
    int m_walksRunning = 0; // walks started and not yet finished; GUI thread only
    std::optional<PendingReveal> m_reveal;
    // While a mouse press is handled, the item that single expand collapses waits here until the
    // press is done: collapsing it during the press would move the rows under the pointer, and
    // the press would then select whatever lies there instead of the item it made current.
    bool m_pressing = false;
    QTreeWidgetItem* m_collapseAfterPress = nullptr;
    // Set while a collapse moves the selection to the collapsed item, which single expand must
    // neither expand again nor answer by collapsing the item that was selected.
    bool m_selectingCollapsed = false;
};
