// The whole program polling the simulated instrument through a run: the charts fill and the View
// menu switches them, the data log of the run is read back from its file, and the menu entries
// open the data-log window, the graph settings dialog and the sensor readings window.
// The polling ticks come from a clock the test turns; the simulated run and the program's time of
// day move on by the period of every tick, so a run of many ticks takes no waiting.
#include "MainWindowFixture.h"
#include "test_graph_fixture.h"

#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"
#include "monitor/frmGraphSet.h"
#include "monitor/frmReadings.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using monitor_test::WaitFor;

template <typename T>
T* openWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

class GraphRunTest : public monitor_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        instrument = std::make_unique<graph_test::SimulatedInstrument>();
        logPath = programDir.filePath(QStringLiteral("run.txt"));
        monitor_test::WriteFile(logPath, "left from before\r\n");
    }
    // Rows now in the log file (lines that begin with a run time).
    int rowsInLog() const {
        int n = 0;
        for (const QString& l : QString::fromUtf8(monitor_test::ReadAll(logPath)).split(QStringLiteral("\r\n")))
            if (!l.isEmpty() && l.at(0).isDigit()) ++n;
        return n;
    }
    // Turns the polling clock until cond holds or timeoutMs of its time have passed; with the
    // window on its own timer, waits for cond as long in real time.
    bool turnUntil(const std::function<bool()>& cond, int timeoutMs) {
        return handClock ? handClock->turnUntil(cond, timeoutMs) : WaitFor(cond, timeoutMs);
    }
    // One run started and reset with the run buttons, lasting until the log holds `rows` more rows.
    void runWithButtons(frmMain& w, int rows) {
        const int before = rowsInLog();
        QTest::mouseClick(w.cmdStart, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13; }, 10000)) << w.Phase();
        ASSERT_TRUE(turnUntil([&] { return rowsInLog() >= before + rows; }, 30000)) << rowsInLog();
        QTest::mouseClick(w.cmdAbort, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 10000)) << w.Phase();
    }
    void TearDown() override {
        window.reset();
        instrument.reset();
        MainWindowTest::TearDown();
        SetClockSource({});
        ResetDataLog();
    }
    // byHand: the polling ticks, the simulated run and the time of day move with the hand-turned
    // clock; otherwise with the window's timer and the wall clock.
    frmMain& start(int logInterval, int logType = 1, bool byHand = true) {
        writeIni(QStringLiteral("[CommSettings]\r\nStart=1\r\n[DataLog]\r\nFile=%1\r\nType=%3\r\nStart=0\r\nEnd=0\r\n"
                                "Interval=%2\r\n[Graph]\r\nDisplay=0\r\n")
                     .arg(logPath)
                     .arg(logInterval)
                     .arg(logType));
        if (byHand) {
            now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
            SetClockSource([this] { return now; });
            SimUseTestClock(instrument->sim);
        }
        frmMain& w = open();
        if (byHand) {
            monitor_test::ManualPollClock& c = clockByHand(w);
            c.beforeTick = [this, &c](qint64) {
                now = now.addMSecs(c.period());
                SimAdvance(instrument->sim, c.period() / 1000.0);
            };
        }
        w.show();
        EXPECT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 15000)) << w.Phase();
        return w;
    }
    std::unique_ptr<graph_test::SimulatedInstrument> instrument;
    QString logPath;
    QDateTime now;   // the program's time of day while the clock is turned by hand
};

