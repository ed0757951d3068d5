#pragma once
// The four live charts of the main window (output rate, deviation, power and sensor rate), their
// wrappers, the sample rings every running poll fills, and the View menu's chart choice.
#include "monitor/cGraph.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

class QAction;
class QCustomPlot;
class QWidget;
struct RunReadings;

inline constexpr int kSampleSlots = 500;

// What each row of a sample ring holds, numbered as the program numbers them (row 0 unused):
// OutSamples[output][row][slot] and SensSamples[sensor][row][slot].
enum OutSampleRow : size_t {
    kSampleTime = 1,    // seconds since GraphStartTime, the same for every output
    kSampleRate = 2,    // A/s
    kSampleDev = 3,     // %
    kSampleThick = 4,   // kA
    kSamplePower = 5,   // %
};
enum SensSampleRow : size_t {
    kSensSampleRate = 1,    // A/s
    kSensSampleThick = 2,   // kA
    kSensSampleFreq = 3,    // Hz
};

// Everything the live graphs keep besides the charts themselves: the sample rings with their
// positions, the start of the graph run, the visible chart and the View menu's check marks.
// Everything starts as at program start; `LiveGraph = LiveGraphState{}` brings that back
// (ResetLiveGraphs; the charts and their wrappers stay).
struct LiveGraphState {
    using Ring = std::array<double, kSampleSlots + 1>;   // slots 1..500, index 0 unused
    // Sample rings: [output 0..3][OutSampleRow][slot] and [sensor 0..3][SensSampleRow][slot].
    std::array<std::array<Ring, kSamplePower + 1>, 4> OutSamples{};
    std::array<std::array<Ring, kSensSampleFreq + 1>, 4> SensSamples{};
    double SampleIdx = 1;        // slot of the current sample, 1..500
    double FirstSampleIdx = 1;   // first slot of the ring, always 1 (set by the settings reader)
    double NextPlotIdx = 1;      // slot of the first sample not yet plotted
    double GraphStartTime = 0;   // seconds since midnight at which the current graph run started

    int16_t Display = 0;                  // the visible chart, 0..3 (others are kept, not shown)
    std::array<bool, 4> ViewChecked{};    // check marks of the View menu's chart entries

    // Midnight: the clock value of the last sample and the origin it was measured from.
    double LastSampleNow = -1;
    double LastSampleOrigin = std::numeric_limits<double>::quiet_NaN();
};
extern LiveGraphState LiveGraph;

// Back to the state at program start (empty rings, chart 1 chosen); the charts are not touched.
void ResetLiveGraphs();

// The clock of the graphs and the data log: the local date and time, and the time of day as
// seconds since midnight with fractions. Tests may replace the clock; an empty function restores
// the system clock.
QDateTime ClockNow();
double TimeOfDay();
void SetClockSource(std::function<QDateTime()> source);

// ---- The chart wrappers (Graphs 1..4: 1 output rate, 2 deviation, 3 power, 4 sensor rate).
// Creates the four chart controls "AverageGraph", "DevGraph", "PowerGraph", "ChannelGraph"
// inside one area widget (all four share its rectangle, one is shown), and their wrappers with
// the appearance file names "AVG_DEP.OC2", "DEV_DEP.OC2", "PWR_DEP.OC2", "CH_DEP.OC2", each
// loaded, given the rate chart's rectangle and its stored axis settings (LoadGraphSetup).
// A second call replaces the charts and wrappers of the first. The area is parented to parent.
void CreateGraphs(QWidget* parent);
bool GraphsCreated();
cGraph& Graphs(int n);              // n = 1..4; valid after CreateGraphs
QCustomPlot* GraphChart(int n);     // the chart control of wrapper n (nullptr before CreateGraphs)
QWidget* GraphArea();               // the widget holding the four charts, for the window's layout
// Copies the rate chart's current rectangle into all four wrappers (the main window's resize).
void CopyRateChartRectangle();

// ---- Per-user axis settings of the charts: text "XMax=..;XDiv=..;XGrd=..;YMax=..;YMin=..;YDiv=..;YGrd=..;"
// under the application title, section "Graph" n "Setup", value name "frmMain".
QString GraphSetupText(const cGraph& g);
void ApplyGraphSetupText(cGraph& g, const QString& text);   // empty text: limits taken from the chart
void LoadGraphSetup(int n);
void SaveGraphSetup(int n);
void SaveGraphSetups();            // all four (the settings writer at shutdown)

// ---- Live graph operations (the polling loop and the settings reader call these), on the
// readings they are handed.
// Empties the rings and the charts, and stores the readings in slot 1.
void InitGraph(const RunReadings& readings);
// Stores the readings at SampleIdx and plots what is new.
void UpdateGraph(const RunReadings& readings);
// Appends count samples from slot start; an output whose power in `now` is negative is a gap.
void PlotData(int16_t count, int16_t start, const RunReadings& now);
void GraphRollover();
// SampleIdx + 1, after slot 500 back to FirstSampleIdx (the polling loop's step after UpdateGraph).
void AdvanceSampleIdx();

// ---- The visible chart (the main window's Display; the bare name is taken by the X11 headers
// that QCustomPlot pulls in) and the View menu.
int16_t GetDisplay();
void SetDisplay(int16_t v);        // 0..3: check that View entry, show that chart alone; others only stored
// The four View menu entries mnuViewGraph(0..3); SetDisplay checks and unchecks them.
void SetViewGraphEntries(const std::array<QAction*, 4>& entries);
// Click on View entry index: sets the display unless that entry was already checked. Connect it to
// the entry's triggered signal (a checkable entry is toggled by the click before this runs).
void mnuViewGraph_Click(int index);
