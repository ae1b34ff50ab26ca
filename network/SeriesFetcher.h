#pragma once

#include "network/DicomWebClient.h"
#include "network/InstanceCache.h"

#include <QObject>

#include <map>
#include <set>
#include <vector>

class QNetworkReply;

namespace network {

// Fetches a series' instances for the viewer, ahead of the reader: the instance on display
// first, then its neighbours outwards (nearest first, both ways), kParallel transfers at a time,
// into the cache, until the series is held or the cache is three quarters full. A newer Show
// takes priority: its instance is fetched next, and when every transfer is taken the farthest
// prefetch is aborted for it. GUI thread (the client's thread) only.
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
    std::optional<size_t> NextToFetch() const;
    void Fetch(size_t index);
    void AbortFarthest();

    CDicomWebClient& m_client;
    CInstanceCache& m_cache;
    const QString m_keyPrefix; // the server's root, for the cache keys
    QString m_study;
    QString m_series;
    std::vector<QString> m_instances;
    size_t m_shown = 0;
    std::map<size_t, QNetworkReply*> m_inFlight;
    std::set<size_t> m_failed;
};

} // namespace network
