/*
 * Converts between the value a cell's member holds and the text the cell shows, in both
 * directions, as its CellRule directs. On loading, ShowText reads the member and formats it by the
 * rule's kind. On a finished entry, Commit parses the text or takes the picked position, checks it
 * and writes the member; the CommitResult tells the grid what to display and whether to reopen the
 * cell. Nothing is kept here between calls: all state lives in the rule and the record behind its
 * accessors.
 */
#include "editors/grid/GridRules.h"

#include "platform/MsgBox.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// "&H1F" and "&O17": the digits after the prefix as far as they go (blanks skipped like the
// decimal rule does); nullopt when the text has no such prefix.
std::optional<double> radixNumber(const QString& text) {
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && isBlank(text.at(i))) ++i;
    // At least one character must follow the "&"; "&H" with no digits is still a prefix and reads
    // as 0.
    if (i + 1 >= n || text.at(i) != QLatin1Char('&')) return std::nullopt;
    const QChar p = text.at(i + 1).toUpper();
    int base = 0;
    if (p == QLatin1Char('H')) base = 16;
    else if (p == QLatin1Char('O')) base = 8;
    else return std::nullopt;
    // Summing in a double means a long digit string cannot overflow an integer; "&H1F" goes 1,
    // then 1 * 16 + 15 = 31.
    double value = 0;
    for (i += 2; i < n; ++i) {
        const QChar c = text.at(i);
        if (isBlank(c)) continue;
        int d = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d = c.unicode() - '0';
        else if (base == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))
            d = c.toUpper().unicode() - 'A' + 10;
        // The first character that is no digit of this base ends the number, so "&O18" reads as 1.
        if (d < 0 || d >= base) break;
        value = value * base + d;
    }
    return value;
}

// A value the instrument sent in tenths or hundredths comes back through a binary scaling
// (61 * 0.1 is 6.1000000000000005): it must still pass as the decimal end it stands for.
bool beyond(double v, double end, int side) {
    // The slack grows with the end but never drops below 1e-9: for an end of 6.1 it is 6.1e-9,
    // which admits 6.1000000000000005 and still refuses 6.11.
    const double slack = 1e-9 * std::max(1.0, std::fabs(end));
    return side < 0 ? v < end - slack : v > end + slack;
}

bool inRange(const CellRule& rule, double v) {
    // NaN compares false with both ends and would otherwise pass as in range.
    if (!std::isfinite(v)) return false;
    if (beyond(v, rule.minimum, -1) || beyond(v, rule.maximum, 1)) return false;
    return !rule.accept || rule.accept(v);
}

CommitResult commitNumber(const CellRule& rule, const QString& typed) {
    CommitResult r;
    QString text = typed;
    // Empty text and plain words read as 0 too, so they also become zeroText. The replacement is
    // parsed again below, and its value, not 0, is what gets range-checked and stored.
    if (CellNumber(text) == 0) {
        text = rule.zeroText;
        r.cellText = text;
    }
    const double v = CellNumber(text);
    if (inRange(rule, v)) {
        rule.member.set(v);
        r.stored = true;
        return r;
    }
    MsgBox(rule.message, vbOKOnly);
    r.rejected = true;
    // Replaces any zero text set above with the member's value, which this path has not written.
    r.cellText = CellNumberText(rule.member.get(), rule.restoreDecimals);
    return r;
}
}  // namespace

double CellNumber(const QString& text) {
    if (const auto radix = radixNumber(text)) return *radix;
    return LeadingNumber(text);
}

QString CellNumberText(double value, int decimals) {
    if (!std::isfinite(value)) return NumberText(value);
    if (decimals < 0) return NumberText(value);
    // A negative zero after rounding shows as "0.0".
    QString s = QLocale::c().toString(value, 'f', decimals);
    // With one decimal, -0.04 formats as "-0.0", which equals 0 and loses its sign; "-0.1" keeps
    // it.
    if (s.startsWith(QLatin1Char('-')) && QLocale::c().toDouble(s) == 0) s.remove(0, 1);
    return s;
}

