// The series list: while a folder is listed, its files' headers (or its DICOMDIR) are read in
// the background, and the file list then shows them grouped by series in body order, with a
// thumbnail per series; G switches between that and the files by name.
#include "app/SeriesList.h"
#include "app/SeriesScanner.h"
#include "app/StatusLine.h"
#include "app/TavimoDlg.h"
#include "browse/FileTree.h"
#include "browse/LiveFileList.h"
#include "imaging/DicomDirectory.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTreeWidget>

namespace {

bool CaretInSight(const QTreeWidget& tree) {
    return tree.viewport()->rect().contains(tree.visualItemRect(tree.currentItem()));
}

} // namespace

void CTavimoDlg::CreateSeriesList() {
    m_scanner = std::make_unique<CSeriesScanner>(CSeriesScanner::Handlers{
        .progress = [this](size_t read, size_t total) { OnSeriesProgress(read, total); },
        .grouped = [this](Grouping&& grouping) { OnSeriesGrouped(std::move(grouping)); },
        .thumbnail = [this](size_t index,
                            const QImage& thumbnail) { OnSeriesThumbnail(index, thumbnail); },
    });
    m_fileTree->setIconSize(QSize(CSeriesScanner::kThumbnailSize, CSeriesScanner::kThumbnailSize));
    // The live list lists a changed folder by name; its series are then read again.
    connect(m_liveFiles, &CLiveFileList::Refilled, this, [this] {
        m_seriesShown = false;
        StartSeriesScan(m_listedFolder);
    });
    connect(new QShortcut(QKeySequence(Qt::Key_G), this), &QShortcut::activated, this,
            Notify(&CTavimoDlg::ToggleSeriesView));
}

// The list shows the folder's files by name until the scan ends; a file selected meanwhile
// loads at once. An empty folder path ("我的電腦") ends the scan of the folder left.
void CTavimoDlg::StartSeriesScan(const std::wstring& folder) {
    m_listedFolder = folder;
    m_grouping.reset();
    m_thumbnails.clear();
    m_seriesShown = false;
    m_scanStatus.clear();
    if (folder.empty())
        m_scanner->Cancel();
    else
        m_scanner->Start(folder);
    ShowProbe();
}

void CTavimoDlg::OnSeriesProgress(size_t read, size_t total) {
    m_scanStatus = read < total ? ScanProgressText(read, total) : QString();
    ShowProbe();
}

void CTavimoDlg::OnSeriesGrouped(Grouping&& grouping) {
    m_scanStatus.clear();
    m_thumbnails.assign(grouping.SeriesCount(), QImage());
    m_grouping = std::move(grouping);
    if (m_seriesView)
        ShowFileList();
    ShowProbe();
}

void CTavimoDlg::OnSeriesThumbnail(size_t index, const QImage& thumbnail) {
    if (index >= m_thumbnails.size())
        return;
    m_thumbnails[index] = thumbnail;
    if (!m_seriesShown)
        return;
    // A thumbnail makes its heading taller, which pushes the caret down: where that takes it out
    // of sight, it comes back at the bottom.
    QTreeWidgetItem* caret = m_fileTree->currentItem();
    const bool inSight = caret && CaretInSight(*m_fileTree);
    ShowSeriesThumbnail(*m_fileTree, index, thumbnail);
    if (!inSight)
        return;
    m_fileTree->doItemsLayout(); // the scroll range grows with the heading before the scroll
    if (!CaretInSight(*m_fileTree))
        m_fileTree->scrollToItem(caret, QAbstractItemView::PositionAtBottom);
}

// Refills the list as series or by name, whichever is to show, keeping the caret on its file
// without loading it again.
void CTavimoDlg::ShowFileList() {
    const std::optional<std::wstring> caret = CaretFileName(*m_fileTree);
    m_seriesShown = m_seriesView && m_grouping;
    if (m_seriesShown)
        FillSeriesTree(*m_fileTree, *m_grouping, m_thumbnails);
    else
        FillFileTree(*m_fileTree, m_listedFolder);
    if (caret)
        SetCaretQuietly(*m_fileTree, FindFileItem(*m_fileTree, *caret));
}

void CTavimoDlg::ToggleSeriesView() {
    m_seriesView = !m_seriesView;
    ShowFileList();
}

// Up and Down (and the wheel, which steps through them) stop at the first and the last file
// of a series.
bool CTavimoDlg::StopsAtSeriesEnd(int key) const {
    QTreeWidgetItem* caret = m_fileTree->currentItem();
    if (!m_seriesShown || !caret || !caret->parent() || !CaretFileName(*m_fileTree))
        return false;
    const int index = caret->parent()->indexOfChild(caret);
    return (key == Qt::Key_Up && index == 0) ||
           (key == Qt::Key_Down && index == caret->parent()->childCount() - 1);
}

// A DICOMDIR is not an image: selecting it shows the series it lists (when it cannot be read,
// those of the folder's files).
bool CTavimoDlg::OpensAsSeriesList(const std::wstring& name) {
    if (!IsDicomDirectoryName(name.substr(name.rfind(L'/') + 1)))
        return false;
    if (!m_seriesView) {
        m_seriesView = true;
        ShowFileList();
    } else if (m_grouping && !m_grouping->fromDirectory) {
        SetStatusText(QStringLiteral("DICOMDIR cannot be read; the folder's files are listed"));
    }
    return true;
}
