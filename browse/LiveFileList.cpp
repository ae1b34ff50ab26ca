#include "browse/LiveFileList.h"

#include "browse/FileTree.h"
#include "browse/ItemName.h"

#include <QDir>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

CLiveFileList::CLiveFileList(QTreeWidget& fileTree, QObject* parent)
    : QObject(parent), m_fileTree(fileTree) {
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &CLiveFileList::Refresh);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_pending,
            qOverload<>(&QTimer::start));
}

void CLiveFileList::Follow(const std::wstring& folderPath) {
    m_pending.stop();
    if (const QStringList watched = m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    m_folderPath = folderPath;
    if (!folderPath.empty())
        m_watcher.addPath(QDir::cleanPath(QString::fromStdWString(folderPath)));
}

void CLiveFileList::Refresh() {
    const std::optional<std::wstring> caret = CaretFileName(m_fileTree);
    const int scrolled = m_fileTree.verticalScrollBar()->value();
    FillFileTree(m_fileTree, m_folderPath);
    const QTreeWidgetItem* root = m_fileTree.topLevelItem(0);
    for (int i = 0; caret && root && i < root->childCount(); ++i) {
        if (ItemName(root->child(i)) == *caret) {
            const QSignalBlocker blocker(m_fileTree); // the file is already loaded
            m_fileTree.setCurrentItem(root->child(i));
            break;
        }
    }
    m_fileTree.verticalScrollBar()->setValue(scrolled);
}
