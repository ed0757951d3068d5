/*
 * Plays the instrument's side of the link over an in-process transport, a local TCP socket or a
 * pseudo-terminal. Bytes from any of them are cut into frames, checked against the planned
 * failures, answered by the handler of the command's group and sent back through the sink that
 * came with the bytes. Replies that are due later wait in one queue driven by a single timer. The
 * receive buffer, the queue and the connection counters are shared by the three links, so a new
 * TCP or pseudo-terminal connection resets them.
 */
#include "instrument/Simulator.h"

#include "link/CommFrame.h"
#include "link/LinkClock.h"
#include "link/transport/LinkTransport.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
// The list lives inside a function so that it is built on first use. Registrations that run during
// static initialisation in another source file then find it ready, whatever the order.
std::vector<SimInstaller>& installers() {
    static std::vector<SimInstaller> list;
    return list;
}
}  // namespace

// The result lets a registration stand as the initialiser of a static variable. Simulators
// constructed before the call do not get the installer.
bool RegisterSimInstaller(SimInstaller installer) {
    installers().push_back(installer);
    return true;
}

Simulator::Simulator(QObject* parent) : QObject(parent) {
    // Must come before anything can queue a reply or open a connection, since it creates the timer
    // that both use.
    useClock(nullptr);
    // Both commands stand alone: anything after them is refused, as the instrument does.
    setHandler(QStringLiteral("@"), [this](const QString& c) {
        return c == QLatin1String("@") ? SimReply{'A', identification()} : SimReply{'D', QString()};
    });
    setHandler(QStringLiteral("J"), [this](const QString& c) {
        return c == QLatin1String("J") ? SimReply{'A', QString::number(channels_)} : SimReply{'D', QString()};
    });
    // Installers run last and in order of registration, so one may replace the two handlers above,
    // and a later one replaces the same group of an earlier one.
    for (SimInstaller install : installers()) install(*this);
}

Simulator::~Simulator() {
    // The links are closed here, while the members that their callbacks use still exist.
    detach();
    closePty();
    stopTcp();
}

void Simulator::useClock(LinkClock* clock) {
    linkClock_ = clock;
    // The timer is bound to its clock when built, so a change of clock needs a new one. A null
    // clock means the steady clock; a given one is borrowed and must outlive its use here.
    outTimer_ = std::make_unique<ClockTimer>(clock ? *clock : SteadyClock(), [this] { sendDue(); });
    outTimer_->setSingleShot(true);
    // Waiting replies carry times read from the former clock. Firing at once lets sendDue judge
    // them by the new clock and set the proper wait.
    if (!out_.isEmpty()) outTimer_->start(0);
}

// Rounds down to whole milliseconds: 1,999,999 ns counts as 1 ms.
qint64 Simulator::nowMs() const { return (linkClock_ ? *linkClock_ : SteadyClock()).nowNs() / 1000000; }

bool Simulator::tcpListening() const { return server_ && server_->isListening(); }

