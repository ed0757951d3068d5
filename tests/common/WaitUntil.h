#pragma once
// Lets events run until a condition holds or the time is up: no test ever hangs on a wait.
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace test_common {

// True when the condition held within ms milliseconds.
inline bool RunEventsUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace test_common
