#pragma once
// The link's recovery against the simulated instrument on TCP loopback and a pseudo-terminal,
// with every time shortened tenfold and so in the program's own proportions: the reply time-out
// 200 ms for 2.0 s, the poll 50 ms for 500 ms, the Ethernet connect wait 100 ms for 1 s, and
// replies 3, 5 and 30 s late come 300, 500 and 3000 ms late. The instrument answers in order:
// the commands that reach it while a reply is held back are answered after that reply.
//
// The link, the polling loop and the instrument go by one clock the test moves (ManualLinkClock):
// it moves only once every byte written on the line has been read, so every time-out, probe and
// drop is decided by the time set here, whatever the load of the machine. The waits of the tests
// themselves are bounds of real time against a hang, never a measure.
#include "link/LinkTestSupport.h"
#include "link/ManualLinkClock.h"

#include "editors/process/BatchTransfer.h"
#include "editors/process/FilmTransfer.h"
#include "instrument/SimParams.h"
#include "link/CmdSet.h"
#include "monitor/ClockPollClock.h"
#include "monitor/PollingController.h"
#include "params/Model.h"

#include <QTimer>

#include <array>
#include <functional>

namespace recovery {

constexpr int kScale = 10;
constexpr int kTimeoutMs = kReplyTimeoutMs / kScale;
constexpr int kPollMs = PollingController::kDefaultPeriodMs / kScale;
constexpr int kConnectWaitMs = kEthernetConnectWaitMs / kScale;
// A reply `seconds` late on the program's clock.
constexpr int LateMs(int seconds) { return seconds * 1000 / kScale; }
// Real time, far more than any of these cases needs: a wait that runs out has failed, it never
// hangs.
constexpr int kGuardMs = 60000;

// The run-time replies, every number its own, so a reply taken by the wrong command shows.
inline const QString kStatusReply = QStringLiteral("0 12.5 3 4");
inline const QString kOutputsReply =
    QStringLiteral("0 1.5 -2.5 3.25 45.5 1.6 -2.6 3.35 46.5 1.7 -2.7 3.45 47.5 1.8 -2.8 3.55 48.5");
inline const QString kSensorsReply =
    QStringLiteral("0 2.1 3.1 5980001 2.2 3.2 5980002 2.3 3.3 5980003 2.4 3.4 5980004");

// The readings and run status those replies give.
inline void ExpectReadingsOfTheReplies() {
    const std::array<double, 4> rate{1.5, 1.6, 1.7, 1.8}, dev{-2.5, -2.6, -2.7, -2.8},
        thick{3.25, 3.35, 3.45, 3.55}, power{45.5, 46.5, 47.5, 48.5};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(Readings.OutRate[k], rate[k]) << k;
        EXPECT_DOUBLE_EQ(Readings.OutDev[k], dev[k]) << k;
        EXPECT_DOUBLE_EQ(Readings.OutThick[k], thick[k]) << k;
        EXPECT_DOUBLE_EQ(Readings.OutPower[k], power[k]) << k;
        EXPECT_DOUBLE_EQ(Readings.SensRate[k], 2.1 + 0.1 * static_cast<double>(k)) << k;
        EXPECT_DOUBLE_EQ(Readings.SensThick[k], 3.1 + 0.1 * static_cast<double>(k)) << k;
        EXPECT_DOUBLE_EQ(Readings.SensFreq[k], 5980001.0 + static_cast<double>(k)) << k;
    }
    EXPECT_DOUBLE_EQ(Readings.RunTime, 12.5);
    EXPECT_EQ(Readings.RunProcessNum, 3);
    EXPECT_EQ(Readings.RunLayerNum, 4);
}

// What the polling loop shows, counted.
class CountingView final : public PollingView {
public:
    int readingsShown = 0;
    int editInstrumentDisabled = 0;
    bool pollingClosing() const override { return false; }
    void disableEditInstrument() override { ++editInstrumentDisabled; }
    void showPhase(const QString&) override {}
    void updateButtons() override {}
    int selectedProcessPosition() const override { return -1; }
    QString shownPower(int) const override { return QStringLiteral("0.0"); }
    int sliderValue(int) const override { return 0; }
    void updateReadings(const RunReadings&) override { ++readingsShown; }
    void showAnswering(bool) override {}
};

// The program's polling loop, ticked at the shortened period on the link's clock.
class Polling {
public:
    explicit Polling(LinkClock& clock) : clock_(clock, [this] { loop_.tick(); }, kPollMs), loop_(view, clock_, kPollMs) {
        clock_.start();
    }
    // Stops the ticks and lets a tick still waiting for its reply end.
    void stop() {
        clock_.stop();
        WaitUntil([this] { return !loop_.inTick(); }, kGuardMs);
    }
    CountingView view;

private:
    ClockPollClock clock_;
    PollingController loop_;
};

}  // namespace recovery

class RecoveryTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        if (!atProgramTimes()) Comm_UseClock(&clock);
    }
    void TearDown() override {
        ResetRunReadings();
        // Nothing on the test's clock outlives it.
        if (sim) sim->useClock(nullptr);
        Comm_UseClock(nullptr);
        EXPECT_EQ(clock.settleOverruns(), 0);
        LinkTest::TearDown();
    }

    // The cases that keep the program's own times run on the steady clock.
    virtual bool atProgramTimes() const { return false; }
    LinkClock& linkClock() { return atProgramTimes() ? SteadyClock() : static_cast<LinkClock&>(clock); }
    qint64 nowMs() { return linkClock().nowNs() / 1000000; }

    // Until cond holds, on the link's clock within `clockMs` of now (real time only bounds it).
    bool withinClockMs(const std::function<bool()>& cond, qint64 clockMs) {
        const qint64 until = nowMs() + clockMs;
        WaitUntil([&] { return cond() || nowMs() > until; }, recovery::kGuardMs);
        return cond() && nowMs() <= until;
    }

    // Every byte written on the line has been read at its far end: on TCP the present
    // connection's counts at both ends (a connection on its way, or ended at one end only, is
    // not settled); on the pseudo-terminal the counts since the instrument opened it. A line that
    // is not up carries nothing.
    bool everyByteRead() const {
        if (!sim) return true;
        switch (carrier) {
        case Carrier::InProcess: return true;
        case Carrier::Tcp: {
            if (!sim->tcpListening()) return true;
            const int st = socket->state();
            if (st == SocketControl::sckConnecting || st == SocketControl::sckResolvingHost ||
                st == SocketControl::sckHostResolved || sim->tcpConnectionPending())
                return false;
            const bool up = st == SocketControl::sckConnected;
            if (up != sim->hasTcpClient()) return false;
            return !up || (sim->bytesFromProgram() == socket->bytesHandedOut() && sim->bytesToProgram() == socket->bytesTakenIn());
        }
        case Carrier::Pty:
            if (!sim->ptyOpen() || !serial->portOpen()) return true;
            return sim->bytesFromProgram() == serial->bytesHandedOut() - ptyOutBase_ &&
                   sim->bytesToProgram() == serial->bytesTakenIn() - ptyInBase_;
        }
        return true;
    }

    // The instrument served over the carrier, the link connected to it with the shortened
    // times, the instrument's log emptied.
    Simulator& connectTo(Carrier c) {
        Simulator& s = serve(c);
        if (!atProgramTimes()) s.useClock(&clock);
        // A new pseudo-terminal counts from nothing; what the port moved before went elsewhere.
        QObject::connect(&s, &Simulator::connectionChanged, &s, [this] {
            ptyInBase_ = serial->bytesTakenIn();
            ptyOutBase_ = serial->bytesHandedOut();
        });
        ptyInBase_ = serial->bytesTakenIn();
        ptyOutBase_ = serial->bytesHandedOut();
        s.setHandler(QStringLiteral("V"), [](const QString&) { return SimReply{'A', recovery::kStatusReply}; });
        s.setHandler(QStringLiteral("K"), [](const QString& k) {
            if (k == QLatin1String("K1")) return SimReply{'A', recovery::kOutputsReply};
            if (k == QLatin1String("K2")) return SimReply{'A', recovery::kSensorsReply};
            return SimReply{'C', QString()};
        });
        CommLink().ReplyTimeoutMs = recovery::kTimeoutMs;
        CommLink().EthernetConnectWaitMs = recovery::kConnectWaitMs;
        EXPECT_TRUE(Comm_Connect());
        s.clearLog();
        mainWindow.events.clear();
        return s;
    }

    // The pseudo-terminal back after a hang-up, under the same port name.
    void reopenPty() { ASSERT_FALSE(sim->openPty(dir.filePath(QStringLiteral("ttySIM"))).isEmpty()); }

    // Until the instrument has sent every reply it held back (a late one and those behind it).
    bool heldBackRepliesGone() {
        return WaitUntil([this] { return sim->repliesHeldBack() == 0; }, recovery::kGuardMs);
    }

    // Films 1..50 as the instrument holds them, read over the sound link, and memory then set
    // to films of its own that differ from them.
    void readFilmsThenHoldOthers() {
        for (int n = 1; n <= NUM_FILMS; ++n) {
            ASSERT_EQ(ReadFilm(n, 0), 0) << n;
            instrumentFilms[static_cast<size_t>(n)] = FilmList[static_cast<size_t>(n)];
            FilmRecord held = FilmList[static_cast<size_t>(n)];
            held.Name = QStringLiteral("Held film %1").arg(n);
            heldFilms[static_cast<size_t>(n)] = held;
            FilmList[static_cast<size_t>(n)] = held;
        }
        sim->clearLog();
    }

    // Each film as the instrument holds it when `read` says it was read, else as memory held it.
    void expectFilms(const std::function<bool(int)>& read) {
        for (int n = 1; n <= NUM_FILMS; ++n) {
            const size_t i = static_cast<size_t>(n);
            const FilmRecord& want = read(n) ? instrumentFilms[i] : heldFilms[i];
            EXPECT_TRUE(FilmList[i] == want) << "film " << n << ": " << FilmList[i].Name.str().toStdString();
        }
    }

    std::array<FilmRecord, NUM_FILMS + 1> instrumentFilms{}, heldFilms{};
    ManualLinkClock clock{[this] { return everyByteRead(); }};
    qint64 ptyInBase_ = 0;
    qint64 ptyOutBase_ = 0;
};
