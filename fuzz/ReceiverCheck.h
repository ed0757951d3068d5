#pragma once
// What must hold for any bytes that reach the reply receiver, alone or in a whole exchange:
// shared by the fuzz target and the regression tests, which feed it the same bytes. The first
// byte chooses the road; the rest is the bytes for the receiver alone, or the command text and the
// bytes the "instrument" answers with. Whatever arrives, the receiver stays inside its buffer and
// sees the same frames whether the bytes come one by one or in runs, the exchange ends (never left
// busy), a failed exchange gives no reply, a reply never carries frame bytes, and only "@" brings
// an identification.
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace fuzzcheck {

class ReceiverCheck {
public:
    // Puts an in-process transport under the link; the destructor takes it away again.
    ReceiverCheck() {
        transport_.setPeer([this](const QByteArray&) {
            // Answers with the input's bytes, then a good frame: its "!" ends any frame the input
            // left open, so no input costs the 2 s time-out.
            transport_.deliver(answer_ + Comm_BuildReplyFrame('A', "end"));
        });
        Comm_UseTransport(&transport_);
    }
    ~ReceiverCheck() {
        Comm_UseTransport(nullptr);
        Comm_ResetLink();
    }
    ReceiverCheck(const ReceiverCheck&) = delete;
    ReceiverCheck& operator=(const ReceiverCheck&) = delete;

    bool holds(const QByteArray& input) {
        if (input.isEmpty()) return true;
        const auto mode = static_cast<uint8_t>(input.at(0));
        const QByteArray rest = input.mid(1);

        if ((mode & 1) == 0) {
            // The receiver alone: byte by byte, and in runs cut where the input's second byte
            // says (as the reply wait takes whole reads); both must see the same frames.
            FrameReceiver single, runs;
            QList<QByteArray> bySingle, byRuns;
            for (const char c : rest) {
                const FrameReceiver::Outcome o = single.take(static_cast<uint8_t>(c));
                if (!receiverHolds(single)) return false;
                if (o != FrameReceiver::Outcome::Pending && !noteFrame(single, o, bySingle)) return false;
            }
            const qsizetype cut = rest.isEmpty() ? 0 : static_cast<uint8_t>(rest.at(0)) % (rest.size() + 1);
            for (const QByteArray& part : {rest.left(cut), rest.mid(cut)}) {
                const char* p = part.constData();
                const char* const end = p + part.size();
                while (p < end) {
                    FrameReceiver::Outcome o;
                    p = runs.take(p, end, o);
                    if (!receiverHolds(runs)) return false;
                    if (o != FrameReceiver::Outcome::Pending && !noteFrame(runs, o, byRuns)) return false;
                }
            }
            return bySingle == byRuns && single == runs;
        }

        // A whole exchange: a command text out of the input (it may be one that cannot be framed),
        // and the rest as the answer, delivered in chunks of a size the input chooses.
        Comm_ResetLink();
        // A reply of another command's form ("end" for "@") is dropped and the wait runs to its
        // time-out: a short one keeps such inputs from costing 2 s each.
        CommLink().ReplyTimeoutMs = 20;
        CommSettings.CheckSum = (mode & 2) ? 1 : 0;
        const int textLen = rest.isEmpty() ? 0 : static_cast<uint8_t>(rest.at(0)) % 240;
        const QByteArray textBytes = rest.mid(1, textLen);
        answer_ = rest.mid(1 + textLen);
        transport_.setPollChunk((mode >> 2) & 7);
        transport_.clearLog();
        const QString command = QString::fromLatin1(textBytes);
        const QString reply = Comm_SendCommand(command);
        // Only an "A" reply to "@" is an identification.
        if (!command.startsWith(QLatin1Char('@')) && !CommLink().InstrumentID.isEmpty()) return false;
        if (CommLink().HasCoDep && !(CommLink().InstrumentID.size() > 6 && CommLink().InstrumentID.at(6) == QLatin1Char('C'))) return false;
        if (CommLink().CommStatus == COMM_BUSY || !CommLink().CurrentCommand.isEmpty()) return false;
        if (CommLink().CommStatus != COMM_OK && CommLink().CommStatus != COMM_BAD_DATA && !reply.isEmpty()) return false;
        if (reply.contains(QLatin1Char('!')) || reply.contains(QChar(0))) return false;
        const bool framable = Comm_CheckCommandText(command) == FrameProblem::None;
        if (transport_.sentFrames().size() != (framable ? 1 : 0)) return false;
        if (!framable && CommLink().CommStatus != COMM_TOO_LONG && CommLink().CommStatus != COMM_BAD_COMMAND) return false;
        return rxStateHolds();
    }

private:
    // Where the next byte goes lies inside the frame being assembled, which a length byte bounds.
    static bool receiverHolds(const FrameReceiver& rx) {
        if (rx.count() < 0 || rx.count() >= 256) return false;
        return rx.count() < 2 || rx.count() < rx.frameSize();
    }
    // A good frame's data is no longer than a reply's and carries no frame byte; kept, with its
    // letter, for the comparison of the two roads.
    static bool noteFrame(const FrameReceiver& rx, FrameReceiver::Outcome o, QList<QByteArray>& frames) {
        if (o == FrameReceiver::Outcome::Damaged) {
            frames << QByteArray("damaged");
            return true;
        }
        const QString data = rx.data();
        if (data.size() > kMaxReplyData || data.contains(QLatin1Char('!')) || data.contains(QChar(0))) return false;
        frames << QByteArray(1, rx.letter()) + data.toLatin1();
        return true;
    }
    static bool rxStateHolds() {
        return receiverHolds(CommLink().RxFrame) && CommLink().ReplyText.size() <= kMaxReplyData &&
               !CommLink().ReplyText.contains(QLatin1Char('!')) && !CommLink().ReplyText.contains(QChar(0));
    }

    InProcessTransport transport_;
    QByteArray answer_;
};

}  // namespace fuzzcheck
