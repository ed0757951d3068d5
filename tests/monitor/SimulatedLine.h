#pragma once
// The line to the simulated instrument for a main-window test: TCP loopback, or a pseudo-terminal
// in the program folder that the per-user store names as COM1 (at 115200 baud), and the settings
// file text that names it with the search at start, so the window comes up on line, polling.
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "platform/UserSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace monitor_test {

// Process 1 of the simulated instrument: one layer that deposits on output 1 at 5.0 A/s until
// told otherwise.
inline void DepositOnOutput1(Simulator& sim) {
    SimParamSet& p = SimParamsOf(sim);
    p.processes[1].items[2] = 1;
    p.processes[1].items[3] = 1;
    p.processes[1].items[4] = 1;
    p.layers[1][1] = 50;
    p.layers[1][2] = 0;
    p.layers[1][24] = 0;
}

// Opens the line and gives the settings file's text for it.
inline QString OpenSimulatedLine(Simulator& sim, bool pty, const QTemporaryDir& programDir) {
    if (!pty) {
        EXPECT_TRUE(sim.listenTcp(0));
        return QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n").arg(sim.tcpPort());
    }
    const QString path = sim.openPty(programDir.filePath(QStringLiteral("ttySIM")));
    EXPECT_FALSE(path.isEmpty());
    SaveSetting(QStringLiteral("KDX740 Comm"), QStringLiteral("Ports"), QStringLiteral("COM1"), path);
    return QStringLiteral("[CommSettings]\r\nType=0\r\nRS232Port=1\r\nRS232Baud=3\r\nStart=1\r\n");
}

// The per-user store no longer names the pseudo-terminal.
inline void ForgetSimulatedLine() {
    DeleteSetting(QStringLiteral("KDX740 Comm"), QStringLiteral("Ports"), QStringLiteral("COM1"));
}

}  // namespace monitor_test
