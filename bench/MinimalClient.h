#pragma once
// The minimal blocking client the link benchmarks measure the program against: it writes a
// framed command and reads the one reply frame, nothing else.
#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace minimal {

inline bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// One reply frame from a blocking descriptor: "!", the length byte L, then the rest up to
// L - 31 bytes in all; true when it is an acknowledgement. Each read waits at most 2 s.
inline bool readReply(int fd) {
    unsigned char buf[300];
    int have = 0, need = 2;
    while (have < need) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return false;
        const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n <= 0) return false;
        have += static_cast<int>(n);
        if (have >= 2) need = buf[1] - 31;
    }
    return buf[0] == '!' && buf[2] == 'A';
}

// One exchange: the frame out, its reply in.
inline bool exchange(int fd, const QByteArray& frame) { return writeAll(fd, frame) && readReply(fd); }

// A blocking TCP socket to 127.0.0.1:port, or -1 when the connection fails.
inline int connectLoopback(quint16 port, bool noDelay = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (noDelay) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace minimal
