#pragma once
// The command set against the simulated instrument in the same program: the real exchange, the
// in-process transport (which logs every command text sent) and the simulator's parameter set.
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/CmdSet.h"
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"
#include "params/Model.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class CmdLinkTest : public ::testing::Test {
protected:
    std::unique_ptr<Simulator> sim;
    InProcessTransport transport;

    void SetUp() override {
        Comm_ResetLink();
        sim = std::make_unique<Simulator>();
        sim->attach(&transport);
        // The simulated run moves only when a test says so: checks at its phase boundaries
        // cannot fall on either side by the wall time an exchange takes.
        SimUseTestClock(*sim);
        Comm_UseTransport(&transport);
        CommLink().Online = true;
        CommLink().NumChannels = 4;
        CommLink().HasCoDep = false;
        InitDefaults();
        ResetRunReadings();
    }
    void TearDown() override {
        Comm_UseTransport(nullptr);
        sim->detach();
        Comm_ResetLink();
    }
    SimParamSet& inst() { return SimParamsOf(*sim); }
    QStringList sent() const { return transport.sentCommands(); }
    void clearLog() { transport.clearLog(); }
    // Answers every command of the letter group with this reply.
    void answer(const QString& group, char letter, const QString& data) {
        sim->setHandler(group, [letter, data](const QString&) { return SimReply{letter, data}; });
    }
    void answer(const QString& group, std::function<SimReply(const QString&)> handler) {
        sim->setHandler(group, std::move(handler));
    }
};

// Command lists and texts compared as plain text, so a failure shows them readably.
inline std::string joined(const QStringList& l) { return l.join(QLatin1Char('|')).toStdString(); }
inline std::string str(const QString& s) { return s.toStdString(); }

inline QString pad16(const char* s) { return QString::fromLatin1(s).leftJustified(16, QLatin1Char(' ')); }
