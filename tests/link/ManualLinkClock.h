#pragma once
// A link clock the test moves. Its time stands still while anything is on its way: it moves to
// the next moment something is due (a reply wait's deadline, a timer of the link, of the polling
// loop or of the simulated instrument) only once the events pending have run and every byte
// written on the test's lines has been read at the other end. The link's time-out, probe and
// drop rules are then decided by the time the test sets, whatever the load of the machine, and
// a test sees many seconds of the program's time without waiting for them.
#include "link/LinkClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <limits>
#include <map>
#include <utility>

class ManualLinkClock final : public LinkClock {
public:
    // everyByteRead: true when every byte written on the test's lines has been read at the far
    // end (by the program's port or socket, or by the simulated instrument).
    explicit ManualLinkClock(std::function<bool()> everyByteRead) : everyByteRead_(std::move(everyByteRead)) {
        // Moves the time on while the event loop runs outside the link's own waits (a test
        // waiting for something, a message box held up): the instrument's held-back replies and
        // the link's watch come due then too. Real time, a millisecond: it also wakes a settle
        // that waits for bytes on their way.
        driver_.setTimerType(Qt::PreciseTimer);
        driver_.setInterval(1);
        QObject::connect(&driver_, &QTimer::timeout, [this] { drive(); });
        driver_.start();
    }
    // Every timer on this clock must be gone or stopped before it goes (the link and the
    // instrument are given another clock first).
    ~ManualLinkClock() override = default;

    qint64 nowNs() const override { return now_; }
    qint64 nowMs() const { return now_ / 1000000; }
    bool isSteady() const override { return false; }

    void sleep(qint64 untilNs, QEventLoop::ProcessEventsFlags flags) override {
        const Depth inside(depth_);
        QCoreApplication::processEvents(flags);
        settle(flags);
        if (now_ < untilNs) step(untilNs, flags);
    }

    void eventPass(QEventLoop::ProcessEventsFlags flags) override {
        const Depth inside(depth_);
        QCoreApplication::processEvents(flags);
        settle(flags);
    }

    void schedule(ClockTimer& timer, qint64 atNs) override {
        cancel(timer);
        due_.emplace(Key{atNs, ++order_}, &timer);
    }
    void cancel(ClockTimer& timer) override {
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->second == &timer) {
                due_.erase(it);
                return;
            }
    }

    // Times a settle waited longer than its bound for bytes that never came (a line the test
    // left in a state it does not count): the clock then moved on all the same.
    int settleOverruns() const { return overruns_; }

private:
    struct Key {
        qint64 at;
        quint64 order;
        bool operator<(const Key& o) const { return at != o.at ? at < o.at : order < o.order; }
    };
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    };

    // Lets events run until every byte written has been read.
    void settle(QEventLoop::ProcessEventsFlags flags) {
        QElapsedTimer guard;
        guard.start();
        while (!everyByteRead_()) {
            if (guard.elapsed() > kSettleBoundMs) {
                ++overruns_;
                return;
            }
            QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
        }
    }

    // Moves the time to the first timer due no later than `limit` and runs it, then lets what it
    // wrote be read; with none due by then, to `limit`.
    void step(qint64 limit, QEventLoop::ProcessEventsFlags flags) {
        if (due_.empty() || due_.begin()->first.at > limit) {
            if (limit != std::numeric_limits<qint64>::max()) now_ = std::max(now_, limit);
            return;
        }
        const auto first = due_.begin();
        ClockTimer* timer = first->second;
        now_ = std::max(now_, first->first.at);
        due_.erase(first);
        timer->fire();
        settle(flags);
    }

    // Outside the link's waits: once everything written has been read, the next timer's time.
    void drive() {
        if (depth_ > 0 || driving_ || due_.empty() || !everyByteRead_()) return;
        driving_ = true;
        {
            const Depth inside(depth_);
            step(std::numeric_limits<qint64>::max(), QEventLoop::AllEvents);
        }
        driving_ = false;
    }

    static constexpr qint64 kSettleBoundMs = 20000;

    std::function<bool()> everyByteRead_;
    std::map<Key, ClockTimer*> due_;
    quint64 order_ = 0;
    qint64 now_ = 0;
    int depth_ = 0;
    bool driving_ = false;
    int overruns_ = 0;
    QTimer driver_;
};
