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

    bool open() override;
    void close() override;
    QString lineName() const override;
    void discardInput() override;
    bool send(const QByteArray& frame) override;
    bool hasInput() const override;
    QByteArray poll() override;
    QByteArray takeNow() override;

private:
    void noteFailure(int16_t port, const SerialPortControl& control);

    std::function<Line()> line_;
    FailureNote note_;
};
