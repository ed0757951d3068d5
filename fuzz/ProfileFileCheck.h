#pragma once
// What must hold for any settings file, whatever bytes it holds: shared by the fuzz target and
// the regression tests, which feed it the same bytes. The file is read through the low-level
// reader and the program's settings object: no read crashes, a value never spans lines and never
// exceeds what the caller offered, a number read never raises anything but the overflow fault;
// a write of one key reads back as written, leaves every other key as it was and the bytes of
// every other line too, and writing it again changes no byte.
#include "platform/ProfileFile.h"
#include "support/Faults.h"
#include "support/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace fuzzcheck {

inline const QStringList& ProbeSections() {
    static const QStringList s = {QStringLiteral("CommSettings"), QStringLiteral("Graph 1"), QStringLiteral("a")};
    return s;
}
inline const QStringList& ProbeKeys() {
    static const QStringList k = {QStringLiteral("Type"), QStringLiteral("EPort"), QStringLiteral("a")};
    return k;
}

// Reads one key in every way cFile offers; false when a read breaks a rule.
inline bool ReadsHold(cFile& ini, const QString& s, const QString& k) {
    const QString v = ini.ReadIniStr(s, k, QStringLiteral("dflt"));
    if (v.size() > 253 || v.contains(QLatin1Char('\n')) || v.isEmpty()) return false;
    for (int16_t field : {1, 2, -1})
        if (ini.ReadIniStr(s, k, QStringLiteral("d"), field).size() > v.size()) return false;
    for (const auto& read : {std::function<void()>([&] { ini.ReadIniInt(s, k, 7); }),
                             std::function<void()>([&] { ini.ReadIniSingle(s, k, 1.5f); })}) {
        try {
            read();
        } catch (const Fault& f) {
            if (f.number() != errOverflow) return false;
        }
    }
    ini.ReadIniBool(s, k, QStringLiteral("0"));
    return true;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the bytes before that after does not hold lie inside one line: lines may be added, and
// one line's bytes changed, but no other byte.
inline bool ChangedWithinOneLine(const QByteArray& before, const QByteArray& after) {
    const qsizetype most = std::min(before.size(), after.size());
    qsizetype same = 0;
    while (same < most && before.at(same) == after.at(same)) ++same;
    qsizetype tail = 0;
    while (tail < most - same && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail)) ++tail;
    return !before.sliced(same, before.size() - tail - same).contains('\n');
}

// The file's bytes: the first chooses the section and key of the write, the rest is the file.
inline bool ProfileFileHolds(const QByteArray& input, const QString& folder) {
    if (input.isEmpty()) return true;
    const auto choose = static_cast<uint8_t>(input.at(0));
    const QString path = QDir(folder).filePath(QStringLiteral("KDX740 Comm.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;   // nothing to check here
        f.write(input.mid(1));
    }
    for (const int size : {1, 2, 254, 100000}) {
        const QString v = ProfileGetString(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("dflt "), size, path);
        if (v.size() > size - 1 || v.contains(QLatin1Char('\n'))) return false;
    }
    // The key to write, and every probe before the write, the write, then every probe again.
    const QString section = ProbeSections().at(choose % ProbeSections().size());
    const QString key = ProbeKeys().at((choose / 4) % ProbeKeys().size());
    cFile ini;
    ini.setFileName(path);
    if (ini.FileName() != path || !ReadsHold(ini, section, key)) return false;

    const QString value = QStringLiteral("v1, 2");
    QStringList before;
    for (const QString& s : ProbeSections())
        for (const QString& k : ProbeKeys()) before << ProfileGetString(s, k, QStringLiteral("\x01none"), 100000, path);
    const QByteArray bytesBefore = FileBytes(path);
    if (ini.WriteIniStr(section, key, value) == 0) return false;
    const QByteArray bytesAfter = FileBytes(path);
    if (!ChangedWithinOneLine(bytesBefore, bytesAfter)) return false;
    int i = 0;
    for (const QString& s : ProbeSections()) {
        for (const QString& k : ProbeKeys()) {
            const QString now = ProfileGetString(s, k, QStringLiteral("\x01none"), 100000, path);
            const bool written = s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0;
            if (written ? now != value : now != before.at(i)) return false;
            ++i;
        }
    }
    if (ini.WriteIniStr(section, key, value) == 0 || FileBytes(path) != bytesAfter) return false;
    return ReadsHold(ini, section, key);
}

}  // namespace fuzzcheck
