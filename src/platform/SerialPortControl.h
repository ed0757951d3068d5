#pragma once
// The serial-port control the main window lends to the link: port number, line settings text,
// input buffer size, RTS, open/close, the waiting-byte count, binary output and one-byte input,
// over QSerialPort. Port n opens the device named by key "COM<n>" of section "Ports" in the
// per-user store, else /dev/ttyS<n-1>. A read or resource error (a hang-up) closes the port, since
// Qt would otherwise repeat it endlessly; the next open starts afresh.
#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;

class SerialPortControl : public QObject {
    Q_OBJECT
public:
    explicit SerialPortControl(QObject* parent = nullptr);
    ~SerialPortControl() override;

    // The device a port number stands for (per-user store first, then /dev/ttyS<n-1>).
    static QString DeviceForPort(int port);

    void setCommPort(int port);
    // "rate,parity,data bits,stop bits", e.g. "19200,N,8,1"; false (nothing changed) when the
    // text is not one the port accepts.
    bool setSettings(const QString& settings);
    QString settings() const { return settings_; }
    void setHandshaking(int mode) { handshaking_ = mode; }      // 0 none (the only mode used)
    void setInBufferSize(int bytes);
    void setRTSEnable(bool on);          // a terminal that has no RTS line (a pseudo-terminal) is fine
    void setInputLen(int bytes) { inputLen_ = bytes; }

    // Opens or closes the port; false on a fault (no such device, busy, refused settings).
    bool setPortOpen(bool open);
    bool portOpen() const;
    QString lastError() const { return lastError_; }

    int inBufferCount() const;           // bytes waiting
    void clearInBuffer();                // "InBufferCount = 0": drops the waiting bytes
    bool output(const QByteArray& bytes);
    QByteArray input();                  // InputLen bytes at most (0 = all waiting)

    // For a caller that waits on the port itself rather than in the event loop: the port's
    // descriptor while open (else -1); an output that goes straight to the driver when nothing
    // is queued before it (the port's own output waits for the event loop); and what arrived,
    // taken straight from the driver after whatever the port had already taken in (so the order
    // holds). A hang-up is left to the port, which notices it when events run next.
    int descriptor() const;
    bool outputNow(const QByteArray& bytes);
    QByteArray inputNow();

    // Bytes moved through this control since it was made, over every opening of the port: those
    // taken in from the driver (read, not yet read, or dropped), and those handed to it. Tests
    // compare them with the far end's own counts to tell when every byte written has been read.
    qint64 bytesTakenIn() const;
    qint64 bytesHandedOut() const { return out_; }

signals:
    void dataReceived();                 // bytes arrived (also when the port closed on an error)

private:
    void onError(int error);
    void closePort();
    bool applySettings();

    QSerialPort* port_dev_ = nullptr;
    int port_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    int handshaking_ = 0;
    int inBufferSize_ = 1024;
    bool rts_ = false;
    int inputLen_ = 0;
    QString lastError_;
    qint64 in_ = 0;    // bytes read out of the port, or dropped from it
    qint64 out_ = 0;   // bytes handed to it
    QByteArray taken_;  // what inputNow() gave last, its buffer taken again by the next one
};
