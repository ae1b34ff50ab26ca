#pragma once

#include "platform/KnownFolders.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <string>
#include <vector>

class QApplication;
class QTreeWidgetItem;

namespace fixtures {

// The program's one QApplication, made on first use on the calling (GUI) thread.
QApplication& Application();

// A temporary folder tree, removed with the object. Relative paths use "/".
class TempFolder {
public:
    TempFolder();
    // The folder's path, ending with "/".
    std::wstring Path() const;
    std::wstring Path(const std::wstring& relative) const;
    // Makes each folder, with the folders above it.
    void Folders(std::initializer_list<std::string> relatives) const;
    // Makes each file (empty), with the folders above it.
    void Files(std::initializer_list<std::string> relatives) const;
    // Makes a symbolic link at relative that points at target (taken as it is).
    void Link(const std::string& target, const std::string& relative) const;

private:
    std::string Utf8Path(const std::string& relative) const;
    QTemporaryDir m_dir;
};

// Points the desktop, documents and drive-root lookups at source while it lives.
class FolderSourceScope {
public:
    explicit FolderSourceScope(platform::FolderSource source);
    ~FolderSourceScope();
    FolderSourceScope(const FolderSourceScope&) = delete;
    FolderSourceScope& operator=(const FolderSourceScope&) = delete;
};

// The captions of parent's children, in order.
std::vector<std::wstring> Captions(const QTreeWidgetItem* parent);

// The child of parent captioned caption, or nullptr.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const std::wstring& caption);

} // namespace fixtures
