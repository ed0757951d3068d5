// The polling loop on its own, without the main window: a stand-in view, an in-process
// instrument and a clock the test turns. What the ticks send, when they come and which period
// the loop keeps.
#include "ManualPollClock.h"
#include "ScriptedInstrument.h"

#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "monitor/DataLog.h"
#include "monitor/PollingController.h"

#include <gtest/gtest.h>

#include <array>

using namespace monitor_test;

namespace {

class FakePollingView final : public PollingView {
public:
    bool pollingClosing() const override { return closing; }
    void disableEditInstrument() override { ++editInstrumentDisabled; }
    void showPhase(const QString& name) override { phases << name; }
    void updateButtons() override { ++buttonUpdates; }
    int selectedProcessPosition() const override { return selected; }
    QString shownPower(int output) const override { return powers[static_cast<size_t>(output)]; }
    int sliderValue(int output) const override { return sliders[static_cast<size_t>(output)]; }
    void updateReadings(const RunReadings&) override { ++readingUpdates; }
    void showAnswering(bool answering) override { answeringShown << answering; }

    bool closing = false;
    int editInstrumentDisabled = 0;
    QStringList phases;
    int buttonUpdates = 0;
    int selected = -1;
    std::array<QString, 4> powers{QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("0.0"),
                                  QStringLiteral("0.0")};
    std::array<int, 4> sliders{};
    int readingUpdates = 0;
    QList<bool> answeringShown;
};

class PollingControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Comm_ResetLink();
        ResetRunReadings();
        ResetDataLog();
        inst = std::make_unique<ScriptedInstrument>();
        PutLinkOnLine();
    }
    void TearDown() override {
        inst.reset();
        Comm_ResetLink();
        ResetRunReadings();
    }

    std::unique_ptr<ScriptedInstrument> inst;
    FakePollingView view;
};

const QStringList kPoll{QStringLiteral("V"), QStringLiteral("K2"), QStringLiteral("K1")};

}  // namespace

TEST_F(PollingControllerTest, ATurnedClockTicksOncePerPeriodAndOnlyWhileItRuns) {
    PollingController* loop = nullptr;
    ManualPollClock clock([&] { loop->tick(); }, 200);
    PollingController controller(view, clock, 200);
    loop = &controller;

    clock.advance(1000);
    EXPECT_EQ(clock.ticks(), 0);   // not started: no tick
    EXPECT_TRUE(inst->log().isEmpty());

    clock.start();
    clock.advance(1000);
    EXPECT_EQ(clock.ticks(), 5);
    QStringList five;
    for (int i = 0; i < 5; ++i) five << kPoll;
    EXPECT_EQ(inst->log(), five);
    // The first status read shows the phase once; the readings are shown at every tick.
    EXPECT_EQ(view.phases, QStringList{QStringLiteral("Stopped")});
    EXPECT_EQ(view.readingUpdates, 5);
    EXPECT_EQ(controller.phase(), 0);

    clock.stop();
    inst->clearLog();
    clock.advance(1000);
    EXPECT_TRUE(inst->log().isEmpty());
}

TEST_F(PollingControllerTest, OutsideARunTheLoopGoesBackToItsOwnPeriod) {
    PollingController* loop = nullptr;
    ManualPollClock clock([&] { loop->tick(); }, 300);
    PollingController controller(view, clock, 300);
    loop = &controller;
    EXPECT_EQ(controller.defaultPeriod(), 300);
    clock.start();
    clock.setPeriod(50);   // as a run logged at every reading leaves it
    clock.advance(50);
    EXPECT_EQ(clock.ticks(), 1);
    EXPECT_EQ(clock.period(), 300);   // stopped: the reading put the loop's own period back
    clock.advance(299);
    EXPECT_EQ(clock.ticks(), 1);
    clock.advance(1);
    EXPECT_EQ(clock.ticks(), 2);
}

