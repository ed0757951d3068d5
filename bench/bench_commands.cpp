// The whole parameter set written to and read from the simulated instrument (in a thread of its
// own) over TCP loopback through the command set, side by side with a minimal blocking client
// that sends the same command texts, framed, and waits for each reply. Prints the time and the
// number of exchanges of each; asserts nothing.
#include "BenchSupport.h"
#include "MinimalClient.h"
#include "instrument/SimParams.h"
#include "instrument/SimParamsWholeSet.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "platform/SocketControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 5;

struct Run {
    double ms = 0;
    int exchanges = 0;
    int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the program runs as a widgets application

    SimThread simThread;
    Simulator* sim = simThread.sim();
    quint16 port = 0;
    onSimThread(sim, [&] {
        sim->setCoDep(true);
        sim->setChannels(4);
        sim->listenTcp(0);
        port = sim->tcpPort();
    });
    if (port == 0) {
        std::fprintf(stderr, "bench_commands: simulator did not start\n");
        return 1;
    }

    SocketControl socket;
    Comm_SetSocketControl(&socket);
    CommType = 2;
    EAddress = QStringLiteral("127.0.0.1");
    EPort = QString::number(port);
    if (!Comm_Connect()) {
        std::fprintf(stderr, "bench_commands: no connection\n");
        return 1;
    }

    // The program: the command set over the real exchange.
    std::vector<double> progDown, progUp;
    QStringList downTexts, upTexts;
    int downOps = 0, upOps = 0;
    for (int round = 0; round < kRounds; ++round) {
        FillWholeParameterSet();
        onSimThread(sim, [&] { sim->clearLog(); });
        QElapsedTimer t;
        t.start();
        const WholeSetTransfer down = DownloadWholeSet();
        progDown.push_back(t.nsecsElapsed() / 1e6);
        onSimThread(sim, [&] {
            downTexts = sim->commandLog();
            sim->clearLog();
        });
        ClearWholeParameterSet();
        t.restart();
        const WholeSetTransfer up = UploadWholeSet();
        progUp.push_back(t.nsecsElapsed() / 1e6);
        onSimThread(sim, [&] { upTexts = sim->commandLog(); });
        if (down.status != 0 || up.status != 0) {
            std::fprintf(stderr, "bench_commands: transfer failed: %s %s\n", qPrintable(down.failedAt), qPrintable(up.failedAt));
            return 1;
        }
        downOps = down.operations;
        upOps = up.operations;
    }
    // The exchange alone with the same texts: what the link costs without the command set.
    std::vector<double> exDown, exUp;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        for (const QString& c : downTexts) Comm_SendCommand(c);
        exDown.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        for (const QString& c : upTexts) Comm_SendCommand(c);
        exUp.push_back(t.nsecsElapsed() / 1e6);
    }
    socket.close();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The minimal client: the same texts, framed, one blocking exchange after the other.
    std::vector<QByteArray> downFrames, upFrames;
    for (const QString& c : downTexts) downFrames.push_back(Comm_BuildFrame(c));
    for (const QString& c : upTexts) upFrames.push_back(Comm_BuildFrame(c));
    const int fd = minimal::connectLoopback(port);
    if (fd < 0) {
        std::fprintf(stderr, "bench_commands: minimal client could not connect\n");
        return 1;
    }
    QThread::msleep(50);  // the simulator takes the new connection
    const auto replay = [&](const std::vector<QByteArray>& frames) {
        Run r;
        QElapsedTimer t;
        t.start();
        for (const QByteArray& f : frames) {
            ++r.exchanges;
            if (!minimal::exchange(fd, f)) ++r.failures;
        }
        r.ms = t.nsecsElapsed() / 1e6;
        return r;
    };
    std::vector<double> minDown, minUp;
    int minFailures = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run d = replay(downFrames);
        const Run u = replay(upFrames);
        minDown.push_back(d.ms);
        minUp.push_back(u.ms);
        minFailures += d.failures + u.failures;
    }
    ::close(fd);

    const double pd = median(progDown), pu = median(progUp), md = median(minDown), mu = median(minUp);
    std::printf("bench_commands: whole parameter set over TCP loopback, median of %d rounds\n", kRounds);
    std::printf("  %-10s %10s %12s %12s %14s %8s\n", "transfer", "exchanges", "program ms", "minimal ms",
                "per exch. us", "ratio");
    std::printf("  %-10s %10lld %12.1f %12.1f %7.1f/%-6.1f %8.2f\n", "write", static_cast<long long>(downTexts.size()), pd, md,
                1000 * pd / downTexts.size(), 1000 * md / downTexts.size(), pd / md);
    std::printf("  %-10s %10lld %12.1f %12.1f %7.1f/%-6.1f %8.2f\n", "read", static_cast<long long>(upTexts.size()), pu, mu,
                1000 * pu / upTexts.size(), 1000 * mu / upTexts.size(), pu / mu);
    std::printf("  the exchange alone (Comm_SendCommand, same texts): write %.1f ms, read %.1f ms\n", median(exDown),
                median(exUp));
    std::printf("  operations: %d writes, %d reads; minimal client failures: %d\n", downOps, upOps, minFailures);
    std::printf("  target: program within 1.5 x the minimal client (write %.2f, read %.2f)\n", pd / md, pu / mu);

    onSimThread(sim, [&] { sim->stopTcp(); });
    simThread.stop();
    Comm_SetSocketControl(nullptr);
    return 0;
}
