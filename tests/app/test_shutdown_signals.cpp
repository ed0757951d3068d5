// The built program, run in a program folder of its own against the simulated instrument on
// 127.0.0.1, ended by a signal in every state a user can leave it in: idle, with the process
// editor or one of its editors open, during a batch upload or download. It ends within the bound
// without a message box, saves its placement and its settings file as File|Exit does, and a batch
// that sent "XSTART" has sent "XSTOP" last. A second signal while it ends ends it at once.
#include "ProgramFolder.h"
#include "common/FileBytes.h"
#include "common/WaitUntil.h"
#include "instrument/Simulator.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using test_common::RunEventsUntil;

// The end's bound: 5 s, plus one reply time-out (2.0 s) when the instrument is silent.
constexpr int kExitBoundMs = 5000;
constexpr int kSilentExitBoundMs = kExitBoundMs + 2000;

enum class State { Idle, ProcessEditor, SubEditor, BatchUpload, BatchDownload };

struct SignalCase {
    const char* name;
    State state;
    int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// One run of the program in its own program folder, against the instrument in this test on a
// loopback port; it never outlives its test.
class ProgramRun : public ProgramFolder {
public:
    ProgramRun() { EXPECT_TRUE(sim.listenTcp(0)); }
    ~ProgramRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QString store() const { return configPath() + "/KDX740 Comm/KDX740 Comm.conf"; }

    // The settings name the instrument and the transfer selection (processes alone, so a
    // download asks nothing) and nothing of the data log: the shutdown writes every key, so the
    // data log's keys show that it ran.
    void start() {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n"
                               "UpDnAll=0\r\nUpDnProcesses=1\r\n")
                    .arg(sim.tcpPort())
                    .toLatin1());
        f.close();
        ASSERT_NO_FATAL_FAILURE(ProgramFolder::start(process));
        // On line and polling: the window is up and its event loop runs.
        ASSERT_TRUE(RunEventsUntil([&] { return sim.countOf(QStringLiteral("V")) >= 2; }, 30000))
            << sim.commandLog().join(QLatin1Char('|')).toStdString();
    }

    void openProcessEditor() {
        const int before = sim.countOf(QStringLiteral("XSTOP"));
        choose(QStringLiteral("Instrument..."));
        // Its whole upload, ten groups, and the window.
        ASSERT_TRUE(RunEventsUntil([&] { return sim.countOf(QStringLiteral("XSTOP")) >= before + 10 && titleWith("Edit"); },
                                   60000))
            << titles().join(" | ").toStdString();
    }
    // From now on the instrument answers every command a little late, so a batch takes a while.
    void slowDown() { sim.addFault(SimFault::LateReply, -1, QString(), 20); }
    // Waits until a batch has sent "XSTART" (after `from` commands) and a few commands since.
    void waitInsideABatch(qsizetype from) {
        ASSERT_TRUE(RunEventsUntil(
            [&] {
                const QStringList log = sim.commandLog().mid(from);
                const qsizetype at = log.indexOf(QStringLiteral("XSTART"));
                return at >= 0 && log.size() - at > 5 && log.last() != QLatin1String("XSTOP");
            },
            60000))
            << sim.commandLog().mid(from, 20).join(QLatin1Char('|')).toStdString();
    }

    void signal(int sig) { ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), sig), 0); }
    bool endsWithin(int ms) {
        return RunEventsUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
    }

    // What a clean end leaves: the settings file and the placement written, no box on the way,
    // and "XSTOP" last when a batch had sent "XSTART".
    // boxesAnswered: the end came after boxes the test answered.
    void expectCleanEnd(bool boxesAnswered = false) {
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        if (!boxesAnswered) {
            for (const QString& line : titles())
                EXPECT_FALSE(line.startsWith(QLatin1String("box: "))) << line.toStdString();
        }
        const QString saved = QString::fromLatin1(ReadFileBytes(ini()));
        EXPECT_TRUE(saved.contains(QStringLiteral("[DataLog]"))) << saved.toStdString();
        EXPECT_TRUE(saved.contains(QStringLiteral("EPort=%1").arg(sim.tcpPort()))) << saved.toStdString();
        ASSERT_TRUE(QFile::exists(store()));
        QSettings placement(store(), QSettings::IniFormat);
        const QString text = placement.value(QStringLiteral("Form Positions/frmMain")).toString();
        EXPECT_TRUE(text.contains(QStringLiteral("L=")) && text.contains(QStringLiteral("T="))) << ReadFileBytes(store()).toStdString();
        const QStringList log = sim.commandLog();
        if (log.contains(QStringLiteral("XSTART"))) {
            EXPECT_EQ(log.last(), QStringLiteral("XSTOP")) << log.mid(log.size() - 8).join(QLatin1Char('|')).toStdString();
        }
    }

    Simulator sim;
    QProcess process;
};

class ShutdownBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ShutdownBySignal, EndsPromptlyWithoutABoxSavesTheSettingsAndUnlocksTheInstrument) {
    const SignalCase& c = GetParam();
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    bool batch = false;
    switch (c.state) {
    case State::Idle: break;
    case State::ProcessEditor: ASSERT_NO_FATAL_FAILURE(run.openProcessEditor()); break;
    case State::SubEditor:
        ASSERT_NO_FATAL_FAILURE(run.openProcessEditor());
        run.choose(QStringLiteral("Films..."));
        ASSERT_TRUE(RunEventsUntil([&] { return run.titleWith("Film Edit"); }, 30000))
            << run.titles().join(" | ").toStdString();
        break;
    case State::BatchUpload: {
        run.slowDown();
        const qsizetype from = run.sim.commandLog().size();
        run.choose(QStringLiteral("Instrument..."));
        ASSERT_NO_FATAL_FAILURE(run.waitInsideABatch(from));
        batch = true;
        break;
    }
    case State::BatchDownload: {
        ASSERT_NO_FATAL_FAILURE(run.openProcessEditor());
        run.slowDown();
        const qsizetype from = run.sim.commandLog().size();
        run.choose(QStringLiteral("Download ->"));
        ASSERT_NO_FATAL_FAILURE(run.waitInsideABatch(from));
        // A download writes: the batch in progress is the processes' download.
        EXPECT_TRUE(run.sim.commandLog().mid(from).filter(QRegularExpression(QStringLiteral("^C\\d+ 1,"))).size() > 0 ||
                    run.sim.commandLog().mid(from).filter(QRegularExpression(QStringLiteral("^D\\d+ "))).size() > 0)
            << run.sim.commandLog().mid(from, 12).join(QLatin1Char('|')).toStdString();
        batch = true;
        break;
    }
    }
    ASSERT_NO_FATAL_FAILURE(run.signal(c.signal));
    ASSERT_TRUE(run.endsWithin(kExitBoundMs)) << run.titles().join(" | ").toStdString();
    run.expectCleanEnd();
    if (batch) {
        EXPECT_TRUE(run.sim.commandLog().contains(QStringLiteral("XSTART")));
    }
}

std::vector<SignalCase> AllCases() {
    const struct {
        const char* name;
        State state;
    } states[] = {{"Idle", State::Idle},
                  {"ProcessEditor", State::ProcessEditor},
                  {"SubEditor", State::SubEditor},
                  {"BatchUpload", State::BatchUpload},
                  {"BatchDownload", State::BatchDownload}};
    const struct {
        const char* name;
        int signal;
    } signals_[] = {{"Term", SIGTERM}, {"Int", SIGINT}, {"Hup", SIGHUP}};
    static std::vector<std::string> names;
    std::vector<SignalCase> cases;
    names.reserve(std::size(states) * std::size(signals_));
    for (const auto& st : states)
        for (const auto& sg : signals_) {
            names.push_back(std::string(st.name) + sg.name);
            cases.push_back({names.back().c_str(), st.state, sg.signal});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(App, ShutdownBySignal, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The main window closed by its close box in the middle of a batch upload or download: the
// transfer ends (its batch's "XSTOP" goes out and nothing more), one box says what it did not read
// or write, and then the close asks the editor's question as a close without a transfer does.
// Cancel keeps the program running; at the next close box, No ends it: the settings saved, the
// batch's "XSTOP" the last command the instrument got.
class ShutdownByCloseBox : public ::testing::TestWithParam<State> {};

TEST_P(ShutdownByCloseBox, InABatchEndsTheTransferThenAsksTheEditorsQuestion) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    const bool download = GetParam() == State::BatchDownload;
    if (download) {
        ASSERT_NO_FATAL_FAILURE(run.openProcessEditor());
    }
    run.slowDown();
    const qsizetype from = run.sim.commandLog().size();
    run.choose(download ? QStringLiteral("Download ->") : QStringLiteral("Instrument..."));
    ASSERT_NO_FATAL_FAILURE(run.waitInsideABatch(from));
    run.choose(QStringLiteral("close box: KDX-740 Comm"));
    const auto boxUp = [&](const QString& start) {
        return [&run, start] {
            return !run.titles()
                        .filter(QRegularExpression(QStringLiteral("^box: ") + QRegularExpression::escape(start)))
                        .isEmpty();
        };
    };
    ASSERT_TRUE(RunEventsUntil(boxUp(QStringLiteral("The transfer was stopped: the program is closing.")), 30000))
        << run.titles().join(" | ").toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);
    // The batch was closed, and nothing more went out.
    EXPECT_EQ(run.sim.commandLog().last(), QStringLiteral("XSTOP"));
    const qsizetype sent = run.sim.commandLog().size();
    run.choose(QStringLiteral("OK"));
    const QString question = QStringLiteral("Save Instrument data to a Database file?");
    ASSERT_TRUE(RunEventsUntil(boxUp(question), 30000)) << run.titles().join(" | ").toStdString();
    run.choose(QStringLiteral("Cancel"));
    ASSERT_TRUE(RunEventsUntil(
        [&] { return boxUp(question)() == false && run.titleWith("Edit - [Instrument Upload]"); }, 30000))
        << run.titles().join(" | ").toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);

    run.choose(QStringLiteral("close box: KDX-740 Comm"));
    ASSERT_TRUE(RunEventsUntil(boxUp(question), 30000)) << run.titles().join(" | ").toStdString();
    run.choose(QStringLiteral("No"));
    ASSERT_TRUE(run.endsWithin(kExitBoundMs)) << run.titles().join(" | ").toStdString();
    run.expectCleanEnd(true);
    EXPECT_TRUE(run.sim.commandLog().mid(from).contains(QStringLiteral("XSTART")));
    EXPECT_EQ(run.sim.commandLog().mid(sent).filter(QStringLiteral("XSTART")), QStringList());
    EXPECT_EQ(run.sim.countOf(QStringLiteral("XSTOP")), run.sim.countOf(QStringLiteral("XSTART")));
}

