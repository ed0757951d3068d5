// The data log file: thickness texts, the row, the start and end blocks of a run read back from
// the file, the modes, the large-file question, the row interval and logging window, midnight,
// the measurement-period timer and a file that cannot be written.
#include "test_graph_fixture.h"

#include "link/CmdRuntime.h"
#include "monitor/DataLog.h"
#include "monitor/PhaseNames.h"
#include "support/ErrHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using graph_test::ClockedTest;
using graph_test::SetReadings;
using graph_test::SetSensor;

const QString kHeader = QStringLiteral(
    "Time,Phase,Out1Rate,Out1Dev,Out1Thk,Out1Pwr,Out2Rate........Sens1Rate,Sens1Thk,Sens1Freq,Sens2rate.........");

class DataLogTest : public ClockedTest {
protected:
    void SetUp() override {
        ClockedTest::SetUp();
        ResetDataLog();
        DataLog.LogFile = workDir.filePath(QStringLiteral("run log.txt"));
        DataLog.LogType = 2;
        DataLog.LogEnd = 0;
    }
    void TearDown() override {
        ResetDataLog();
        QLocale::setDefault(QLocale::c());
        ClockedTest::TearDown();
    }
    QString content() const {
        QFile f(DataLog.LogFile);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
        return QString::fromUtf8(f.readAll());
    }
    QStringList lines() const { return content().split(QStringLiteral("\r\n")); }
    // Rows of the file (the lines that start with a run time), as their run time texts.
    QStringList rowTimes() const {
        QStringList t;
        for (const QString& l : lines())
            if (!l.isEmpty() && l.at(0).isDigit()) t << l.section(QLatin1Char(','), 0, 0);
        return t;
    }
    // Polls of a running phase for the given time, a row attempt at each.
    void run(double seconds, double step = 0.5, int16_t phase = 13) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            advance(step);
            WriteLogRow(phase, Readings);
        }
    }
    QString date() const { return QLocale::system().toString(now.date(), QLocale::ShortFormat); }
};

TEST_F(DataLogTest, ThicknessHasThreeTwoOrOneDecimalsAndNoneFrom1000kA) {
    struct Case {
        double kA;
        const char* text;
    };
    const Case cases[] = {{0, "0.000"},       {0.1234, "0.123"},    {9.9996, "10.000"}, {10, "10.00"},
                          {99.99, "99.99"},   {123.4, "123.4"},     {999.94, "999.9"},  {1000, ""},
                          {25000, ""},        {-0.5, "-0.500"},     {-250, "-250.000"}};
    for (const Case& c : cases) EXPECT_EQ(FormatThick(c.kA * 1000), QString::fromLatin1(c.text)) << c.kA;
}

TEST_F(DataLogTest, RowHoldsOutputAndSensorGroupsWithPointDecimalsInAnyLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetReadings(0, 1.5, -0.2, 0.1234, 45);
    SetReadings(1, 12.3456, 3.26, 1500.0, -1);
    SetSensor(0, 1.48, 0.1230, 5987654.3216);
    SetSensor(3, 0.004, 45.6789, 0);
    EXPECT_EQ(LogRowText(12.34, PhaseName(13), Readings),
              QStringLiteral("12.3, Deposit, 1.50,-0.2,0.123,45.0, 12.35,3.3,,-1.0, 0.00,0.0,0.000,0.0, "
                             "0.00,0.0,0.000,0.0, Sensors:, 1.48,0.123,5987654.322, 0.00,0.000,0.000, "
                             "0.00,0.000,0.000, 0.00,45.68,0.000"));
}

TEST_F(DataLogTest, LoggedRunHasStartBlockRowsAtTheIntervalAndEndBlock) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetReadings(0, 2.0, 0.5, 0.0125, 30.0);
    SetSensor(0, 2.01, 0.0126, 5980000.25);
    InitDataLog(nullptr);
    // Each line is in the file as soon as it is written (nothing held open or buffered).
    EXPECT_EQ(content(), QStringLiteral("Start:   Date: ") + date() + QStringLiteral("   Time: 10:00:00\r\n\r\n") +
                             kHeader + QStringLiteral("\r\n\r\n"));
    run(5.0);
    EXPECT_EQ(rowTimes(), (QStringList{"1.0", "2.0", "3.0", "4.0", "5.0"}));
    WriteLogEnd();
    const QString row = QStringLiteral(", Deposit, 2.00,0.5,0.013,30.0, 0.00,0.0,0.000,0.0, 0.00,0.0,0.000,0.0, "
                                       "0.00,0.0,0.000,0.0, Sensors:, 2.01,0.013,5980000.250, 0.00,0.000,0.000, "
                                       "0.00,0.000,0.000, 0.00,0.000,0.000\r\n");
    QString expected = QStringLiteral("Start:   Date: ") + date() + QStringLiteral("   Time: 10:00:00\r\n\r\n") +
                       kHeader + QStringLiteral("\r\n\r\n");
    for (const char* t : {"1.0", "2.0", "3.0", "4.0", "5.0"}) expected += QString::fromLatin1(t) + row;
    expected += QStringLiteral("\r\nEnd:     Date: ") + date() + QStringLiteral("   Time: 10:00:05\r\n\r\n\r\n");
    EXPECT_EQ(content(), expected);
}

