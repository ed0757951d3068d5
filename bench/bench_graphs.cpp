// Cost of the live graphs and the data log per running poll, with all four charts full (500
// points in each of their four series, all inside the time window, so every poll also rolls the
// charts over), side by side with bare QCustomPlot work on the same charts and data in the same
// run; and of one data-log row with its flush to disk, beside the bare append.
//
// Each round runs the program's step and the bare step alternately (see BenchSupport.h).
//
//   bench_bench_graphs [--smoke] [polls]      (default 2000)
#include "BenchSupport.h"
#include "link/CmdRuntime.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "support/FileHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBatch = 10;   // polls per side in one round

QDateTime clockNow;

void readingsAt(int i) {
    for (size_t k = 0; k < 4; ++k) {
        const double s = std::sin(i * 0.1 + static_cast<double>(k));
        Readings.OutRate[k] = 2.0 * (static_cast<double>(k) + 1) + 0.2 * s;
        Readings.OutDev[k] = 3.0 * s;
        Readings.OutThick[k] = i * 0.001;
        Readings.OutPower[k] = k == 3 ? -1 : 30 + 5 * s;
        Readings.SensRate[k] = Readings.OutRate[k];
        Readings.SensThick[k] = Readings.OutThick[k];
        Readings.SensFreq[k] = 5.98e6 - i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int polls = smoke ? 40 : std::max(100, static_cast<int>(bench::NumberArgument(argc, argv, 2000)));
    const int rounds = polls / kBatch;

    clockNow = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
    SetClockSource([] { return clockNow; });

    QWidget host;
    host.resize(720, 440);
    CreateGraphs(&host);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GraphArea());
    host.show();
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n) {
        Graphs(n).XWide(300);   // 500 points at 0.5 s all lie in the window
        Graphs(n).XDiv(30);
    }
    SetDisplay(0);
    LiveGraph.FirstSampleIdx = 1;
    InitGraph();
    LiveGraph.GraphStartTime = TimeOfDay();

    auto poll = [](int i) {
        clockNow = clockNow.addMSecs(500);
        readingsAt(i);
        UpdateGraph();
        AdvanceSampleIdx();
    };
    for (int i = 0; i < 700; ++i) poll(i);   // fill the charts and the ring
    QCoreApplication::processEvents();
    std::printf("Live graphs, 4 charts x 4 series x %d points, chart %dx%d, %d polls\n", Graphs(1).PointCount(1),
                GraphChart(1)->width(), GraphChart(1)->height(), polls);

    // The program's poll and, beside it, bare QCustomPlot on the same charts: a replot of the
    // visible chart as it stands; the same sliding-window change done by hand on all four charts
    // (drop the oldest point and add a new one in each of the 16 series, move the time axis
    // along) with a replot of the visible chart; and a replot of all four charts.
    QCustomPlot* visible = GraphChart(1);
    double key = Graphs(1).X(Graphs(1).PointCount(1) - 1);
    const double lower = GraphChart(1)->xAxis->range().lower;
    const double upper = GraphChart(1)->xAxis->range().upper;
    int next = 700, step = 0;
    const auto wrapperBatch = [&] {
        for (int k = 0; k < kBatch; ++k) poll(next++);
    };
    const auto bareReplot = [&] {
        for (int k = 0; k < kBatch; ++k) visible->replot(QCustomPlot::rpRefreshHint);
    };
    const auto bareUpdate = [&] {
        for (int k = 0; k < kBatch; ++k) {
            key += 0.5;
            readingsAt(step);
            ++step;
            for (int n = 1; n <= 4; ++n) {
                QCustomPlot* p = GraphChart(n);
                for (int s = 0; s < 4; ++s) {
                    QSharedPointer<QCPGraphDataContainer> d = p->graph(s)->data();
                    d->removeBefore(d->constBegin()->key + 1e-9);
                    d->add(QCPGraphData(key, s == 3 ? qQNaN() : Readings.OutRate[static_cast<size_t>(s)]));
                }
                p->xAxis->setRange(lower + step * 0.5, upper + step * 0.5);
            }
            visible->replot(QCustomPlot::rpRefreshHint);
        }
    };
    const auto bareAll = [&] {
        for (int k = 0; k < kBatch; ++k)
            for (int n = 1; n <= 4; ++n) GraphChart(n)->replot(QCustomPlot::rpRefreshHint);
    };
    bench::Paired vsReplot, vsUpdate, vsAll;
    for (int r = 0; r < rounds; ++r) {
        vsReplot.round(wrapperBatch, bareReplot);
        vsUpdate.round(wrapperBatch, bareUpdate);
        vsAll.round(wrapperBatch, bareAll);
    }
    std::printf("  each round: %d polls of the program beside %d bare steps; %zu rounds\n", kBatch, kBatch, vsReplot.rounds());
    bench::PrintPaired("UpdateGraph / bare replot of the visible chart", vsReplot);
    bench::PrintPaired("UpdateGraph / same data change on 4 charts + replot", vsUpdate);
    bench::PrintPaired("UpdateGraph / bare replot of all four charts", vsAll);
    bench::Target("chart update within 1.1 x the bare replot", vsReplot.ratio(), 1.1);

    // Data log: one row with its flush to disk, and the bare append of the same text.
    QTemporaryDir dir;
    DataLog.LogFile = dir.filePath(QStringLiteral("bench log.txt"));
    DataLog.LogType = 2;
    DataLog.LogInterval = 0;
    DataLog.LogStart = DataLog.LogEnd = 0;
    InitDataLog(nullptr);
    const QString text = LogRowText(12.5, QStringLiteral("Deposit"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.txt"));
    bench::Paired logRow;
    const int rows = smoke ? 4 : std::max(200, polls / 4);
    for (int i = 0; i < rows; ++i) {
        logRow.round(
            [&] {
                clockNow = clockNow.addMSecs(500);
                readingsAt(i);
                WriteLogRow(13);
            },
            [&] { AppendToTextFile(bareFile, text); });
    }
    std::printf("Data log, %d rows of %lld characters (folder %s)\n", rows, static_cast<long long>(text.size()),
                qPrintable(dir.path()));
    // The flush to disk takes what the disk takes: a ratio to the bare append would say nothing.
    std::printf("  WriteLogRow (build, append, flush to disk): median %.3f ms; bare append of the same row: median %.3f ms\n",
                logRow.programMs(), logRow.baselineMs());
    SetClockSource({});
    return 0;
}
