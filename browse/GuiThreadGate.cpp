#include "browse/GuiThreadGate.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// The worker wakes the GUI thread through an event counter that the GUI thread's event loop
// watches, not through Qt's cross-thread event queue: the calls themselves wait in the gate's
// queue under its mutex, so every hand-over between the threads goes through that mutex and the
// counter, both of which ThreadSanitizer understands.
struct GuiThreadGate::PendingCall {
    std::function<void()> function;
    bool finished = false;
    bool ran = false;
};

GuiThreadGate::GuiThreadGate() : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_wakeNotifier.get(), &QSocketNotifier::activated, [this] { RunQueued(); });
}

GuiThreadGate::~GuiThreadGate() {
    Close();
}

bool GuiThreadGate::Run(std::function<void()> function) {
    auto call = std::make_shared<PendingCall>();
    call->function = std::move(function);
    std::unique_lock lock(m_mutex);
    if (!m_open)
        return false;
    m_queue.push_back(call);
    // A failed write means the counter is full, so a wake-up is pending anyway.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    m_finished.wait(lock, [&] { return call->finished; });
    return call->ran;
}

void GuiThreadGate::RunQueued() {
    // Resets the counter; the queue is looked at whatever the read gives.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(m_wakeFd, &count, sizeof count);
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        std::shared_ptr<PendingCall> call = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        call->function();
        lock.lock();
        call->finished = call->ran = true;
        m_finished.notify_all();
    }
}

void GuiThreadGate::Close() {
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return;
    m_open = false;
    for (const std::shared_ptr<PendingCall>& call : m_queue)
        call->finished = true;
    m_queue.clear();
    m_finished.notify_all();
    m_wakeNotifier.reset();
    close(m_wakeFd);
}
