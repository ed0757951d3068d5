// The exchange: link state, the reply receiver, Comm_SendCommand and its reply wait.
#include "link/Comm.h"

#include "link/CmdCommon.h"
#include "link/CommInternal.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <limits>
#include <utility>

LinkState CommLink;

uint64_t ExchangeInProgress() {
    return CommLink.CurrentCommand.isEmpty() ? 0 : CommLink.InProgress;
}

void NoteResend(uint64_t interrupted, const QString& command) {
    if (interrupted == 0 || CommLink.LastSent != command) return;   // the second sending did not go out
    CommLink.ResentFor = interrupted;
    CommLink.ResentAs = CommLink.ExchangeCount;
}

// ---- Receiver -------------------------------------------------------------------------------

namespace {

enum class RxStep { Pending, Damaged, Complete };

// Frame assembly, one byte at a time: Complete when b ends a frame (it is then in rx.RxBuffer),
// Damaged when a length byte describes a frame too short to hold itself.
RxStep StepFrame(RxFrameState& rx, uint8_t b) {
    if (b == 0) return RxStep::Pending;   // never part of a frame: the format keeps zero out of every position
    if (b == static_cast<uint8_t>(kFrameStart)) {
        // A "!" anywhere starts a new frame and abandons the bytes before it.
        rx.RxCount = 1;
        return RxStep::Pending;
    }
    if (rx.RxCount == 0) return RxStep::Pending;   // waiting for "!": also every byte after a finished frame
    if (rx.RxCount == 1) {
        if (b <= 2) return RxStep::Pending;   // not a length: the next byte is taken as the length byte
        if (b < kCommandLengthBias) {
            // Too short to hold its own length byte and check characters: a damaged frame.
            rx.RxCount = 0;
            return RxStep::Damaged;
        }
        // Indices 0 to L - 32; the buffer of the previous frame is taken again when it is the
        // receiver's alone, as it is between frames.
        rx.RxBuffer.resize(b - 31);
        rx.RxBuffer.fill('\0');
        rx.RxBuffer[0] = kFrameStart;
        rx.RxBuffer[1] = static_cast<char>(b);
        rx.RxCount = 2;
        return RxStep::Pending;
    }
    const qsizetype last = rx.RxBuffer.size() - 1;
    rx.RxBuffer.data()[std::min<qsizetype>(rx.RxCount, last)] = static_cast<char>(b);
    if (rx.RxCount < last) {
        ++rx.RxCount;
        return RxStep::Pending;
    }
    // b completes the frame. Whatever follows up to the next "!" is not part of it.
    rx.RxCount = 0;
    return RxStep::Complete;
}

}  // namespace

