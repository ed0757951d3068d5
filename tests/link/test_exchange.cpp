// The exchange against the simulated instrument: replies, the busy lock, texts that cannot be
// framed, the time-out, every failure mode of the instrument over every transport, and a connect
// that interrupts a waiting exchange.
#include "LinkTestSupport.h"

#include <QAbstractSocket>
#include <QSerialPort>
#include <QTimer>

namespace {
// "Q<text>" is answered with <text>: a command of the tests' own.
void addEcho(Simulator& s) {
    s.setHandler(QStringLiteral("Q"), [](const QString& c) { return SimReply{'A', c.mid(1)}; });
}
}  // namespace

class ExchangeTest : public LinkTest {};

TEST_F(ExchangeTest, ReplyStatusAndRecord) {
    Simulator& s = serve(Carrier::InProcess);
    s.setChannels(2);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("2"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(CommLink().CurrentCommand, QString());
    EXPECT_EQ(CommLink().LastFrame, BytesToText(Comm_BuildFrame(QStringLiteral("J"))));
    EXPECT_EQ(s.commandLog(), QStringList{QStringLiteral("J")});
    EXPECT_EQ(inproc->sentCommands(), QStringList{QStringLiteral("J")});
    EXPECT_TRUE(CommLink().Online);
}

TEST_F(ExchangeTest, WorkedFramesGoOutByteForByte) {
    Simulator& s = serve(Carrier::InProcess);
    const struct {
        QString text;
        int checkSum;
        const char* hex;
    } cases[] = {
        {QStringLiteral("@"), 1, "2123404f37"},   {QStringLiteral("@"), 0, "2123400000"},
        {QStringLiteral("J"), 1, "21234a4f38"},   {QStringLiteral("K1"), 1, "21244b315d31"},
        {QStringLiteral("abc"), 1, "2125616263a044"}, {QStringLiteral("XSTART"), 1, "21285853544152547f2e"},
        {QString(), 1, "2122a147"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        CommSettings.CheckSum = static_cast<int16_t>(c.checkSum);
        inproc->clearLog();
        Comm_SendCommand(c.text);
        ASSERT_EQ(inproc->sentFrames().size(), 1);
        EXPECT_EQ(inproc->sentFrames().at(0).toHex(), QByteArray(c.hex));
        EXPECT_EQ(TextToBytes(CommLink().LastFrame).toHex(), QByteArray(c.hex));
    }
    // Each reached the instrument as the same text.
    EXPECT_EQ(s.commandLog(), (QStringList{"@", "@", "J", "K1", "abc", "XSTART", ""}));
}

TEST_F(ExchangeTest, ChecksumSwitchOffSendsZeroChecks) {
    Simulator& s = serve(Carrier::InProcess);
    CommSettings.CheckSum = 0;
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("@")), s.identification().trimmed());
    ASSERT_EQ(inproc->sentFrames().size(), 1);
    EXPECT_EQ(inproc->sentFrames().at(0).toHex(), QByteArray("2123400000"));
    EXPECT_EQ(CommLink().InstrumentID, s.identification());
}

TEST_F(ExchangeTest, TextsThatCannotBeFramedAreNotSent) {
    serve(Carrier::InProcess);
    const struct {
        const char* name;
        QString text;
        int status;
    } cases[] = {
        {"222 characters", QString(222, QLatin1Char('x')), COMM_TOO_LONG},
        {"start character", QStringLiteral("I1 1,A!B"), COMM_BAD_COMMAND},
        {"zero character", QStringLiteral("C1 1,") + QChar(0), COMM_BAD_COMMAND},
        {"no Latin-1 byte", QStringLiteral("C1 1,\u0416"), COMM_BAD_COMMAND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommLink().CommStatus = 0;
        EXPECT_EQ(Comm_SendCommand(c.text), QString());
        EXPECT_EQ(CommLink().CommStatus, c.status);
        EXPECT_EQ(CommLink().CurrentCommand, QString());
        EXPECT_TRUE(inproc->sentFrames().isEmpty());
    }
    // The link works on at once.
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    // Busy wins: the lock of another exchange is left alone.
    CommLink().CommStatus = COMM_BUSY;
    EXPECT_EQ(Comm_SendCommand(QString(300, QLatin1Char('x'))), QString());
    EXPECT_EQ(CommLink().CommStatus, COMM_BUSY);
}

TEST_F(ExchangeTest, BusyReturnsAtOnceAndSendsNothing) {
    Simulator& s = serve(Carrier::InProcess);
    Comm_SetStatus(COMM_BUSY);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_BUSY);
    EXPECT_TRUE(s.commandLog().isEmpty());
}

