#include "network/SeriesFetcher.h"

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
    m_shown = 0;
    m_failed.clear();
}

void CSeriesFetcher::Stop() {
    for (auto& [index, reply] : m_inFlight)
        CDicomWebClient::Abort(reply);
    m_inFlight.clear();
}

QString CSeriesFetcher::Key(size_t index) const {
    return m_keyPrefix + m_instances.at(index);
}

size_t CSeriesFetcher::Held() const {
    size_t held = 0;
    for (size_t i = 0; i < m_instances.size(); ++i)
        held += m_cache.Contains(Key(i)) ? 1 : 0;
    return held;
}

void CSeriesFetcher::Show(size_t index) {
    if (index >= m_instances.size())
        return;
    m_shown = index;
    m_failed.erase(index);
    if (m_cache.Contains(Key(index))) {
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
    while (m_inFlight.size() < kParallel) {
        const std::optional<size_t> next = NextToFetch();
        if (!next)
            return;
        Fetch(*next);
    }
}

// The instance nearest to the one on display that is neither held, nor on its way, nor failed;
// nothing once the cache is three quarters full, so a prefetch never pushes out what is near.
std::optional<size_t> CSeriesFetcher::NextToFetch() const {
    if (m_cache.Bytes() >= m_cache.Bound() / 4 * 3)
        return std::nullopt;
    const size_t count = m_instances.size();
    for (size_t distance = 0; distance < count; ++distance) {
        for (size_t index : {m_shown + distance, m_shown - distance}) {
            if (index < count && !m_inFlight.contains(index) && !m_failed.contains(index) &&
                !m_cache.Contains(Key(index)))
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
                m_cache.Put(Key(index), std::move(bytes));
                emit progress(Held(), m_instances.size());
                if (index == m_shown)
                    emit arrived(index);
            } else {
                m_failed.insert(index);
                emit failed(index, error);
            }
            Pump();
        });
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
