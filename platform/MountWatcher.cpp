#include "platform/MountWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

MountWatcher::MountWatcher(QObject* parent)
    : QObject(parent), m_fd(open("/proc/self/mounts", O_RDONLY | O_CLOEXEC)) {
    if (m_fd < 0)
        return; // no mount table: media changes go unseen, the rest works
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    // Each poll that reports the change also clears it, so one change gives one signal.
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::mountsChanged);
}

MountWatcher::~MountWatcher() {
    delete m_notifier;
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace platform