TEST_F(PollingControllerTest, AnotherClockTakesOverThePeriodAndWhetherTheLoopRuns) {
    int ownTicks = 0, otherTicks = 0;
    ManualPollClock own([&] { ++ownTicks; }, 500);
    ManualPollClock other([&] { ++otherTicks; }, 100);
    PollingController controller(view, own);
    EXPECT_EQ(controller.defaultPeriod(), PollingController::kDefaultPeriodMs);
    own.start();
    own.setPeriod(250);
    controller.useClock(&other);
    EXPECT_EQ(&controller.clock(), &other);
    EXPECT_FALSE(own.isRunning());
    EXPECT_TRUE(other.isRunning());
    EXPECT_EQ(other.period(), 250);
    own.advance(1000);
    other.advance(1000);
    EXPECT_EQ(ownTicks, 0);
    EXPECT_EQ(otherTicks, 4);
    other.stop();
    controller.useClock(nullptr);   // back to the clock it was built with, still stopped
    EXPECT_EQ(&controller.clock(), &own);
    EXPECT_FALSE(own.isRunning());
}

TEST_F(PollingControllerTest, EveryRunCommandCodeSendsItsInstrumentCommandOnce) {
    struct Case {
        int16_t code;
        QStringList sent;   // before the poll
    };
    view.selected = 4;
    view.sliders = {11, 22, 33, 44};
    view.powers = {QStringLiteral("11.0"), QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("0.0")};
    const Case cases[] = {
        {PendingStartProcess, {"U 0"}},
        {PendingResetProcess, {"U 1"}},
        {PendingStartLayer, {"U 2"}},
        {PendingStopLayer, {"U 3"}},
        {PendingNextLayer, {"U 4"}},
        {PendingZeroThickness, {"U 32"}},
        {PendingSelectProcess, {"V", "T 5", "C5? 1", "C5? 2", "C5? 3", "C5? 4"}},
        {PendingManualToAuto, {"S0"}},
        {PendingManualPower1, {}},   // the slider shows the power already
        {static_cast<int16_t>(PendingManualPower1 + 1), {"S2 220"}},
        {PendingManualPower4, {"S4 440"}},
        {PendingAutoToManual, {"S1 110", "S2 220", "S3 330", "S4 440"}},
    };
    ManualPollClock clock([] {}, 500);
    PollingController controller(view, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        controller.setPendingCommand(c.code);
        inst->clearLog();
        controller.tick();
        EXPECT_EQ(inst->log(), c.sent + kPoll);
        EXPECT_EQ(controller.pendingCommand(), PendingNone);
        inst->clearLog();
        controller.tick();
        EXPECT_EQ(inst->log(), kPoll);   // sent once only
    }
}

TEST_F(PollingControllerTest, BusyOrClosingTicksReadNothingAndAFailedReconnectDisablesTheInstrumentEntry) {
    ManualPollClock clock([] {}, 500);
    PollingController controller(view, clock);
    controller.setPendingCommand(PendingZeroThickness);
    for (const int16_t status : {COMM_BUSY, COMM_IDENTIFYING}) {
        Comm_SetStatus(status);
        controller.tick();
        EXPECT_TRUE(inst->log().isEmpty()) << status;
        EXPECT_EQ(controller.pendingCommand(), PendingZeroThickness);
    }
    Comm_SetStatus(COMM_OK);
    view.closing = true;
    controller.tick();
    EXPECT_EQ(inst->log(), QStringList{"U 32"});   // the command goes out; nothing is read after it
    view.closing = false;

    // Off line with an instrument identified before: no connect of its own.
    CommLink().Online = false;
    inst->clearLog();
    controller.tick();
    EXPECT_TRUE(inst->log().isEmpty());
    // Off line and never identified: a connect; refused (a connect already runs) disables Edit|Instrument.
    CommLink().InstrumentID.clear();
    CommLink().Connecting = true;
    controller.tick();
    EXPECT_EQ(view.editInstrumentDisabled, 1);
    EXPECT_TRUE(inst->log().isEmpty());
}
