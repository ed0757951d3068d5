#include "platform/SerialPortControl.h"

#include "platform/AppInfo.h"
#include "platform/DescriptorIo.h"
#include "platform/UserSettings.h"

#include <QSerialPort>
#include <QStringList>

#include <sys/ioctl.h>

SerialPortControl::SerialPortControl(QObject* parent) : QObject(parent), port_dev_(new QSerialPort(this)) {
    connect(port_dev_, &QSerialPort::readyRead, this, &SerialPortControl::dataReceived);
    connect(port_dev_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(static_cast<int>(e)); });
}

SerialPortControl::~SerialPortControl() = default;

QString SerialPortControl::DeviceForPort(int port) {
    const QString key = QStringLiteral("COM") + QString::number(port);
    const QString mapped = GetSetting(kAppTitle, QStringLiteral("Ports"), key).trimmed();
    if (!mapped.isEmpty()) return mapped;
    return QStringLiteral("/dev/ttyS") + QString::number(port - 1);
}

void SerialPortControl::setCommPort(int port) {
    port_ = port;
}

bool SerialPortControl::setSettings(const QString& settings) {
    const QStringList f = settings.split(QLatin1Char(','));
    if (f.size() != 4) return false;
    bool ok = false;
    const int rate = f[0].trimmed().toInt(&ok);
    if (!ok || rate <= 0) return false;
    const QString parity = f[1].trimmed().toUpper();
    if (parity != QLatin1String("N") && parity != QLatin1String("E") && parity != QLatin1String("O") &&
        parity != QLatin1String("M") && parity != QLatin1String("S"))
        return false;
    const int bits = f[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8) return false;
    const QString stop = f[3].trimmed();
    if (stop != QLatin1String("1") && stop != QLatin1String("2") && stop != QLatin1String("1.5")) return false;
    const QString old = settings_;
    settings_ = settings;
    if (port_dev_->isOpen() && !applySettings()) {
        settings_ = old;
        applySettings();
        return false;
    }
    return true;
}

bool SerialPortControl::applySettings() {
    const QStringList f = settings_.split(QLatin1Char(','));
    const int rate = f[0].trimmed().toInt();
    const QString parity = f[1].trimmed().toUpper();
    QSerialPort::Parity p = QSerialPort::NoParity;
    if (parity == QLatin1String("E")) p = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O")) p = QSerialPort::OddParity;
    else if (parity == QLatin1String("M")) p = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S")) p = QSerialPort::SpaceParity;
    const int bits = f[2].trimmed().toInt();
    const QString stop = f[3].trimmed();
    QSerialPort::StopBits s = stop == QLatin1String("2") ? QSerialPort::TwoStop
                              : stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                             : QSerialPort::OneStop;
    bool ok = port_dev_->setBaudRate(rate);
    ok = port_dev_->setParity(p) && ok;
    ok = port_dev_->setDataBits(static_cast<QSerialPort::DataBits>(bits)) && ok;
    ok = port_dev_->setStopBits(s) && ok;
    port_dev_->setFlowControl(handshaking_ == 0 ? QSerialPort::NoFlowControl : QSerialPort::HardwareControl);
    return ok;
}

void SerialPortControl::setInBufferSize(int bytes) {
    inBufferSize_ = bytes;
    port_dev_->setReadBufferSize(bytes);
}

void SerialPortControl::setRTSEnable(bool on) {
    rts_ = on;
    // A pseudo-terminal has no modem lines: the call fails there, which does no harm.
    if (port_dev_->isOpen()) port_dev_->setRequestToSend(on);
    port_dev_->clearError();
}

