#pragma once
// The polling loop of the run monitor: every tick connects when needed, sends the one waiting
// run command, follows the run phase and reads the readings. The main window keeps the widgets
// (reached through PollingView) and forwards its timer's ticks here; the tick source and its
// period are a PollClock, so that a test can turn the clock by hand.
#include <QString>

#include <cstdint>

class QTimer;
struct RunReadings;

// The operator's run commands waiting for the next tick (PendingCommand); -1 when none waits.
enum PendingCommandCode : int16_t {
    PendingNone = -1,
    PendingStartProcess = 0,     // key 0; also Start Layer while Stopped
    PendingResetProcess = 1,     // key 1
    PendingStartLayer = 2,       // key 2: Start Man Layer, and Start Layer in any other phase
    PendingStopLayer = 3,        // key 3
    PendingNextLayer = 4,        // key 4
    PendingZeroThickness = 32,   // key 32
    PendingSelectProcess = 35,   // select the process chosen in the list, only while stopped
    PendingManualToAuto = 90,    // all outputs back to automatic control
    PendingManualPower1 = 91,    // 91 + k: output k + 1 from slider k, when it differs from the shown power
    PendingManualPower4 = 94,
    PendingAutoToManual = 95,    // every installed output from its slider
};

// What the polling loop needs of the main window.
class PollingView {
public:
    virtual ~PollingView() = default;
    virtual bool pollingClosing() const = 0;              // the window is shutting down
    virtual void disableEditInstrument() = 0;             // Edit|Instrument after a failed connect
    virtual void showPhase(const QString& name) = 0;      // the phase field
    virtual void updateButtons() = 0;                     // the run buttons of the current phase
    virtual int selectedProcessPosition() const = 0;      // list position in the process list, -1 none
    virtual QString shownPower(int output) const = 0;     // text of the power box of output 0..3
    virtual int sliderValue(int output) const = 0;        // manual-power slider of output 0..3
    virtual void updateReadings(const RunReadings& readings) = 0;   // the readings display
    // Whether the instrument answers: false once it owes a reply (none of the readings shown
    // then came with the last poll), true again with the first poll whose readings came.
    virtual void showAnswering(bool answering) = 0;
};

// The tick source of the polling loop and its period in milliseconds.
class PollClock {
public:
    virtual ~PollClock() = default;
    virtual int period() const = 0;
    virtual void setPeriod(int ms) = 0;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The main window's timer as the clock; the window connects its timeout to the tick.
class TimerPollClock final : public PollClock {
public:
    explicit TimerPollClock(QTimer* timer) : timer_(timer) {}
    int period() const override;
    void setPeriod(int ms) override;
    bool isRunning() const override;
    void start() override;
    void stop() override;

private:
    QTimer* timer_;
};

class PollingController {
public:
    static constexpr int kDefaultPeriodMs = 500;

    // defaultPeriodMs: the period the loop goes back to outside a run logged at every reading.
    PollingController(PollingView& view, PollClock& clock, int defaultPeriodMs = kDefaultPeriodMs);

    // One tick of the loop.
    void tick();
    // True while a tick runs (also while it waits for the instrument or a message box).
    bool inTick() const { return ticking_ > 0; }
    // The readings of a tick: read from the instrument, then taken once from the link and
    // handed to the display, and in a running phase to the graph sample and the data-log row.
    void getReadings();

    // False from the poll that found the instrument owing a reply until a poll's readings come
    // again (also across a connect that gave it up): the readings the link holds meanwhile are
    // an earlier poll's.
    bool readingsCurrent() const { return answering_; }
    // The link's answering state changed (link/LinkAnswering.h), whichever window's exchange
    // changed it: an instrument that stopped answering leaves no reading current.
    void linkAnsweringChanged() { noteAnswering(false); }

    int16_t phase() const { return phase_; }
    void setPhase(int16_t p);                 // the run boundaries: graphs and log start/end
    int16_t pendingCommand() const { return pendingCommand_; }
    void setPendingCommand(int16_t code);     // start and start layer also restart the graphs

    // Another tick source in place of the current one (nullptr: back to the one given at
    // construction); it takes over the period and whether the loop runs.
    void useClock(PollClock* clock);
    PollClock& clock() { return *clock_; }
    int defaultPeriod() const { return defaultPeriodMs_; }

private:
    void sendPendingCommand(int16_t c);
    // After a poll, or a step of one that failed: tells the view when the instrument stopped
    // answering or answers again (`fresh`: this poll's readings came).
    void noteAnswering(bool fresh);

    PollingView& view_;
    PollClock& ownClock_;
    PollClock* clock_;
    int defaultPeriodMs_;
    int16_t pendingCommand_ = PendingNone;
    int16_t phase_ = -1;
    int ticking_ = 0;
    bool answering_ = true;
};
