#include "link/CmdCommon.h"

#include "link/Comm.h"
#include "support/Numbers.h"

#include <cmath>

namespace cmd {

namespace {
QString lastTooWide;

Exchange exchange(const QString& command, ReplyShape shape) {
    Exchange e;
    e.reply = Comm_SendCommand(command, shape);
    e.status = Comm_GetStatus();
    if (e.status == 0 || e.status == 5) e.data = CommLink().ReplyText;
    return e;
}

}  // namespace

Exchange Query(const QString& command, ReplyShape shape) {
    lastTooWide.clear();
    return exchange(command, shape);
}

Exchange Send(const QString& command) { return exchange(command, ReplyShape::Any); }
Exchange Send(const QString& command, ReplyShape shape) { return exchange(command, shape); }

void NoteTooWide(long long item, QStringView value) {
    lastTooWide = QStringLiteral("item ") + QString::number(item) + QStringLiteral(" = ") + value.trimmed().toString();
}

bool IsNumberText(QStringView t) {
    // The form of a number whatever its size: a text whose value overflows even a Double is still
    // a number the instrument sent, not a field without one.
    t = t.trimmed();
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    qsizetype mantissa = digits();
    if (i < t.size() && t[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

std::optional<int16_t> Int16(QStringView t) { return StrictInt16(t); }
std::optional<int16_t> Lead16(QStringView t) { return RoundToInt16(LeadingNumber(t)); }
std::optional<int32_t> Lead32(QStringView t) { return RoundToInt32(LeadingNumber(t)); }
std::optional<double> LeadReal(QStringView t) {
    const double v = LeadingNumber(t);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool HasLeadingNumber(QStringView t) {
    // The leading-number rule skips blanks wherever they stand: the text is read as if every
    // blank, tab, carriage return and line feed were taken out. One pass, no copy (the run status
    // read asks this at every poll).
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    qsizetype i = 0;
    const qsizetype n = t.size();
    const auto nextKept = [&] {
        while (i < n && blank(t.at(i))) ++i;
        return i < n;
    };
    if (nextKept() && (t.at(i) == u'+' || t.at(i) == u'-')) ++i;
    if (nextKept() && t.at(i) == u'.') ++i;
    return nextKept() && t.at(i) >= u'0' && t.at(i) <= u'9';
}

}  // namespace cmd

QString Cmd_ReadFaultLine() {
    const QString t = Cmd_ReadFaultText();
    return t.isEmpty() ? t : QStringLiteral("\r\nThe reply's ") + t + QLatin1Char('.');
}

QString Cmd_ReadFaultText() {
    if (cmd::lastTooWide.isEmpty()) return QString();
    return cmd::lastTooWide + QStringLiteral(" does not fit the program's field");
}
