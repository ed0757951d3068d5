/*
 * Turns Qt serial ports into numbered handles whose calls answer with status codes. One shared
 * state holds the last device list and the open ports. GetNumDevices fills that list and has to
 * run first, because GetProductString and Open take indexes into it. Open turns an index into a
 * handle, which the later calls look up until Close removes it. Received bytes gather in the port
 * as events run; CheckRXQueue and Read see only those.
 */
#include "platform/UsbBridge.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <map>
#include <memory>

namespace {
struct BridgeState {
    UsbBridge::DeviceSource source;
    QList<UsbBridgeDevice> devices;   // the list of the last GetNumDevices
    // Owns the ports. One that closed itself after an error stays here until Close, so its handle
    // is still known but its reads and writes fail.
    std::map<int32_t, std::unique_ptr<QSerialPort>> handles;
    int32_t nextHandle = 1;
};
// Built at the first call, so no other static object's construction order matters.
BridgeState& bridge() {
    static BridgeState s;
    return s;
}

QList<UsbBridgeDevice> systemDevices() {
    QList<UsbBridgeDevice> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!info.hasProductIdentifier()) continue;   // not a USB serial device
        // Padded to four digits: an identifier of 0x1f reads "001F".
        out.append({info.systemLocation(), info.serialNumber(),
                    QStringLiteral("%1").arg(info.productIdentifier(), 4, 16, QLatin1Char('0')).toUpper()});
    }
    return out;
}

// The pointer is only borrowed, and a non-null one may still be a closed port, so callers that
// move data test isOpen() as well.
QSerialPort* port(int32_t handle) {
    auto& h = bridge().handles;
    const auto it = h.find(handle);
    return it == h.end() ? nullptr : it->second.get();
}
}  // namespace

namespace UsbBridge {

void SetDeviceSource(DeviceSource source) {
    bridge().source = std::move(source);
}

// Indexes from an earlier list may now mean other devices; open handles are not affected.
int32_t GetNumDevices(int32_t& count) {
    auto& b = bridge();
    b.devices = b.source ? b.source() : systemDevices();
    count = static_cast<int32_t>(b.devices.size());
    return Success;
}

int32_t GetProductString(int32_t device, int option, QString& text) {
    const auto& d = bridge().devices;
    if (device < 0 || device >= d.size()) return DeviceNotFound;
    if (option == SerialNumber) text = d[device].serialNumber;
    else if (option == ProductId) text = d[device].productId;
    else return InvalidParameter;
    return Success;
}

// With two devices listed, indexes 0 and 1 pass. A port that exists but will not open, for
// instance a busy one, also gives DeviceNotFound.
int32_t Open(int32_t device, int32_t& handle) {
    auto& b = bridge();
    if (device < 0 || device >= b.devices.size()) return DeviceNotFound;
    auto p = std::make_unique<QSerialPort>();
    p->setPortName(b.devices[device].portName);
    if (!p->open(QIODevice::ReadWrite)) return DeviceNotFound;
    p->setBaudRate(115200);
    p->setFlowControl(QSerialPort::NoFlowControl);
    // Done before the handler below is connected, so an error left by the set-up calls cannot
    // close the new port.
    p->clearError();
    // A hang-up makes Qt repeat its error endlessly: the handle stops working at the first one.
    QSerialPort* raw = p.get();
    // The extra readyRead wakes whoever waits on the Notifier; CheckRXQueue then answers
    // DeviceIoFailed instead of an empty queue.
    QObject::connect(raw, &QSerialPort::errorOccurred, raw, [raw](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) {
            if (raw->isOpen()) raw->close();
            emit raw->readyRead();
        }
    });
    handle = b.nextHandle++;
    b.handles[handle] = std::move(p);
    return Success;
}

int32_t Close(int32_t handle) {
    auto& h = bridge().handles;
    const auto it = h.find(handle);
    if (it == h.end()) return InvalidHandle;
    it->second->close();
    // Released first, since erasing an owning entry would delete the port at once.
    it->second.release()->deleteLater();   // it may be the sender of the signal being handled
    h.erase(it);
    return Success;
}

int32_t SetTimeouts(int32_t handle, int readMs, int writeMs) {
    // Reads and writes never block here (the reply wait polls), so the values only need to be sane.
    if (!port(handle)) return InvalidHandle;
    if (readMs < 0 || writeMs < 0) return InvalidParameter;
    return Success;
}

int32_t SetBaudRate(int32_t handle, int32_t baud) {
    QSerialPort* p = port(handle);
    if (!p) return InvalidHandle;
    // A refused rate leaves an error on the port, cleared here so that later calls start clean.
    if (baud <= 0 || !p->setBaudRate(baud)) {
        p->clearError();
        return InvalidParameter;
    }
    return Success;
}

int32_t CheckRXQueue(int32_t handle, uint32_t& bytesInQueue, uint32_t& queueStatus) {
    QSerialPort* p = port(handle);
    if (!p) return InvalidHandle;
    if (!p->isOpen()) return DeviceIoFailed;
    bytesInQueue = static_cast<uint32_t>(p->bytesAvailable());
    queueStatus = bytesInQueue > 0 ? QueueReady : QueueEmpty;
    return Success;
}

int32_t Read(int32_t handle, QByteArray& into, int32_t maxBytes) {
    QSerialPort* p = port(handle);
    if (!p) return InvalidHandle;
    if (!p->isOpen()) return ReadFailed;
    // May give fewer bytes than asked for, or none, and still counts as success.
    into = p->read(maxBytes);
    return Success;
}

int32_t FlushBuffers(int32_t handle, bool transmit, bool receive) {
    QSerialPort* p = port(handle);
    if (!p) return InvalidHandle;
    if (!p->isOpen()) return DeviceIoFailed;
    if (transmit) p->clear(QSerialPort::Output);
    if (receive) {
        p->clear(QSerialPort::Input);
        p->readAll();
    }
    p->clearError();
    return Success;
}

int32_t Write(int32_t handle, const QByteArray& bytes, int32_t& written) {
    written = 0;
    QSerialPort* p = port(handle);
    if (!p) return InvalidHandle;
    if (!p->isOpen()) return WriteFailed;
    const qint64 n = p->write(bytes);
    // Success means the port accepted every byte into its buffer; sending goes on as events run.
    if (n != bytes.size()) return WriteFailed;
    written = static_cast<int32_t>(n);
    return Success;
}

// The pointer holds until Close, even after a hang-up. Each Open makes a new object, so
// connections must be made again.
QObject* Notifier(int32_t handle) {
    return port(handle);
}

int OpenHandleCount() {
    return static_cast<int>(bridge().handles.size());
}

}  // namespace UsbBridge
