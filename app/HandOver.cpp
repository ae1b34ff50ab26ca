#include "app/HandOver.h"

#include <QPointer>

CHandOver::CHandOver(QObject* parent) : QObject(parent) {
    connect(this, &CHandOver::posted, this, &CHandOver::Deliver, Qt::QueuedConnection);
}

void CHandOver::Post(std::function<void()> deliver) {
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        first = m_waiting.empty();
        m_waiting.push_back(std::move(deliver));
    }
    // One wake-up serves every closure posted before the owner takes the list.
    if (first)
        emit posted();
}

void CHandOver::Deliver() {
    std::vector<std::function<void()>> waiting;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        waiting.swap(m_waiting);
    }
    // A closure may end the owner, and the hand-over with it; the rest are then dropped, as Qt
    // drops the events of an object that is gone.
    const QPointer<CHandOver> alive(this);
    for (const std::function<void()>& deliver : waiting) {
        if (!alive)
            return;
        deliver();
    }
}
