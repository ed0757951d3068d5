// The main window polling the simulated instrument over TCP on 127.0.0.1 for a while (seconds as
// the first argument, default 60; the first half with the instrument stopped, the second during a
// deposition): CPU time of the program (the user-interface thread) and of the simulator (its own
// thread) side by side, and the CPU time one tick takes apart from waiting. Each half is measured
// in windows of a few seconds; the verdict comes from the median window. Each window of the
// program is paired with one of the bare exchanges of a tick ("V", "K2", "K1" on the same period,
// nothing shown), so that the CPU of the program's own work stands apart from that of the link.
// The data log is on as an operator runs it: a row appended and flushed every second of a run.
//
//   bench_bench_poll [--smoke] [seconds]
#include "BenchSupport.h"
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "monitor/frmMain.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void noExit(int) {}

// Runs the event loop (sleeping between events) until cond holds or timeoutMs pass.
bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    if (cond()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (cond()) loop.quit();
    });
    check.start(50);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return cond();
}

// Runs the event loop for ms milliseconds.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulated instrument on its own thread, so that its CPU time is counted apart.
class PolledSim {
public:
    PolledSim() {
        Simulator* sim = thread_.sim();
        onSimThread(sim, [this, sim] {
            // Process 1: one layer on output 1 at 5.0 A/s that deposits until stopped.
            SimParamSet& p = SimParamsOf(*sim);
            p.processes[1].items[2] = 1;
            p.processes[1].items[3] = 1;
            p.processes[1].items[4] = 1;
            p.layers[1][1] = 50;
            p.layers[1][24] = 0;
            sim->listenTcp(0);
            port_ = sim->tcpPort();
            QObject::connect(sim, &Simulator::commandReceived, sim, [this](const QString& c) {
                if (c == QLatin1String("K1")) ++polls_;
            });
        });
    }
    quint16 port() const { return port_; }
    double cpuSeconds() {
        double s = 0;
        onSimThread(thread_.sim(), [&] { s = bench::ThreadCpuSeconds(); });
        return s;
    }
    long polls() {
        long n = 0;
        onSimThread(thread_.sim(), [&] { n = polls_; });
        return n;
    }

private:
    SimThread thread_;
    quint16 port_ = 0;
    long polls_ = 0;   // touched on the simulator's thread only
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    const bool smoke = bench::SmokeRun(argc, argv);
    const double seconds = smoke ? 2.0 : std::max(2.0, bench::NumberArgument(argc, argv, 60.0));
    const int windowMs = smoke ? 1000 : 5000;

    QTemporaryDir programDir;
    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    // The data log: appended to, a row at most every second, the whole run.
    const QString logPath = workDir.filePath(QStringLiteral("KDX740.txt"));
    QFile(logPath).open(QIODevice::WriteOnly);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
    SetProgramFolder(programDir.path());
    SetProgramExit(&noExit);

