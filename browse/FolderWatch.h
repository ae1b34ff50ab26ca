#pragma once

#include "platform/MountWatcher.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <map>
#include <set>
#include <string>
#include <vector>

class QTreeWidgetItem;

// Watches the folders of the folder tree's listed items, so that a folder added to or removed
// from one of them shows up, and the mount table for the drive roots below "我的電腦". It only
// notes which items changed; the folder tree's next walk lists each of them again, once.
// GUI thread only.
class CFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit CFolderWatch(QObject* parent = nullptr);

    // Watches item, whose subfolders were listed from folderPath (ending with "/"); an empty
    // path stands for the drive roots.
    void Watch(QTreeWidgetItem* item, const std::wstring& folderPath);
    // Stops watching item, which is about to be removed; no later change names it.
    void Forget(QTreeWidgetItem* item);
    bool IsWatched(const QTreeWidgetItem* item) const;
    // The items whose folders changed since the last call, each once.
    std::vector<QTreeWidgetItem*> TakeChanged();

signals:
    // A watched folder or the mount table changed; TakeChanged says where.
    void changed();

private:
    void OnChanged(const QString& key);

    QFileSystemWatcher m_folders;
    platform::MountWatcher m_mounts;
    std::map<const QTreeWidgetItem*, QString> m_keys; // item -> its folder ("" for drives)
    std::multimap<QString, QTreeWidgetItem*> m_items;
    std::set<QTreeWidgetItem*> m_changed;
};
