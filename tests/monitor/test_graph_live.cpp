// The live graphs: sample rings, what each poll plots, gaps and limits, scrolling, the rollover,
// midnight, restarts, the visible chart and the View menu, and pictures of a simulated run.
#include "test_graph_fixture.h"

#include "link/CmdRuntime.h"
#include "monitor/LiveGraphs.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using graph_test::GraphTest;
using graph_test::SetReadings;
using graph_test::SetSensor;

TEST_F(GraphTest, FirstPollPlotsNothingSecondPlotsTheFirstSample) {
    SetReadings(0, 1.25, 0, 0, 10);
    poll();
    EXPECT_EQ(Graphs(1).PointCount(1), 0);
    EXPECT_EQ(LiveGraph.SampleIdx, 2);
    SetReadings(0, 2.5, 0, 0, 10);
    poll();
    ASSERT_EQ(Graphs(1).PointCount(1), 1);
    EXPECT_DOUBLE_EQ(Graphs(1).X(0), 0.5);          // the first poll's sample
    EXPECT_DOUBLE_EQ(Graphs(1).Y(1, 0), 1.25);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Graphs(n).PointCount(1), 1);
    EXPECT_DOUBLE_EQ(LiveGraph.OutSamples[0][2][2], 2.5);      // stored, drawn at the next poll
}

// What the chart control draws is always the wrapper's points, in their order: through the
// rollovers of full charts (one point dropped and one added per poll, every point inside the
// window), a ring wrap, gaps, a clock that steps back, a restart and a hidden chart shown again.
TEST_F(GraphTest, TheChartsDrawExactlyTheWrappersPointsThroughRolloversAndRestarts) {
    for (int n = 1; n <= 4; ++n) Graphs(n).XWide(400);
    auto drawsItsPoints = [](int n) {
        const cGraph& g = Graphs(n);
        for (int k = 1; k <= 4; ++k) {
            const QSharedPointer<QCPGraphDataContainer> d = GraphChart(n)->graph(k - 1)->data();
            if (d->size() != g.PointCount(1)) return ::testing::AssertionFailure() << "chart " << n << " size " << d->size();
            for (int p = 0; p < d->size(); ++p) {
                const double y = g.Y(k, p), v = d->at(p)->value;
                if (d->at(p)->key != g.X(p) || (std::isnan(y) ? !std::isnan(v) : v != y))
                    return ::testing::AssertionFailure() << "chart " << n << " series " << k << " point " << p;
            }
        }
        return ::testing::AssertionSuccess();
    };
    for (int i = 0; i < 1300; ++i) {
        SetReadings(0, std::fmod(i * 0.37, 9.0), i % 7 - 3, 0.01 * i, i % 50 == 0 ? -1 : 40);
        SetSensor(1, std::fmod(i * 0.11, 5.0), 0.01 * i, 5.9e6 - i);
        if (i == 700) SetDisplay(2);
        if (i == 900) advance(-3.0);   // the clock steps back: earlier times follow later ones
        if (i == 1100) SetDisplay(0);
        if (i == 1200) restart();
        poll();
        if (i % 97 == 0 || i >= 1295) {
            for (int n = 1; n <= 4; ++n) ASSERT_TRUE(drawsItsPoints(n)) << "poll " << i;
        }
    }
    EXPECT_EQ(Graphs(1).PointCount(1), 99);
}

