// The digital I/O editor's live monitor ("View Status") against the simulated instrument over
// TCP on 127.0.0.1, four channels (16 pairs): the CPU time of the program's thread while the
// monitor runs, against a baseline that makes the same state queries on the same 100 ms timer
// with nothing else (no grid, no colours). Rounds alternate monitor and baseline; the figure is
// the median over rounds of the paired ratio of the two CPU figures, judged with its interval
// (six rounds are the fewest that give one at 95 %: their whole range). Once with a live
// instrument that answers every query, once with a silent one that answers none (each query then
// waits out the reply time-out), as many rounds each.
//
//   bench_bench_io_monitor [--smoke] [rounds]      (default 6)
#include "BenchSupport.h"
#include "editors/grid/ParamGrid.h"
#include "editors/setup/IoPairs.h"
#include "editors/setup/frmIO.h"
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/CmdIO.h"
#include "link/Comm.h"
#include "platform/AppInfo.h"
#include "platform/SocketControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The monitor's CPU against that of its bare state queries (median of the rounds' paired ratios).
constexpr double kTargetRatio = 1.5;

// The simulated instrument on its own thread, so its work is not counted as the program's: four
// channels, some inputs and relays switched on.
class MonitoredSim {
public:
    MonitoredSim() {
        Simulator* s = thread_.sim();
        onSimThread(s, [this, s] {
            s->setChannels(4);
            for (int n = 1; n <= 16; n += 3) SimParamsOf(*s).inputs[static_cast<size_t>(n)].state = 1;
            for (int n = 2; n <= 16; n += 5) SimParamsOf(*s).relays[static_cast<size_t>(n)].state = 1;
            s->listenTcp(0);
            port_ = s->tcpPort();
        });
    }
    quint16 port() const { return port_; }
    void setSilent(bool silent) {
        Simulator* s = thread_.sim();
        onSimThread(s, [s, silent] {
            s->clearFaults();
            if (silent) s->addFault(SimFault::NoReply, -1, QStringLiteral("GC"));
        });
    }
    long queries() {
        long n = 0;
        Simulator* s = thread_.sim();
        onSimThread(s, [&n, s] { n = s->commandLog().filter(QStringLiteral("GC")).size(); });
        return n;
    }

private:
    SimThread thread_;
    quint16 port_ = 0;
};

// The same queries on the same timer, nothing else; a tick that finds one running is skipped.
class Baseline {
public:
    Baseline() {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        stop_ = false;
        timer_.start();
    }
    void stop() {
        timer_.stop();
        stop_ = true;
    }
    bool running() const { return running_; }

private:
    void tick() {
        if (running_) return;
        running_ = true;
        const int pairs = IoPairCount();
        for (int n = 1; n <= pairs && !stop_; ++n) {
            int16_t input = 0, relay = 0;
            ReadIOState(n, input, relay);
        }
        running_ = false;
    }
    QTimer timer_;
    bool running_ = false;
    bool stop_ = false;
};

// CPU in percent of one core, monitor against baseline, paired round by round.
struct Figures {
    bench::Paired cpu;
    long monitorQueries = 0, baselineQueries = 0;
};

// Runs the event loop for `ms`, then measures (CPU of this thread in percent of one core since
// `cpu0`) and stops the work from inside the loop: a tick may be waiting for a reply, and the
// loop returns only once it has ended.
double measureThenStop(int ms, double cpu0, const QElapsedTimer& wall, const std::function<void()>& stop) {
    double percent = 0;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&] {
        const double cpu = bench::ThreadCpuSeconds() - cpu0;
        percent = 100.0 * cpu / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
        stop();
        loop.quit();
    });
    loop.exec();
    return percent;
}

