// The resident memory of the built program while a TCP peer on 127.0.0.1 does its worst, a few
// minutes a phase (seconds a phase as the first argument, default 180), each phase a fresh run of
// the program in a folder of its own:
//   off line, flooded: the peer never identifies itself and sends bytes as fast as the program
//     takes them (the program shows "Instrument not found." and stays off line, connected);
//   on line, flooded: the peer answers every command, and between the answers sends bytes
//     without a frame start as fast as the program takes them;
//   random good frames: the peer identifies itself, then answers every command with a good frame
//     of a random letter and random data;
//   reconnects: the peer answers as an instrument does and, once the program polls, drops the
//     connection every 150 commands; the program connects again each time.
// The memory is read from /proc at the start of each phase (once the program is on line, or has
// shown its box), every tenth of the phase and at the end; the verdict is on the growth per
// minute over the second half of the phase, once caches have filled (the growth over the whole
// phase is printed beside it).
//
//   bench_bench_memory [--smoke] [--phase=offline|online|random|reconnects] [seconds]
//
// KDX_BENCH_WRAP in the environment names a program the built one is run under (for instance
// "heaptrack"), to find what grows; KDX_BENCH_PROGRAM another build of the program to run (an
// older one, to compare).
#include "BenchSupport.h"
#include "link/CommFrame.h"
#include "params/DbSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Resident memory of a process in kB (VmRSS), or -1.
long residentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Flat: well under the half megabyte a minute a peer sending random good frames once cost.
constexpr double kGrowthLimitMbPerMinute = 0.1;

enum class Mode { FloodOffLine, FloodOnLine, RandomFrames, Reconnects };

const char* modeName(Mode m) {
    switch (m) {
    case Mode::FloodOffLine: return "off line, flooded";
    case Mode::FloodOnLine: return "on line, flooded";
    case Mode::RandomFrames: return "random good frames";
    case Mode::Reconnects: return "reconnects";
    }
    return "";
}

// The peer: one connection at a time, the newest. Its own output is held to a bounded backlog
// (nothing more is queued while the program has not taken what was sent), so that the bytes it
// floods with wait in the program, or in the system between the two, never in the peer.
class Peer : public QObject {
public:
    explicit Peer(Mode mode) : mode_(mode), rng_(740) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                if (client_) client_->abort(), client_->deleteLater();
                client_ = s;
                rx_.clear();
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (client_ == s) client_ = nullptr;
                    s->deleteLater();
                });
            }
        });
        pump_.setInterval(1);
        QObject::connect(&pump_, &QTimer::timeout, this, [this] { flood(); });
        if (mode_ == Mode::FloodOffLine || mode_ == Mode::FloodOnLine) pump_.start();
    }
    quint16 port() const { return server_.serverPort(); }
    bool connected() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }

    long commands = 0, polls = 0, connections = 0;
    qint64 flooded = 0;