TEST_F(DataLogTest, ModesOverwriteAppendAndNone) {
    struct Case {
        int16_t type;
        bool keepsOld;
        bool writes;
    };
    for (const Case c : {Case{1, false, true}, Case{2, true, true}, Case{5, true, true}, Case{0, true, false}}) {
        SCOPED_TRACE(c.type);
        {
            QFile f(DataLog.LogFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("previous run\r\n");
        }
        DataLog.LogType = c.type;
        // The polling loop starts the log only when logging is on.
        if (DataLog.LogType > 0) InitDataLog(nullptr);
        run(2.0);
        WriteLogEnd();
        const QString text = content();
        EXPECT_EQ(text.startsWith(QStringLiteral("previous run\r\n")), c.keepsOld);
        EXPECT_EQ(text.contains(QStringLiteral("Start:   Date: ")), c.writes);
        EXPECT_EQ(rowTimes().size(), c.writes ? 2 : 0);
        EXPECT_EQ(text.endsWith(QStringLiteral("\r\n\r\n\r\n")), c.writes);
    }
}

TEST_F(DataLogTest, AppendAsksBeforeKeepingAFileAboveAMillionBytes) {
    struct Case {
        int16_t type;
        qint64 size;
        bool asks;
        int answer;
        bool oldKept;
    };
    const Case cases[] = {
        {2, 1000001, true, vbYes, false}, {2, 1000001, true, vbNo, true}, {2, 1000000, false, 0, true},
        {1, 5000000, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size << " " << c.answer);
        {
            QFile f(DataLog.LogFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(static_cast<int>(c.size), 'x'));
        }
        dialogs.boxes.clear();
        if (c.asks) dialogs.boxAnswers << c.answer;
        DataLog.LogType = c.type;
        InitDataLog(nullptr);
        ASSERT_EQ(dialogs.boxes.size(), c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Log file size is %1. Delete?").arg(c.size));
            EXPECT_EQ(dialogs.boxes[0].buttons, vbYesNo);
            EXPECT_EQ(dialogs.boxes[0].icon, 0);
        }
        EXPECT_EQ(QFileInfo(DataLog.LogFile).size() > c.size, c.oldKept);
        EXPECT_TRUE(content().contains(QStringLiteral("Start:   Date: ")));
    }
}

// The large-file question waits for the user while the polling loop keeps ticking: the ticks of
// that time see the run start again, poll and may see the run end.
TEST_F(DataLogTest, TicksWhileTheQuestionIsOpenAskNoSecondTimeAndKeepTheBlocksInOrder) {
    for (bool endsMeanwhile : {false, true}) {
        SCOPED_TRACE(endsMeanwhile);
        {
            QFile f(DataLog.LogFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(1000001, 'x'));
        }
        int asked = 0;
        const MsgBoxResponder old = SetMsgBoxResponder([&](const MsgBoxCall&) {
            ++asked;
            for (int tick = 0; tick < 4; ++tick) {
                advance(0.5);
                InitDataLog(nullptr);   // the tick's phase change: the run starts "again"
                WriteLogRow(13, Readings);
            }
            if (endsMeanwhile) WriteLogEnd();
            return static_cast<int>(vbNo);
        });
        InitDataLog(nullptr);
        SetMsgBoxResponder(old);
        EXPECT_EQ(asked, 1);
        run(2.0);
        const QString text = content();
        const qsizetype start = text.indexOf(QStringLiteral("Start:   Date: "));
        ASSERT_EQ(start, 1000001);   // the old file kept (No), the start block right after it
        EXPECT_EQ(text.count(QStringLiteral("Start:   Date: ")), 1);
        EXPECT_EQ(text.mid(start).section(QStringLiteral("\r\n"), 2, 2), kHeader);
        // Run times count from the start block, written once the question is answered.
        EXPECT_EQ(rowTimes(), (QStringList{"1.0", "2.0"}));
        const qsizetype end = text.indexOf(QStringLiteral("End:     Date: "));
        if (endsMeanwhile) {
            ASSERT_GT(end, start);
            EXPECT_LT(end, text.indexOf(QStringLiteral("1.0, Deposit")));
            EXPECT_TRUE(text.mid(start).contains(kHeader + QStringLiteral("\r\n\r\n\r\nEnd:     Date: ")));
        } else {
            EXPECT_EQ(end, -1);
        }
    }
}

TEST_F(DataLogTest, IntervalZeroWritesARowAtEveryPoll) {
    DataLog.LogInterval = 0;
    InitDataLog(nullptr);
    run(3.0);
    EXPECT_EQ(rowTimes(), (QStringList{"0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}));
    DataLog.LogInterval = 2;
    InitDataLog(nullptr);
    run(5.0);
    EXPECT_EQ(rowTimes().mid(6), (QStringList{"2.0", "4.0"}));
}

TEST_F(DataLogTest, IntervalOneGivesARowEverySecondOverALongRunOfUnevenPolls) {
    // Ten minutes of 500 ms polls as a timer delivers them: each one a few milliseconds early or
    // late, never drifting (the timer keeps its own beat). With interval 1 every second poll
    // writes a row; one a hair early still counts, or that row would wait a whole extra poll.
    DataLog.LogInterval = 1;
    InitDataLog(nullptr);
    const QDateTime start = now;
    const int jitterMs[] = {0, -7, 12, -3, 20, -15, 5, 9, -1, 14, -20, 2};
    const int polls = 600 * 2;
    for (int k = 1; k <= polls; ++k) {
        now = start.addMSecs(500LL * k + jitterMs[k % std::size(jitterMs)]);
        WriteLogRow(13, Readings);
    }
    const QStringList times = rowTimes();
    EXPECT_GE(times.size(), 598);
    EXPECT_LE(times.size(), 600);
    // Each row comes from a poll about one interval after the one before: none waits an extra poll.
    for (qsizetype i = 1; i < times.size(); ++i) {
        const double gap = times[i].toDouble() - times[i - 1].toDouble();
        ASSERT_GT(gap, 0.75) << times[i - 1].toStdString() << " -> " << times[i].toStdString();
        ASSERT_LT(gap, 1.25) << times[i - 1].toStdString() << " -> " << times[i].toStdString();
    }
    // A stall (no poll for 3.2 s) is followed by a row at the next poll, then the beat goes on.
    const qsizetype before = times.size();
    now = now.addMSecs(3200);
    WriteLogRow(13, Readings);
    now = now.addMSecs(500);
    WriteLogRow(13, Readings);
    now = now.addMSecs(500);
    WriteLogRow(13, Readings);
    EXPECT_EQ(rowTimes().size(), before + 2);
}

TEST_F(DataLogTest, LoggingWindowRunsFromStartTimeToEndTime) {
    DataLog.LogInterval = 0;
    DataLog.LogStart = 3;
    DataLog.LogEnd = 5;
    InitDataLog(nullptr);
    run(8.0);
    EXPECT_EQ(rowTimes(), (QStringList{"3.0", "3.5", "4.0", "4.5", "5.0"}));
    // Equal start and end: the whole run, whatever the run time.
    DataLog.LogStart = DataLog.LogEnd = 4;
    InitDataLog(nullptr);
    run(2.0);
    EXPECT_EQ(rowTimes().mid(5), (QStringList{"0.5", "1.0", "1.5", "2.0"}));
}

TEST_F(DataLogTest, RunAcrossMidnightKeepsRisingRunTimesAtTheInterval) {
    setTime(QTime(23, 59, 56));
    InitDataLog(nullptr);
    run(8.0);
    EXPECT_EQ(now.time(), QTime(0, 0, 4));
    EXPECT_EQ(rowTimes(), (QStringList{"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0"}));
    WriteLogEnd();
    EXPECT_TRUE(content().contains(QStringLiteral("   Time: 0:00:04\r\n")));
}

TEST_F(DataLogTest, RowsWithoutAStartBlockCountFromTheLastStart) {
    // Logging switched on during a run: rows appear, timed from the last start (midnight here).
    setTime(QTime(0, 0, 10));
    run(1.0);
    EXPECT_EQ(rowTimes(), (QStringList{"10.5"}));
}

// A log that cannot be written: one message naming the file and the cause, none while the
// failures go on, every failure in the error log, and logging back by itself once a line is
// written; the next failure is told again.
class DataLogFailureTest : public DataLogTest {
protected:
    void SetUp() override {
        DataLogTest::SetUp();
        oldLog = ErrHandler().Destination();
        errorLog = workDir.filePath(QStringLiteral("ERRORS.TXT"));
        ErrHandler().setDestination(errorLog);
    }
    void TearDown() override {
        ErrHandler().setDestination(oldLog);
        DataLogTest::TearDown();
    }
    // Reports in the error log naming the data log's lines.
    int loggedFailures() const {
        QFile f(errorLog);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return static_cast<int>(QString::fromUtf8(f.readAll()).count(QStringLiteral("Error Procedure: DataLog_AppendLine")));
    }
    QString oldLog, errorLog;
};

TEST_F(DataLogFailureTest, OneMessageUntilALineIsWrittenAgainAndEveryFailureLogged) {
    const QString folder = workDir.filePath(QStringLiteral("runs"));
    DataLog.LogFile = folder + QStringLiteral("/log.txt");
    InitDataLog(nullptr);   // start line and header: two lines lost
    run(3.0);               // three rows lost
    ASSERT_EQ(dialogs.boxes.size(), 1);
    const MsgBoxCall box = dialogs.boxes.first();
    EXPECT_EQ(box.title, QStringLiteral("KDX740 Comm"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("The data log cannot be written to \"") + DataLog.LogFile +
                                    QStringLiteral("\": its folder does not exist (error 76, Path not found).")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Create the folder"))) << box.text.toStdString();
    EXPECT_EQ(loggedFailures(), 5);
    // Rows stay on their beat while they are lost.
    EXPECT_FLOAT_EQ(DataLog.LogLastTime, static_cast<float>(10 * 3600 + 3));

    // The folder comes: logging goes on by itself, without a word.
    ASSERT_TRUE(QDir().mkpath(folder));
    run(2.0);
    EXPECT_EQ(rowTimes().size(), 2);
    EXPECT_EQ(dialogs.boxes.size(), 1);

    // The file turns read-only: told once more, with its own cause.
    ASSERT_TRUE(QFile::setPermissions(DataLog.LogFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    run(3.0);
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_TRUE(dialogs.boxes.last().text.contains(QStringLiteral("\": the file is read-only (error 75, Path/File access error)")))
        << dialogs.boxes.last().text.toStdString();
    EXPECT_TRUE(dialogs.boxes.last().text.contains(QStringLiteral("Make the file writable")));
    EXPECT_EQ(loggedFailures(), 8);
    EXPECT_EQ(rowTimes().size(), 2);
}

TEST_F(DataLogFailureTest, AFullDiskIsNamedAsTheCause) {
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable()) GTEST_SKIP() << "no /dev/full here";
    DataLog.LogFile = QStringLiteral("/dev/full");
    run(3.0);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes.first().text.startsWith(
        QStringLiteral("The data log cannot be written to \"/dev/full\": the disk is full (error 61, Disk full).")))
        << dialogs.boxes.first().text.toStdString();
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("Free some space on the disk")));
    EXPECT_EQ(loggedFailures(), 3);
}

TEST_F(DataLogFailureTest, ANamedPipeWithNoReaderIsRefusedAtOnceInsteadOfHoldingTheWindow) {
    // Opening a pipe for writing waits for a reader: the rows must not wait with it.
    DataLog.LogFile = workDir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(DataLog.LogFile).constData(), 0600), 0);
    run(3.0);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("\": it is a named pipe or socket, not a file (error 75")))
        << dialogs.boxes.first().text.toStdString();
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("Choose a file")));
    EXPECT_EQ(loggedFailures(), 3);
}

