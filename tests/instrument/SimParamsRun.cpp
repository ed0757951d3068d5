/*
 * Runs a simulated process on demand: no timer is at work, and time passes only when update
 * compares the clock with the last reading and plays the difference through the phases. Handlers
 * therefore call update before they look at or change the run, so each acts on the present state.
 * Key 0 turns the selected process into layer groups, startGroup enters them one after another,
 * and update moves each through its phases to its final thickness. SimRunState holds what replies
 * report, RunExtra the clock and groups behind it, and both belong to one Simulator.
 */
#include "instrument/SimParamsRun.h"

#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "support/Numbers.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Phases the simulated run passes through.
enum Phase { Stopped = 0, ManStartLayer = 3, PreCondition = 6, ShutterDelay = 12, Deposit = 13, StopLayer = 25, ManualPower = 26 };
constexpr double kPreConditionS = 1.0;
constexpr double kShutterDelayS = 0.5;
// Far below any step of interest, yet above the rounding left when decimal steps such as ten times
// 0.1 are summed.
constexpr double kClockTolerance = 1e-9;   // s

// What the run needs beyond SimRunState: its clock and the groups of the running process.
struct RunExtra {
    QElapsedTimer clock;
    std::vector<std::vector<int>> groups;  // layer slots of each group, in chain order
    // Index into groups, or -1 when no group is running; code that indexes groups checks for -1
    // first.
    int group = -1;
    int phaseBeforeManual = Deposit;
    bool testClock = false;   // the wall clock no longer counts
    RunExtra() { clock.start(); }
};

RunExtra& extraOf(Simulator& sim) { return sim.state<RunExtra>(); }

double wallSeconds(Simulator& sim) { return static_cast<double>(extraOf(sim).clock.elapsed()) / 1000.0; }

// With the test clock on, the offset alone is the time; otherwise the offset comes on top of the
// wall clock.
double now(Simulator& sim) {
    return (extraOf(sim).testClock ? 0.0 : wallSeconds(sim)) + SimRunOf(sim).clockOffset;
}

// Leaves out ManStartLayer (3) and StopLayer (25): while the run waits there, outputs read as
// inactive and the stop key is refused.
bool running(int phase) { return (phase >= 6 && phase <= 22) || phase == ManualPower; }

// The groups of a process from the instrument's own chain, bounded like the program's walk.
std::vector<std::vector<int>> chainGroups(const SimParamSet& p, int process) {
    std::vector<std::vector<int>> groups;
    const auto& pr = p.processes[process];
    int slot = static_cast<int>(pr.items[3]);
    const int count = static_cast<int>(pr.items[4]);
    // A chain that links back to a slot already visited ends there, so no slot appears twice in
    // the groups.
    std::vector<bool> seen(1000, false);
    bool newGroup = true;
    for (int i = 0; i < count && i < 999; ++i) {
        if (slot < 1 || slot > 999 || seen[slot]) break;
        seen[slot] = true;
        if (newGroup || groups.empty()) groups.emplace_back();
        groups.back().push_back(slot);
        const auto& l = p.layers[slot];
        // Item 22 above zero names the head of the next group; otherwise item 23 names the next
        // slot of this one. With a count of 3, slot 5 linking by item 23 to 6, and 6 by item 22 to
        // 9, the groups are {5, 6} and {9}.
        newGroup = l[22] > 0;
        slot = static_cast<int>(newGroup ? l[22] : l[23]);
    }
    return groups;
}

int outputOf(const SimParamSet& p, int slot) { return static_cast<int>(p.layers[slot][6]); }
double setPoint(const SimParamSet& p, int slot) { return p.layers[slot][1] * 0.1; }
double finalThick(const SimParamSet& p, int slot) { return p.layers[slot][2] * 0.001; }

