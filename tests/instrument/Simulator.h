#pragma once
// The simulated KDX-740: speaks the link's frames and checksum, answers each command through a
// table of handlers keyed by the command's letter group, records every command it received, and
// offers named failure modes that a test switches on. It serves in-process (InProcessTransport),
// on TCP 127.0.0.1 and on a pseudo-terminal (RS-232, and USB bridge devices in tests).
//
// The core answers "@" (identification) and "J" (channel count). The parameter and run-time
// commands plug in as handlers: a source file registers an installer with RegisterSimInstaller,
// and every Simulator runs all installers in its constructor.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>

class ClockTimer;
class InProcessTransport;
class LinkClock;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;

// What a handler answers: the status letter ("A" success, "B" to "G" the instrument's error
// reports) and the reply data (Latin-1, at most 219 characters, no "!" and no zero byte).
struct SimReply {
    char status = 'A';
    QString data;
};
// Gets the whole command text (frame payload), e.g. "D12? 1 2 3" or "HA1 3,1".
using SimHandler = std::function<SimReply(const QString& command)>;

// Named failure modes. Each applies to the next matching command(s) (see addFault).
// The instrument answers in order, as the real one does: no reply overtakes an earlier one, so
// the commands received while a reply is held back are answered after it, one after another.
enum class SimFault {
    NoReply,        // logged, never answered
    LateReply,      // answered after lateDelayMs (default 2500 ms, past the program's 2.0 s wait);
                    // the replies of the commands received meanwhile follow it
    BadCheck,       // the reply's second check character is wrong
    GarbageBefore,  // a few bytes without "!" before the reply
    SplitBytes,     // the reply goes out one byte per write, splitDelayMs apart
    TrailingByte,   // one extra byte (not "!") right after the reply
    HangUp,         // the connection is dropped in place of an answer (TCP client closed,
                    // pseudo-terminal closed: reopen it with openPty)
    Lost,           // the frame is lost on the line: not taken, not logged, not answered
};

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(QObject* parent = nullptr);
    ~Simulator() override;

    // ---- Identity ---------------------------------------------------------------------------
    // The "@" reply is "KDX740" + ("C" for the co-deposition model, else " ") + " " + firmware,
    // e.g. "KDX740  6.43" or "KDX740C 6.43", unless a whole text is set.
    void setFirmware(const QString& version);          // default "6.43"
    void setCoDep(bool on);                            // default false
    void setIdentification(const QString& text);       // whole "@" text; empty = built as above
    QString identification() const;
    QString firmware() const { return firmware_; }
    bool coDep() const { return coDep_; }
    void setChannels(int n);                           // "J" reply; default 4
    int channels() const { return channels_; }

    // ---- Handler table ----------------------------------------------------------------------
    // The letter group of a command: its leading run of letters ("@" alone for "@"), upper-cased:
    // "D12? 1" -> "D", "HA1? 1" -> "HA", "A3 5? 1" -> "A", "K1" -> "K", "XSTART" -> "XSTART".
    static QString CommandGroup(const QString& command);
    void setHandler(const QString& group, SimHandler handler);  // replaces the group's handler
    void removeHandler(const QString& group);
    bool hasHandler(const QString& group) const;
    // The answer to one command: a chosen status letter first, then the group's handler; a group
    // without handler answers "C" (Bad Command). Logs nothing (the serving paths do).
    SimReply handle(const QString& command);

    // Per-simulator state of the handler files, created on first use (one object per type).
    template <typename T>
    T& state() {
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // ---- Failure modes ----------------------------------------------------------------------
    // Applies the fault to the next `times` commands that begin with commandPrefix (empty = any);
    // times -1 = every matching command until clearFaults(). Faults queue in the order added;
    // the first that matches a command is used (and counted down). lateDelayMs gives a LateReply
    // its own delay (-1: the one setLateDelayMs set), so a slow instrument can answer one command
    // later than the others.
    void addFault(SimFault fault, int times = 1, const QString& commandPrefix = QString(), int lateDelayMs = -1);
    // Answers commands that begin with commandPrefix with this letter and no data (times -1 = always).
    void setStatusFor(const QString& commandPrefix, char letter, int times = -1);
    // Every n-th answered command from now on (n 0 = off) gets a good frame without data in
    // place of its answer, as an instrument does that drops a reply's fields.
    void setEmptyReplyEvery(int n);
    int emptyRepliesSent() const { return emptySent_; }
    // Replies held back (late ones and those queued behind them) that have not gone out yet.
    int repliesHeldBack() const { return static_cast<int>(out_.size()); }
    // Every k-th command frame that reaches the instrument from now on (k 0 = off) is lost on the
    // line: not taken, not logged, not answered. lostCommands() lists them.
    void setLoseEvery(int k);
    QStringList lostCommands() const { return lost_; }
    // The connection drops at the n-th command of the present connection (n 0 = off): that
    // command is logged and, in place of its answer, every connection is dropped (as hangUp()).
    // A new TCP connection or a reopened pseudo-terminal counts from 1 again. Once only.
    void setCutAtCommand(int n);
    int commandsOnConnection() const { return onConnection_; }
    void clearFaults();                                // faults, chosen letters, empty replies,
                                                       // lost frames, the cut
    void setLateDelayMs(int ms) { lateDelayMs_ = ms; }
    void setSplitDelayMs(int ms) { splitDelayMs_ = ms; }
    // Frames whose checksum does not match are answered "F" (Transmit CRC Error); frames with two
    // zero bytes in place of the check characters are accepted.

    // ---- Command log ------------------------------------------------------------------------
    QStringList commandLog() const { return log_; }   // every command text received, in order
    void clearLog() { log_.clear(); }
    int countOf(const QString& command) const;        // exact matches in the log

    // ---- Serving ----------------------------------------------------------------------------
    // In-process: the transport's frames come here, replies go back through deliver().
    void attach(InProcessTransport* transport);
    void detach();
    // TCP on 127.0.0.1 (port 0 picks a free one). One client at a time: a new connection
    // replaces the old one.
    bool listenTcp(quint16 port = 0);
    quint16 tcpPort() const;
    void stopTcp();
    // A pseudo-terminal; returns the device path the program opens (or "" on failure). With
    // linkPath, a symbolic link of that name points at the device, so a test can keep one port
    // name across a hang-up and a reopen.
    QString openPty(const QString& linkPath = QString());
    QString ptyPath() const { return ptyLink_.isEmpty() ? ptySlave_ : ptyLink_; }
    bool ptyOpen() const { return masterFd_ >= 0; }
    void closePty();
    // Drops every connection now (as the HangUp fault does).
    void hangUp();
    // Writes bytes to the program at once, unasked, on every carrier that serves (a reply that
    // comes too late, line noise). The bytes are on their way when this returns.
    void sendUnsolicited(const QByteArray& bytes);

    // ---- Time and bytes ---------------------------------------------------------------------
    // The clock that times late and split replies: the link's own clock in a test that moves
    // it (nullptr: the steady clock). Replies held back keep their times on the old clock.
    void useClock(LinkClock* clock);
    // Bytes moved on the present connection (the TCP client, or the pseudo-terminal since it was
    // opened): read from the program, and written to it.
    qint64 bytesFromProgram() const { return fromProgram_; }
    qint64 bytesToProgram() const { return toProgram_; }
    bool tcpListening() const;
    bool hasTcpClient() const { return client_ != nullptr; }
    // A connection the system has accepted that the instrument has not taken yet.
    bool tcpConnectionPending() const;

    // Bytes from the program arriving on a path; replies go out through `reply`. Exposed so
    // other carriers (the bench, a bridge stand-in) can use the same decoding.
    using ReplySink = std::function<void(const QByteArray&)>;
    void receiveBytes(const QByteArray& bytes, const ReplySink& reply);

signals:
    void commandReceived(const QString& command);
    // A new connection began (a TCP client taken, a pseudo-terminal opened) or every connection
    // was dropped: whatever was on its way on the old one goes nowhere.
    void connectionChanged();

private:
    struct FaultEntry {
        SimFault fault;
        int times;
        QString prefix;
        int lateDelayMs;
    };
    struct StatusEntry {
        QString prefix;
        char letter;
        int times;
    };
    void onFrame(const QByteArray& frame, const ReplySink& reply);
    void sendReply(const QByteArray& frame, SimFault* fault, int lateDelayMs, const ReplySink& reply);
    // Bytes to the program no earlier than atMs on the simulator's clock and never before the
    // bytes queued earlier; at once when nothing waits and the time has come.
    void queueOut(qint64 atMs, const QByteArray& bytes, const ReplySink& reply);
    void sendDue();
    void newConnection();
    bool takeFault(const QString& command, SimFault& fault, int& lateDelayMs);
    bool takeLoss(const QString& command);   // the first fault that matches is Lost: taken
    void onPtyReadable();
    void onTcpConnection();
    void dropClient();
    void writePty(const QByteArray& bytes);
    qint64 nowMs() const;

    QString firmware_ = QStringLiteral("6.43");
    QString identification_;
    bool coDep_ = false;
    int channels_ = 4;
    std::map<QString, SimHandler> handlers_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    QList<FaultEntry> faults_;
    QList<StatusEntry> statuses_;
    int emptyEvery_ = 0;
    int emptyCount_ = 0;
    int emptySent_ = 0;
    int loseEvery_ = 0;
    int loseCount_ = 0;
    QStringList lost_;
    int cutAt_ = 0;
    int onConnection_ = 0;   // commands received on the present connection
    int lateDelayMs_ = 2500;
    int splitDelayMs_ = 1;
    QStringList log_;
    QByteArray rxPending_;   // undecoded bytes of the current carrier (one carrier at a time)

    InProcessTransport* inproc_ = nullptr;
    QTcpServer* server_ = nullptr;
    QTcpSocket* client_ = nullptr;
    int masterFd_ = -1;
    int slaveFd_ = -1;       // kept open so the terminal stays up while the program has it closed
    QString ptySlave_;
    QString ptyLink_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    quint64 generation_ = 0; // bumped by a hang-up so late replies of a dropped link go nowhere

    // Replies held back, in the order they go out (one instrument answering in turn).
    struct Outgoing {
        qint64 atMs;
        QByteArray bytes;
        ReplySink reply;
        quint64 generation;
    };
    QList<Outgoing> out_;
    LinkClock* linkClock_ = nullptr;
    std::unique_ptr<ClockTimer> outTimer_;
    qint64 fromProgram_ = 0;
    qint64 toProgram_ = 0;
};

// Handler files register an installer; every Simulator runs all of them in its constructor.
//   namespace { const bool reg = RegisterSimInstaller([](Simulator& s) { s.setHandler("D", ...); }); }
using SimInstaller = void (*)(Simulator&);
bool RegisterSimInstaller(SimInstaller installer);
