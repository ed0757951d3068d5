#pragma once
// A file's whole content, empty when it cannot be read: what the tests compare stored files by.
#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
