#pragma once
// The main window with the real process editor in the test program, against the simulated
// instrument the test serves: the editor and its launcher go with the test. startOnLine() brings
// the window up on line over TCP loopback or a pseudo-terminal; the program folder holds the
// blank template, so the editors can save parameter files, and dataDir is a folder for them.
#include "monitor/MainWindowFixture.h"
#include "monitor/SimulatedLine.h"

#include "common/ParamTables.h"
#include "editors/process/RegisterEditors.h"
#include "editors/process/frmProcess.h"
#include "instrument/Simulator.h"
#include "params/Database.h"
#include "params/DbSchema.h"
#include "platform/UserSettings.h"

#include <ostream>

// Readable texts in failure reports.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class EditorWindowTest : public monitor_test::MainWindowTest {
public:
    // The lines the instrument can be on: Ethernet to TCP loopback, RS-232 on a pseudo-terminal.
    enum class InstrumentLine { Tcp, Pty };

protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dataDir.isValid());
        CreateBlankTemplate(programDir.filePath(BlankTemplateName()));
        ResetParameterTables();
    }
    void TearDown() override {
        if (frmProcess* f = ProcessForm()) delete f;
        SetProcessEditorLauncher({});
        SetProcessEditorCloser({});
        SetProcessEditorTransferStopper({});
        MainWindowTest::TearDown();
        sim.stopTcp();
        sim.closePty();
        CloseParameterDatabase();
        ResetParameterTables();
        CurrentDbPath.clear();
        monitor_test::ForgetSimulatedLine();
    }

    // The settings file names the instrument on the line; the window comes up (polling once it
    // has found the instrument) with the real editors registered.
    frmMain& startOnLine(InstrumentLine line) {
        writeIni(monitor_test::OpenSimulatedLine(sim, line == InstrumentLine::Pty, programDir));
        frmMain& w = open();
        w.show();
        RegisterProcessEditor();
        RegisterParameterEditors();
        return w;
    }
    // Until the window is on line and has polled the instrument.
    bool pollingOnLine() {
        return monitor_test::WaitFor([&] { return Comm_IsOnline() && sim.countOf(QStringLiteral("K1")) >= 1; }, 20000);
    }

    Simulator sim;
    QTemporaryDir dataDir;
};
