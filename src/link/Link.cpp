/*
 * Holds the link's state, bookkeeping, clock and lent parts together and draws from them one
 * answer: whether the instrument answers. An exchange is bracketed by an Exchange guard, whose end
 * calls noteAnswering(); that reads state and ledger, arms a timer for the moment the link would
 * drop, and signals only a changed answer. The free functions at the end look up TheLink() on each
 * call, so a link lent later takes effect at once, while holds and connections already made stay
 * with the earlier link.
 */
#include "link/Link.h"

#include "link/LinkWatch.h"
#include "link/transport/LinkTransport.h"
#include "link/transport/SerialTransport.h"
#include "link/transport/SocketTransport.h"
#include "link/transport/UsbTransport.h"

#include <algorithm>
#include <limits>

namespace {
Link* g_lent = nullptr;
}  // namespace

Link& TheLink() {
    if (g_lent) return *g_lent;
    static Link* own = new Link;   // lives for the whole run
    return *own;
}

void LendLink(Link* link) { g_lent = link; }

// ledger_ is initialised before clock_, so it takes the parameter; clock() would read a member not
// yet set.
Link::Link(LinkClock* clock)
    : ledger_(clock ? *clock : SteadyClock()), clock_(clock), news_(std::make_unique<AnsweringNews>()) {}

Link::~Link() = default;

void Link::useClock(LinkClock* clock) {
    // The watch's timer on the old clock goes while that clock still stands.
    watch_.reset();
    // A running ClockTimer cancels itself on its clock when destroyed, so this too must come
    // before the switch; noteAnswering() makes a new one when it is needed.
    dropTimer_.reset();
    clock_ = clock;
    ledger_ = LinkLedger(this->clock());
    noteAnswering();
}

void Link::reset() {
    state_ = LinkState{};
    ledger_ = LinkLedger(clock());
    noteAnswering();
}

Link::Exchange::Exchange(Link& link) : link_(link) {
    link_.state_.CommStatus = COMM_BUSY;
    link_.ledger_.enterWait();
}

// CommStatus is not put back here, and busy() stays true while it reads COMM_BUSY. The wait is
// counted off before the news goes out, since a listener may ask busy().
Link::Exchange::~Exchange() {
    link_.ledger_.leaveWait();
    link_.noteAnswering();
}

LinkTransport* Link::activeTransport() {
    if (LinkTransport* t = lent_.Override.data()) return t;
    return transportFor(CommSettings.CommType);
}

LinkWatch& Link::watch() {
    if (!watch_) watch_ = std::make_unique<LinkWatch>(*this);
    return *watch_;
}

LinkAnswering Link::answering() const {
    if (!state_.Online || ledger_.dropped(state_.ReplyTimeoutMs)) return LinkAnswering::OffLine;
    return ledger_.replyOwed() ? LinkAnswering::NotAnswering : LinkAnswering::Answering;
}

void Link::noteAnswering() {
    // A connect goes through states of its own (the identification taken before the firmware is
    // judged): it tells its outcome at its end.
    if (state_.Connecting) return;
    const LinkAnswering now = answering();
    // While the instrument owes a reply the link drops when the bound passes, exchange or none.
    const qint64 untilDrop = now == LinkAnswering::NotAnswering ? ledger_.msUntilDrop(state_.ReplyTimeoutMs) : -1;
    // With a time-out of 2000 ms and a reply owed for 4000 ms, the timer runs 6000 ms and calls
    // back here; answering() then gives OffLine and the timer stays stopped.
    if (untilDrop > 0) {
        if (!dropTimer_) {
            dropTimer_ = std::make_unique<ClockTimer>(clock(), [this] { noteAnswering(); });
            dropTimer_->setSingleShot(true);
        }
        dropTimer_->start(static_cast<int>(std::min<qint64>(untilDrop, std::numeric_limits<int>::max())));
    } else if (dropTimer_) {
        dropTimer_->stop();
    }
    if (now == told_) return;
    // Set before the signal, so a listener that leads back here finds nothing new to tell.
    told_ = now;
    emit news_->changed(now);
}

// ---- The forwards -----------------------------------------------------------------------------

LinkState& CommLink() { return TheLink().state(); }
LinkLedger& Ledger() { return TheLink().ledger(); }
LinkInstallation& Installed() { return TheLink().lent(); }
LinkClock& Clock() { return TheLink().clock(); }

void Comm_ResetLink() { TheLink().reset(); }
void Comm_UseClock(LinkClock* clock) { TheLink().useClock(clock); }
bool Comm_LinkBusy() { return TheLink().busy(); }

struct LinkHold::Held {
    Link::Hold hold;
};
LinkHold::LinkHold() : held_(new Held{Link::Hold(TheLink())}) {}
LinkHold::~LinkHold() { delete held_; }

void Comm_UseTransport(LinkTransport* transport) { Installed().Override = transport; }
LinkTransport* InstalledTransport() { return Installed().Override.data(); }
LinkTransport* Comm_ActiveTransport() { return TheLink().activeTransport(); }

LinkAnswering Comm_Answering() { return TheLink().answering(); }

QMetaObject::Connection Comm_WatchAnswering(QObject* context, std::function<void(LinkAnswering)> told) {
    return QObject::connect(&TheLink().answeringNews(), &AnsweringNews::changed, context, std::move(told));
}

QString Comm_AnsweringWords(LinkAnswering state) {
    switch (state) {
    case LinkAnswering::Answering: return CommLink().InstrumentID.trimmed();
    case LinkAnswering::NotAnswering: return QStringLiteral("Instrument Not Answering");
    case LinkAnswering::OffLine: break;
    }
    return QStringLiteral("Off Line");
}
