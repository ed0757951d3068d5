#pragma once
// The main window with the real process editor, its instrument's line cut in the middle of the
// editor's upload: the TCP peer gone, the pseudo-terminal hung up, or a TCP peer that stays
// connected and falls silent. The line stays cut until instrumentBack().
#include "EditorWindowFixture.h"

#include <QFile>
#include <QTimer>

#include <string>

namespace monitor_test {

enum class CutLine { Tcp, Pty, SilentTcp };

inline std::string CutLineName(const ::testing::TestParamInfo<CutLine>& info) {
    return info.param == CutLine::Tcp ? "Tcp" : info.param == CutLine::Pty ? "Pty" : "SilentTcp";
}

class EditorLineCutTest : public EditorWindowTest, public ::testing::WithParamInterface<CutLine> {
protected:
    using Line = CutLine;

    frmMain& startOnLine() { return EditorWindowTest::startOnLine(GetParam() == Line::Pty ? InstrumentLine::Pty : InstrumentLine::Tcp); }

    // The line is cut in place of the answer to the 40th command after the first "XSTART".
    void cutInsideTheUpload() {
        QObject::connect(&sim, &Simulator::commandReceived, &sim, [this](const QString& c) {
            if (c == QLatin1String("XSTART") && sinceStart_ < 0) sinceStart_ = 0;
            if (sinceStart_ < 0 || ++sinceStart_ != 41) return;
            cutAfter_ = c;
            if (GetParam() == Line::SilentTcp) {
                sim.addFault(SimFault::NoReply, -1);   // from this very command on
                return;
            }
            sim.addFault(SimFault::NoReply, 1, c);   // applies to this very command
            QTimer::singleShot(0, &sim, [this] {
                if (GetParam() == Line::Tcp) {
                    port_ = sim.tcpPort();
                    sim.stopTcp();
                } else {
                    // The terminal goes with the instrument: its name leads nowhere (the system
                    // may give the terminal's number to another one meanwhile).
                    ptyPath_ = sim.ptyPath();
                    sim.hangUp();
                    QFile::remove(ptyPath_);
                }
            });
        });
    }
    void instrumentBack() {
        switch (GetParam()) {
        case Line::Tcp: ASSERT_TRUE(sim.listenTcp(port_)); break;
        case Line::Pty: ASSERT_FALSE(sim.openPty(ptyPath_).isEmpty()); break;
        case Line::SilentTcp: sim.clearFaults(); break;
        }
    }

    // The command whose answer the cut took.
    QString cutAfter_;

private:
    int sinceStart_ = -1;
    quint16 port_ = 0;
    QString ptyPath_;
};

}  // namespace monitor_test
