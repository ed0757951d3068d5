#include "platform/SocketControl.h"

#include "platform/DescriptorIo.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <sys/ioctl.h>

SocketControl::SocketControl(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
    // Whatever a peer sends, the socket holds no more than this: past it the system's own buffers
    // and the connection's flow control hold the peer back.
    socket_->setReadBufferSize(kReadBufferBytes);
    // Commands are small frames that must leave at once.
    connect(socket_, &QTcpSocket::connected, this, [this] {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit stateChanged();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &SocketControl::dataArrival);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        emit stateChanged();
        emit dataArrival();
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::SocketTimeoutError) return;   // a wait ran out; the link stands
        failed_ = true;
        lastError_ = static_cast<int>(e);
        lastErrorText_ = socket_->errorString();
        emit stateChanged();
        emit dataArrival();
    });
}

SocketControl::~SocketControl() = default;

void SocketControl::connectToRemote() {
    const auto st = socket_->state();
    if (st == QAbstractSocket::ConnectedState && !failed_ && socket_->peerPort() == remotePort_ &&
        (socket_->peerName() == remoteHost_ || socket_->peerAddress() == QHostAddress(remoteHost_)))
        return;
    if (st != QAbstractSocket::UnconnectedState) socket_->abort();
    in_ = out_ = 0;
    failed_ = false;
    requested_ = true;
    lastError_ = -1;
    lastErrorText_.clear();
    if (localPort_ != 0) socket_->bind(QHostAddress::Any, localPort_);
    socket_->connectToHost(remoteHost_, remotePort_);
}

void SocketControl::close() {
    socket_->abort();
    in_ = out_ = 0;
    failed_ = false;
    requested_ = false;
    lastError_ = -1;
    lastErrorText_.clear();
}

QString SocketControl::failureText() const {
    if (!requested_ || state() == sckConnected) return QString();
    switch (lastError_) {
    case -1: {
        const int st = state();
        if (st == sckConnecting || st == sckResolvingHost || st == sckHostResolved) return QStringLiteral("no answer");
        return QString();
    }
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("the connection was refused");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("no such address");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("the instrument closed the connection");
    default: break;
    }
    QString text = lastErrorText_.trimmed();
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text.isEmpty()) return QStringLiteral("unknown error");
    text[0] = text.at(0).toLower();
    return text;
}

int SocketControl::state() const {
    switch (socket_->state()) {
    case QAbstractSocket::UnconnectedState: return failed_ ? sckError : sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return failed_ ? sckError : sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
    }
    return sckError;
}

bool SocketControl::sendData(const QByteArray& bytes) {
    if (state() != sckConnected) return false;
    const qint64 written = socket_->write(bytes);
    if (written > 0) out_ += written;
    const bool ok = written == bytes.size();
    socket_->flush();
    return ok;
}

qint64 SocketControl::bytesReceived() const {
    return socket_->bytesAvailable();
}

qint64 SocketControl::bytesTakenIn() const { return in_ + socket_->bytesAvailable(); }

QByteArray SocketControl::getData() {
    const QByteArray bytes = socket_->readAll();
    in_ += bytes.size();
    return bytes;
}

void SocketControl::discardReceived() {
    if (socket_->bytesAvailable() > 0) getData();
    // Bytes already in the system's receive queue: take them in now (without waiting) and drop
    // them, so that a late reply cannot surface as the answer to the next command.
    for (int round = 0; round < 64 && socket_->state() == QAbstractSocket::ConnectedState; ++round) {
        const qintptr fd = socket_->socketDescriptor();
        int queued = 0;
        if (fd < 0 || ::ioctl(static_cast<int>(fd), FIONREAD, &queued) != 0 || queued <= 0) break;
        if (!socket_->waitForReadyRead(0)) break;
        getData();
    }
}

int SocketControl::descriptor() const {
    if (socket_->state() != QAbstractSocket::ConnectedState || failed_) return -1;
    return static_cast<int>(socket_->socketDescriptor());
}

bool SocketControl::sendNow(const QByteArray& bytes) {
    const int fd = descriptor();
    if (fd < 0 || socket_->bytesToWrite() > 0) return sendData(bytes);
    const qsizetype done = descriptor_io::WriteNow(fd, descriptor_io::Kind::Socket, bytes);
    out_ += done;
    if (done == bytes.size()) return true;
    // The system would not take it all now (or the connection failed): the rest goes the
    // socket's own way, which also reports a failure.
    return sendData(bytes.mid(done));
}

QByteArray SocketControl::takeNow() {
    // Read into the buffer of the last call, which its caller has let go by now: a reply costs no
    // allocation.
    QByteArray& bytes = descriptor_io::Emptied(taken_);
    if (socket_->bytesAvailable() > 0) bytes = getData();
    const qsizetype before = bytes.size();
    if (const int fd = descriptor(); fd >= 0) descriptor_io::AppendAvailable(fd, descriptor_io::Kind::Socket, bytes);
    in_ += bytes.size() - before;
    return bytes;
}