namespace {

// A text that reads as an identification: the model text first.
bool LooksLikeIdentification(const QString& data) {
    const QString t = data.trimmed();
    return !t.isEmpty() && t.at(0).isLetter();
}

// The probe's answer: the identification the link already knows; with none known yet (the link
// was never identified), one that also ends in a firmware version, which no other reply does.
bool IsProbeAnswer(const QString& data) {
    const QString known = CommLink.InstrumentID.trimmed();
    if (!known.isEmpty()) return data.trimmed() == known;
    return LooksLikeIdentification(data) && FirmwareVersion(data) > 0;
}

// Calls each(word) for the blank-separated words of t (runs of blanks count as one), until
// each returns true; true when one did.
template <typename Each>
bool AnyWord(QStringView t, Each&& each) {
    t = t.trimmed();
    while (!t.isEmpty()) {
        const qsizetype blank = cmd::FindUnit(t, u' ');
        if (each(blank < 0 ? t : t.left(blank))) return true;
        if (blank < 0) break;
        t = t.mid(blank + 1).trimmed();
    }
    return false;
}

// The item numbers a query asks for: the words after its "?".
QStringView AskedItems(QStringView command) {
    const qsizetype mark = cmd::FindUnit(command, u'?');
    return mark < 0 ? QStringView() : command.mid(mark + 1);
}

bool IsAsked(QStringView item, QStringView asked) {
    return !item.isEmpty() && AnyWord(asked, [item](QStringView a) { return a == item; });
}

// A query's reply. Asked for one item, it is one word ("7,300", or its only field "300"): a
// reading, another query's items and a name of two words are more. Asked for several, some word
// "item,value" names an asked item, or every word is a bare asked item number (a bare word is its
// own item and value): a reading holds none and has decimals.
bool LooksLikeQueryReply(QStringView data, QStringView command) {
    data = data.trimmed();
    if (data.isEmpty()) return true;   // the read itself tells a frame without its field
    const QStringView asked = AskedItems(command);
    int count = 0;
    AnyWord(asked, [&count](QStringView) { return ++count > 1; });
    if (count <= 1) return cmd::FindUnit(data, u' ') < 0;
    if (AnyWord(data, [asked](QStringView w) {
            const qsizetype comma = cmd::FindUnit(w, u',');
            return comma > 0 && IsAsked(w.left(comma), asked);
        }))
        return true;
    return !AnyWord(data, [asked](QStringView w) { return cmd::FindUnit(w, u',') >= 0 || !IsAsked(w, asked); });
}

// A single value's reply: its first word is no "item,value" pair (another query's answer).
bool LooksLikeValue(QStringView data) {
    data = data.trimmed();
    const qsizetype blank = cmd::FindUnit(data, u' ');
    return cmd::FindUnit(blank < 0 ? data : data.left(blank), u',') < 0;
}

enum class Verdict { Take, Drop, ProbeSeen };

// Whether the awaited exchange takes a good frame with this letter and data.
Verdict Judge(char letter, const QString& data) {
    switch (CommLink.Expect) {
    case ReplyShape::Any: return Verdict::Take;
    case ReplyShape::Identification:
        return letter != 'A' || LooksLikeIdentification(data) ? Verdict::Take : Verdict::Drop;
    case ReplyShape::Query:
        return letter != 'A' || LooksLikeQueryReply(data, CommLink.ExpectFor) ? Verdict::Take : Verdict::Drop;
    case ReplyShape::Value:
        return letter != 'A' || LooksLikeValue(data) ? Verdict::Take : Verdict::Drop;
    case ReplyShape::Channels: {
        if (letter != 'A') return Verdict::Take;
        const QString t = data.trimmed();
        return t == QLatin1String("2") || t == QLatin1String("4") ? Verdict::Take : Verdict::Drop;
    }
    case ReplyShape::Probe:
        // An error letter cannot be told from an earlier command's: only the identification ends
        // the probe.
        if (letter != 'A' || !IsProbeAnswer(data)) return Verdict::Drop;
        if (CommLink.ProbesOut > 0) --CommLink.ProbesOut;
        CommLink.ProbeID = data;
        if (CommLink.ProbesOut == 0) return Verdict::Take;
        CommLink.ProbeAnswered = true;   // the other probes' answers come right after it
        return Verdict::ProbeSeen;
    }
    return Verdict::Take;
}

// The awaited exchange's reply: its data, its status, and for an "A" reply to "@" the
// identification.
void TakeReply(char letter, const QString& data) {
    CommLink.Online = true;
    CommLink.ReplyText = data;
    switch (letter) {
    case 'A': CommLink.CommStatus = COMM_OK; break;
    case 'B': CommLink.CommStatus = COMM_NOT_READY; break;
    case 'C': CommLink.CommStatus = COMM_BAD_COMMAND; break;
    case 'D': CommLink.CommStatus = COMM_BAD_DATA; break;
    case 'E': CommLink.CommStatus = COMM_BAD_MODE; break;
    case 'F': CommLink.CommStatus = COMM_TX_CRC_ERROR; break;
    case 'G': CommLink.CommStatus = COMM_TOO_LONG; break;
    default: CommLink.CommStatus = COMM_BAD_DATA; break;
    }
    if (CommLink.Expect == ReplyShape::Probe) {
        // Everything the instrument owed came before this.
        CommLink.ReplyOwed = false;
        CommLink.ProbesOut = 0;
    }
    if (letter == 'A' && CommLink.LastFrame.size() >= 3 && CommLink.LastFrame.at(2) == QLatin1Char('@')) {
        CommLink.InstrumentID = CommLink.ReplyText;
        CommLink.HasCoDep = CommLink.InstrumentID.size() > 6 && CommLink.InstrumentID.at(6) == QLatin1Char('C');
    }
}

}  // namespace

