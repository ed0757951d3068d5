// The road of one poll's readings: the tick reads them from the instrument, takes them once from
// the link and hands that one value to the display, the graph sample and the data-log row; and
// each of these shows what it is handed, whatever the link's table holds meanwhile.
#include "ManualPollClock.h"
#include "ScriptedInstrument.h"
#include "test_graph_fixture.h"

#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/PhaseNames.h"
#include "monitor/PollingController.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using graph_test::GraphTest;
using monitor_test::ManualPollClock;
using monitor_test::PutLinkOnLine;
using monitor_test::ScriptedInstrument;

// A display that keeps every readings value it is handed.
class RecordingView final : public PollingView {
public:
    bool pollingClosing() const override { return false; }
    void disableEditInstrument() override {}
    void showPhase(const QString&) override {}
    void updateButtons() override {}
    int selectedProcessPosition() const override { return -1; }
    QString shownPower(int) const override { return QStringLiteral("0.0"); }
    int sliderValue(int) const override { return 0; }
    void updateReadings(const RunReadings& r) override { shown.push_back(r); }
    void showAnswering(bool) override {}

    std::vector<RunReadings> shown;
};

// The readings of output and sensor k in a ring slot, as one value to compare.
struct Sample {
    double rate, dev, thick, power, sensRate, sensThick, sensFreq;
    bool operator==(const Sample&) const = default;
};
Sample sampleAt(size_t k, int slot) {
    const auto& o = LiveGraph.OutSamples[k];
    const auto& s = LiveGraph.SensSamples[k];
    return {o[kSampleRate][slot], o[kSampleDev][slot],  o[kSampleThick][slot],  o[kSamplePower][slot],
            s[kSensSampleRate][slot], s[kSensSampleThick][slot], s[kSensSampleFreq][slot]};
}
Sample sampleOf(const RunReadings& r, size_t k) {
    return {r.OutRate[k], r.OutDev[k], r.OutThick[k], r.OutPower[k], r.SensRate[k], r.SensThick[k], r.SensFreq[k]};
}

class ReadingsFlow : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        Comm_ResetLink();
        ResetDataLog();
        inst = std::make_unique<ScriptedInstrument>();
        PutLinkOnLine();
        DataLog.LogFile = workDir.filePath(QStringLiteral("flow.txt"));
        DataLog.LogType = 2;
        DataLog.LogInterval = 0;   // a row at every running poll
        DataLog.LogEnd = 0;
    }
    void TearDown() override {
        inst.reset();
        Comm_ResetLink();
        ResetDataLog();
        GraphTest::TearDown();
    }
    // Distinct readings of every output and sensor, different at every poll n, each a value the
    // reply's text carries exactly.
    void instrumentReads(int n) {
        for (size_t k = 0; k < 4; ++k) {
            const double b = 10.0 * n + static_cast<double>(k);
            inst->rate[k] = b + 0.25;
            inst->dev[k] = -(b + 0.5);
            inst->thick[k] = b / 1000;
            inst->power[k] = k == 3 ? -1 : b + 0.75;
            inst->sensRate[k] = b + 0.125;
            inst->sensThick[k] = b / 500;
            inst->sensFreq[k] = 5.9e6 + 100 * b;   // as the reply's six digits carry it
        }
        inst->runTime = 100.0 + n;
    }
    QStringList logRows() const {
        QFile f(DataLog.LogFile);
        QStringList rows;
        if (!f.open(QIODevice::ReadOnly)) return rows;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
            if (!l.isEmpty() && l.at(0).isDigit()) rows << l;
        return rows;
    }

    std::unique_ptr<ScriptedInstrument> inst;
    RecordingView view;
};

TEST_F(ReadingsFlow, OnePollHandsTheSameReadingsToTheDisplayTheGraphAndTheLog) {
    ManualPollClock clock([] {}, 500);
    PollingController loop(view, clock);
    instrumentReads(0);
    loop.tick();   // stopped: the display only
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(LiveGraph.SampleIdx, 1);
    inst->phase = 13;   // Deposit: a run starts, graphs restarted, the log's start block
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        if (n > 1) advance(1.0);
        instrumentReads(n);
        const double slot = LiveGraph.SampleIdx;
        loop.tick();
        ASSERT_EQ(view.shown.size(), static_cast<size_t>(n + 1));
        const RunReadings& handed = view.shown.back();
        // What the display is handed is what the instrument sent at this poll...
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(handed.OutRate[k], inst->rate[k]);
            EXPECT_DOUBLE_EQ(handed.OutPower[k], inst->power[k]);
            EXPECT_DOUBLE_EQ(handed.SensFreq[k], inst->sensFreq[k]);
        }
        EXPECT_DOUBLE_EQ(handed.RunTime, inst->runTime);
        // ...the graph sample of this poll holds the same value...
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(sampleAt(k, static_cast<int>(slot)), sampleOf(handed, k));
        // ...and so does the row the log wrote for it.
        const QStringList rows = logRows();
        ASSERT_EQ(rows.size(), n);
        EXPECT_EQ(rows.back(), LogRowText(n - 1, PhaseName(13), handed));
    }
}

