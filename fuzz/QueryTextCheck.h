#pragma once
// What must hold for any stored query text a parameter file may carry: shared by the fuzz target
// and the regression tests, which feed it the same bytes. A text is accepted only in one of the
// program's own forms, naming a table of the parameter set by a plain name; the names it gives,
// written back in the form, read back the same; a refused text leaves the outputs untouched.
#include "params/QueryText.h"

#include <QByteArray>
#include <QString>

namespace fuzzcheck {

inline bool PlainName(const QString& n) {
    if (n.isEmpty()) return false;
    for (const QChar c : n)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char(' ')) return false;
    return true;
}

inline bool QueryTextHolds(const QString& text) {
    const QString mark = QStringLiteral("\x01untouched");
    QString table = mark, key = mark, param = mark;
    if (ParseStoredQuery(text, table, key, param)) {
        if (!PlainName(table) || IsEngineTable(table)) return false;
        if (key.isEmpty() != param.isEmpty()) return false;
        if (!key.isEmpty() && (!PlainName(key) || !PlainName(param))) return false;
        QString t2, k2, p2;
        const QString again =
            key.isEmpty()
                ? QStringLiteral("SELECT * FROM [%1]").arg(table)
                : QStringLiteral("PARAMETERS [%1] Integer;SELECT * FROM [%2] WHERE [%3]=[%1]").arg(param, table, key);
        if (!ParseStoredQuery(again, t2, k2, p2) || t2 != table || k2 != key || p2 != param) return false;
    } else if (table != mark || key != mark || param != mark) {
        return false;
    }

    QString file = mark;
    table = mark;
    if (ParseInsertIn(text, table, file)) {
        if (!PlainName(table) || IsEngineTable(table) || file.isEmpty()) return false;
        QString quoted = file;
        quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        QString t2, f2;
        const QString again = QStringLiteral("INSERT INTO [%1] SELECT * FROM [%1] IN '%2'").arg(table, quoted);
        if (!ParseInsertIn(again, t2, f2) || t2 != table || f2 != file) return false;
    } else if (table != mark || file != mark) {
        return false;
    }
    return true;
}

// The bytes as a file's text may come: UTF-8 (invalid bytes replaced) and Latin-1.
inline bool QueryTextHolds(const QByteArray& bytes) {
    return QueryTextHolds(QString::fromUtf8(bytes)) && QueryTextHolds(QString::fromLatin1(bytes));
}

}  // namespace fuzzcheck
