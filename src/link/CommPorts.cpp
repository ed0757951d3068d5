// The three transports: link settings, the RS-232 port open and close, the USB bridge wrappers,
// and the transports the exchange sends and polls through.
#include "link/Comm.h"
#include "link/CommInternal.h"
#include "link/LinkTransport.h"

#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"
#include "platform/UsbBridge.h"
#include "support/ErrHandler.h"
#include "support/Faults.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

LinkSettings CommSettings;

void Comm_ResetSettings() {
    CommSettings = LinkSettings{};
}

void FillBaudRates() {
    CommSettings.BaudRates[0] = QStringLiteral("19200");
    CommSettings.BaudRates[1] = QStringLiteral("38400");
    CommSettings.BaudRates[2] = QStringLiteral("57600");
    CommSettings.BaudRates[3] = QStringLiteral("115200");
}

void Comm_SetSerialControl(SerialPortControl* control) { Installed().Serial = control; }
void Comm_SetSocketControl(SocketControl* control) {
    Installed().Socket = control;
    if (!control) return;
    // Bytes that reach the socket while the link does not use it (off line, or another transport
    // chosen) and no connect or exchange runs are taken and dropped as they come: a peer that
    // sends without end costs no memory. The next exchange drops stale bytes anyway.
    Link& link = TheLink();
    QObject::connect(control, &SocketControl::dataArrival, control, [control, &link] {
        const bool inUse = link.state().Online && link.activeTransport() == link.transportFor(2);
        if (inUse || link.busy() || link.lent().Socket.data() != control) return;
        control->getData();
    });
}
SerialPortControl* Comm_SerialControl() { return Installed().Serial.data(); }
SocketControl* Comm_SocketControl() { return Installed().Socket.data(); }

// ---- RS-232 ---------------------------------------------------------------------------------

bool Comm_ClosePort() {
    SerialPortControl* s = Comm_SerialControl();
    if (!s) return false;
    if (s->portOpen()) return s->setPortOpen(false);
    // Closed: opening it once tells whether the port exists.
    if (!s->setPortOpen(true)) return false;
    return s->setPortOpen(false);
}

namespace {

bool InGroup(uint gid) {
    if (::getegid() == gid) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// Whether the device's own permission bits keep this user from reading and writing it. The bits
// are read as they stand (owner, else group, else others), as the system applies them to every
// user but the administrator.
bool DeniedByItsBits(const QString& device) {
    const QFileInfo fi(device);
    QFile::Permissions need;
    if (fi.ownerId() == ::geteuid()) need = QFile::ReadOwner | QFile::WriteOwner;
    else if (InGroup(fi.groupId())) need = QFile::ReadGroup | QFile::WriteGroup;
    else need = QFile::ReadOther | QFile::WriteOther;
    return (fi.permissions() & need) != need;
}

// A folder, a plain file or a device that is no terminal (/dev/null) is not a serial port,
// whatever the serial port library made of it ("No error").
bool NotATerminal(const QString& device) {
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    if (!S_ISCHR(st.st_mode)) return true;
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;  // cannot tell
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return !terminal;
}

// Tells once why the serial port could not be opened: in the link state (the setup form shows
// it) and in the error log. The same reason again (every poll of an instrument that was never
// found retries the port) is not logged again until the port has opened in between.
void NotePortFailure(int16_t port, const SerialPortControl& control) {
    const QString device = SerialPortControl::DeviceForPort(port);
    const QString system = control.lastError().trimmed();
    const QString head = QStringLiteral("COM%1 (%2) cannot be opened: ").arg(port).arg(device);
    QString text;
    int32_t number = errDeviceIO;
    if (!QFileInfo::exists(device) || system.contains(QLatin1String("No such file"), Qt::CaseInsensitive)) {
        text = head + QStringLiteral("no such device.");
        number = errDeviceUnavailable;
    } else if (system.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive) || DeniedByItsBits(device)) {
        text = head + QStringLiteral("permission denied. The user needs read and write access to ") + device +
               QStringLiteral(" (on Debian, membership of the dialout group; log in again after joining it).");
        number = errPermissionDenied;
    } else if (NotATerminal(device)) {
        text = head + QStringLiteral("it is not a serial port.");
        number = errDeviceUnavailable;
    } else if (system.contains(QLatin1String("busy"), Qt::CaseInsensitive) ||
               system.contains(QLatin1String("in use"), Qt::CaseInsensitive) ||
               system.contains(QLatin1String("locking"), Qt::CaseInsensitive)) {
        // The serial port library takes a lock on the device; another holder of that lock is
        // another program with the port open.
        text = head + QStringLiteral("the device is busy (another program has it open or holds its lock).");
    } else {
        text = head + (system.isEmpty() ? QStringLiteral("unknown error") : system) + QLatin1Char('.');
    }
    if (text == CommLink().PortFailure) return;
    CommLink().PortFailure = text;
    CErrHandler& log = ErrHandler();
    const bool boxes = log.DisplayMsgOnError();
    // The setup form shows the reason; a box at every poll would only stand in the user's way.
    log.setDisplayMsgOnError(false);
    log.Push(QStringLiteral("Comm_OpenPort"));
    log.HandleError(number, text, 1);
    log.Pop();
    log.setDisplayMsgOnError(boxes);
}

}  // namespace

