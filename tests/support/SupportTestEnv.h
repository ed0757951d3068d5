#pragma once
// Shared by the support tests: the per-user settings store and data folder live in a
// temporary folder for the whole run, so no test touches the real user's files.
#include <QString>

QString TestUserFolder();

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QByteArray& s, std::ostream* os) {
    *os << '"';
    for (const char c : s) {
        if (c == '\n') *os << "\\n";
        else if (c == '\r') *os << "\\r";
        else if (c == '\0') *os << "\\0";
        else *os << c;
    }
    *os << '"';
}
inline void PrintTo(const QString& s, std::ostream* os) { PrintTo(s.toUtf8(), os); }
