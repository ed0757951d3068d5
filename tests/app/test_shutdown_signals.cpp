// The built program, run in a program folder of its own against the simulated instrument on
// 127.0.0.1, ended by a signal: it saves its placement and its settings file as File|Exit does,
// then ends normally.
#include "common/FileBytes.h"
#include "common/WaitUntil.h"
#include "instrument/Simulator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct SignalCase {
    const char* name;
    int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The program never outlives its test, whatever failed.
struct ProgramProcess {
    QProcess process;
    ~ProgramProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

class ShutdownBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ShutdownBySignal, SavesPlacementAndSettingsThenEnds) {
    QTemporaryDir programDir, configDir;
    ASSERT_TRUE(programDir.isValid());
    ASSERT_TRUE(configDir.isValid());
    const QString program = programDir.filePath(QStringLiteral("kdx740comm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KDX_PROGRAM_DIR "/kdx740comm"), program));

    Simulator sim;
    ASSERT_TRUE(sim.listenTcp(0));
    // The settings file names the simulated instrument and nothing of the data log: the
    // shutdown writes every key, so the data log's keys show that it ran.
    const QString ini = programDir.filePath(QStringLiteral("KDX740 Comm.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n")
                    .arg(sim.tcpPort())
                    .toLatin1());
    }

    ProgramProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir.path());
    env.insert(QStringLiteral("HOME"), configDir.path());
    run.process.setProcessEnvironment(env);
    run.process.setWorkingDirectory(programDir.path());
    run.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.process.start(program, {});
    ASSERT_TRUE(run.process.waitForStarted(10000));
    // Polling the instrument: the window is up and its event loop runs.
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return sim.countOf(QStringLiteral("V")) >= 2; }, 20000))
        << sim.commandLog().join(QLatin1Char('|')).toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), GetParam().signal), 0);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return run.process.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);

    const QString saved = QString::fromLatin1(ReadFileBytes(ini));
    EXPECT_TRUE(saved.contains(QStringLiteral("[DataLog]"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("EPort=%1").arg(sim.tcpPort()))) << saved.toStdString();

    const QString store = configDir.filePath(QStringLiteral("KDX740 Comm/KDX740 Comm.conf"));
    ASSERT_TRUE(QFile::exists(store)) << QDir(configDir.path()).entryList().join(QLatin1Char(' ')).toStdString();
    QSettings placement(store, QSettings::IniFormat);
    const QString text = placement.value(QStringLiteral("Form Positions/frmMain")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("L=")) && text.contains(QStringLiteral("T=")))
        << ReadFileBytes(store).toStdString();
}

INSTANTIATE_TEST_SUITE_P(App, ShutdownBySignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                           SignalCase{"Hup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
