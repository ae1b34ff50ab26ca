#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Reports that a file system was mounted or unmounted: the kernel marks the process's mount
// table with a priority event on each change, which the GUI thread's event loop watches.
class MountWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

signals:
    void mountsChanged();

private:
    int m_fd;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