TEST_F(GraphRunTest, SimulatedRunFillsTheChartsAndWritesTheDataLog) {
    frmMain& w = start(0);
    ASSERT_EQ(DataLog.LogFile, logPath);
    // The first status read of a stopped instrument already ends a (never started) run.
    EXPECT_TRUE(QString::fromUtf8(monitor_test::ReadAll(logPath)).contains(QStringLiteral("End:     Date: ")));

    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13; }, 10000)) << w.Phase();
    // Logged at every reading: the polling follows the instrument's 0.25 s measurement period.
    EXPECT_EQ(w.polling().clock().period(), 250);
    ASSERT_TRUE(turnUntil([&] { return Graphs(1).PointCount(1) >= 16; }, 20000)) << Graphs(1).PointCount(1);

    // View menu: one chart at a time; a picture of each after the run.
    const QString dir = graph_test::ArtefactDir();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        w.mnuViewGraph[static_cast<size_t>(n - 1)]->trigger();
        EXPECT_EQ(GetDisplay(), n - 1);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(GraphChart(k)->isVisible(), k == n) << k;
        EXPECT_TRUE(w.mnuViewGraph[static_cast<size_t>(n - 1)]->isChecked());
        EXPECT_GE(Graphs(n).PointCount(1), 16);
        EXPECT_GT(GraphChart(n)->graph(0)->data()->size(), 15);
        const QPixmap shot = GraphChart(n)->toPixmap(720, 440);
        ASSERT_TRUE(shot.save(dir + QStringLiteral("/run_graph%1.png").arg(n)));
        // Traces of outputs (sensors) 1 to 3, axis lines and numbers, the dotted grid.
        const QImage img = shot.toImage();
        for (int k = 0; k < 3; ++k) EXPECT_GT(graph_test::PixelsNear(img, graph_test::kTraceColours[k]), 20) << k + 1;
        EXPECT_GT(graph_test::PixelsNear(img, QColor(220, 220, 220)), 500);
        EXPECT_GT(graph_test::PixelsNear(img, QColor(110, 110, 110)), 300);
    }
    w.mnuViewGraph[0]->trigger();
    ASSERT_TRUE(w.grab().save(dir + QStringLiteral("/run_main_window.png")));
    // Output 1 deposits at 2.0 A/s, output 4 is idle (a gap), sensor 2 watches output 2.
    const int last = Graphs(1).PointCount(1) - 1;
    EXPECT_NEAR(Graphs(1).Y(1, last), 2.0, 0.1);
    EXPECT_TRUE(std::isnan(Graphs(1).Y(4, last)));
    EXPECT_NEAR(Graphs(4).Y(2, last), 4.0, 0.2);
    EXPECT_GT(Graphs(3).Y(1, last), 10.0);

    QTest::mouseClick(w.cmdAbort, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 10000));
    ASSERT_TRUE(turnUntil([&] { return w.polling().clock().period() == 500; }, 5000));

    // The log file, overwritten at the start of the run: start block, rows, end block.
    const QString text = QString::fromUtf8(monitor_test::ReadAll(logPath));
    ASSERT_FALSE(text.contains(QStringLiteral("left from before")));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 10);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Start:   Date: (.+)   Time: \\d{1,2}:\\d\\d:\\d\\d$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("Time,Phase,Out1Rate,Out1Dev,Out1Thk,Out1Pwr,Out2Rate........"
                                       "Sens1Rate,Sens1Thk,Sens1Freq,Sens2rate........."));
    EXPECT_EQ(lines[3], QString());
    const QRegularExpression row(QStringLiteral(
        "^(\\d+\\.\\d), (PreCondition|Shutter Delay|Deposit)(, -?\\d+\\.\\d\\d,-?\\d+\\.\\d,(-?\\d+\\.\\d+)?,-?\\d+\\.\\d){4}"
        ", Sensors:(, -?\\d+\\.\\d\\d,(-?\\d+\\.\\d+)?,-?\\d+\\.\\d\\d\\d){4}$"));
    int rows = 0;
    double previous = -1;
    int i = 4;
    for (; i < lines.size() && !lines[i].isEmpty(); ++i, ++rows) {
        const auto m = row.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const double t = m.captured(1).toDouble();
        EXPECT_GT(t, previous);
        previous = t;
    }
    EXPECT_GE(rows, 16);
    EXPECT_TRUE(lines.mid(4, rows).filter(QStringLiteral(", Deposit, 2.")).size() > 5);
    ASSERT_LT(i + 1, lines.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^End:     Date: (.+)   Time: \\d{1,2}:\\d\\d:\\d\\d$"))
                    .match(lines[i + 1])
                    .hasMatch())
        << lines[i + 1].toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));
    // The charts keep their last picture after the run.
    EXPECT_GE(Graphs(1).PointCount(1), 16);
}

