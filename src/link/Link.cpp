#include "link/Link.h"

#include "link/LinkWatch.h"
#include "link/transport/LinkTransport.h"
#include "link/transport/SerialTransport.h"
#include "link/transport/SocketTransport.h"
#include "link/transport/UsbTransport.h"

namespace {
Link* g_lent = nullptr;
}  // namespace

Link& TheLink() {
    if (g_lent) return *g_lent;
    static Link* own = new Link;   // lives for the whole run
    return *own;
}

void LendLink(Link* link) { g_lent = link; }

Link::Link(LinkClock* clock) : ledger_(clock ? *clock : SteadyClock()), clock_(clock) {}

Link::~Link() = default;

void Link::useClock(LinkClock* clock) {
    // The watch's timer on the old clock goes while that clock still stands.
    watch_.reset();
    clock_ = clock;
    ledger_ = LinkLedger(this->clock());
}

void Link::reset() {
    state_ = LinkState{};
    ledger_ = LinkLedger(clock());
}

Link::Exchange::Exchange(Link& link) : link_(link) {
    link_.state_.CommStatus = COMM_BUSY;
    link_.ledger_.enterWait();
}

Link::Exchange::~Exchange() { link_.ledger_.leaveWait(); }

LinkTransport* Link::activeTransport() {
    if (LinkTransport* t = lent_.Override.data()) return t;
    return transportFor(CommSettings.CommType);
}

LinkWatch& Link::watch() {
    if (!watch_) watch_ = std::make_unique<LinkWatch>(*this);
    return *watch_;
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
