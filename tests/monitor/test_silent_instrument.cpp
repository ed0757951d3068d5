// An instrument that stops answering in the middle of a run with its line up, over TCP loopback
// and a pseudo-terminal, at the program's own times (a 2.0 s reply time-out): from the first
// reply that does not come the window says the instrument is not answering and shows no reading
// as current, the graphs and the data log take no value, and once the reply has been owed for
// the drop bound (ten seconds) the instrument is not found, as after any failed connect: off
// line, the setup window and its message. The polling ticks come from a clock the test turns;
// the link's own times are the program's.
#include "MainWindowFixture.h"
#include "SimulatedLine.h"

#include "common/Artefacts.h"

#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/frmComm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/frmReadings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

using namespace monitor_test;

namespace {

enum class Line { Tcp, Pty };

const QString kNotAnswering = QStringLiteral("KDX-740 Comm - [Instrument Not Answering]");
const QString kOnLine = QStringLiteral("KDX-740 Comm - [KDX740  6.43]");
const QString kNotFound = QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.");

class SilentInstrument : public MainWindowTest, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SimUseTestClock(sim);
        DepositOnOutput1(sim);
        QObject::connect(&sim, &Simulator::commandReceived, [this](const QString& c) {
            commands << c;
            // The instrument stops answering at the first command after the fault was set.
            if (silentFrom_ && !silence_.isValid()) silence_.start();
        });
    }

    void TearDown() override {
        if (frmReadings* r = readings_.data()) delete r;
        window.reset();
        if (frmComm* f = CommSetupFormIfLoaded()) f->cmdOK_Click();
        sim.stopTcp();
        sim.closePty();
        ForgetSimulatedLine();
        ResetDataLog();
        MainWindowTest::TearDown();
    }

    frmMain& startOnLine() {
        writeIni(OpenSimulatedLine(sim, GetParam() == Line::Pty, programDir));
        frmMain& w = open();
        // A row at every reading into a log of its own.
        DataLog.LogFile = programDir.filePath(QStringLiteral("run.txt"));
        DataLog.LogType = 1;
        DataLog.LogInterval = 0;
        DataLog.LogStart = 0;
        DataLog.LogEnd = 0;
        ManualPollClock& c = clockByHand(w);
        c.beforeTick = [this, &c](qint64) { SimAdvance(sim, c.period() / 1000.0); };
        w.show();
        readings_ = ShowReadingsWindow(&w);
        EXPECT_TRUE(turnUntil([&] { return w.windowTitle() == kOnLine && w.Phase() == 0; }, 20000))
            << w.windowTitle().toStdString();
        return w;
    }

    bool turnUntil(const std::function<bool()>& cond, int clockMs) { return handClock->turnUntil(cond, clockMs); }

    void press(QPushButton* b) {
        ASSERT_FALSE(b->isHidden()) << b->objectName().toStdString();
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // What the window and the sensor readings window show of the readings, joined; the sensor
    // readings window as its next redraw shows them.
    std::string shownReadings(frmMain& w) const {
        QStringList shown{w.txtPhase->text(), w.txtTime->text(), w.txtLayerNum->text()};
        for (int i = 0; i < 4; ++i)
            for (QLineEdit* box : {w.txtOutRate[i], w.txtOutDev[i], w.txtOutThick[i], w.txtOutPower[i]}) shown << box->text();
        if (frmReadings* r = readings_.data()) {
            QSignalSpy redrawn(r->Timer1, &QTimer::timeout);
            EXPECT_TRUE(redrawn.wait(5000));
            for (int row = 1; row <= 4; ++row)
                for (int col = 1; col <= 3; ++col)
                    if (QTableWidgetItem* item = r->grdReading->item(row, col)) shown << item->text();
        }
        return shown.join(QString()).toStdString();
    }

    qint64 logSize() const { return QFileInfo(DataLog.LogFile).size(); }

    // From the next command on, the instrument takes what it is sent and answers nothing.
    void fallSilent() {
        sim.addFault(SimFault::NoReply, -1);
        silentFrom_ = true;
    }
    qint64 silentForMs() const { return silence_.isValid() ? silence_.elapsed() : 0; }

    Simulator sim;
    QStringList commands;
    QPointer<frmReadings> readings_;
    bool silentFrom_ = false;
    QElapsedTimer silence_;
};

}  // namespace

