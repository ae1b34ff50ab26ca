#include "browse/FolderWatch.h"

#include <QDir>

namespace {

// Paths built from the tree's captions may double a "/"; the watcher reports the clean form.
QString KeyOf(const std::wstring& folderPath) {
    return folderPath.empty() ? QString() : QDir::cleanPath(QString::fromStdWString(folderPath));
}

} // namespace

CFolderWatch::CFolderWatch(QObject* parent) : QObject(parent) {
    connect(&m_folders, &QFileSystemWatcher::directoryChanged, this, &CFolderWatch::OnChanged);
    connect(&m_mounts, &platform::MountWatcher::mountsChanged, this,
            [this] { OnChanged(QString()); });
}

void CFolderWatch::Watch(QTreeWidgetItem* item, const std::wstring& folderPath) {
    const QString key = KeyOf(folderPath);
    if (!m_keys.emplace(item, key).second)
        return;
    m_items.emplace(key, item);
    // A folder that cannot be watched (gone, or the system's watch limit reached) is simply
    // not refreshed.
    if (!key.isEmpty() && !m_folders.directories().contains(key))
        m_folders.addPath(key);
}

void CFolderWatch::Forget(QTreeWidgetItem* item) {
    const auto found = m_keys.find(item);
    if (found == m_keys.end())
        return;
    const QString key = found->second;
    m_keys.erase(found);
    m_changed.erase(item);
    auto [first, last] = m_items.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second == item) {
            m_items.erase(it);
            break;
        }
    }
    if (!key.isEmpty() && m_items.count(key) == 0)
        m_folders.removePath(key);
}

bool CFolderWatch::IsWatched(const QTreeWidgetItem* item) const {
    return m_keys.contains(item);
}

std::vector<QTreeWidgetItem*> CFolderWatch::TakeChanged() {
    std::vector<QTreeWidgetItem*> changed(m_changed.begin(), m_changed.end());
    m_changed.clear();
    return changed;
}

void CFolderWatch::OnChanged(const QString& key) {
    const bool wasEmpty = m_changed.empty();
    auto [first, last] = m_items.equal_range(key);
    for (auto it = first; it != last; ++it)
        m_changed.insert(it->second);
    // One walk takes every change noted before it starts.
    if (wasEmpty && !m_changed.empty())
        emit changed();
}
