#pragma once
// Film and material names typed by the user go into instrument commands: printable ASCII only,
// and no "!", which the link's frames cannot carry.
#include <QRegularExpression>
#include <QString>

inline bool IsTypedNameSendable(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('!')) return false;
    return true;
}

// The same rule as a pattern, for a validator on a box the user types a name into.
inline QRegularExpression SendableNamePattern() { return QRegularExpression(QStringLiteral("[ \"-~]*")); }
