// The exchange: link state, the reply receiver, Comm_SendCommand and its reply wait.
#include "link/Comm.h"

#include "link/CommInternal.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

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
        rx.RxBuffer = QByteArray(b - 31, '\0');   // indices 0 to L - 32
        rx.RxBuffer[0] = kFrameStart;
        rx.RxBuffer[1] = static_cast<char>(b);
        rx.RxCount = 2;
        return RxStep::Pending;
    }
    const int last = static_cast<int>(rx.RxBuffer.size()) - 1;
    if (rx.RxCount < last) {
        rx.RxBuffer[rx.RxCount++] = static_cast<char>(b);
        return RxStep::Pending;
    }
    // b completes the frame. Whatever follows up to the next "!" is not part of it.
    rx.RxBuffer[last] = static_cast<char>(b);
    rx.RxCount = 0;
    return RxStep::Complete;
}

}  // namespace

void Comm_RxByte(uint8_t b) {
    RxFrameState& rx = CommLink.RxFrame;
    switch (StepFrame(rx, b)) {
    case RxStep::Pending: return;
    case RxStep::Damaged: CommLink.CommStatus = COMM_RX_CRC_ERROR; return;
    case RxStep::Complete: break;
    }
    const QByteArray& f = rx.RxBuffer;
    if (!Comm_FrameCheckOk(f)) {
        CommLink.CommStatus = COMM_RX_CRC_ERROR;
        return;
    }
    CommLink.Online = true;
    // The data is cut from the frame's own bytes: between the status letter and the checks.
    CommLink.ReplyText = f.size() > 5 ? QString::fromLatin1(f.constData() + 3, f.size() - 5) : QString();
    const char letter = f.at(2);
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
    if (letter == 'A' && CommLink.LastFrame.size() >= 3 && CommLink.LastFrame.at(2) == QLatin1Char('@')) {
        CommLink.InstrumentID = CommLink.ReplyText;
        CommLink.HasCoDep = CommLink.InstrumentID.size() > 6 && CommLink.InstrumentID.at(6) == QLatin1Char('C');
    }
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

    bool eventsDue() const { return sinceEvents_.hasExpired(kEventGapMs); }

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

// Hands every byte the transport delivers to `take` until `settled` holds (true) or the deadline
// passes (false), letting window events run meanwhile. Bytes the transport already holds are
// taken at once, without an event pass first; otherwise it sleeps until something happens (see
// ReplyWaitClock::sleep) and looks again, so it never spins a core. Nothing that arrived is left
// when the deadline is looked at: a window event that ran past it (a message box held open) does
// not make an answer that came in time count as missing, and one last event pass lets the
// transport take in what reached the system but not yet the transport.
template <typename Settled, typename Take>
bool WaitOnTransport(const QDeadlineTimer& deadline, Settled settled, Take take) {
    ReplyWaitClock& clock = ReplyWaitClock::instance();
    bool lastLook = false;
    for (;;) {
        // A handler that ran meanwhile may have decided it (a connect sent the command again).
        if (settled()) return true;
        LinkTransport* t = Comm_ActiveTransport();
        qsizetype taken = 0;
        while (t && taken < kTakeAtOnce && t->hasInput()) {
            const QByteArray bytes = t->poll();
            if (bytes.isEmpty()) break;   // a read that failed: sleep rather than spin
            taken += bytes.size();
            for (char c : bytes) {
                take(static_cast<uint8_t>(c));
                // The rest of this read is left over once the answer is decided; the next send
                // drops it.
                if (settled()) return true;
            }
        }
        if (lastLook) return false;
        const QEventLoop::ProcessEventsFlags flags = WaitFlags();
        if (deadline.hasExpired()) {
            clock.eventPass(flags);
            lastLook = true;
        } else if (taken >= kTakeAtOnce || clock.eventsDue()) {
            clock.eventPass(flags);   // more is waiting, or the window's turn: no sleep
        } else {
            clock.sleep(deadline, flags);
        }
    }
}

// After a time-out the instrument may still send the answer it owes. Until that answer has come
// or one reply time-out has passed since, whatever arrives is dropped here, before the next frame
// goes out. Nothing waits once that time is over (a user who took longer to answer an error box
// costs the link nothing).
void LetLateReplyGoBy() {
    if (CommLink.LateReplyUntil.hasExpired()) return;
    RxFrameState late;   // assembled on its own: the link's receiver never sees it
    bool gone = false;
    WaitOnTransport(
        CommLink.LateReplyUntil, [&] { return gone; },
        [&](uint8_t b) {
            if (StepFrame(late, b) != RxStep::Pending) gone = true;
        });
    CommLink.LateReplyUntil = QDeadlineTimer();
}

bool AwaitReply() {
    return WaitOnTransport(
        CommLink.ReplyDeadline, [] { return CommLink.CommStatus != COMM_BUSY; }, [](uint8_t b) { Comm_RxByte(b); });
}

}  // namespace