// Whether an exchange is still waiting when a timer set to half its reply time-out fires: that
// timer always comes first when the wait lasts its whole time, however loaded the machine.
class HalfTimeProbe {
public:
    explicit HalfTimeProbe(int timeoutMs) {
        QTimer::singleShot(timeoutMs / 2, [this] {
            fired = true;
            waiting = CommLink().CommStatus == COMM_BUSY && !CommLink().CurrentCommand.isEmpty();
        });
    }
    bool fired = false;
    bool waiting = false;
};

TEST_F(ExchangeTest, UnknownTransportTimesOut) {
    CommSettings.CommType = 7;
    CommLink().ReplyTimeoutMs = 200;
    const HalfTimeProbe probe(CommLink().ReplyTimeoutMs);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    // It waited for an answer rather than giving up at once.
    EXPECT_TRUE(probe.fired);
    EXPECT_TRUE(probe.waiting);
}

TEST_F(ExchangeTest, AShortenedReplyWaitEndsInATimeOutAfterItsOwnTimeAndAResetBringsBackTwoSeconds) {
    Simulator& s = serve(Carrier::InProcess);
    s.addFault(SimFault::NoReply, -1);
    CommLink().ReplyTimeoutMs = 100;
    const HalfTimeProbe probe(CommLink().ReplyTimeoutMs);
    // A timer due at the program's own time-out has not come when the shortened wait ends.
    bool programTimeoutCame = false;
    QTimer fence;
    fence.setSingleShot(true);
    QObject::connect(&fence, &QTimer::timeout, [&] { programTimeoutCame = true; });
    fence.start(kReplyTimeoutMs);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_TRUE(probe.waiting);
    EXPECT_FALSE(programTimeoutCame);
    EXPECT_EQ(s.commandLog(), QStringList{QStringLiteral("J")});
    Comm_ResetLink();
    EXPECT_EQ(CommLink().ReplyTimeoutMs, kReplyTimeoutMs);
}

// ---- Over every transport -------------------------------------------------------------------

class CarrierTest : public LinkTest, public ::testing::WithParamInterface<Carrier> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        serve(GetParam());
        ASSERT_TRUE(openTransport());
    }
    // Waits, without letting events run, until at least n bytes wait on the program's side of
    // the carrier (in the system's queue, where only an event pass would take them in).
    bool QueuedWithoutEvents(int n) {
        return HoldsWithoutEvents([&] {
            switch (GetParam()) {
            case Carrier::InProcess: return inproc->pending().size() >= n;
            case Carrier::Tcp: return QueuedAt(socket->findChild<QAbstractSocket*>()->socketDescriptor()) >= n;
            case Carrier::Pty: return QueuedAt(serial->findChild<QSerialPort*>()->handle()) >= n;
            }
            return false;
        });
    }
    // Bytes that reached the program's side and wait there.
    bool lateBytesWaiting() {
        switch (GetParam()) {
        case Carrier::InProcess: return !inproc->pending().isEmpty();
        case Carrier::Tcp: return socket->bytesReceived() > 0;
        case Carrier::Pty: return serial->inBufferCount() > 0;
        }
        return false;
    }
};