TEST_F(GraphTest, EachChartPlotsItsQuantityAndTheRingHoldsAllOfThem) {
    for (int i = 0; i < 4; ++i) {
        SetReadings(i, 1.0 + i, -2.0 - i, 0.1 * (i + 1), 20.0 + i);
        SetSensor(i, 3.0 + i, 0.2 * (i + 1), 5.9e6 + i);
    }
    poll();
    poll();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(Graphs(1).Y(k, 0), 1.0 + (k - 1));
        EXPECT_DOUBLE_EQ(Graphs(2).Y(k, 0), -2.0 - (k - 1));
        EXPECT_DOUBLE_EQ(Graphs(3).Y(k, 0), 20.0 + (k - 1));
        EXPECT_DOUBLE_EQ(Graphs(4).Y(k, 0), 3.0 + (k - 1));
        EXPECT_DOUBLE_EQ(LiveGraph.OutSamples[k - 1][4][1], 0.1 * k);
        EXPECT_DOUBLE_EQ(LiveGraph.SensSamples[k - 1][2][1], 0.2 * k);
        EXPECT_DOUBLE_EQ(LiveGraph.SensSamples[k - 1][3][1], 5.9e6 + (k - 1));
    }
    // The same time in every output row, and the chart data reaches the chart control.
    EXPECT_DOUBLE_EQ(LiveGraph.OutSamples[3][1][1], LiveGraph.OutSamples[0][1][1]);
    EXPECT_EQ(GraphChart(3)->graph(2)->data()->size(), 1);
    EXPECT_DOUBLE_EQ(GraphChart(3)->graph(2)->data()->at(0)->value, 22.0);
}

TEST_F(GraphTest, InactiveOutputLeavesGapsInOutputChartsOnly) {
    SetReadings(1, 3.0, 1.0, 0.5, -1.0);
    SetSensor(1, 3.0, 0.5, 5.9e6);
    poll();
    poll();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(std::isnan(Graphs(n).Y(2, 0))) << "chart " << n;
        EXPECT_FALSE(std::isnan(Graphs(n).Y(1, 0))) << "chart " << n;
    }
    EXPECT_DOUBLE_EQ(Graphs(4).Y(2, 0), 3.0);
    // The hole follows the power reading at the time of plotting, not the stored one.
    SetReadings(1, 3.0, 1.0, 0.5, 40.0);
    poll();
    EXPECT_FALSE(std::isnan(Graphs(1).Y(2, 1)));
}

TEST_F(GraphTest, ValuesOutsideTheAxisAreDrawnAtItsLimits) {
    Graphs(1).YMin(0);
    Graphs(1).YMax(10);
    SetReadings(0, 25.0, 0, 0, 10);
    SetReadings(1, -3.0, 0, 0, 10);
    SetReadings(2, 7.5, 0, 0, 10);
    poll();
    poll();
    EXPECT_DOUBLE_EQ(Graphs(1).Y(1, 0), 10);
    EXPECT_DOUBLE_EQ(Graphs(1).Y(2, 0), 0);
    EXPECT_DOUBLE_EQ(Graphs(1).Y(3, 0), 7.5);
    // A minimum above the maximum: every value not above the maximum goes to the minimum.
    Graphs(1).YMin(8);
    Graphs(1).YMax(5);
    SetReadings(2, 4.0, 0, 0, 10);
    poll();
    poll();
    EXPECT_DOUBLE_EQ(Graphs(1).Y(3, 2), 8);
    EXPECT_DOUBLE_EQ(Graphs(1).Y(1, 2), 5);
}

TEST_F(GraphTest, NewestPointAtTheRightEdgeScrollsToThreeQuarters) {
    for (int n = 1; n <= 4; ++n) {
        Graphs(n).XMin(0);
        Graphs(n).XWide(100);
    }
    poll(1.0);
    poll(99.4);   // stores t = 100.4
    EXPECT_DOUBLE_EQ(Graphs(1).XAxisMax(), 100);
    poll(0.5);    // plots it
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FLOAT_EQ(Graphs(n).XMin(), 25) << n;
        EXPECT_DOUBLE_EQ(Graphs(n).XAxisMax(), 125) << n;
        EXPECT_FLOAT_EQ(Graphs(n).XWide(), 100) << n;
    }
}