// `ms` of the monitor: the CPU in percent of one core.
double monitorRun(MonitoredSim& sim, int ms, Figures& out) {
    frmIO form;
    form.Form_Load();
    form.show();
    const long q0 = sim.queries();
    QElapsedTimer wall;
    wall.start();
    const double c0 = bench::ThreadCpuSeconds();
    form.chkMonitor->setChecked(true);
    // Closing ends the running tick after its current query.
    const double percent = measureThenStop(ms, c0, wall, [&] { form.cmdCancel_Click(); });
    out.monitorQueries += sim.queries() - q0;
    bench::WaitFor([&] { return !form.isVisible(); }, 5000);
    return percent;
}

// `ms` of the baseline.
double baselineRun(MonitoredSim& sim, int ms, Figures& out) {
    Baseline base;
    const long q0 = sim.queries();
    QElapsedTimer wall;
    wall.start();
    const double c0 = bench::ThreadCpuSeconds();
    base.start();
    const double percent = measureThenStop(ms, c0, wall, [&] { base.stop(); });
    out.baselineQueries += sim.queries() - q0;
    bench::WaitFor([&] { return !base.running(); }, 5000);
    return percent;
}

// One round: monitor and baseline, the one first in even rounds and the other in odd ones.
void round(MonitoredSim& sim, int ms, Figures& out) {
    if (out.cpu.programFirst()) {
        const double m = monitorRun(sim, ms, out);
        out.cpu.add(m, baselineRun(sim, ms, out));
    } else {
        const double b = baselineRun(sim, ms, out);
        out.cpu.add(monitorRun(sim, ms, out), b);
    }
}

bench::Verdict report(const char* label, const char* target, const Figures& f, int ms) {
    std::printf("%s (%zu rounds of %d ms each way)\n", label, f.cpu.rounds(), ms);
    std::printf("  state queries answered or sent: monitor %ld, baseline %ld\n", f.monitorQueries, f.baselineQueries);
    std::printf("  CPU of the program's thread, median: monitor %.2f %%, baseline %.2f %% of one core\n",
                f.cpu.programMs(), f.cpu.baselineMs());
    std::printf("  extra CPU of the monitor besides the exchanges (paired difference): %.2f %% of one core\n",
                f.cpu.difference());
    return bench::Target(target, f.cpu.ratioEstimate(), kTargetRatio);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int rounds = smoke ? 1 : std::max(1, static_cast<int>(bench::NumberArgument(argc, argv, 6)));

    MonitoredSim sim;
    SocketControl socket;
    Comm_SetSocketControl(&socket);
    CommSettings.CommType = 2;
    CommSettings.CheckSum = 1;
    CommSettings.EAddress = QStringLiteral("127.0.0.1");
    CommSettings.EPort = QString::number(sim.port());
    if (!Comm_Connect()) {
        std::printf("the program did not come on line\n");
        return 1;
    }

    bench::PrintLoadAverage("at the start");
    Figures live;
    const int kLiveMs = smoke ? 300 : 2000;
    for (int r = 0; r < rounds; ++r) round(sim, kLiveMs, live);

    // A silent instrument: every query waits out the 2 s reply time-out.
    sim.setSilent(true);
    Figures silent;
    const int kSilentMs = smoke ? 2500 : 4500;
    for (int r = 0; r < rounds; ++r) round(sim, kSilentMs, silent);
    sim.setSilent(false);

    bench::PrintLoadAverage("at the end");
    const bench::Verdict a = report("Live instrument (every query answered)",
                                    "live: monitor within 1.5 x its bare state queries (paired ratio)", live, kLiveMs);
    const bench::Verdict b = report("Silent instrument (no query answered)",
                                    "silent: monitor within 1.5 x its bare state queries (paired ratio)", silent, kSilentMs);
    Comm_SetSocketControl(nullptr);
    const bench::Verdict worst = std::max(a, b);
    if (worst == bench::Verdict::Met) std::printf("all targets met\n");
    else std::printf("not all targets met (the worst: %s)\n", bench::VerdictText(worst));
    return 0;  // a benchmark reports; it does not fail the build
}
