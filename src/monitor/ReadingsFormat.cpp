/*
 * Formats readings as fixed-decimal texts. OutputRow sends its values through FixedText unless a
 * negative power marks the row inactive, while ReadingName joins a caption to the text shown.
 */
#include "monitor/ReadingsFormat.h"

#include <cmath>

QString FixedText(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    QString s = QString::number(value, 'f', decimals);
    // The digits decide about the sign: -0.004 at two decimals gives "-0.00" and loses it, -0.006
    // gives "-0.01" and keeps it.
    if (s.startsWith(QLatin1Char('-'))) {
        bool nonZero = false;
        for (const QChar c : s)
            if (c.unicode() >= '1' && c.unicode() <= '9') nonZero = true;
        if (!nonZero) s.remove(0, 1);
    }
    return s;
}

OutputRowTexts OutputRow(double rate, double dev, double thick, double power) {
    if (power < 0) return {QStringLiteral("0.00"), QStringLiteral("0.0"), QStringLiteral("0.000"), QStringLiteral("0.0")};
    return {FixedText(rate, 2), FixedText(dev, 1), FixedText(thick, 3), FixedText(power, 1)};
}

QString ReadingName(const QString& what, const QString& shown) {
    const QString t = shown.trimmed();
    return t.isEmpty() ? what : what + QStringLiteral(": ") + t;
}
