#pragma once
// Byte streams of replies as the receiver tests feed them.
#include <QByteArray>

// Every byte of a frame with a zero byte before, between and after them (the receiver skips zeros).
inline QByteArray SprinkleZeros(const QByteArray& frame) {
    QByteArray out("\0", 1);
    for (char c : frame) {
        out.append(c);
        out.append('\0');
    }
    return out;
}
