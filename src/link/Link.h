#pragma once
// The instrument link as one object. It owns what the rest of the program reads of the link
// (LinkState, the reply receiver among it), its bookkeeping of whose reply comes next
// (LinkLedger), what it is lent (the main window's serial-port and socket controls, a transport
// put in place of CommType's), the transports it makes, the clock it goes by, the window turns
// of its reply waits and the watch it keeps while a batch owes something. The program makes one
// and lends it (LendLink); the Comm_* functions are short forwards to the link lent, and a test
// makes a fresh one of its own.
#include "link/Comm.h"
#include "link/LinkAnswering.h"
#include "link/LinkClock.h"
#include "link/LinkLedger.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class LinkTransport;
class LinkWatch;
class SerialPortControl;
class SerialTransport;
class SocketControl;
class SocketTransport;
class UsbTransport;

// What the link is lent, as opposed to what it knows (LinkState) and what the user chose
// (LinkSettings): the main window's serial-port and socket controls, and a transport put in
// place of CommType's. A link reset keeps them; each goes when its owner takes it back or
// deletes it.
struct LinkInstallation {
    QPointer<SerialPortControl> Serial;
    QPointer<SocketControl> Socket;
    QPointer<LinkTransport> Override;
};

// When window events last ran inside a reply wait. Nested waits (a connect, or the program's
// end, inside another exchange's wait) share it, so the window's turn comes at least every
// kEventGapMs of real time, whatever clock the link goes by.
class WindowTurns {
public:
    static constexpr qint64 kEventGapMs = 10;

    WindowTurns() { sinceEvents_.start(); }
    // Sleeps on the link's clock until at least one event has been handled or the deadline
    // has come (see LinkClock::sleep); runs the pending events without sleeping.
    void sleep(LinkClock& clock, const ClockMark& deadline, QEventLoop::ProcessEventsFlags flags) {
        clock.sleep(deadline.ns(), flags);
        sinceEvents_.start();
    }
    void eventPass(LinkClock& clock, QEventLoop::ProcessEventsFlags flags) {
        clock.eventPass(flags);
        sinceEvents_.start();
    }
    // Both on the same clock reading's nanoseconds: a wait that is not yet due always sleeps at
    // least a millisecond, rather than polling without a pause through the last one.
    bool eventsDue() const { return sinceEvents_.nsecsElapsed() >= kEventGapMs * 1000000; }
    qint64 msUntilEventsDue() const {
        const qint64 ns = kEventGapMs * 1000000 - sinceEvents_.nsecsElapsed();
        return ns <= 0 ? 0 : (ns + 999999) / 1000000;
    }

private:
    QElapsedTimer sinceEvents_;
};

class Link {
public:
    // clock: the clock it goes by (nullptr: the steady clock).
    explicit Link(LinkClock* clock = nullptr);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    LinkState& state() { return state_; }
    const LinkState& state() const { return state_; }
    LinkLedger& ledger() { return ledger_; }
    const LinkLedger& ledger() const { return ledger_; }
    LinkInstallation& lent() { return lent_; }

    LinkClock& clock() const { return clock_ ? *clock_ : SteadyClock(); }
    // Another clock from now on (a test's own; nullptr: the steady clock), with the bookkeeping
    // started afresh on it.
    void useClock(LinkClock* clock);

    // Back to the state at program start: exchange, receiver, connect and USB state, the reply
    // time-out and the bookkeeping (what it is lent and its clock stay).
    void reset();

    // The one answer to "is the link busy?": an exchange, a probe of its own or a connect holds
    // it (Exchange), a run of exchanges that belong together holds it (Hold), or its status is
    // 9, which the exchange's contract gives to every reader, or 10 on line (a connect
    // identifies; off line, 10 is what a connect whose transport did not open leaves behind).
    bool busy() const {
        return ledger_.waitsRunning() > 0 || holds_ > 0 || state_.Connecting || state_.CommStatus == COMM_BUSY ||
               (state_.CommStatus == COMM_IDENTIFYING && state_.Online);
    }

    // The link held for a run of exchanges that belong together (a poll), from its start to its
    // end: the link is busy for everyone else meanwhile, also between the run's exchanges.
    class Hold {
    public:
        explicit Hold(Link& link) : link_(link) { ++link_.holds_; }
        ~Hold() { --link_.holds_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Link& link_;
    };

    // The lock of an exchange, from its start to its end whatever road it leaves by: its wait
    // counts as running (Comm_ExchangeRunning), the link is busy, and its status is 9 ("Instrument
    // Busy") for whoever reads it meanwhile. A reset inside has already brought the count back
    // to 0.
    class Exchange {
    public:
        explicit Exchange(Link& link);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        Link& link_;
    };

    // The transport the next exchange uses: the one put in place of CommType's, else CommType's.
    LinkTransport* activeTransport();
    // The transport of a CommType (0 serial, 1 USB, 2 Ethernet), or nullptr for any other value:
    // the one place that knows which transport a CommType means (link/CommPorts.cpp, beside
    // the makers below).
    LinkTransport* transportFor(int16_t commType);
    // The transports of the link types, each made on first use over what the link is lent and
    // reading the link settings at each open.
    SerialTransport& serial();
    UsbTransport& usb();
    SocketTransport& socket();

    WindowTurns& turns() { return turns_; }
    LinkWatch& watch();

    // Whether the instrument answers, the one rule every window reads: off line while the link
    // is not on line or has dropped (see LinkLedger::dropped), not answering while it owes a
    // reply, else answering.
    LinkAnswering answering() const;
    // Each change of answering(), told once.
    AnsweringNews& answeringNews() { return *news_; }
    // Looks at answering() again and tells a change: at the end of every exchange, of every
    // connect (which tells its outcome only then) and of every turn of the watch, and when the
    // drop bound passes while the instrument owes a reply.
    void noteAnswering();

private:
    LinkState state_;
    LinkLedger ledger_;
    LinkInstallation lent_;
    LinkClock* clock_ = nullptr;
    WindowTurns turns_;
    int holds_ = 0;   // runs of exchanges holding the link (Hold); a reset keeps them
    std::unique_ptr<LinkWatch> watch_;
    std::unique_ptr<AnsweringNews> news_;
    LinkAnswering told_ = LinkAnswering::OffLine;
    std::unique_ptr<ClockTimer> dropTimer_;   // on the link's clock: the drop bound passing
    std::unique_ptr<SerialTransport> serial_;
    std::unique_ptr<UsbTransport> usb_;
    std::unique_ptr<SocketTransport> socket_;
};

// The link the Comm_* functions forward to: the one lent with LendLink, else one the program
// makes on first use.
Link& TheLink();
// Lends `link` to everything that uses the link (nullptr: back to the program's own). The link
// is not taken over; it must be given back before it goes.
void LendLink(Link* link);
