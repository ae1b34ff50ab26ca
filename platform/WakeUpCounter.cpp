/*
 * Wraps a Linux eventfd: Raise adds one to its 64-bit count, and Reset reads the count back to
 * zero.
 */
#include "platform/WakeUpCounter.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

WakeUpCounter::WakeUpCounter() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUpCounter::~WakeUpCounter() {
    if (m_fd >= 0)
        close(m_fd);
}

void WakeUpCounter::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

void WakeUpCounter::Reset() {
    std::uint64_t count = 0;
    // One read takes the whole count; at zero it fails at once instead of blocking.
    [[maybe_unused]] const ssize_t got = read(m_fd, &count, sizeof count);
}

} // namespace platform
