// The link state and the link settings each come back whole with their own reset, and neither
// reset touches the other; a reset after (or in the middle of) an exchange that a connect
// interrupted leaves nothing of it behind.
#include "LinkTestSupport.h"
#include "link/LinkLedger.h"

#include <QTimer>

namespace {

void DirtyLinkState() {
    CommLink().CommStatus = COMM_BUSY;
    CommLink().CurrentCommand = QStringLiteral("V");
    CommLink().LastFrame = QStringLiteral("!#V");
    CommLink().ReplyText = QStringLiteral("0 1 2");
    CommLink().Online = true;
    CommLink().InstrumentID = QStringLiteral("KDX740C 6.43");
    CommLink().NumChannels = 4;
    CommLink().HasCoDep = true;
    for (const char c : QByteArray("!%A")) CommLink().RxFrame.take(static_cast<uint8_t>(c));
    CommLink().Connecting = true;
    CommLink().SavedCommand = QStringLiteral("K1");
    CommLink().OnlineWarningShown = true;
    CommLink().USBHandle = 7;
    CommLink().USBDeviceIndex = 2;
    for (QString& s : CommLink().USBSerials) s = QStringLiteral("KDX0001");
    CommLink().USBDeviceCount = 8;
    CommLink().USBStatus = 4;
    CommLink().ReplyTimeoutMs = 50;
    CommLink().EthernetConnectWaitMs = 20;
    CommLink().PortFailure = QStringLiteral("COM1 (/dev/ttyS0) cannot be opened: no such device.");
    // Everything the link keeps of its exchanges: numbers, the awaited one, a reply owed with
    // probes out, frames heard, a batch with its "XSTOP" owed, the program's end.
    LinkLedger& l = Ledger();
    for (int i = 0; i < 11; ++i) l.begin(QStringLiteral("V"), ReplyShape::Any);
    const LinkLedger::Turn turn = l.begin(QStringLiteral("K1"), ReplyShape::Probe);
    l.arm(60000);
    l.noteResend(turn.mine - 1, QStringLiteral("K1"));
    l.enterWait();
    l.enterWait();
    l.oweReply(QStringLiteral("COM1"));
    for (int i = 0; i < 3; ++i) l.probeSent(true);
    l.probeAnswered(QStringLiteral("KDX740C 6.43"));
    l.heard();
    l.notTaken();
    l.batchStarted(QStringLiteral("COM1"));
    l.oweStop();
    l.beginShutdown();
    l.allowShutdownSend(true);
}

void DirtySettings() {
    CommSettings.CommType = 2;
    CommSettings.RS232Port = 9;
    CommSettings.RS232Baud = 3;
    for (QString& s : CommSettings.BaudRates) s = QStringLiteral("300");
    CommSettings.USBDevice = QStringLiteral("KDX0002");
    CommSettings.EAddress = QStringLiteral("127.0.0.1");
    CommSettings.EPort = QStringLiteral("4000");
    CommSettings.CheckSum = 0;
    CommSettings.SearchAtStart = 0;
}

void ExpectFreshLink() {
    EXPECT_EQ(CommLink().CommStatus, 0);
    EXPECT_TRUE(CommLink().CurrentCommand.isEmpty());
    EXPECT_TRUE(CommLink().LastFrame.isEmpty());
    EXPECT_TRUE(CommLink().ReplyText.isEmpty());
    EXPECT_FALSE(CommLink().Online);
    EXPECT_TRUE(CommLink().InstrumentID.isEmpty());
    EXPECT_EQ(CommLink().NumChannels, 0);
    EXPECT_FALSE(CommLink().HasCoDep);
    EXPECT_TRUE(CommLink().RxFrame == FrameReceiver{});
    EXPECT_EQ(CommLink().RxFrame.count(), 0);
    EXPECT_FALSE(CommLink().Connecting);
    EXPECT_TRUE(CommLink().SavedCommand.isEmpty());
    EXPECT_FALSE(CommLink().OnlineWarningShown);
    EXPECT_EQ(CommLink().USBHandle, 0);
    EXPECT_EQ(CommLink().USBDeviceIndex, 0);
    for (const QString& s : CommLink().USBSerials) EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(CommLink().USBDeviceCount, 0);
    EXPECT_EQ(CommLink().USBStatus, 0);
    // The program's reply wait: more than 2.0 s.
    EXPECT_EQ(CommLink().ReplyTimeoutMs, 2000);
    EXPECT_EQ(CommLink().EthernetConnectWaitMs, 1000);
    const LinkLedger& l = Ledger();
    EXPECT_EQ(l.exchangeCount(), 0u);
    EXPECT_EQ(l.inProgress(), 0u);
    EXPECT_EQ(l.resentFor(), 0u);
    EXPECT_EQ(l.resentAs(), 0u);
    EXPECT_TRUE(l.deadline().hasExpired());
    EXPECT_EQ(l.expects(), ReplyShape::Any);
    EXPECT_EQ(l.waitsRunning(), 0);
    EXPECT_FALSE(Comm_ExchangeRunning());
    // No reply owed, no probe out, nothing heard yet.
    EXPECT_FALSE(l.replyOwed());
    EXPECT_TRUE(l.owedLine().isEmpty());
    EXPECT_EQ(l.probesOut(), 0);
    EXPECT_FALSE(l.probeSeen());
    EXPECT_TRUE(l.probeID().isEmpty());
    EXPECT_FALSE(l.dropped(CommLink().ReplyTimeoutMs));
    EXPECT_EQ(l.framesReceived(), 0u);
    EXPECT_EQ(l.framesDropped(), 0u);
    EXPECT_FALSE(l.lastAnswer().isValid());
    EXPECT_FALSE(l.batchOpen());
    EXPECT_FALSE(l.stopOwed());
    EXPECT_FALSE(l.shuttingDown());
    EXPECT_FALSE(l.shutdownSend());
    EXPECT_TRUE(l == LinkLedger{});   // and nothing else of it either
    EXPECT_TRUE(CommLink().PortFailure.isEmpty());
    EXPECT_EQ(Comm_GetStatus(), 0);
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_TRUE(Comm_GetID().isEmpty());
}

void ExpectDefaultSettings() {
    EXPECT_EQ(CommSettings.CommType, 0);
    EXPECT_EQ(CommSettings.RS232Port, 1);
    EXPECT_EQ(CommSettings.RS232Baud, 0);
    const char* rates[] = {"19200", "38400", "57600", "115200"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CommSettings.BaudRates[i], QLatin1String(rates[i]));
    for (int i = 4; i < 10; ++i) EXPECT_TRUE(CommSettings.BaudRates[i].isEmpty()) << i;
    EXPECT_EQ(CommSettings.USBDevice, "0");
    EXPECT_EQ(CommSettings.EAddress, kDefaultEAddress);
    EXPECT_EQ(CommSettings.EPort, "2101");
    EXPECT_EQ(CommSettings.CheckSum, 1);
    EXPECT_EQ(CommSettings.SearchAtStart, 1);
}

}  // namespace

