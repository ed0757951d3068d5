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
    char buffer[4096];
    ssize_t n;
    do {
        n = kind == Kind::Socket ? ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) : ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) bytes.append(buffer, n);
}

}  // namespace descriptor_io