bool Simulator::tcpConnectionPending() const {
    if (!tcpListening()) return false;
    if (server_->hasPendingConnections()) return true;
    // Qt knows of a connection only after the event loop has accepted it. A listening socket polls
    // readable while one still waits in the system's queue, and the timeout of 0 keeps this from
    // blocking.
    pollfd p{static_cast<int>(server_->socketDescriptor()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// ---- Identity -------------------------------------------------------------------------------

void Simulator::setFirmware(const QString& version) { firmware_ = version; }
void Simulator::setCoDep(bool on) { coDep_ = on; }
void Simulator::setIdentification(const QString& text) { identification_ = text; }
void Simulator::setChannels(int n) { channels_ = n; }

QString Simulator::identification() const {
    if (!identification_.isEmpty()) return identification_;
    // Without the "C" a space holds its place, so the firmware text starts at the ninth character
    // either way. Setting an empty identification returns to this composed text.
    return QStringLiteral("KDX740") + (coDep_ ? QStringLiteral("C") : QStringLiteral(" ")) + QStringLiteral(" ") +
           firmware_;
}

// ---- Handler table --------------------------------------------------------------------------

QString Simulator::CommandGroup(const QString& command) {
    if (command.startsWith(QLatin1Char('@'))) return QStringLiteral("@");
    // The group is the leading run of ASCII letters, in upper case: "K1" and "K2" both belong to
    // "K", while "XSTART" is a group of its own. isLetter() alone would also accept accented
    // letters, hence the limit of 128.
    qsizetype n = 0;
    while (n < command.size() && command.at(n).isLetter() && command.at(n).unicode() < 128) ++n;
    return command.left(n).toUpper();
}

// Group names are stored in upper case to match CommandGroup, and a second handler for a group
// replaces the first.
void Simulator::setHandler(const QString& group, SimHandler handler) { handlers_[group.toUpper()] = std::move(handler); }
void Simulator::removeHandler(const QString& group) { handlers_.erase(group.toUpper()); }
bool Simulator::hasHandler(const QString& group) const { return handlers_.count(group.toUpper()) > 0; }

SimReply Simulator::handle(const QString& command) {
    // Forced statuses come before the handlers, so the handler does not run and the simulated
    // state stays as it was. The oldest entry whose prefix fits is the one used.
    for (qsizetype i = 0; i < statuses_.size(); ++i) {
        StatusEntry& s = statuses_[i];
        if (!command.startsWith(s.prefix)) continue;
        // The letter is copied first because removeAt() would leave s referring to a removed
        // entry.
        const char letter = s.letter;
        if (s.times > 0 && --s.times == 0) statuses_.removeAt(i);
        return SimReply{letter, QString()};
    }
    const auto it = handlers_.find(CommandGroup(command));
    // An unknown group and a group with an empty handler get the same answer, status C.
    if (it == handlers_.end() || !it->second) return SimReply{'C', QString()};
    return it->second(command);
}

// ---- Failure modes --------------------------------------------------------------------------

void Simulator::addFault(SimFault fault, int times, const QString& commandPrefix, int lateDelayMs) {
    // A count of 0 is turned away because the countdown acts only on counts above 0, so a stored 0
    // would last without end. A negative count does just that, until clearFaults().
    if (times == 0) return;
    faults_.append({fault, times, commandPrefix, lateDelayMs});
}

void Simulator::setStatusFor(const QString& commandPrefix, char letter, int times) {
    if (times == 0) return;
    statuses_.append({commandPrefix, letter, times});
}

void Simulator::setEmptyReplyEvery(int n) {
    // Counting starts afresh with this call: with 3, the third, sixth and ninth replies become
    // empty. Zero or less switches it off.
    emptyEvery_ = n > 0 ? n : 0;
    emptyCount_ = 0;
}

void Simulator::setLoseEvery(int k) {
    loseEvery_ = k > 0 ? k : 0;
    loseCount_ = 0;
}

// The count is per connection, and the cut happens once. If that many commands have already come
// in, the next one triggers it.
void Simulator::setCutAtCommand(int n) { cutAt_ = n > 0 ? n : 0; }

// Replies already waiting in the queue still go out.
void Simulator::clearFaults() {
    faults_.clear();
    statuses_.clear();
    setEmptyReplyEvery(0);
    setLoseEvery(0);
    setCutAtCommand(0);
}

bool Simulator::takeFault(const QString& command, SimFault& fault, int& lateDelayMs) {
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        FaultEntry& f = faults_[i];
        if (!command.startsWith(f.prefix)) continue;
        fault = f.fault;
        // A negative delay in the entry stands for the simulator's general delay, read when the
        // fault is taken and not when it was added.
        lateDelayMs = f.lateDelayMs >= 0 ? f.lateDelayMs : lateDelayMs_;
        if (f.times > 0 && --f.times == 0) faults_.removeAt(i);
        return true;
    }
    return false;
}

bool Simulator::takeLoss(const QString& command) {
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        FaultEntry& f = faults_[i];
        if (!command.startsWith(f.prefix)) continue;
        // Only the first entry that fits may decide. With BadCheck and then Lost planned for the
        // same prefix, the first command gets the bad check and the second is lost; searching on
        // would swap them.
        if (f.fault != SimFault::Lost) return false;   // the fault this command takes is another
        if (f.times > 0 && --f.times == 0) faults_.removeAt(i);
        return true;
    }
    return false;
}

int Simulator::countOf(const QString& command) const {
    // Counts commands whose whole text is equal, not those that share a prefix. Lost commands are
    // not in the log.
    return static_cast<int>(log_.count(command));
}

// ---- Frames in, replies out -----------------------------------------------------------------

void Simulator::receiveBytes(const QByteArray& bytes, const ReplySink& reply) {
    // Bytes are kept between calls, so a frame may arrive in pieces, and several frames in one
    // piece are handled in turn.
    rxPending_.append(bytes);
    for (;;) {
        const qsizetype start = rxPending_.indexOf(kFrameStart);
        if (start < 0) {
            rxPending_.clear();
            return;
        }
        if (start > 0) rxPending_.remove(0, start);
        if (rxPending_.size() < 2) return;
        // Read as unsigned, since a byte above 127 would be negative in a signed char.
        const int length = static_cast<uint8_t>(rxPending_.at(1));
        if (length < kCommandLengthBias) {
            // Only the one byte is dropped, so a real start mark right behind it is still found.
            rxPending_.remove(0, 1);   // not a frame start after all
            continue;
        }
        // The result is the size of the whole frame, with the start and length bytes: a length
        // byte of 100 means 70 bytes.
        const qsizetype frameSize = length - 30;
        // A "!" inside the expected frame means it was cut short: start again there.
        const qsizetype restart = rxPending_.indexOf(kFrameStart, 1);
        if (restart > 0 && restart < frameSize) {
            rxPending_.remove(0, restart);
            continue;
        }
        if (rxPending_.size() < frameSize) return;
        const QByteArray frame = rxPending_.left(frameSize);
        // The frame leaves the buffer before it is handled, because a direct reply can make the
        // program send its next command and enter this method again. The frame would otherwise be
        // handled twice.
        rxPending_.remove(0, frameSize);
        onFrame(frame, reply);
    }
}

void Simulator::onFrame(const QByteArray& frame, const ReplySink& reply) {
    const auto parsed = Comm_ParseCommandFrame(frame);
    if (!parsed) return;
    const QString command = parsed->text;
    // A planned loss is tried first, and when it applies the periodic count does not advance. A
    // lost command is neither logged nor counted towards the cut.
    if (takeLoss(command) || (loseEvery_ > 0 && ++loseCount_ % loseEvery_ == 0)) {
        lost_.append(command);   // lost on the line: the instrument never sees it
        return;
    }
    log_.append(command);
    ++onConnection_;
    emit commandReceived(command);
    if (cutAt_ > 0 && onConnection_ >= cutAt_) {
        cutAt_ = 0;
        // The hang-up waits for the event loop, because the socket or notifier that delivered
        // these bytes is still active further up the call stack.
        QTimer::singleShot(0, this, &Simulator::hangUp);
        return;
    }
    if (!parsed->checksumOk) {
        // A damaged command gets status F without reaching a handler. It takes no planned fault,
        // so that stays for the next good command.
        sendReply(Comm_BuildReplyFrame('F', QByteArray()), nullptr, 0, reply);
        return;
    }
    // A fault added by a handler of commandReceived applies to this very command.
    SimFault fault{};
    int lateDelay = lateDelayMs_;
    const bool faulty = takeFault(command, fault, lateDelay);
    // The command is logged but not carried out. With LateReply, by contrast, the handler runs now
    // and only the answer is delayed.
    if (faulty && fault == SimFault::NoReply) return;
    if (faulty && fault == SimFault::HangUp) {
        QTimer::singleShot(0, this, &Simulator::hangUp);
        return;
    }
    SimReply r = handle(command);
    // The handler has already run, so its effects remain although the program sees an empty reply.
    // Only commands that get this far are counted.
    if (emptyEvery_ > 0 && ++emptyCount_ % emptyEvery_ == 0) {
        r = SimReply{'A', QString()};
        ++emptySent_;
    }
    QByteArray data = r.data.toLatin1();
    // A start mark inside the data would look to the receiver like a new frame, so it is taken
    // out, as are zero bytes.
    data.replace(kFrameStart, QByteArray());
    data.replace('\0', QByteArray());
    sendReply(Comm_BuildReplyFrame(r.status, data), faulty ? &fault : nullptr, lateDelay, reply);
}

void Simulator::sendReply(const QByteArray& frameIn, SimFault* fault, int lateDelayMs, const ReplySink& reply) {
    QByteArray frame = frameIn;
    // Read once, so the pieces of a split reply are spaced from a common start.
    const qint64 now = nowMs();
    if (!fault) {
        queueOut(now, frame, reply);
        return;
    }
    switch (*fault) {
    case SimFault::BadCheck:
        // Flipping the lowest bit swaps neighbours, 34 with 35 and 160 with 161, so the check byte
        // is wrong but still in range.
        frame[frame.size() - 1] = static_cast<char>(frame.at(frame.size() - 1) ^ 1);   // stays in 34..161
        queueOut(now, frame, reply);
        break;
    case SimFault::GarbageBefore:
        queueOut(now, QByteArray("\x7fxy#", 4) + frame, reply);
        break;
    case SimFault::TrailingByte:
        queueOut(now, frame + QByteArray("Z"), reply);
        break;
    case SimFault::LateReply:
        queueOut(now + lateDelayMs, frame, reply);
        break;
    case SimFault::SplitBytes:
        // With a splitDelayMs_ of 2, a frame of five bytes is due at 0, 2, 4, 6 and 8 ms.
        for (qsizetype i = 0; i < frame.size(); ++i) queueOut(now + splitDelayMs_ * i, frame.mid(i, 1), reply);
        break;
    // NoReply and HangUp have already ended in onFrame. Lost arrives here only if a
    // commandReceived handler changed the faults after takeLoss had looked; the command is then
    // carried out, but its reply is dropped.
    case SimFault::NoReply:
    case SimFault::HangUp:
    case SimFault::Lost:
        break;
    }
}

void Simulator::queueOut(qint64 atMs, const QByteArray& bytes, const ReplySink& reply) {
    // The direct path needs an empty queue, or this reply would overtake one that is still
    // waiting.
    if (out_.isEmpty() && atMs <= nowMs()) {
        reply(bytes);
        return;
    }
    // Times in the queue never decrease. If a late reply is due at 1500 and the next would be due
    // at 1100, that one moves to 1500 and goes out after it.
    if (!out_.isEmpty()) atMs = std::max(atMs, out_.last().atMs);
    out_.append({atMs, bytes, reply, generation_});
    // Only the first entry starts the timer; sendDue sets it again for those behind.
    if (out_.size() == 1) outTimer_->start(static_cast<int>(std::max<qint64>(0, atMs - nowMs())));
}

void Simulator::sendDue() {
    while (!out_.isEmpty() && out_.first().atMs <= nowMs()) {
        // The entry is taken out before it is sent, because the sink can lead to another
        // queueOut() or to a new connection that clears the queue.
        const Outgoing o = out_.takeFirst();
        if (o.generation == generation_) o.reply(o.bytes);
    }
    if (!out_.isEmpty())
        outTimer_->start(static_cast<int>(std::max<qint64>(0, out_.first().atMs - nowMs())));
}

void Simulator::newConnection() {
    // What was on its way to the program over the old connection goes nowhere.
    ++generation_;
    rxPending_.clear();
    out_.clear();
    outTimer_->stop();
    onConnection_ = 0;
    fromProgram_ = toProgram_ = 0;
    emit connectionChanged();
}

// ---- In-process -----------------------------------------------------------------------------

void Simulator::attach(InProcessTransport* transport) {
    detach();
    inproc_ = transport;
    if (!transport) return;
    // Either side may be destroyed first, and a queued reply can outlive the transport, so both
    // lambdas hold weak pointers and do nothing once the object is gone.
    QPointer<InProcessTransport> t(transport);
    QPointer<Simulator> self(this);
    transport->setPeer([self, t](const QByteArray& frame) {
        if (!self) return;
        self->receiveBytes(frame, [t](const QByteArray& bytes) {
            if (t) t->deliver(bytes);
        });
    });
}

void Simulator::detach() {
    if (inproc_) inproc_->setPeer({});
    inproc_ = nullptr;
}

// ---- TCP on 127.0.0.1 -----------------------------------------------------------------------

bool Simulator::listenTcp(quint16 port) {
    // Listening again replaces the former server and its client. Port 0 lets the system choose
    // one, which tcpPort() then reports.
    stopTcp();
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &Simulator::onTcpConnection);
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    return true;
}