TEST_P(CarrierTest, CommandFromATimerDuringAWaitIsRefused) {
    addEcho(*sim);
    sim->setLateDelayMs(400);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("J"));
    QString innerReply = QStringLiteral("unset");
    int innerStatus = -1;
    QTimer::singleShot(50, [&] {
        innerReply = Comm_SendCommand(QStringLiteral("Q inner"));
        innerStatus = Comm_GetStatus();
    });
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(innerReply, QString());
    EXPECT_EQ(innerStatus, COMM_BUSY);
    EXPECT_EQ(sim->commandLog(), QStringList{QStringLiteral("J")});   // nothing else reached it
}

TEST_P(CarrierTest, SecondConnectDuringAConnectReturnsFalse) {
    sim->setLateDelayMs(400);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("@"));
    bool second = true;
    int statusSeen = -1;
    QTimer::singleShot(50, [&] {
        statusSeen = CommLink().CommStatus;
        second = Comm_Connect();
    });
    EXPECT_TRUE(Comm_Connect());
    EXPECT_FALSE(second);
    EXPECT_EQ(statusSeen, COMM_BUSY);
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "J"}));
    EXPECT_FALSE(CommLink().Connecting);
    EXPECT_TRUE(CommLink().Online);
}

TEST_P(CarrierTest, ConnectDuringAWaitResendsTheInterruptedCommand) {
    addEcho(*sim);
    sim->setLateDelayMs(1800);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("Q"));
    bool connected = false;
    QTimer::singleShot(50, [&] { connected = Comm_Connect(); });
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q hello")), QStringLiteral("hello"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_TRUE(connected);
    EXPECT_EQ(sim->commandLog(), (QStringList{"Q hello", "@", "J", "Q hello"}));
    EXPECT_EQ(CommLink().SavedCommand, QString());
    EXPECT_EQ(CommLink().CurrentCommand, QString());
    // The late answer of the first sending came ahead of the identification (the instrument
    // answers in order), which dropped it: no later command takes it.
    EXPECT_FALSE(lateBytesWaiting());
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

TEST_P(CarrierTest, InterruptedCommandNeverTakesTheConnectsReply) {
    // The connect goes off line (firmware refused) with status 0 and the identification as the
    // last reply; the command it interrupted was not sent again and must not get either.
    addEcho(*sim);
    sim->setIdentification(QStringLiteral("KDX740  6.29"));
    sim->setLateDelayMs(1800);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("Q"));
    bool connected = true;
    QTimer::singleShot(50, [&] { connected = Comm_Connect(); });
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q 3 125.5")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(CommLink().Online);
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(sim->commandLog().mid(0, 2), (QStringList{"Q 3 125.5", "@"}));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q 7")), QStringLiteral("7"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

TEST_P(CarrierTest, BytesWaitingBeforeASendAreDropped) {
    // A good frame reaches the program's side while no events run (so it has not been taken
    // in yet); the next exchange must answer with its own reply, not with that frame.
    ASSERT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));   // the instrument has its end up
    const QByteArray stale = Comm_BuildReplyFrame('A', "99 stale");
    sim->sendUnsolicited(stale);
    // No event processing: the bytes wait below the program's buffers.
    ASSERT_TRUE(QueuedWithoutEvents(stale.size()));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    // And the same with a half frame left open.
    sim->sendUnsolicited(stale.left(5));
    ASSERT_TRUE(QueuedWithoutEvents(5));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