INSTANTIATE_TEST_SUITE_P(App, ShutdownByCloseBox, ::testing::Values(State::BatchUpload, State::BatchDownload),
                         [](const auto& info) {
                             return std::string(info.param == State::BatchUpload ? "BatchUpload" : "BatchDownload");
                         });

// The process editor open with the instrument's data unsaved: the main window's close box goes
// through the editor's close and its question first. Cancel keeps the program running with the
// editor open; at the next close box, No ends it as the close box does: the settings saved, the
// instrument left unlocked.
TEST(ShutdownByCloseBoxWithTheEditorOpen, AsksTheEditorsQuestionFirst) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.openProcessEditor());
    const QString box = QStringLiteral("box: Save Instrument data to a Database file?");
    const auto boxUp = [&] { return run.titles().contains(box); };

    run.choose(QStringLiteral("close box: KDX-740 Comm"));
    ASSERT_TRUE(RunEventsUntil(boxUp, 30000)) << run.titles().join(" | ").toStdString();
    run.choose(QStringLiteral("Cancel"));
    ASSERT_TRUE(RunEventsUntil([&] { return !boxUp() && run.titleWith("Edit - [Instrument Upload]"); }, 30000))
        << run.titles().join(" | ").toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);

    run.choose(QStringLiteral("close box: KDX-740 Comm"));
    ASSERT_TRUE(RunEventsUntil(boxUp, 30000)) << run.titles().join(" | ").toStdString();
    EXPECT_EQ(run.process.state(), QProcess::Running);
    run.choose(QStringLiteral("No"));
    ASSERT_TRUE(run.endsWithin(kExitBoundMs)) << run.titles().join(" | ").toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const QString saved = QString::fromLatin1(ReadFileBytes(run.ini()));
    EXPECT_TRUE(saved.contains(QStringLiteral("[DataLog]"))) << saved.toStdString();
    EXPECT_EQ(run.sim.countOf(QStringLiteral("XSTOP")), run.sim.countOf(QStringLiteral("XSTART")));
}

// The instrument falls silent in the middle of a batch upload. One signal: the exchange that waits
// ends by its time-out, "XSTOP" goes out (unanswered too) and the program ends within the bound.
// A second signal meanwhile ends it at once: it does not wait for that time-out, so no "XSTOP".
TEST(ShutdownBySignalSilent, OneSignalWaitsOneTimeOutASecondEndsAtOnce) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two signals" : "one signal");
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(run.start());
        qsizetype unanswered = -1;
        QObject::connect(&run.sim, &Simulator::commandReceived, &run.sim, [&](const QString& cmd) {
            // From the first command inside the upload's films group (its third batch; the
            // second holds nothing) on, nothing is answered (the fault is taken for the command
            // just received).
            if (unanswered < 0 && cmd.startsWith(QLatin1String("A1 ")) && run.sim.countOf(QStringLiteral("XSTART")) == 3) {
                run.sim.addFault(SimFault::NoReply, -1);
                unanswered = run.sim.commandLog().size();
            }
        });
        run.choose(QStringLiteral("Instrument..."));
        // The first command left unanswered has gone out.
        ASSERT_TRUE(RunEventsUntil([&] { return unanswered >= 0; }, 60000))
            << run.sim.commandLog().join(QLatin1Char('|')).toStdString();
        ASSERT_NO_FATAL_FAILURE(run.signal(SIGTERM));
        if (!twice) {
            ASSERT_TRUE(run.endsWithin(kSilentExitBoundMs)) << run.titles().join(" | ").toStdString();
            run.expectCleanEnd();
            EXPECT_EQ(run.sim.commandLog().mid(unanswered), QStringList{QStringLiteral("XSTOP")});
        } else {
            RunEventsUntil([] { return false; }, 300);
            ASSERT_NO_FATAL_FAILURE(run.signal(SIGTERM));
            ASSERT_TRUE(run.endsWithin(kSilentExitBoundMs));
            EXPECT_EQ(run.process.exitStatus(), QProcess::CrashExit);   // ended by the signal itself
            EXPECT_EQ(run.sim.commandLog().size(), unanswered) << run.sim.commandLog().mid(unanswered).join(QLatin1Char('|')).toStdString();
        }
    }
}

}  // namespace
