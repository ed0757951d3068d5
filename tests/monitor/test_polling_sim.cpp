// The whole program against the simulated instrument over TCP on 127.0.0.1, as an operator sees
// it: connection, the polling rhythm, every run button through its widget, the sliders, the
// process selection, the phase and readings display, a silent instrument and the way back.
// The polling ticks come from a clock the test turns, and the simulated run moves with it by
// the period of every tick, so the tests see many ticks without waiting for them.
#include "MainWindowFixture.h"

#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/frmComm.h"
#include "monitor/ReadingsFormat.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

using namespace monitor_test;

namespace {

class PollingWithSimulator : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(sim.listenTcp(0));
        QObject::connect(&sim, &Simulator::commandReceived, [this](const QString& c) {
            commands << c;
            times << (handClock ? handClock->now() : 0);
        });
        SimUseTestClock(sim);
        // Process 1: layer 1 deposits on output 1 at 5.0 A/s and goes on for good; layer 2 is a
        // manual-start layer on output 2.
        SimParamSet& p = SimParamsOf(sim);
        p.processes[1].items[2] = 2;
        p.processes[1].items[3] = 1;
        p.processes[1].items[4] = 2;
        p.layers[1][1] = 50;      // rate, tenths
        p.layers[1][2] = 0;       // no final thickness: deposits until told otherwise
        p.layers[1][22] = 2;      // next layer
        p.layers[1][24] = 0;
        p.layers[2][1] = 30;
        p.layers[2][5] = 0;       // manual start
        p.layers[2][6] = 2;       // output 2
        p.layers[2][24] = 0;
    }

    void TearDown() override {
        window.reset();
        if (frmComm* f = CommSetupFormIfLoaded()) f->cmdOK_Click();
        sim.stopTcp();
        MainWindowTest::TearDown();
    }

    void writeEthernetIni(int start = 1) {
        writeIni(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=%2\r\n")
                     .arg(sim.tcpPort())
                     .arg(start));
    }

    // Index in the command log of the first `command` at or after `from`, or -1.
    int find(const QString& command, int from = 0) const { return commands.indexOf(command, from); }

    // Turns the polling clock until cond holds or timeoutMs of its time have passed.
    bool turnUntil(const std::function<bool()>& cond, int timeoutMs = 8000) {
        return handClock->turnUntil(cond, timeoutMs);
    }

    bool waitCommand(const QString& command, int from, int timeoutMs = 8000) {
        return turnUntil([&] { return find(command, from) >= 0; }, timeoutMs);
    }

    bool waitPhase(frmMain& w, int phase, int timeoutMs = 8000) {
        return turnUntil([&] { return w.Phase() == phase; }, timeoutMs);
    }

    // Clicks a run button the way the operator does: it must be shown and enabled.
    void press(QPushButton* b) {
        ASSERT_FALSE(b->isHidden()) << b->objectName().toStdString();
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The window with its polling on the hand-turned clock; the simulated run moves on by the
    // period before every tick.
    frmMain& openWindow(int start = 1) {
        writeEthernetIni(start);
        frmMain& w = open();
        ManualPollClock& c = clockByHand(w);
        c.beforeTick = [this, &c](qint64) { SimAdvance(sim, c.period() / 1000.0); };
        w.show();
        return w;
    }

    frmMain& connectWindow() {
        frmMain& w = openWindow();
        EXPECT_TRUE(turnUntil([&] { return w.windowTitle() == "KDX-740 Comm - [KDX740  6.43]"; }, 10000))
            << w.windowTitle().toStdString();
        EXPECT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 5000));
        return w;
    }

    Simulator sim;
    QStringList commands;
    QList<qint64> times;   // the polling clock's time of each command
};

}  // namespace

