// Opening a folder from a path: the folder tree goes down to it as its workers list the way.
#include "browse/FolderTree.h"
#include "browse/ItemName.h"

namespace {

// The child named name, compared exactly (ItemName).
QTreeWidgetItem* ChildCaptioned(QTreeWidgetItem* parent, const std::wstring& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (ItemName(parent->child(i)) == name)
            return parent->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* RootCaptioned(const QTreeWidget& tree, const std::wstring& caption) {
    const QString text = QString::fromStdWString(caption);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (tree.topLevelItem(i)->text(0) == text)
            return tree.topLevelItem(i);
    }
    return nullptr;
}

} // namespace

void CFolderTree::RevealFolder(TreeLocation location, std::function<void(QTreeWidgetItem*)> done) {
    m_reveal = PendingReveal{std::move(location), std::move(done)};
    ContinueReveal();
}

// Starts from the root each time rather than keeping items, which a refresh may remove.
void CFolderTree::ContinueReveal() {
    if (!m_reveal)
        return;
    QTreeWidgetItem* item = RootCaptioned(*this, m_reveal->location.root);
    for (const std::wstring& caption : m_reveal->location.captions) {
        if (!item)
            break;
        // Expanding starts a walk that lists the item's children one level ahead.
        item->setExpanded(true);
        QTreeWidgetItem* child = ChildCaptioned(item, caption);
        if (!child && m_walksRunning > 0)
            return; // the walk that lists this item may still bring it
        item = child;
    }
    const std::function<void(QTreeWidgetItem*)> done = std::move(m_reveal->done);
    m_reveal.reset();
    done(item);
}