QString CellTimeText(double seconds) {
    if (!std::isfinite(seconds)) return NumberText(seconds);
    const double r = std::nearbyint(seconds);
    // This check must precede the cast, since converting a double outside the int32_t range is
    // undefined; such values and negative ones show as plain numbers.
    if (r < 0 || r > std::numeric_limits<int32_t>::max()) return NumberText(seconds);
    return SecondsToHMS(static_cast<int32_t>(r));
}

CellRule NumberRule(MemberAccess member, int showDecimals, double minimum, double maximum,
                    const QString& message, int restoreDecimals, const QString& toolTip,
                    const QString& zeroText) {
    CellRule r;
    r.kind = CellKind::Number;
    r.edit = EditKind::Text;
    r.member = std::move(member);
    r.showDecimals = showDecimals;
    r.minimum = minimum;
    r.maximum = maximum;
    r.message = message;
    r.restoreDecimals = restoreDecimals;
    r.toolTip = toolTip;
    r.zeroText = zeroText;
    return r;
}

CellRule TimeRule(MemberAccess member, const QString& toolTip) {
    CellRule r;
    r.kind = CellKind::Time;
    r.edit = EditKind::Text;
    r.member = std::move(member);
    r.toolTip = toolTip;
    return r;
}

// Unless valueOf and positionOf are set on the returned rule, the stored value is the item's
// position itself.
CellRule ListRule(MemberAccess member, const QStringList& items, const QString& toolTip) {
    CellRule r;
    r.kind = CellKind::List;
    r.edit = EditKind::List;
    r.member = std::move(member);
    r.items = items;
    r.toolTip = toolTip;
    return r;
}

CellRule EmptyRule() { return CellRule{}; }

QString ShowText(const CellRule& rule) {
    switch (rule.kind) {
    case CellKind::Empty:
        return QString();
    case CellKind::Number:
        return rule.member ? CellNumberText(rule.member.get(), rule.showDecimals) : QString();
    case CellKind::Time:
        return rule.member ? CellTimeText(rule.member.get()) : QString();
    case CellKind::List: {
        if (!rule.member) return QString();
        const double v = rule.member.get();
        const QStringList items = rule.listItems();
        int pos = -1;
        if (rule.positionOf) {
            pos = rule.positionOf(v);
        } else if (std::isfinite(v) && v == std::floor(v) && v >= 0 && v < items.size()) {
            // The tests above admit only whole numbers within the list, so 2.5 is not cut down to
            // item 2.
            pos = static_cast<int>(v);
        }
        // A code outside the list shows as its number, never as another record's text.
        if (pos < 0 || pos >= items.size()) return rule.unlistedText ? rule.unlistedText(v) : NumberText(v);
        return items.at(pos);
    }
    case CellKind::Custom:
        return rule.show ? rule.show() : QString();
    }
    return QString();
}

CommitResult Commit(const CellRule& rule, const QString& text, int listPosition, bool untouched) {
    // Nobody typed here: the text is the program's own, and the member keeps exactly what it
    // holds, also a value the cell's limits would not take (one from the instrument or a file:
    // the instrument judges it).
    if (untouched) return {};
    switch (rule.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Number:
        if (!rule.member) return {};
        return commitNumber(rule, text);
    case CellKind::Time: {
        if (!rule.member) return {};
        CommitResult r;
        const int32_t s = ParseTimeSeconds(text);
        if (s < 0) {
            r.rejected = true;
        } else {
            rule.member.set(s);
            r.stored = true;
        }
        // Reading back from the member serves both outcomes: a refused entry gets the old time
        // again, and an accepted one appears in standard form, 90 seconds as "0:01:30".
        r.cellText = CellTimeText(rule.member.get());
        return r;
    }
    case CellKind::List: {
        if (!rule.member) return {};
        const QStringList items = rule.listItems();
        // The items are fetched anew, so a list built from current data may have shrunk since the
        // pick; a position outside it, or -1, stores nothing and is not a rejection.
        if (listPosition < 0 || listPosition >= items.size()) return {};
        CommitResult r;
        const QString item = items.at(listPosition);
        rule.member.set(rule.valueOf ? rule.valueOf(listPosition, item) : listPosition);
        r.stored = true;
        r.cellText = item;
        return r;
    }
    case CellKind::Custom:
        return rule.custom ? rule.custom(text, listPosition) : CommitResult{};
    }
    return {};
}