private:
    static constexpr qint64 kBacklog = 256 * 1024;

    void send(const QByteArray& bytes) {
        if (client_ && client_->state() == QAbstractSocket::ConnectedState) client_->write(bytes);
    }

    void flood() {
        if (!client_ || client_->state() != QAbstractSocket::ConnectedState || client_->bytesToWrite() > kBacklog) return;
        QByteArray junk(16 * 1024, Qt::Uninitialized);
        for (char& c : junk) {
            c = static_cast<char>(rng_() & 0xff);
            // On line the junk holds no frame start: the answers between it stay whole.
            if (mode_ == Mode::FloodOnLine && c == kFrameStart) c = 'x';
        }
        client_->write(junk);
        flooded += junk.size();
    }

    void read(QTcpSocket* s) {
        if (s != client_) return;
        rx_.append(s->readAll());
        for (;;) {
            const qsizetype start = rx_.indexOf(kFrameStart);
            if (start < 0) {
                rx_.clear();
                return;
            }
            rx_.remove(0, start);
            if (rx_.size() < 2) return;
            const int length = static_cast<uint8_t>(rx_.at(1));
            if (length < kCommandLengthBias) {
                rx_.remove(0, 1);
                continue;
            }
            const qsizetype size = length - 30;
            if (rx_.size() < size) return;
            const auto frame = Comm_ParseCommandFrame(rx_.left(size));
            rx_.remove(0, size);
            if (frame) answer(frame->text);
            if (s != client_) return;   // dropped while answering
        }
    }

    QByteArray randomData() {
        std::uniform_int_distribution<int> len(0, 120), ch(' ', '~');
        QByteArray d(len(rng_), Qt::Uninitialized);
        for (char& c : d) {
            c = static_cast<char>(ch(rng_));
            if (c == kFrameStart) c = '?';
        }
        return d;
    }

    void answer(const QString& command) {
        ++commands;
        if (command == QLatin1String("V")) ++polls;
        if (mode_ == Mode::Reconnects && polls > 0 && commands % 150 == 0) {
            client_->abort();
            return;
        }
        if (command == QLatin1String("@")) {
            if (mode_ != Mode::FloodOffLine) send(Comm_BuildReplyFrame('A', "KDX740  6.43"));
            return;
        }
        if (command == QLatin1String("J")) {
            send(Comm_BuildReplyFrame('A', "4"));
            return;
        }
        if (mode_ == Mode::RandomFrames) {
            static const char letters[] = "AAAAABCDEFGHIJKL";
            std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
            send(Comm_BuildReplyFrame(letters[pick(rng_)], randomData()));
            return;
        }
        if (command == QLatin1String("V")) send(Comm_BuildReplyFrame('A', "0 12.5 3 4"));
        else if (command == QLatin1String("K1"))
            send(Comm_BuildReplyFrame('A', "0 1.5 -2.5 3.25 45.5 1.6 -2.6 3.35 46.5 1.7 -2.7 3.45 47.5 1.8 -2.8 3.55 48.5"));
        else if (command == QLatin1String("K2"))
            send(Comm_BuildReplyFrame('A', "0 2.1 3.1 5980001 2.2 3.2 5980002 2.3 3.3 5980003 2.4 3.4 5980004"));
        else if (command.startsWith(QLatin1Char('C')) && command.endsWith(QLatin1String("? 1")))
            send(Comm_BuildReplyFrame('A', "Process"));
        else
            send(Comm_BuildReplyFrame('A', "0"));
    }

    Mode mode_;
    std::mt19937 rng_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray rx_;
    QTimer pump_;
};

// One run of the built program in a folder of its own, against the peer.
class ProgramRun {
public:
    explicit ProgramRun(quint16 port) {
        const QDir r(root_.path());
        for (const char* d : {"prog", "config", "data", "runtime", "home"}) r.mkpath(QString::fromLatin1(d));
        QFile::setPermissions(r.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString prog = r.filePath("prog");
        const QString program = qEnvironmentVariable("KDX_BENCH_PROGRAM", QStringLiteral(KDX_APP_EXE));
        QFile::copy(program, prog + "/kdx740comm");
        QFile::copy(QStringLiteral(KDX_PROGRAM_DIR "/") + BlankTemplateName(), prog + "/" + BlankTemplateName());
        QFile ini(prog + "/KDX740 Comm.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n").arg(port).toLatin1());
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", r.filePath("config"));
        env.insert("XDG_DATA_HOME", r.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", r.filePath("runtime"));
        env.insert("HOME", r.filePath("home"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(prog);
        const QString wrap = qEnvironmentVariable("KDX_BENCH_WRAP");
        if (wrap.isEmpty()) {
            process_.setProgram(prog + "/kdx740comm");
        } else {
            QStringList words = wrap.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            process_.setProgram(words.takeFirst());
            process_.setArguments(words << prog + "/kdx740comm");
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        process_.waitForStarted(10000);
    }
    // Ended as a signal ends it (a wrapper then sees its normal end), killed when it does not end.
    ~ProgramRun() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(programPid()), SIGTERM);
        if (process_.waitForFinished(30000)) return;
        process_.kill();
        process_.waitForFinished(10000);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    long residentKb() const { return ::residentKb(programPid()); }
    // The program's own process: under a wrapper, the wrapper's child that runs it.
    qint64 programPid() const {
        const qint64 pid = process_.processId();
        if (qEnvironmentVariableIsEmpty("KDX_BENCH_WRAP")) return pid;
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (!children.open(QIODevice::ReadOnly)) return pid;
        for (const QByteArray& id : children.readAll().trimmed().split(' ')) {
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(id)));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("prog/kdx740comm")) return id.toLongLong();
        }
        return pid;
    }

private:
    QTemporaryDir root_;
    QProcess process_;
};