namespace {

// A frame that ended (Complete or Damaged): checked, judged and, when it is the awaited
// exchange's, taken.
void FinishFrame(RxStep step) {
    const QByteArray& f = CommLink.RxFrame.RxBuffer;
    if (step == RxStep::Damaged || !Comm_FrameCheckOk(f)) {
        // A damaged frame cannot be told apart from an earlier command's: the probe waits on.
        if (CommLink.Expect != ReplyShape::Probe) CommLink.CommStatus = COMM_RX_CRC_ERROR;
        return;
    }
    ++CommLink.FramesReceived;
    CommLink.LastAnswer.start();
    CommLink.Silent = false;
    const char letter = f.at(2);
    // The data is cut from the frame's own bytes: between the status letter and the checks.
    const QString data = f.size() > 5 ? QString::fromLatin1(f.constData() + 3, f.size() - 5) : QString();
    switch (Judge(letter, data)) {
    case Verdict::Take: TakeReply(letter, data); return;
    case Verdict::Drop:
        ++CommLink.FramesDropped;
        // A parameter read that met another command's frame: the line is out of step. Its own
        // answer, when it comes at all, comes right behind (the instrument answers in order), so
        // the wait ends as a time-out after a short quiet rather than holding the caller for an
        // answer that the probe before the next command drops anyway.
        if (CommLink.Expect == ReplyShape::Query || CommLink.Expect == ReplyShape::Value) {
            const QDeadlineTimer quiet(std::max(1, CommLink.ReplyTimeoutMs / kProbeQuietShare), Qt::PreciseTimer);
            if (quiet < CommLink.ReplyDeadline) CommLink.ReplyDeadline = quiet;
        }
        return;
    case Verdict::ProbeSeen: return;
    }
}

}  // namespace

void Comm_RxByte(uint8_t b) {
    const RxStep step = StepFrame(CommLink.RxFrame, b);
    if (step != RxStep::Pending) FinishFrame(step);
}

namespace {

// The bytes [p, end) into the frame being assembled, exactly as Comm_RxByte takes them one by
// one; it stops right after a byte that ended a frame (set in ended) and returns where it
// stopped. Inside a frame its bytes go in as a run, up to a "!" or a zero, which the byte step
// judges: every reply of a transfer passes here.
const char* TakeBytes(const char* p, const char* end, bool& ended) {
    RxFrameState& rx = CommLink.RxFrame;
    ended = false;
    while (p < end) {
        if (rx.RxCount >= 2 && rx.RxCount < rx.RxBuffer.size() - 1) {
            const qsizetype last = rx.RxBuffer.size() - 1;
            char* d = rx.RxBuffer.data();
            qsizetype at = rx.RxCount;
            while (p < end && at < last && *p != '\0' && *p != kFrameStart) d[at++] = *p++;
            rx.RxCount = static_cast<int>(at);
            if (p == end) break;
        }
        const RxStep step = StepFrame(rx, static_cast<uint8_t>(*p++));
        if (step != RxStep::Pending) {
            FinishFrame(step);
            ended = true;
            return p;
        }
    }
    return p;
}

}  // namespace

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
    RunningExchange() { ++CommLink.ExchangesRunning; }
    ~RunningExchange() {
        if (CommLink.ExchangesRunning > 0) --CommLink.ExchangesRunning;
    }
    RunningExchange(const RunningExchange&) = delete;
    RunningExchange& operator=(const RunningExchange&) = delete;
};

// At most this many bytes are taken in one go, so a flood of noise cannot hold the wait.
constexpr qsizetype kTakeAtOnce = 4096;
// Window events run at least this often inside waits, also when every reply is already there
// when its wait begins (an instrument that answers within the send).
constexpr qint64 kEventGapMs = 10;

// What the reply waits keep for the whole run instead of making it per exchange: the timer that
// ends a sleep at the deadline, and when window events last ran inside a wait. Nested waits (a
// connect, or the program's end, inside another exchange's wait) share it: every wait arms the
// timer for no later than its own deadline before it sleeps, so an inner wait never leaves an
// outer one without its wake-up, and a timer armed earlier than needed only wakes a wait that
// then sleeps again. It belongs to the waits on the call stack, not to the link state, so a link
// reset while a wait runs leaves it alone.
class ReplyWaitClock {
public:
    static ReplyWaitClock& instance() {
        static ReplyWaitClock* clock = new ReplyWaitClock;   // lives for the whole run
        return *clock;
    }

