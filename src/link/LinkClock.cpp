#include "link/LinkClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

int MsUntil(qint64 ns) {
    const qint64 ms = (std::max<qint64>(ns, 0) + 999999) / 1000000;
    return static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

// The monotonic clock of the system. Its sleep arms one timer made for the whole run and shared
// by nested waits (a connect, or the program's end, inside another exchange's wait): every
// sleep arms it for no later than its own deadline, so an inner wait never leaves an outer one
// without its wake-up, and a timer armed earlier than needed only wakes a wait that then sleeps
// again.
class SteadyLinkClock final : public LinkClock {
public:
    SteadyLinkClock() {
        origin_.start();
        wake_.setSingleShot(true);
        wake_.setTimerType(Qt::PreciseTimer);
    }

    qint64 nowNs() const override { return origin_.nsecsElapsed(); }

    void sleep(qint64 untilNs, QEventLoop::ProcessEventsFlags flags) override {
        // Armed for a later deadline, or no more: (re)armed for this one. A timer that is still
        // armed for an earlier one (an exchange that ended before it was due) is left as it is.
        if (!wake_.isActive() || untilNs < armedFor_) {
            wake_.start(MsUntil(untilNs - nowNs()));
            armedFor_ = untilNs;
        }
        // The wake-up's event alone ends the sleep: nothing needs to be connected to it.
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }

    void eventPass(QEventLoop::ProcessEventsFlags flags) override { QCoreApplication::processEvents(flags); }
    bool isSteady() const override { return true; }

    void schedule(ClockTimer& timer, qint64 atNs) override {
        QTimer& t = timer.steadyTimer();
        t.start(MsUntil(atNs - nowNs()));
    }
    void cancel(ClockTimer& timer) override { timer.steadyTimer().stop(); }

private:
    QElapsedTimer origin_;
    QTimer wake_;
    qint64 armedFor_ = 0;
};

}  // namespace

LinkClock& SteadyClock() {
    static SteadyLinkClock* clock = new SteadyLinkClock;   // lives for the whole run
    return *clock;
}

void LinkClock::wait(int ms) {
    const ClockMark until = ClockMark::in(*this, std::max(ms, 0));
    eventPass(QEventLoop::AllEvents);
    while (!until.hasExpired()) sleep(until.ns(), QEventLoop::AllEvents);
}

// ---- ClockTimer -------------------------------------------------------------------------------

ClockTimer::ClockTimer(LinkClock& clock, std::function<void()> onTimeout)
    : clock_(clock), onTimeout_(std::move(onTimeout)) {}

ClockTimer::~ClockTimer() {
    if (active_) clock_.cancel(*this);
}

QTimer& ClockTimer::steadyTimer() {
    if (!steady_) {
        steady_ = std::make_unique<QTimer>();
        steady_->setSingleShot(true);
        steady_->setTimerType(Qt::PreciseTimer);
        QObject::connect(steady_.get(), &QTimer::timeout, [this] { fire(); });
    }
    return *steady_;
}

void ClockTimer::start(int ms) {
    if (active_) clock_.cancel(*this);
    interval_ = std::max(ms, 0);
    active_ = true;
    dueNs_ = clock_.nowNs() + static_cast<qint64>(interval_) * 1000000;
    clock_.schedule(*this, dueNs_);
}

void ClockTimer::stop() {
    if (!active_) return;
    active_ = false;
    clock_.cancel(*this);
}

void ClockTimer::fire() {
    if (!active_) return;
    if (singleShot_) {
        active_ = false;
    } else {
        // The next turn is due one interval after this one was; one that ran a whole interval
        // late counts the next from now.
        const qint64 step = std::max<qint64>(interval_, 1) * 1000000;
        dueNs_ += step;
        if (dueNs_ <= clock_.nowNs()) dueNs_ = clock_.nowNs() + step;
        clock_.schedule(*this, dueNs_);
    }
    if (onTimeout_) onTimeout_();
}
