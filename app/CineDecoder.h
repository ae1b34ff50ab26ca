#pragma once

#include "app/HandOver.h"
#include "imaging/LoadResult.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Decodes the frames of a playing file ahead of the screen, on a thread of its own, so that
// playing never waits on the window's thread. The owner names the frame due next (Want); the
// decoder keeps that frame and the few after it (round from the last frame to the first) and
// decodes the first of them it does not hold. Frames that fell behind are dropped, never decoded
// late: a frame being decoded when it fell behind is dropped when it ends.
class CCineDecoder : public QObject {
    Q_OBJECT
public:
    // ready runs on the thread that made the decoder each time a wanted frame was decoded.
    explicit CCineDecoder(std::function<void()> ready, QObject* parent = nullptr);
    // Waits for a frame being decoded to end.
    ~CCineDecoder() override;

    // Decodes frames of path, which holds frameCount frames, holding at most ahead of them.
    void Start(const std::wstring& path, int frameCount, int ahead);
    // Drops what is held and decodes nothing more.
    void Stop();
    // The frames wanted from now on: first and the ones after it, ahead in all.
    void Want(int first);
    // The frame's result, taken from those held; nothing while it is not decoded.
    std::optional<LoadResult> Take(int frame);
    // The memory of an image that left the screen, for the next frame decoded.
    void Lend(CLoadedImage image);

private:
    void Serve();
    // Under m_lock: whether frame is among the wanted ones, and the first of them not held.
    bool Wanted(int frame) const;
    std::optional<int> NextToDecode() const;

    std::function<void()> m_ready;
    CHandOver m_handOver;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::wstring m_path;
    int m_frameCount = 0;
    int m_ahead = 1;
    int m_first = 0;
    // Counts Start and Stop, so that a frame of an earlier start is dropped.
    unsigned long long m_generation = 0;
    std::map<int, LoadResult> m_held;
    std::vector<CLoadedImage> m_spares;
    bool m_stop = false;
    std::thread m_worker;
};
