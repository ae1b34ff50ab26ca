#include "browse/LiveFileList.h"

#include "browse/FileTree.h"

#include <QDir>
#include <QScrollBar>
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
    if (caret) // the file is already loaded
        SetCaretQuietly(m_fileTree, FindFileItem(m_fileTree, *caret));
    m_fileTree.verticalScrollBar()->setValue(scrolled);
    emit Refilled();
}
