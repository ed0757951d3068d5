// A batch dropped on one instrument, then another instrument found through the setup window on
// another line (a TCP port, a serial port): what the link owed the first goes to neither. The
// second never gets the first's "XSTOP", and a batch on it starts with its own "XSTART".
#include "RecoveryFixture.h"

#include "link/LinkLedger.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace recovery;

namespace {
std::string Joined(const QStringList& l) { return l.join(QLatin1Char(' ')).toStdString(); }
}  // namespace

class LineChange : public RecoveryTest, public ::testing::WithParamInterface<Carrier> {
protected:
    void TearDown() override {
        if (other) other->useClock(nullptr);
        other.reset();
        RecoveryTest::TearDown();
    }

    // Instrument B beside A (which `sim` holds): on another TCP port, or on a pseudo-terminal
    // named as COM2.
    Simulator& serveSecond() {
        other = std::make_unique<Simulator>();
        other->useClock(&clock);
        if (GetParam() == Carrier::Tcp) {
            EXPECT_TRUE(other->listenTcp(0));
        } else {
            const QString path = other->openPty(dir.filePath(QStringLiteral("ttySIM2")));
            EXPECT_FALSE(path.isEmpty());
            SaveSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM2"), path);
        }
        return *other;
    }

    // From here on the clock settles on B's line: B becomes `sim`, A is kept in `other`.
    void settleOnSecond() {
        std::swap(sim, other);
        ptyInBase_ = serial->bytesTakenIn();
        ptyOutBase_ = serial->bytesHandedOut();
        QObject::connect(sim.get(), &Simulator::connectionChanged, sim.get(), [this] {
            ptyInBase_ = serial->bytesTakenIn();
            ptyOutBase_ = serial->bytesHandedOut();
        });
    }

    // Lets `ms` of the link's clock pass with events running, as a user's pause would.
    bool passClockMs(int ms) {
        bool passed = false;
        ClockTimer pause(clock, [&] { passed = true; });
        pause.setSingleShot(true);
        pause.start(ms);
        return WaitUntil([&] { return passed; }, kGuardMs);
    }

    std::unique_ptr<Simulator> other;
};

TEST_P(LineChange, TheOwedStopStaysWithItsLineAndABatchOnTheNewOneStartsAfresh) {
    Simulator& a = connectTo(GetParam());
    Simulator& b = serveSecond();
    // A falls silent at the fourth command of the batch, and stays silent.
    int inBatch = -1;
    QObject::connect(&a, &Simulator::commandReceived, &a, [&](const QString& c) {
        if (c == QLatin1String("XSTART")) inBatch = 0;
        else if (inBatch >= 0 && ++inBatch == 4) a.addFault(SimFault::NoReply, 1000000);
    });
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_EQ(runner.UploadGroup(2), COMM_TIMEOUT);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("The link to the instrument dropped.")))
        << dialogs.boxes[0].text.toStdString();
    ASSERT_TRUE(Ledger().batchOpen());
    ASSERT_TRUE(Ledger().stopOwed());
    EXPECT_EQ(a.countOf(QStringLiteral("XSTART")), 1);

    // The setup window: B's line chosen the way a user does, then Find.
    frmComm* f = CommSetupForm();
    ShowCommSetup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    if (GetParam() == Carrier::Tcp) {
        QTest::mouseClick(f->txtEport, Qt::LeftButton);
        ASSERT_TRUE(f->txtEport->hasFocus());
        QTest::keyClick(f->txtEport, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->txtEport, QString::number(b.tcpPort()));
    } else {
        f->cboRS232->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return f->cboRS232->hasFocus(); }));
        settleOnSecond();   // the port the program has open is B's from now on
        QTest::keyClick(f->cboRS232, Qt::Key_Down);   // COM1 to COM2: the port opens at once
        ASSERT_EQ(CommSettings.RS232Port, 2);
    }
    // The link watches on its own meanwhile: its turns come during the user's pause.
    ASSERT_TRUE(passClockMs(LateMs(3)));
    if (GetParam() == Carrier::Tcp) settleOnSecond();   // the connect goes to B's port
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    ASSERT_TRUE(Comm_IsOnline());
    ASSERT_FALSE(b.commandLog().isEmpty());
    EXPECT_EQ(b.commandLog().first(), QStringLiteral("@")) << Joined(b.commandLog());
    EXPECT_EQ(b.countOf(QStringLiteral("XSTOP")), 0) << Joined(b.commandLog());
    EXPECT_FALSE(Ledger().batchOpen());
    EXPECT_FALSE(Ledger().stopOwed());
    EXPECT_FALSE(Ledger().replyOwed());

    // A batch on B starts as any first one: its own "XSTART" first, its "XSTOP" last.
    b.clearLog();
    EXPECT_EQ(runner.UploadGroup(3), 0);
    const QStringList log = b.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART")) << Joined(log);
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP")) << Joined(log);
    EXPECT_EQ(log.count(QStringLiteral("XSTOP")), 1) << Joined(log);

    // A answering again later gets nothing of the batch either: the link no longer talks to it.
    const qsizetype aHeard = a.commandLog().size();
    a.clearFaults();
    ASSERT_TRUE(passClockMs(LateMs(10)));
    EXPECT_EQ(a.commandLog().mid(aHeard).count(QStringLiteral("XSTOP")), 0) << Joined(a.commandLog().mid(aHeard));
    EXPECT_EQ(b.countOf(QStringLiteral("XSTOP")), 1);
    EXPECT_EQ(dialogs.boxes.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Link, LineChange, ::testing::Values(Carrier::Tcp, Carrier::Pty),
                         [](const ::testing::TestParamInfo<Carrier>& info) { return std::string(CarrierName(info.param)); });
