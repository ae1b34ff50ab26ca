// Opening a file or folder given on the command line or dropped onto the window.
#include "app/TavimoDlg.h"

#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "browse/TreeLocation.h"
#include "imaging/DicomDirectory.h"
#include "platform/FileUrl.h"
#include "platform/PathLookup.h"
#include "platform/TextEncoding.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QUrl>

#include <iostream>
#include <utility>

namespace {

// The event that runs the reveal OpenPath left for later.
constexpr QEvent::Type kRevealEvent = QEvent::User;

// The local path of a drag that carries exactly one local file or folder, or nothing. The path
// keeps its bytes, as one given on the command line does.
std::optional<std::wstring> DroppedPath(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 ||
        !mime->urls().front().isLocalFile())
        return std::nullopt;
    return platform::LocalPathOfUrl(mime->urls().front());
}

// The last component of a canonical path, and the folder that holds it.
std::pair<std::wstring, std::wstring> SplitFileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    return {slash == 0 ? L"/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

void CTavimoDlg::OpenPath(const std::wstring& path) {
    SetStatusText(QString()); // an earlier path's report no longer holds
    const platform::PathLookup lookup = platform::LookUpPath(path);
    if (lookup.kind == platform::PathLookup::Kind::Missing) {
        ReportUnopened(path, lookup.reason);
        return;
    }
    std::wstring folder = lookup.canonical;
    std::wstring fileName;
    if (lookup.kind == platform::PathLookup::Kind::File) {
        std::tie(folder, fileName) = SplitFileName(lookup.canonical);
        // A DICOMDIR opens its folder's series list. Any other file loads at once; the tree
        // reveals its folder once the file's picture is painted or its load runs past the busy
        // delay (RevealOpenedFolder): below "/" the reveal lists every folder on the way, and
        // its listings, watches, file list and series scan would compete with the load and
        // the first paint.
        if (IsDicomDirectoryName(fileName)) {
            m_seriesView = true;
            fileName.clear();
        } else {
            LoadFile(lookup.canonical);
        }
    }
    m_pendingReveal = [this, location = LocateFolder(folder), fileName, path] {
        m_folderTree->RevealFolder(location, [this, fileName, path](QTreeWidgetItem* item) {
            ShowRevealedFolder(item, fileName, path);
        });
    };
    if (fileName.empty())
        std::exchange(m_pendingReveal, {})();
}

// Posted behind the viewport's repaint, which Qt posts at low priority: the picture (or the
// notice) is painted before the tree lists the folders on the way.
void CTavimoDlg::RevealOpenedFolder() {
    if (m_pendingReveal)
        QCoreApplication::postEvent(this, new QEvent(kRevealEvent), Qt::LowEventPriority);
}

void CTavimoDlg::customEvent(QEvent* event) {
    if (event->type() == kRevealEvent && m_pendingReveal)
        std::exchange(m_pendingReveal, {})();
}

void CTavimoDlg::ShowRevealedFolder(QTreeWidgetItem* folder, const std::wstring& fileName,
                                    const std::wstring& path) {
    if (!folder) {
        ReportUnopened(path, "its folder is not in the folder tree");
        return;
    }
    // Selecting the folder lists its files; the file, whose load OpenPath started, is then
    // highlighted without loading it again, and the status line keeps what its load said.
    const QScopedValueRollback<bool> revealing(m_revealingOpenedFile, !fileName.empty());
    m_folderTree->setCurrentItem(folder);
    m_folderTree->scrollToItem(folder);
    if (fileName.empty())
        return;
    if (QTreeWidgetItem* item = FindFileItem(*m_fileTree, fileName)) {
        m_fileTree->setCurrentItem(item);
        m_fileTree->scrollToItem(item);
        return;
    }
    ReportUnopened(path, "it is not in its folder's file list");
}

void CTavimoDlg::ReportUnopened(const std::wstring& path, const std::string& reason) {
    const std::string text = "cannot open " + platform::ToUtf8(path) + ": " + reason;
    std::cerr << "tavimo: " << text << std::endl;
    SetStatusText(QString::fromStdString(text));
}

void CTavimoDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedPath(event->mimeData()))
        event->acceptProposedAction();
}

void CTavimoDlg::dropEvent(QDropEvent* event) {
    if (const std::optional<std::wstring> path = DroppedPath(event->mimeData())) {
        event->acceptProposedAction();
        OpenPath(*path);
    }
}
