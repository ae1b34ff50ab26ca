#include "app/CineDecoder.h"

#include "imaging/DicomLoader.h"

#include <algorithm>

CCineDecoder::CCineDecoder(std::function<void()> ready, QObject* parent)
    : QObject(parent), m_ready(std::move(ready)), m_worker([this] { Serve(); }) {}

CCineDecoder::~CCineDecoder() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void CCineDecoder::Start(const std::wstring& path, int frameCount, int ahead) {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_generation;
        m_path = path;
        m_frameCount = std::max(frameCount, 1);
        m_ahead = std::clamp(ahead, 1, m_frameCount);
        m_first = 0;
        m_held.clear();
    }
    m_wake.notify_all();
}

void CCineDecoder::Stop() {
    const std::lock_guard<std::mutex> lock(m_lock);
    ++m_generation;
    m_path.clear();
    m_held.clear();
    m_spares.clear();
}

void CCineDecoder::Want(int first) {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_first = first;
        std::erase_if(m_held, [this](const auto& held) { return !Wanted(held.first); });
    }
    m_wake.notify_all();
}

std::optional<LoadResult> CCineDecoder::Take(int frame) {
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto held = m_held.find(frame);
    if (held == m_held.end())
        return std::nullopt;
    LoadResult result = std::move(held->second);
    m_held.erase(held);
    m_wake.notify_all(); // room for one more ahead
    return result;
}

void CCineDecoder::Lend(CLoadedImage image) {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!image.Empty() && !m_path.empty() && m_spares.size() < static_cast<size_t>(m_ahead))
        m_spares.push_back(std::move(image));
}

bool CCineDecoder::Wanted(int frame) const {
    return (frame - m_first + m_frameCount) % m_frameCount < m_ahead;
}

std::optional<int> CCineDecoder::NextToDecode() const {
    if (m_path.empty())
        return std::nullopt;
    for (int i = 0; i < m_ahead; ++i) {
        const int frame = (m_first + i) % m_frameCount;
        if (!m_held.contains(frame))
            return frame;
    }
    return std::nullopt;
}

void CCineDecoder::Serve() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || NextToDecode(); });
        if (m_stop)
            return;
        const int frame = *NextToDecode();
        const std::wstring path = m_path;
        const unsigned long long generation = m_generation;
        CLoadedImage reuse;
        if (!m_spares.empty()) {
            reuse = std::move(m_spares.back());
            m_spares.pop_back();
        }
        lock.unlock();
        LoadResult result = LoadDicomFrame(path, frame, std::move(reuse));
        lock.lock();
        if (generation != m_generation || !Wanted(frame))
            continue;
        m_held.emplace(frame, std::move(result));
        // Handed to the owner's thread; dropped with the hand-over when the decoder is gone.
        m_handOver.Post([this] { m_ready(); });
    }
}