TEST_F(PollingWithSimulator, ConnectsListsTheProcessesAndPollsTwiceASecond) {
    frmMain& w = connectWindow();
    ASSERT_GE(commands.size(), 102);
    EXPECT_EQ(commands.first(), "@");
    for (int n = 1; n <= 99; ++n) EXPECT_EQ(commands.at(n), QStringLiteral("C%1? 1").arg(n));
    EXPECT_EQ(commands.at(100), "V");
    EXPECT_EQ(commands.at(101), "J");
    ASSERT_EQ(w.cboProcess->count(), 99);
    EXPECT_EQ(w.cboProcess->itemText(0), QStringLiteral("1. ") + QStringLiteral("Process 1").leftJustified(16));
    EXPECT_EQ(w.cboProcess->itemText(98), QStringLiteral("99. ") + QStringLiteral("Process 99").leftJustified(16));
    EXPECT_EQ(w.cboProcess->currentIndex(), 0);
    EXPECT_TRUE(w.mnuEditInstrument->isEnabled());
    EXPECT_EQ(Comm_GetChannels(), 4);
    EXPECT_EQ(w.txtPhase->text(), "Stopped");

    // The poll: "V", "K2", "K1" at every tick of the 500 ms timer.
    const int from = commands.size();
    ASSERT_TRUE(turnUntil([&] { return commands.mid(from).count(QStringLiteral("V")) >= 6; }, 10000));
    QList<qint64> vTimes;
    const QStringList tail = commands.mid(from);
    for (int i = 0; i + 2 < tail.size(); ++i) {
        if (tail.at(i) == "V") {
            // The first selection tick after the list load also sends "T 1" and its re-read.
            if (tail.at(i + 1) == "T 1") continue;
            EXPECT_EQ(tail.at(i + 1), "K2") << i;
            EXPECT_EQ(tail.at(i + 2), "K1") << i;
            vTimes << times.at(from + i);
        }
    }
    ASSERT_GE(vTimes.size(), 4);
    QList<qint64> gaps;
    for (int i = 1; i < vTimes.size(); ++i) gaps << vTimes.at(i) - vTimes.at(i - 1);
    std::sort(gaps.begin(), gaps.end());
    const qint64 median = gaps.at(gaps.size() / 2);
    std::printf("median interval between polls: %lld ms\n", static_cast<long long>(median));
    EXPECT_GE(median, 250);
    EXPECT_LE(median, 2000);
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    EXPECT_EQ(handClock->period(), 500);
}

