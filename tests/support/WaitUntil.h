#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Processes events until condition holds or timeoutMs pass; whether it held. Qt Test's QTRY_*
// macros report a timeout to Qt Test's own log, which a GoogleTest test does not see, so tests
// assert on this instead.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
