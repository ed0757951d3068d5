// The process editor's batch transfers of a full parameter set against the simulated instrument
// (in a thread of its own) over TCP loopback, side by side in the same run with the command
// set's own read and write of the same groups without the window. Prints the median times and
// the exchange counts of each; asserts nothing.
#include "BenchSupport.h"
#include "editors/process/frmProcess.h"
#include "instrument/SimParams.h"
#include "instrument/SimParamsWholeSet.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "monitor/frmSplash.h"
#include "params/Database.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SocketControl.h"
#include "support/MainWindowHooks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 15;

struct Timed {
    std::vector<double> ms;
    int exchanges = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir programDir, workDir;
    if (!programDir.isValid() || !workDir.isValid()) return 1;
    SetProgramFolder(programDir.path());
    QDir::setCurrent(workDir.path());
    CreateBlankTemplate(programDir.filePath(BlankTemplateName()));
    ScriptedDialogs dialogs;  // a message box would otherwise wait for a user
    SplashWindow splash;      // the window's batches drive the real progress window
    RegisterProgressWindow(&splash);

    SimThread simThread;
    Simulator* sim = simThread.sim();
    quint16 port = 0;
    onSimThread(sim, [&] {
        sim->setCoDep(true);
        sim->setChannels(4);
        sim->listenTcp(0);
        port = sim->tcpPort();
    });
    SocketControl socket;
    Comm_SetSocketControl(&socket);
    CommType = 2;
    EAddress = QStringLiteral("127.0.0.1");
    EPort = QString::number(port);
    if (port == 0 || !Comm_Connect()) {
        std::fprintf(stderr, "bench_transfer: no connection to the simulated instrument\n");
        return 1;
    }
    auto logSize = [&] {
        int n = 0;
        onSimThread(sim, [&] {
            n = static_cast<int>(sim->commandLog().size());
            sim->clearLog();
        });
        return n;
    };

    frmProcess form;
    CurrentDbPath = workDir.filePath(QStringLiteral("Bench.mdb"));
    FillWholeParameterSet();
    DBSave(CurrentDbPath);

    Timed winDownGroups, bareDown, winDownAll, winUp, bareUp;
    int failures = 0;
    auto time = [&](Timed& into, const std::function<bool()>& run) {
        logSize();
        QElapsedTimer t;
        t.start();
        if (!run()) ++failures;
        into.ms.push_back(t.nsecsElapsed() / 1e6);
        into.exchanges = logSize();
    };
    for (int round = 0; round < kRounds; ++round) {
        // Writes: the window's ten group batches and the bare command set (in turn first, so
        // neither always runs after the other), then the window's whole download (groups,
        // sensor and source rewrite, read-back, backup and save).
        const auto windowDown = [&] {
            // As the Download button runs the groups: under the progress window.
            time(winDownGroups, [&] {
                Splash().setCaption(QStringLiteral("Write Instrument"));
                Splash().setValue(0);
                Splash().show();
                bool ok = true;
                for (int g = 0; g <= 9; ++g) ok = form.DownloadGroup(g) == 0 && ok;
                Splash().unload();
                return ok;
            });
        };
        const auto plainDown = [&] { time(bareDown, [] { return DownloadWholeSet().status == 0; }); };
        FillWholeParameterSet();
        if (round % 2) {
            windowDown();
            plainDown();
        } else {
            plainDown();
            windowDown();
        }
        time(winDownAll, [&] { return form.DownloadAll(); });
        // Reads into empty tables.
        const auto windowUp = [&] {
            ClearWholeParameterSet();
            time(winUp, [&] { return form.UploadAll(); });
        };
        const auto plainUp = [&] {
            ClearWholeParameterSet();
            time(bareUp, [] { return UploadWholeSet().status == 0; });
        };
        if (round % 2) {
            windowUp();
            plainUp();
        } else {
            plainUp();
            windowUp();
        }
    }

    // Each round runs the window and the command set back to back, so the ratio of a round is
    // taken under the same load; the median of those ratios is the figure.
    const auto pairedRatio = [](const Timed& a, const Timed& b) {
        std::vector<double> r;
        for (size_t i = 0; i < a.ms.size() && i < b.ms.size(); ++i) r.push_back(a.ms[i] / b.ms[i]);
        return median(r);
    };
    const auto line = [&](const char* what, const Timed& t, const Timed* base) {
        const double m = median(t.ms);
        std::printf("  %-40s %9d %9.1f %9.1f %9.1f", what, t.exchanges, m, *std::min_element(t.ms.begin(), t.ms.end()),
                    t.exchanges ? 1000 * m / t.exchanges : 0.0);
        if (base) std::printf(" %8.2f", pairedRatio(t, *base));
        std::printf("\n");
    };
    std::printf("bench_transfer: full parameter set over TCP loopback, %d rounds\n", kRounds);
    std::printf("  %-40s %9s %9s %9s %9s %8s\n", "transfer", "exchanges", "median ms", "best ms", "us/exch", "ratio");
    line("upload: window UploadAll", winUp, &bareUp);
    line("upload: command set alone", bareUp, nullptr);
    line("download: window DownloadGroup 0..9", winDownGroups, &bareDown);
    line("download: command set alone", bareDown, nullptr);
    line("download: window DownloadAll (all steps)", winDownAll, &bareDown);
    std::printf("  DownloadAll adds the sensor and source rewrite, the read-back of four groups, the backup and\n"
                "  the database save to the groups.\n");
    std::printf("  target: the window's batch within 1.2 x the command set alone: upload %.2f, download %.2f\n",
                pairedRatio(winUp, bareUp), pairedRatio(winDownGroups, bareDown));
    std::printf("  failed runs: %d; message boxes: %lld\n", failures, static_cast<long long>(dialogs.boxes.size()));
    for (const QString& t : dialogs.boxTexts()) std::printf("    box: %s\n", qPrintable(t));

    RegisterProgressWindow(nullptr);
    onSimThread(sim, [&] { sim->stopTcp(); });
    simThread.stop();
    Comm_SetSocketControl(nullptr);
    CloseParameterDatabase();
    return 0;
}
