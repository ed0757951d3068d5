#include "editors/setup/EditRows.h"

#include <cmath>

static_assert(kShortestText == kPlainNumber);

QString RowText(const char* text) { return text ? QString::fromLatin1(text) : QString(); }

QString RowCaption(const EditRow& row) { return RowText(row.caption); }

CellRule RowNumberRule(MemberAccess member, const EditRow& row) {
    const QString zero = row.zeroText ? RowText(row.zeroText) : QStringLiteral("0");
    // A whole-number row takes the typed value rounded to the nearest whole number (a half to the
    // even neighbour) and checks that number: 399.4 is stored as 399, 399.6 is refused.
    const double low = row.whole ? row.minimum - 0.5 : row.minimum;
    const double high = row.whole ? row.maximum + 0.5 : row.maximum;
    CellRule r = NumberRule(std::move(member), row.decimals, low, high, RowText(row.message), row.restoreDecimals,
                            RowText(row.tip), zero);
    if (row.whole) {
        r.accept = [lo = row.minimum, hi = row.maximum](double v) {
            const double n = std::nearbyint(v);
            return n >= lo && n <= hi;
        };
    } else if (row.accept) {
        r.accept = row.accept;
    }
    return r;
}

CellRule RowTimeRule(MemberAccess member, const EditRow& row) { return TimeRule(std::move(member), RowText(row.tip)); }

CellRule RowListRule(MemberAccess member, const EditRow& row, const QStringList& items) {
    return ListRule(std::move(member), items, RowText(row.tip));
}
