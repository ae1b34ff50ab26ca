#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <string>

class QTreeWidget;

// Keeps the file list in step with its folder: a file added to or removed from the listed folder
// shows up in the list. The list is refilled as FillFileTree fills it; the caret stays on the
// same file when that file is still there, nothing is loaded, and the scroll position stays.
// Changes that arrive together are listed once. GUI thread only.
class CLiveFileList : public QObject {
    Q_OBJECT
public:
    explicit CLiveFileList(QTreeWidget& fileTree, QObject* parent = nullptr);

    // Follows folderPath (ending with "/"), the folder the list was just filled from; an empty
    // path follows nothing.
    void Follow(const std::wstring& folderPath);

signals:
    // The list was filled again from its folder, in name order.
    void Refilled();

private:
    void Refresh();

    QTreeWidget& m_fileTree;
    QFileSystemWatcher m_watcher;
    QTimer m_pending;
    std::wstring m_folderPath;
};