// A failed output read leaves the display as it was, and the sample and the row of that poll take
// the readings the link kept: the new sensor readings beside the output readings of before.
TEST_F(ReadingsFlow, AFailedReadRefreshesNoDisplayAndTheSampleAndRowTakeWhatTheLinkKept) {
    ManualPollClock clock([] {}, 500);
    PollingController loop(view, clock);
    loop.tick();   // stopped
    inst->phase = 13;
    instrumentReads(1);
    loop.tick();
    ASSERT_EQ(view.shown.size(), 2u);
    const RunReadings first = view.shown.back();

    advance(1.0);
    instrumentReads(2);
    inst->sim.setHandler(QStringLiteral("K"), [this](const QString& c) {
        return c.startsWith(QLatin1String("K1")) ? SimReply{'D', QString()} : SimReply{'A', inst->k2()};
    });
    const int slot = static_cast<int>(LiveGraph.SampleIdx);
    loop.tick();
    EXPECT_EQ(view.shown.size(), 2u);   // no refresh of the display
    RunReadings kept = first;
    kept.SensRate = {inst->sensRate[0], inst->sensRate[1], inst->sensRate[2], inst->sensRate[3]};
    kept.SensThick = {inst->sensThick[0], inst->sensThick[1], inst->sensThick[2], inst->sensThick[3]};
    kept.SensFreq = {inst->sensFreq[0], inst->sensFreq[1], inst->sensFreq[2], inst->sensFreq[3]};
    kept.RunTime = inst->runTime;
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(sampleAt(k, slot), sampleOf(kept, k)) << k;
    const QStringList rows = logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.back(), LogRowText(1, PhaseName(13), kept));
}

// The graphs and the log take the readings they are handed, not the link's table: the sample,
// the gap of an inactive output and the row all follow the value given.
TEST_F(ReadingsFlow, TheGraphsAndTheLogShowTheValueTheyAreHanded) {
    ResetRunReadings();
    Readings.OutPower = {50, 50, 50, 50, 0};   // the link's table: every output active, all else 0
    RunReadings given;
    for (size_t k = 0; k < 4; ++k) {
        given.OutRate[k] = 1.5 + static_cast<double>(k);
        given.OutDev[k] = -0.5;
        given.OutThick[k] = 0.25;
        given.OutPower[k] = k == 1 ? -1 : 30;
        given.SensRate[k] = 2.5;
        given.SensThick[k] = 0.125;
        given.SensFreq[k] = 5.95e6;
    }
    advance(0.5);
    UpdateGraph(given);
    AdvanceSampleIdx();
    advance(0.5);
    UpdateGraph(given);
    AdvanceSampleIdx();
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(sampleAt(k, 1), sampleOf(given, k)) << k;
    ASSERT_EQ(Graphs(1).PointCount(1), 1);
    EXPECT_DOUBLE_EQ(Graphs(1).Y(1, 0), 1.5);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(std::isnan(Graphs(n).Y(2, 0))) << "chart " << n;   // output 2 idle
    EXPECT_DOUBLE_EQ(Graphs(4).Y(2, 0), 2.5);

    EXPECT_EQ(LogRowText(3.0, PhaseName(13), given),
              QStringLiteral("3.0, Deposit, 1.50,-0.5,0.250,30.0, 2.50,-0.5,0.250,-1.0, 3.50,-0.5,0.250,30.0, "
                             "4.50,-0.5,0.250,30.0, Sensors:, 2.50,0.125,5950000.000, 2.50,0.125,5950000.000, "
                             "2.50,0.125,5950000.000, 2.50,0.125,5950000.000"));
    // The restart stores the value it is handed in slot 1.
    InitGraph(given);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(sampleAt(k, 1), sampleOf(given, k)) << k;
}

}  // namespace