// Callers pass the next index without checking it: an index past the last group is how a run ends,
// and it stops the run here.
void startGroup(Simulator& sim, int group) {
    SimRunState& r = SimRunOf(sim);
    RunExtra& x = extraOf(sim);
    const SimParamSet& p = SimParamsOf(sim);
    x.group = group;
    if (group < 0 || group >= static_cast<int>(x.groups.size())) {
        r.phase = Stopped;
        r.layer = 0;
        x.group = -1;
        return;
    }
    r.layer = x.groups[group].front();
    // Just the outputs this group drives start from zero; the others keep the thickness of earlier
    // groups.
    for (int slot : x.groups[group]) {
        const int out = outputOf(p, slot);
        if (out >= 1 && out <= 4) r.thick[out] = 0;
    }
    // The first layer starts with the process; later ones as their start mode says.
    r.phase = (group == 0 || p.layers[r.layer][5] == 1) ? PreCondition : ManStartLayer;
    r.phaseTime = 0;
}

// Moves the run on to the present: phase changes and thickness growth.
void update(Simulator& sim) {
    SimRunState& r = SimRunOf(sim);
    RunExtra& x = extraOf(sim);
    const SimParamSet& p = SimParamsOf(sim);
    const double t = now(sim);
    double dt = t - r.lastClock;
    // Moved on even while stopped, so idle time is not charged to the next run.
    r.lastClock = t;
    if (dt <= 0 || r.phase == Stopped) return;
    r.runTime += dt;
    for (int guard = 0; dt > 0 && guard < 1000; ++guard) {
        if (r.phase == PreCondition || r.phase == ShutterDelay) {
            const double length = r.phase == PreCondition ? kPreConditionS : kShutterDelayS;
            const double left = length - r.phaseTime;
            // Steps that add up to the phase's length end it, whatever their rounding.
            if (dt < left - kClockTolerance) {
                r.phaseTime += dt;
                return;
            }
            // What is left of the step goes into the next phase: 1.7 s from the start of
            // PreCondition uses 1.0 there, 0.5 in ShutterDelay and 0.2 in Deposit. Within the
            // tolerance dt may end slightly below zero, which ends the loop with the phase already
            // changed.
            dt -= left;
            r.phase = r.phase == PreCondition ? ShutterDelay : Deposit;
            r.phaseTime = 0;
            continue;
        }
        // The waiting phases go no further by themselves; a key has to move them on, though
        // runTime has already counted the step.
        if ((r.phase != Deposit && r.phase != ManualPower) || x.group < 0) return;
        r.phaseTime += dt;
        bool done = true;
        for (int slot : x.groups[x.group]) {
            const int out = outputOf(p, slot);
            if (out < 1 || out > 4) continue;
            // The set point is per second in units a thousandth of a kA: item 1 at 100 gives 10.0,
            // so 2 s add 0.02 kA.
            r.thick[out] += setPoint(p, slot) * dt / 1000.0;
            // Every layer on a valid output must reach its final thickness before the group ends.
            // A final thickness of zero or less never counts as reached, so such a group runs
            // until a key ends it.
            if (finalThick(p, slot) <= 0 || r.thick[out] < finalThick(p, slot)) done = false;
        }
        // Manual power never ends a group by thickness. The rest of the step is not carried into
        // the next group, so one update finishes one group at most.
        if (done && r.phase == Deposit) startGroup(sim, x.group + 1);
        return;
    }
}

// The output each slot of the running group drives, with its set point.
struct ActiveOutput {
    bool active = false;
    double setPoint = 0;
};
std::array<ActiveOutput, 5> activeOutputs(Simulator& sim) {
    std::array<ActiveOutput, 5> a{};
    const SimRunState& r = SimRunOf(sim);
    const RunExtra& x = extraOf(sim);
    if (!running(r.phase) || x.group < 0) return a;
    for (int slot : x.groups[x.group]) {
        const int out = outputOf(SimParamsOf(sim), slot);
        if (out >= 1 && out <= std::min(sim.channels(), 4)) a[out] = {true, setPoint(SimParamsOf(sim), slot)};
    }
    return a;
}

// Rounds to thousandths first, so 1.23456 is sent as 1.235.
QString fmt(double v) { return NumberText(std::nearbyint(v * 1000) / 1000); }

