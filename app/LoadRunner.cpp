#include "app/LoadRunner.h"

#include "imaging/DicomLoader.h"

#include <memory>

CLoadRunner::CLoadRunner(Done done, QObject* parent)
    : QObject(parent), m_done(std::move(done)), m_worker([this] { Serve(); }) {}

CLoadRunner::~CLoadRunner() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_waiting.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

void CLoadRunner::Start(Request request, CLoadedImage reuse) {
    m_busy = true;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_waiting = Job{std::move(request), std::move(reuse), ++m_newest};
    }
    m_wake.notify_all();
}

void CLoadRunner::Serve() {
    PrepareLoads(); // a request made meanwhile waits for it, as its load would do the same work
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting; });
        if (m_stop)
            return;
        Job job = std::move(*m_waiting);
        m_waiting.reset();
        lock.unlock();
        LoadResult result =
            LoadDicomFrame(job.request.path, job.request.frame, std::move(job.reuse));
        Hand(job.number, std::move(job.request), std::move(result));
        lock.lock();
    }
}

// Handed to the owner's thread; dropped there when a newer request was made meanwhile, and
// with the hand-over when the runner is gone.
void CLoadRunner::Hand(unsigned long long number, Request request, LoadResult result) {
    auto done =
        std::make_shared<std::pair<Request, LoadResult>>(std::move(request), std::move(result));
    m_handOver.Post([this, number, done] {
        if (number != m_newest)
            return;
        m_busy = false;
        m_done(done->first, std::move(done->second));
    });
}
