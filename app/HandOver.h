#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

// Hands work made on a worker thread to the thread that made the hand-over, in the order posted.
// The closures wait in a list under a mutex of the program's own, and Qt's queue carries only a
// wake-up: Qt's queue is locked inside the uninstrumented Qt, where ThreadSanitizer cannot see
// that a worker's writes to a closure come before the owner's reads, and when the owner's thread
// is already awake no other synchronisation orders them.
class CHandOver : public QObject {
    Q_OBJECT
public:
    explicit CHandOver(QObject* parent = nullptr);

    // Any thread. deliver runs on the owner's thread, unless the hand-over is gone by then.
    void Post(std::function<void()> deliver);

signals:
    void posted();

private:
    void Deliver();

    std::mutex m_lock;
    std::vector<std::function<void()>> m_waiting;
};
