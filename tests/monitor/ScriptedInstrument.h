#pragma once
// An in-process simulated instrument whose run-time answers the test sets field by field: the
// "V" run status, the "K1"/"K2" readings and the "C" process names. Every other command goes to
// the simulator's own handlers. The link is pointed at it for the test's lifetime.
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <set>

namespace monitor_test {

// The link on line with an identified four-channel instrument, the last exchange good.
inline void PutLinkOnLine() {
    CommLink().Online = true;
    CommLink().InstrumentID = QStringLiteral("KDX740  6.43");
    CommLink().NumChannels = 4;
}

class ScriptedInstrument {
public:
    ScriptedInstrument() {
        sim.attach(&transport);
        Comm_UseTransport(&transport);
        sim.setHandler(QStringLiteral("V"), [this](const QString&) {
            return SimReply{'A', QStringLiteral("%1 %2 %3 %4").arg(phase).arg(runTime).arg(process).arg(layer)};
        });
        sim.setHandler(QStringLiteral("K"), [this](const QString& c) {
            return SimReply{'A', c.startsWith(QLatin1String("K1")) ? k1() : k2()};
        });
        sim.setHandler(QStringLiteral("C"), [this](const QString& c) {
            // "C<n>? 1": the name of process n; others answer with 0.
            const int q = c.indexOf(QLatin1Char('?'));
            const int n = c.mid(1, q - 1).toInt();
            if (badNames.count(n)) return SimReply{'D', QString()};
            if (c.endsWith(QLatin1String("? 1"))) return SimReply{'A', QStringLiteral("Recipe %1").arg(n)};
            if (c.endsWith(QLatin1String("? 2"))) return SimReply{'A', QString::number(layersOf ? layersOf(n) : 0)};
            return SimReply{'A', QStringLiteral("0")};
        });
        for (const char* g : {"T", "U", "S"})
            sim.setHandler(QString::fromLatin1(g), [](const QString&) { return SimReply{'A', QString()}; });
    }
    ~ScriptedInstrument() {
        Comm_UseTransport(nullptr);
        sim.detach();
    }

    QString k1() const {
        QStringList f{QStringLiteral("0")};
        for (int i = 0; i < 4; ++i)
            f << QString::number(rate[i]) << QString::number(dev[i]) << QString::number(thick[i])
              << QString::number(power[i]);
        return f.join(QLatin1Char(' '));
    }
    QString k2() const {
        QStringList f{QStringLiteral("0")};
        for (int i = 0; i < 4; ++i)
            f << QString::number(sensRate[i]) << QString::number(sensThick[i]) << QString::number(sensFreq[i]);
        return f.join(QLatin1Char(' '));
    }

    // Commands received since the last clear, in order.
    QStringList log() const { return sim.commandLog(); }
    void clearLog() { sim.clearLog(); }

    Simulator sim;
    InProcessTransport transport;
    int phase = 0;
    double runTime = 0;
    int process = 1;
    int layer = 1;
    std::array<double, 4> rate{}, dev{}, thick{}, power{};
    std::array<double, 4> sensRate{}, sensThick{}, sensFreq{};
    std::set<int> badNames;                 // processes whose name query fails
    std::function<int(int)> layersOf;       // Number_Layers answered for "C<n>? 2"
};

}  // namespace monitor_test
