// Arbitrary bytes into the reply receiver and through a whole exchange. The first byte chooses
// the road; the rest is the command text and the bytes the "instrument" answers with. Whatever
// arrives, the receiver must stay inside its buffer, the exchange must end (never left busy), a
// failed exchange must give no reply, and a reply can never carry frame bytes.
#include "link/Comm.h"
#include "link/LinkTransport.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
QCoreApplication* g_app = nullptr;
InProcessTransport* g_transport = nullptr;
QByteArray g_answer;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRxState() {
    check(RxFrame.RxCount >= 0 && RxFrame.RxCount < 256);
    if (RxFrame.RxCount >= 2) check(RxFrame.RxCount < RxFrame.RxBuffer.size());
    check(ReplyText.size() <= kMaxReplyData);
    check(!ReplyText.contains(QLatin1Char('!')) && !ReplyText.contains(QChar(0)));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_app = new QCoreApplication(*argc, *argv);
    g_transport = new InProcessTransport;
    g_transport->setPeer([](const QByteArray&) {
        // Answers with the fuzz bytes, then a good frame: its "!" ends any frame the fuzz bytes
        // left open, so no input costs the 2 s time-out.
        g_transport->deliver(g_answer + Comm_BuildReplyFrame('A', "end"));
    });
    Comm_UseTransport(g_transport);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    if ((mode & 1) == 0) {
        // The receiver alone, byte by byte, as an exchange for "@" or "J".
        Comm_ResetLink();
        LastFrame = BytesToText(Comm_BuildFrame((mode & 2) ? QStringLiteral("@") : QStringLiteral("J")));
        CommStatus = COMM_BUSY;
        const QString idBefore = InstrumentID;
        for (char c : rest) {
            Comm_RxByte(static_cast<uint8_t>(c));
            checkRxState();
        }
        if (!(mode & 2)) check(InstrumentID == idBefore);
        if (HasCoDep) check(InstrumentID.size() > 6 && InstrumentID.at(6) == QLatin1Char('C'));
        return 0;
    }

    // A whole exchange: a command text out of the input (it may be one that cannot be framed),
    // and the rest as the answer, delivered in chunks of a size the input chooses.
    Comm_ResetLink();
    CheckSum = (mode & 2) ? 1 : 0;
    const int textLen = rest.isEmpty() ? 0 : static_cast<uint8_t>(rest.at(0)) % 240;
    const QByteArray textBytes = rest.mid(1, textLen);
    g_answer = rest.mid(1 + textLen);
    g_transport->setPollChunk((mode >> 2) & 7);
    g_transport->clearLog();
    const QString command = QString::fromLatin1(textBytes);
    const QString reply = Comm_SendCommand(command);
    check(CommStatus != COMM_BUSY);
    check(CurrentCommand.isEmpty());
    if (CommStatus != COMM_OK && CommStatus != COMM_BAD_DATA) check(reply.isEmpty());
    check(!reply.contains(QLatin1Char('!')) && !reply.contains(QChar(0)));
    const bool framable = Comm_CheckCommandText(command) == FrameProblem::None;
    check(g_transport->sentFrames().size() == (framable ? 1 : 0));
    if (!framable) check(CommStatus == COMM_TOO_LONG || CommStatus == COMM_BAD_COMMAND);
    checkRxState();
    return 0;
}
