#pragma once
// Writing and reading a connection's descriptor straight, without waiting, for the controls
// whose callers wait on the descriptor themselves: a socket (no broken-pipe signal) or a
// terminal.
#include <QByteArray>

namespace descriptor_io {

enum class Kind { Socket, Terminal };

// Writes as much of bytes as the system takes now; the count written (0 on a failure).
qsizetype WriteNow(int fd, Kind kind, const QByteArray& bytes);
// Appends to bytes what has arrived, up to 4096 bytes; nothing when nothing waits (or the far
// end closed, which the control notices itself).
void AppendAvailable(int fd, Kind kind, QByteArray& bytes);
// `buffer` emptied for the next read: its room is kept when no one else holds its bytes any
// more, else it starts afresh (what the holder has stays theirs).
QByteArray& Emptied(QByteArray& buffer);

}  // namespace descriptor_io
