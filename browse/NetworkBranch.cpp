#include "browse/NetworkBranch.h"

#include "browse/FolderTree.h"

#include <algorithm>
#include <climits>

#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace network;

namespace {

RemoteKind KindOf(const QTreeWidgetItem* item) {
    return static_cast<RemoteKind>(item->data(0, kRemoteKindRole).toInt());
}

QString Uid(const QTreeWidgetItem* item) {
    return item->data(0, kRemoteUidRole).toString();
}

QString ServerCaption(const DicomWebServer& server, const QString& search) {
    return search.isEmpty() ? server.name
                            : QStringLiteral("%1 (search: %2)").arg(server.name, search);
}

// "20240102" as "2024-01-02"; other texts as they are.
QString ShownDate(const QString& date) {
    if (date.size() != 8)
        return date;
    return QStringLiteral("%1-%2-%3").arg(date.left(4), date.mid(4, 2), date.right(2));
}

QString SeriesCaption(const RemoteSeries& series) {
    QStringList parts;
    if (!series.modality.isEmpty())
        parts.push_back(series.modality);
    if (series.number)
        parts.push_back(QString::number(*series.number));
    QString caption = parts.join(QLatin1Char(' '));
    if (!series.description.isEmpty())
        caption += (caption.isEmpty() ? QString() : QStringLiteral(": ")) + series.description;
    if (series.instances > 0)
        caption += QStringLiteral(" (%1 images)").arg(series.instances);
    return caption.isEmpty() ? series.uid : caption;
}

} // namespace

QString StudyCaption(const RemoteStudy& study) {
    QStringList parts;
    parts.push_back(study.patientName.isEmpty() ? QStringLiteral("(no name)") : study.patientName);
    if (!study.patientId.isEmpty())
        parts.push_back(QStringLiteral("[%1]").arg(study.patientId));
    for (const QString& part : {ShownDate(study.date), study.modalities, study.description}) {
        if (!part.isEmpty())
            parts.push_back(part);
    }
    return parts.join(QStringLiteral("  "));
}

CNetworkBranch::CNetworkBranch(QTreeWidget& tree, std::vector<DicomWebServer> servers, int pageSize)
    : QObject(&tree), m_tree(tree), m_pageSize(pageSize) {
    QTreeWidgetItem* root = NewItem(RemoteKind::Root, QString::fromWCharArray(kNetworkCaption));
    // Its items come and go on the GUI thread as answers arrive: the folder walks stay out.
    root->setData(0, kOutsideWalksRole, true);
    tree.addTopLevelItem(root);
    for (DicomWebServer& server : servers) {
        QTreeWidgetItem* item = NewItem(RemoteKind::Server, server.name);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setToolTip(0, server.root.toString());
        root->addChild(item);
        Server& added = m_servers.emplace_back();
        added.client = std::make_unique<CDicomWebClient>(std::move(server));
        added.item = item;
    }
    for (size_t i = 0; i < m_servers.size(); ++i)
        m_servers[i].item->setData(0, kRemoteUidRole, static_cast<int>(i));
    connect(&tree, &QTreeWidget::itemExpanded, this, &CNetworkBranch::OnExpanded);
}

bool CNetworkBranch::Holds(const QTreeWidgetItem* item) {
    return item && item->data(0, kRemoteKindRole).isValid();
}

CNetworkBranch::Server* CNetworkBranch::ServerOf(const QTreeWidgetItem* item) {
    return const_cast<Server*>(std::as_const(*this).ServerOf(item));
}

const CNetworkBranch::Server* CNetworkBranch::ServerOf(const QTreeWidgetItem* item) const {
    for (; item && Holds(item); item = item->parent()) {
        if (KindOf(item) == RemoteKind::Server)
            return &m_servers.at(static_cast<size_t>(item->data(0, kRemoteUidRole).toInt()));
    }
    return nullptr;
}

std::optional<CNetworkBranch::Place> CNetworkBranch::PlaceOf(const QTreeWidgetItem* item) const {
    const Server* server = ServerOf(item);
    if (!server)
        return std::nullopt;
    Place place{server->client.get(), {}, {}};
    for (; item && KindOf(item) != RemoteKind::Server; item = item->parent()) {
        if (KindOf(item) == RemoteKind::Study)
            place.study = Uid(item);
        else if (KindOf(item) == RemoteKind::Series)
            place.series = Uid(item);
    }
    return place;
}

void CNetworkBranch::Search(QTreeWidgetItem* item, const QString& text) {
    Server* server = ServerOf(item);
    if (!server)
        return;
    server->search = text.trimmed();
    server->item->setText(0, ServerCaption(server->client->Server(), server->search));
    qDeleteAll(server->item->takeChildren());
    server->listed = 0;
    server->expandedOnce = true;
    ListStudies(*server);
    server->item->setExpanded(true);
}

