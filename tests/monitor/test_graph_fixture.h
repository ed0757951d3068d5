#pragma once
// Shared set-up of the live graph, data log and sensor window tests: a fresh per-user store, a
// clock the test moves, the four charts in a shown offscreen window, the readings at zero, and
// (for the runs) an in-process simulated instrument with a process that deposits on three outputs.
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "platform/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace graph_test {

// Runs events until cond holds or timeoutMs pass; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Where the tests leave pictures for a person to look at.
inline QString ArtefactDir() {
    const QString dir = QDir(QStringLiteral(KDX_PROGRAM_DIR)).absoluteFilePath(QStringLiteral("../artefacts"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

// The line colours of series 1 to 4 of every chart.
inline const QColor kTraceColours[4] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(128, 128, 255),
                                        QColor(255, 0, 0)};

// Pixels of an image near a colour.
inline int PixelsNear(const QImage& img, const QColor& c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

inline void SetReadings(int i, double rate, double dev, double thick, double power) {
    Readings.OutRate[static_cast<size_t>(i)] = rate;
    Readings.OutDev[static_cast<size_t>(i)] = dev;
    Readings.OutThick[static_cast<size_t>(i)] = thick;
    Readings.OutPower[static_cast<size_t>(i)] = power;
}

inline void SetSensor(int i, double rate, double thick, double freq) {
    Readings.SensRate[static_cast<size_t>(i)] = rate;
    Readings.SensThick[static_cast<size_t>(i)] = thick;
    Readings.SensFreq[static_cast<size_t>(i)] = freq;
}

class ClockedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(configDir.isValid());
        ASSERT_TRUE(workDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
        now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
        SetClockSource([this] { return now; });
        ResetRunReadings();
    }
    void TearDown() override {
        SetClockSource({});
        ResetRunReadings();
    }
    void advance(double seconds) { now = now.addMSecs(std::llround(seconds * 1000)); }
    void setTime(const QTime& t) { now = QDateTime(now.date(), t); }

    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QDateTime now;
    ScriptedDialogs dialogs;
};

// The charts in a shown window, restarted as at the start of a run.
class GraphTest : public ClockedTest {
protected:
    void SetUp() override {
        ClockedTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(720, 440);
        CreateGraphs(host.get());
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(GraphArea());
        host->show();
        ResetLiveGraphs();
        SetDisplay(0);
        restart();
    }
    void TearDown() override {
        host.reset();
        SetDisplay(0);
        ClockedTest::TearDown();
    }
    // A graph restart as the polling loop makes it on entering a running phase.
    void restart() {
        InitGraph(Readings);
        LiveGraph.GraphStartTime = TimeOfDay();
    }
    // One running poll: time passes, the sample is stored and the previous one plotted.
    void poll(double seconds = 0.5) {
        advance(seconds);
        UpdateGraph(Readings);
        AdvanceSampleIdx();
    }
    std::vector<double> chartTimes(int n) {
        std::vector<double> xs;
        for (int p = 0; p < Graphs(n).PointCount(1); ++p) xs.push_back(Graphs(n).X(p));
        return xs;
    }

    std::unique_ptr<QWidget> host;
};

// An in-process simulated instrument on the link; process 1 deposits on outputs 1 to 3 at 2.0,
// 4.0 and 6.0 A/s (one co-deposition group); output 4 stays inactive.
class SimulatedInstrument {
public:
    SimulatedInstrument() {
        sim.attach(&transport);
        Comm_UseTransport(&transport);
        SimParamSet& p = SimParamsOf(sim);
        p.processes[1].items[2] = 1;
        p.processes[1].items[3] = 1;
        p.processes[1].items[4] = 3;
        for (int slot = 1; slot <= 3; ++slot) {
            auto& l = p.layers[static_cast<size_t>(slot)];
            l[1] = 20.0 * slot;         // rate set point, tenths of A/s
            l[2] = 900000;              // final thickness, thousandths of kA: never reached here
            l[6] = slot;                // output
            l[22] = -1;
            l[23] = slot < 3 ? slot + 1 : -1;   // co-deposition chain
            l[24] = 0;
        }
    }
    ~SimulatedInstrument() {
        Comm_UseTransport(nullptr);
        sim.detach();
        Comm_ResetLink();
    }
    InProcessTransport transport;
    Simulator sim;
};

}  // namespace graph_test