bool Comm_OpenPort(int16_t port) {
    if (port < 1 || port > 9) return true;
    SerialPortControl* s = Comm_SerialControl();
    if (!s) return false;
    Comm_ClosePort();   // reports its own outcome only; the steps below decide
    s->setCommPort(port);
    if (s->portOpen() && !s->setPortOpen(false)) return false;
    if (!s->setPortOpen(true)) {
        NotePortFailure(port, *s);
        return false;
    }
    if (!s->setPortOpen(false)) return false;
    const QString rate = (CommSettings.RS232Baud >= 0 && CommSettings.RS232Baud < 10) ? CommSettings.BaudRates[CommSettings.RS232Baud] : QString();
    if (!s->setSettings(rate + QStringLiteral(",N,8,1"))) return false;
    s->setHandshaking(0);
    s->setInBufferSize(2048);
    s->setRTSEnable(false);
    s->setInputLen(1);
    if (!s->setPortOpen(true)) {
        NotePortFailure(port, *s);
        return false;
    }
    CommLink().PortFailure.clear();
    return true;
}

// ---- USB bridge wrappers --------------------------------------------------------------------

int32_t USB_GetNumDevices() {
    int32_t n = 0;
    CommLink().USBStatus = UsbBridge::GetNumDevices(n);
    return CommLink().USBStatus == 0 ? n : 0;
}

QString USB_GetSerial(int32_t device) {
    QString s;
    CommLink().USBStatus = UsbBridge::GetProductString(device, UsbBridge::SerialNumber, s);
    return CommLink().USBStatus == 0 ? s : QString();
}

QString USB_GetPID(int32_t device) {
    QString s;
    CommLink().USBStatus = UsbBridge::GetProductString(device, UsbBridge::ProductId, s);
    return CommLink().USBStatus == 0 ? s : QString();
}

int32_t USB_Open(int32_t device, int32_t& handle) {
    CommLink().USBStatus = UsbBridge::Open(device, handle);
    if (CommLink().USBStatus == 0) CommLink().USBStatus = UsbBridge::SetTimeouts(handle, 100, 100);
    if (CommLink().USBStatus == 0) CommLink().USBStatus = UsbBridge::SetBaudRate(handle, 115200);
    return CommLink().USBStatus;
}

int32_t USB_Close(int32_t handle) {
    CommLink().USBStatus = UsbBridge::Close(handle);
    return CommLink().USBStatus;
}

int32_t USB_Read(int32_t handle, QByteArray& buffer) {
    uint32_t inQueue = 0, queue = 0;
    CommLink().USBStatus = UsbBridge::CheckRXQueue(handle, inQueue, queue);
    if (CommLink().USBStatus != 0 || queue != UsbBridge::QueueReady) return CommLink().USBStatus;
    QByteArray got;
    CommLink().USBStatus = UsbBridge::Read(handle, got, kUsbMaxRead);
    if (CommLink().USBStatus == 0) {
        if (buffer.size() < got.size()) buffer.resize(got.size());
        for (qsizetype i = 0; i < got.size(); ++i) buffer[i] = got.at(i);
    }
    return CommLink().USBStatus;
}

