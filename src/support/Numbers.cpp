#include "support/Numbers.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

template <typename T>
std::optional<T> roundTo(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::nearbyint(value);  // default rounding mode: halves to even
    if (r < static_cast<double>(std::numeric_limits<T>::min()) || r > static_cast<double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

// Of a number text as LeadingNumber builds it ([sign] digits [. digits] [e [sign] digits]): the
// power of ten of its first significant digit, plus one (1 for 5, 0 for 0.5, -399 for 1e-400);
// a text without a significant digit gives the lowest value.
qint64 decimalMagnitude(const QString& number) {
    const int e = static_cast<int>(number.indexOf(QLatin1Char('e')));
    const QString mantissa = e < 0 ? number : number.left(e);
    qint64 exponent = 0;
    if (e >= 0) {
        bool neg = false;
        for (int i = e + 1; i < number.size(); ++i) {
            const QChar c = number.at(i);
            if (c == QLatin1Char('-')) neg = true;
            else if (c.isDigit() && exponent < 1000000000LL) exponent = exponent * 10 + (c.unicode() - '0');
        }
        if (neg) exponent = -exponent;
    }
    qint64 position = 0;   // digits before the point, counted from the first significant one
    bool significant = false, afterPoint = false;
    for (const QChar c : mantissa) {
        if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c.isDigit()) {
            if (!significant && c != QLatin1Char('0')) significant = true;
            if (significant && !afterPoint) ++position;
            if (!significant && afterPoint) --position;
        }
    }
    if (!significant) return std::numeric_limits<qint64>::min();
    return position + exponent;
}

// OLE dates count wall-clock days: both ends are taken as UTC so that no daylight-saving change
// or historical zone offset between 1899 and the date enters the difference.
const QDateTime& oleEpoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0, 0), Qt::UTC);
    return epoch;
}

// The C locale without group separators: "1,000" is not a number (commas separate fields).
const QLocale& strictLocale() {
    static const QLocale loc = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return l;
    }();
    return loc;
}
// A text that is nothing but an optional sign and at most 15 digits, as a number (exactly what the
// general rules give for it, the sign of a zero included); nullopt for any other text.
std::optional<double> plainWholeNumber(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (n > 0 && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i >= n || n - i > 15) return std::nullopt;
    qint64 v = 0;
    for (qsizetype j = i; j < n; ++j) {
        const char16_t c = text.at(j).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
    }
    return negative ? -static_cast<double>(v) : static_cast<double>(v);
}
}  // namespace

double LeadingNumber(QStringView text) {
    // Most texts the replies carry are plain whole numbers: read those at once.
    if (const auto whole = plainWholeNumber(text)) return *whole;
    QString digits;  // the number's characters without blanks
    bool seenDigit = false, seenPoint = false;
    int i = 0;
    const int n = text.size();
    auto skip = [&] {
        while (i < n && isBlank(text.at(i))) ++i;
    };
    skip();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        digits += text.at(i);
        ++i;
    }
    for (;;) {
        skip();
        if (i >= n) break;
        const QChar c = text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            digits += c;
            seenDigit = true;
            ++i;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            digits += c;
            seenPoint = true;
            ++i;
        } else {
            break;
        }
    }
    if (!seenDigit) return 0.0;
    // Exponent: E or D, an optional sign and digits; without digits it is not part of the number.
    skip();
    if (i < n && (text.at(i).toUpper() == QLatin1Char('E') || text.at(i).toUpper() == QLatin1Char('D'))) {
        int j = i + 1;
        QString exp = QStringLiteral("e");
        while (j < n && isBlank(text.at(j))) ++j;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) exp += text.at(j++);
        bool expDigit = false;
        for (;;) {
            while (j < n && isBlank(text.at(j))) ++j;
            if (j < n && text.at(j).unicode() >= '0' && text.at(j).unicode() <= '9') {
                exp += text.at(j++);
                expDigit = true;
            } else {
                break;
            }
        }
        if (expDigit) digits += exp;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(digits, &ok);
    if (ok) return v;
    // Only a number beyond a Double's range fails here: too small (1e-400) is 0, too large
    // (1e400) is infinite, which callers refuse as an overflow.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    return decimalMagnitude(digits) <= 0 ? (negative ? -0.0 : 0.0)
                                         : (negative ? -std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::infinity());
}

std::optional<double> StrictDouble(QStringView text) {
    // A reply's numbers come without blanks around them: read at once.
    if (const auto whole = plainWholeNumber(text)) return whole;
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (const auto whole = plainWholeNumber(t)) return whole;
    bool ok = false;
    const double v = strictLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int16_t> RoundToInt16(double value) { return roundTo<int16_t>(value); }
std::optional<int32_t> RoundToInt32(double value) { return roundTo<int32_t>(value); }

std::optional<int16_t> StrictInt16(QStringView text) {
    const auto d = StrictDouble(text);
    if (!d) return std::nullopt;
    return RoundToInt16(*d);
}

std::optional<int32_t> StrictInt32(QStringView text) {
    const auto d = StrictDouble(text);
    if (!d) return std::nullopt;
    return RoundToInt32(*d);
}

QString NumberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0.0) return QStringLiteral("0");
    const double a = std::fabs(value);
    // Whole numbers below 1e15 are their digits (the usual case for values on the wire).
    if (a < 1e15 && value == std::trunc(value)) return QString::number(static_cast<qint64>(value));
    if (a >= 1e15 || a < 1e-4) {
        // Scientific form: mantissa with up to 15 significant digits, "E+nn"/"E-nn".
        QString s = QLocale::c().toString(value, 'e', 14);
        const int e = s.indexOf(QLatin1Char('e'));
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        if (mant.contains(QLatin1Char('.'))) {
            while (mant.endsWith(QLatin1Char('0'))) mant.chop(1);
            if (mant.endsWith(QLatin1Char('.'))) mant.chop(1);
        }
        const QChar sign = exp.at(0);
        exp = exp.mid(1);
        while (exp.size() > 2 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
        return mant + QLatin1Char('E') + sign + exp;
    }
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) s = QString::number(value, 'f', 15 - 1 - static_cast<int>(std::floor(std::log10(a))));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

QString Name16(const QString& name) { return name.left(16).leftJustified(16, QLatin1Char(' ')); }

double ToOleDate(const QDateTime& dt) {
    const qint64 ms = oleEpoch().msecsTo(QDateTime(dt.date(), dt.time(), Qt::UTC));
    // Before the epoch the whole part counts back and the fraction still counts forward.
    const double days = std::floor(static_cast<double>(ms) / 86400000.0);
    const double frac = static_cast<double>(ms - static_cast<qint64>(days) * 86400000LL) / 86400000.0;
    return days < 0 ? days - frac : days + frac;
}

QDateTime FromOleDate(double value) {
    // Far outside the dates a calendar holds (years 100 to 9999) there is no date to give.
    if (!std::isfinite(value) || std::fabs(value) > 1e8) return QDateTime();
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 msOfDay = static_cast<qint64>(std::llround(frac * 86400000.0));
    QDate date = oleEpoch().date().addDays(static_cast<qint64>(whole));
    if (msOfDay >= 86400000) {   // a fraction that rounds up to midnight starts the next day
        msOfDay -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(msOfDay)));
}
