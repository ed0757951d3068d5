// The exchange: the link state, what the receiver's frames mean, Comm_SendCommand and its reply
// wait, the catching up after a lost reply, the batch bracket, the link's own probing while the
// instrument owes answers, and the program's end.
#include "link/Comm.h"

#include "link/CmdCommon.h"
#include "link/CommInternal.h"
#include "link/LinkClock.h"
#include "link/LinkLedger.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <poll.h>

#include <algorithm>
#include <memory>
#include <utility>

LinkState CommLink;

uint64_t ExchangeInProgress() {
    return CommLink.CurrentCommand.isEmpty() ? 0 : Ledger().inProgress();
}

void NoteResend(uint64_t interrupted, const QString& command) { Ledger().noteResend(interrupted, command); }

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

int QuietMs() { return std::max(1, CommLink.ReplyTimeoutMs / kProbeQuietShare); }
int ProbeGapMs() { return std::max(1, CommLink.ReplyTimeoutMs / kProbeGapShare); }

// The awaited exchange's reply: its data, its status, and for an "A" reply to "@" the
// identification.
void TakeReply(char letter, const QString& data) {
    CommLink.Online = true;
    CommLink.ReplyText = data;
    CommLink.CommStatus = Comm_StatusOfLetter(letter);
    // Everything the instrument owed came before the probe's answer.
    if (Ledger().expects() == ReplyShape::Probe) Ledger().inStep();
    if (letter == 'A' && CommLink.LastFrame.size() >= 3 && CommLink.LastFrame.at(2) == QLatin1Char('@')) {
        CommLink.InstrumentID = CommLink.ReplyText;
        CommLink.HasCoDep = CommLink.InstrumentID.size() > 6 && CommLink.InstrumentID.at(6) == QLatin1Char('C');
    }
}

