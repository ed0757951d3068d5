#pragma once
// Ethernet over the socket control the main window lends: the connect asks for a connection to
// the instrument's address and port and waits its set time whatever the outcome (a socket already
// connected there keeps its connection, and there is nothing to wait for); a frame goes
// out only while the socket is connected, and each poll takes everything that arrived. Bytes left
// from an earlier exchange are dropped before every send.
#include "link/transport/LentControlTransport.h"
#include "platform/SocketControl.h"

#include <functional>

class SocketTransport final : public LentControlTransport<SocketControl> {
public:
    // The line as the link settings give it at each open: the address, the port as text, and
    // how long the connect waits after its request.
    struct Line {
        QString address;
        QString port;
        int connectWaitMs = 1000;
    };
    // wait: lets events run for that many milliseconds of the link's clock.
    SocketTransport(std::function<SocketControl*()> control, std::function<Line()> line, std::function<void(int ms)> wait);

    bool open() override;
    void close() override;
    QString lineName() const override;
    void discardInput() override {
        if (SocketControl* c = control()) c->discardReceived();
    }
    bool send(const QByteArray& frame) override {
        return ask<bool>([&frame](SocketControl& c) { return c.state() == SocketControl::sckConnected && c.sendNow(frame); });
    }
    bool hasInput() const override { return ask<bool>([](SocketControl& c) { return c.bytesReceived() > 0; }); }
    QByteArray poll() override { return ask<QByteArray>([](SocketControl& c) { return c.getData(); }); }
    QByteArray takeNow() override { return ask<QByteArray>([](SocketControl& c) { return c.takeNow(); }); }

private:
    // Connected, and to the address and port `line` gives.
    bool connectedTo(const SocketControl& s, const Line& line) const;

    std::function<Line()> line_;
    std::function<void(int)> wait_;
};