struct PhaseResult {
    long startKb = 0, endKb = 0, peakKb = 0;
    double minutes = 0;
    long halfKb = 0;          // the reading at half the phase
    double halfMinutes = 0;   // from it to the end
    bool ended = false;       // the program ended (or never came up): the phase fails
};

PhaseResult runPhase(Mode mode, int seconds, int settleMs) {
    PhaseResult r;
    Peer peer(mode);
    ProgramRun run(peer.port());
    std::printf("%s, %d s\n", modeName(mode), seconds);
    // Up: on line and polling, or (never identified) past the connect and its box.
    const bool up = mode == Mode::FloodOffLine ? bench::WaitFor([&] { return peer.flooded > 0; }, 20000)
                                               : bench::WaitFor([&] { return peer.polls >= 3; }, 30000);
    if (!up || !run.running()) {
        std::printf("  the program did not come up (%ld commands)\n", peer.commands);
        r.ended = true;
        return r;
    }
    bench::RunFor(settleMs);
    r.startKb = r.peakKb = run.residentKb();
    std::printf("  resident at the start: %8.1f MB (load average %s)\n", r.startKb / 1024.0, bench::LoadAverageText().c_str());
    QElapsedTimer t, halfAt;
    t.start();
    const int step = std::max(1000, seconds * 100);
    while (t.elapsed() < seconds * 1000LL && run.running()) {
        bench::RunFor(static_cast<int>(std::min<qint64>(step, seconds * 1000LL - t.elapsed())));
        const long kb = run.residentKb();
        r.peakKb = std::max(r.peakKb, kb);
        if (r.halfKb == 0 && t.elapsed() >= seconds * 500LL) {
            r.halfKb = kb;
            halfAt.start();
        }
        std::printf("  %6.0f s  resident %8.1f MB   commands %ld, polls %ld, connections %ld (%s), flooded %.1f MB\n",
                    t.elapsed() / 1000.0, kb / 1024.0, peer.commands, peer.polls, peer.connections,
                    peer.connected() ? "connected" : "closed", peer.flooded / 1048576.0);
        std::fflush(stdout);
    }
    r.ended = !run.running();
    r.endKb = r.ended ? r.peakKb : run.residentKb();
    r.minutes = static_cast<double>(t.elapsed()) / 60000.0;
    r.halfMinutes = halfAt.isValid() ? static_cast<double>(halfAt.elapsed()) / 60000.0 : 0;
    if (!run.running()) std::printf("  the program ended during the phase\n");
    std::printf("  resident at the end:   %8.1f MB (peak %.1f MB)\n", r.endKb / 1024.0, r.peakKb / 1024.0);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int seconds = smoke ? 3 : std::max(10, static_cast<int>(bench::NumberArgument(argc, argv, 180)));
    // Heap arenas, fonts and the first charts come in the first seconds of a run.
    const int settleMs = smoke ? 1000 : 15000;
    std::printf("resident memory of the program against a TCP peer on 127.0.0.1, %d s a phase%s\n", seconds,
                smoke ? " (short form)" : "");
    bench::PrintLoadAverage("at the start");
    QString only;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--phase=", 8) == 0) only = QString::fromLatin1(argv[i] + 8);
    const struct {
        Mode mode;
        const char* word;
    } phases[] = {{Mode::FloodOffLine, "offline"}, {Mode::FloodOnLine, "online"}, {Mode::RandomFrames, "random"},
                  {Mode::Reconnects, "reconnects"}};
    for (const auto& phase : phases) {
        if (!only.isEmpty() && only != QLatin1String(phase.word)) continue;
        const Mode mode = phase.mode;
        const PhaseResult r = runPhase(mode, seconds, settleMs);
        const double whole = r.minutes > 0 ? (r.endKb - r.startKb) / 1024.0 / r.minutes : 0;
        const double late = r.halfMinutes > 0 ? (r.endKb - r.halfKb) / 1024.0 / r.halfMinutes : whole;
        std::printf("  growth per minute: %.3f MB over the phase, %.3f MB over its second half\n", whole, late);
        char what[96];
        std::snprintf(what, sizeof what, "%s: growth per minute, second half", modeName(mode));
        // The growth between two readings of one run is one figure, without a spread of its own.
        if (r.ended) std::printf("  target: %-52s the program ended: NOT met\n", what);
        else bench::Target(what, bench::SingleFigure(late), kGrowthLimitMbPerMinute, " MB");
    }
    bench::PrintLoadAverage("at the end");
    return 0;
}
