#include "link/LinkWatch.h"

#include "link/CommInternal.h"
#include "link/Link.h"
#include "link/transport/LinkTransport.h"

LinkWatch::~LinkWatch() = default;

bool LinkWatch::watched() const {
    const LinkLedger& ledger = link_.ledger();
    return ledger.batchOpen() && (ledger.replyOwed() || ledger.stopOwed());
}

void LinkWatch::keep() {
    if (!watched()) return;
    const int gap = ProbeGapMs();
    if (!timer_) timer_ = std::make_unique<ClockTimer>(link_.clock(), [this] { turn(); });
    if (timer_->isActive() && timer_->interval() == gap) return;
    timer_->start(gap);
}

void LinkWatch::turn() {
    // What the turn took in may be the instrument answering again.
    struct Told {
        Link& link;
        ~Told() { link.noteAnswering(); }
    } told{link_};
    LinkLedger& ledger = link_.ledger();
    LinkState& state = link_.state();
    // An exchange, a connect or a probe of a waiting exchange runs: it takes care.
    const bool busy = link_.busy();
    // The line changed meanwhile: what was owed on the old one is not this one's.
    if (!busy) NoteLine();
    if (!watched() || !state.Online || ledger.shuttingDown()) {
        timer_->stop();   // woken again by the next exchange that leaves something owed
        return;
    }
    if (busy) return;
    LinkTransport* t = link_.activeTransport();
    if (!t) return;
    if (ledger.replyOwed()) {
        const uint64_t before = ledger.framesReceived();
        const bool last = takeAnswers(*t);
        // The answer of the last probe out, or an identification and nothing since the turn
        // before (the others were lost): everything owed has come.
        if (last || (ledger.probeSeen() && ledger.framesReceived() == before && quietAfterSeen_)) {
            ledger.inStep();
        } else {
            // An identification with probes still out: the instrument answers, the others'
            // answers come next; no probe more meanwhile.
            quietAfterSeen_ = ledger.probeSeen();
            if (!ledger.probeSeen() && ledger.probeDue(state.ReplyTimeoutMs))
                ledger.probeSent(t->send(Comm_BuildFrame(OpText(LinkOp::Probe), CommSettings.CheckSum > 0)));
        }
    }
    if (!ledger.replyOwed()) {
        quietAfterSeen_ = false;
        if (ledger.stopOwed()) {
            const int16_t status = state.CommStatus;
            SendOperation(LinkOp::BatchEnd);
            if (!link_.ledger().shuttingDown()) link_.state().CommStatus = status;
        }
    }
}

bool LinkWatch::takeAnswers(LinkTransport& t) {
    LinkLedger& ledger = link_.ledger();
    LinkState& state = link_.state();
    bool last = false;
    qsizetype taken = 0;
    while (taken < kTakeAtOnce && t.hasInput()) {
        const QByteArray bytes = t.poll();
        if (bytes.isEmpty()) break;
        taken += bytes.size();
        state.RxFrame.takeAll(bytes.constData(), bytes.constData() + bytes.size(), [&](FrameReceiver::Outcome outcome) {
            if (outcome != FrameReceiver::Outcome::Good) return true;
            ledger.heard();
            state.Online = true;
            const QString data = state.RxFrame.data();
            if (state.RxFrame.letter() == 'A' && IsProbeAnswer(data, state.InstrumentID)) {
                if (ledger.probeAnswered(data)) last = true;
            } else {
                ledger.notTaken();
            }
            return true;
        });
    }
    return last;
}
