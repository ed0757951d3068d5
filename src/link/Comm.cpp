// The exchange: link state, the reply receiver, Comm_SendCommand and its reply wait.
#include "link/Comm.h"

#include "link/CommInternal.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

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

void Comm_RxByte(uint8_t b) {
    RxFrameState& rx = CommLink.RxFrame;
    if (b == 0) return;   // never part of a frame: the format keeps zero out of every position
    if (b == static_cast<uint8_t>(kFrameStart)) {
        // A "!" anywhere starts a new frame and abandons the bytes before it.
        rx.RxCount = 1;
        return;
    }
    if (rx.RxCount == 0) return;   // waiting for "!": also every byte after a finished frame
    if (rx.RxCount == 1) {
        if (b <= 2) return;             // not a length: the next byte is taken as the length byte
        if (b < kCommandLengthBias) {
            // Too short to hold its own length byte and check characters: a damaged frame.
            rx.RxCount = 0;
            CommLink.CommStatus = COMM_RX_CRC_ERROR;
            return;
        }
        rx.RxBuffer = QByteArray(b - 31, '\0');   // indices 0 to L - 32
        rx.RxBuffer[0] = kFrameStart;
        rx.RxBuffer[1] = static_cast<char>(b);
        rx.RxCount = 2;
        return;
    }
    const int last = static_cast<int>(rx.RxBuffer.size()) - 1;
    if (rx.RxCount < last) {
        rx.RxBuffer[rx.RxCount++] = static_cast<char>(b);
        return;
    }
    // b completes the frame. Whatever follows up to the next "!" is not part of it.
    rx.RxBuffer[last] = static_cast<char>(b);
    rx.RxCount = 0;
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

QString Comm_SendCommand(const QString& command) {
    if (CommLink.CommStatus == COMM_BUSY) return QString();   // another exchange waits for its reply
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
    CommLink.CurrentCommand = command;
    const uint64_t mine = ++g_exchangeCount;
    const uint64_t outer = g_inProgress;   // an exchange this one runs inside (during a connect)
    g_inProgress = mine;
    g_lastSent = command;
    const QByteArray frame = Comm_BuildFrame(command, CommSettings.CheckSum > 0);
    CommLink.LastFrame = BytesToText(frame);
    CommLink.ReplyText.clear();
    // Nothing from an earlier exchange may be taken as this one's answer: a half-received frame
    // and every byte waiting on the transport are dropped before the frame goes out.
    CommLink.RxFrame.RxCount = 0;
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
    const qint64 limit = CommLink.ReplyTimeoutMs;
    QElapsedTimer clock;   // monotonic: not fooled by a change of the wall clock
    clock.start();
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&LinkWaker::instance(), &LinkWaker::wake, &loop, &QEventLoop::quit);
    QPointer<LinkTransport> wired;

    while (CommLink.CommStatus == COMM_BUSY) {
        // Window events run here: timers, clicks, repaints (and a connect that the user starts).
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (CommLink.CommStatus != COMM_BUSY) break;   // settled while events ran (a connect re-sent it)
        if (clock.elapsed() > limit) {
            CommLink.CommStatus = COMM_TIMEOUT;
            break;
        }
        LinkTransport* t = Comm_ActiveTransport();
        if (t != wired.data()) {
            if (wired) QObject::disconnect(wired.data(), &LinkTransport::inputArrived, &loop, &QEventLoop::quit);
            wired = t;
            if (t) QObject::connect(t, &LinkTransport::inputArrived, &loop, &QEventLoop::quit);
        }
        if (t && t->hasInput()) {
            const QByteArray bytes = t->poll();
            for (char c : bytes) {
                Comm_RxByte(static_cast<uint8_t>(c));
                // The rest of this read is left over once the frame is decided; the next send
                // drops it.
                if (CommLink.CommStatus != COMM_BUSY) break;
            }
            // More may be waiting: look again before sleeping. A poll that took nothing (a read
            // that failed) sleeps, so the wait never spins a core.
            if (!bytes.isEmpty()) continue;
        }
        // Nothing to take: sleep until bytes arrive, a window event needs handling, another
        // exchange ends, or the time-out is due.
        const qint64 left = limit + 1 - clock.elapsed();
        if (left > 0) {
            timeout.start(static_cast<int>(left));
            loop.exec();
            timeout.stop();
        }
    }
    if (wired) QObject::disconnect(wired.data(), &LinkTransport::inputArrived, &loop, &QEventLoop::quit);
    if (CommLink.CommStatus == COMM_OK || CommLink.CommStatus == COMM_BAD_DATA) return CommLink.ReplyText.trimmed();
    return QString();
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
