#pragma once
// What must hold for any bytes that reach the reply receiver, alone or in a whole exchange:
// shared by the fuzz target and the regression tests, which feed it the same bytes. The first
// byte chooses the road; the rest is the command text and the bytes the "instrument" answers
// with. Whatever arrives, the receiver stays inside its buffer, the exchange ends (never left
// busy), a failed exchange gives no reply, and a reply never carries frame bytes.
#include "link/Comm.h"
#include "link/LinkTransport.h"

#include <QByteArray>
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
            // The receiver alone, byte by byte, as an exchange for "@" or "J".
            Comm_ResetLink();
            CommLink.LastFrame = BytesToText(Comm_BuildFrame((mode & 2) ? QStringLiteral("@") : QStringLiteral("J")));
            CommLink.CommStatus = COMM_BUSY;
            const QString idBefore = CommLink.InstrumentID;
            for (const char c : rest) {
                Comm_RxByte(static_cast<uint8_t>(c));
                if (!rxStateHolds()) return false;
            }
            if (!(mode & 2) && CommLink.InstrumentID != idBefore) return false;
            if (CommLink.HasCoDep && !(CommLink.InstrumentID.size() > 6 && CommLink.InstrumentID.at(6) == QLatin1Char('C'))) return false;
            return true;
        }

        // A whole exchange: a command text out of the input (it may be one that cannot be framed),
        // and the rest as the answer, delivered in chunks of a size the input chooses.
        Comm_ResetLink();
        // A reply of another command's form ("end" for "@") is dropped and the wait runs to its
        // time-out: a short one keeps such inputs from costing 2 s each.
        CommLink.ReplyTimeoutMs = 20;
        CommSettings.CheckSum = (mode & 2) ? 1 : 0;
        const int textLen = rest.isEmpty() ? 0 : static_cast<uint8_t>(rest.at(0)) % 240;
        const QByteArray textBytes = rest.mid(1, textLen);
        answer_ = rest.mid(1 + textLen);
        transport_.setPollChunk((mode >> 2) & 7);
        transport_.clearLog();
        const QString command = QString::fromLatin1(textBytes);
        const QString reply = Comm_SendCommand(command);
        if (CommLink.CommStatus == COMM_BUSY || !CommLink.CurrentCommand.isEmpty()) return false;
        if (CommLink.CommStatus != COMM_OK && CommLink.CommStatus != COMM_BAD_DATA && !reply.isEmpty()) return false;
        if (reply.contains(QLatin1Char('!')) || reply.contains(QChar(0))) return false;
        const bool framable = Comm_CheckCommandText(command) == FrameProblem::None;
        if (transport_.sentFrames().size() != (framable ? 1 : 0)) return false;
        if (!framable && CommLink.CommStatus != COMM_TOO_LONG && CommLink.CommStatus != COMM_BAD_COMMAND) return false;
        return rxStateHolds();
    }

private:
    static bool rxStateHolds() {
        if (CommLink.RxFrame.RxCount < 0 || CommLink.RxFrame.RxCount >= 256) return false;
        if (CommLink.RxFrame.RxCount >= 2 && CommLink.RxFrame.RxCount >= CommLink.RxFrame.RxBuffer.size()) return false;
        return CommLink.ReplyText.size() <= kMaxReplyData && !CommLink.ReplyText.contains(QLatin1Char('!')) &&
               !CommLink.ReplyText.contains(QChar(0));
    }

    InProcessTransport transport_;
    QByteArray answer_;
};

}  // namespace fuzzcheck
