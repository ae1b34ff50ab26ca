#include "network/SeriesFetcher.h"

#include "imaging/FileMetaUid.h"

#include <QNetworkReply>
#include <QTimer>

namespace network {

CSeriesFetcher::CSeriesFetcher(CDicomWebClient& client, CInstanceCache& cache, QObject* parent)
    : QObject(parent), m_client(client), m_cache(cache),
      m_keyPrefix(client.Server().root.toString() + QLatin1Char('/')) {}

void CSeriesFetcher::SetSeries(const QString& study, const QString& series,
                               std::vector<QString> instances) {
    Stop();
    m_study = study;
    m_series = series;
    m_instances = std::move(instances);
    m_keys.clear();
    m_indexOf.clear();
    for (size_t i = 0; i < m_instances.size(); ++i) {
        m_keys.push_back(m_keyPrefix + m_instances[i]);
        m_indexOf.insert(m_instances[i], i);
    }
    m_shown = 0;
    m_failed.clear();
    m_instanceBytes = 0;
    m_streamed = false;
    m_heldDrops.reset();
}

void CSeriesFetcher::Stop() {
    for (auto& [index, reply] : m_inFlight)
        CDicomWebClient::Abort(reply);
    m_inFlight.clear();
    CDicomWebClient::Abort(std::exchange(m_stream, nullptr));
}

QString CSeriesFetcher::Key(size_t index) const {
    return m_keys.at(index);
}

size_t CSeriesFetcher::Held() const {
    if (m_heldDrops != m_cache.Drops()) {
        m_held = 0;
        for (const QString& key : m_keys)
            m_held += m_cache.Contains(key) ? 1 : 0;
        m_heldDrops = m_cache.Drops();
    }
    return m_held;
}

void CSeriesFetcher::Show(size_t index) {
    if (index >= m_instances.size())
        return;
    m_shown = index;
    m_failed.erase(index);
    if (const QByteArray* held = m_cache.Find(m_keys[index])) {
        m_instanceBytes = m_instanceBytes ? m_instanceBytes : size_t(held->size());
        QTimer::singleShot(0, this, [this, index] {
            if (index == m_shown)
                emit arrived(index);
        });
    } else if (!m_inFlight.contains(index)) {
        if (m_inFlight.size() >= kParallel)
            AbortFarthest();
        Fetch(index);
    }
    Pump();
}

void CSeriesFetcher::Pump() {
    if (m_stream)
        return;
    if (!m_streamed) {
        if (!m_instanceBytes && !m_inFlight.empty())
            return; // the series' size is known once the instance on display came
        if (SeriesFits())
            return StreamSeries();
    }
    while (m_inFlight.size() < kParallel) {
        const std::optional<size_t> next = NextToFetch();
        if (!next)
            return;
        Fetch(*next);
    }
}

// Whether the instances not held, each the size of the one that came, fit in the cache before
// prefetching stops.
bool CSeriesFetcher::SeriesFits() const {
    const size_t missing = m_instances.size() - Held();
    const size_t room = CacheFull() ? 0 : m_cache.Bound() / 4 * 3 - m_cache.Bytes();
    return m_instanceBytes > 0 && missing > 1 && missing <= room / m_instanceBytes;
}

void CSeriesFetcher::StreamSeries() {
    m_streamed = true;
    // A part is never larger than the cache holds; one beyond its bound ends the answer.
    const auto largest = static_cast<qsizetype>(m_cache.Bound());
    m_stream = m_client.RetrieveSeries(
        m_study, m_series, largest, [this](QByteArray&& bytes) { StreamPart(std::move(bytes)); },
        [this](size_t, const QString&) {
            // Whatever ended it (a server gone, an answer cut short), the instances it left
            // out are fetched one by one.
            m_stream = nullptr;
            Pump();
        });
}

// A part of the series' answer: kept when it is one of the series' instances not held yet.
void CSeriesFetcher::StreamPart(QByteArray&& bytes) {
    const std::optional<std::string> uid =
        FileMetaInstanceUid({bytes.constData(), size_t(bytes.size())});
    const auto found = uid ? m_indexOf.constFind(QString::fromStdString(*uid)) : m_indexOf.cend();
    if (found == m_indexOf.cend() || m_cache.Contains(m_keys[*found]))
        return;
    const size_t index = *found;
    if (const auto flight = m_inFlight.find(index); flight != m_inFlight.end()) {
        CDicomWebClient::Abort(flight->second); // the answer brought it first
        m_inFlight.erase(flight);
    }
    m_failed.erase(index);
    Arrived(index, std::move(bytes));
    if (CacheFull()) {
        CDicomWebClient::Abort(std::exchange(m_stream, nullptr));
        Pump();
    }
}

// The instance nearest to the one on display that is neither held, nor on its way, nor failed;
// nothing once the cache is three quarters full, so a prefetch never pushes out what is near.
std::optional<size_t> CSeriesFetcher::NextToFetch() const {
    if (CacheFull())
        return std::nullopt;
    const size_t count = m_instances.size();
    for (size_t distance = 0; distance < count; ++distance) {
        for (size_t index : {m_shown + distance, m_shown - distance}) {
            if (index < count && !m_inFlight.contains(index) && !m_failed.contains(index) &&
                !m_cache.Contains(m_keys[index]))
                return index;
        }
    }
    return std::nullopt;
}

void CSeriesFetcher::Fetch(size_t index) {
    const InstanceRef ref{m_study, m_series, m_instances[index]};
    m_inFlight[index] =
        m_client.RetrieveInstance(ref, [this, index](QByteArray&& bytes, const QString& error) {
            m_inFlight.erase(index);
            if (error.isEmpty()) {
                Arrived(index, std::move(bytes));
            } else {
                m_failed.insert(index);
                emit failed(index, error);
            }
            Pump();
        });
}

// Holds an instance that came, and announces it when it is the one on display.
void CSeriesFetcher::Arrived(size_t index, QByteArray&& bytes) {
    m_instanceBytes = m_instanceBytes ? m_instanceBytes : size_t(bytes.size());
    const QString& key = m_keys[index];
    const size_t held = Held() - (m_cache.Contains(key) ? 1 : 0);
    m_cache.Put(key, std::move(bytes));
    // Exact unless the bound dropped entries for it, which the next Held counts again.
    m_held = held + (m_cache.Contains(key) ? 1 : 0);
    emit progress(Held(), m_instances.size());
    if (index == m_shown)
        emit arrived(index);
}

void CSeriesFetcher::AbortFarthest() {
    auto farthest = m_inFlight.end();
    size_t farthestDistance = 0;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        const size_t distance = it->first > m_shown ? it->first - m_shown : m_shown - it->first;
        if (farthest == m_inFlight.end() || distance > farthestDistance) {
            farthest = it;
            farthestDistance = distance;
        }
    }
    if (farthest == m_inFlight.end())
        return;
    CDicomWebClient::Abort(farthest->second);
    m_inFlight.erase(farthest);
}

} // namespace network