// A frame that ended, judged for the awaited exchange and, when it is that exchange's, taken.
void FinishFrame(FrameReceiver::Outcome outcome) {
    LinkLedger& ledger = Ledger();
    if (outcome == FrameReceiver::Outcome::Damaged) {
        // A damaged frame cannot be told apart from an earlier command's: the probe waits on.
        if (ledger.expects() != ReplyShape::Probe) CommLink.CommStatus = COMM_RX_CRC_ERROR;
        return;
    }
    ledger.heard();
    const char letter = CommLink.RxFrame.letter();
    const QString data = CommLink.RxFrame.data();
    if (!FitsShape(ledger.expects(), ledger.expectsFor(), CommLink.InstrumentID, letter, data)) {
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
    const FrameReceiver::Outcome outcome = CommLink.RxFrame.take(b);
    if (outcome != FrameReceiver::Outcome::Pending) FinishFrame(outcome);
}

// ---- Exchange -------------------------------------------------------------------------------

void Comm_UseTransport(LinkTransport* transport) {
    Installed().Override = transport;
}

LinkTransport* InstalledTransport() {
    return Installed().Override.data();
}

LinkTransport* Comm_ActiveTransport() {
    if (LinkTransport* t = Installed().Override.data()) return t;
    return TransportForCommType(CommSettings.CommType);
}

namespace {

// An exchange counts as running from its lock to its end, whatever road it leaves by. A link
// reset inside the wait has already brought the count back to 0.
struct RunningExchange {
    RunningExchange() { Ledger().enterWait(); }
    ~RunningExchange() { Ledger().leaveWait(); }
    RunningExchange(const RunningExchange&) = delete;
    RunningExchange& operator=(const RunningExchange&) = delete;
};

// At most this many bytes are taken in one go, so a flood of noise cannot hold the wait.
constexpr qsizetype kTakeAtOnce = 4096;
// Window events run at least this often inside waits, also when every reply is already there
// when its wait begins (an instrument that answers within the send).
constexpr qint64 kEventGapMs = 10;

// When window events last ran inside a reply wait, kept for the whole run and shared by nested
// waits: the window's turn comes at least every kEventGapMs of real time, whatever clock the
// link goes by. It belongs to the waits on the call stack, not to the link state, so a link
// reset while a wait runs leaves it alone.
class WindowTurns {
public:
    static WindowTurns& instance() {
        static WindowTurns* turns = new WindowTurns;   // lives for the whole run
        return *turns;
    }

    // Sleeps until at least one event has been handled: bytes that arrived (their notifier), a
    // window event, a timer of the program (also one in which another exchange ran and ended),
    // or the deadline on the link's clock. Never returns at once without something to handle,
    // so it does not spin.
    void sleep(const ClockMark& deadline, QEventLoop::ProcessEventsFlags flags) {
        Clock().sleep(deadline.ns(), flags);
        sinceEvents_.start();
    }

    // Runs the events that are pending, without sleeping.
    void eventPass(QEventLoop::ProcessEventsFlags flags) {
        Clock().eventPass(flags);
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
    WindowTurns() { sinceEvents_.start(); }
    QElapsedTimer sinceEvents_;
};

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
    WindowTurns& clock = WindowTurns::instance();
    // Hands the bytes to the receiver; true once the answer is decided (the rest of this read is left
    // over; the next send drops it).
    const auto feed = [&](const QByteArray& bytes) {
        // Only a frame that ends can settle the answer.
        return !CommLink.RxFrame.takeAll(bytes.constData(), bytes.constData() + bytes.size(),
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
    int turns = 0;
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
            clock.eventPass(flags);
            lastLook = true;
        } else if (taken >= kTakeAtOnce || clock.eventsDue()) {
            clock.eventPass(flags);   // more is waiting, or the window's turn: no sleep
            ++turns;
        } else if (fd >= 0 && turns < 2 && Clock().isSteady()) {
            // The transport's own descriptor: the reply's bytes end this sleep the moment they
            // arrive, with nothing else to wake for until the window's turn or the deadline.
            pollfd p{fd, POLLIN, 0};
            const qint64 untilDeadline = (std::max<qint64>(deadline.remainingNs(), 0) + 999999) / 1000000;
            const int ms = static_cast<int>(std::min(untilDeadline, clock.msUntilEventsDue()));
            if (::poll(&p, 1, ms) > 0) {
                const QByteArray bytes = (p.revents & POLLIN) ? t->takeNow() : QByteArray();
                // Nothing to read there (the connection ended or failed): the transport notices
                // it in the event loop, where the wait sleeps as for a transport without a
                // descriptor, so a descriptor that stays ready cannot spin this loop.
                if (bytes.isEmpty()) clock.sleep(deadline, flags);
                else if (feed(bytes)) return true;
            }
        } else {
            clock.sleep(deadline, flags);
        }
    }
}

bool AwaitReply() {
    return WaitOnTransport(Ledger().deadline(), [] { return CommLink.CommStatus != COMM_BUSY; });
}

// The probe's reply: whatever is not the identification is dropped. When earlier probes are out
// too, their identifications come first, back to back; after the first one a short quiet without
// another means the rest were lost, and the last one seen is taken. A line that keeps sending
// other frames meanwhile holds the probe no longer than the drop bound.
bool AwaitProbe() {
    LinkLedger& ledger = Ledger();
    ledger.unseeProbe();
    if (!WaitOnTransport(ledger.deadline(),
                         [] { return CommLink.CommStatus != COMM_BUSY || Ledger().probeSeen(); }))
        return false;
    const ClockMark bound = ClockMark::in(Clock(), static_cast<qint64>(kDropAfterTimeouts) * CommLink.ReplyTimeoutMs);
    while (CommLink.CommStatus == COMM_BUSY) {
        const uint64_t seen = Ledger().framesReceived();
        const ClockMark quiet = ClockMark::in(Clock(), QuietMs());
        if (bound.hasExpired() ||
            !WaitOnTransport(quiet, [seen] {
                return CommLink.CommStatus != COMM_BUSY || Ledger().framesReceived() != seen;
            }))
            TakeReply('A', Ledger().probeID());
    }
    return true;
}

void KeepWatch();

// One frame out and its reply in, under the lock its caller has taken; its wait lasts more than
// waitMs.
QString RunExchange(const QString& command, ReplyShape shape, int waitMs) {
    LinkLedger& ledger = Ledger();
    // Its wait lasts while the status is 9, also after a probe before it left its own outcome.
    CommLink.CommStatus = COMM_BUSY;
    CommLink.CurrentCommand = command;
    const LinkLedger::Turn turn = ledger.begin(command, shape);
    const QByteArray frame = Comm_BuildFrame(command, CommSettings.CheckSum > 0);
    CommLink.LastFrame = BytesToText(frame);
    CommLink.ReplyText.clear();
    const uint64_t droppedBefore = ledger.framesDropped();
    const bool owedBefore = ledger.replyOwed();
    // Nothing from an earlier exchange may be taken as this one's answer: a half-received frame
    // and every byte waiting on the transport are dropped before the frame goes out.
    CommLink.RxFrame.restart();
    ledger.arm(waitMs);
    bool sent = false;
    if (LinkTransport* t = Comm_ActiveTransport()) {
        t->discardInput();
        sent = t->send(frame);
    }
    const bool probe = shape == ReplyShape::Probe;
    if (probe) ledger.probeSent(sent);
    if (sent && command == QLatin1String("XSTART")) ledger.batchStarted();
    QString reply;
    if (probe) {
        if (!AwaitProbe()) CommLink.CommStatus = COMM_TIMEOUT;
        if (CommLink.CommStatus == COMM_OK) reply = CommLink.ReplyText.trimmed();
    } else {
        reply = Comm_GetReply();
    }
    const bool timedOut = CommLink.CommStatus == COMM_TIMEOUT;   // this exchange's own wait
    if (!Ledger().outcomeIsMine(turn)) {
        // A connect ran during this wait and did not send this command again (it went off line,
        // or the command was "@"): the reply and outcome left are the connect's own. Taking them
        // would hand the identification or the channel count to this command's caller as its
        // answer, with status 0 when the firmware was refused.
        if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) CommLink.CommStatus = COMM_TIMEOUT;
        reply.clear();
    }
    LinkLedger& after = Ledger();   // a reset during the wait put a fresh one in place
    after.end(turn);
    const int16_t status = CommLink.CommStatus;
    if (timedOut) {
        // Its answer may still come, ahead of the next command's.
        if (sent) after.oweReply(CurrentLine());
    } else if (!probe && after.framesDropped() != droppedBefore) {
        // A frame came that was not this command's: the link is not sure whose the next one is.
        after.oweReply(CurrentLine());
    }
    if (command == QLatin1String("XSTOP"))
        after.stopExchanged(status != COMM_TIMEOUT && status != COMM_BUSY && status != COMM_IDENTIFYING,
                            sent && timedOut && !owedBefore);
    CommLink.CurrentCommand.clear();
    KeepWatch();
    return reply;
}

// Probes until the link knows that the next frame to come answers the next command; true when it
// does. Outside a batch one probe and its reply time-out. Inside one (patient) a probe every
// half time-out, until the instrument answers or the link drops: a reply late by seconds costs
// its own item, never the transfer. Once the link has dropped, a probe goes out only when none
// did within the half time-out, and waits a tenth of one: a dead link costs no time-out per
// command, and the link's own probing brings it back.
bool ProbeUntilInStep(bool patient) {
    LinkLedger& ledger = Ledger();
    const int timeout = CommLink.ReplyTimeoutMs;
    if (ledger.dropped(timeout)) {
        if (ledger.probeDue(timeout)) RunExchange(QStringLiteral("@"), ReplyShape::Probe, QuietMs());
        return !Ledger().replyOwed();
    }
    if (!patient) {
        RunExchange(QStringLiteral("@"), ReplyShape::Probe, timeout);
        return !Ledger().replyOwed();
    }
    while (Ledger().replyOwed() && !Ledger().dropped(timeout) && !Ledger().shuttingDown())
        RunExchange(QStringLiteral("@"), ReplyShape::Probe, ProbeGapMs());
    return !Ledger().replyOwed();
}

// Before a command goes out: the link must know that the next frame to come answers it, and a
// batch that a dropped link left open is closed first. False (the command stays unsent, status
// 1, or 9 when the program began to end meanwhile) when the instrument does not answer.
bool CatchUp(const QString& command) {
    const auto ending = [] {
        if (!Ledger().shuttingDown()) return false;
        CommLink.CommStatus = COMM_BUSY;   // the program is ending: this command stays unsent
        return true;
    };
    if (Ledger().replyOwed() && command != QLatin1String("@")) {
        ProbeUntilInStep(Ledger().batchOpen());
        if (ending()) return false;
        if (Ledger().replyOwed()) {
            CommLink.CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    if (Ledger().stopOwed() && !Ledger().replyOwed() && command != QLatin1String("XSTOP")) {
        RunExchange(QStringLiteral("XSTOP"), ReplyShape::Any, CommLink.ReplyTimeoutMs);
        if (ending()) return false;
        if (Ledger().stopOwed()) {
            if (CommLink.CommStatus == COMM_BUSY) CommLink.CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    CommLink.CommStatus = COMM_BUSY;   // a connect the user started meanwhile left its own outcome
    return true;
}

ReplyShape ShapeOf(const QString& command, ReplyShape asked = ReplyShape::Any) {
    if (command == QLatin1String("@")) return Ledger().replyOwed() ? ReplyShape::Probe : ReplyShape::Identification;
    if (command == QLatin1String("J")) return ReplyShape::Channels;
    return asked == ReplyShape::Query || asked == ReplyShape::Value ? asked : ReplyShape::Any;
}

// ---- The link's own probing -----------------------------------------------------------------

// What the link watches on its own: a batch that holds the instrument while a reply or its
// "XSTOP" is owed.
bool Watched() { return Ledger().batchOpen() && (Ledger().replyOwed() || Ledger().stopOwed()); }

// While a batch holds the instrument and a reply or its "XSTOP" is owed, and no exchange runs, the
// link finds out on its own when the instrument answers again: every half time-out it takes what has
// arrived, as the probes' answers, and sends the next probe; once everything owed has come, an
// "XSTOP" still owed goes out. It never waits for a probe's answer itself (that is taken at the
// next turn), so no window is held and no exchange refused meanwhile; only the owed "XSTOP" is an
// exchange, answered at once by an instrument that has just answered a probe. It leaves the link
// status as it found it. Made once for the whole run, like the reply wait's clock: it belongs to
// no link state, and a reset leaves it without anything owed.
class LinkWatch {
public:
    static LinkWatch& instance() {
        static LinkWatch* watch = new LinkWatch;   // lives for the whole run
        return *watch;
    }

    void wake() {
        const int gap = ProbeGapMs();
        // Its turns come on the link's clock; a test that gives the link another clock gets a
        // timer on that one.
        if (!timer_ || &timer_->clock() != &Clock()) timer_ = std::make_unique<ClockTimer>(Clock(), [this] { turn(); });
        if (timer_->isActive() && timer_->interval() == gap) return;
        timer_->start(gap);
    }

    // The link goes by another clock from now on: the timer on the old one goes while that
    // clock still stands.
    void forgetClock() { timer_.reset(); }

private:
    LinkWatch() = default;

    void turn() {
        LinkLedger& ledger = Ledger();
        if (!Watched() || !CommLink.Online || ledger.shuttingDown()) {
            timer_->stop();   // woken again by the next exchange that leaves something owed
            return;
        }
        // An exchange, a connect or a probe of a waiting exchange runs: it takes care.
        if (ledger.waitsRunning() > 0 || CommLink.Connecting || CommLink.CommStatus == COMM_BUSY ||
            CommLink.CommStatus == COMM_IDENTIFYING)
            return;
        LinkTransport* t = Comm_ActiveTransport();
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
                if (!ledger.probeSeen() && ledger.probeDue(CommLink.ReplyTimeoutMs))
                    ledger.probeSent(t->send(Comm_BuildFrame(QStringLiteral("@"), CommSettings.CheckSum > 0)));
            }
        }
        if (!ledger.replyOwed()) {
            quietAfterSeen_ = false;
            if (ledger.stopOwed()) {
                const int16_t status = CommLink.CommStatus;
                Comm_SendCommand(QStringLiteral("XSTOP"));
                if (!Ledger().shuttingDown()) CommLink.CommStatus = status;
            }
        }
    }

    // What has arrived since the last turn, judged as the probes' answers; true when the answer
    // of the last probe out came.
    static bool takeAnswers(LinkTransport& t) {
        LinkLedger& ledger = Ledger();
        bool last = false;
        qsizetype taken = 0;
        while (taken < kTakeAtOnce && t.hasInput()) {
            const QByteArray bytes = t.poll();
            if (bytes.isEmpty()) break;
            taken += bytes.size();
            CommLink.RxFrame.takeAll(bytes.constData(), bytes.constData() + bytes.size(), [&](FrameReceiver::Outcome outcome) {
                if (outcome != FrameReceiver::Outcome::Good) return true;
                ledger.heard();
                CommLink.Online = true;
                const QString data = CommLink.RxFrame.data();
                if (CommLink.RxFrame.letter() == 'A' && IsProbeAnswer(data, CommLink.InstrumentID)) {
                    if (ledger.probeAnswered(data)) last = true;
                } else {
                    ledger.notTaken();
                }
                return true;
            });
        }
        return last;
    }

    std::unique_ptr<ClockTimer> timer_;
    bool quietAfterSeen_ = false;   // the last turn already saw an identification with probes out
};

// After every exchange: while a batch holds the instrument and something is owed, the link
// watches on its own.
void KeepWatch() {
    if (Watched()) LinkWatch::instance().wake();
}

}  // namespace

QString Comm_SendCommand(const QString& command) { return Comm_SendCommand(command, ReplyShape::Any); }

QString Comm_SendCommand(const QString& command, ReplyShape shape) {
    if (CommLink.CommStatus == COMM_BUSY) return QString();   // another exchange waits for its reply
    if (Ledger().shuttingDown() && !Ledger().shutdownSend()) {
        // The program is ending: nothing more goes to the instrument.
        CommLink.CommStatus = COMM_BUSY;
        return QString();
    }
    switch (Comm_CheckCommandText(command)) {
    case FrameProblem::TooLong:
        CommLink.CommStatus = COMM_TOO_LONG;
        return QString();
    case FrameProblem::BadCharacter:
        CommLink.CommStatus = COMM_BAD_COMMAND;
        return QString();
    case FrameProblem::None:
        break;
    }
    CommLink.CommStatus = COMM_BUSY;
    const RunningExchange running;
    if (!Ledger().shuttingDown() && !CatchUp(command)) return QString();
    return RunExchange(command, ShapeOf(command, shape), CommLink.ReplyTimeoutMs);
}

QString Comm_GetReply() {
    if (!AwaitReply()) CommLink.CommStatus = COMM_TIMEOUT;
    if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) return CommLink.ReplyText.trimmed();
    return QString();
}

bool Comm_ExchangeRunning() { return Ledger().waitsRunning() > 0; }

bool Comm_ReplyOwed() { return Ledger().replyOwed(); }

// ---- Batches --------------------------------------------------------------------------------

int16_t Comm_BeginBatch() {
    Comm_SendCommand(QStringLiteral("XSTART"));
    return CommLink.CommStatus;
}

int16_t Comm_EndBatch() {
    if (!Ledger().batchOpen()) return CommLink.CommStatus;   // no "XSTART" went out: nothing to close
    Comm_SendCommand(QStringLiteral("XSTOP"));
    // Not sent (the instrument did not answer the probes, or another exchange held the link):
    // owed all the same.
    Ledger().oweStop();
    KeepWatch();
    return CommLink.CommStatus;
}

bool Comm_BatchDropped() {
    if (!Ledger().replyOwed() && !Ledger().stopOwed()) return false;
    // Inside another exchange's wait nothing can be asked: taken as dropped, the safe side.
    if (CommLink.CommStatus == COMM_BUSY || Ledger().shuttingDown()) return true;
    CommLink.CommStatus = COMM_BUSY;
    {
        const RunningExchange running;
        if (Ledger().replyOwed()) ProbeUntilInStep(true);
        if (!Ledger().replyOwed() && Ledger().stopOwed() && !Ledger().shuttingDown())
            RunExchange(QStringLiteral("XSTOP"), ReplyShape::Any, CommLink.ReplyTimeoutMs);
    }
    if (CommLink.CommStatus == COMM_BUSY) CommLink.CommStatus = COMM_TIMEOUT;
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
    if (CommLink.CommStatus == COMM_BUSY && ExchangeInProgress() != 0) {
        if (!AwaitReply()) CommLink.CommStatus = COMM_TIMEOUT;
    }
    // A lock held between the probe and its command, or while a connect opens the transport, is
    // let go.
    if (CommLink.CommStatus == COMM_BUSY || CommLink.CommStatus == COMM_IDENTIFYING) CommLink.CommStatus = COMM_TIMEOUT;
    if (Ledger().batchOpen()) {
        // The instrument is not left locked by a batch that the end cut short.
        Ledger().allowShutdownSend(true);
        Comm_SendCommand(QStringLiteral("XSTOP"));
        Ledger().allowShutdownSend(false);
    }
}

// ---- Keeping replies to their commands ------------------------------------------------------

QString CurrentLine() {
    if (InstalledTransport()) return QStringLiteral("installed");
    switch (CommSettings.CommType) {
    case 0: return QStringLiteral("COM%1").arg(CommSettings.RS232Port);
    case 1: return QStringLiteral("USB ") + CommSettings.USBDevice.toUpper();
    case 2: return QStringLiteral("TCP ") + CommSettings.EAddress.trimmed() + QLatin1Char(':') + CommSettings.EPort.trimmed();
    default: return QString();
    }
}

void ForgetOwedReplies() { Ledger().forgetOwed(); }

bool LinkDropped() { return Ledger().dropped(CommLink.ReplyTimeoutMs); }

// ---- Status and state accessors -------------------------------------------------------------

int16_t Comm_GetStatus() { return CommLink.CommStatus; }

// A wait on the stack looks at the status again as soon as the handler that set it returns.
void Comm_SetStatus(int16_t code) { CommLink.CommStatus = code; }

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

bool Comm_IsOnline() { return CommLink.Online; }
QString Comm_GetID() { return CommLink.InstrumentID; }
int16_t Comm_GetChannels() { return CommLink.NumChannels; }
bool Comm_HasCoDep() { return CommLink.HasCoDep; }

void Comm_ResetLink() {
    CommLink = LinkState{};
    Ledger() = LinkLedger(Clock());
}

LinkClock& Clock() { return Installed().Clock ? *Installed().Clock : SteadyClock(); }

void Comm_UseClock(LinkClock* clock) {
    LinkWatch::instance().forgetClock();
    Installed().Clock = clock;
    Ledger() = LinkLedger(Clock());
}