TEST_F(GraphTest, RingWrapPlotsSlot500ThenSlot1AndNoSampleTwice) {
    for (int n = 1; n <= 4; ++n) Graphs(n).XWide(1000000);   // nothing scrolls out of sight
    for (int i = 0; i < 500; ++i) poll();
    EXPECT_EQ(LiveGraph.SampleIdx, 1);                 // slot 500 filled, the next goes to slot 1
    EXPECT_EQ(Graphs(1).PointCount(1), 499); // slots 1..499 drawn
    poll();                                   // stores slot 1, plots slot 500 alone
    EXPECT_EQ(Graphs(1).PointCount(1), 500);
    EXPECT_DOUBLE_EQ(Graphs(1).X(499), LiveGraph.OutSamples[0][1][500]);
    poll();                                   // plots slot 1
    const auto xs = chartTimes(1);
    ASSERT_EQ(xs.size(), 500u);
    EXPECT_DOUBLE_EQ(xs.back(), 501 * 0.5);
    EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end(), std::greater_equal<double>()) == xs.end());
}

TEST_F(GraphTest, RunLongerThanTheRingKeepsTheNewest500SamplesInOrder) {
    for (int n = 1; n <= 4; ++n) Graphs(n).XWide(1000000);
    Graphs(1).YMax(100);
    const int polls = 1234;
    for (int i = 1; i <= polls; ++i) {
        SetReadings(0, i * 0.01, 0, 0, 10);
        poll();
    }
    // The charts: the 500 newest plotted samples (all but the last poll's), oldest first.
    for (int n = 1; n <= 4; ++n) {
        const auto xs = chartTimes(n);
        ASSERT_EQ(xs.size(), 500u) << n;
        for (size_t k = 0; k < xs.size(); ++k)
            ASSERT_DOUBLE_EQ(xs[k], (polls - 500 + static_cast<int>(k)) * 0.5) << "chart " << n << " point " << k;
    }
    EXPECT_DOUBLE_EQ(Graphs(1).Y(1, 499), (polls - 1) * 0.01);
    // The ring: read from the slot after the current one, the newest 500 samples in order.
    std::vector<double> ring;
    const int current = static_cast<int>(LiveGraph.SampleIdx);
    for (int k = 0; k < 500; ++k) ring.push_back(LiveGraph.OutSamples[0][1][(current - 1 + k) % 500 + 1]);
    for (size_t k = 0; k < ring.size(); ++k) ASSERT_DOUBLE_EQ(ring[k], (polls - 499 + static_cast<int>(k)) * 0.5);
}

TEST_F(GraphTest, RolloverDropsPointsLeftOfTheWindowAndKeepsTheNewest) {
    for (int n = 1; n <= 4; ++n) Graphs(n).XWide(60);
    int rollovers = 0;
    int last = 0;
    for (int i = 0; i < 1300; ++i) {
        poll();
        const int count = Graphs(1).PointCount(1);
        ASSERT_LE(count, 500);
        if (count < last) {
            // Just after a rollover: the newest sample is kept, and of the points left of the
            // window only the one that leads the line in from the left edge.
            ++rollovers;
            const auto xs = chartTimes(1);
            EXPECT_DOUBLE_EQ(xs.back(), i * 0.5);
            const double xMin = Graphs(1).XMin();
            EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [&](double x) { return x < xMin; }), 1);
            EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end(), std::greater_equal<double>()) == xs.end());
            for (int n = 2; n <= 4; ++n) EXPECT_EQ(chartTimes(n), xs);
        }
        last = count;
    }
    EXPECT_GE(rollovers, 2);
}

