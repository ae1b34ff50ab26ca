#include "network/InstanceCache.h"

namespace network {

void CInstanceCache::Put(const QString& key, QByteArray bytes) {
    if (auto found = m_index.find(key); found != m_index.end()) {
        m_bytes -= static_cast<size_t>(found.value()->second.size());
        m_entries.erase(found.value());
        m_index.erase(found);
    }
    const auto size = static_cast<size_t>(bytes.size());
    if (size > m_bound)
        return;
    while (m_bytes + size > m_bound) {
        m_bytes -= static_cast<size_t>(m_entries.back().second.size());
        m_index.remove(m_entries.back().first);
        m_entries.pop_back();
        ++m_drops;
    }
    m_entries.emplace_front(key, std::move(bytes));
    m_index.insert(key, m_entries.begin());
    m_bytes += size;
}

const QByteArray* CInstanceCache::Find(const QString& key) {
    auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return &found.value()->second;
}

} // namespace network
