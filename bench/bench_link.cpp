// Link round trips against the simulated instrument (running in a thread of its own), over TCP
// loopback and over a pseudo-terminal at 115200 baud, beside a minimal blocking client that
// writes the same frames to a second, identical simulator and reads each reply, the two
// alternately round by round, in blocks that each set up their instruments, thread and
// connections afresh (the verdict's interval is the blocks': it holds the spread between runs); and the CPU time the
// program uses during one silent 2 s reply wait. Prints its figures, the load average and a verdict per target; asserts
// nothing.
//
//   bench_bench_link [--smoke]
#include "BenchSupport.h"
#include "MinimalClient.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"
#include "platform/UserSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <memory>

namespace {
const QString kCommand = QStringLiteral("J");

// kPerRound exchanges of each side per round. The program's exchange is judged against the
// minimal client's own: the median of the rounds' paired ratios, with its interval. The overhead of one exchange
// (the median of the paired differences divided by kPerRound) is printed beside it.
void printRoad(const char* road, const char* target, const bench::Paired& p, int perRound) {
    std::printf("%s:\n", road);
    std::printf("  program (Comm_SendCommand) %.1f us, minimal blocking client %.1f us per exchange (medians)\n",
                1000 * p.programMs() / perRound, 1000 * p.baselineMs() / perRound);
    std::printf("  program overhead per exchange (paired difference) %.1f us; %zu rounds of %d exchanges each\n",
                1000 * p.difference() / perRound, p.rounds(), perRound);
    bench::Target(target, p.ratioEstimate(), 1.1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool smoke = bench::SmokeRun(argc, argv);
    // Blocks of rounds, each with its own instruments, thread and connections (see
    // bench::BlockMedianEstimate): the verdict holds the spread between runs.
    const int blocks = smoke ? 2 : 11;
    const int rounds = smoke ? 2 : 15;
    const int perRound = smoke ? 10 : 100;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    const QByteArray frame = Comm_BuildFrame(kCommand);
    FillBaudRates();
    SerialPortControl serial;
    SocketControl socket;
    Comm_SetSerialControl(&serial);
    Comm_SetSocketControl(&socket);
    int failures = 0;
    const auto programSide = [&] {
        for (int i = 0; i < perRound; ++i)
            if (Comm_SendCommand(kCommand).isEmpty() || Comm_GetStatus() != 0) ++failures;
    };
    const auto minimalSide = [&](int fd) {
        return [&failures, &frame, fd, perRound] {
            for (int i = 0; i < perRound; ++i)
                if (!minimal::exchange(fd, frame)) ++failures;
        };
    };

    std::printf("bench_link: exchanges of \"%s\"%s\n", qPrintable(kCommand), smoke ? " (short form)" : "");
    bench::PrintLoadAverage("at the start");

    bench::Paired tcp, pty;
    // The instrument the silent wait is measured against: the last block's, still open.
    std::unique_ptr<SimThread> sims;
    for (int block = 0; block < blocks; ++block) {
        // Two identical instruments, one for the program, one for the minimal client, so both
        // sides stay connected and can take turns; one thread serves both.
        sims = std::make_unique<SimThread>(2);
        Simulator* sim = sims->sim(0);
        Simulator* minSim = sims->sim(1);
        quint16 port = 0, minPort = 0;
        QString ptyPath, minPtyPath;
        onSimThread(sim, [&] {
            sim->listenTcp(0);
            port = sim->tcpPort();
            ptyPath = sim->openPty();
        });
        onSimThread(minSim, [&] {
            minSim->listenTcp(0);
            minPort = minSim->tcpPort();
            minPtyPath = minSim->openPty();
        });
        if (port == 0 || ptyPath.isEmpty() || minPort == 0 || minPtyPath.isEmpty()) {
            std::fprintf(stderr, "bench_link: simulator did not start\n");
            return 1;
        }

        // ---- TCP loopback ----
        CommSettings.CommType = 2;
        socket.setRemoteHost(QStringLiteral("127.0.0.1"));
        socket.setRemotePort(port);
        socket.connectToRemote();
        QElapsedTimer w;
        w.start();
        while (socket.state() != SocketControl::sckConnected && w.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const int sfd = minimal::connectLoopback(minPort, true);
        if (sfd < 0) {
            std::fprintf(stderr, "bench_link: minimal client could not connect\n");
            return 1;
        }
        QThread::msleep(50);  // the simulator takes the new connection
        bench::Paired warmUp;
        warmUp.round(programSide, minimalSide(sfd));
        tcp.newBlock();
        for (int r = 0; r < rounds; ++r) tcp.round(programSide, minimalSide(sfd));
        socket.close();
        ::close(sfd);

        // ---- Pseudo-terminal at 115200 baud ----
        SaveSetting(QStringLiteral("KDX740 Comm"), QStringLiteral("Ports"), QStringLiteral("COM1"), ptyPath);
        CommSettings.CommType = 0;
        CommSettings.RS232Port = 1;
        CommSettings.RS232Baud = 3;
        Comm_OpenPort(1);
        const int pfd = ::open(qPrintable(minPtyPath), O_RDWR | O_NOCTTY);
        if (pfd < 0) {
            std::fprintf(stderr, "bench_link: minimal client could not open the terminal\n");
            return 1;
        }
        termios tio{};
        ::tcgetattr(pfd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(pfd, TCSANOW, &tio);
        ::tcflush(pfd, TCIOFLUSH);
        warmUp.round(programSide, minimalSide(pfd));
        pty.newBlock();
        for (int r = 0; r < rounds; ++r) pty.round(programSide, minimalSide(pfd));
        Comm_ClosePort();
        ::close(pfd);
        if (block + 1 < blocks) {
            for (Simulator* s : {sim, minSim}) {
                onSimThread(s, [s] {
                    s->stopTcp();
                    s->closePty();
                });
            }
            sims->stop();
        }
    }
    Simulator* sim = sims->sim(0);
    Simulator* minSim = sims->sim(1);

    bench::PrintLoadAverage("at the end");
    printRoad("TCP loopback", "loopback: exchange within 1.1 x the minimal client's (paired ratio)", tcp, perRound);
    printRoad("Pseudo-terminal, 115200 baud", "pseudo-terminal: exchange within 1.1 x the minimal client's (paired ratio)",
              pty, perRound);
    std::printf("  failed exchanges: %d\n", failures);

    // ---- CPU while waiting on a silent instrument ----
    Comm_OpenPort(1);
    onSimThread(sim, [&] { sim->addFault(SimFault::NoReply, 1); });
    const double cpu0 = bench::ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Comm_SendCommand(kCommand);
    const double cpu = bench::ThreadCpuSeconds() - cpu0;
    const double secs = wall.nsecsElapsed() / 1e9;
    std::printf("Silent wait: status %d after %.3f s, CPU %.4f s = %.2f %% of one core\n", Comm_GetStatus(), secs, cpu,
                100.0 * cpu / secs);
    // The wait sleeps on the port between its window turns; it never polls without a pause. One
    // wait, one figure: it lies a hundred times below its limit, no spread to judge.
    bench::Target("silent wait: program CPU while no reply comes", bench::SingleFigure(100.0 * cpu / secs), 2.0, " %");
    Comm_ClosePort();

    for (Simulator* s : {sim, minSim}) {
        onSimThread(s, [s] {
            s->stopTcp();
            s->closePty();
        });
    }
    sims->stop();
    Comm_SetSerialControl(nullptr);
    Comm_SetSocketControl(nullptr);
    return 0;
}
