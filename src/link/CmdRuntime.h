#pragma once
// Run-time commands and readings: the run status ("V"), the output and sensor readings ("K1",
// "K2"), process selection ("T"), the operator keys ("U") and manual power ("S"). The link keeps
// the latest readings and run status in `Readings` (one RunReadings); a failed query leaves them
// as they were. The polling loop takes them from there once per poll (LatestReadings) and hands
// that value to the display, the graphs and the data log.
#include <array>
#include <cstdint>

// The latest readings and run status. Everything starts at 0; a fresh set is
// `Readings = RunReadings{}` (ResetRunReadings).
struct RunReadings {
    // Per output 1..4 at index 0..3 (OutPower has a fifth element that nothing fills).
    std::array<double, 4> OutRate{};
    std::array<double, 4> OutDev{};
    std::array<double, 4> OutThick{};
    std::array<double, 5> OutPower{};   // negative = output inactive
    // Per sensor 1..4 at index 0..3.
    std::array<double, 4> SensRate{};
    std::array<double, 4> SensThick{};
    std::array<double, 4> SensFreq{};   // Hz; 0 = failed crystal
    // Fields 2..4 of the last successful "V".
    double RunTime = 0;                 // elapsed run time, seconds
    int16_t RunProcessNum = 0;          // the process that runs
    int16_t RunLayerNum = 0;            // the layer that runs
};
extern RunReadings Readings;
// The latest readings and run status, read only.
inline const RunReadings& LatestReadings() { return Readings; }

// Operator keys of "U".
enum RunKey : int16_t {
    KEY_START_PROCESS = 0,
    KEY_RESET_PROCESS = 1,
    KEY_START_LAYER = 2,
    KEY_STOP_LAYER = 3,
    KEY_NEXT_LAYER = 4,
    KEY_ZERO_THICKNESS = 32,
};

// The phase (field 1) on success, -1 on any link status other than 0 (and for a phase that does
// not fit 16 bits). Fields 2..4 set the run time, process and layer; missing fields keep theirs.
int16_t GetRunStatus();
int16_t GetOutputReadings();   // 0 or the link status
int16_t GetSensorReadings();   // 0 or the link status
// Sends "T n" (its outcome is not tested), then re-reads process n with ReadProcess(n, 0).
int16_t SelectProcess(int n);
int16_t SendKey(int code);
// Channel 1..4: "S" channel " " percent x 10 rounded; channel 0: "S0".
int16_t SetManualPower(int channel, double percent);

// Values of the last successful "V".
inline double RunTime() { return Readings.RunTime; }
inline int16_t RunProcessNum() { return Readings.RunProcessNum; }
inline int16_t RunLayerNum() { return Readings.RunLayerNum; }
// Back to the values at program start (readings and run status 0), for tests.
void ResetRunReadings();