// An instrument that answers every 31st command with a good frame without data: each such
// reply is a failed read, so the run goes on as shown, the charts keep their points and the
// overwritten log keeps every row of the run.
TEST_F(GraphRunTest, RepliesWithoutDataNeitherStopTheRunNorEmptyTheLog) {
    frmMain& w = start(0, 1);
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13; }, 10000)) << w.Phase();
    ASSERT_TRUE(turnUntil([&] { return rowsInLog() >= 1; }, 10000));
    instrument->sim.setEmptyReplyEvery(31);
    const int fromCommand = static_cast<int>(instrument->sim.commandLog().size());
    int rows = rowsInLog(), points = Graphs(1).PointCount(1);
    bool stoppedShown = false, rowsLost = false, pointsLost = false;
    // Three times round the poll's three commands: each of "V", "K2" and "K1" gets its empty
    // reply at least once.
    const auto watched = [&] {
        if (w.Phase() != 13 || w.txtPhase->text() == QStringLiteral("Stopped")) stoppedShown = true;
        const int r = rowsInLog(), p = Graphs(1).PointCount(1);
        if (r < rows) rowsLost = true;
        if (p < points) pointsLost = true;
        rows = r;
        points = p;
        const QStringList log = instrument->sim.commandLog().mid(fromCommand);
        return instrument->sim.emptyRepliesSent() >= 4 && log.size() >= 3 * 31 + 3;
    };
    ASSERT_TRUE(turnUntil(watched, 60000)) << instrument->sim.emptyRepliesSent();
    EXPECT_FALSE(stoppedShown);
    EXPECT_FALSE(rowsLost);
    EXPECT_FALSE(pointsLost);
    instrument->sim.setEmptyReplyEvery(0);
    QTest::mouseClick(w.cmdAbort, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 10000));
    // One start block: the run was never ended and begun again in the middle.
    const QString text = QString::fromUtf8(monitor_test::ReadAll(logPath));
    EXPECT_EQ(text.count(QStringLiteral("Start:   Date: ")), 1);
    EXPECT_EQ(text.count(QStringLiteral("End:     Date: ")), 1);
    EXPECT_GE(rowsInLog(), 30);
}

TEST_F(GraphRunTest, RowsFollowTheChosenInterval) {
    frmMain& w = start(1);
    ASSERT_NO_FATAL_FAILURE(runWithButtons(w, 3));
    const QStringList lines = QString::fromUtf8(monitor_test::ReadAll(logPath)).split(QStringLiteral("\r\n"));
    QList<double> times;
    for (const QString& l : lines)
        if (!l.isEmpty() && l.at(0).isDigit()) times << l.section(QLatin1Char(','), 0, 0).toDouble();
    ASSERT_GE(times.size(), 3);
    for (int k = 1; k < times.size(); ++k) EXPECT_GE(times[k] - times[k - 1], 0.89) << k;   // one-decimal texts of gaps of 1 s or more
}

