#include "platform/DescriptorIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace descriptor_io {

qsizetype WriteNow(int fd, Kind kind, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.constData() + done;
        const auto size = static_cast<size_t>(bytes.size() - done);
        const ssize_t n = kind == Kind::Socket ? ::send(fd, from, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                               : ::write(fd, from, size);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

void AppendAvailable(int fd, Kind kind, QByteArray& bytes) {
    // Read straight into the array: one that is its own and has the room (a control's buffer taken
    // again) takes the bytes without an allocation or a copy.
    constexpr qsizetype kRoom = 4096;
    const qsizetype had = bytes.size();
    bytes.resize(had + kRoom);
    char* into = bytes.data() + had;
    ssize_t n;
    do {
        n = kind == Kind::Socket ? ::recv(fd, into, kRoom, MSG_DONTWAIT) : ::read(fd, into, kRoom);
    } while (n < 0 && errno == EINTR);
    bytes.resize(had + (n > 0 ? n : 0));
}

QByteArray& Emptied(QByteArray& buffer) {
    if (buffer.isDetached()) buffer.resize(0);
    else buffer = QByteArray();
    return buffer;
}

}  // namespace descriptor_io
