#pragma once

#include "network/DicomWebClient.h"
#include "network/DicomWebServer.h"

#include <QObject>
#include <QString>
#include <Qt>

#include <memory>
#include <optional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// Caption of the folder tree's fourth root, under which the DICOMweb servers stand.
inline constexpr wchar_t kNetworkCaption[] = L"網路";

// The item role that says what an item below "網路" stands for (a RemoteKind), and the one that
// holds its study's or series' UID.
inline constexpr int kRemoteKindRole = Qt::UserRole + 10;
inline constexpr int kRemoteUidRole = Qt::UserRole + 11;
inline constexpr int kRemoteDateRole = Qt::UserRole + 12; // a study's date, for its place
enum class RemoteKind { Root = 1, Server, Study, Series, More, Message };

// The folder tree's branch of DICOMweb servers: the root "網路" with one item per server;
// expanding a server lists its studies (a page at a time, newest first among those listed, and
// an item "More studies" while the archive may hold more; selecting it lists the next page),
// expanding a study its series. Failures
// show as an item in words in place of the listing. The items are marked listed, so the folder
// tree's workers never list them as folders. GUI thread only; the branch is the tree's child and
// goes with it, and no answer reaches it afterwards.
class CNetworkBranch : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    // Adds the root and the servers' items at the end of tree's top-level items; studies are
    // listed pageSize at a time.
    CNetworkBranch(QTreeWidget& tree, std::vector<network::DicomWebServer> servers,
                   int pageSize = kPageSize);

    // Where an item of the branch is: its server's client and, below it, the study's and the
    // series' UIDs (empty above them). Nothing for an item outside the branch and for the root.
    struct Place {
        network::CDicomWebClient* client = nullptr;
        QString study;
        QString series;
    };
    std::optional<Place> PlaceOf(const QTreeWidgetItem* item) const;
    // Whether item is the root or lies below it.
    static bool Holds(const QTreeWidgetItem* item);

    // Answers a selection in the tree: "More studies" lists the next page.
    void Select(QTreeWidgetItem* item);
    // Lists the studies of item's server again, matching text (network::ParseStudyQuery; an empty
    // text lists them all); the server's caption shows the search.
    void Search(QTreeWidgetItem* item, const QString& text);

private:
    struct Server {
        std::unique_ptr<network::CDicomWebClient> client;
        QTreeWidgetItem* item = nullptr;
        QString search;
        int listed = 0;          // studies asked for so far
        unsigned generation = 0; // a new search or listing makes earlier answers stale
        bool expandedOnce = false;
    };

    void OnExpanded(QTreeWidgetItem* item);
    void ListStudies(Server& server);
    void AddStudies(Server& server, std::vector<network::RemoteStudy>&& studies);
    void ListSeries(Server& server, QTreeWidgetItem* study);
    Server* ServerOf(const QTreeWidgetItem* item);
    const Server* ServerOf(const QTreeWidgetItem* item) const;
    static QTreeWidgetItem* NewItem(RemoteKind kind, const QString& caption,
                                    const QString& uid = {});
    static void ShowMessage(QTreeWidgetItem* parent, const QString& text);

    QTreeWidget& m_tree;
    const int m_pageSize;
    std::vector<Server> m_servers;
};

// A study's caption in the tree: patient name, ID, date, modalities and description, each
// where present ("Yamada^Tarou  [P1]  2024-01-02  CT  Chest").
QString StudyCaption(const network::RemoteStudy& study);
