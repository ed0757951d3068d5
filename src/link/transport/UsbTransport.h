#pragma once
// The USB bridge: its calls as the link makes them, each giving the status of the last bridge
// call (0 success), and the transport over the handle of the chosen instrument. Every write
// flushes both bridge buffers first; a read takes at most 252 bytes when data is ready; a failed
// write closes the handle, so the following exchanges time out until the next connect.
#include "link/transport/LinkTransport.h"

#include <cstdint>
#include <functional>

namespace usb_bridge {

inline constexpr int kBufferSize = 257;
inline constexpr int kMaxRead = 252;

int32_t NumDevices(int32_t& count);
int32_t SerialNumber(int32_t device, QString& serial);
int32_t ProductId(int32_t device, QString& pid);
int32_t Open(int32_t device, int32_t& handle);   // 100 ms time-outs, 115200 baud
int32_t Close(int32_t handle);
// Reads up to 252 bytes into buffer from index 0 on when data is ready (nothing, status 0, for an
// empty queue); the buffer grows when it is shorter.
int32_t Read(int32_t handle, QByteArray& buffer);
// Flushes both bridge buffers, then writes the frame (at most the buffer's size). `status` gets
// the last bridge call's; the result is 255 when the flush failed, else that status.
int32_t Write(int32_t handle, const QByteArray& frame, int32_t& status);

}  // namespace usb_bridge

class UsbTransport final : public LinkTransport {
public:
    // handle: the link's handle of the chosen instrument (0 none), status: where each bridge
    // call leaves its status. openChosen: finds the chosen instrument and opens it into the
    // handle (the link's search); serial: the chosen instrument's serial number.
    UsbTransport(int32_t& handle, int32_t& status, std::function<bool()> openChosen, std::function<QString()> serial);

    bool open() override { return openChosen_(); }
    void close() override;
    QString lineName() const override { return QStringLiteral("USB ") + serial_().toUpper(); }
    void discardInput() override {}   // every write flushes both buffers before it writes
    bool send(const QByteArray& frame) override;
    bool hasInput() const override;
    QByteArray poll() override;

private:
    int32_t& handle_;
    int32_t& status_;
    std::function<bool()> openChosen_;
    std::function<QString()> serial_;
};
