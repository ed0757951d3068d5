#pragma once
// Inside the link: what it watches on its own. While a batch holds the instrument and a reply or
// its "XSTOP" is owed, and no exchange runs, the link finds out on its own when the instrument
// answers again: every half time-out it takes what has arrived, as the probes' answers, and
// sends the next probe; once everything owed has come, an "XSTOP" still owed goes out. It never
// waits for a probe's answer itself (that is taken at the next turn), so no window is held and
// no exchange refused meanwhile; only the owed "XSTOP" is an exchange, answered at once by an
// instrument that has just answered a probe. It leaves the link status as it found it.
#include <memory>

class ClockTimer;
class Link;
class LinkTransport;

class LinkWatch {
public:
    explicit LinkWatch(Link& link) : link_(link) {}
    ~LinkWatch();

    // After every exchange: while a batch holds the instrument and something is owed, the
    // turns go on (woken again by the next exchange that leaves something owed).
    void keep();

private:
    bool watched() const;
    void turn();
    // What has arrived since the last turn, judged as the probes' answers; true when the answer
    // of the last probe out came.
    bool takeAnswers(LinkTransport& t);

    Link& link_;
    std::unique_ptr<ClockTimer> timer_;   // on the link's clock
    bool quietAfterSeen_ = false;         // the last turn already saw an identification with probes out
};