TEST_P(SilentInstrument, DuringARunSaysSoShowsNoReadingAsCurrentAndIsNotFoundPastTheDropBound) {
    frmMain& w = startOnLine();
    press(w.cmdStart);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13 && w.txtOutRate[0]->text() != "0.00"; }, 20000)) << w.Phase();
    ASSERT_TRUE(turnUntil([&] { return logSize() > 0 && LiveGraph.SampleIdx > 3; }, 5000));
    EXPECT_NE(shownReadings(w), "");

    fallSilent();
    ASSERT_TRUE(turnUntil([&] { return w.windowTitle() != kOnLine; }, 20000));
    // The first reply that did not come: the window says so, and shows none of the readings it
    // had as current; the link is still on line, polling.
    EXPECT_EQ(w.windowTitle(), kNotAnswering);
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_LE(silentForMs(), 4000);
    EXPECT_EQ(shownReadings(w), "");
    EXPECT_TRUE(test_common::SaveScreenshot(w, GetParam() == Line::Tcp ? QStringLiteral("main_window_not_answering_tcp.png")
                                                                       : QStringLiteral("main_window_not_answering_pty.png")));
    const double sample = LiveGraph.SampleIdx;
    const qint64 logged = logSize();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();

    // Probes go out while the reply is owed; the graphs and the log take nothing meanwhile.
    ASSERT_TRUE(turnUntil([&] { return !dialogs.boxes.isEmpty(); }, 120000));
    const qint64 silentMs = silentForMs();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{kNotFound});
    // Ten seconds of an owed reply, the first owed two seconds into the silence; the old rule
    // held on for a minute.
    EXPECT_GE(silentMs, 11000);
    EXPECT_LE(silentMs, 25000);
    EXPECT_GE(commands.count(QStringLiteral("@")), 3);
    EXPECT_EQ(LiveGraph.SampleIdx, sample);
    EXPECT_EQ(logSize(), logged);
    EXPECT_EQ(shownReadings(w), "");
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KDX-740 Comm - [Off Line]"));
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
    frmComm* form = CommSetupFormIfLoaded();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());

    // The instrument answers again: Find, then OK, and the readings of the run come back.
    sim.clearFaults();
    QTest::mouseClick(form->cmdFind, Qt::LeftButton);
    EXPECT_EQ(w.windowTitle(), kOnLine);
    QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.txtPhase->text() == "Deposit" && w.txtOutRate[0]->text() != ""; }, 10000));
    EXPECT_EQ(w.windowTitle(), kOnLine);
    EXPECT_TRUE(turnUntil([&] { return LiveGraph.SampleIdx > sample && logSize() > logged; }, 5000));
}

// One reply five seconds late, well inside the drop bound: the window says the instrument is not
// answering while it owes that reply, then, with the first poll whose readings come, shows the
// run again as current, on line throughout and without a box.
TEST_P(SilentInstrument, AReplyLateOnceIsShownAsNotAnsweringUntilThePollAfterItComes) {
    frmMain& w = startOnLine();
    press(w.cmdStart);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13 && w.txtOutRate[0]->text() != "0.00"; }, 20000)) << w.Phase();
    ASSERT_TRUE(turnUntil([&] { return logSize() > 0 && LiveGraph.SampleIdx > 3; }, 5000));

    sim.addFault(SimFault::LateReply, 1, QString(), 5000);
    ASSERT_TRUE(turnUntil([&] { return w.windowTitle() != kOnLine; }, 20000));
    EXPECT_EQ(w.windowTitle(), kNotAnswering);
    EXPECT_EQ(shownReadings(w), "");
    const double sample = LiveGraph.SampleIdx;
    const qint64 logged = logSize();

    ASSERT_TRUE(turnUntil([&] { return w.windowTitle() == kOnLine; }, 60000)) << w.windowTitle().toStdString();
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_TRUE(turnUntil([&] { return w.txtPhase->text() == "Deposit" && w.txtTime->text() != "" &&
                                       w.txtLayerNum->text() != "" && w.txtOutRate[0]->text() != ""; },
                          5000));
    EXPECT_TRUE(turnUntil([&] { return LiveGraph.SampleIdx > sample && logSize() > logged; }, 5000));
    EXPECT_EQ(w.windowTitle(), kOnLine);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(CommSetupFormIfLoaded(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Monitor, SilentInstrument, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const auto& info) { return std::string(info.param == Line::Tcp ? "Tcp" : "Pty"); });
