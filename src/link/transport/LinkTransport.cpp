/*
 * Queues the far end's bytes until polled, so a peer may answer from inside send().
 */
#include "link/transport/LinkTransport.h"

#include <algorithm>

InProcessTransport::InProcessTransport(QObject* parent) : LinkTransport(parent) {}

void InProcessTransport::deliver(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    pending_.append(bytes);
}

bool InProcessTransport::send(const QByteArray& frame) {
    frames_.append(frame);
    // Drops two bytes at each end: a 9-byte frame logs its middle 5.
    if (frame.size() >= 4) commands_.append(QString::fromLatin1(frame.mid(2, frame.size() - 4)));
    if (peer_) peer_(frame);
    return true;
}

QByteArray InProcessTransport::poll() {
    // With chunk 4 and 10 bytes pending, polls give 4, 4, then 2.
    const qsizetype n = chunk_ > 0 ? std::min<qsizetype>(chunk_, pending_.size()) : pending_.size();
    QByteArray out = pending_.left(n);
    pending_.remove(0, n);
    return out;
}
