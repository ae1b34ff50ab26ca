#pragma once

#include <QByteArray>
#include <QString>

#include <QHash>
#include <cstddef>
#include <list>
#include <utility>

namespace network {

// Retrieved instances held in memory, never on disk, within a bound of bytes: adding beyond it
// drops the least recently used first (an instance larger than the bound is not kept). One
// thread only (the GUI thread in the viewer).
class CInstanceCache {
public:
    static constexpr size_t kDefaultBound = size_t{1} << 30; // 1 GiB

    explicit CInstanceCache(size_t bound = kDefaultBound) : m_bound(bound) {}

    void Put(const QString& key, QByteArray bytes);
    // The bytes under key, now the most recently used; null when not held.
    const QByteArray* Find(const QString& key);
    bool Contains(const QString& key) const { return m_index.contains(key); }
    size_t Bytes() const { return m_bytes; }
    // How many entries the bound has dropped so far: while it stays the same, what was put is
    // still held.
    size_t Drops() const { return m_drops; }
    size_t Bound() const { return m_bound; }

private:
    using Entry = std::pair<QString, QByteArray>;
    size_t m_bound;
    size_t m_bytes = 0;
    size_t m_drops = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace network
