#pragma once
// Shared set-up of the main-window tests: a temporary program folder holding the settings file
// the test writes, a fresh per-user store, scripted message boxes, a fresh link with its default
// settings, and an exit that records the call instead of ending the test program.
#include "ManualPollClock.h"
#include "common/FileBytes.h"
#include "common/WaitUntil.h"
#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "link/Link.h"
#include "monitor/frmMain.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace monitor_test {

inline int& ExitCalls() {
    static int n = 0;
    return n;
}
inline void RecordExit(int) { ++ExitCalls(); }

// Runs events until cond holds or timeoutMs pass; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    return test_common::RunEventsUntil(cond, timeoutMs);
}

inline QByteArray ReadAll(const QString& path) { return ReadFileBytes(path); }

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        ASSERT_TRUE(configDir.isValid());
        // The per-user store (placement, chart axes) of each test starts empty.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
        SetProgramFolder(programDir.path());
        oldExit = SetProgramExit(&RecordExit);
        ExitCalls() = 0;
        // A link of the test's own, lent to the window and everything else.
        link = std::make_unique<Link>();
        LendLink(link.get());
        Comm_ResetSettings();
        ResetRunReadings();
    }

    void TearDown() override {
        window.reset();
        LendLink(nullptr);
        link.reset();
        Comm_ResetSettings();
        ResetRunReadings();
        SetProgramFolder(QString());
        SetProgramExit(oldExit);
    }

    QString iniPath() const { return programDir.filePath(QStringLiteral("KDX740 Comm.ini")); }

    // Settings file lines (CR LF added); an off-line start unless the text says otherwise.
    void writeIni(const QString& text) { WriteFile(iniPath(), text.toUtf8()); }

    frmMain& open() {
        window = std::make_unique<frmMain>();
        return *window;
    }

    // From now on the window's polling ticks only when the test turns this clock (it takes over
    // the timer's period and whether it runs).
    ManualPollClock& clockByHand(frmMain& w) {
        handClock = std::make_unique<ManualPollClock>([&w] { w.tmrUpdate_Timer(); });
        w.polling().useClock(handClock.get());
        return *handClock;
    }

    std::unique_ptr<Link> link;
    QTemporaryDir programDir;
    QTemporaryDir configDir;
    ScriptedDialogs dialogs;
    std::unique_ptr<ManualPollClock> handClock;   // outlives the window, which stops it on close
    std::unique_ptr<frmMain> window;
    ProgramExitFunction oldExit = nullptr;
};

}  // namespace monitor_test
