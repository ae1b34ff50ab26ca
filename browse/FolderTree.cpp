#include "browse/FolderTree.h"

#include "browse/DirectoryListing.h"
#include "browse/ItemName.h"
#include "platform/KnownFolders.h"

#include <QGuiApplication>
#include <QHeaderView>

#include <optional>
#include <utility>

std::mutex g_treeLock;

namespace {

bool IsListed(const QTreeWidgetItem* item) {
    return item->data(0, kListedRole).toInt() == 1;
}

void SetListed(QTreeWidgetItem* item) {
    item->setData(0, kListedRole, 1);
}

bool IsOutsideWalks(const QTreeWidgetItem* item) {
    return item->data(0, kOutsideWalksRole).toBool();
}

bool IsRootCaption(const std::wstring& caption) {
    return caption == kDesktopCaption || caption == kDocumentsCaption ||
           caption == kComputerCaption;
}

// The known folder followed by "/", or nothing when the folder is missing.
std::wstring FolderPrefix(const std::optional<std::wstring>& folder) {
    return folder ? *folder + L"/" : std::wstring();
}

bool IsAncestorOrSelf(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) {
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

} // namespace

CFolderTree::CFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemExpanded, this, &CFolderTree::OnFolderTreeItemExpanding);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFolderTree::OnFolderTreeItemExpanding);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFolderTree::OnItemCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this, &CFolderTree::OnCurrentItemChanged);
    // Queued, so that the reveal runs from the event loop and not inside the worker's call.
    connect(this, &CFolderTree::walkFinished, this, &CFolderTree::ContinueReveal,
            Qt::QueuedConnection);
    connect(&m_watch, &CFolderWatch::changed, this, &CFolderTree::StartWorker);
}

CFolderTree::~CFolderTree() {
    m_gate.Close();
    for (Worker& worker : m_workers)
        worker.thread.join();
}

void CFolderTree::FillFolderRoots() {
    for (auto [caption, folder] : {std::pair{kDesktopCaption, platform::DesktopFolder()},
                                   std::pair{kDocumentsCaption, platform::DocumentsFolder()}}) {
        if (!folder)
            continue;
        std::vector<std::wstring> names;
        ListSubfolders(names, *folder + L"/");
        QTreeWidgetItem* root = AddRoot(caption);
        m_watch.Watch(root, *folder + L"/");
        InsertChildren(root, names);
    }
    std::vector<std::wstring> drives;
    ListDrives(drives);
    QTreeWidgetItem* computer = AddRoot(kComputerCaption);
    m_watch.Watch(computer, std::wstring());
    InsertChildren(computer, drives);
}

std::wstring CFolderTree::BuildTreePath(const QTreeWidgetItem* item) const {
    std::wstring result;
    std::wstring caption;
    for (const QTreeWidgetItem* current = item; current && !IsRootCaption(caption);
         current = current->parent()) {
        caption = ItemName(current);
        if (caption == kDesktopCaption)
            result = FolderPrefix(platform::DesktopFolder()) + result;
        else if (caption == kDocumentsCaption)
            result = FolderPrefix(platform::DocumentsFolder()) + result;
        else if (caption != kComputerCaption)
            result = caption + L"/" + result;
    }
    return result;
}

QTreeWidgetItem* CFolderTree::AddRoot(const wchar_t* caption) {
    auto* root = new QTreeWidgetItem(QStringList{QString::fromWCharArray(caption)});
    SetListed(root);
    addTopLevelItem(root);
    return root;
}

void CFolderTree::OnFolderTreeItemExpanding() {
    StartWorker();
}

void CFolderTree::StartWorker() {
    JoinFinishedWorkers();
    ++m_walksRunning;
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([this, done] {
                             ExpandWorker();
                             done->store(true);
                         }),
                         done});
}