int32_t USB_Write(int32_t handle, const QByteArray& frame) {
    CommLink().USBStatus = UsbBridge::FlushBuffers(handle, true, true);
    if (CommLink().USBStatus != 0) return 255;
    if (frame.isEmpty()) return 0;
    // The bridge takes a frame of at most its buffer's size in one write.
    const QByteArray bytes = frame.left(kUsbBufferSize);
    int32_t written = 0;
    CommLink().USBStatus = UsbBridge::Write(handle, bytes, written);
    return CommLink().USBStatus;
}

QString USB_BufToString(const QByteArray& buffer) {
    const qsizetype limit = std::min<qsizetype>(buffer.size(), 255);
    qsizetype n = 0;
    while (n < limit && buffer.at(n) != '\0') ++n;
    return QString::fromLatin1(buffer.left(n));
}

// ---- Transports of the exchange -------------------------------------------------------------

namespace {

// RS-232: the receive buffer is emptied before the frame goes out; one byte per poll, or all that
// arrived when the wait sleeps on the port itself.
class SerialTransport final : public LinkTransport {
public:
    void discardInput() override {
        if (auto* c = control()) c->clearInBuffer();
    }
    bool send(const QByteArray& frame) override {
        auto* c = control();
        return c && c->portOpen() && c->outputNow(frame);
    }
    bool hasInput() const override { return control() && control()->inBufferCount() > 0; }
    QByteArray poll() override {
        auto* c = control();
        return c ? c->input() : QByteArray();
    }
    int descriptor() const override { return control() ? control()->descriptor() : -1; }
    QByteArray takeNow() override {
        auto* c = control();
        return c ? c->inputNow() : QByteArray();
    }

private:
    static SerialPortControl* control() { return Comm_SerialControl(); }
};

// USB: the write flushes the bridge's buffers first; a failed write closes the handle, so the
// following exchanges time out until the next connect. Up to 252 bytes per poll.
class UsbTransport final : public LinkTransport {
public:
    void discardInput() override {}   // USB_Write flushes both buffers before it writes
    bool send(const QByteArray& frame) override {
        if (USB_Write(CommLink().USBHandle, frame) == 0) return true;
        USB_Close(CommLink().USBHandle);
        CommLink().USBHandle = 0;
        return false;
    }
    bool hasInput() const override {
        uint32_t inQueue = 0, queue = 0;
        return UsbBridge::CheckRXQueue(CommLink().USBHandle, inQueue, queue) == 0 && queue == UsbBridge::QueueReady;
    }
    QByteArray poll() override {
        QByteArray buffer(1025, '\0');
        if (USB_Read(CommLink().USBHandle, buffer) != 0) return {};
        // Bytes past the delivered ones are zero, and the receiver drops zero bytes.
        qsizetype n = buffer.size();
        while (n > 0 && buffer.at(n - 1) == '\0') --n;
        return buffer.left(n);
    }
};

// Ethernet: a frame is sent only while the socket is connected; each poll takes everything that
// arrived. Bytes left from an earlier exchange are dropped before every send.
class SocketTransport final : public LinkTransport {
public:
    void discardInput() override {
        if (auto* c = control()) c->discardReceived();
    }
    bool send(const QByteArray& frame) override {
        auto* c = control();
        return c && c->state() == SocketControl::sckConnected && c->sendNow(frame);
    }
    bool hasInput() const override { return control() && control()->bytesReceived() > 0; }
    QByteArray poll() override {
        auto* c = control();
        return c ? c->getData() : QByteArray();
    }
    int descriptor() const override { return control() ? control()->descriptor() : -1; }
    QByteArray takeNow() override {
        auto* c = control();
        return c ? c->takeNow() : QByteArray();
    }

private:
    static SocketControl* control() { return Comm_SocketControl(); }
};

}  // namespace

std::unique_ptr<LinkTransport> MakeTransport(int16_t commType, Link&) {
    switch (commType) {
    case 0: return std::make_unique<SerialTransport>();
    case 1: return std::make_unique<UsbTransport>();
    case 2: return std::make_unique<SocketTransport>();
    default: return nullptr;
    }
}