// Append mode: each run is added after what the file held, with its own start block, rows from
// its own start and end block; switched to None in the data-log window, a run writes nothing.
TEST_F(GraphRunTest, AppendModeAddsEachRunAndNoneWritesNothing) {
    frmMain& w = start(2, 2);
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    EXPECT_EQ(w.polling().clock().period(), 500);
    ASSERT_NO_FATAL_FAILURE(runWithButtons(w, 2));
    ASSERT_NO_FATAL_FAILURE(runWithButtons(w, 2));
    const QString text = QString::fromUtf8(monitor_test::ReadAll(logPath));
    ASSERT_TRUE(text.startsWith(QStringLiteral("left from before\r\n")));
    // The first status read of the stopped instrument, then two runs.
    EXPECT_EQ(text.count(QStringLiteral("\r\nEnd:     Date: ")), 3);
    const QStringList runs = text.split(QStringLiteral("Start:   Date: "));
    ASSERT_EQ(runs.size(), 3);
    const QString header = QStringLiteral(
        "Time,Phase,Out1Rate,Out1Dev,Out1Thk,Out1Pwr,Out2Rate........Sens1Rate,Sens1Thk,Sens1Freq,Sens2rate.........");
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r);
        const QStringList lines = runs[r].split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 9);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^(.+)   Time: \\d{1,2}:\\d\\d:\\d\\d$")).match(lines[0]).hasMatch())
            << lines[0].toStdString();
        EXPECT_EQ(lines[1], QString());
        EXPECT_EQ(lines[2], header);
        EXPECT_EQ(lines[3], QString());
        QList<double> times;
        int i = 4;
        for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
            ASSERT_TRUE(lines[i].contains(QStringLiteral(", Sensors:, "))) << lines[i].toStdString();
            times << lines[i].section(QLatin1Char(','), 0, 0).toDouble();
        }
        ASSERT_GE(times.size(), 2);
        EXPECT_GE(times[0], 1.95);   // not before the interval has passed since the run's start
        for (int k = 1; k < times.size(); ++k) EXPECT_GE(times[k] - times[k - 1], 1.89) << k;
        ASSERT_LT(i + 1, lines.size());
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("End:     Date: "))) << lines[i + 1].toStdString();
    }
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));

    w.mnuFileLog->trigger();
    frmDataLog* log = openWindow<frmDataLog>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->optLog[2]->isChecked());
    QTest::mouseClick(log->optLog[0], Qt::LeftButton);
    log->cmdForm_Click();
    EXPECT_EQ(DataLog.LogType, 0);
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 13 && Graphs(1).PointCount(1) >= 6; }, 20000));
    QTest::mouseClick(w.cmdAbort, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w.Phase() == 0; }, 10000));
    EXPECT_EQ(QString::fromUtf8(monitor_test::ReadAll(logPath)), text);
}

// On the window's own timer: the sensor readings window refreshes on a timer of its own.
TEST_F(GraphRunTest, MenuEntriesOpenTheirWindows) {
    frmMain& w = start(1, 1, false);
    w.mnuFileLog->trigger();
    frmDataLog* log = openWindow<frmDataLog>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Data Log - [ run.txt ]"));
    EXPECT_TRUE(log->optLog[1]->isChecked());
    log->cmdForm_Click();

    w.mnuEditGraph->trigger();
    frmGraphSet* set = openWindow<frmGraphSet>();
    ASSERT_NE(set, nullptr);
    set->spnYmax[0]->setValue(4);
    set->cmdOK_Click();
    EXPECT_FLOAT_EQ(Graphs(1).YMax(), 4);

    // The sensor readings window shows what the polling loop last read from the instrument.
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.Phase() == 13 && Readings.SensRate[2] > 5.0; }, 10000));
    w.mnuViewSensorRdg->trigger();
    frmReadings* readings = openWindow<frmReadings>();
    ASSERT_NE(readings, nullptr);
    EXPECT_TRUE(WaitFor(
        [&] {
            QTableWidgetItem* item = readings->grdReading->item(3, 1);
            return item && std::abs(item->text().toDouble() - 6.0) < 0.2;
        },
        3000));
    const QString before = readings->grdReading->item(1, 2)->text();
    EXPECT_TRUE(WaitFor([&] { return readings->grdReading->item(1, 2)->text() != before; }, 5000)) << before.toStdString();
    QTest::mouseClick(w.cmdAbort, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.Phase() == 0; }, 10000));
}

}  // namespace
