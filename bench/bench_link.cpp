// Link round trips against the simulated instrument (running in a thread of its own), over TCP
// loopback and over a pseudo-terminal at 115200 baud, side by side with a minimal blocking client
// that writes the same frames and reads each reply; and the CPU time the program uses during one
// silent 2 s reply wait. Prints its figures; asserts nothing.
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

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kExchanges = 2000;
const QString kCommand = QStringLiteral("J");

struct Figures {
    double perSecond = 0;
    double medianUs = 0;
    double p99Us = 0;
    int failures = 0;
};

Figures summarise(std::vector<qint64> ns, qint64 totalNs, int failures) {
    Figures f;
    std::sort(ns.begin(), ns.end());
    f.perSecond = ns.size() * 1e9 / static_cast<double>(totalNs);
    f.medianUs = ns[ns.size() / 2] / 1000.0;
    f.p99Us = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1000.0;
    f.failures = failures;
    return f;
}

// Runs one exchange function kExchanges times, timing each.
Figures measure(const std::function<bool()>& exchange) {
    std::vector<qint64> ns;
    ns.reserve(kExchanges);
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kExchanges; ++i) {
        QElapsedTimer t;
        t.start();
        if (!exchange()) ++failures;
        ns.push_back(t.nsecsElapsed());
    }
    return summarise(std::move(ns), total.nsecsElapsed(), failures);
}

void print(const char* what, const Figures& f) {
    std::printf("  %-34s %9.0f /s   median %8.1f us   p99 %8.1f us   failures %d\n", what, f.perSecond, f.medianUs,
                f.p99Us, f.failures);
}

double threadCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    // The instrument in a thread of its own, as a real one answers on its own time.
    SimThread simThread;
    Simulator* sim = simThread.sim();
    quint16 port = 0;
    QString ptyPath;
    onSimThread(sim, [&] {
        sim->listenTcp(0);
        port = sim->tcpPort();
        ptyPath = sim->openPty();
    });
    if (port == 0 || ptyPath.isEmpty()) {
        std::fprintf(stderr, "bench_link: simulator did not start\n");
        return 1;
    }
    const QByteArray frame = Comm_BuildFrame(kCommand);
    FillBaudRates();
    SerialPortControl serial;
    SocketControl socket;
    Comm_SetSerialControl(&serial);
    Comm_SetSocketControl(&socket);
    auto programExchange = [] { return !Comm_SendCommand(kCommand).isEmpty() && Comm_GetStatus() == 0; };

    std::printf("bench_link: %d exchanges of \"%s\" per road\n", kExchanges, qPrintable(kCommand));

    // ---- TCP loopback ----
    CommType = 2;
    socket.setRemoteHost(QStringLiteral("127.0.0.1"));
    socket.setRemotePort(port);
    socket.connectToRemote();
    QElapsedTimer w;
    w.start();
    while (socket.state() != SocketControl::sckConnected && w.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 50; ++i) programExchange();   // warm up
    const Figures tcpProgram = measure(programExchange);
    socket.close();

    const int sfd = minimal::connectLoopback(port, true);
    Figures tcpMinimal;
    if (sfd >= 0) {
        QThread::msleep(50);   // the simulator takes the new connection
        for (int i = 0; i < 50; ++i) minimal::exchange(sfd, frame);
        tcpMinimal = measure([&] { return minimal::exchange(sfd, frame); });
        ::close(sfd);
    }

    // ---- Pseudo-terminal at 115200 baud ----
    SaveSetting(QStringLiteral("KDX740 Comm"), QStringLiteral("Ports"), QStringLiteral("COM1"), ptyPath);
    CommType = 0;
    RS232Port = 1;
    RS232Baud = 3;
    Comm_OpenPort(1);
    for (int i = 0; i < 50; ++i) programExchange();
    const Figures ptyProgram = measure(programExchange);
    Comm_ClosePort();

    Figures ptyMinimal;
    const int pfd = ::open(qPrintable(ptyPath), O_RDWR | O_NOCTTY);
    if (pfd >= 0) {
        termios tio{};
        ::tcgetattr(pfd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(pfd, TCSANOW, &tio);
        ::tcflush(pfd, TCIOFLUSH);
        for (int i = 0; i < 50; ++i) minimal::exchange(pfd, frame);
        ptyMinimal = measure([&] { return minimal::exchange(pfd, frame); });
        ::close(pfd);
    }

    std::printf("TCP loopback:\n");
    print("program (Comm_SendCommand)", tcpProgram);
    print("minimal blocking client", tcpMinimal);
    std::printf("  program overhead per exchange (median): %.1f us\n", tcpProgram.medianUs - tcpMinimal.medianUs);
    std::printf("Pseudo-terminal, 115200 baud:\n");
    print("program (Comm_SendCommand)", ptyProgram);
    print("minimal blocking client", ptyMinimal);
    std::printf("  program overhead per exchange (median): %.1f us\n", ptyProgram.medianUs - ptyMinimal.medianUs);

    // ---- CPU while waiting on a silent instrument ----
    Comm_OpenPort(1);
    onSimThread(sim, [&] { sim->addFault(SimFault::NoReply, 1); });
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Comm_SendCommand(kCommand);
    const double cpu = threadCpuSeconds() - cpu0;
    const double secs = wall.nsecsElapsed() / 1e9;
    std::printf("Silent wait: status %d after %.3f s, CPU %.4f s = %.2f %% of one core\n", Comm_GetStatus(), secs, cpu,
                100.0 * cpu / secs);
    Comm_ClosePort();

    onSimThread(sim, [&] {
        sim->stopTcp();
        sim->closePty();
    });
    simThread.stop();
    Comm_SetSerialControl(nullptr);
    Comm_SetSocketControl(nullptr);
    return 0;
}
