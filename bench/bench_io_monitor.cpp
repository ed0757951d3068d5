// The digital I/O editor's live monitor ("View Status") against the simulated instrument over
// TCP on 127.0.0.1, four channels (16 pairs): the CPU time of the program's thread while the
// monitor runs, against a baseline that makes the same state queries on the same 100 ms timer
// with nothing else (no grid, no colours). Rounds alternate monitor and baseline; the figure is
// the median over rounds of the extra CPU, in percent of one core. Once with a live instrument
// that answers every query, once with a silent one that answers none (each query then waits out
// the reply time-out).
//
//   bench_bench_io_monitor [rounds]      (default 5; 1 for a short run)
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

constexpr double kTargetPercent = 5.0;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        runFor(10);
    }
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The simulated instrument on its own thread, so its work is not counted as the program's.
class SimThread {
public:
    SimThread() {
        thread_.start();
        context_.moveToThread(&thread_);
        run([this] {
            sim_ = new Simulator;
            sim_->setChannels(4);
            for (int n = 1; n <= 16; n += 3) SimParamsOf(*sim_).inputs[static_cast<size_t>(n)].state = 1;
            for (int n = 2; n <= 16; n += 5) SimParamsOf(*sim_).relays[static_cast<size_t>(n)].state = 1;
            sim_->listenTcp(0);
            port_ = sim_->tcpPort();
        });
    }
    ~SimThread() {
        run([this] { delete sim_; });
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return port_; }
    void setSilent(bool silent) {
        run([this, silent] {
            sim_->clearFaults();
            if (silent) sim_->addFault(SimFault::NoReply, -1, QStringLiteral("GC"));
        });
    }
    long queries() {
        long n = 0;
        run([&] { n = sim_->commandLog().filter(QStringLiteral("GC")).size(); });
        return n;
    }

private:
    void run(const std::function<void()>& f) { QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection); }
    QThread thread_;
    QObject context_;
    Simulator* sim_ = nullptr;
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

struct Figures {
    std::vector<double> monitor, baseline, extra;
    long monitorQueries = 0, baselineQueries = 0;
};

// Runs the event loop for `ms`, then measures (CPU of this thread in percent of one core since
// `cpu0`) and stops the work from inside the loop: a tick may be waiting for a reply, and the
// loop returns only once it has ended.
double measureThenStop(int ms, double cpu0, const QElapsedTimer& wall, const std::function<void()>& stop) {
    double percent = 0;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&] {
        const double cpu = threadCpuSeconds() - cpu0;
        percent = 100.0 * cpu / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
        stop();
        loop.quit();
    });
    loop.exec();
    return percent;
}

// One round: `ms` of the monitor, then `ms` of the baseline.
void round(SimThread& sim, int ms, Figures& out) {
    {
        frmIO form;
        form.Form_Load();
        form.show();
        const long q0 = sim.queries();
        QElapsedTimer wall;
        wall.start();
        const double c0 = threadCpuSeconds();
        form.chkMonitor->setChecked(true);
        // Closing ends the running tick after its current query.
        out.monitor.push_back(measureThenStop(ms, c0, wall, [&] { form.cmdCancel_Click(); }));
        out.monitorQueries += sim.queries() - q0;
        waitFor([&] { return !form.isVisible(); }, 5000);
    }
    Baseline base;
    const long q0 = sim.queries();
    QElapsedTimer wall;
    wall.start();
    const double c0 = threadCpuSeconds();
    base.start();
    out.baseline.push_back(measureThenStop(ms, c0, wall, [&] { base.stop(); }));
    out.baselineQueries += sim.queries() - q0;
    waitFor([&] { return !base.running(); }, 5000);
    out.extra.push_back(out.monitor.back() - out.baseline.back());
}

bool report(const char* label, const Figures& f, int ms) {
    const double extra = median(f.extra);
    const bool met = extra < kTargetPercent;
    std::printf("%s (%zu rounds of %d ms each way)\n", label, f.extra.size(), ms);
    std::printf("  state queries answered or sent: monitor %ld, baseline %ld\n", f.monitorQueries, f.baselineQueries);
    std::printf("  CPU of the program's thread, median: monitor %.2f %%, baseline %.2f %% of one core\n",
                median(f.monitor), median(f.baseline));
    std::printf("  extra CPU of the monitor besides the exchanges: %.2f %% of one core   (target < %.0f %%: %s)\n",
                extra, kTargetPercent, met ? "met" : "NOT met");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    SimThread sim;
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

    Figures live;
    constexpr int kLiveMs = 2000;
    for (int r = 0; r < rounds; ++r) round(sim, kLiveMs, live);

    // A silent instrument: every query waits out the 2 s reply time-out.
    sim.setSilent(true);
    Figures silent;
    constexpr int kSilentMs = 4500;
    for (int r = 0; r < std::max(1, rounds / 2); ++r) round(sim, kSilentMs, silent);
    sim.setSilent(false);

    const bool a = report("Live instrument (every query answered)", live, kLiveMs);
    const bool b = report("Silent instrument (no query answered)", silent, kSilentMs);
    Comm_SetSocketControl(nullptr);
    std::printf("all targets %s\n", a && b ? "met" : "NOT met");
    return 0;  // a benchmark reports; it does not fail the build
}