double outputRate(const SimRunState& r, const ActiveOutput& o, int k) {
    if (!o.active || (r.phase != Deposit && r.phase != ManualPower)) return 0;
    // A ripple of up to 2 % that depends on run time and output number alone, so equal times give
    // equal readings. Thickness grows by the plain set point, without it.
    return o.setPoint * (1.0 + 0.02 * std::sin(r.runTime * 3.0 + k));
}

// The run commands as strictly as the instrument reads them: "V", "K1", "K2", "T n", "U code",
// "S0" and "Sch tenths", one blank where the form has one, numbers without blanks or signs of
// their own.
std::optional<int> wireWhole(const QString& t) {
    // Nine digits at most keep toInt within range. A minus sign passes here, so callers check the
    // lower bound themselves.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,9}$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    return t.toInt();
}

SimReply handleStatus(Simulator& sim, const QString& c) {
    if (c != QLatin1String("V")) return SimReply{'D', QString()};
    update(sim);
    const SimRunState& r = SimRunOf(sim);
    return SimReply{'A', QStringLiteral("%1 %2 %3 %4").arg(r.phase).arg(fmt(r.runTime)).arg(r.process).arg(r.layer)};
}

SimReply handleReadings(Simulator& sim, const QString& c) {
    update(sim);
    const SimRunState& r = SimRunOf(sim);
    const auto act = activeOutputs(sim);
    QStringList f{QString::number(r.phase)};
    if (c == QLatin1String("K1")) {
        for (int k = 1; k <= 4; ++k) {
            const double rate = outputRate(r, act[k], k);
            // The deviation is in percent of the set point, 51 against 50 giving 2; an idle output
            // or a zero set point reads 0 instead of dividing by zero.
            const double dev = act[k].setPoint > 0 && rate > 0 ? (rate - act[k].setPoint) / act[k].setPoint * 100 : 0;
            double power = -1;  // inactive
            if (act[k].active) power = r.manual ? r.manualPower[k] : std::min(99.0, 20.0 + act[k].setPoint + std::sin(r.runTime + k));
            f << fmt(rate) << fmt(dev) << fmt(r.thick[k]) << fmt(power);
        }
        return SimReply{'A', f.join(QLatin1Char(' '))};
    }
    if (c == QLatin1String("K2")) {
        // Sensor k watches output k in the simulation.
        for (int k = 1; k <= 4; ++k) {
            if (k > sim.channels()) {
                f << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
                continue;
            }
            f << fmt(outputRate(r, act[k], k)) << fmt(r.thick[k]) << fmt(5980000.0 - r.thick[k] * 2000.0);
        }
        return SimReply{'A', f.join(QLatin1Char(' '))};
    }
    return SimReply{'C', QString()};
}

SimReply handleSelect(Simulator& sim, const QString& c) {
    update(sim);
    SimRunState& r = SimRunOf(sim);
    const auto n = c.startsWith(QLatin1String("T ")) ? wireWhole(c.mid(2)) : std::nullopt;
    // Checked before the phase, so a bad number gets "D" even during a run, where a good one gets
    // "E".
    if (!n || *n < 1 || *n > 99) return SimReply{'D', QString()};
    if (r.phase != Stopped) return SimReply{'E', QString()};
    r.process = *n;
    return SimReply{'A', QString()};
}

