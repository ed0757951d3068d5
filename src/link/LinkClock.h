#pragma once
// The time the link goes by. The reply wait's deadline, the probe gap, the drop bound, the
// watch's turns and the Ethernet connect's wait are all read from the clock the link is given:
// the steady clock in the program (SteadyClock), or a clock a test moves itself, so that these
// rules are decided by the time the test sets whatever the load of the machine.
#include <QEventLoop>

#include <functional>
#include <memory>

class ClockTimer;
class QTimer;

class LinkClock {
public:
    virtual ~LinkClock() = default;

    // Nanoseconds since the clock's own origin; never goes back.
    virtual qint64 nowNs() const = 0;
    // Lets events run until at least one has been handled or the clock has reached `untilNs`
    // (a wait's deadline). It never returns at once with nothing handled and the time not come,
    // so a wait that looks again after it does not spin.
    virtual void sleep(qint64 untilNs, QEventLoop::ProcessEventsFlags flags) = 0;
    // Runs the events that are pending, without sleeping.
    virtual void eventPass(QEventLoop::ProcessEventsFlags flags) = 0;
    // True for the steady clock: a wait may then sleep on a transport's own descriptor for the
    // real time until its deadline.
    virtual bool isSteady() const = 0;

    // A timer on this clock is due at `atNs`; the clock runs it from the event loop then.
    virtual void schedule(ClockTimer& timer, qint64 atNs) = 0;
    virtual void cancel(ClockTimer& timer) = 0;

    // Lets events run for `ms` of this clock's time (the Ethernet connect's wait).
    void wait(int ms);
};

// The program's clock, monotonic: made once for the whole run.
LinkClock& SteadyClock();

// A moment on a link clock: since when something happened (an elapsed timer), or until when
// a wait lasts (a deadline). A mark never set is invalid, and as a deadline has passed.
class ClockMark {
public:
    ClockMark() = default;
    static ClockMark now(const LinkClock& clock) { return ClockMark(&clock, clock.nowNs()); }
    // `ms` from now.
    static ClockMark in(const LinkClock& clock, qint64 ms) { return ClockMark(&clock, clock.nowNs() + ms * 1000000); }

    bool isValid() const { return clock_ != nullptr; }
    qint64 ns() const { return ns_; }
    // Milliseconds since the mark (invalid: 0).
    qint64 elapsed() const { return clock_ ? (clock_->nowNs() - ns_) / 1000000 : 0; }
    bool hasExpired() const { return !clock_ || clock_->nowNs() >= ns_; }
    // Nanoseconds until the mark, 0 once it has passed.
    qint64 remainingNs() const { return clock_ ? std::max<qint64>(ns_ - clock_->nowNs(), 0) : 0; }

    bool operator<(const ClockMark& other) const { return ns_ < other.ns_; }
    bool operator==(const ClockMark&) const = default;

private:
    ClockMark(const LinkClock* clock, qint64 ns) : clock_(clock), ns_(ns) {}
    const LinkClock* clock_ = nullptr;
    qint64 ns_ = 0;
};

// A single-shot or repeating timer on a link clock; its function runs from the event loop when
// the clock reaches the time it is due.
class ClockTimer {
public:
    ClockTimer(LinkClock& clock, std::function<void()> onTimeout);
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void setSingleShot(bool on) { singleShot_ = on; }
    // Due `ms` from now, and then every `ms` unless single-shot. A timer started again counts
    // from now.
    void start(int ms);
    void stop();
    bool isActive() const { return active_; }
    int interval() const { return interval_; }
    LinkClock& clock() const { return clock_; }

    // The clock says the time has come.
    void fire();
    // The steady clock's way of being woken at the time.
    QTimer& steadyTimer();

private:
    LinkClock& clock_;
    std::function<void()> onTimeout_;
    std::unique_ptr<QTimer> steady_;
    bool singleShot_ = false;
    bool active_ = false;
    int interval_ = 0;
    qint64 dueNs_ = 0;
};
