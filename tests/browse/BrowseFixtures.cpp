/*
 * Gives the browse tests their surroundings: one Qt application, a temporary folder to fill with
 * folders, files and links, and a folder source that a test can replace for a scope. Two helpers
 * read back the items of a tree by caption.
 */
#include "tests/browse/BrowseFixtures.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <filesystem>
#include <fstream>

namespace fixtures {

QApplication& Application() {
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "browse_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices do not survive being torn down at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

TempFolder::TempFolder() = default;

std::wstring TempFolder::Path() const {
    return m_dir.path().toStdWString() + L"/";
}

// Path() ends in a slash, so the relative part must not start with one.
std::wstring TempFolder::Path(const std::wstring& relative) const {
    return Path() + relative;
}

std::string TempFolder::Utf8Path(const std::string& relative) const {
    return m_dir.path().toStdString() + "/" + relative;
}

void TempFolder::Folders(std::initializer_list<std::string> relatives) const {
    for (const std::string& relative : relatives)
        std::filesystem::create_directories(Utf8Path(relative));
}

void TempFolder::Files(std::initializer_list<std::string> relatives) const {
    for (const std::string& relative : relatives) {
        const std::filesystem::path path = Utf8Path(relative);
        // Opening a stream creates the file but not its folders.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream{path};
    }
}

// A relative target resolves from the link's own folder, not from the temporary one.
void TempFolder::Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, Utf8Path(relative));
}

FolderSourceScope::FolderSourceScope(platform::FolderSource source) {
    platform::SetFolderSourceForTesting(std::move(source));
}

// Clears the source instead of restoring an earlier one, so scopes do not nest.
FolderSourceScope::~FolderSourceScope() {
    platform::SetFolderSourceForTesting(std::nullopt);
}

std::vector<std::wstring> Captions(const QTreeWidgetItem* parent) {
    std::vector<std::wstring> captions;
    for (int i = 0; i < parent->childCount(); ++i)
        captions.push_back(parent->child(i)->text(0).toStdWString());
    return captions;
}

// Looks at direct children only; the first exact match wins.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const std::wstring& caption) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0).toStdWString() == caption)
            return parent->child(i);
    }
    return nullptr;
}

} // namespace fixtures
