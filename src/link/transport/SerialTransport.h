#pragma once
// RS-232 over the serial-port control the main window lends. The port opens with the line
// settings text of the chosen rate (",N,8,1", no handshaking, a receive buffer of 2048 bytes,
// RTS off, one byte per input read); the receive buffer is emptied before every frame goes out;
// a poll takes one byte, or all that arrived when the wait sleeps on the port itself.
#include "link/transport/LentControlTransport.h"
#include "platform/SerialPortControl.h"

#include <cstdint>
#include <functional>

class SerialTransport final : public LentControlTransport<SerialPortControl> {
public:
    // The line as the link settings give it at each open: the port number (1 to 9) and the
    // rate text ("19200"; an unknown index gives "", which the port refuses).
    struct Line {
        int16_t port = 1;
        QString rate;
    };
    // Told after every open of the port: why it could not be opened, in the user's words, with
    // the error number of that cause; an empty text once it opened.
    using FailureNote = std::function<void(const QString& why, int32_t number)>;

    SerialTransport(std::function<SerialPortControl*()> control, std::function<Line()> line, FailureNote note);

    // The port's open steps for `port` at `rate`; ports outside 1 to 9 do nothing and give True.
    bool openPort(int16_t port, const QString& rate);
    // Closes the port; a closed port is opened and closed once, which tells whether it exists.
    bool closePort();

    // The open steps at the line's port and rate; usable when the port is open after them.
    bool open() override;
    // Closes an open port only (closePort's probe of a closed one is for the setup form).
    void close() override;
    // "COM" and the port number.
    QString lineName() const override;

    void discardInput() override {
        if (SerialPortControl* c = control()) c->clearInBuffer();
    }
    bool send(const QByteArray& frame) override {
        return ask<bool>([&frame](SerialPortControl& c) { return c.portOpen() && c.outputNow(frame); });
    }
    bool hasInput() const override { return ask<bool>([](SerialPortControl& c) { return c.inBufferCount() > 0; }); }
    QByteArray poll() override { return ask<QByteArray>([](SerialPortControl& c) { return c.input(); }); }
    QByteArray takeNow() override { return ask<QByteArray>([](SerialPortControl& c) { return c.inputNow(); }); }

private:
    void noteFailure(int16_t port, const SerialPortControl& control);

    std::function<Line()> line_;
    FailureNote note_;
};
