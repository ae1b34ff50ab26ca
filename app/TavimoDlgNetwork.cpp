// DICOMweb servers in the folder tree ("網路"): a selected series lists its instances in the
// file list in body order; a selected instance is fetched (with its neighbours, ahead of the
// reader) into memory and loaded from a sealed memory file, as a local file is loaded.
#include "app/RemoteSeries.h"
#include "app/TavimoDlg.h"
#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "browse/LiveFileList.h"
#include "browse/NetworkBranch.h"
#include "platform/TextEncoding.h"

#include <QInputDialog>
#include <QKeySequence>
#include <QLocale>
#include <QShortcut>
#include <QTreeWidget>

using namespace network;

namespace {

// The instance's own number wins; without one, its place in the list counts from 1, so index 4
// with 3 frames reads "Image 5 (3 frames)". List items, kept files and failure notices share this
// caption, so index must be the position in m_remote->instances.
QString InstanceCaption(const RemoteInstance& instance, size_t index) {
    QString caption =
        QStringLiteral("Image %1").arg(instance.number.value_or(static_cast<int>(index) + 1));
    if (instance.frames > 1)
        caption += QStringLiteral(" (%1 frames)").arg(instance.frames);
    return caption;
}

} // namespace

// Takes effect once, and only with at least one server. m_network and m_remote are created
// together, which is why ShowRemoteFolder tests only the first before it uses the second.
void CTavimoDlg::SetServers(std::vector<DicomWebServer> servers) {
    if (servers.empty() || m_network)
        return;
    m_network = new CNetworkBranch(*m_folderTree, std::move(servers));
    m_remote = std::make_unique<CRemoteSeries>();
    // Ctrl+F searches the studies of the server selected (or of the one above the selection).
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this,
            Notify(&CTavimoDlg::AskStudySearch));
}

void CTavimoDlg::SearchStudies(const QString& text) {
    if (m_network)
        m_network->Search(m_folderTree->currentItem(), text);
}

void CTavimoDlg::AskStudySearch() {
    QTreeWidgetItem* item = m_folderTree->currentItem();
    if (!m_network || !m_network->PlaceOf(item))
        return;
    // Tells a cancelled dialog from an accepted empty text, which is still passed on as a search.
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Search studies"),
        QStringLiteral("Patient name, id:PATIENT-ID, date YYYYMMDD or YYYYMMDD-YYYYMMDD:"),
        QLineEdit::Normal, QString(), &ok);
    if (ok)
        SearchStudies(text);
}

// A selection in the branch: the file list empties (the folder's scan ends); a series lists
// its instances once the archive answers.
bool CTavimoDlg::ShowRemoteFolder() {
    // False leaves the selection to the caller as one outside the branch; true means it was
    // handled here, even if there is no series to list.
    QTreeWidgetItem* item = m_folderTree->currentItem();
    if (!m_network || !CNetworkBranch::Holds(item))
        return false;
    m_network->Select(item);
    SetStatusText(QString());
    FillFileTree(*m_fileTree, std::wstring());
    m_liveFiles->Follow(std::wstring());
    StartSeriesScan(std::wstring());
    // The fetcher goes before the instances its indexes refer to. This runs ahead of the early
    // return below, so selecting a server or a study also ends the previous series.
    m_remote->fetcher.reset();
    m_remote->instances.clear();
    m_remote->wanted.reset();
    // Numbers this request so that a late answer can be recognised: if series A asked as 5 and
    // series B then as 6, A's answer no longer matches and is dropped.
    const unsigned listing = ++m_remote->listing;
    const std::optional<CNetworkBranch::Place> place = m_network->PlaceOf(item);
    if (!place || place->series.isEmpty())
        return true;
    m_scanStatus = QStringLiteral("Listing images…");
    ShowProbe();
    // The answer may come after this method has returned, so the callback holds its own copy of
    // the place.
    place->client->ListInstances(
        place->study, place->series,
        [this, listing, place = *place](std::vector<RemoteInstance>&& instances,
                                        const QString& error) {
            if (listing != m_remote->listing)
                return;
            m_scanStatus.clear();
            if (!error.isEmpty())
                return SetStatusText(error);
            ListRemoteInstances(place, std::move(instances));
        });
    return true;
}