TEST_F(DataLogFailureTest, TheMessageNamesTheWholePathAndAFolderAsTheCause) {
    // A bare name lies in the current folder; the message gives the whole path.
    EXPECT_EQ(LogWriteFailureText(QStringLiteral("KDX740.txt"), Fault(errDiskFull)).section(QLatin1Char('"'), 1, 1),
              QDir::current().absoluteFilePath(QStringLiteral("KDX740.txt")));
    // A folder named as the log.
    EXPECT_TRUE(LogWriteFailureText(workDir.path(), Fault(errPathFileAccess)).contains(QStringLiteral("\": it is a folder")));
}

// ---- The measurement period: a run logged at every reading polls at the instrument's period.

class DataLogPeriodTest : public DataLogTest {
protected:
    graph_test::SimulatedInstrument instrument;
};

TEST_F(DataLogPeriodTest, EveryReadingShortensTheTimerToAShorterMeasurementPeriod) {
    struct Case {
        int16_t interval;
        double periodHundredths;
        bool readFails;
        int timerMs;
    };
    // A period of 0 (or one that rounds to 0 ms) would leave a timer that never rests.
    const Case cases[] = {{0, 25, false, 250}, {0, 60, false, 500}, {0, 25, true, 500},
                          {1, 25, false, 500}, {0, 0, false, 500}, {0, 10, false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.periodHundredths << " " << c.readFails);
        int period = 500;
        instrument.sim.clearFaults();
        instrument.sim.clearLog();
        SimParamsOf(instrument.sim).system[1] = c.periodHundredths;
        if (c.readFails) instrument.sim.setStatusFor(QStringLiteral("B"), 'D');
        Comm_SetStatus(0);
        DataLog.LogInterval = c.interval;
        InitDataLog(&period);
        EXPECT_EQ(period, c.timerMs);
        EXPECT_EQ(instrument.sim.commandLog().size(), c.interval == 0 ? 1 : 0);
    }
}

}  // namespace
