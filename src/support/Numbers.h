#pragma once
// The program's number texts: the lenient leading-number rule, strict conversions, rounding to
// 16 and 32 bits with halves to the even neighbour, the decimal form of numbers ("." whatever the
// locale), fixed 16-character names and OLE Automation dates.
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// Lenient rule: blanks are skipped wherever they stand, then the longest leading decimal number
// (sign, digits, one point, exponent) is taken; a text without one gives 0.
double LeadingNumber(QStringView text);
inline double LeadingNumber(const QString& text) { return LeadingNumber(QStringView(text)); }

// Strict conversion of a whole text (blanks around it allowed, "." as separator); nullopt when
// the text is not a number.
std::optional<double> StrictDouble(QStringView text);
inline std::optional<double> StrictDouble(const QString& text) { return StrictDouble(QStringView(text)); }

// Nearest whole number, a half to the even neighbour; nullopt when it does not fit (or is NaN).
std::optional<int16_t> RoundToInt16(double value);
std::optional<int32_t> RoundToInt32(double value);

// Strict text to a rounded 16/32-bit number: nullopt when not a number or out of range.
std::optional<int16_t> StrictInt16(QStringView text);
std::optional<int32_t> StrictInt32(QStringView text);
// The same for a text given as a string (a literal among them).
inline std::optional<int16_t> StrictInt16(const QString& text) { return StrictInt16(QStringView(text)); }
inline std::optional<int32_t> StrictInt32(const QString& text) { return StrictInt32(QStringView(text)); }

// A whole number below 1e15 in size: NumberText gives its digits, and they read back as itself.
inline bool IsPlainWhole(double value) { return value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<int64_t>(value)); }

// Decimal text of a number as the program writes it: at most 15 significant digits, "." as the
// separator, no leading blank, no trailing zeros ("6.1", "-0.25", "1E+20").
QString NumberText(double value);

// Exactly 16 characters: cut after 16, padded with blanks.
QString Name16(const QString& name);

// OLE Automation date: days since 30 December 1899 00:00, the time of day as the fraction.
// Local date and time are used as they stand (no time zone).
double ToOleDate(const QDateTime& dt);
QDateTime FromOleDate(double value);   // not a date (NaN, far out of range): an invalid QDateTime