void CFolderTree::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (m_selectingCollapsed)
        return;
    const bool keepPrevious = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    if (previous && !keepPrevious && !IsAncestorOrSelf(previous, current)) {
        if (m_pressing)
            m_collapseAfterPress = previous;
        else
            previous->setExpanded(false);
    }
    if (current)
        current->setExpanded(true);
}

// A collapse that hides the selected item selects the collapsed item, so that the selection stays
// visible and the file list shows a folder the user can see.
void CFolderTree::OnItemCollapsed(QTreeWidgetItem* item) {
    QTreeWidgetItem* selected = currentItem();
    if (!selected || selected == item || !IsAncestorOrSelf(item, selected))
        return;
    m_selectingCollapsed = true;
    setCurrentItem(item);
    m_selectingCollapsed = false;
}

void CFolderTree::mousePressEvent(QMouseEvent* event) {
    m_pressing = true;
    QTreeWidget::mousePressEvent(event);
    m_pressing = false;
    if (QTreeWidgetItem* item = std::exchange(m_collapseAfterPress, nullptr))
        item->setExpanded(false);
}

void CFolderTree::JoinFinishedWorkers() {
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
}

void CFolderTree::ExpandWorker() {
    std::lock_guard lock(g_treeLock);
    if (!RefreshChangedItems())
        return;
    std::optional<QTreeWidgetItem*> item = m_gate.Call([this] { return topLevelItem(0); });
    while (item && *item) {
        std::optional<Visit> visit = m_gate.Call([this, it = *item] { return VisitItem(it); });
        if (!visit)
            return;
        for (auto& [node, path] : visit->claimed) {
            if (!PopulateNode(node, path))
                return;
        }
        // Listing the item itself gave it children, which now come next.
        item = visit->claimedItself ? m_gate.Call([it = *item] { return NextVisible(it); })
                                    : visit->next;
    }
    m_gate.Run([this] {
        --m_walksRunning;
        viewport()->update();
        emit walkFinished();
    });
}

bool CFolderTree::PopulateNode(QTreeWidgetItem* item, const std::wstring& path) {
    std::vector<std::wstring> names;
    ListSubfolders(names, path);
    return names.empty() || m_gate.Run([item, &names] { InsertChildren(item, names); });
}

CFolderTree::Visit CFolderTree::VisitItem(QTreeWidgetItem* item) {
    Visit visit;
    visit.next = NextVisible(item);
    if (!item->isExpanded() || IsOutsideWalks(item))
        return visit;
    if (!IsListed(item)) {
        visit.claimedItself = true;
        visit.claimed.emplace_back(item, Claim(item));
        return visit;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (!IsListed(child))
            visit.claimed.emplace_back(child, Claim(child));
    }
    return visit;
}

std::wstring CFolderTree::Claim(QTreeWidgetItem* item) {
    // Marking the item listed before it is listed means that a listing that fails or finds
    // nothing is not tried again.
    SetListed(item);
    std::wstring path = BuildTreePath(item);
    m_watch.Watch(item, path);
    return path;
}

QTreeWidgetItem* CFolderTree::NextVisible(QTreeWidgetItem* item) {
    if (item->isExpanded() && item->childCount() > 0 && !IsOutsideWalks(item))
        return item->child(0);
    QTreeWidget* tree = item->treeWidget();
    for (; item; item = item->parent()) {
        QTreeWidgetItem* parent = item->parent();
        const int next =
            (parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item)) + 1;
        if (next < (parent ? parent->childCount() : tree->topLevelItemCount()))
            return parent ? parent->child(next) : tree->topLevelItem(next);
    }
    return nullptr;
}

void CFolderTree::InsertChildren(QTreeWidgetItem* parent, const std::vector<std::wstring>& names) {
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(names.size()));
    for (const std::wstring& name : names) {
        QTreeWidgetItem* child = NewNamedItem(name);
        child->setData(0, kListedRole, 0);
        children.push_back(child);
    }
    parent->addChildren(children);
}
