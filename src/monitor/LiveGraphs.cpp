/*
 * Keeps the readings of a run in a ring of sample slots and draws them on four charts that share
 * one rectangle, one of them shown at a time. UpdateGraph stores the readings in the slot of
 * SampleIdx and hands the slots finished since the last plot to PlotData, which adds them to all
 * four charts, drops old points when a chart is full and scrolls the time axis. AdvanceSampleIdx
 * moves the ring on between updates. The state lives in LiveGraph, the chart objects in a set that
 * CreateGraphs rebuilds, and times come from a clock that can be replaced. Axis settings are kept
 * per user as one line of text for each chart.
 */
#include "monitor/LiveGraphs.h"

#include "link/CmdRuntime.h"
#include "platform/AppInfo.h"
#include "platform/UserSettings.h"
#include "support/Numbers.h"

#include <QAction>
#include <QGridLayout>
#include <QPointer>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

LiveGraphState LiveGraph;

// Only the state goes back to its defaults; the charts, the menu entries and the clock source
// stay.
void ResetLiveGraphs() { LiveGraph = LiveGraphState{}; }

namespace {

// A static inside a function is built at its first use, so the clock also works for code that runs
// before main. An empty function means the system clock.
std::function<QDateTime()>& clockSource() {
    static std::function<QDateTime()> f;
    return f;
}

// The wrappers are owned here, while the charts and their area belong to the Qt parent; the
// QPointers turn null when Qt deletes those widgets.
struct GraphSet {
    std::array<std::unique_ptr<cGraph>, 4> wrappers;
    std::array<QPointer<QCustomPlot>, 4> charts;
    QPointer<QWidget> area;
    bool created = false;
};

GraphSet& graphSet() {
    static GraphSet set;
    return set;
}

// The View menu's chart entries, given by the main window.
std::array<QPointer<QAction>, 4> viewEntries;

const char* const kChartNames[4] = {"AverageGraph", "DevGraph", "PowerGraph", "ChannelGraph"};
const char* const kAppearanceFiles[4] = {"AVG_DEP.OC2", "DEV_DEP.OC2", "PWR_DEP.OC2", "CH_DEP.OC2"};

ChartAppearance builtInAppearance(int n) {
    ChartAppearance a;
    const std::array<QColor, 4> colours = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(128, 128, 255),
                                           QColor(255, 0, 0)};
    a.seriesColours = colours;
    const QString prefix = n == 4 ? QStringLiteral("Sensor ") : QStringLiteral("Output ");
    for (int k = 0; k < 4; ++k) a.seriesNames[static_cast<size_t>(k)] = prefix + QString::number(k + 1);
    a.xMin = 0;
    a.xMax = 100;
    a.xGrid = 10;
    switch (n) {
        case 1: a.yTitle = QStringLiteral("Output Rate (A/s)"); a.yMin = 0; a.yMax = 10; a.yGrid = 2; break;
        case 2: a.yTitle = QStringLiteral("Rate Deviation (%)"); a.yMin = -20; a.yMax = 20; a.yGrid = 5; break;
        case 3: a.yTitle = QStringLiteral("Output Power (%)"); a.yMin = 0; a.yMax = 100; a.yGrid = 10; break;
        // Chart 4 comes here, and so would a number outside 1 to 4.
        default: a.yTitle = QStringLiteral("Sensor Rate (A/s)"); a.yMin = 0; a.yMax = 10; a.yGrid = 2; break;
    }
    return a;
}

// Shortest plain decimal form of a stored single-precision number ("300", "2.5", "0.1").
QString shortText(float v) {
    // Infinity and NaN have no plain decimal form that could be read back, so they are stored as
    // 0.
    if (!std::isfinite(v)) return QStringLiteral("0");
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same float, with
    // a point in every locale. Widened to double first, 0.1F would show as 0.10000000149.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return NumberText(static_cast<double>(v));
    QString t = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    // Negative zero comes out as "-0".
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t;
}

int16_t wholeOf(double v) {
    // NaN has to go first, as clamp would let it through. Clamping before rounding turns 40000
    // into 32767 instead of a failed conversion.
    if (std::isnan(v)) return 0;
    return RoundToInt16(std::clamp(v, -32768.0, 32767.0)).value_or(0);
}

void applyDisplayToCharts() {
    GraphSet& set = graphSet();
    // A choice outside 0 to 3 leaves the charts shown as they are.
    if (LiveGraph.Display < 0 || LiveGraph.Display > 3) return;
    for (int i = 0; i < 4; ++i) {
        if (set.wrappers[static_cast<size_t>(i)]) set.wrappers[static_cast<size_t>(i)]->Visible(i == LiveGraph.Display);
    }
}

