#pragma once
// The main window with the real process editor in the test program, against the simulated
// instrument the test serves: the editor and its launcher go with the test.
#include "monitor/MainWindowFixture.h"

#include "editors/process/frmProcess.h"
#include "instrument/Simulator.h"

class EditorWindowTest : public monitor_test::MainWindowTest {
protected:
    void TearDown() override {
        if (frmProcess* f = ProcessForm()) delete f;
        SetProcessEditorLauncher({});
        SetProcessEditorCloser({});
        MainWindowTest::TearDown();
        sim.stopTcp();
        sim.closePty();
    }
    Simulator sim;
};