quint16 Simulator::tcpPort() const {
    return server_ ? server_->serverPort() : 0;
}

void Simulator::stopTcp() {
    // The client goes first: sockets from nextPendingConnection() are children of the server and
    // would be deleted along with it.
    dropClient();
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void Simulator::dropClient() {
    // abort() sends "disconnected" at once, whose handler also lets go of the client.
    QTcpSocket* c = client_;
    // Cleared before abort(), so the disconnected handler finds another value in client_ and does
    // not release the socket a second time.
    client_ = nullptr;
    if (!c) return;
    c->abort();
    c->deleteLater();
}

void Simulator::onTcpConnection() {
    // One signal may stand for several waiting connections, so the loop takes them all. Each one
    // replaces the client before it, and the newest stays.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        dropClient();
        newConnection();
        client_ = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QPointer<QTcpSocket> sock(s);
        connect(s, &QTcpSocket::readyRead, this, [this, sock] {
            if (!sock) return;
            const QByteArray got = sock->readAll();
            if (sock == client_) fromProgram_ += got.size();
            receiveBytes(got, [this, sock](const QByteArray& bytes) {
                // A delayed reply may come due after the socket has closed or been deleted, so
                // both are checked at the time of sending.
                if (sock && sock->state() == QAbstractSocket::ConnectedState) {
                    const qint64 n = sock->write(bytes);
                    if (sock == client_ && n > 0) toProgram_ += n;
                    sock->flush();
                }
            });
        });
        connect(s, &QTcpSocket::disconnected, this, [this, sock] {
            // Applies when the program closes the connection itself. A socket that has already
            // been replaced must not clear its successor.
            if (sock && sock == client_) {
                client_->deleteLater();
                client_ = nullptr;
            }
        });
    }
}

