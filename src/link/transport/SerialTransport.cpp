#include "link/transport/SerialTransport.h"

#include "platform/SerialPortControl.h"
#include "support/Faults.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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

}  // namespace

SerialTransport::SerialTransport(std::function<SerialPortControl*()> control, std::function<Line()> line, FailureNote note)
    : LentControlTransport(std::move(control)), line_(std::move(line)), note_(std::move(note)) {}

void SerialTransport::noteFailure(int16_t port, const SerialPortControl& control) {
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
    if (note_) note_(text, number);
}

bool SerialTransport::closePort() {
    SerialPortControl* s = control();
    if (!s) return false;
    if (s->portOpen()) return s->setPortOpen(false);
    // Closed: opening it once tells whether the port exists.
    if (!s->setPortOpen(true)) return false;
    return s->setPortOpen(false);
}

bool SerialTransport::openPort(int16_t port, const QString& rate) {
    if (port < 1 || port > 9) return true;
    SerialPortControl* s = control();
    if (!s) return false;
    closePort();   // reports its own outcome only; the steps below decide
    s->setCommPort(port);
    if (s->portOpen() && !s->setPortOpen(false)) return false;
    if (!s->setPortOpen(true)) {
        noteFailure(port, *s);
        return false;
    }
    if (!s->setPortOpen(false)) return false;
    if (!s->setSettings(rate + QStringLiteral(",N,8,1"))) return false;
    s->setHandshaking(0);
    s->setInBufferSize(2048);
    s->setRTSEnable(false);
    s->setInputLen(1);
    if (!s->setPortOpen(true)) {
        noteFailure(port, *s);
        return false;
    }
    if (note_) note_(QString(), 0);
    return true;
}

bool SerialTransport::open() {
    const Line line = line_();
    openPort(line.port, line.rate);
    return control() && control()->portOpen();
}

void SerialTransport::close() {
    if (SerialPortControl* s = control(); s && s->portOpen()) s->setPortOpen(false);
}

QString SerialTransport::lineName() const { return QStringLiteral("COM%1").arg(line_().port); }
