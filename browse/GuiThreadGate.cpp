#include "browse/GuiThreadGate.h"

#include "platform/WakeUpCounter.h"

#include <QSocketNotifier>

// The worker wakes the GUI thread through an event counter that the GUI thread's event loop
// watches, not through Qt's cross-thread event queue: the calls themselves wait in the gate's
// queue under its mutex, so every hand-over between the threads goes through that mutex and the
// counter, both of which ThreadSanitizer understands.
struct GuiThreadGate::PendingCall {
    std::function<void()> function;
    bool finished = false;
    bool ran = false;
};

GuiThreadGate::GuiThreadGate() : m_wake(std::make_unique<platform::WakeUpCounter>()) {
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wake->Descriptor(), QSocketNotifier::Read);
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
    m_wake->Raise();
    m_finished.wait(lock, [&] { return call->finished; });
    return call->ran;
}

void GuiThreadGate::RunQueued() {
    // The queue is looked at whatever the counter held.
    m_wake->Reset();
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
    m_wake.reset();
}
