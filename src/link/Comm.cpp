// The exchange: the link state, what the receiver's frames mean, Comm_SendCommand and its reply
// wait, the catching up after a lost reply, the batch bracket, the link's own probing while the
// instrument owes answers, and the program's end.
#include "link/Comm.h"

#include "link/CmdCommon.h"
#include "link/CommInternal.h"
#include "link/Link.h"
#include "link/LinkClock.h"
#include "link/LinkLedger.h"
#include "link/transport/LinkTransport.h"
#include "link/LinkWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <poll.h>

#include <algorithm>
#include <memory>
#include <utility>

uint64_t ExchangeInProgress() {
    return CommLink().CurrentCommand.isEmpty() ? 0 : Ledger().inProgress();
}

void NoteResend(uint64_t interrupted, const QString& command) { Ledger().noteResend(interrupted, command); }

QString OpText(LinkOp op) {
    switch (op) {
    case LinkOp::Probe:
    case LinkOp::Identify: return QStringLiteral("@");
    case LinkOp::Channels: return QStringLiteral("J");
    case LinkOp::BatchBegin: return QStringLiteral("XSTART");
    case LinkOp::BatchEnd: return QStringLiteral("XSTOP");
    case LinkOp::Command: break;
    }
    return QString();
}

// A typed "@" is the identification; the probes the link sends on its own come by name.
LinkOp OpOf(const QString& command) {
    for (const LinkOp op : {LinkOp::Identify, LinkOp::Channels, LinkOp::BatchBegin, LinkOp::BatchEnd})
        if (command == OpText(op)) return op;
    return LinkOp::Command;
}

int ProbeGapMs() { return std::max(1, CommLink().ReplyTimeoutMs / kProbeGapShare); }

int16_t Comm_StatusOfLetter(char letter) {
    switch (letter) {
    case 'A': return COMM_OK;
    case 'B': return COMM_NOT_READY;
    case 'C': return COMM_BAD_COMMAND;
    case 'D': return COMM_BAD_DATA;
    case 'E': return COMM_BAD_MODE;
    case 'F': return COMM_TX_CRC_ERROR;
    case 'G': return COMM_TOO_LONG;
    default: return COMM_BAD_DATA;
    }
}

// ---- What a frame means ---------------------------------------------------------------------

namespace {

int QuietMs() { return std::max(1, CommLink().ReplyTimeoutMs / kProbeQuietShare); }

// The awaited exchange's reply: its data, its status, and for an "A" reply to "@" the
// identification.
void TakeReply(char letter, const QString& data) {
    CommLink().Online = true;
    CommLink().ReplyText = data;
    CommLink().CommStatus = Comm_StatusOfLetter(letter);
    // Everything the instrument owed came before the probe's answer.
    if (Ledger().expects() == ReplyShape::Probe) Ledger().inStep();
    if (letter == 'A' && CommLink().LastFrame.size() >= 3 && CommLink().LastFrame.at(2) == QLatin1Char('@')) {
        CommLink().InstrumentID = CommLink().ReplyText;
        CommLink().HasCoDep = CommLink().InstrumentID.size() > 6 && CommLink().InstrumentID.at(6) == QLatin1Char('C');
    }
}

// A frame that ended, judged for the awaited exchange and, when it is that exchange's, taken.
void FinishFrame(FrameReceiver::Outcome outcome) {
    LinkLedger& ledger = Ledger();
    if (outcome == FrameReceiver::Outcome::Damaged) {
        // A damaged frame cannot be told apart from an earlier command's: the probe waits on.
        if (ledger.expects() != ReplyShape::Probe) CommLink().CommStatus = COMM_RX_CRC_ERROR;
        return;
    }
    ledger.heard();
    const char letter = CommLink().RxFrame.letter();
    const QString data = CommLink().RxFrame.data();
    if (!FitsShape(ledger.expects(), ledger.expectsFor(), CommLink().InstrumentID, letter, data)) {
        ledger.notTaken();
        // A parameter read that met another command's frame: the line is out of step. Its own
        // answer, when it comes at all, comes right behind (the instrument answers in order), so
        // the wait ends as a time-out after a short quiet rather than holding the caller for an
        // answer that the probe before the next command drops anyway.
        if (ledger.expects() == ReplyShape::Query || ledger.expects() == ReplyShape::Value) ledger.shortenWait(QuietMs());
        return;
    }
    // An identification while other probes are out: theirs come right after it.
    if (ledger.expects() == ReplyShape::Probe && !ledger.probeAnswered(data)) return;
    TakeReply(letter, data);
}

}  // namespace