void applyDisplayToEntries() {
    for (int i = 0; i < 4; ++i) {
        if (QAction* a = viewEntries[static_cast<size_t>(i)]) {
            a->setCheckable(true);
            a->setChecked(LiveGraph.ViewChecked[static_cast<size_t>(i)]);
        }
    }
}

}  // namespace

// ---- Clock.

QDateTime ClockNow() {
    if (clockSource()) return clockSource()();
    return QDateTime::currentDateTime();
}

double TimeOfDay() { return ClockNow().time().msecsSinceStartOfDay() / 1000.0; }

// An empty source brings the system clock back.
void SetClockSource(std::function<QDateTime()> source) { clockSource() = std::move(source); }

// ---- Charts and wrappers.

void CreateGraphs(QWidget* parent) {
    GraphSet& set = graphSet();
    // The charts are children of the area and are deleted with it, which clears the pointers to
    // them. The assignment that follows destroys the old wrappers, so a reference got from Graphs
    // before this call must not be used after it.
    if (set.area) delete set.area.data();
    set = GraphSet();

    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("GraphArea"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    set.area = area;
    for (int n = 1; n <= 4; ++n) {
        auto* chart = new QCustomPlot(area);
        chart->setObjectName(QString::fromLatin1(kChartNames[n - 1]));
        // Named as the View menu names it.
        static const char* const kSpoken[4] = {"Output Rate Graph", "Output Deviation Graph", "Output Power Graph",
                                               "Sensor Rate Graph"};
        chart->setAccessibleName(QString::fromLatin1(kSpoken[n - 1]));
        chart->setMinimumSize(120, 80);
        grid->addWidget(chart, 0, 0);   // all four share one rectangle
        set.charts[static_cast<size_t>(n - 1)] = chart;
        auto g = std::make_unique<cGraph>();
        // The wrapper gets its chart first, then the built-in appearance, then the appearance
        // file; the user's axis settings follow once all four charts exist.
        g->GraphControl(chart);
        g->DesignAppearance(builtInAppearance(n));
        g->Cfg_Filename(QString::fromLatin1(kAppearanceFiles[n - 1]));
        g->Cfg_Load();
        set.wrappers[static_cast<size_t>(n - 1)] = std::move(g);
    }
    set.created = true;
    CopyRateChartRectangle();
    for (int n = 1; n <= 4; ++n) LoadGraphSetup(n);
    // Before any choice (or with a stored choice outside 0..3) the rate chart is the one shown.
    for (int i = 0; i < 4; ++i) set.wrappers[static_cast<size_t>(i)]->Visible(i == 0);
    applyDisplayToCharts();
}

bool GraphsCreated() { return graphSet().created; }

// A number out of range is moved to the nearest chart (0 gives 1, 9 gives 4), so there is always a
// wrapper to return. GraphChart gives nullptr for such a number instead.
cGraph& Graphs(int n) {
    GraphSet& set = graphSet();
    auto& slot = set.wrappers[static_cast<size_t>(std::clamp(n, 1, 4) - 1)];
    if (!slot) slot = std::make_unique<cGraph>();   // a wrapper without a chart until CreateGraphs
    return *slot;
}

QCustomPlot* GraphChart(int n) {
    if (n < 1 || n > 4) return nullptr;
    return graphSet().charts[static_cast<size_t>(n - 1)].data();
}

QWidget* GraphArea() { return graphSet().area.data(); }

void CopyRateChartRectangle() {
    QCustomPlot* rate = GraphChart(1);
    if (!rate) return;
    const QRect r = rate->geometry();
    for (int n = 1; n <= 4; ++n) {
        cGraph& g = Graphs(n);
        g.GraphTop(static_cast<float>(r.top()));
        g.GraphLeft(static_cast<float>(r.left()));
        g.GraphHeight(static_cast<float>(r.height()));
        g.GraphWidth(static_cast<float>(r.width()));
    }
}

// ---- Per-user axis settings.

QString GraphSetupText(const cGraph& g) {
    // The start of the time axis is not part of the text; reading it back sets the start to 0. A
    // text looks like "XMax=100;XDiv=10;XGrd=1;YMax=10;YMin=0;YDiv=5;YGrd=1;".
    return QStringLiteral("XMax=") + shortText(g.XWide()) + QStringLiteral(";XDiv=") + shortText(g.XDiv()) +
           QStringLiteral(";XGrd=") + QString::number(g.XGrid_Enable()) + QStringLiteral(";YMax=") +
           shortText(g.YMax()) + QStringLiteral(";YMin=") + shortText(g.YMin()) + QStringLiteral(";YDiv=") +
           QString::number(g.YDiv()) + QStringLiteral(";YGrd=") + QString::number(g.YGrid_Enable()) +
           QStringLiteral(";");
}

void ApplyGraphSetupText(cGraph& g, const QString& text) {
    if (text.isEmpty()) {
        // With no text, the limits are taken from the chart's axes as they stand, and the
        // divisions and grids are not touched.
        g.XMin(static_cast<float>(g.XAxisMin()));
        g.XWide(static_cast<float>(g.XAxisMax()));
        g.YMax(static_cast<float>(g.YAxisMax()));
        g.YMin(static_cast<float>(g.YAxisMin()));
        return;
    }
    // Each key is searched for in the whole text, so the order of the items is free, a missing one
    // leaves its setting alone, and the first of two equal keys counts. The number has to follow
    // the "=" directly.
    auto item = [&](const char* name, auto&& assign) {
        const QString key = QString::fromLatin1(name);
        const qsizetype at = text.indexOf(key);
        if (at < 0) return;
        assign(LeadingNumber(text.mid(at + key.size())));
    };
    item("XMax=", [&](double v) {
        g.XMin(0);
        g.XWide(static_cast<float>(v));
    });
    item("XDiv=", [&](double v) { g.XDiv(static_cast<float>(v)); });
    item("XGrd=", [&](double v) { g.XGrid_Enable(wholeOf(v)); });
    item("YMax=", [&](double v) { g.YMax(static_cast<float>(v)); });
    item("YMin=", [&](double v) { g.YMin(static_cast<float>(v)); });
    item("YDiv=", [&](double v) { g.YDiv(wholeOf(v)); });
    item("YGrd=", [&](double v) { g.YGrid_Enable(wholeOf(v)); });
}

namespace {
QString setupSection(int n) { return QStringLiteral("Graph") + QString::number(n) + QStringLiteral("Setup"); }
}

void LoadGraphSetup(int n) {
    if (n < 1 || n > 4) return;
    ApplyGraphSetupText(Graphs(n), GetSetting(kAppTitle, setupSection(n), QStringLiteral("frmMain")));
}

void SaveGraphSetup(int n) {
    if (n < 1 || n > 4) return;
    SaveSetting(kAppTitle, setupSection(n), QStringLiteral("frmMain"), GraphSetupText(Graphs(n)));
}

void SaveGraphSetups() {
    for (int n = 1; n <= 4; ++n) SaveGraphSetup(n);
}

// ---- Live graph operations.

void InitGraph(const RunReadings& readings) {
    // Old samples are cleared so that nothing of the last run can be plotted. GraphStartTime is
    // not set here: the first sample is timed from whatever origin it holds.
    LiveGraph.OutSamples = {};
    LiveGraph.SensSamples = {};
    LiveGraph.SampleIdx = 1;
    for (int g = 1; g <= 4; ++g) {
        Graphs(g).Init();
        Graphs(g).ReInit();
    }
    // Must come before UpdateGraph, which plots from this mark up to the current slot.
    LiveGraph.NextPlotIdx = LiveGraph.FirstSampleIdx;
    UpdateGraph(readings);
}

namespace {
// Slots count from 1. Rounding and clamping keep an index from reaching outside 1 to kSampleSlots.
int slotOf(double idx) { return std::clamp(static_cast<int>(std::lround(idx)), 1, kSampleSlots); }
}

void UpdateGraph(const RunReadings& readings) {
    const double now = TimeOfDay();
    // Midnight: the clock starts again from 0, so the origin moves back a day and the sample
    // times keep rising. A midnight shows as the clock falling back by more than half a day since
    // the previous sample, or, for the first sample after a new origin, since the origin (a small
    // correction of the clock is no midnight).
    const bool sameOrigin = LiveGraph.GraphStartTime == LiveGraph.LastSampleOrigin && LiveGraph.LastSampleNow >= 0;
    // Example: origin 86000, last sample at 86399, now 1. As 1 is below 86399 - 43200, the origin
    // becomes -400 and the sample time 401. A clock set back from 50000 to 49990 stays above 6800
    // and changes nothing.
    if (now < (sameOrigin ? LiveGraph.LastSampleNow : LiveGraph.GraphStartTime) - 43200) LiveGraph.GraphStartTime -= 86400;
    LiveGraph.LastSampleNow = now;
    // Stored after the midnight shift, so that the next sample finds the same origin and compares
    // with this one's time.
    LiveGraph.LastSampleOrigin = LiveGraph.GraphStartTime;

    const double t = now - LiveGraph.GraphStartTime;
    const int s = slotOf(LiveGraph.SampleIdx);
    for (size_t i = 0; i < 4; ++i) {
        auto& out = LiveGraph.OutSamples[i];
        out[kSampleTime][s] = t;
        out[kSampleRate][s] = readings.OutRate[i];
        out[kSampleDev][s] = readings.OutDev[i];
        out[kSampleThick][s] = readings.OutThick[i];
        out[kSamplePower][s] = readings.OutPower[i];
        auto& sens = LiveGraph.SensSamples[i];
        sens[kSensSampleRate][s] = readings.SensRate[i];
        sens[kSensSampleThick][s] = readings.SensThick[i];
        sens[kSensSampleFreq][s] = readings.SensFreq[i];
    }

    const int sample = slotOf(LiveGraph.SampleIdx);
    const int next = slotOf(LiveGraph.NextPlotIdx);
    const int first = slotOf(LiveGraph.FirstSampleIdx);
    // The slot being filled is not plotted yet, so a second update without AdvanceSampleIdx just
    // overwrites it.
    if (sample == next) return;
    if (sample > next) {
        // Plots up to the slot before the current one: with next 5 and sample 8, the slots 5, 6
        // and 7.
        PlotData(static_cast<int16_t>(sample - next), static_cast<int16_t>(next), readings);
    } else {
        // The ring has wrapped, so there are two runs: from the next slot to the end of the ring,
        // then from the first slot to the one before the current. With next at kSampleSlots - 1,
        // first 1 and sample 3, that is 2 slots and then slots 1 and 2.
        PlotData(static_cast<int16_t>(kSampleSlots - next + 1), static_cast<int16_t>(next), readings);
        if (sample > first) PlotData(static_cast<int16_t>(sample - first), static_cast<int16_t>(first), readings);
    }
    LiveGraph.NextPlotIdx = LiveGraph.SampleIdx;
}

void PlotData(int16_t count16, int16_t start16, const RunReadings& now) {
    int count = count16;
    int start = start16;
    if (count <= 0 || start < 1 || start > kSampleSlots) return;
    // One call never runs past the end of the ring; UpdateGraph makes a second call for the
    // wrapped part.
    count = std::min(count, kSampleSlots - start + 1);

    // The returns above come before this line, so a rejected call leaves no chart in batched mode.
    for (int g = 1; g <= 4; ++g) Graphs(g).BatchedUpdate(true);
    // Chart 1 stands for all four in the counts, because points are added to and dropped from
    // every chart alike. Changing the points of one chart alone would break this.
    cGraph& g1 = Graphs(1);
    int L = g1.PointCount(1);
    const int C = g1.ArrayCapacity(1);
    if (L + count - 1 >= C) {
        GraphRollover();
        L = g1.PointCount(1);
    }
    // The chart never holds more than its capacity: when the rollover could not make room for
    // every new point, the oldest points go (and of more new points than fit, the newest stay).
    if (count > C) {
        // With capacity 100 and 120 new points, the first 20 are skipped; the block below then
        // drops every old point.
        start += count - C;
        count = C;
    }
    if (L + count > C) {
        // With capacity 1000, 998 points held and 5 to come, 3 go: the 995 from index 3 on move to
        // index 0.
        const int drop = std::min(L, L + count - C);
        for (int g = 1; g <= 4; ++g) {
            Graphs(g).MoveBlock(1, L - drop, 0, drop);
            Graphs(g).PointCount(1, L - drop);
        }
        L -= drop;
    }

    // What the output charts 1..3 plot of each output's samples.
    static constexpr OutSampleRow kChartRow[4] = {kSampleTime, kSampleRate, kSampleDev, kSamplePower};
    for (int p = L; p < L + count; ++p) {
        const int s = start + (p - L);
        for (int gi = 1; gi <= 4; ++gi) {
            cGraph& g = Graphs(gi);
            // The times of output 1 serve every curve, as UpdateGraph stores the same time for all
            // outputs.
            g.X(p, LiveGraph.OutSamples[0][kSampleTime][s]);
            const double yMax = g.YMax();
            const double yMin = g.YMin();
            for (int k = 1; k <= 4; ++k) {
                const size_t out = static_cast<size_t>(k - 1);
                double v;
                if (gi <= 3) {
                    // The gap follows the output's power now, not the power stored with the sample.
                    if (now.OutPower[out] < 0) {
                        g.Y(k, p, cGraph::HoleValue());
                        continue;
                    }
                    // gi is 1 to 3 here, so the first entry of kChartRow is not used.
                    v = LiveGraph.OutSamples[out][kChartRow[gi]][s];
                } else {
                    v = LiveGraph.SensSamples[out][kSensSampleRate][s];
                }
                // Values are held at the edge of the visible range (35 on a -20 to 20 axis is
                // drawn at 20), while the sample keeps its true value. NaN fails both comparisons
                // and is drawn at yMin.
                const double y = v > yMax ? yMax : (v >= yMin ? v : yMin);
                g.Y(k, p, y);
            }
        }
    }
    if (L + count >= 1) {
        for (int g = 1; g <= 4; ++g) Graphs(g).DrawNewPoints(1, count);
    }

    const double tn = LiveGraph.OutSamples[0][kSampleTime][start + count - 1];
    for (int gi = 1; gi <= 4; ++gi) {
        cGraph& g = Graphs(gi);
        if (tn >= g.XAxisMax()) {
            // Puts the newest point three quarters across, so that the chart need not scroll at
            // each sample: at time 100 with a width of 100 the axis starts at 25.
            g.XMin(static_cast<float>(std::nearbyint(tn - 0.75 * static_cast<double>(g.XWide()))));
            g.XWide(g.XWide());
        }
    }
    for (int g = 1; g <= 4; ++g) Graphs(g).BatchedUpdate(false);
}

void GraphRollover() {
    cGraph& g1 = Graphs(1);
    const int L = g1.PointCount(1);
    // Two points at least are needed, so that one can go and the newest stays.
    if (L <= 1) return;   // nothing left of the newest point to drop
    // Points are numbered from 0, so the walk starts at the newest point and the block kept
    // (the first point left of the window up to the newest) includes the newest sample.
    int n = L - 1;
    int a = 1;
    if (n > 1) {
        const double xMin = Graphs(1).XMin();
        // Here a is the number of points kept. With times 0 to 9 and xMin 6 the walk stops at
        // point 5 with a = 5, so points 5 to 9 stay and the curve still enters from the left edge.
        // If every point is in the window, n stops at 1 and only point 0 goes, so a rollover frees
        // at least one place.
        while (g1.X(n) >= xMin && n > 1) {
            --n;
            ++a;
        }
    }
    // The first point kept. The cut found on chart 1 is applied to all four, which keeps their
    // point numbers in step.
    const int b = L - a;
    for (int gi = 1; gi <= 4; ++gi) {
        cGraph& g = Graphs(gi);
        g.BatchedUpdate(true);
        g.MoveBlock(1, a, 0, b);
        g.PointCount(1, a);
        g.BatchedUpdate(false);
    }
}

void AdvanceSampleIdx() {
    LiveGraph.SampleIdx += 1;
    // Wraps to FirstSampleIdx, where UpdateGraph's second run starts as well; the two must agree.
    if (LiveGraph.SampleIdx > kSampleSlots) LiveGraph.SampleIdx = LiveGraph.FirstSampleIdx;
}

// ---- Visible chart and View menu.

int16_t GetDisplay() { return LiveGraph.Display; }

void SetDisplay(int16_t v) {
    // The value is stored even when out of range, but the check marks and the charts then stay as
    // they were.
    LiveGraph.Display = v;
    if (v < 0 || v > 3) return;
    for (int i = 0; i < 4; ++i) LiveGraph.ViewChecked[static_cast<size_t>(i)] = i == v;
    applyDisplayToEntries();
    applyDisplayToCharts();
}

void SetViewGraphEntries(const std::array<QAction*, 4>& entries) {
    // The actions stay the property of whoever made them; a deleted one reads as null and is
    // passed over.
    for (int i = 0; i < 4; ++i) viewEntries[static_cast<size_t>(i)] = entries[static_cast<size_t>(i)];
    applyDisplayToEntries();
}

void mnuViewGraph_Click(int index) {
    if (index < 0 || index > 3) return;
    // A click on the entry already shown changes no chart, but Qt has by then cleared the mark of
    // the checkable action, so the marks are set again in either case.
    if (!LiveGraph.ViewChecked[static_cast<size_t>(index)]) SetDisplay(static_cast<int16_t>(index));
    applyDisplayToEntries();   // the click's own toggle of the check mark is undone
}