TEST_F(PollingWithSimulator, RunButtonsSlidersAndSelectionDriveTheSimulatedRun) {
    frmMain& w = connectWindow();

    // Selecting a process while stopped sends "T" and reads the process back.
    int from = commands.size();
    w.cboProcess->setCurrentIndex(4);
    ASSERT_TRUE(waitCommand("T 5", from));
    const int t = find("T 5", from);
    EXPECT_EQ(commands.mid(t + 1, 4), (QStringList{"C5? 1", "C5? 2", "C5? 3", "C5? 4"}));
    EXPECT_EQ(commands.at(t - 1), "V");
    EXPECT_TRUE(turnUntil([&] { return SimRunOf(sim).process == 5; }, 2000));
    from = commands.size();
    w.cboProcess->setCurrentIndex(0);
    ASSERT_TRUE(waitCommand("T 1", from));

    // Start Process: "U 0", then PreCondition, Shutter Delay and Deposit with the running set of buttons.
    from = commands.size();
    press(w.cmdStart);
    ASSERT_TRUE(waitCommand("U 0", from));
    ASSERT_TRUE(waitPhase(w, 13)) << w.Phase();
    EXPECT_EQ(w.txtPhase->text(), "Deposit");
    EXPECT_TRUE(w.cmdStart->isHidden());
    EXPECT_FALSE(w.cmdAbort->isHidden());
    EXPECT_FALSE(w.cmdStopLayer->isHidden());
    EXPECT_FALSE(w.cmdAutoMan->isHidden());
    EXPECT_FALSE(w.cboProcess->isEnabled());
    // Readings: output 1 deposits near 5 A/s, the others are inactive.
    ASSERT_TRUE(turnUntil([&] { return Readings.OutPower[0] > 0 && w.txtOutRate[0]->text() != "0.00"; }, 5000));
    EXPECT_EQ(w.txtOutRate[0]->text(), FixedText(Readings.OutRate[0], 2));
    EXPECT_EQ(w.txtOutPower[0]->text(), FixedText(Readings.OutPower[0], 1));
    EXPECT_NEAR(Readings.OutRate[0], 5.0, 0.2);
    EXPECT_EQ(w.txtOutRate[1]->text(), "0.00");
    EXPECT_EQ(w.txtOutPower[1]->text(), "0.0");
    EXPECT_EQ(w.txtLayerNum->text(), "1");
    EXPECT_EQ(w.txtLayerTotal->text(), "2");
    // Rows take their colours only when the layer total changes: that happened while stopped, when
    // every output was inactive, so output 1 stays white during this run.
    EXPECT_EQ(w.txtOutRate[1]->palette().color(QPalette::Text), QColor(255, 255, 255));
    EXPECT_EQ(w.txtOutRate[0]->palette().color(QPalette::Text), QColor(255, 255, 255));
    EXPECT_TRUE(w.txtTime->text().startsWith(QLatin1String("0:00:0")));

    // Auto -> Manual sends the sliders' powers to the four outputs; Manual Power shows the sliders.
    for (int k = 0; k < 4; ++k) w.sldManPwr[static_cast<size_t>(k)]->setValue(20 + k);
    from = commands.size();
    press(w.cmdAutoMan);
    ASSERT_TRUE(waitCommand("S4 230", from));
    EXPECT_GE(find("S1 200", from), 0);
    EXPECT_GE(find("S2 210", from), 0);
    EXPECT_GE(find("S3 220", from), 0);
    ASSERT_TRUE(waitPhase(w, 26));
    EXPECT_EQ(w.txtPhase->text(), "Manual Power");
    for (QSlider* s : w.sldManPwr) EXPECT_FALSE(s->isHidden());
    EXPECT_FALSE(w.cmdManAuto->isHidden());
    ASSERT_TRUE(turnUntil([&] { return w.txtOutPower[0]->text() == "20.0"; }, 3000)) << w.txtOutPower[0]->text().toStdString();
    // Moving a slider sends that output's power.
    from = commands.size();
    w.sldManPwr[0]->setFocus();
    w.sldManPwr[0]->setValue(70);
    ASSERT_TRUE(waitCommand("S1 700", from));
    ASSERT_TRUE(turnUntil([&] { return w.txtOutPower[0]->text() == "70.0"; }, 3000));
    EXPECT_EQ(w.sldManPwr[0]->value(), 70);
    // Manual -> Auto hands the outputs back.
    from = commands.size();
    press(w.cmdManAuto);
    ASSERT_TRUE(waitCommand("S0", from));
    ASSERT_TRUE(waitPhase(w, 13));
    for (QSlider* s : w.sldManPwr) EXPECT_TRUE(s->isHidden());

    // Zero Thickness.
    from = commands.size();
    press(w.cmdZero);
    ASSERT_TRUE(waitCommand("U 32", from));

    // Stop Layer, then Start Layer from Stop Layer.
    from = commands.size();
    press(w.cmdStopLayer);
    ASSERT_TRUE(waitCommand("U 3", from));
    ASSERT_TRUE(waitPhase(w, 25));
    EXPECT_EQ(w.txtPhase->text(), "Stop Layer");
    EXPECT_FALSE(w.cmdStartLayer->isHidden());
    EXPECT_FALSE(w.cmdNextLayer->isHidden());
    from = commands.size();
    press(w.cmdStartLayer);
    ASSERT_TRUE(waitCommand("U 2", from));
    ASSERT_TRUE(waitPhase(w, 13));

    // Next Layer: layer 2 waits for its manual start.
    from = commands.size();
    press(w.cmdStopLayer);
    ASSERT_TRUE(waitPhase(w, 25));
    press(w.cmdNextLayer);
    ASSERT_TRUE(waitCommand("U 4", from));
    ASSERT_TRUE(waitPhase(w, 3));
    EXPECT_EQ(w.txtPhase->text(), "Man. Start Layer");
    EXPECT_FALSE(w.cmdStartManLayer->isHidden());
    EXPECT_EQ(w.txtLayerNum->text(), "2");
    from = commands.size();
    press(w.cmdStartManLayer);
    ASSERT_TRUE(waitCommand("U 2", from));
    ASSERT_TRUE(waitPhase(w, 13));

    // Reset Process stops the run.
    from = commands.size();
    press(w.cmdAbort);
    ASSERT_TRUE(waitCommand("U 1", from));
    ASSERT_TRUE(waitPhase(w, 0));
    EXPECT_EQ(w.txtPhase->text(), "Stopped");
    EXPECT_FALSE(w.cmdStart->isHidden());
    EXPECT_TRUE(w.cboProcess->isEnabled());
}