QString Comm_SendCommand(const QString& command) {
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
    if (!CommLink.ShuttingDown) {
        LetLateReplyGoBy();
        if (CommLink.ShuttingDown) {
            // The program began to end while the owed answer went by: this command stays unsent.
            CommLink.CommStatus = COMM_BUSY;
            return QString();
        }
        CommLink.CommStatus = COMM_BUSY;   // a connect the user started meanwhile left its own outcome
    }
    CommLink.CurrentCommand = command;
    const uint64_t mine = ++CommLink.ExchangeCount;
    const uint64_t outer = CommLink.InProgress;   // an exchange this one runs inside (during a connect)
    CommLink.InProgress = mine;
    CommLink.LastSent = command;
    const QByteArray frame = Comm_BuildFrame(command, CommSettings.CheckSum > 0);
    CommLink.LastFrame = BytesToText(frame);
    CommLink.ReplyText.clear();
    if (command == QLatin1String("XSTART")) CommLink.BatchOpen = true;
    else if (command == QLatin1String("XSTOP")) CommLink.BatchOpen = false;
    // Nothing from an earlier exchange may be taken as this one's answer: a half-received frame
    // and every byte waiting on the transport are dropped before the frame goes out.
    CommLink.RxFrame.RxCount = 0;
    CommLink.ReplyDeadline = QDeadlineTimer(CommLink.ReplyTimeoutMs + 1, Qt::PreciseTimer);   // more than the time-out
    if (LinkTransport* t = Comm_ActiveTransport()) {
        t->discardInput();
        t->send(frame);
    }
    QString reply = Comm_GetReply();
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
    CommLink.CurrentCommand.clear();
    CommLink.InProgress = outer;
    return reply;
}

QString Comm_GetReply() {
    if (!AwaitReply()) {
        CommLink.CommStatus = COMM_TIMEOUT;
        // The answer may still come: the next exchange lets it go by for one reply time-out.
        CommLink.LateReplyUntil = QDeadlineTimer(CommLink.ReplyTimeoutMs, Qt::PreciseTimer);
    }
    if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) return CommLink.ReplyText.trimmed();
    return QString();
}

bool Comm_ExchangeRunning() { return CommLink.ExchangesRunning > 0; }

void Comm_Shutdown() {
    if (CommLink.ShuttingDown) return;
    CommLink.ShuttingDown = true;
    // The exchange whose reply is awaited (somewhere below on the stack) is finished here: the
    // wait it runs in may never get control back before the program ends.
    if (CommLink.CommStatus == COMM_BUSY && ExchangeInProgress() != 0) {
        if (!AwaitReply()) CommLink.CommStatus = COMM_TIMEOUT;
    }
    // A lock held while a late answer goes by, or while a connect opens the transport, is let go.
    if (CommLink.CommStatus == COMM_BUSY || CommLink.CommStatus == COMM_IDENTIFYING) CommLink.CommStatus = COMM_TIMEOUT;
    if (CommLink.BatchOpen) {
        // The instrument is not left locked by a batch that the end cut short.
        CommLink.ShutdownSend = true;
        Comm_SendCommand(QStringLiteral("XSTOP"));
        CommLink.ShutdownSend = false;
    }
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
