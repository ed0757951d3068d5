// The process editor's batch transfers of a full parameter set against the simulated instrument
// (in a thread of its own) over TCP loopback, side by side in the same run with the command set
// sending the same exchanges without the window (each group between its own "XSTART" and
// "XSTOP", the pin clearing before the relays), the two taking turns round by round; and the
// Download button's whole path (DownloadAll: the groups, the sensor and source rewrite, the
// read-back and the database save) beside the command set sending its exchanges followed by the
// same save. The exchanges of either side are compared once; a side that sent others proves
// nothing. Prints the paired figures, the exchange counts and a verdict per target.
//
//   bench_bench_transfer [--smoke]
#include "BenchSupport.h"
#include "editors/process/frmProcess.h"
#include "instrument/SimParams.h"
#include "instrument/SimParamsWholeSet.h"
#include "instrument/Simulator.h"
#include "link/CmdFilm.h"
#include "link/CmdIO.h"
#include "link/CmdProcess.h"
#include "link/CmdSystem.h"
#include "link/Comm.h"
#include "monitor/frmSplash.h"
#include "params/Database.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SocketControl.h"
#include "support/FileHelpers.h"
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

namespace {

// The command set alone, sending what the window's batches send. Each call returns the first
// failed status (0 when every exchange succeeded).
struct CommandSet {
    int16_t status = 0;
    void operator()(int16_t r) {
        if (status == 0) status = r;
    }
    void batch(const std::function<void()>& items) {
        (*this)(Comm_SendCommandStatus(QStringLiteral("XSTART")));
        items();
        (*this)(Comm_SendCommandStatus(QStringLiteral("XSTOP")));
    }
    static int16_t Comm_SendCommandStatus(const QString& text) {
        Comm_SendCommand(text);
        return Comm_GetStatus();
    }
};

int channels() { return Comm_GetChannels(); }

// Groups 0..9 written, one batch each.
int16_t commandSetDownloadGroups() {
    CommandSet run;
    const int ch = channels();
    run.batch([&] {
        for (int p = 1; p <= NUM_PROCESSES; ++p) {
            run(WriteProcess(p, 0));
            const ProcessRecord& pr = ProcessList[static_cast<size_t>(p)];
            LayerChainCursor chain(pr.First_Layer, pr.Number_Act_Layers, LayerPool, LayerChainCursor::Order::CoDepFirst);
            ChainStep step;
            while (chain.next(step)) run(WriteLayer(step.slot, 0));
        }
    });
    run.batch([] {});
    run.batch([&] {
        for (int n = 1; n <= NUM_FILMS; ++n) run(WriteFilm(n, 0));
    });
    run.batch([&] {
        for (int n = 1; n <= NUM_MATERIALS; ++n) run(WriteMaterial(n, 0));
    });
    run.batch([&] {
        for (int j = 1; j <= 4 * ch; ++j) FreeIOPins(j);
        for (int n = 1; n <= 4 * ch; ++n) run(WriteRelay(n, 0, RelayList));
    });
    run.batch([&] {
        for (int n = 1; n <= 4 * ch; ++n) run(WriteInput(n, 0, InputList));
    });
    run.batch([&] {
        for (int n = 1; n <= ch; ++n) {
            run(WriteSensor(n, 0, SensorList));
            run(WriteSensorInputs(n, SensorList));
            run(WriteSensorRelays(n, SensorList));
        }
    });
    run.batch([&] {
        for (int n = 1; n <= ch; ++n) {
            run(WriteSource(n, 0, SourceList));
            run(WriteSourceInputs(n, SourceList));
            run(WriteSourceRelays(n, SourceList));
        }
    });
    run.batch([&] {
        for (int n = 1; n <= NUM_LOGIC; ++n) run(static_cast<int16_t>(WriteLogic(n, LogicList)));
    });
    run.batch([&] { run(WriteSystem(0)); });
    return run.status;
}

// Upload groups g, one batch each.
int16_t commandSetUploadGroups(std::initializer_list<int> groups) {
    CommandSet run;
    const int ch = channels();
    for (const int g : groups) {
        run.batch([&] {
            switch (g) {
            case 0:
                for (int p = 1; p <= NUM_PROCESSES; ++p) {
                    run(ReadProcess(p, 0));
                    LayerChainCursor chain(ProcessList[static_cast<size_t>(p)].First_Layer, NUM_LAYERS, LayerPool,
                                           LayerChainCursor::Order::CoDepFirst);
                    ChainStep step;
                    while (chain.next(step)) run(ReadLayer(step.slot, 0));
                }
                break;
            case 2:
                for (int n = 1; n <= NUM_FILMS; ++n) run(ReadFilm(n, 0));
                break;
            case 3:
                for (int n = 1; n <= NUM_MATERIALS; ++n) run(ReadMaterial(n, 0));
                break;
            case 4:
                for (int n = 1; n <= 4 * ch; ++n) run(ReadRelay(n, 0, RelayList));
                break;
            case 5:
                for (int n = 1; n <= 4 * ch; ++n) run(ReadInput(n, 0, InputList));
                break;
            case 6:
                for (int n = 1; n <= ch; ++n) {
                    run(ReadSensor(n, 0, SensorList));
                    run(ReadSensorInputs(n, SensorList));
                    run(ReadSensorRelays(n, SensorList));
                }
                break;
            case 7:
                for (int n = 1; n <= ch; ++n) {
                    run(ReadSource(n, 0, SourceList));
                    run(ReadSourceInputs(n, SourceList));
                    run(ReadSourceRelays(n, SourceList));
                }
                break;
            case 8:
                for (int n = 1; n <= NUM_LOGIC; ++n) run(ReadLogic(n, LogicList));
                break;
            case 9:
                run(ReadSystem(0));
                break;
            default:
                break;
            }
        });
    }
    return run.status;
}

// What DownloadAll sends, then the same save: the groups, sensors and sources once more outside a
// batch, the inputs, relays, sensors and sources read back.
bool commandSetDownloadAll(const QString& path) {
    CommandSet run;
    run(commandSetDownloadGroups());
    for (int c = 1; c <= channels(); ++c) {
        run(WriteSensor(c, 0, SensorList));
        run(WriteSource(c, 0, SourceList));
    }
    run(commandSetUploadGroups({5, 4, 6, 7}));
    return run.status == 0 && DBSave(path);
}

// The first line where two exchange logs part, or an empty text when they are the same.
QString firstDifference(const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("(none)");
        const QString y = i < b.size() ? b[i] : QStringLiteral("(none)");
        if (x != y) return QStringLiteral("exchange %1: \"%2\" against \"%3\"").arg(i + 1).arg(x, y);
    }
    return QString();
}

}  // namespace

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
    // The exchanges the instrument saw since the last call.
    auto takeLog = [&] {
        QStringList log;
        onSimThread(sim, [&] {
            log = sim->commandLog();
            sim->clearLog();
        });
        return log;
    };

    frmProcess form;
    CurrentDbPath = workDir.filePath(QStringLiteral("Bench.mdb"));
    FillWholeParameterSet();
    DBSave(CurrentDbPath);

    int failures = 0;
    // Each side's exchanges, as the instrument saw them in its last run.
    std::map<std::string, QStringList> exchanges;
    const auto counted = [&](const char* what, const std::function<bool()>& run) {
        return [&, what, run] {
            takeLog();
            if (!run()) ++failures;
            exchanges[what] = takeLog();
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
    const auto bareDown = counted("command set groups", [] { return commandSetDownloadGroups() == 0; });
    const auto windowAll = counted("window all", [&] { return form.DownloadAll(); });
    const auto bareAll = counted("command set all", [] { return commandSetDownloadAll(CurrentDbPath); });
    const auto windowUp = counted("window read", [&] { return form.UploadAll(); });
    const auto bareUp = counted("command set read", [] {
        return commandSetUploadGroups({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) == 0;
    });

    // The backup the first download of a file makes: made before the rounds, so that no round
    // of either side copies the file.
    form.DownloadAll();
    const QString backup = CurrentDbPath.left(CurrentDbPath.size() - 4) + QStringLiteral("_org.mdb");
    const bool backupMade = FileExists(backup);

    bench::PrintLoadAverage("at the start");
    bench::Paired down, downAll, up;
    for (int round = 0; round < rounds; ++round) {
        // Writes: the window's ten group batches beside the command set's, then the window's
        // whole download beside the command set's exchanges and the save.
        FillWholeParameterSet();
        down.round(windowDown, bareDown);
        FillWholeParameterSet();
        downAll.round(windowAll, bareAll);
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
    bench::PrintLoadAverage("at the end");
    // Each pair of sides must have sent the same exchanges, or their ratio compares other work.
    int differ = 0;
    for (const auto& [window, bare] : {std::pair{"window read", "command set read"},
                                       std::pair{"window groups", "command set groups"},
                                       std::pair{"window all", "command set all"}}) {
        const QString diff = firstDifference(exchanges[window], exchanges[bare]);
        std::printf("  exchanges: %s %lld, %s %lld: %s\n", window, static_cast<long long>(exchanges[window].size()), bare,
                    static_cast<long long>(exchanges[bare].size()), diff.isEmpty() ? "the same" : qPrintable(diff));
        if (!diff.isEmpty()) ++differ;
    }
    std::printf("  backup of the database file before the rounds: %s\n", backupMade ? "made" : "missing");
    bench::PrintPaired("upload: window UploadAll / command set", up);
    bench::PrintPaired("download: window DownloadGroup 0..9 / command set", down);
    bench::PrintPaired("download: window DownloadAll / command set and save", downAll);
    std::printf("  DownloadAll adds the sensor and source rewrite, the read-back of four groups and the database\n"
                "  save to the groups; its baseline sends the same exchanges and makes the same save.\n");
    // A batch that stopped early (a refused value, a failed exchange) is quicker than the whole
    // work, and a side that sent other exchanges did other work: either way a ratio proves
    // nothing, and no target counts as met.
    const double failed = failures > 0 || differ > 0 ? std::numeric_limits<double>::infinity() : 0;
    if (failures > 0 || differ > 0)
        std::printf("  %d runs failed, %d pairs of sides differ: the targets below are not met whatever the ratios\n",
                    failures, differ);
    bench::Target("upload: window within 1.1 x the command set", up.ratioEstimate().plus(failed), 1.1);
    bench::Target("download: window within 1.1 x the command set", down.ratioEstimate().plus(failed), 1.1);
    bench::Target("DownloadAll within 1.1 x the command set and save", downAll.ratioEstimate().plus(failed), 1.1);
    std::printf("  failed runs: %d; message boxes: %lld\n", failures, static_cast<long long>(dialogs.boxes.size()));
    for (const QString& t : dialogs.boxTexts()) std::printf("    box: %s\n", qPrintable(t));

    RegisterProgressWindow(nullptr);
    onSimThread(sim, [&] { sim->stopTcp(); });
    simThread.stop();
    Comm_SetSocketControl(nullptr);
    CloseParameterDatabase();
    return 0;
}
