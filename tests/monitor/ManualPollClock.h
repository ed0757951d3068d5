#pragma once
// A polling clock the test turns by hand: time moves only with advance(), and every period that
// ends on the way ticks the loop at once, so a test sees many ticks without waiting for them.
#include "monitor/PollingController.h"

#include <QCoreApplication>

#include <functional>

namespace monitor_test {

class ManualPollClock final : public PollClock {
public:
    // onTick runs at every tick; beforeTick (optional) just before it, with the clock's new time.
    explicit ManualPollClock(std::function<void()> onTick, int periodMs = PollingController::kDefaultPeriodMs)
        : onTick_(std::move(onTick)), period_(periodMs) {}

    int period() const override { return period_; }
    // As with a timer, a new period while running counts from now.
    void setPeriod(int ms) override {
        period_ = ms;
        if (running_) next_ = now_ + period_;
    }
    bool isRunning() const override { return running_; }
    void start() override {
        running_ = true;
        next_ = now_ + period_;
    }
    void stop() override { running_ = false; }

    // Moves the time on by ms, ticking at every period that ends on the way while the clock runs.
    void advance(qint64 ms) {
        const qint64 end = now_ + ms;
        while (running_ && period_ > 0 && next_ <= end) {
            now_ = next_;
            next_ = now_ + period_;
            ++ticks_;
            if (beforeTick) beforeTick(now_);
            onTick_();
        }
        if (end > now_) now_ = end;
    }
    // Turns the clock one period at a time, letting events run between ticks, until cond holds or
    // maxMs of clock time have passed; true when it held.
    bool turnUntil(const std::function<bool()>& cond, qint64 maxMs = 60000) {
        const qint64 end = now_ + maxMs;
        while (!cond()) {
            if (now_ >= end) return false;
            advance(period_ > 0 ? period_ : 1);
            QCoreApplication::processEvents();
        }
        return true;
    }

    qint64 now() const { return now_; }
    int ticks() const { return ticks_; }

    std::function<void(qint64)> beforeTick;

private:
    std::function<void()> onTick_;
    int period_;
    bool running_ = false;
    qint64 now_ = 0;
    qint64 next_ = 0;
    int ticks_ = 0;
};

}  // namespace monitor_test