SimReply handleKey(Simulator& sim, const QString& c) {
    update(sim);
    SimRunState& r = SimRunOf(sim);
    RunExtra& x = extraOf(sim);
    const auto code = c.startsWith(QLatin1String("U ")) ? wireWhole(c.mid(2)) : std::nullopt;
    if (!code) return SimReply{'D', QString()};
    switch (*code) {
    case 0:  // start process
        if (r.phase != Stopped) return SimReply{'E', QString()};
        // The grouping is fixed here for the whole run: later writes to the chain wait for the
        // next start, while set points and final thicknesses are read from the parameter set at
        // each update.
        x.groups = chainGroups(SimParamsOf(sim), r.process);
        if (x.groups.empty()) return SimReply{'E', QString()};
        r.runTime = 0;
        r.thick = {};
        startGroup(sim, 0);
        break;
    case 1:  // reset process
        r.phase = Stopped;
        r.layer = 0;
        r.runTime = 0;
        r.manual = false;
        x.group = -1;
        break;
    case 2:  // start layer
        if (r.phase != ManStartLayer && r.phase != StopLayer) return SimReply{'E', QString()};
        // Goes around startGroup on purpose of state: the group and its thickness stay, so a
        // stopped layer resumes from what it had reached.
        r.phase = PreCondition;
        r.phaseTime = 0;
        break;
    case 3:  // stop layer
        if (!running(r.phase)) return SimReply{'E', QString()};
        r.phase = StopLayer;
        r.phaseTime = 0;
        break;
    case 4:  // next layer
        if (r.phase == Stopped) return SimReply{'E', QString()};
        // From the last group this stops the process.
        startGroup(sim, x.group + 1);
        break;
    case 32:  // zero thickness
        r.thick = {};
        break;
    default: return SimReply{'D', QString()};
    }
    return SimReply{'A', QString()};
}

SimReply handlePower(Simulator& sim, const QString& c) {
    update(sim);
    SimRunState& r = SimRunOf(sim);
    RunExtra& x = extraOf(sim);
    if (c == QLatin1String("S0")) {
        r.manual = false;
        if (r.phase == ManualPower) r.phase = x.phaseBeforeManual;
        return SimReply{'A', QString()};
    }
    const int blank = c.indexOf(QLatin1Char(' '));
    // The blank must leave at least one character for the channel: "S2 455" has it at index 2 and
    // sets output 2 to 45.5 %.
    const auto ch = blank > 1 ? wireWhole(c.mid(1, blank - 1)) : std::nullopt;
    const auto tenths = blank > 1 ? wireWhole(c.mid(blank + 1)) : std::nullopt;
    if (blank < 2 || !ch || *ch < 1 || *ch > std::min(sim.channels(), 4) || !tenths || *tenths < 0 || *tenths > 1000)
        return SimReply{'D', QString()};
    r.manualPower[*ch] = *tenths / 10.0;
    // The first manual command switches the phase and remembers the one to return to on "S0";
    // later ones change just the power.
    if (!r.manual && running(r.phase)) {
        x.phaseBeforeManual = r.phase == ManualPower ? Deposit : r.phase;
        r.phase = ManualPower;
    }
    r.manual = true;
    return SimReply{'A', QString()};
}

}  // namespace

SimRunState& SimRunOf(Simulator& sim) { return sim.state<SimRunState>(); }

void SimAdvance(Simulator& sim, double seconds) {
    // Settles the time already passed before the jump, so the second update plays the given
    // seconds as a step of their own.
    update(sim);
    SimRunOf(sim).clockOffset += seconds;
    update(sim);
}

void SimUseTestClock(Simulator& sim) {
    RunExtra& x = extraOf(sim);
    if (x.testClock) return;
    update(sim);
    // From here the clock is the sum of the test's steps alone, with no wall-clock reading under
    // it, so steps that add up to a phase's length end the phase exactly.
    x.testClock = true;
    // The clock has just dropped by the wall-clock share. Without this, the next differences would
    // be negative and update would ignore the test's steps.
    SimRunOf(sim).lastClock = now(sim);
}

void InstallSimRunHandlers(Simulator& sim) {
    // The handlers keep this pointer, so the simulator must stay at its address for as long as
    // they can be called.
    Simulator* s = &sim;
    sim.setHandler(QStringLiteral("V"), [s](const QString& c) { return handleStatus(*s, c); });
    sim.setHandler(QStringLiteral("K"), [s](const QString& c) { return handleReadings(*s, c); });
    sim.setHandler(QStringLiteral("T"), [s](const QString& c) { return handleSelect(*s, c); });
    sim.setHandler(QStringLiteral("U"), [s](const QString& c) { return handleKey(*s, c); });
    sim.setHandler(QStringLiteral("S"), [s](const QString& c) { return handlePower(*s, c); });
}
