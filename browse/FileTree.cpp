#include "browse/FileTree.h"

#include "browse/DirectoryListing.h"
#include "browse/ItemName.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <vector>

void FillFileTree(QTreeWidget& fileTree, const std::wstring& folderPath) {
    const QSignalBlocker blocker(fileTree);
    fileTree.clear();
    auto* root = new QTreeWidgetItem(QStringList{QString::fromWCharArray(kFilesCaption)});
    if (folderPath.empty()) {
        fileTree.addTopLevelItem(root);
        return;
    }
    std::vector<std::wstring> names;
    ListFiles(names, folderPath);
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(names.size()));
    for (const std::wstring& name : names)
        children.push_back(NewNamedItem(name));
    // Children join the root before the root joins the tree: one insertion for the whole list.
    root->addChildren(children);
    fileTree.addTopLevelItem(root);
    root->setExpanded(true);
    fileTree.viewport()->update();
}

namespace {

bool NamesFile(const QTreeWidgetItem* item) {
    return item && item->text(0) != QString::fromWCharArray(kFilesCaption) &&
           !item->data(0, kHeadingRole).isValid();
}

QTreeWidgetItem* FindBelow(QTreeWidgetItem* item, const std::wstring& name) {
    if (NamesFile(item) && ItemName(item) == name)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindBelow(item->child(i), name))
            return found;
    return nullptr;
}

} // namespace

std::optional<std::wstring> CaretFileName(const QTreeWidget& fileTree) {
    const QTreeWidgetItem* caret = fileTree.currentItem();
    if (!NamesFile(caret))
        return std::nullopt;
    return ItemName(caret);
}

QTreeWidgetItem* FindFileItem(const QTreeWidget& fileTree, const std::wstring& name) {
    for (int i = 0; i < fileTree.topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = FindBelow(fileTree.topLevelItem(i), name))
            return found;
    return nullptr;
}

void SetCaretQuietly(QTreeWidget& fileTree, QTreeWidgetItem* item) {
    if (!item)
        return;
    const QSignalBlocker blocker(fileTree);
    fileTree.setCurrentItem(item);
    fileTree.scrollToItem(item);
}
