#pragma once
// The simulated instrument's own parameter set and run state, and the handlers of every command
// of the command set: queries answer in the instrument's reply forms, writes change the set (any
// value its wire field carries is kept; a command out of form or a value no field can carry gets
// "D"), and the operator keys drive a run whose readings move. A test makes it refuse more with
// the simulator's chosen status letters.
// The set is kept in wire form (the numbers as the commands carry them). It can be saved to and
// loaded from a JSON file, so a test can compare what a download left in the instrument.
#include <QString>

#include <array>
#include <vector>

class Simulator;

struct SimParamSet {
    struct Process {
        QString name;             // 16 characters
        double items[5] = {};     // items 2..4 at [2..4]
        bool operator==(const Process&) const = default;
    };
    struct Film {
        QString name;                               // as the "A1" write carried it
        std::array<std::array<double, 17>, 6> v{};  // v[group 2..5][item 1..16]
        bool operator==(const Film&) const = default;
    };
    struct Material {
        QString name;             // 16 characters
        double density = 100;     // hundredths
        double zfactor = 1000;    // thousandths
        bool operator==(const Material&) const = default;
    };
    struct Channel {
        std::array<double, 10> v{};  // items 1..9
        QString inputs, relays;      // ":"-joined lists
        bool operator==(const Channel&) const = default;
    };
    struct IOPoint {
        QString name;                // 16 characters
        std::array<double, 8> v{};   // items 2..7 (inputs use 2..5)
        int state = 0;               // live on/off state
        bool operator==(const IOPoint&) const = default;
    };
    struct Statement {
        QString name;                // as the "I" write carried it (16 characters at most)
        std::vector<long long> ifTerms;
        long long then = 0;
        int defined = 0;
        int item5 = 0;
        bool operator==(const Statement&) const = default;
    };

    std::array<Process, 100> processes;
    std::array<std::array<double, 40>, 1000> layers{};   // [slot 1..999][param 1..39]
    std::array<Film, 51> films;
    std::array<Material, 101> materials;
    std::array<double, 21> system{};                     // items 1..20
    std::array<Channel, 5> sensors, sources;
    std::array<IOPoint, 17> inputs, relays;
    std::array<Statement, 33> logic;

    SimParamSet();   // the instrument's factory set
    bool operator==(const SimParamSet&) const = default;
};

// Run state: phase, run time, the selected process, the running layer group and the readings.
struct SimRunState {
    int phase = 0;
    int process = 1;
    int layer = 0;                 // running layer slot (head of the group), 0 when stopped
    double runTime = 0;            // s since the process started
    double phaseTime = 0;          // s in the current phase
    std::array<double, 5> thick{}; // per output 1..4, kA
    std::array<double, 5> manualPower{};  // per output 1..4, % (manual power when >= 0)
    bool manual = false;
    double clockOffset = 0;        // added by advance()
    double lastClock = 0;
};

// The parameter set and run state of one simulator (created with the factory set).
SimParamSet& SimParamsOf(Simulator& sim);
SimRunState& SimRunOf(Simulator& sim);
// Puts the run clock forward (readings move as if the time had passed).
void SimAdvance(Simulator& sim, double seconds);
// From now on the run clock moves only with SimAdvance, not with the wall clock: a test that
// checks phases at their boundaries then sees exactly the time it gave.
void SimUseTestClock(Simulator& sim);

// The whole set as JSON and back; false when the file cannot be written or read or is not a set.
bool SaveSimParams(const SimParamSet& set, const QString& path);
bool LoadSimParams(SimParamSet& set, const QString& path);

// Installs the handlers on a simulator. Every Simulator already gets them through the installer
// registry; this is for a simulator built before, or a test that wants a clean set again.
void InstallSimParams(Simulator& sim);
