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

std::optional<std::wstring> CaretFileName(const QTreeWidget& fileTree) {
    const QTreeWidgetItem* caret = fileTree.currentItem();
    if (!caret || caret->text(0) == QString::fromWCharArray(kFilesCaption))
        return std::nullopt;
    return ItemName(caret);
}
