// The whole parameter set written to and read from the simulated instrument (in a thread of its
// own) over TCP loopback through the command set, beside a minimal blocking client that sends the
// same command texts, framed, to a second, identical simulator and waits for each reply; the two
// take turns round by round, in blocks that each set up their instruments, thread and connection
// afresh (the verdict's interval is the blocks': it holds the spread between runs). Prints the paired figures and a
// verdict per target.
//
//   bench_bench_commands [--smoke]
#include "BenchSupport.h"
#include "MinimalClient.h"
#include "instrument/SimParams.h"
#include "instrument/SimParamsWholeSet.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "platform/SocketControl.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the program runs as a widgets application
    const bool smoke = bench::SmokeRun(argc, argv);
    // Blocks of rounds, each with its own instruments, thread and connections (see
    // bench::BlockMedianEstimate): the verdict holds the spread between runs.
    const int blocks = smoke ? 2 : 9;
    const int rounds = smoke ? 1 : 7;

    SocketControl socket;
    Comm_SetSocketControl(&socket);
    QStringList downTexts, upTexts;
    WholeSetTransfer down, up;
    int minFailures = 0, progFailures = 0;
    bench::Paired write, read;
    bench::PrintLoadAverage("at the start");
    for (int block = 0; block < blocks; ++block) {
        SimThread sims(2);  // one thread serves both sides' instruments
        Simulator* sim = sims.sim(0);
        Simulator* minSim = sims.sim(1);
        quint16 port = 0, minPort = 0;
        for (auto [s, p] : {std::pair{sim, &port}, std::pair{minSim, &minPort}}) {
            onSimThread(s, [s, p] {
                s->setCoDep(true);
                s->setChannels(4);
                s->listenTcp(0);
                *p = s->tcpPort();
            });
        }
        if (port == 0 || minPort == 0) {
            std::fprintf(stderr, "bench_commands: simulator did not start\n");
            return 1;
        }
        CommSettings.CommType = 2;
        CommSettings.EAddress = QStringLiteral("127.0.0.1");
        CommSettings.EPort = QString::number(port);
        if (!Comm_Connect()) {
            std::fprintf(stderr, "bench_commands: no connection\n");
            return 1;
        }

        // A first pass records the texts the command set sends; the minimal client replays them.
        FillWholeParameterSet();
        onSimThread(sim, [&] { sim->clearLog(); });
        down = DownloadWholeSet();
        onSimThread(sim, [&] {
            downTexts = sim->commandLog();
            sim->clearLog();
        });
        ClearWholeParameterSet();
        up = UploadWholeSet();
        onSimThread(sim, [&] { upTexts = sim->commandLog(); });
        if (down.status != 0 || up.status != 0) {
            std::fprintf(stderr, "bench_commands: transfer failed: %s %s\n", qPrintable(down.failedAt),
                         qPrintable(up.failedAt));
            return 1;
        }
        std::vector<QByteArray> downFrames, upFrames;
        for (const QString& c : downTexts) downFrames.push_back(Comm_BuildFrame(c));
        for (const QString& c : upTexts) upFrames.push_back(Comm_BuildFrame(c));
        const int fd = minimal::connectLoopback(minPort);
        if (fd < 0) {
            std::fprintf(stderr, "bench_commands: minimal client could not connect\n");
            return 1;
        }
        QThread::msleep(50);  // the simulator takes the new connection
        const auto replay = [&](const std::vector<QByteArray>& frames) {
            return [&] {
                for (const QByteArray& f : frames)
                    if (!minimal::exchange(fd, f)) ++minFailures;
            };
        };
        write.newBlock();
        read.newBlock();
        for (int round = 0; round < rounds; ++round) {
            FillWholeParameterSet();
            write.round([&] { progFailures += DownloadWholeSet().status != 0; }, replay(downFrames));
            // Each side reads into empty tables; the clearing is not timed.
            ClearWholeParameterSet();
            double p = 0, b = 0;
            if (read.programFirst()) {
                p = bench::TimeMs([&] { progFailures += UploadWholeSet().status != 0; });
                b = bench::TimeMs(replay(upFrames));
            } else {
                b = bench::TimeMs(replay(upFrames));
                p = bench::TimeMs([&] { progFailures += UploadWholeSet().status != 0; });
            }
            read.add(p, b);
        }
        ::close(fd);
        socket.close();
        for (Simulator* s : {sim, minSim}) onSimThread(s, [s] { s->stopTcp(); });
        sims.stop();
    }

    std::printf("bench_commands: whole parameter set over TCP loopback%s\n", smoke ? " (short form)" : "");
    std::printf("  write: %lld exchanges (%d operations), read: %lld exchanges (%d operations)\n",
                static_cast<long long>(downTexts.size()), down.operations, static_cast<long long>(upTexts.size()),
                up.operations);
    bench::PrintLoadAverage("at the end");
    bench::PrintPaired("write: command set / minimal client", write);
    bench::PrintPaired("read: command set / minimal client", read);
    std::printf("  failed transfers: %d; minimal client failures: %d\n", progFailures, minFailures);
    bench::Target("write within 1.1 x the minimal client (paired ratio)", write.ratioEstimate(), 1.1);
    bench::Target("read within 1.1 x the minimal client (paired ratio)", read.ratioEstimate(), 1.1);

    Comm_SetSocketControl(nullptr);
    return 0;
}