// ---- Pseudo-terminal ------------------------------------------------------------------------

QString Simulator::openPty(const QString& linkPath) {
    closePty();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return QString();
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return QString();
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return QString();
    }
    // The simulator keeps the slave side open itself, so the master stays readable when the
    // program closes and reopens its end.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        ::close(master);
        return QString();
    }
    // Raw from the start: no echo of the replies, no line editing, no flow-control characters.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    masterFd_ = master;
    slaveFd_ = slave;
    ptySlave_ = QString::fromLocal8Bit(name);
    ptyLink_.clear();
    if (!linkPath.isEmpty()) {
        // QFile::link() does not replace an existing file, so whatever stands at linkPath is
        // removed first. If linking fails, the terminal still opens and ptyLink_ stays empty.
        QFile::remove(linkPath);
        if (QFile::link(ptySlave_, linkPath)) ptyLink_ = linkPath;
    }
    newConnection();
    ptyNotifier_ = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &Simulator::onPtyReadable);
    return ptyPath();
}

void Simulator::onPtyReadable() {
    if (masterFd_ < 0) return;
    QByteArray got;
    char buf[4096];
    // Reads until nothing is left, which works only because openPty made the master non-blocking;
    // otherwise the last read would hang.
    for (;;) {
        const ssize_t n = ::read(masterFd_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;   // EAGAIN: all taken; EIO cannot happen while our own slave descriptor is open
    }
    fromProgram_ += got.size();
    if (!got.isEmpty()) receiveBytes(got, [this](const QByteArray& bytes) { writePty(bytes); });
}

void Simulator::writePty(const QByteArray& bytes) {
    if (masterFd_ < 0) return;
    qsizetype done = 0;
    int spins = 0;
    // A full terminal buffer is waited for in steps of 100 microseconds. The limit of 1000 covers
    // the whole call and bounds the wait to roughly a tenth of a second, after which the remaining
    // bytes are dropped.
    while (done < bytes.size() && spins < 1000) {
        const ssize_t n = ::write(masterFd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            toProgram_ += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ++spins;
            ::usleep(100);
            continue;
        }
        break;
    }
}

void Simulator::closePty() {
    if (ptyNotifier_) {
        // The notifier is silenced before its descriptor closes, and deleted later because this
        // may run on its behalf.
        ptyNotifier_->setEnabled(false);
        ptyNotifier_->deleteLater();
        ptyNotifier_ = nullptr;
    }
    if (masterFd_ >= 0) ::close(masterFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
    // The value -1 marks the terminal as closed, so a repeated call or a late reply does nothing.
    masterFd_ = slaveFd_ = -1;
}

// The bytes go out as given on each link that is open, past the queue and the planned faults, so
// they can land between the pieces of a split reply.
void Simulator::sendUnsolicited(const QByteArray& bytes) {
    if (inproc_) inproc_->deliver(bytes);
    if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
        const qint64 n = client_->write(bytes);
        if (n > 0) toProgram_ += n;
        client_->flush();
    }
    writePty(bytes);
}

void Simulator::hangUp() {
    // Waiting replies are discarded before the links drop. The TCP server keeps listening, so the
    // program can connect again, while the pseudo-terminal needs another openPty(). An in-process
    // transport stays attached.
    newConnection();
    dropClient();
    closePty();
}
