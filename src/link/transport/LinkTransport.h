#pragma once
// What the link needs of a transport: open and close its line, the line's name, drop stale
// input, write a frame, take what has arrived. Bytes reach a transport through the event loop (a
// notifier, or a timer of the far end), and every event handled ends a sleep of the reply wait,
// so a transport needs no signal of its own to wake it. One transport each for RS-232, USB and
// Ethernet over the controls the main window lends; an in-process one lets tests run the real
// exchange against an instrument that lives in the same program.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class LinkTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LinkTransport() override = default;

    // Opens the line as the connect does (the port, the chosen USB instrument, the connection
    // to the address); true when it is usable.
    virtual bool open() = 0;
    // Closes it.
    virtual void close() = 0;
    // The line the transport talks on: a reply owed on one line cannot come on another.
    virtual QString lineName() const = 0;
    // Drops every byte received so far and not yet taken (called before every send).
    virtual void discardInput() = 0;
    // Writes a whole frame; false when it did not go out (a closed port or socket). Faults are
    // the transport's own business: the exchange then ends in a time-out.
    virtual bool send(const QByteArray& frame) = 0;
    // True when a poll would deliver at least one byte.
    virtual bool hasInput() const = 0;
    // One poll's worth of received bytes (serial: one byte, USB: up to 252, Ethernet: all).
    virtual QByteArray poll() = 0;
    // The descriptor the reply bytes arrive on, for a wait that sleeps on it rather than in the
    // event loop; -1 when there is none (the wait then sleeps in the event loop). When there is
    // one, takeNow() gives what has arrived, straight from the system, without waiting.
    virtual int descriptor() const { return -1; }
    virtual QByteArray takeNow() { return poll(); }
};

// A transport whose far end is a function in the same program: every frame the link writes goes
// to `peer`, and the far end hands its bytes back with deliver(). Records every frame and command
// text written.
class InProcessTransport final : public LinkTransport {
    Q_OBJECT
public:
    using Peer = std::function<void(const QByteArray& frame)>;

    explicit InProcessTransport(QObject* parent = nullptr);

    void setPeer(Peer peer) { peer_ = std::move(peer); }
    // Bytes from the instrument to the program; they wait until polled.
    void deliver(const QByteArray& bytes);
    // Bytes per poll; 0 (the default) delivers everything pending at once.
    void setPollChunk(int bytes) { chunk_ = bytes; }
    // Whether open() succeeds (the connect's "transport opened").
    void setOpenable(bool ok) { openable_ = ok; }

    QList<QByteArray> sentFrames() const { return frames_; }
    QStringList sentCommands() const { return commands_; }   // text of each frame written
    void clearLog() { frames_.clear(); commands_.clear(); }
    QByteArray pending() const { return pending_; }

    bool open() override { return openable_; }
    void close() override {}
    QString lineName() const override { return QStringLiteral("installed"); }
    void discardInput() override { pending_.clear(); }
    bool send(const QByteArray& frame) override;
    bool hasInput() const override { return !pending_.isEmpty(); }
    QByteArray poll() override;

private:
    Peer peer_;
    QByteArray pending_;
    QList<QByteArray> frames_;
    QStringList commands_;
    int chunk_ = 0;
    bool openable_ = true;
};
