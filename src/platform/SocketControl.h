#pragma once
// The TCP socket control the main window lends to the link (Ethernet): local port, remote host
// and port, connect, a state number (7 = connected), send, the count of received bytes and the
// received data, over QTcpSocket.
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class SocketControl : public QObject {
    Q_OBJECT
public:
    // State numbers as the program tests them.
    enum State {
        sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3, sckResolvingHost = 4,
        sckHostResolved = 5, sckConnecting = 6, sckConnected = 7, sckClosing = 8, sckError = 9,
    };

    // The most the socket takes in from the connection before its bytes are read.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    explicit SocketControl(QObject* parent = nullptr);
    ~SocketControl() override;

    void setLocalPort(quint16 port) { localPort_ = port; }
    void setRemoteHost(const QString& host) { remoteHost_ = host; }
    void setRemotePort(quint16 port) { remotePort_ = port; }

    // Starts connecting to the remote host and port. A socket already connected to that peer
    // stays as it is; one connected elsewhere (or failed) is dropped first.
    void connectToRemote();
    void close();
    int state() const;
    const QString& remoteHost() const { return remoteHost_; }
    quint16 remotePort() const { return remotePort_; }
    // Why the last connect asked for has not given a connection, in words for the user ("the
    // connection was refused"): empty while connected, before any connect and after close; "no
    // answer" while a connect asked for still waits for the peer.
    QString failureText() const;

    bool sendData(const QByteArray& bytes);    // only when connected
    qint64 bytesReceived() const;
    // Bytes moved on the present connection (counted from the connect asked for): those taken
    // in from the system (read or not yet read), and those handed to it. Tests compare them with
    // the far end's own counts to tell when every byte written has been read.
    qint64 bytesTakenIn() const;
    qint64 bytesHandedOut() const { return out_; }

    QByteArray getData();                      // everything received so far
    // Drops everything received so far, also what has reached the system but not yet the
    // socket (which takes bytes in only when events run).
    void discardReceived();

    // For a caller that waits on the connection itself rather than in the event loop: the
    // socket's descriptor while connected (else -1); a send that goes straight to the system
    // when nothing is queued before it; and what arrived, taken straight from the system after
    // whatever the socket had already taken in (so the order holds). An end of the connection
    // is left to the socket, which notices it when events run next.
    int descriptor() const;
    bool sendNow(const QByteArray& bytes);
    QByteArray takeNow();

signals:
    void dataArrival();                        // bytes arrived, or the connection ended
    void stateChanged();

private:
    QTcpSocket* socket_ = nullptr;
    quint16 localPort_ = 0;
    QString remoteHost_;
    quint16 remotePort_ = 0;
    bool failed_ = false;
    bool requested_ = false;   // a connect was asked for since the last close
    int lastError_ = -1;       // the socket's error since that connect (-1: none)
    QString lastErrorText_;
    qint64 in_ = 0;    // bytes read out of the socket on the present connection
    qint64 out_ = 0;   // bytes handed to it
    QByteArray taken_;  // what takeNow() gave last, its buffer taken again by the next one
};