TEST_F(GraphTest, SampleTimesKeepRisingAcrossMidnight) {
    setTime(QTime(23, 59, 0));
    restart();
    for (int i = 0; i < 240; ++i) poll();   // two minutes, one of them after midnight
    EXPECT_EQ(now.time().hour(), 0);
    const auto xs = chartTimes(1);
    ASSERT_EQ(xs.size(), 239u);
    EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end(), std::greater_equal<double>()) == xs.end());
    EXPECT_NEAR(xs.back(), 119.5, 1e-6);
    EXPECT_NEAR(LiveGraph.OutSamples[0][1][240], 120.0, 1e-6);
    // A small step back of the clock is no midnight.
    advance(-1.0);
    UpdateGraph(Readings);
    EXPECT_NEAR(LiveGraph.OutSamples[0][1][static_cast<int>(LiveGraph.SampleIdx)], 119.0, 1e-6);
    // Nor is one just after a new origin: the first sample of the run lies just before it.
    restart();
    advance(-0.75);
    poll();   // 0.25 s before the origin
    EXPECT_NEAR(LiveGraph.OutSamples[0][1][1], -0.25, 1e-6);
    poll();
    EXPECT_NEAR(Graphs(1).X(0), -0.25, 1e-6);
    EXPECT_NEAR(LiveGraph.OutSamples[0][1][2], 0.25, 1e-6);
}

TEST_F(GraphTest, ARestartLetsNoTimerTickOrClickInBeforeItEnds) {
    // A restart runs inside the polling loop's phase change: a tick let in here would run that
    // phase change again before the first one has finished.
    int ticks = 0;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { ++ticks; });
    due.start(0);
    ASSERT_EQ(due.remainingTime(), 0);   // due at once: a restart that let timers run would run it
    InitGraph(Readings);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(Graphs(1).PointCount(1), 0);
    ASSERT_TRUE(graph_test::WaitFor([&] { return ticks == 1; }, 2000));
}

TEST_F(GraphTest, RestartEmptiesRingsAndChartsButKeepsAxisSettings) {
    for (int n = 1; n <= 4; ++n) {
        Graphs(n).XWide(40);
        Graphs(n).YMax(20);
    }
    SetReadings(0, 5, 0, 0, 10);
    for (int i = 0; i < 200; ++i) poll();
    ASSERT_GT(Graphs(1).XMin(), 0);
    restart();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Graphs(n).PointCount(1), 0);
        EXPECT_FLOAT_EQ(Graphs(n).XMin(), 0);
        EXPECT_DOUBLE_EQ(Graphs(n).XAxisMax(), 40);
        EXPECT_FLOAT_EQ(Graphs(n).YMax(), 20);
    }
    EXPECT_EQ(LiveGraph.SampleIdx, 1);
    EXPECT_EQ(LiveGraph.NextPlotIdx, 1);
    EXPECT_DOUBLE_EQ(LiveGraph.OutSamples[0][2][150], 0);
    EXPECT_DOUBLE_EQ(LiveGraph.OutSamples[0][2][1], 5);   // InitGraph stores the current readings in slot 1
}

TEST_F(GraphTest, DisplayShowsOneChartAndChecksItsViewEntry) {
    std::array<QAction*, 4> entries{};
    std::vector<std::unique_ptr<QAction>> own;
    for (int i = 0; i < 4; ++i) {
        own.push_back(std::make_unique<QAction>());
        entries[static_cast<size_t>(i)] = own.back().get();
        QObject::connect(own.back().get(), &QAction::triggered, [i] { mnuViewGraph_Click(i); });
    }
    SetViewGraphEntries(entries);
    auto state = [&] {
        QString s;
        for (int i = 0; i < 4; ++i)
            s += QString(entries[static_cast<size_t>(i)]->isChecked() ? "x" : "-") +
                 (Graphs(i + 1).Visible() ? "V" : ".");
        return s;
    };
    EXPECT_EQ(state(), QStringLiteral("xV-.-.-."));
    entries[2]->trigger();
    EXPECT_EQ(GetDisplay(), 2);
    EXPECT_EQ(state(), QStringLiteral("-.-.xV-."));
    EXPECT_TRUE(GraphChart(3)->isVisible());
    EXPECT_FALSE(GraphChart(1)->isVisible());
    // The checked entry does nothing (and stays checked).
    entries[2]->trigger();
    EXPECT_EQ(state(), QStringLiteral("-.-.xV-."));
    // A value outside 0..3 is kept but changes no mark and no chart.
    SetDisplay(5);
    EXPECT_EQ(GetDisplay(), 5);
    EXPECT_EQ(state(), QStringLiteral("-.-.xV-."));
    entries[3]->trigger();
    EXPECT_EQ(GetDisplay(), 3);
    EXPECT_EQ(state(), QStringLiteral("-.-.-.xV"));
    SetViewGraphEntries({});
}

