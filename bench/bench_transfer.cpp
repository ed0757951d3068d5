// The process editor's batch transfers of a full parameter set against the simulated instrument
// (in a thread of its own) over TCP loopback, side by side in the same run with the command
// set's own read and write of the same groups without the window, the two taking turns round by
// round. Prints the paired figures, the exchange counts and a verdict per target.
//
//   bench_bench_transfer [--smoke]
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
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int rounds = smoke ? 2 : 15;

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
    CommSettings.CommType = 2;
    CommSettings.EAddress = QStringLiteral("127.0.0.1");
    CommSettings.EPort = QString::number(port);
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

    int failures = 0;
    // The exchanges the instrument saw since the last call.
    std::map<std::string, int> exchanges;
    const auto counted = [&](const char* what, const std::function<bool()>& run) {
        return [&, what, run] {
            logSize();
            if (!run()) ++failures;
            exchanges[what] = logSize();
        };
    };
    // As the Download button runs the groups: under the progress window.
    const auto windowDown = counted("window groups", [&] {
        Splash().setCaption(QStringLiteral("Write Instrument"));
        Splash().setValue(0);
        Splash().show();
        bool ok = true;
        for (int g = 0; g <= 9; ++g) ok = form.DownloadGroup(g) == 0 && ok;
        Splash().unload();
        return ok;
    });
    const auto bareDown = counted("bare write", [] { return DownloadWholeSet().status == 0; });
    const auto windowAll = counted("window all", [&] { return form.DownloadAll(); });
    const auto windowUp = counted("window read", [&] { return form.UploadAll(); });
    const auto bareUp = counted("bare read", [] { return UploadWholeSet().status == 0; });

    bench::Paired down, downAll, up;
    for (int round = 0; round < rounds; ++round) {
        // Writes: the window's ten group batches beside the bare command set, then the window's
        // whole download (groups, sensor and source rewrite, read-back, backup and save) beside
        // the bare command set once more.
        FillWholeParameterSet();
        down.round(windowDown, bareDown);
        downAll.round(windowAll, bareDown);
        // Reads into empty tables; the clearing is not timed.
        double p = 0, b = 0;
        const bool windowFirst = up.programFirst();
        for (int side = 0; side < 2; ++side) {
            ClearWholeParameterSet();
            if ((side == 0) == windowFirst) p = bench::TimeMs(windowUp);
            else b = bench::TimeMs(bareUp);
        }
        up.add(p, b);
    }

    std::printf("bench_transfer: full parameter set over TCP loopback%s\n", smoke ? " (short form)" : "");
    std::printf("  exchanges: window read %d, bare read %d, window groups %d, bare write %d, window DownloadAll %d\n",
                exchanges["window read"], exchanges["bare read"], exchanges["window groups"], exchanges["bare write"],
                exchanges["window all"]);
    bench::PrintPaired("upload: window UploadAll / command set alone", up);
    bench::PrintPaired("download: window DownloadGroup 0..9 / command set", down);
    bench::PrintPaired("download: window DownloadAll / command set", downAll);
    std::printf("  DownloadAll adds the sensor and source rewrite, the read-back of four groups, the backup and\n"
                "  the database save to the groups.\n");
    std::printf("  The window's batches carry exchanges the command set alone does not: a \"XSTART\"/\"XSTOP\" pair\n"
                "  per group and, before the relays, the pin clearing (see the exchange counts above).\n");
    // A batch that stopped early (a refused value, a failed exchange) is quicker than the whole
    // work: with any failed run a ratio proves nothing, and no target counts as met.
    const double failed = failures > 0 ? std::numeric_limits<double>::infinity() : 0;
    if (failures > 0) std::printf("  %d runs failed: the targets below are not met whatever the ratios\n", failures);
    bench::Target("upload: window within 1.1 x the command set alone", up.ratio() + failed, 1.1);
    bench::Target("download: window within 1.1 x the command set alone", down.ratio() + failed, 1.1);
    std::printf("  failed runs: %d; message boxes: %lld\n", failures, static_cast<long long>(dialogs.boxes.size()));
    for (const QString& t : dialogs.boxTexts()) std::printf("    box: %s\n", qPrintable(t));

    RegisterProgressWindow(nullptr);
    onSimThread(sim, [&] { sim->stopTcp(); });
    simThread.stop();
    Comm_SetSocketControl(nullptr);
    CloseParameterDatabase();
    return 0;
}