void CTavimoDlg::ListRemoteInstances(const CNetworkBranch::Place& place,
                                     std::vector<RemoteInstance>&& instances) {
    m_remote->instances = std::move(instances);
    QTreeWidgetItem* root = m_fileTree->topLevelItem(0);
    std::vector<QString> uids;
    // One index serves the instances, the tree items and the uids alike; the fetcher's signals
    // report it back, so the three must keep the same order.
    for (size_t i = 0; i < m_remote->instances.size(); ++i) {
        auto* item = new QTreeWidgetItem(root, {InstanceCaption(m_remote->instances[i], i)});
        item->setData(0, kRemoteIndexRole, static_cast<qulonglong>(i));
        uids.push_back(m_remote->instances[i].uid);
    }
    root->setExpanded(true);
    // The cache belongs to m_remote, not to the fetcher, so replacing the fetcher leaves the
    // fetched bytes in place. The signals are connected before SetSeries so that none is missed.
    auto& fetcher = m_remote->fetcher =
        std::make_unique<CSeriesFetcher>(*place.client, m_remote->cache);
    connect(fetcher.get(), &CSeriesFetcher::arrived, this, &CTavimoDlg::OnRemoteArrived);
    connect(fetcher.get(), &CSeriesFetcher::failed, this, &CTavimoDlg::OnRemoteFailed);
    connect(fetcher.get(), &CSeriesFetcher::progress, this, &CTavimoDlg::OnRemoteProgress);
    fetcher->SetSeries(place.study, place.series, std::move(uids));
    ShowProbe();
}

// A selected instance is fetched first of all; it loads once it is in memory.
bool CTavimoDlg::LoadRemoteFile() {
    // False means that no remote series is listed. An item without an index, such as the root,
    // counts as handled but fetches nothing.
    if (!m_remote || !m_remote->fetcher)
        return false;
    const QTreeWidgetItem* item = m_fileTree->currentItem();
    if (!item || !item->data(0, kRemoteIndexRole).isValid())
        return true;
    const auto index = static_cast<size_t>(item->data(0, kRemoteIndexRole).toULongLong());
    // Set before Show, because the arrival and failure handlers ignore an index other than the
    // wanted one.
    m_remote->wanted = index;
    SetStatusText(QStringLiteral("Fetching %1").arg(item->text(0)));
    m_remote->fetcher->Show(index);
    return true;
}

// Neighbours fetched ahead stop here and stay in the cache; with nothing wanted, no index matches.
void CTavimoDlg::OnRemoteArrived(size_t index) {
    if (index != m_remote->wanted)
        return;
    const QByteArray* bytes = m_remote->cache.Find(m_remote->fetcher->Key(index));
    std::unique_ptr<platform::MemoryFile> file =
        bytes ? platform::MemoryFile::Create(std::string_view(bytes->data(), bytes->size()))
              : nullptr;
    const QString caption = InstanceCaption(m_remote->instances.at(index), index);
    if (!file)
        return OnRemoteFailed(index, QStringLiteral("cannot be held in memory"));
    const std::wstring path = platform::FromUtf8KeepingBytes(file->Path());
    // Kept before LoadFile so that the memory file outlives this call and RemoteFileName can find
    // its caption. Beyond kKeptFiles the oldest is released.
    m_remote->files.push_back({std::move(file), caption});
    if (m_remote->files.size() > CRemoteSeries::kKeptFiles)
        m_remote->files.pop_front();
    LoadFile(path);
}

// The image area names the instance and why it is not shown, as for a local file.
void CTavimoDlg::OnRemoteFailed(size_t index, const QString& reason) {
    if (index != m_remote->wanted)
        return;
    // With no file read and the notice stored, RefreshViewport draws the notice again after a
    // resize; the empty frames path ends frame stepping.
    m_spare = TakeImage();
    m_fileRead = false;
    m_framesPath.clear();
    m_notice =
        InstanceCaption(m_remote->instances.at(index), index) + QStringLiteral(": ") + reason;
    SetStatusText(m_notice);
    ShowNoticePicture();
}

void CTavimoDlg::OnRemoteProgress(size_t held, size_t total) {
    // A fixed locale groups digits alike on every system: 1200 of 1500 reads "Fetched 1,200 of
    // 1,500 images". Once all are held the text is empty.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    m_scanStatus = held < total ? QStringLiteral("Fetched %1 of %2 images")
                                      .arg(english.toString(qulonglong{held}),
                                           english.toString(qulonglong{total}))
                                : QString();
    ShowProbe();
}

// Gives the caption to show in place of a memory file's path; a path that matches no kept file
// yields nothing.
std::optional<QString> CTavimoDlg::RemoteFileName(const std::wstring& path) const {
    if (!m_remote)
        return std::nullopt;
    const std::string bytes = platform::ToUtf8(path);
    for (const CRemoteSeries::Kept& kept : m_remote->files) {
        if (kept.file->Path() == bytes)
            return kept.caption;
    }
    return std::nullopt;
}
