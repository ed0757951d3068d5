// The exchange: link state, the reply receiver, Comm_SendCommand and its reply wait.
#include "link/Comm.h"

#include "link/CommInternal.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <limits>

LinkState CommLink;

namespace {
QPointer<LinkTransport> g_override;   // a test's transport may go before the link does
uint64_t g_exchangeCount = 0;         // exchanges sent since program start
uint64_t g_inProgress = 0;            // the exchange whose reply is awaited (innermost)
uint64_t g_resentFor = 0;             // an interrupted exchange that a connect sent once more,
uint64_t g_resentAs = 0;              // and the number of that second sending
QString g_lastSent;                   // command text of the last exchange sent
}  // namespace

uint64_t ExchangeInProgress() {
    return CommLink.CurrentCommand.isEmpty() ? 0 : g_inProgress;
}

void NoteResend(uint64_t interrupted, const QString& command) {
    if (interrupted == 0 || g_lastSent != command) return;   // the second sending did not go out
    g_resentFor = interrupted;
    g_resentAs = g_exchangeCount;
}

LinkWaker& LinkWaker::instance() {
    static LinkWaker* w = new LinkWaker;   // lives for the whole run
    return *w;
}

void WakeReplyWaits() {
    emit LinkWaker::instance().wake();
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
    CommLink.ReplyText = f.size() > 5 ? QString::fromLatin1(f.mid(3, f.size() - 5)) : QString();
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
    g_override = transport;
}

LinkTransport* InstalledTransport() {
    return g_override.data();
}

LinkTransport* Comm_ActiveTransport() {
    if (g_override) return g_override.data();
    return TransportForCommType(CommSettings.CommType);
}

namespace {

// An exchange counts as running from its lock to its end, whatever road it leaves by.
struct RunningExchange {
    RunningExchange() { ++CommLink.ExchangesRunning; }
    ~RunningExchange() { --CommLink.ExchangesRunning; }
    RunningExchange(const RunningExchange&) = delete;
    RunningExchange& operator=(const RunningExchange&) = delete;
};

// At most this many bytes are taken in one go, so a flood of noise cannot hold the wait.
constexpr qsizetype kTakeAtOnce = 4096;

// Lets window events run and hands every byte the transport delivers to `take`, until `settled`
// holds (true) or the deadline passes (false). It sleeps until bytes arrive, a window event needs
// handling, another exchange ends or the deadline is due, so it never spins a core. What has
// arrived is always taken before the deadline is looked at: a window event that ran past it (a
// message box held open) does not make an answer that came in time count as missing.
bool WaitOnTransport(const QDeadlineTimer& deadline, const std::function<bool()>& settled,
                     const std::function<void(uint8_t)>& take) {
    // While the program ends, nothing the user does may start anything new.
    const QEventLoop::ProcessEventsFlags flags =
        CommLink.ShuttingDown ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&LinkWaker::instance(), &LinkWaker::wake, &loop, &QEventLoop::quit);
    QPointer<LinkTransport> wired;
    const auto unwire = [&] {
        if (wired) QObject::disconnect(wired.data(), &LinkTransport::inputArrived, &loop, &QEventLoop::quit);
    };

    for (;;) {
        // Window events run here: timers, clicks, repaints (and a connect that the user starts).
        QCoreApplication::processEvents(flags);
        if (settled()) break;
        LinkTransport* t = Comm_ActiveTransport();
        if (t != wired.data()) {
            unwire();
            wired = t;
            if (t) QObject::connect(t, &LinkTransport::inputArrived, &loop, &QEventLoop::quit);
        }
        qsizetype taken = 0;
        while (t && taken < kTakeAtOnce && t->hasInput()) {
            const QByteArray bytes = t->poll();
            if (bytes.isEmpty()) break;   // a read that failed: sleep rather than spin
            taken += bytes.size();
            for (char c : bytes) {
                take(static_cast<uint8_t>(c));
                // The rest of this read is left over once the answer is decided; the next send
                // drops it.
                if (settled()) break;
            }
            if (settled()) break;
        }
        if (settled()) break;
        if (deadline.hasExpired()) {
            unwire();
            return false;
        }
        if (taken >= kTakeAtOnce) continue;   // more is waiting: take it before sleeping
        const qint64 left = deadline.remainingTime();
        if (left > 0) {
            timeout.start(static_cast<int>(std::min<qint64>(left, std::numeric_limits<int>::max())));
            loop.exec(flags);
            timeout.stop();
        }
    }
    unwire();
    return true;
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

bool g_shutdownSend = false;   // the shutdown's own "XSTOP" may go out

}  // namespace

QString Comm_SendCommand(const QString& command) {
    if (CommLink.CommStatus == COMM_BUSY) return QString();   // another exchange waits for its reply
    if (CommLink.ShuttingDown && !g_shutdownSend) {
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
    const uint64_t mine = ++g_exchangeCount;
    const uint64_t outer = g_inProgress;   // an exchange this one runs inside (during a connect)
    g_inProgress = mine;
    g_lastSent = command;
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
    if (g_exchangeCount != mine && !(g_resentFor == mine && g_resentAs == g_exchangeCount)) {
        // A connect ran during this wait and did not send this command again (it went off line,
        // or the command was "@"): the reply and outcome left are the connect's own. Taking them
        // would hand the identification or the channel count to this command's caller as its
        // answer, with status 0 when the firmware was refused.
        if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) CommLink.CommStatus = COMM_TIMEOUT;
        reply.clear();
    }
    CommLink.CurrentCommand.clear();
    g_inProgress = outer;
    WakeReplyWaits();   // an exchange this one interrupted looks at the status again
    return reply;
}

QString Comm_GetReply() {
    const bool answered = WaitOnTransport(
        CommLink.ReplyDeadline, [] { return CommLink.CommStatus != COMM_BUSY; }, [](uint8_t b) { Comm_RxByte(b); });
    if (!answered) {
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
        const bool answered = WaitOnTransport(
            CommLink.ReplyDeadline, [] { return CommLink.CommStatus != COMM_BUSY; },
            [](uint8_t b) { Comm_RxByte(b); });
        if (!answered) CommLink.CommStatus = COMM_TIMEOUT;
    }
    // A lock held while a late answer goes by, or while a connect opens the transport, is let go.
    if (CommLink.CommStatus == COMM_BUSY || CommLink.CommStatus == COMM_IDENTIFYING) CommLink.CommStatus = COMM_TIMEOUT;
    if (CommLink.BatchOpen) {
        // The instrument is not left locked by a batch that the end cut short.
        g_shutdownSend = true;
        Comm_SendCommand(QStringLiteral("XSTOP"));
        g_shutdownSend = false;
    }
    WakeReplyWaits();
}

// ---- Status and state accessors -------------------------------------------------------------

int16_t Comm_GetStatus() { return CommLink.CommStatus; }

void Comm_SetStatus(int16_t code) {
    CommLink.CommStatus = code;
    WakeReplyWaits();
}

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
