/*
 * Passes the link's calls on to the USB bridge and runs one instrument's send, poll and close on
 * them. The handle and the last status are held by reference, so a handle set to 0 here is 0 for
 * their owner too. A send flushes and then writes; a read looks at the receive queue first, and an
 * empty queue gives success without bytes.
 */
#include "link/transport/UsbTransport.h"

#include "platform/UsbBridge.h"

#include <algorithm>

namespace usb_bridge {

int32_t NumDevices(int32_t& count) {
    count = 0;
    const int32_t status = UsbBridge::GetNumDevices(count);
    if (status != 0) count = 0;
    return status;
}

int32_t SerialNumber(int32_t device, QString& serial) {
    const int32_t status = UsbBridge::GetProductString(device, UsbBridge::SerialNumber, serial);
    if (status != 0) serial.clear();
    return status;
}

int32_t ProductId(int32_t device, QString& pid) {
    const int32_t status = UsbBridge::GetProductString(device, UsbBridge::ProductId, pid);
    if (status != 0) pid.clear();
    return status;
}

// Each step runs only when the one before gave 0, so the result is the status of the first call
// that failed.
int32_t Open(int32_t device, int32_t& handle) {
    int32_t status = UsbBridge::Open(device, handle);
    if (status == 0) status = UsbBridge::SetTimeouts(handle, 100, 100);
    if (status == 0) status = UsbBridge::SetBaudRate(handle, 115200);
    return status;
}

int32_t Close(int32_t handle) { return UsbBridge::Close(handle); }

int32_t Read(int32_t handle, QByteArray& buffer) {
    uint32_t inQueue = 0, queue = 0;
    int32_t status = UsbBridge::CheckRXQueue(handle, inQueue, queue);
    if (status != 0 || queue != UsbBridge::QueueReady) return status;
    QByteArray got;
    status = UsbBridge::Read(handle, got, kMaxRead);
    if (status == 0) {
        // The buffer grows but never shrinks: 3 bytes read into 1025 replace indexes 0 to 2 and
        // leave the rest as it was.
        if (buffer.size() < got.size()) buffer.resize(got.size());
        for (qsizetype i = 0; i < got.size(); ++i) buffer[i] = got.at(i);
    }
    return status;
}

int32_t Write(int32_t handle, const QByteArray& frame, int32_t& status) {
    status = UsbBridge::FlushBuffers(handle, true, true);
    if (status != 0) return 255;
    // An empty frame still flushes, and counts as written.
    if (frame.isEmpty()) return 0;
    // The bridge takes a frame of at most its buffer's size in one write.
    const QByteArray bytes = frame.left(kBufferSize);
    int32_t written = 0;
    status = UsbBridge::Write(handle, bytes, written);
    return status;
}

}  // namespace usb_bridge

UsbTransport::UsbTransport(int32_t& handle, int32_t& status, std::function<bool()> openChosen, std::function<QString()> serial)
    : handle_(handle), status_(status), openChosen_(std::move(openChosen)), serial_(std::move(serial)) {}

void UsbTransport::close() {
    if (handle_ <= 0) return;
    status_ = usb_bridge::Close(handle_);
    handle_ = 0;
}

bool UsbTransport::send(const QByteArray& frame) {
    if (usb_bridge::Write(handle_, frame, status_) == 0) return true;
    // The close's status replaces the one the failed write left in status_.
    status_ = usb_bridge::Close(handle_);
    handle_ = 0;
    return false;
}

bool UsbTransport::hasInput() const {
    uint32_t inQueue = 0, queue = 0;
    // A failed queue check counts as no input and leaves status_ alone.
    return UsbBridge::CheckRXQueue(handle_, inQueue, queue) == 0 && queue == UsbBridge::QueueReady;
}

QByteArray UsbTransport::poll() {
    // The zero fill shows where the delivered bytes end: after a read of two non-zero bytes the
    // trim below stops at length 2. Zeros that end the delivered bytes go too; those between
    // others stay.
    QByteArray buffer(1025, '\0');
    status_ = usb_bridge::Read(handle_, buffer);
    if (status_ != 0) return {};
    // Bytes past the delivered ones are zero, and the receiver drops zero bytes.
    qsizetype n = buffer.size();
    while (n > 0 && buffer.at(n - 1) == '\0') --n;
    return buffer.left(n);
}