    PolledSim sim;
    {
        QFile ini(programDir.filePath(QStringLiteral("KDX740 Comm.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n"
                                 "[DataLog]\r\nFile=%2\r\nType=2\r\nStart=0\r\nEnd=0\r\nInterval=1\r\n")
                      .arg(sim.port())
                      .arg(logPath)
                      .toUtf8());
    }

    auto* w = new frmMain;
    // Measure each tick: take the window's own timer connection and call the tick from a wrapper.
    std::vector<double> tickCpu, tickWall;
    bool measuring = false;
    QObject::disconnect(w->tmrUpdate, &QTimer::timeout, w, &frmMain::tmrUpdate_Timer);
    QObject::connect(w->tmrUpdate, &QTimer::timeout, w, [&] {
        const double c0 = bench::ThreadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        w->tmrUpdate_Timer();
        if (measuring) {
            tickCpu.push_back(bench::ThreadCpuSeconds() - c0);
            tickWall.push_back(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        }
    });
    w->show();
    if (!waitFor([&] { return Comm_IsOnline() && w->Phase() == 0; }, 20000)) {
        std::printf("the program did not come on line (caption \"%s\")\n", qPrintable(w->windowTitle()));
        return 1;
    }
    // Let the first selection tick after the process list pass.
    runFor(smoke ? 600 : 1500);

    // One measuring window: CPU of the program's thread and of the simulator's, and per tick.
    struct Window {
        double elapsed = 0, progCpu = 0, simCpu = 0, procCpu = 0;
        long polls = 0;
    };
    auto window = [&](int ms) {
        Window f;
        const double progCpu0 = bench::ThreadCpuSeconds();
        const double procCpu0 = processCpuSeconds();
        const double simCpu0 = sim.cpuSeconds();
        const long polls0 = sim.polls();
        QElapsedTimer wall;
        wall.start();
        runFor(ms);
        f.elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        f.progCpu = bench::ThreadCpuSeconds() - progCpu0;
        f.simCpu = sim.cpuSeconds() - simCpu0;
        f.procCpu = processCpuSeconds() - procCpu0;
        f.polls = sim.polls() - polls0;
        return f;
    };
    // The bare exchanges of a tick on the polling period, in place of the program's polling.
    QTimer bare;
    bool bareBusy = false;
    QObject::connect(&bare, &QTimer::timeout, [&] {
        if (bareBusy) return;
        bareBusy = true;
        GetRunStatus();
        GetSensorReadings();
        GetOutputReadings();
        bareBusy = false;
    });
    auto bareWindow = [&](int ms) {
        w->tmrUpdate->stop();
        bare.setInterval(w->tmrUpdate->interval());
        bare.start();
        const Window f = window(ms);
        bare.stop();
        w->tmrUpdate->start();
        return 100.0 * f.progCpu / f.elapsed;
    };
    auto measure = [&](const char* label, int ms, const char* target, double limitPercent) {
        tickCpu.clear();
        tickWall.clear();
        std::vector<double> prog, simulator, process, period;
        bench::Paired vsBare;
        for (int done = 0; done < ms; done += windowMs) {
            const int len = std::min(windowMs, ms - done);
            const bool programFirst = vsBare.programFirst();
            const double bareFirst = programFirst ? 0 : bareWindow(len);
            measuring = true;
            const Window f = window(len);
            measuring = false;
            const double bareCpu = programFirst ? bareWindow(len) : bareFirst;
            prog.push_back(100.0 * f.progCpu / f.elapsed);
            simulator.push_back(100.0 * f.simCpu / f.elapsed);
            process.push_back(100.0 * f.procCpu / f.elapsed);
            if (f.polls > 0) period.push_back(f.elapsed * 1000.0 / static_cast<double>(f.polls));
            vsBare.add(prog.back(), bareCpu);
        }
        double cpuSum = 0, wallSum = 0;
        for (double v : tickCpu) cpuSum += v;
        for (double v : tickWall) wallSum += v;
        const double n = std::max<double>(1.0, static_cast<double>(tickCpu.size()));

        std::printf("%s, %zu windows of up to %.1f s (phase at the end: %d)\n", label, prog.size(), windowMs / 1000.0,
                    w->Phase());
        std::printf("  ticks: %zu, mean poll period (K1) %.1f ms\n", tickCpu.size(), bench::Median(period));
        std::printf("  CPU  simulator (thread):  %5.2f %% of one core (median window)\n", bench::Median(simulator));
        std::printf("  CPU  whole process:       %5.2f %% of one core (median window)\n", bench::Median(process));
        std::printf("  one tick apart from waiting (CPU): mean %.1f us, median %.1f us, p95 %.1f us, max %.1f us\n",
                    1e6 * cpuSum / n, 1e6 * bench::Quantile(tickCpu, 0.5), 1e6 * bench::Quantile(tickCpu, 0.95),
                    1e6 * bench::Quantile(tickCpu, 1.0));
        std::printf("  one tick wall time incl. reply waits: mean %.2f ms\n", 1e3 * wallSum / n);
        std::printf("  paired with the bare exchanges of a tick: program %.3f %%, bare exchanges %.3f %%, the program's "
                    "own work %.3f %% of one core (medians)\n",
                    vsBare.programMs(), vsBare.baselineMs(), vsBare.difference());
        bench::Target(target, bench::MedianEstimate(prog), limitPercent, " %");
    };

    const int half = static_cast<int>(seconds * 500);
    std::printf("polling the simulated instrument over TCP 127.0.0.1 for %.0f s (and as long again for the bare "
                "exchanges)%s\n",
                seconds, smoke ? " (short form)" : "");
    // Lines of the data log so far (start blocks, rows, end blocks).
    const auto logLines = [&] {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly)) return qsizetype(-1);
        return f.readAll().count('\n');
    };
    bench::PrintLoadAverage("at the start");
    measure("instrument stopped", half, "polling stopped: program (UI thread) CPU, median window", 0.5);
    // Then a deposition that runs on: readings move, graphs take a sample at every poll.
    w->cmdStart->click();
    if (!waitFor([&] { return w->Phase() == 13; }, 10000)) std::printf("the simulated run did not reach Deposit\n");
    const qsizetype linesBefore = logLines();
    measure("deposition running, data log on", half, "polling in a run, data log on: program (UI thread) CPU, median window", 1.0);
    std::printf("  data log: %lld lines written during the run (a row every second: about %.0f)\n",
                static_cast<long long>(logLines() - linesBefore), half / 1000.0);
    bench::PrintLoadAverage("at the end");

    w->tmrUpdate->stop();
    delete w;
    return 0;
}
