// Cost of the live graphs and the data log per running poll, with all four charts full (500
// points in each of their four series, all inside the time window, so every poll also rolls the
// charts over), side by side with bare QCustomPlot work on the same charts and data in the same
// run; and of one data-log row with its flush to disk, beside the bare append.
//
//   bench_bench_graphs [polls]      (default 2000)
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
#include <functional>
#include <numeric>
#include <vector>

namespace {

struct Figures {
    double median = 0, mean = 0, p95 = 0;
};

Figures measure(int runs, const std::function<void(int)>& body) {
    std::vector<double> us;
    us.reserve(static_cast<size_t>(runs));
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        body(i);
        us.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    Figures f;
    f.median = sorted[sorted.size() / 2];
    f.p95 = sorted[sorted.size() * 95 / 100];
    f.mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-58s median %9.1f us   mean %9.1f us   p95 %9.1f us\n", what, f.median, f.mean, f.p95);
}

QDateTime clockNow;

void readingsAt(int i) {
    for (size_t k = 0; k < 4; ++k) {
        const double s = std::sin(i * 0.1 + static_cast<double>(k));
        OutRate[k] = 2.0 * (static_cast<double>(k) + 1) + 0.2 * s;
        OutDev[k] = 3.0 * s;
        OutThick[k] = i * 0.001;
        OutPower[k] = k == 3 ? -1 : 30 + 5 * s;
        SensRate[k] = OutRate[k];
        SensThick[k] = OutThick[k];
        SensFreq[k] = 5.98e6 - i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;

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
    FirstSampleIdx = 1;
    InitGraph();
    GraphStartTime = TimeOfDay();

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

    const Figures wrapper = measure(polls, [&](int i) { poll(700 + i); });

    // Bare QCustomPlot on the same charts: a replot of the visible chart as it stands, and of all
    // four ...
    QCustomPlot* visible = GraphChart(1);
    const Figures bareReplot = measure(polls, [&](int) { visible->replot(QCustomPlot::rpRefreshHint); });
    const Figures bareAll = measure(polls / 4, [&](int) {
        for (int n = 1; n <= 4; ++n) GraphChart(n)->replot(QCustomPlot::rpRefreshHint);
    });
    // ... and the same sliding-window change done by hand on all four charts (drop the oldest
    // point and add a new one in each of the 16 series, move the time axis along) with a replot
    // of the visible chart.
    double key = Graphs(1).X(Graphs(1).PointCount(1) - 1);
    const double lower = GraphChart(1)->xAxis->range().lower;
    const double upper = GraphChart(1)->xAxis->range().upper;
    const Figures bareUpdate = measure(polls, [&](int i) {
        key += 0.5;
        readingsAt(i);
        for (int n = 1; n <= 4; ++n) {
            QCustomPlot* p = GraphChart(n);
            for (int s = 0; s < 4; ++s) {
                QSharedPointer<QCPGraphDataContainer> d = p->graph(s)->data();
                d->removeBefore(d->constBegin()->key + 1e-9);
                d->add(QCPGraphData(key, s == 3 ? qQNaN() : OutRate[static_cast<size_t>(s)]));
            }
            p->xAxis->setRange(lower + (i + 1) * 0.5, upper + (i + 1) * 0.5);
        }
        visible->replot(QCustomPlot::rpRefreshHint);
    });

    print("wrapper: UpdateGraph (store, plot, roll over, scroll, draw)", wrapper);
    print("bare: replot of the visible chart, same data", bareReplot);
    print("bare: same data change on 4 charts + replot of visible one", bareUpdate);
    print("bare: replot of all four charts", bareAll);
    std::printf("  ratio wrapper / bare replot (median): %.2f   (target at most 1.50)\n",
                wrapper.median / bareReplot.median);
    std::printf("  ratio wrapper / bare data change + replot (median): %.2f\n", wrapper.median / bareUpdate.median);

    // Data log: one row with its flush to disk, and the bare append of the same text.
    QTemporaryDir dir;
    LogFile = dir.filePath(QStringLiteral("bench log.txt"));
    LogType = 2;
    LogInterval = 0;
    LogStart = LogEnd = 0;
    InitDataLog(nullptr);
    const int rows = std::max(200, polls / 4);
    const Figures row = measure(rows, [&](int i) {
        clockNow = clockNow.addMSecs(500);
        readingsAt(i);
        WriteLogRow(13);
    });
    const QString text = LogRowText(12.5, QStringLiteral("Deposit"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.txt"));
    const Figures bareRow = measure(rows, [&](int) { AppendToTextFile(bareFile, text); });
    std::printf("Data log, %d rows of %lld characters (folder %s)\n", rows, static_cast<long long>(text.size()),
                qPrintable(dir.path()));
    print("WriteLogRow (build, append, flush to disk)", row);
    print("bare AppendToTextFile of the same row (no flush to disk)", bareRow);
    SetClockSource({});
    return 0;
}
