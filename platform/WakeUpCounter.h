#pragma once

namespace platform {

// A counter another thread raises to wake a thread that watches its descriptor (an event loop's
// socket notifier): an eventfd, which never blocks either side.
class WakeUpCounter {
public:
    WakeUpCounter();
    ~WakeUpCounter();
    WakeUpCounter(const WakeUpCounter&) = delete;
    WakeUpCounter& operator=(const WakeUpCounter&) = delete;

    // The descriptor to watch for reading; -1 when none could be made.
    int Descriptor() const { return m_fd; }
    // Wakes the watcher. A full counter already has a wake-up pending.
    void Raise();
    // Takes the wake-ups raised so far, so that the descriptor reads as idle again.
    void Reset();

private:
    int m_fd;
};

} // namespace platform