bool SerialPortControl::setPortOpen(bool open) {
    if (!open) {
        closePort();
        return true;
    }
    if (port_dev_->isOpen()) return true;
    port_dev_->setPortName(DeviceForPort(port_));
    port_dev_->setReadBufferSize(inBufferSize_);
    if (!port_dev_->open(QIODevice::ReadWrite)) {
        lastError_ = port_dev_->errorString();
        port_dev_->clearError();
        return false;
    }
    if (!applySettings()) {
        lastError_ = port_dev_->errorString();
        closePort();
        port_dev_->clearError();
        return false;
    }
    // Modem-line calls fail on a pseudo-terminal; the port works all the same.
    port_dev_->setRequestToSend(rts_);
    port_dev_->clearError();
    return true;
}

void SerialPortControl::closePort() {
    if (!port_dev_->isOpen()) return;
    in_ += port_dev_->bytesAvailable();   // taken in, and dropped with the port
    port_dev_->close();
}

bool SerialPortControl::portOpen() const {
    return port_dev_->isOpen();
}

int SerialPortControl::inBufferCount() const {
    return port_dev_->isOpen() ? static_cast<int>(port_dev_->bytesAvailable()) : 0;
}

void SerialPortControl::clearInBuffer() {
    if (!port_dev_->isOpen()) return;
    int queued = 0;
    const bool counted = ::ioctl(static_cast<int>(port_dev_->handle()), FIONREAD, &queued) == 0;
    if (counted && queued > 0) in_ += queued;
    // The driver's queue, unless it holds nothing: a flush of an empty queue is a system call
    // more on every exchange and drops nothing (what comes after the count would come after
    // the flush as well).
    if (!counted || queued > 0) port_dev_->clear(QSerialPort::Input);
    if (port_dev_->bytesAvailable() > 0) in_ += port_dev_->readAll().size();   // and what Qt had already taken from it
    if (port_dev_->error() != QSerialPort::NoError) port_dev_->clearError();
}

bool SerialPortControl::output(const QByteArray& bytes) {
    if (!port_dev_->isOpen()) return false;
    const qint64 written = port_dev_->write(bytes);
    if (written > 0) out_ += written;
    return written == bytes.size();
}

QByteArray SerialPortControl::input() {
    if (!port_dev_->isOpen()) return {};
    const QByteArray bytes = inputLen_ > 0 ? port_dev_->read(inputLen_) : port_dev_->readAll();
    in_ += bytes.size();
    return bytes;
}

qint64 SerialPortControl::bytesTakenIn() const { return in_ + (port_dev_->isOpen() ? port_dev_->bytesAvailable() : 0); }

void SerialPortControl::onError(int error) {
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    if (e == QSerialPort::NoError) return;
    lastError_ = port_dev_->errorString();
    if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) {
        // A hang-up: Qt would report it again on every pass, so the port is closed here.
        closePort();
        port_dev_->clearError();
        emit dataReceived();
        return;
    }
    // Modem-line faults on a pseudo-terminal and the like: nothing to do.
    if (e == QSerialPort::UnsupportedOperationError || e == QSerialPort::UnknownError) port_dev_->clearError();
}

int SerialPortControl::descriptor() const {
    return port_dev_->isOpen() ? static_cast<int>(port_dev_->handle()) : -1;
}

bool SerialPortControl::outputNow(const QByteArray& bytes) {
    const int fd = descriptor();
    if (fd < 0 || port_dev_->bytesToWrite() > 0) return output(bytes);
    const qsizetype done = descriptor_io::WriteNow(fd, descriptor_io::Kind::Terminal, bytes);
    out_ += done;
    // The driver would not take it all now (or the port failed): the rest goes the port's own
    // way, which also reports a failure.
    return done == bytes.size() || output(bytes.mid(done));
}

QByteArray SerialPortControl::inputNow() {
    // Read into the buffer of the last call, which its caller has let go by now: a reply costs no
    // allocation.
    QByteArray& bytes = descriptor_io::Emptied(taken_);
    if (port_dev_->bytesAvailable() > 0) bytes = port_dev_->readAll();
    if (const int fd = descriptor(); fd >= 0) descriptor_io::AppendAvailable(fd, descriptor_io::Kind::Terminal, bytes);
    in_ += bytes.size();
    return bytes;
}
