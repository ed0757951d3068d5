// The polling loop: connect, the waiting run command, the run phase and the readings.
#include "monitor/PollingController.h"

#include "link/CmdProcess.h"
#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "link/LinkAnswering.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/PhaseNames.h"
#include "params/Model.h"
#include "support/ErrHandler.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QTimer>

#include <algorithm>

int TimerPollClock::period() const { return timer_->interval(); }
void TimerPollClock::setPeriod(int ms) { timer_->setInterval(ms); }
bool TimerPollClock::isRunning() const { return timer_->isActive(); }
void TimerPollClock::start() { timer_->start(); }
void TimerPollClock::stop() { timer_->stop(); }

namespace {
// A whole number from the text of a readings box (the text is the program's own "#0.0").
int wholeOf(const QString& text) {
    const auto v = RoundToInt32(LeadingNumber(text));
    return v ? *v : 0;
}

// In a catch block: the program fault (not an instrument failure: those are status codes and the
// loop shows none) goes to the error log and, one box at a time, to the user, named as the
// procedure it happened in. The name is on the handler's stack only while the report is made, so
// a tick that never returns (the program ends inside its reply wait) leaves none behind.
void reportFault(const char* procedure) {
    ProcTrace trace(QString::fromLatin1(procedure));
    trace.HandleCurrentFault();
}
}  // namespace

PollingController::PollingController(PollingView& view, PollClock& clock, int defaultPeriodMs)
    : view_(view), ownClock_(clock), clock_(&clock), defaultPeriodMs_(defaultPeriodMs) {}

void PollingController::useClock(PollClock* clock) {
    PollClock* next = clock ? clock : &ownClock_;
    if (next == clock_) return;
    const bool running = clock_->isRunning();
    clock_->stop();
    next->setPeriod(clock_->period());
    clock_ = next;
    if (running) clock_->start();
}

void PollingController::setPendingCommand(int16_t code) {
    pendingCommand_ = code;
    if (code == PendingStartProcess || code == PendingStartLayer) {
        try {
            InitGraph(LatestReadings());
        } catch (...) {
            // The command is stored all the same; the restart's fault is reported.
            reportFault("frmMain_PendingCommand_Let");
        }
    }
}

void PollingController::setPhase(int16_t p) {
    const int16_t q = phase_;
    if (p == q) return;
    try {
        if (((q >= 0 && q <= 5) || q == 25) && p > 5) {
            // A run starts: new graph run, and with logging on the log's start block.
            InitGraph(LatestReadings());
            LiveGraph.GraphStartTime = TimeOfDay();
            if (DataLog.LogType > 0) {
                // A run logged at every reading polls at the instrument's measurement period; a
                // period the instrument reports as zero or less must not leave a timer that never
                // rests, so the last good period stays.
                const int before = clock_->period();
                int period = before;
                InitDataLog(&period);
                clock_->setPeriod(period < 1 ? before : period);
            }
        }
    } catch (...) {
        // The new phase is stored all the same, or every tick would take this change again.
        reportFault("frmMain_Phase_Let");
    }
    phase_ = p;
    try {
        if (p == 0) {
            if (DataLog.LogType > 0) WriteLogEnd();
        } else if (p == 13) {
            // Entering Deposit restarts the graphs at the start of deposition.
            InitGraph(LatestReadings());
            LiveGraph.GraphStartTime = TimeOfDay();
        }
    } catch (...) {
        reportFault("frmMain_Phase_Let");
    }
}

