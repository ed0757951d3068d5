#pragma once
// The main window on line with the simulated instrument over TCP loopback or a pseudo-terminal,
// in the middle of a run, with the link, the polling loop and the instrument going by one clock
// the test moves (ManualLinkClock): the program's own times (the 2.0 s reply time-out, the drop
// bound, the 500 ms poll) decide every time-out, probe and drop, whatever the load of the
// machine. The waits of the tests themselves are bounds of real time against a hang.
#include "MainWindowFixture.h"
#include "SimulatedLine.h"
#include "monitor/ClockPollClock.h"

#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/LinkClock.h"
#include "link/ManualLinkClock.h"
#include "link/frmComm.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace monitor_test {

enum class Line { Tcp, Pty };

inline const QString kOnLine = QStringLiteral("KDX-740 Comm - [KDX740  6.43]");
inline const QString kNotAnswering = QStringLiteral("KDX-740 Comm - [Instrument Not Answering]");
inline const QString kOffLine = QStringLiteral("KDX-740 Comm - [Off Line]");
inline const QString kNotFound = QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.");
// Real time, far more than any of these cases needs.
constexpr int kGuardMs = 60000;

class ClockedWindowTest : public MainWindowTest, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Comm_UseClock(&clock);
        sim.useClock(&clock);
        SimUseTestClock(sim);
        DepositOnOutput1(sim);
        QObject::connect(&sim, &Simulator::commandReceived, [this](const QString& c) { commands << c; });
        // A new pseudo-terminal counts its bytes from nothing.
        QObject::connect(&sim, &Simulator::connectionChanged, &sim, [this] { markPtyBase(); });
    }

    void TearDown() override {
        window.reset();
        if (frmComm* f = CommSetupFormIfLoaded()) delete f;
        poll.reset();
        sim.stopTcp();
        sim.closePty();
        sim.useClock(nullptr);
        Comm_UseClock(nullptr);
        EXPECT_EQ(clock.settleOverruns(), 0);
        ForgetSimulatedLine();
        MainWindowTest::TearDown();
    }

    bool pty() const { return GetParam() == Line::Pty; }

    // On line, polling on the link's clock, process 1 depositing.
    frmMain& startRun() {
        writeIni(OpenSimulatedLine(sim, pty(), programDir));
        frmMain& w = open();
        afterOpen(w);
        markPtyBase();
        poll = std::make_unique<ClockPollClock>(clock, [this, &w] {
            SimAdvance(sim, PollingController::kDefaultPeriodMs / 1000.0);
            w.tmrUpdate_Timer();
        });
        w.polling().useClock(poll.get());
        w.show();
        EXPECT_TRUE(waitFor([&] { return w.windowTitle() == kOnLine && w.Phase() == 0; }))
            << w.windowTitle().toStdString();
        // Active for the keys, once the process list's progress window has gone.
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.cmdStart, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return w.Phase() == 13 && !w.txtOutRate[0]->text().isEmpty(); })) << w.Phase();
        return w;
    }

    // Between the window's start-up (which read the settings file) and the run.
    virtual void afterOpen(frmMain&) {}

    bool waitFor(const std::function<bool()>& cond, int ms = kGuardMs) { return WaitFor(cond, ms); }
    // The last commands the instrument received, for a failure's message.
    std::string lastCommands(qsizetype n = 40) const {
        return commands.mid(std::max<qsizetype>(0, commands.size() - n)).join(QLatin1Char(' ')).toStdString();
    }
    qint64 nowMs() const { return clock.nowMs(); }

    // Alt and the button's underlined letter, as the operator presses it. The button shows
    // itself pressed for a moment of real time before it clicks: the link's clock stands still
    // meanwhile, so that the press comes at the moment the test chose.
    void pressKeys(frmMain& w, QPushButton* b, Qt::Key key) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        ASSERT_TRUE(w.isActiveWindow());
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        holdClock_ = true;
        QTest::keyClick(&w, key, Qt::AltModifier);
        const bool done = waitFor([&] { return !clicked.isEmpty(); }, 10000);
        holdClock_ = false;
        ASSERT_TRUE(done) << b->objectName().toStdString();
    }

    // What the window shows of the readings, joined ("" when it shows none).
    static QString shownReadings(const frmMain& w) {
        QString shown = w.txtPhase->text() + w.txtTime->text() + w.txtLayerNum->text();
        for (int i = 0; i < 4; ++i)
            for (const QLineEdit* box : {w.txtOutRate[i], w.txtOutDev[i], w.txtOutThick[i], w.txtOutPower[i]})
                shown += box->text();
        return shown;
    }

    static bool runButtonsEnabled(const frmMain& w) {
        for (const QPushButton* b : {w.cmdStart, w.cmdAbort, w.cmdStartLayer, w.cmdStopLayer, w.cmdNextLayer,
                                     w.cmdStartManLayer, w.cmdZero, w.cmdAutoMan, w.cmdManAuto})
            if (b->isEnabled()) return true;
        return w.cboProcess->isEnabled();
    }

    // Every byte written on the line has been read at its far end: on TCP the present
    // connection's counts at both ends (a connection on its way, or ended at one end only, is
    // not settled); on the pseudo-terminal the counts since the instrument opened it.
    bool everyByteRead() const {
        if (holdClock_) return false;
        if (!window) return true;
        if (!pty()) {
            const SocketControl* s = window->msWinsock;
            if (!sim.tcpListening()) return true;
            const int st = s->state();
            if (st == SocketControl::sckConnecting || st == SocketControl::sckResolvingHost ||
                st == SocketControl::sckHostResolved || sim.tcpConnectionPending())
                return false;
            const bool up = st == SocketControl::sckConnected;
            if (up != sim.hasTcpClient()) return false;
            return !up || (sim.bytesFromProgram() == s->bytesHandedOut() && sim.bytesToProgram() == s->bytesTakenIn());
        }
        const SerialPortControl* port = window->MSComm1;
        if (!sim.ptyOpen() || !port->portOpen()) return true;
        return sim.bytesFromProgram() == port->bytesHandedOut() - ptyOutBase_ &&
               sim.bytesToProgram() == port->bytesTakenIn() - ptyInBase_;
    }

    void markPtyBase() {
        if (!window) return;
        ptyInBase_ = window->MSComm1->bytesTakenIn();
        ptyOutBase_ = window->MSComm1->bytesHandedOut();
    }

    ManualLinkClock clock{[this] { return everyByteRead(); }};
    Simulator sim;
    QStringList commands;
    std::unique_ptr<ClockPollClock> poll;
    qint64 ptyInBase_ = 0;
    qint64 ptyOutBase_ = 0;
    bool holdClock_ = false;
};

inline std::string LineName(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Tcp ? "Tcp" : "Pty";
}

}  // namespace monitor_test
