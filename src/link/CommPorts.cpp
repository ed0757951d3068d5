// The link's side of its transports: the link settings, the controls the main window lends, the
// RS-232 port's open and close with the reason a port did not open, the USB bridge calls with
// the status they leave, and the one place that makes the transports of the link types.
#include "link/Comm.h"
#include "link/CommInternal.h"
#include "link/transport/LinkTransport.h"
#include "link/transport/SerialTransport.h"
#include "link/transport/SocketTransport.h"
#include "link/transport/UsbTransport.h"

#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"
#include "support/ErrHandler.h"

#include <algorithm>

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

namespace {

// The rate text of the chosen index ("" for an index outside the table, which the port refuses).
QString ChosenRate() {
    const int16_t i = CommSettings.RS232Baud;
    return (i >= 0 && i < 10) ? CommSettings.BaudRates[i] : QString();
}

// Tells once why the serial port could not be opened: in the link state (the setup form shows
// it) and in the error log. The same reason again (every poll of an instrument that was never
// found retries the port) is not logged again until the port has opened in between.
void NotePortFailure(LinkState& state, const QString& why, int32_t number) {
    if (why.isEmpty()) {
        state.PortFailure.clear();
        return;
    }
    if (why == state.PortFailure) return;
    state.PortFailure = why;
    CErrHandler& log = ErrHandler();
    const bool boxes = log.DisplayMsgOnError();
    // The setup form shows the reason; a box at every poll would only stand in the user's way.
    log.setDisplayMsgOnError(false);
    log.Push(QStringLiteral("Comm_OpenPort"));
    log.HandleError(number, why, 1);
    log.Pop();
    log.setDisplayMsgOnError(boxes);
}

// The chosen USB instrument opened into the link's handle; when the stored serial number is not
// attached but exactly one instrument is, that one is taken.
bool OpenChosenUsb(LinkState& state) {
    if (Comm_FindKDX740(CommSettings.USBDevice)) return USB_Open(state.USBDeviceIndex, state.USBHandle) == 0;
    if (state.USBDeviceCount == 1) {
        CommSettings.USBDevice = state.USBSerials[0];
        if (Comm_FindKDX740(CommSettings.USBDevice)) return USB_Open(state.USBDeviceIndex, state.USBHandle) == 0;
    }
    return false;
}

}  // namespace

bool Comm_OpenPort(int16_t port) { return TheLink().serial().openPort(port, ChosenRate()); }
bool Comm_ClosePort() { return TheLink().serial().closePort(); }

// ---- USB bridge -----------------------------------------------------------------------------

int32_t USB_GetNumDevices() {
    int32_t n = 0;
    CommLink().USBStatus = usb_bridge::NumDevices(n);
    return n;
}

QString USB_GetSerial(int32_t device) {
    QString s;
    CommLink().USBStatus = usb_bridge::SerialNumber(device, s);
    return s;
}

QString USB_GetPID(int32_t device) {
    QString s;
    CommLink().USBStatus = usb_bridge::ProductId(device, s);
    return s;
}

int32_t USB_Open(int32_t device, int32_t& handle) { return CommLink().USBStatus = usb_bridge::Open(device, handle); }
int32_t USB_Close(int32_t handle) { return CommLink().USBStatus = usb_bridge::Close(handle); }
int32_t USB_Read(int32_t handle, QByteArray& buffer) { return CommLink().USBStatus = usb_bridge::Read(handle, buffer); }
int32_t USB_Write(int32_t handle, const QByteArray& frame) { return usb_bridge::Write(handle, frame, CommLink().USBStatus); }

QString USB_BufToString(const QByteArray& buffer) {
    const qsizetype limit = std::min<qsizetype>(buffer.size(), 255);
    qsizetype n = 0;
    while (n < limit && buffer.at(n) != '\0') ++n;
    return QString::fromLatin1(buffer.left(n));
}

// ---- The transports of the link types ---------------------------------------------------------

SerialTransport& Link::serial() {
    if (!serial_) {
        serial_ = std::make_unique<SerialTransport>(
            [this] { return lent_.Serial.data(); },
            [] { return SerialTransport::Line{CommSettings.RS232Port, ChosenRate()}; },
            [this](const QString& why, int32_t number) { NotePortFailure(state_, why, number); });
    }
    return *serial_;
}

UsbTransport& Link::usb() {
    if (!usb_) {
        usb_ = std::make_unique<UsbTransport>(state_.USBHandle, state_.USBStatus, [this] { return OpenChosenUsb(state_); },
                                              [] { return CommSettings.USBDevice; });
    }
    return *usb_;
}

SocketTransport& Link::socket() {
    if (!socket_) {
        socket_ = std::make_unique<SocketTransport>(
            [this] { return lent_.Socket.data(); },
            [this] { return SocketTransport::Line{CommSettings.EAddress, CommSettings.EPort, state_.EthernetConnectWaitMs}; },
            [this](int ms) { clock().wait(ms); });
    }
    return *socket_;
}

LinkTransport* Link::transportFor(int16_t commType) {
    switch (commType) {
    case 0: return &serial();
    case 1: return &usb();
    case 2: return &socket();
    default: return nullptr;
    }
}
