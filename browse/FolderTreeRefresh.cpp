// Live folder tree: listing changed folders again and merging what changed into the tree.
#include "browse/FolderTree.h"

#include "browse/DirectoryListing.h"
#include "browse/ItemName.h"

#include <set>

bool CFolderTree::RefreshChangedItems() {
    const auto changed = m_gate.Call([this] { return TakeChangedItems(); });
    if (!changed)
        return false;
    for (const auto& [item, path] : *changed) {
        std::vector<std::wstring> names;
        if (path.empty())
            ListDrives(names);
        else
            ListSubfolders(names, path);
        if (!m_gate.Run([this, item, &names] { MergeChildren(item, names); }))
            return false;
    }
    return true;
}

std::vector<std::pair<QTreeWidgetItem*, std::wstring>> CFolderTree::TakeChangedItems() {
    std::vector<std::pair<QTreeWidgetItem*, std::wstring>> changed;
    for (QTreeWidgetItem* item : m_watch.TakeChanged())
        changed.emplace_back(item, BuildTreePath(item));
    return changed;
}

// Children and names come in the same order, so the children that stay are in place and each
// new name goes in before the first child that follows it.
void CFolderTree::MergeChildren(QTreeWidgetItem* item, const std::vector<std::wstring>& names) {
    // An item removed by an earlier merge of this walk is no longer watched.
    if (!m_watch.IsWatched(item))
        return;
    // Names are compared exactly (ItemName): two names may look alike on screen.
    const std::set<std::wstring> wanted(names.begin(), names.end());
    for (int i = item->childCount() - 1; i >= 0; --i) {
        if (!wanted.contains(ItemName(item->child(i))))
            RemoveItem(item->child(i));
    }
    std::set<std::wstring> present;
    for (int i = 0; i < item->childCount(); ++i)
        present.insert(ItemName(item->child(i)));
    int index = 0;
    for (const std::wstring& name : names) {
        if (present.contains(name)) {
            while (index < item->childCount() && ItemName(item->child(index)) != name)
                ++index;
            ++index;
            continue;
        }
        QTreeWidgetItem* child = NewNamedItem(name);
        child->setData(0, kListedRole, 0);
        item->insertChild(index++, child);
    }
}

void CFolderTree::RemoveItem(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* current = currentItem(); current; current = current->parent()) {
        if (current == item) {
            setCurrentItem(item->parent());
            break;
        }
    }
    ForgetBranch(item);
    delete item;
}

void CFolderTree::ForgetBranch(QTreeWidgetItem* item) {
    m_watch.Forget(item);
    for (int i = 0; i < item->childCount(); ++i)
        ForgetBranch(item->child(i));
}