void PollingController::tick() {
    struct Ticking {
        int& n;
        explicit Ticking(int& count) : n(count) { ++n; }
        ~Ticking() { --n; }
    } ticking(ticking_);
    try {
        // An exchange or a connect runs: it takes care.
        if (Comm_IsOnline() && Comm_LinkBusy()) return;
        // The tick's exchanges belong together: nothing else starts between them.
        const LinkHold holding;
        if (Comm_IsOnline()) {
            if (Comm_GetStatus() == COMM_TIMEOUT) {
                if (!Comm_Connect()) {
                    view_.disableEditInstrument();
                    noteAnswering(false);
                    return;
                }
            } else {
                // Idle, or an error the last exchange left (a corrupted reply, an error letter):
                // poll as when idle, so one bad reply does not stop polling for good.
                const int16_t c = pendingCommand_;
                if (c != PendingNone) {
                    sendPendingCommand(c);
                    // A click during that exchange stored a new code: it waits for the next tick
                    // rather than being wiped out with the one just sent.
                    if (pendingCommand_ == c) setPendingCommand(PendingNone);
                }
            }
        } else {
            // Off line: connect only while no instrument has ever answered the identification.
            if (!Comm_GetID().isEmpty()) return;
            if (!Comm_Connect()) {
                view_.disableEditInstrument();
                return;
            }
        }
        if (view_.pollingClosing()) return;
        const int16_t p = GetRunStatus();
        if (p < 0) {
            noteAnswering(false);
            return;
        }
        if (p != phase_) {
            setPhase(p);
            view_.showPhase(PhaseName(phase_));
            view_.updateButtons();
        }
        getReadings();
    } catch (...) {
        // Instrument failures never get here (they are status codes); a program fault ends this
        // tick, is reported, and the next tick tries again.
        reportFault("frmMain_tmrUpdate_Timer");
    }
}

void PollingController::sendPendingCommand(int16_t c) {
    if (c == PendingSelectProcess) {
        // Select the process only while the instrument is stopped.
        if (GetRunStatus() == 0) {
            const int pos = view_.selectedProcessPosition();
            if (pos >= 0 && IsProcessNum(pos + 1)) SelectProcess(static_cast<int16_t>(pos + 1));
        }
    } else if (c >= PendingManualPower1 && c <= PendingManualPower4) {
        const int k = c - PendingManualPower1;
        const int shown = wholeOf(view_.shownPower(k));
        const int value = view_.sliderValue(k);
        if (value != shown) SetManualPower(static_cast<int16_t>(k + 1), value);
        view_.updateButtons();
    } else if (c == PendingAutoToManual) {
        const int channels = std::min<int>(Comm_GetChannels(), 4);
        for (int i = 1; i <= channels; ++i) SetManualPower(static_cast<int16_t>(i), view_.sliderValue(i - 1));
        view_.updateButtons();
    } else if (c == PendingManualToAuto) {
        SetManualPower(0, 0);
        view_.updateButtons();
    } else {
        SendKey(c);
    }
}

void PollingController::noteAnswering(bool fresh) {
    // An error letter says nothing new about whether it answers, nor does a link given up on:
    // what was shown stays no current value until a poll's readings come again.
    bool answering = answering_;
    if (fresh) answering = true;
    else if (Comm_IsOnline() && Comm_Answering() != LinkAnswering::Answering) answering = false;
    if (answering == answering_) return;
    answering_ = answering;
    view_.showAnswering(answering);
}

void PollingController::getReadings() {
    const bool fresh = GetSensorReadings() == 0 && GetOutputReadings() == 0;
    // One value for the whole poll: the display, the graph sample and the log row show the same
    // readings, whatever an exchange made while one of them waits (a message box) stores meanwhile.
    const RunReadings readings = LatestReadings();
    if (fresh) view_.updateReadings(readings);
    noteAnswering(fresh);
    // A running phase stores the sample and the row whether or not the reads succeeded: the
    // readings are then the last ones the link kept. While the instrument owes its answer they
    // are an earlier poll's, shown as no current value: the graphs and the log take none.
    if (IsRunningPhase(phase_)) {
        if (fresh || !Comm_ReplyOwed()) {
            UpdateGraph(readings);
            AdvanceSampleIdx();
            if (DataLog.LogType > 0) WriteLogRow(phase_, readings);
        }
    } else if (clock_->period() != defaultPeriodMs_) {
        clock_->setPeriod(defaultPeriodMs_);
    }
}