void Comm_RxByte(uint8_t b) {
    const FrameReceiver::Outcome outcome = CommLink().RxFrame.take(b);
    if (outcome != FrameReceiver::Outcome::Pending) FinishFrame(outcome);
}

// ---- Exchange -------------------------------------------------------------------------------

namespace {

// While the program ends, nothing the user does may start anything new.
QEventLoop::ProcessEventsFlags WaitFlags() {
    return Ledger().shuttingDown() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

// Hands every byte the transport delivers to the receiver until `settled` holds (true) or the
// deadline passes (false), letting window events run meanwhile. Bytes the transport already holds are taken at once,
// without an event pass first; otherwise it sleeps until something happens (see
// WindowTurns::sleep) and looks again, so it never spins a core. Nothing that arrived is left
// when the deadline is looked at: a window event that ran past it (a message box held open) does
// not make an answer that came in time count as missing, and one last event pass lets the
// transport take in what reached the system but not yet the transport.
template <typename Settled>
bool WaitOnTransport(const ClockMark& deadline, Settled settled) {
    WindowTurns& turns = TheLink().turns();
    LinkClock& clock = Clock();
    // Hands the bytes to the receiver; true once the answer is decided (the rest of this read is left
    // over; the next send drops it).
    const auto feed = [&](const QByteArray& bytes) {
        // Only a frame that ends can settle the answer.
        return !CommLink().RxFrame.takeAll(bytes.constData(), bytes.constData() + bytes.size(),
                                         [&](FrameReceiver::Outcome outcome) {
                                             FinishFrame(outcome);
                                             return !settled();
                                         });
    };
    bool lastLook = false;
    // Window turns taken inside this wait. From the second on, the answer has been longer than a
    // turn in coming (a slow or silent instrument): the wait then sleeps in the event loop, which
    // wakes for the reply's bytes and for each window event as it comes, instead of looking at
    // the window every few milliseconds.
    int turnsTaken = 0;
    for (;;) {
        // A handler that ran meanwhile may have decided it (a connect sent the command again).
        if (settled()) return true;
        LinkTransport* t = Comm_ActiveTransport();
        qsizetype taken = 0;
        while (t && taken < kTakeAtOnce && t->hasInput()) {
            const QByteArray bytes = t->poll();
            if (bytes.isEmpty()) break;   // a read that failed: sleep rather than spin
            taken += bytes.size();
            if (feed(bytes)) return true;
        }
        if (lastLook) return false;
        const QEventLoop::ProcessEventsFlags flags = WaitFlags();
        const int fd = t ? t->descriptor() : -1;
        if (deadline.hasExpired()) {
            turns.eventPass(clock, flags);
            lastLook = true;
        } else if (taken >= kTakeAtOnce || turns.eventsDue()) {
            turns.eventPass(clock, flags);   // more is waiting, or the window's turn: no sleep
            ++turnsTaken;
        } else if (fd >= 0 && turnsTaken < 2 && clock.isSteady()) {
            // The transport's own descriptor: the reply's bytes end this sleep the moment they
            // arrive, with nothing else to wake for until the window's turn or the deadline.
            pollfd p{fd, POLLIN, 0};
            const qint64 untilDeadline = (std::max<qint64>(deadline.remainingNs(), 0) + 999999) / 1000000;
            const int ms = static_cast<int>(std::min(untilDeadline, turns.msUntilEventsDue()));
            if (::poll(&p, 1, ms) > 0) {
                const QByteArray bytes = (p.revents & POLLIN) ? t->takeNow() : QByteArray();
                // Nothing to read there (the connection ended or failed): the transport notices
                // it in the event loop, where the wait sleeps as for a transport without a
                // descriptor, so a descriptor that stays ready cannot spin this loop.
                if (bytes.isEmpty()) turns.sleep(clock, deadline, flags);
                else if (feed(bytes)) return true;
            }
        } else {
            turns.sleep(clock, deadline, flags);
        }
    }
}

bool AwaitReply() {
    return WaitOnTransport(Ledger().deadline(), [] { return CommLink().CommStatus != COMM_BUSY; });
}

// The probe's reply: whatever is not the identification is dropped. When earlier probes are out
// too, their identifications come first, back to back; after the first one a short quiet without
// another means the rest were lost, and the last one seen is taken. A line that keeps sending
// other frames meanwhile holds the probe no longer than the drop bound.
bool AwaitProbe() {
    LinkLedger& ledger = Ledger();
    ledger.unseeProbe();
    if (!WaitOnTransport(ledger.deadline(),
                         [] { return CommLink().CommStatus != COMM_BUSY || Ledger().probeSeen(); }))
        return false;
    const ClockMark bound = ClockMark::in(Clock(), static_cast<qint64>(kDropAfterTimeouts) * CommLink().ReplyTimeoutMs);
    while (CommLink().CommStatus == COMM_BUSY) {
        const uint64_t seen = Ledger().framesReceived();
        const ClockMark quiet = ClockMark::in(Clock(), QuietMs());
        if (bound.hasExpired() ||
            !WaitOnTransport(quiet, [seen] {
                return CommLink().CommStatus != COMM_BUSY || Ledger().framesReceived() != seen;
            }))
            TakeReply('A', Ledger().probeID());
    }
    return true;
}

void KeepWatch();

// How long a probe waits: `wantedMs`, but never past the drop bound, so a link drops when the
// instrument has owed answers for the bound, whichever wait (a poll's, a batch's, a connect's)
// runs then and whatever the transport. Once the link has dropped, a tenth of a time-out: a dead
// link costs no time-out per probe.
int ProbeWaitMs(int wantedMs) {
    const int timeout = CommLink().ReplyTimeoutMs;
    if (Ledger().dropped(timeout)) return QuietMs();
    const qint64 left = Ledger().msUntilDrop(timeout);  // -1: nothing owed, the whole bound ahead
    return static_cast<int>(left < 0 ? std::max(1, wantedMs) : std::clamp<qint64>(left, 1, std::max(1, wantedMs)));
}

// One frame out and its reply in, under the lock its caller has taken; its wait lasts more than
// waitMs. `command` is the text of `op`, or the command's own text for a Command.
QString RunExchange(LinkOp op, const QString& command, ReplyShape shape, int waitMs) {
    LinkLedger& ledger = Ledger();
    // Its wait lasts while the status is 9, also after a probe before it left its own outcome.
    CommLink().CommStatus = COMM_BUSY;
    CommLink().CurrentCommand = command;
    CommLink().CurrentOp = op;
    const LinkLedger::Turn turn = ledger.begin(command, shape);
    const QByteArray frame = Comm_BuildFrame(command, CommSettings.CheckSum > 0);
    CommLink().LastFrame = BytesToText(frame);
    CommLink().ReplyText.clear();
    const uint64_t droppedBefore = ledger.framesDropped();
    const bool owedBefore = ledger.replyOwed();
    // Nothing from an earlier exchange may be taken as this one's answer: a half-received frame
    // and every byte waiting on the transport are dropped before the frame goes out.
    CommLink().RxFrame.restart();
    ledger.arm(waitMs);
    bool sent = false;
    if (LinkTransport* t = Comm_ActiveTransport()) {
        t->discardInput();
        sent = t->send(frame);
    }
    const bool probe = shape == ReplyShape::Probe;
    if (probe) ledger.probeSent(sent);
    if (sent && op == LinkOp::BatchBegin) ledger.batchStarted(CurrentLine());
    QString reply;
    if (probe) {
        if (!AwaitProbe()) CommLink().CommStatus = COMM_TIMEOUT;
        if (CommLink().CommStatus == COMM_OK) reply = CommLink().ReplyText.trimmed();
    } else {
        reply = Comm_GetReply();
    }
    const bool timedOut = CommLink().CommStatus == COMM_TIMEOUT;   // this exchange's own wait
    if (!Ledger().outcomeIsMine(turn)) {
        // A connect ran during this wait and did not send this command again (it went off line,
        // or the command was "@"): the reply and outcome left are the connect's own. Taking them
        // would hand the identification or the channel count to this command's caller as its
        // answer, with status 0 when the firmware was refused.
        if (CommLink().CommStatus == COMM_OK || CommLink().CommStatus == COMM_BAD_DATA) CommLink().CommStatus = COMM_TIMEOUT;
        reply.clear();
    }
    LinkLedger& after = Ledger();   // a reset during the wait put a fresh one in place
    after.end(turn);
    const int16_t status = CommLink().CommStatus;
    if (timedOut) {
        // Its answer may still come, ahead of the next command's.
        if (sent) after.oweReply(CurrentLine());
    } else if (!probe && after.framesDropped() != droppedBefore) {
        // A frame came that was not this command's: the link is not sure whose the next one is.
        after.oweReply(CurrentLine());
    }
    if (op == LinkOp::BatchEnd)
        after.stopExchanged(status != COMM_TIMEOUT && status != COMM_BUSY && status != COMM_IDENTIFYING,
                            sent && timedOut && !owedBefore);
    CommLink().CurrentCommand.clear();
    CommLink().CurrentOp = LinkOp::Command;
    KeepWatch();
    return reply;
}

// One of the link's own operations, sent from inside the link.
QString RunExchange(LinkOp op, ReplyShape shape, int waitMs) { return RunExchange(op, OpText(op), shape, waitMs); }

// Probes until the link knows that the next frame to come answers the next command; true when it
// does. Outside a batch one probe and its reply time-out. Inside one (patient) a probe every
// half time-out, until the instrument answers or the link drops: a reply late by seconds costs
// its own item, never the transfer. Once the link has dropped, a probe goes out only when none
// did within the half time-out, and waits a tenth of one: a dead link costs no time-out per
// command, and the link's own probing brings it back.
bool ProbeUntilInStep(bool patient) {
    LinkLedger& ledger = Ledger();
    const int timeout = CommLink().ReplyTimeoutMs;
    if (ledger.dropped(timeout)) {
        if (ledger.probeDue(timeout)) RunExchange(LinkOp::Probe, ReplyShape::Probe, ProbeWaitMs(timeout));
        return !Ledger().replyOwed();
    }
    if (!patient) {
        RunExchange(LinkOp::Probe, ReplyShape::Probe, ProbeWaitMs(timeout));
        return !Ledger().replyOwed();
    }
    while (Ledger().replyOwed() && !Ledger().dropped(timeout) && !Ledger().shuttingDown())
        RunExchange(LinkOp::Probe, ReplyShape::Probe, ProbeWaitMs(ProbeGapMs()));
    return !Ledger().replyOwed();
}

// Before a command goes out: the link must know that the next frame to come answers it, and a
// batch that a dropped link left open is closed first. False (the command stays unsent, status
// 1, or 9 when the program began to end meanwhile) when the instrument does not answer.
bool CatchUp(LinkOp op) {
    const auto ending = [] {
        if (!Ledger().shuttingDown()) return false;
        CommLink().CommStatus = COMM_BUSY;   // the program is ending: this command stays unsent
        return true;
    };
    if (Ledger().replyOwed() && op != LinkOp::Probe && op != LinkOp::Identify) {
        ProbeUntilInStep(Ledger().batchOpen());
        if (ending()) return false;
        if (Ledger().replyOwed()) {
            CommLink().CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    if (Ledger().stopOwed() && !Ledger().replyOwed() && op != LinkOp::BatchEnd) {
        RunExchange(LinkOp::BatchEnd, ReplyShape::Any, CommLink().ReplyTimeoutMs);
        if (ending()) return false;
        if (Ledger().stopOwed()) {
            if (CommLink().CommStatus == COMM_BUSY) CommLink().CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    CommLink().CommStatus = COMM_BUSY;   // a connect the user started meanwhile left its own outcome
    return true;
}

ReplyShape ShapeOf(LinkOp op, ReplyShape asked = ReplyShape::Any) {
    if (op == LinkOp::Probe) return ReplyShape::Probe;
    if (op == LinkOp::Identify) return Ledger().replyOwed() ? ReplyShape::Probe : ReplyShape::Identification;
    if (op == LinkOp::Channels) return ReplyShape::Channels;
    return asked == ReplyShape::Query || asked == ReplyShape::Value ? asked : ReplyShape::Any;
}

// ---- The link's own probing -----------------------------------------------------------------

// After every exchange: while a batch holds the instrument and something is owed, the link
// watches on its own (link/LinkWatch.h).
void KeepWatch() { TheLink().watch().keep(); }

// Comm_SendCommand of `command`, the text of `op` (or the command's own text for a Command).
QString SendExchange(LinkOp op, const QString& command, ReplyShape shape) {
    if (CommLink().CommStatus == COMM_BUSY) return QString();   // another exchange waits for its reply
    if (Ledger().shuttingDown() && !Ledger().shutdownSend()) {
        // The program is ending: nothing more goes to the instrument.
        CommLink().CommStatus = COMM_BUSY;
        return QString();
    }
    switch (Comm_CheckCommandText(command)) {
    case FrameProblem::TooLong:
        CommLink().CommStatus = COMM_TOO_LONG;
        return QString();
    case FrameProblem::BadCharacter:
        CommLink().CommStatus = COMM_BAD_COMMAND;
        return QString();
    case FrameProblem::None:
        break;
    }
    const Link::Exchange running(TheLink());
    NoteLine();
    if (!Ledger().shuttingDown() && !CatchUp(op)) return QString();
    const ReplyShape expected = ShapeOf(op, shape);
    const int timeout = CommLink().ReplyTimeoutMs;
    return RunExchange(op, command, expected, expected == ReplyShape::Probe ? ProbeWaitMs(timeout) : timeout);
}

}  // namespace

QString SendOperation(LinkOp op) { return SendExchange(op, OpText(op), ReplyShape::Any); }

QString Comm_SendCommand(const QString& command) { return Comm_SendCommand(command, ReplyShape::Any); }

QString Comm_SendCommand(const QString& command, ReplyShape shape) {
    return SendExchange(OpOf(command), command, shape);
}

QString Comm_GetReply() {
    if (!AwaitReply()) CommLink().CommStatus = COMM_TIMEOUT;
    if (CommLink().CommStatus == COMM_OK || CommLink().CommStatus == COMM_BAD_DATA) return CommLink().ReplyText.trimmed();
    return QString();
}

bool Comm_ExchangeRunning() { return Ledger().waitsRunning() > 0; }

bool Comm_ReplyOwed() { return Ledger().replyOwed(); }

// ---- Batches --------------------------------------------------------------------------------

int16_t Comm_BeginBatch() {
    // A busy link refuses the batch: its "XSTART" does not go out, and the status stays the
    // exchange's that holds the link.
    if (TheLink().busy()) return COMM_BUSY;
    SendOperation(LinkOp::BatchBegin);
    return CommLink().CommStatus;
}

int16_t Comm_EndBatch() {
    NoteLine();
    if (!Ledger().batchOpen()) return CommLink().CommStatus;   // no "XSTART" went out: nothing to close
    SendOperation(LinkOp::BatchEnd);
    // Not sent (the instrument did not answer the probes, or another exchange held the link):
    // owed all the same.
    Ledger().oweStop();
    KeepWatch();
    return CommLink().CommStatus;
}

bool Comm_BatchDropped() {
    NoteLine();
    if (!Ledger().replyOwed() && !Ledger().stopOwed()) return false;
    // While the link is busy (inside another exchange's wait) nothing can be asked: taken as
    // dropped, the safe side.
    if (TheLink().busy() || Ledger().shuttingDown()) return true;
    {
        const Link::Exchange running(TheLink());
        if (Ledger().replyOwed()) ProbeUntilInStep(true);
        if (!Ledger().replyOwed() && Ledger().stopOwed() && !Ledger().shuttingDown())
            RunExchange(LinkOp::BatchEnd, ReplyShape::Any, CommLink().ReplyTimeoutMs);
    }
    if (CommLink().CommStatus == COMM_BUSY) CommLink().CommStatus = COMM_TIMEOUT;
    if (Ledger().replyOwed()) {
        // Dropped inside the batch: nothing more goes into it, and its "XSTOP" is owed from now
        // on, so the link sends it as soon as the instrument answers again, also while the
        // transfer's message waits for the user.
        Ledger().oweStop();
        KeepWatch();
    }
    return Ledger().replyOwed() || Ledger().stopOwed();
}

void Comm_Shutdown() {
    if (Ledger().shuttingDown()) return;
    Ledger().beginShutdown();
    // The exchange whose reply is awaited (somewhere below on the stack) is finished here: the
    // wait it runs in may never get control back before the program ends.
    if (CommLink().CommStatus == COMM_BUSY && ExchangeInProgress() != 0) {
        const bool stop = CommLink().CurrentOp == LinkOp::BatchEnd;
        if (!AwaitReply()) CommLink().CommStatus = COMM_TIMEOUT;
        // An answered "XSTOP" has closed its batch, whether or not its own exchange gets control
        // back to say so: the batch gets no second one.
        else if (stop) Ledger().stopExchanged(true, false);
    }
    // A lock held between the probe and its command, or while a connect opens the transport, is
    // let go.
    if (CommLink().CommStatus == COMM_BUSY || CommLink().CommStatus == COMM_IDENTIFYING) CommLink().CommStatus = COMM_TIMEOUT;
    NoteLine();
    if (Ledger().batchOpen()) {
        // The instrument is not left locked by a batch that the end cut short.
        Ledger().allowShutdownSend(true);
        SendOperation(LinkOp::BatchEnd);
        Ledger().allowShutdownSend(false);
    }
}

// ---- Keeping replies to their commands ------------------------------------------------------

QString CurrentLine() {
    const LinkTransport* transport = Comm_ActiveTransport();
    return transport ? transport->lineName() : QString();
}

void ForgetOwedReplies() { Ledger().forgetOwed(); }

void NoteLine() { Ledger().onLine(CurrentLine()); }

bool LinkDropped() { return Ledger().dropped(CommLink().ReplyTimeoutMs); }

// ---- Status and state accessors -------------------------------------------------------------

int16_t Comm_GetStatus() { return CommLink().CommStatus; }

// A wait on the stack looks at the status again as soon as the handler that set it returns.
void Comm_SetStatus(int16_t code) { CommLink().CommStatus = code; }

QString Comm_ErrorText(int code) {
    switch (code) {
    case 0: return QString();
    case 1: return QStringLiteral("Timeout");
    case 2: return QStringLiteral("No Data");
    case 3: return QStringLiteral("Not Ready");
    case 4: return QStringLiteral("Bad Command");
    case 5: return QStringLiteral("Bad Data");
    case 6: return QStringLiteral("Bad Mode");
    case 7: return QStringLiteral("Receive CRC Error");
    case 8: return QStringLiteral("Port Not Ready");
    case 9: return QStringLiteral("Instrument Busy");
    case 11: return QStringLiteral("Transmit CRC Error");
    case 12: return QStringLiteral("Message Too Long");
    case 95: return QStringLiteral("4 Channels Required");
    case 96: return QStringLiteral("CoDep Required");
    case CMD_REFUSED:
    case CMD_NO_FIELD:
    case CMD_TOO_WIDE: return QStringLiteral("Bad Data");
    default: return QStringLiteral("Unknown Error");
    }
}

bool Comm_IsOnline() { return CommLink().Online; }
QString Comm_GetID() { return CommLink().InstrumentID; }
int16_t Comm_GetChannels() { return CommLink().NumChannels; }
bool Comm_HasCoDep() { return CommLink().HasCoDep; }
