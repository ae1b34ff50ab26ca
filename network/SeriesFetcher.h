#pragma once

#include "network/DicomWebClient.h"
#include "network/InstanceCache.h"

#include <QHash>
#include <QObject>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QNetworkReply;

namespace network {

// Fetches a series' instances for the viewer, ahead of the reader, into the cache: the instance
// on display first, on its own. Then, when the series fits in three quarters of the cache (by
// the size of the instance that came), the whole series in one answer, which the archive sends
// without the cost of a request per instance; else, and for what that answer left out, the
// neighbours of the instance on display outwards (nearest first, both ways), kParallel transfers
// at a time. Prefetching stops once the cache is three quarters full. A newer Show takes
// priority: its instance is fetched at once, on its own, and when every transfer is taken the
// farthest neighbour's is aborted for it. GUI thread (the client's thread) only.
class CSeriesFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kParallel = 4;

    CSeriesFetcher(CDicomWebClient& client, CInstanceCache& cache, QObject* parent = nullptr);
    ~CSeriesFetcher() override { Stop(); }

    // A new series: transfers of the previous one are aborted.
    void SetSeries(const QString& study, const QString& series, std::vector<QString> instances);
    // Asks for the index-th instance: arrived(index) follows, queued, once it is in the cache
    // (at once when it is), or failed(index, reason); a failed instance is tried again here.
    void Show(size_t index);
    // Stops prefetching and aborts every transfer.
    void Stop();

    // The cache key of the index-th instance.
    QString Key(size_t index) const;
    size_t Count() const { return m_instances.size(); }
    // How many of the series' instances the cache holds.
    size_t Held() const;

signals:
    void arrived(size_t index);
    void failed(size_t index, const QString& reason);
    void progress(size_t held, size_t total);

private:
    void Pump();
    bool SeriesFits() const;
    void StreamSeries();
    void StreamPart(QByteArray&& bytes);
    std::optional<size_t> NextToFetch() const;
    void Fetch(size_t index);
    void Arrived(size_t index, QByteArray&& bytes);
    void AbortFarthest();
    bool CacheFull() const { return m_cache.Bytes() >= m_cache.Bound() / 4 * 3; }

    CDicomWebClient& m_client;
    CInstanceCache& m_cache;
    const QString m_keyPrefix; // the server's root, for the cache keys
    QString m_study;
    QString m_series;
    std::vector<QString> m_instances;
    std::vector<QString> m_keys;
    QHash<QString, size_t> m_indexOf; // by instance UID
    size_t m_shown = 0;
    std::map<size_t, QNetworkReply*> m_inFlight; // instances fetched one by one
    std::set<size_t> m_failed;
    size_t m_instanceBytes = 0;        // the size of an instance that came, 0 until one has
    QNetworkReply* m_stream = nullptr; // the whole series' answer, while it runs
    bool m_streamed = false;           // the whole series was asked for
    // How many of the series' instances the cache holds, counted when the cache had dropped
    // m_heldDrops entries, and kept since by each arrival: counting at every arrival would cost
    // the square of the series' length.
    mutable size_t m_held = 0;
    mutable std::optional<size_t> m_heldDrops;
};

} // namespace network