TEST_P(CarrierTest, SilentInstrumentCostsOneTimeOut) {
    sim->addFault(SimFault::NoReply, 1);
    CommLink().ReplyTimeoutMs = 200;
    const HalfTimeProbe probe(CommLink().ReplyTimeoutMs);
    // Should the wait outlast its time-out many times over, this ends it with another status.
    QTimer fence;
    fence.setSingleShot(true);
    QObject::connect(&fence, &QTimer::timeout, [] { Comm_SetStatus(COMM_NOT_READY); });
    fence.start(10 * CommLink().ReplyTimeoutMs);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    fence.stop();
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_TRUE(probe.waiting);   // it waited, once: the frame went out once
    EXPECT_EQ(sim->commandLog(), QStringList{QStringLiteral("J")});
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

TEST_P(CarrierTest, EveryFailureModeEndsItsExchangeAndTheLinkGoesOn) {
    struct FaultCase {
        const char* name;
        std::function<void(Simulator&)> arm;
        int status;
        bool idStored;
    };
    const FaultCase cases[] = {
        {"no reply", [](Simulator& s) { s.addFault(SimFault::NoReply); }, COMM_TIMEOUT, false},
        {"late reply", [](Simulator& s) { s.setLateDelayMs(1200); s.addFault(SimFault::LateReply); }, COMM_TIMEOUT, false},
        {"corrupted check character", [](Simulator& s) { s.addFault(SimFault::BadCheck); }, COMM_RX_CRC_ERROR, false},
        {"garbage before the reply", [](Simulator& s) { s.addFault(SimFault::GarbageBefore); }, COMM_OK, true},
        {"reply split into single bytes", [](Simulator& s) { s.setSplitDelayMs(3); s.addFault(SimFault::SplitBytes); }, COMM_OK, true},
        {"trailing byte", [](Simulator& s) { s.addFault(SimFault::TrailingByte); }, COMM_OK, true},
        {"status B", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'B', 1); }, COMM_NOT_READY, false},
        {"status E", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'E', 1); }, COMM_BAD_MODE, false},
        {"status D without data", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'D', 1); }, COMM_BAD_DATA, false},
        {"status C", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'C', 1); }, COMM_BAD_COMMAND, false},
        {"status F", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'F', 1); }, COMM_TX_CRC_ERROR, false},
        {"status G", [](Simulator& s) { s.setStatusFor(QStringLiteral("@"), 'G', 1); }, COMM_TOO_LONG, false},
    };
    // The unanswered and the late reply need not wait the program's 2 s; the late one comes
    // well after the shortened wait has ended.
    CommLink().ReplyTimeoutMs = 500;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommLink().InstrumentID = QStringLiteral("before");
        sim->clearLog();
        c.arm(*sim);
        const QString reply = Comm_SendCommand(QStringLiteral("@"));
        EXPECT_EQ(Comm_GetStatus(), c.status);
        EXPECT_EQ(reply, c.idStored ? sim->identification().trimmed() : QString());
        EXPECT_EQ(CommLink().InstrumentID, c.idStored ? sim->identification() : QStringLiteral("before"));
        if (QString(c.name) == QLatin1String("late reply")) {
            // The late answer reaches the program while it is idle; the next send drops it.
            EXPECT_TRUE(WaitUntil([&] { return lateBytesWaiting(); }, 2000));
        }
        // After a time-out the probe goes first: the identification of the instrument the link
        // talks to (as a connect has stored it) must come back before "J" goes out.
        const bool timedOut = c.status == COMM_TIMEOUT;
        if (timedOut) CommLink().InstrumentID = sim->identification();
        EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
        EXPECT_EQ(Comm_GetStatus(), COMM_OK);
        EXPECT_EQ(sim->commandLog(), timedOut ? (QStringList{"@", "@", "J"}) : (QStringList{"@", "J"}));
        EXPECT_FALSE(Ledger().replyOwed());
        sim->clearFaults();
    }
}

TEST_P(CarrierTest, HangUpEndsTheExchangeAndAConnectRestoresTheLink) {
    sim->addFault(SimFault::HangUp);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    if (GetParam() == Carrier::Pty) {
        // The hang-up closes the port rather than leaving Qt to report it on every pass.
        EXPECT_TRUE(WaitUntil([&] { return !serial->portOpen(); }, 1000));
        EXPECT_FALSE(sim->openPty(dir.filePath(QStringLiteral("ttySIM"))).isEmpty());
    }
    if (GetParam() == Carrier::Tcp) {
        EXPECT_NE(socket->state(), SocketControl::sckConnected);
    }
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

INSTANTIATE_TEST_SUITE_P(Link, CarrierTest, ::testing::Values(Carrier::InProcess, Carrier::Tcp, Carrier::Pty),
                         [](const auto& info) { return std::string(CarrierName(info.param)); });