TEST(LinkState, ResetLinkBringsBackEveryMemberAndKeepsTheSettings) {
    DirtySettings();
    DirtyLinkState();
    Comm_ResetLink();
    ExpectFreshLink();
    EXPECT_EQ(CommSettings.CommType, 2);
    EXPECT_EQ(CommSettings.EPort, "4000");
    EXPECT_EQ(CommSettings.CheckSum, 0);
    Comm_ResetSettings();
}

TEST(LinkState, ResetSettingsBringsBackTheDefaultsAndKeepsTheLinkState) {
    DirtyLinkState();
    DirtySettings();
    Comm_ResetSettings();
    ExpectDefaultSettings();
    EXPECT_EQ(CommLink().CommStatus, COMM_BUSY);
    EXPECT_TRUE(CommLink().Online);
    EXPECT_EQ(CommLink().InstrumentID, "KDX740C 6.43");
    EXPECT_EQ(CommLink().ReplyTimeoutMs, 50);
    Comm_ResetLink();
    ExpectFreshLink();
}

// ---- A reset after a connect that interrupted an exchange ------------------------------------

class LinkStateReset : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        serve(Carrier::InProcess);
        sim->setHandler(QStringLiteral("Q"), [](const QString& c) { return SimReply{'A', c.mid(1)}; });
    }
};

TEST_F(LinkStateReset, AfterAnInterruptedAndResentExchangeNothingIsLeft) {
    // A connect runs inside the wait for "Q hello" and sends it again; the second answer is
    // the waiting exchange's.
    sim->setLateDelayMs(1800);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("Q"));
    QTimer::singleShot(50, [] { Comm_Connect(); });
    ASSERT_EQ(Comm_SendCommand(QStringLiteral("Q hello")), QStringLiteral("hello"));
    ASSERT_EQ(sim->commandLog(), (QStringList{"Q hello", "@", "J", "Q hello"}));
    EXPECT_EQ(Ledger().resentFor(), 1u);   // the record of it, which a reset must take away
    EXPECT_EQ(Ledger().resentAs(), 4u);
    Comm_ResetLink();
    ExpectFreshLink();
    // The numbers begin again: the next exchange is number 1, the one that was resent before the
    // reset, and takes its own answer as nothing else.
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q again")), QStringLiteral("again"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(Ledger().exchangeCount(), 1u);
    EXPECT_FALSE(Comm_ExchangeRunning());
}

TEST_F(LinkStateReset, DuringAWaitTheWaitingExchangeTakesNothingAndTheLinkGoesOn) {
    // The reset comes while "Q first" waits for an answer that does not come; right after it,
    // from the same handler, an exchange that takes number 1 again, as the waiting one has.
    sim->addFault(SimFault::NoReply, 1, QStringLiteral("Q first"));
    QString inner = QStringLiteral("unset");
    QTimer::singleShot(50, [&] {
        Comm_ResetLink();
        inner = Comm_SendCommand(QStringLiteral("Q inner"));
    });
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q first")), QString());
    EXPECT_EQ(inner, QStringLiteral("inner"));
    EXPECT_NE(Comm_GetStatus(), COMM_BUSY);
    EXPECT_FALSE(Comm_ExchangeRunning());
    EXPECT_EQ(Ledger().inProgress(), 0u);
    EXPECT_TRUE(CommLink().CurrentCommand.isEmpty());
    // The wait's own machinery went on working through the reset.
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q next")), QStringLiteral("next"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    CommLink().ReplyTimeoutMs = 100;
    sim->addFault(SimFault::NoReply, 1);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q silent")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_EQ(sim->commandLog(), (QStringList{"Q first", "Q inner", "Q next", "Q silent"}));
}