TEST_F(PollingWithSimulator, StartZeroStaysOffLineAndSendsNothing) {
    frmMain& w = openWindow(0);
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [Off Line]");
    EXPECT_FALSE(handClock->isRunning());
    handClock->advance(1200);
    QCoreApplication::processEvents();
    EXPECT_EQ(handClock->ticks(), 0);
    EXPECT_TRUE(commands.isEmpty()) << commands.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
}

TEST_F(PollingWithSimulator, ABriefSilenceReconnectsByItself) {
    frmMain& w = connectWindow();
    int from = commands.size();
    // The last exchange of a tick goes unanswered and times out (status 1); the next tick connects
    // again and polling goes on. The unanswered exchange need not wait the program's 2 s.
    CommLink().ReplyTimeoutMs = 500;
    sim.addFault(SimFault::NoReply, 1, QStringLiteral("K1"));
    ASSERT_TRUE(waitCommand("@", from, 15000)) << commands.mid(from).join(QLatin1Char(' ')).toStdString()
                                                << " status " << Comm_GetStatus();
    const int at = find("@", from);
    ASSERT_TRUE(turnUntil([&] { return commands.mid(at).count(QStringLiteral("K1")) >= 2; }, 15000));
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [KDX740  6.43]");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.cboProcess->count(), 99);
}

TEST_F(PollingWithSimulator, ASilentInstrumentGoesOffLineWithoutFreezingAndComesBackFromTheSetupWindow) {
    frmMain& w = connectWindow();
    const int from = commands.size();
    // Every exchange goes unanswered; none need wait the program's 2 s.
    CommLink().ReplyTimeoutMs = 500;
    sim.addFault(SimFault::NoReply, -1);
    // While the instrument is silent the window keeps handling the operator's clicks, also while
    // an exchange waits for its reply: the click comes when the instrument has taken a command it
    // will not answer.
    bool clicked = false, clickedDuringWait = false;
    const QMetaObject::Connection clicker = QObject::connect(&sim, &Simulator::commandReceived, &w, [&] {
        if (clicked) return;
        clickedDuringWait = !CommLink().CurrentCommand.isEmpty();
        w.cmdZero->click();
        clicked = true;
    });
    // The caption says off line once the drop bound has passed; the next poll's connect gives the
    // instrument up.
    ASSERT_TRUE(turnUntil([&] { return !dialogs.boxes.isEmpty(); }, 20000)) << w.windowTitle().toStdString();
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [Off Line]");
    QObject::disconnect(clicker);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(clickedDuringWait);
    EXPECT_EQ(w.PendingCommand(), PendingZeroThickness);
    EXPECT_GE(find("@", from), 0);
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
    EXPECT_TRUE(dialogs.boxTexts().contains("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate."))
        << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    frmComm* form = CommSetupFormIfLoaded();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(w.tmrUpdate->isActive());   // stopped while the setup window is open
    EXPECT_FALSE(handClock->isRunning());
    // The display is intact and the window still works.
    EXPECT_EQ(w.cboProcess->count(), 99);
    EXPECT_TRUE(w.isEnabled());

    // The instrument answers again: Find, then Close, and polling resumes.
    sim.clearFaults();
    form->cmdFind_Click();
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [KDX740  6.43]");
    form->cmdOK_Click();
    EXPECT_TRUE(handClock->isRunning());   // the window's polling runs again
    EXPECT_TRUE(w.cmdStart->isEnabled());
    const int again = commands.size();
    ASSERT_TRUE(turnUntil([&] { return commands.mid(again).count(QStringLiteral("K1")) >= 2; }, 10000));
}