    // Sleeps until at least one event has been handled: bytes that arrived (their notifier), a
    // window event, a timer of the program (also one in which another exchange ran and ended),
    // or the deadline. Never returns at once without something to handle, so it does not spin.
    void sleep(const QDeadlineTimer& deadline, QEventLoop::ProcessEventsFlags flags) {
        // Armed for a later deadline, or no more: (re)armed for this one. A timer that is still
        // armed for an earlier one (an exchange that ended before it was due) is left as it is.
        if (!timer_.isActive() || deadline < armedFor_) {
            const qint64 ns = std::max<qint64>(deadline.remainingTimeNSecs(), 0);
            const qint64 ms = std::min<qint64>((ns + 999999) / 1000000, std::numeric_limits<int>::max());
            timer_.start(static_cast<int>(ms));
            armedFor_ = deadline;
        }
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
        sinceEvents_.start();
    }

    // Runs the events that are pending, without sleeping.
    void eventPass(QEventLoop::ProcessEventsFlags flags) {
        QCoreApplication::processEvents(flags);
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
    ReplyWaitClock() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        sinceEvents_.start();
    }
    QTimer timer_;   // its event alone ends a sleep: nothing needs to be connected to it
    QDeadlineTimer armedFor_;
    QElapsedTimer sinceEvents_;
};

