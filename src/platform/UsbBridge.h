#pragma once
// The USB-to-UART bridge of the instrument: device count, per-device product strings (serial
// number, product ID), open, time-outs, rate, receive-queue check, read, flush, write and close,
// over QSerialPortInfo and QSerialPort. The devices are the USB serial ports of the system; the
// product ID reads as four upper-case hex digits. Tests put pseudo-terminals in their place with
// SetDeviceSource. Every call returns a status, 0 meaning success.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QObject;

struct UsbBridgeDevice {
    QString portName;       // device path or system port name
    QString serialNumber;
    QString productId;      // four upper-case hex digits
};

namespace UsbBridge {

enum Status : int32_t {
    Success = 0,
    InvalidHandle = 1,
    ReadFailed = 2,
    WriteFailed = 4,
    InvalidParameter = 6,
    DeviceIoFailed = 8,
    DeviceNotFound = 0xFF,
};
enum ProductString { SerialNumber = 0, ProductId = 4 };
enum QueueStatus : uint32_t { QueueEmpty = 0, QueueOverrun = 1, QueueReady = 2 };

using DeviceSource = std::function<QList<UsbBridgeDevice>()>;
// Replaces the enumeration of the system's USB serial ports (an empty function restores it).
void SetDeviceSource(DeviceSource source);

int32_t GetNumDevices(int32_t& count);                  // takes a fresh list of the devices
int32_t GetProductString(int32_t device, int option, QString& text);
int32_t Open(int32_t device, int32_t& handle);          // handles are never reused
int32_t Close(int32_t handle);
int32_t SetTimeouts(int32_t handle, int readMs, int writeMs);
int32_t SetBaudRate(int32_t handle, int32_t baud);
int32_t CheckRXQueue(int32_t handle, uint32_t& bytesInQueue, uint32_t& queueStatus);
int32_t Read(int32_t handle, QByteArray& into, int32_t maxBytes);   // what is waiting, at most maxBytes
int32_t FlushBuffers(int32_t handle, bool transmit, bool receive);
int32_t Write(int32_t handle, const QByteArray& bytes, int32_t& written);
// The object whose readyRead tells that bytes arrived on an open handle (nullptr for none).
QObject* Notifier(int32_t handle);
int OpenHandleCount();

}  // namespace UsbBridge