TEST_F(GraphTest, CreatingTheGraphsAgainReplacesChartsAndKeepsStoredChoice) {
    SetDisplay(1);
    QPointer<QCustomPlot> old = GraphChart(1);
    CreateGraphs(host.get());
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(GraphChart(4)->objectName(), QStringLiteral("ChannelGraph"));
    EXPECT_EQ(GraphChart(1)->objectName(), QStringLiteral("AverageGraph"));
    EXPECT_FALSE(Graphs(1).Visible());
    EXPECT_TRUE(Graphs(2).Visible());
    EXPECT_EQ(Graphs(3).Cfg_Filename(), QStringLiteral("PWR_DEP.OC2"));
}

// ---- A simulated run: the link's readings from the simulated instrument, pictures of the charts.

class SimulatedRunTest : public GraphTest {
protected:
    graph_test::SimulatedInstrument instrument;
};

TEST_F(SimulatedRunTest, RunFillsTheFourChartsAndTheirPicturesShowTracesAxesAndGrid) {
    ASSERT_EQ(SendKey(KEY_START_PROCESS), 0);
    for (int n = 1; n <= 4; ++n) Graphs(n).XWide(60);
    Graphs(2).YMin(-5);
    Graphs(2).YMax(5);
    Graphs(2).YDiv(1);
    int running = 0;
    int previous = 0;
    for (int i = 0; i < 300; ++i) {
        SimAdvance(instrument.sim, 0.5);
        advance(0.5);
        const int16_t phase = GetRunStatus();
        ASSERT_GE(phase, 0);
        ASSERT_EQ(GetSensorReadings(), 0);
        ASSERT_EQ(GetOutputReadings(), 0);
        // The polling loop's restarts: entering a running phase, and entering Deposit.
        if (phase != previous) {
            if (((previous >= 0 && previous <= 5) || previous == 25) && phase > 5) restart();
            if (phase == 13) restart();
            previous = phase;
        }
        if ((phase >= 6 && phase <= 22) || phase == 26) {
            UpdateGraph(Readings);
            AdvanceSampleIdx();
            ++running;
        }
    }
    ASSERT_GT(running, 250);
    EXPECT_GT(Readings.OutRate[0], 1.5);
    EXPECT_LT(Readings.OutPower[3], 0);   // output 4 idle: its lines are gaps
    const QString dir = graph_test::ArtefactDir();
    const auto& traces = graph_test::kTraceColours;
    using graph_test::PixelsNear;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GT(Graphs(n).PointCount(1), 100);
        SetDisplay(static_cast<int16_t>(n - 1));
        QCoreApplication::processEvents();
        ASSERT_TRUE(GraphChart(n)->isVisible());
        const QPixmap shot = GraphChart(n)->toPixmap(720, 440);
        const QString file = dir + QStringLiteral("/graph%1_%2.png").arg(n).arg(GraphChart(n)->objectName());
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
        const QImage img = shot.toImage();
        // Traces of outputs (sensors) 1..3, none of output 4 on the output charts.
        for (int k = 0; k < 3; ++k) EXPECT_GT(PixelsNear(img, traces[k]), 100) << "series " << k + 1;
        if (n <= 3) {
            EXPECT_LT(PixelsNear(img, traces[3]), 60);
        }
        // Axis lines and numbers (light grey) and the dotted grid (mid grey) on black.
        EXPECT_GT(PixelsNear(img, QColor(220, 220, 220)), 500);
        EXPECT_GT(PixelsNear(img, QColor(110, 110, 110)), 300);
        EXPECT_GT(PixelsNear(img, QColor(0, 0, 0)), img.width() * img.height() / 3);
    }
}

}  // namespace
