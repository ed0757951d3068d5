// Cost of the live graphs and the data log per running poll, with all four charts full (500
// points in each of their four series, all inside the time window, so every poll also rolls the
// charts over), side by side with bare QCustomPlot work in the same run: a replot of the
// program's visible chart as it stands, and the same sliding-window change done by hand on a
// second set of plain charts made like the program's; and of one data-log row with its flush to
// disk, beside the bare append. Every step of either side ends with the visible chart painted on
// its window, as the event loop paints it after a poll.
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
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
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

// A plain chart made like the program's chart (size, colours, axes, grid, legend, series and
// points, the lines on a layer of their own), for bare QCustomPlot work that does not disturb
// the program's charts.
QCustomPlot* plainCopyOf(const QCustomPlot* from, int n, QWidget* parent) {
    auto* to = new QCustomPlot(parent);
    to->resize(from->size());
    to->setBackground(Qt::black);
    to->axisRect()->setBackground(Qt::black);
    const std::pair<const QCPAxis*, QCPAxis*> axes[] = {{from->xAxis, to->xAxis}, {from->yAxis, to->yAxis}};
    for (const auto& [a, b] : axes) {
        b->setRange(a->range());
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(a == from->xAxis ? Graphs(n).XDrawnGridSpacing() : Graphs(n).YDrawnGridSpacing());
        b->setTicker(ticker);
        b->setBasePen(a->basePen());
        b->setTickPen(a->tickPen());
        b->setSubTickPen(a->subTickPen());
        b->setTickLabelColor(a->tickLabelColor());
        b->setLabelColor(a->labelColor());
        b->setLabel(a->label());
        b->grid()->setPen(a->grid()->pen());
        b->grid()->setZeroLinePen(a->grid()->zeroLinePen());
        b->grid()->setVisible(a->grid()->visible());
    }
    for (int s = 0; s < from->graphCount(); ++s) {
        QCPGraph* g = to->addGraph();
        g->setName(from->graph(s)->name());
        g->setPen(from->graph(s)->pen());
        g->setLineStyle(from->graph(s)->lineStyle());
        g->setAdaptiveSampling(from->graph(s)->adaptiveSampling());
        g->data()->set(*from->graph(s)->data());
    }
    to->legend->setVisible(from->legend->visible());
    to->legend->setBrush(from->legend->brush());
    to->legend->setBorderPen(from->legend->borderPen());
    to->legend->setTextColor(from->legend->textColor());
    to->legend->setFont(from->legend->font());
    to->legend->setIconSize(from->legend->iconSize());
    to->legend->setRowSpacing(from->legend->rowSpacing());
    to->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    to->layer(QStringLiteral("main"))->setMode(QCPLayer::lmBuffered);
    return to;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int polls = smoke ? 40 : std::max(100, static_cast<int>(bench::NumberArgument(argc, argv, 2000)));
    const int rounds = polls / kBatch;

    QTemporaryDir config;   // the charts' stored axis settings: none of the user's
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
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
    InitGraph(Readings);
    LiveGraph.GraphStartTime = TimeOfDay();

    auto poll = [](int i) {
        clockNow = clockNow.addMSecs(500);
        readingsAt(i);
        UpdateGraph(Readings);
        AdvanceSampleIdx();
    };
    for (int i = 0; i < 700; ++i) poll(i);   // fill the charts and the ring
    QCoreApplication::processEvents();
    std::printf("Live graphs, 4 charts x 4 series x %d points, chart %dx%d, %d polls\n", Graphs(1).PointCount(1),
                GraphChart(1)->width(), GraphChart(1)->height(), polls);

    // What the event loop does after a poll: the visible chart painted on its window.
    QCustomPlot* visible = GraphChart(1);
    const auto paintProgram = [visible] { visible->repaint(); };
    int next = 700;
    const auto wrapperBatch = [&] {
        for (int k = 0; k < kBatch; ++k) {
            poll(next++);
            paintProgram();
        }
    };
    // Bare: the program's visible chart replotted as it stands, whole.
    const auto bareReplot = [&] {
        for (int k = 0; k < kBatch; ++k) {
            visible->replot(QCustomPlot::rpRefreshHint);
            paintProgram();
        }
    };

    // Bare: plain charts made like the program's, changed by hand as a poll changes the
    // program's: in each of the 16 series the oldest point dropped and a new one added, the time
    // axis moved as the program moves it (to three quarters of the window once the newest point
    // reaches its right end); the visible one replotted, whole or its lines' layer alone.
    QWidget bareHost;
    bareHost.resize(host.size());
    std::array<QCustomPlot*, 4> bare{};
    for (int n = 1; n <= 4; ++n) {
        bare[static_cast<size_t>(n - 1)] = plainCopyOf(GraphChart(n), n, &bareHost);
        bare[static_cast<size_t>(n - 1)]->setVisible(n == 1);
    }
    bareHost.show();
    QCoreApplication::processEvents();
    double key = Graphs(1).X(Graphs(1).PointCount(1) - 1);
    const double width = visible->xAxis->range().size();
    int step = 0;
    const auto bareChange = [&] {
        key += 0.5;
        readingsAt(step++);
        bool moved = false;
        for (size_t n = 0; n < 4; ++n) {
            QCustomPlot* p = bare[n];
            for (int s = 0; s < 4; ++s) {
                QSharedPointer<QCPGraphDataContainer> d = p->graph(s)->data();
                d->removeBefore(d->constBegin()->key + 1e-9);
                d->add(QCPGraphData(key, s == 3 && n < 3 ? qQNaN() : Readings.OutRate[static_cast<size_t>(s)]));
            }
            if (key >= p->xAxis->range().upper) {
                const double from = std::nearbyint(key - 0.75 * width);
                p->xAxis->setRange(from, from + width);
                moved = true;
            }
        }
        return moved;
    };
    const auto bareUpdate = [&] {
        for (int k = 0; k < kBatch; ++k) {
            bareChange();
            bare[0]->replot(QCustomPlot::rpRefreshHint);
            bare[0]->repaint();
        }
    };
    const auto bareLines = [&] {
        for (int k = 0; k < kBatch; ++k) {
            if (bareChange()) bare[0]->replot(QCustomPlot::rpRefreshHint);
            else bare[0]->layer(QStringLiteral("main"))->replot();
            bare[0]->repaint();
        }
    };

    bench::PrintLoadAverage("at the start");
    bench::Paired vsReplot, vsUpdate, vsLines;
    for (int r = 0; r < rounds; ++r) {
        vsReplot.round(wrapperBatch, bareReplot);
        vsUpdate.round(wrapperBatch, bareUpdate);
        vsLines.round(wrapperBatch, bareLines);
    }
    std::printf("  each round: %d polls of the program beside %d bare steps, each with its paint; %zu rounds\n", kBatch,
                kBatch, vsReplot.rounds());
    bench::PrintPaired("UpdateGraph / bare replot of the visible chart", vsReplot);
    bench::PrintPaired("UpdateGraph / same change by hand + whole replot", vsUpdate);
    bench::PrintPaired("UpdateGraph / same change by hand + lines replot", vsLines);
    bench::PrintLoadAverage("at the end");
    bench::Target("chart update within 1.05 x the bare replot", vsReplot.ratioEstimate(), 1.05);

    // Data log: one row with its flush to disk, and the bare append of the same text.
    QTemporaryDir dir;
    DataLog.LogFile = dir.filePath(QStringLiteral("bench log.txt"));
    DataLog.LogType = 2;
    DataLog.LogInterval = 0;
    DataLog.LogStart = DataLog.LogEnd = 0;
    InitDataLog(nullptr);
    const QString text = LogRowText(12.5, QStringLiteral("Deposit"), Readings);
    const QString bareFile = dir.filePath(QStringLiteral("bare.txt"));
    bench::Paired logRow;
    const int rows = smoke ? 4 : std::max(200, polls / 4);
    for (int i = 0; i < rows; ++i) {
        logRow.round(
            [&] {
                clockNow = clockNow.addMSecs(500);
                readingsAt(i);
                WriteLogRow(13, Readings);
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