void CNetworkBranch::Select(QTreeWidgetItem* item) {
    Server* server = ServerOf(item);
    if (!server || KindOf(item) != RemoteKind::More)
        return;
    // Not while the tree still handles the selection of the item this deletes.
    QTimer::singleShot(0, this, [this, server] {
        for (int i = server->item->childCount() - 1; i >= 0; --i) {
            if (KindOf(server->item->child(i)) == RemoteKind::More)
                delete server->item->child(i);
        }
        ListStudies(*server);
    });
}

// A server lists its first page when first expanded, a study its series.
void CNetworkBranch::OnExpanded(QTreeWidgetItem* item) {
    if (!Holds(item))
        return;
    Server* server = ServerOf(item);
    if (!server)
        return;
    if (KindOf(item) == RemoteKind::Server && !server->expandedOnce) {
        server->expandedOnce = true;
        ListStudies(*server);
    } else if (KindOf(item) == RemoteKind::Study && item->childCount() == 0) {
        ListSeries(*server, item);
    }
}

void CNetworkBranch::ListStudies(Server& server) {
    const unsigned generation = ++server.generation;
    QTreeWidgetItem* waiting = NewItem(RemoteKind::Message, QStringLiteral("Listing studies…"));
    server.item->addChild(waiting);
    const int offset = server.listed;
    server.listed += m_pageSize;
    server.client->SearchStudies(ParseStudyQuery(server.search), offset, m_pageSize,
                                 [this, &server, generation, waiting](
                                     std::vector<RemoteStudy>&& studies, const QString& error) {
                                     if (generation != server.generation)
                                         return;
                                     delete waiting;
                                     if (!error.isEmpty())
                                         return ShowMessage(server.item, error);
                                     AddStudies(server, std::move(studies));
                                 });
}

// Each study goes in before the first listed study of an earlier date, so the studies listed
// stand newest first whatever page brought them.
void CNetworkBranch::AddStudies(Server& server, std::vector<RemoteStudy>&& studies) {
    for (int i = server.item->childCount() - 1; i >= 0; --i) {
        if (KindOf(server.item->child(i)) != RemoteKind::Study)
            delete server.item->child(i); // "More studies", an empty search's note
    }
    SortNewestFirst(studies);
    for (const RemoteStudy& study : studies) {
        int at = 0;
        while (at < server.item->childCount() &&
               server.item->child(at)->data(0, kRemoteDateRole).toString() >= study.date)
            ++at;
        QTreeWidgetItem* item = NewItem(RemoteKind::Study, StudyCaption(study), study.uid);
        item->setData(0, kRemoteDateRole, study.date);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        server.item->insertChild(at, item);
    }
    if (static_cast<int>(studies.size()) == m_pageSize)
        server.item->addChild(NewItem(RemoteKind::More, QStringLiteral("More studies…")));
    else if (server.item->childCount() == 0)
        ShowMessage(server.item, QStringLiteral("No studies found"));
}

void CNetworkBranch::ListSeries(Server& server, QTreeWidgetItem* study) {
    const unsigned generation = server.generation;
    const QString uid = Uid(study);
    server.client->ListSeries(uid, [this, &server, generation,
                                    uid](std::vector<RemoteSeries>&& series, const QString& error) {
        if (generation != server.generation)
            return; // the studies were listed again meanwhile
        QTreeWidgetItem* study = nullptr;
        for (int i = 0; i < server.item->childCount() && !study; ++i) {
            if (Uid(server.item->child(i)) == uid)
                study = server.item->child(i);
        }
        if (!study || study->childCount() > 0)
            return;
        if (!error.isEmpty())
            return ShowMessage(study, error);
        std::stable_sort(series.begin(), series.end(), [](const auto& a, const auto& b) {
            return a.number.value_or(INT_MAX) < b.number.value_or(INT_MAX);
        });
        for (const RemoteSeries& one : series) {
            study->addChild(NewItem(RemoteKind::Series, SeriesCaption(one), one.uid));
            // The reader picks one of these next: their listings are made meanwhile.
            server.client->ListInstancesAhead(uid, one.uid);
        }
        if (series.empty())
            ShowMessage(study, QStringLiteral("No series"));
    });
}

QTreeWidgetItem* CNetworkBranch::NewItem(RemoteKind kind, const QString& caption,
                                         const QString& uid) {
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setData(0, kRemoteKindRole, static_cast<int>(kind));
    item->setData(0, kRemoteUidRole, uid);
    item->setData(0, kListedRole, 1); // never listed as a folder
    return item;
}

void CNetworkBranch::ShowMessage(QTreeWidgetItem* parent, const QString& text) {
    QTreeWidgetItem* item = NewItem(RemoteKind::Message, text);
    item->setForeground(0, QBrush(Qt::darkRed));
    item->setToolTip(0, text);
    parent->addChild(item);
}