// While the program ends, nothing the user does may start anything new.
QEventLoop::ProcessEventsFlags WaitFlags() {
    return CommLink.ShuttingDown ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

// Hands every byte the transport delivers to the receiver until `settled` holds (true) or the
// deadline passes (false), letting window events run meanwhile. Bytes the transport already holds are taken at once,
// without an event pass first; otherwise it sleeps until something happens (see
// ReplyWaitClock::sleep) and looks again, so it never spins a core. Nothing that arrived is left
// when the deadline is looked at: a window event that ran past it (a message box held open) does
// not make an answer that came in time count as missing, and one last event pass lets the
// transport take in what reached the system but not yet the transport.
template <typename Settled>
bool WaitOnTransport(const QDeadlineTimer& deadline, Settled settled) {
    ReplyWaitClock& clock = ReplyWaitClock::instance();
    // Hands the bytes to the receiver; true once the answer is decided (the rest of this read is left
    // over; the next send drops it).
    const auto feed = [&](const QByteArray& bytes) {
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        while (p < end) {
            bool ended = false;
            p = TakeBytes(p, end, ended);
            if (ended && settled()) return true;   // only a frame that ends can settle the answer
        }
        return false;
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
        } else if (fd >= 0 && turns < 2) {
            // The transport's own descriptor: the reply's bytes end this sleep the moment they
            // arrive, with nothing else to wake for until the window's turn or the deadline.
            pollfd p{fd, POLLIN, 0};
            const qint64 untilDeadline = (std::max<qint64>(deadline.remainingTimeNSecs(), 0) + 999999) / 1000000;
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
    return WaitOnTransport(
        CommLink.ReplyDeadline, [] { return CommLink.CommStatus != COMM_BUSY; });
}

// The probe's reply: whatever is not the identification is dropped. When earlier probes are out
// too, their identifications come first, back to back; after the first one a short quiet without
// another means the rest were lost, and the last one seen is taken.
bool AwaitProbe() {
    CommLink.ProbeAnswered = false;
    if (!WaitOnTransport(
            CommLink.ReplyDeadline,
            [] { return CommLink.CommStatus != COMM_BUSY || CommLink.ProbeAnswered; }))
        return false;
    while (CommLink.CommStatus == COMM_BUSY) {
        const uint64_t seen = CommLink.FramesReceived;
        const QDeadlineTimer quiet(std::max(1, CommLink.ReplyTimeoutMs / kProbeQuietShare), Qt::PreciseTimer);
        if (!WaitOnTransport(
                quiet, [seen] { return CommLink.CommStatus != COMM_BUSY || CommLink.FramesReceived != seen; })) {
            CommLink.ProbesOut = 0;
            TakeReply('A', CommLink.ProbeID);
        }
    }
    return true;
}

// One frame out and its reply in, under the lock Comm_SendCommand has taken.
QString RunExchange(const QString& command, ReplyShape shape) {
    CommLink.CurrentCommand = command;
    const uint64_t mine = ++CommLink.ExchangeCount;
    const uint64_t outer = CommLink.InProgress;   // an exchange this one runs inside (during a connect)
    CommLink.InProgress = mine;
    CommLink.LastSent = command;
    const QByteArray frame = Comm_BuildFrame(command, CommSettings.CheckSum > 0);
    CommLink.LastFrame = BytesToText(frame);
    CommLink.ReplyText.clear();
    const ReplyShape outerShape = CommLink.Expect;
    QString outerFor = std::exchange(CommLink.ExpectFor, command);
    CommLink.Expect = shape;
    const uint64_t receivedBefore = CommLink.FramesReceived;
    const uint64_t droppedBefore = CommLink.FramesDropped;
    // Nothing from an earlier exchange may be taken as this one's answer: a half-received frame
    // and every byte waiting on the transport are dropped before the frame goes out.
    CommLink.RxFrame.RxCount = 0;
    CommLink.ReplyDeadline = QDeadlineTimer(CommLink.ReplyTimeoutMs + 1, Qt::PreciseTimer);   // more than the time-out
    bool sent = false;
    if (LinkTransport* t = Comm_ActiveTransport()) {
        t->discardInput();
        sent = t->send(frame);
    }
    const bool probe = shape == ReplyShape::Probe;
    if (sent && probe) ++CommLink.ProbesOut;
    if (sent && command == QLatin1String("XSTART")) CommLink.BatchOpen = true;
    QString reply;
    if (probe) {
        if (!AwaitProbe()) CommLink.CommStatus = COMM_TIMEOUT;
        if (CommLink.CommStatus == COMM_OK) reply = CommLink.ReplyText.trimmed();
    } else {
        reply = Comm_GetReply();
    }
    CommLink.Expect = outerShape;
    CommLink.ExpectFor = std::move(outerFor);
    const bool timedOut = CommLink.CommStatus == COMM_TIMEOUT;   // this exchange's own wait
    // Exchanges run during this wait belong to a connect (nested exchanges are refused
    // otherwise); a link reset during it leaves another exchange in progress, or none.
    const bool resent = CommLink.ResentFor == mine && CommLink.ResentAs == CommLink.ExchangeCount;
    if (CommLink.InProgress != mine || (CommLink.ExchangeCount != mine && !resent)) {
        // A connect ran during this wait and did not send this command again (it went off line,
        // or the command was "@"): the reply and outcome left are the connect's own. Taking them
        // would hand the identification or the channel count to this command's caller as its
        // answer, with status 0 when the firmware was refused.
        if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) CommLink.CommStatus = COMM_TIMEOUT;
        reply.clear();
    }
    const int16_t status = CommLink.CommStatus;
    if (timedOut) {
        // Its answer may still come, ahead of the next command's.
        if (sent && !CommLink.ReplyOwed) {
            CommLink.ReplyOwed = true;
            CommLink.OwedLine = CurrentLine();
        }
        if (probe) CommLink.Silent = CommLink.FramesReceived == receivedBefore;
    } else if (!probe && CommLink.FramesDropped != droppedBefore && !CommLink.ReplyOwed) {
        // A frame came that was not this command's: the link is not sure whose the next one is.
        CommLink.ReplyOwed = true;
        CommLink.OwedLine = CurrentLine();
    }
    if (command == QLatin1String("XSTOP") && CommLink.BatchOpen) {
        // A reply of any letter says the instrument has it; without one it is owed.
        const bool answered = status != COMM_TIMEOUT && status != COMM_BUSY && status != COMM_IDENTIFYING;
        CommLink.StopOwed = !answered;
        if (answered) CommLink.BatchOpen = false;
    }
    CommLink.CurrentCommand.clear();
    CommLink.InProgress = outer;
    return reply;
}

// Before a command goes out: the link must know that the next frame to come answers it, and a
// batch that a dropped link left open is closed first. False (the command stays unsent, status
// 1, or 9 when the program began to end meanwhile) when the instrument does not answer.
bool CatchUp(const QString& command) {
    const auto ending = [] {
        if (!CommLink.ShuttingDown) return false;
        CommLink.CommStatus = COMM_BUSY;   // the program is ending: this command stays unsent
        return true;
    };
    if (CommLink.ReplyOwed && command != QLatin1String("@")) {
        RunExchange(QStringLiteral("@"), ReplyShape::Probe);
        if (ending()) return false;
        if (CommLink.ReplyOwed) {
            CommLink.CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    if (CommLink.StopOwed && !CommLink.ReplyOwed && command != QLatin1String("XSTOP")) {
        RunExchange(QStringLiteral("XSTOP"), ReplyShape::Any);
        if (ending()) return false;
        if (CommLink.StopOwed) {
            if (CommLink.CommStatus == COMM_BUSY) CommLink.CommStatus = COMM_TIMEOUT;
            return false;
        }
    }
    CommLink.CommStatus = COMM_BUSY;   // a connect the user started meanwhile left its own outcome
    return true;
}

ReplyShape ShapeOf(const QString& command, ReplyShape asked = ReplyShape::Any) {
    if (command == QLatin1String("@")) return CommLink.ReplyOwed ? ReplyShape::Probe : ReplyShape::Identification;
    if (command == QLatin1String("J")) return ReplyShape::Channels;
    return asked == ReplyShape::Query || asked == ReplyShape::Value ? asked : ReplyShape::Any;
}

}  // namespace

QString Comm_SendCommand(const QString& command) { return Comm_SendCommand(command, ReplyShape::Any); }

QString Comm_SendCommand(const QString& command, ReplyShape shape) {
    if (CommLink.CommStatus == COMM_BUSY) return QString();   // another exchange waits for its reply
    if (CommLink.ShuttingDown && !CommLink.ShutdownSend) {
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
    if (!CommLink.ShuttingDown && !CatchUp(command)) return QString();
    return RunExchange(command, ShapeOf(command, shape));
}

QString Comm_GetReply() {
    if (!AwaitReply()) CommLink.CommStatus = COMM_TIMEOUT;
    if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) return CommLink.ReplyText.trimmed();
    return QString();
}

bool Comm_ExchangeRunning() { return CommLink.ExchangesRunning > 0; }

// ---- Batches --------------------------------------------------------------------------------

int16_t Comm_BeginBatch() {
    Comm_SendCommand(QStringLiteral("XSTART"));
    return CommLink.CommStatus;
}

int16_t Comm_EndBatch() {
    if (!CommLink.BatchOpen) return CommLink.CommStatus;   // no "XSTART" went out: nothing to close
    if (CommLink.ReplyOwed && CommLink.Silent && CommLink.CommStatus != COMM_BUSY) {
        // The instrument did not answer the probe a moment ago: another try would only cost a
        // time-out more. The "XSTOP" waits for the link to come back.
        CommLink.StopOwed = true;
        CommLink.CommStatus = COMM_TIMEOUT;
        return CommLink.CommStatus;
    }
    Comm_SendCommand(QStringLiteral("XSTOP"));
    // Not sent (the probe went unanswered, or another exchange held the link): owed all the same.
    if (CommLink.BatchOpen) CommLink.StopOwed = true;
    return CommLink.CommStatus;
}

bool Comm_BatchDropped() {
    if (CommLink.StopOwed) return true;
    if (!CommLink.ReplyOwed) return false;
    if (CommLink.Silent) return true;
    // Inside another exchange's wait nothing can be asked: taken as dropped, the safe side.
    if (CommLink.CommStatus == COMM_BUSY || CommLink.ShuttingDown) return true;
    CommLink.CommStatus = COMM_BUSY;
    const RunningExchange running;
    RunExchange(QStringLiteral("@"), ReplyShape::Probe);
    return CommLink.ReplyOwed;
}

void Comm_Shutdown() {
    if (CommLink.ShuttingDown) return;
    CommLink.ShuttingDown = true;
    // The exchange whose reply is awaited (somewhere below on the stack) is finished here: the
    // wait it runs in may never get control back before the program ends.
    if (CommLink.CommStatus == COMM_BUSY && ExchangeInProgress() != 0) {
        if (!AwaitReply()) CommLink.CommStatus = COMM_TIMEOUT;
    }
    // A lock held between the probe and its command, or while a connect opens the transport, is
    // let go.
    if (CommLink.CommStatus == COMM_BUSY || CommLink.CommStatus == COMM_IDENTIFYING) CommLink.CommStatus = COMM_TIMEOUT;
    if (CommLink.BatchOpen) {
        // The instrument is not left locked by a batch that the end cut short.
        CommLink.ShutdownSend = true;
        Comm_SendCommand(QStringLiteral("XSTOP"));
        CommLink.ShutdownSend = false;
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

void ForgetOwedReplies() {
    CommLink.ReplyOwed = false;
    CommLink.OwedLine.clear();
    CommLink.ProbesOut = 0;
    CommLink.Silent = false;
}

bool InstrumentBusy() {
    return CommLink.ReplyOwed && CommLink.LastAnswer.isValid() &&
           CommLink.LastAnswer.elapsed() < static_cast<qint64>(kBusyGraceTimeouts) * CommLink.ReplyTimeoutMs;
}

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
}
