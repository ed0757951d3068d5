#include "link/transport/SocketTransport.h"

#include "platform/SocketControl.h"

SocketTransport::SocketTransport(std::function<SocketControl*()> control, std::function<Line()> line,
                                 std::function<void(int)> wait)
    : LentControlTransport(std::move(control)), line_(std::move(line)), wait_(std::move(wait)) {}

bool SocketTransport::open() {
    SocketControl* s = control();
    if (!s) return false;
    const Line line = line_();
    const bool standing = connectedTo(*s, line);
    s->setLocalPort(0);
    s->setRemoteHost(line.address);
    // TCP ports run to 65535, so the whole unsigned 16-bit range is taken; a text that is not a
    // port number leaves the remote port as it was.
    bool ok = false;
    const uint port = line.port.trimmed().toUInt(&ok);
    if (ok && port <= 65535) s->setRemotePort(static_cast<quint16>(port));
    s->connectToRemote();
    // A connection to that peer that stands (the control keeps it through the request) has
    // nothing to wait for: waiting the connect's time would only spend what patience the link
    // has left with an instrument that owes answers.
    if (wait_ && !(standing && connectedTo(*s, line))) wait_(line.connectWaitMs);
    return s->state() == SocketControl::sckConnected;
}

bool SocketTransport::connectedTo(const SocketControl& s, const Line& line) const {
    if (s.state() != SocketControl::sckConnected) return false;
    bool ok = false;
    const uint port = line.port.trimmed().toUInt(&ok);
    return ok && port == s.remotePort() && line.address == s.remoteHost();
}

void SocketTransport::close() {
    if (SocketControl* s = control()) s->close();
}

QString SocketTransport::lineName() const {
    // While the socket holds a connection (or is on its way to one), the line is the peer it was
    // asked for, whatever the settings say meanwhile: an address typed in the setup window is the
    // line only once a connect has opened it.
    if (const SocketControl* s = control(); s && s->state() != SocketControl::sckClosed)
        return QStringLiteral("TCP ") + s->remoteHost().trimmed() + QLatin1Char(':') + QString::number(s->remotePort());
    const Line line = line_();
    bool ok = false;
    const uint port = line.port.trimmed().toUInt(&ok);
    const QString portText = ok && port <= 65535 ? QString::number(port) : line.port.trimmed();
    return QStringLiteral("TCP ") + line.address.trimmed() + QLatin1Char(':') + portText;
}
