#pragma once
// The polling loop's tick source on a link clock (a test's own, like the link's), so the polls
// come at the times that clock gives.
#include "link/LinkClock.h"
#include "monitor/PollingController.h"

#include <functional>
#include <utility>

class ClockPollClock final : public PollClock {
public:
    ClockPollClock(LinkClock& clock, std::function<void()> tick, int periodMs = PollingController::kDefaultPeriodMs)
        : timer_(clock, std::move(tick)), period_(periodMs) {}
    int period() const override { return period_; }
    void setPeriod(int ms) override {
        period_ = ms;
        if (timer_.isActive()) timer_.start(ms);
    }
    bool isRunning() const override { return timer_.isActive(); }
    void start() override { timer_.start(period_); }
    void stop() override { timer_.stop(); }

private:
    ClockTimer timer_;
    int period_;
};
