#pragma once
// Number texts of the main window's readings table: fixed decimals with at least one digit before
// the point, "." as the separator whatever the locale, and an inactive output shown as zeros.
#include <QString>

// value with exactly `decimals` decimals ("#0.00" for 2); a result that rounds to zero carries no
// minus sign.
QString FixedText(double value, int decimals);

// The four boxes of one output row, in the order rate, deviation, thickness, power.
struct OutputRowTexts {
    QString rate, dev, thick, power;
};

// A negative power marks an inactive output: its row shows 0.00, 0.0, 0.000 and 0.0.
OutputRowTexts OutputRow(double rate, double dev, double thick, double power);

// The accessible name of a reading shown as plain text (a label, a grid cell), which a screen
// reader speaks alone: what it is and, after a colon, what it shows ("Phase: Deposit"); what it
// is alone while it shows nothing.
QString ReadingName(const QString& what, const QString& shown);
