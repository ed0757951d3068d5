#pragma once
// Small shared helpers: delimited fields (the reply parsers rely on their exact edges, for
// instance a field number past the last field cycling through the fields again), replacing and
// removing characters, the edit-source flag, run times, waiting with window events running,
// ending the program after a fatal fault and two combo-box queries. Positions count from 1;
// comparisons are exact unless said otherwise.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QComboBox;
class QRegularExpression;

// Occurrences of the delimiter + 1 ("" gives 1; "a  b" with " " gives 3).
int32_t CountDelimitedWords(const QString& text, const QString& delimiter);
// The n-th field; n <= 1 gives field 1; past the end the fields cycle; a text that begins with
// the delimiter gives the whole text as field 1.
QString GetDelimitedWord(const QString& text, int32_t n, const QString& delimiter);
// Fields 1 to CountDelimitedWords of the text, each exactly as GetDelimitedWord gives it, in one
// pass (the reply parsers walk every field of long replies).
QStringList DelimitedWords(const QString& text, const QString& delimiter);
// The text without the blanks at its start and end: the space character only, as names and
// replies are trimmed; tabs, a no-break space and other white space stay.
QString TrimBlanks(const QString& text);
// The first field of the trimmed text (blanks before the delimiter stay); rest gets the trimmed
// remainder, "" when there is no delimiter. text and rest may be the same variable.
QString GetFirstWord(const QString& text, QString& rest, const QString& delimiter);
// Every character equal to ch replaced (or removed); a ch of more than one character never matches.
QString ReplaceChars(const QString& text, const QString& ch, const QString& replacement);
QString StripChars(const QString& text, const QString& ch);

// 1 while the editors work on data read from the instrument, 0 on a parameter database file.
int16_t EditSource();
void SetEditSource(int16_t value);

// A text from a file as a message quotes it: a character that does not print as "?", and no
// more than `limit` characters, a longer text cut there and ended with "...", so that the box
// stays on the screen and can be read whatever the file holds. A short text stays as it is.
constexpr int kShortQuoteLimit = 40;
// The limit for a path a message names: the user's own paths stay whole.
constexpr int kShortPathLimit = 300;
QString ShortQuote(const QString& text, int limit = kShortQuoteLimit);

// "h:mm:ss" (hours not padded): 3725 gives "1:02:05".
QString SecondsToHMS(int32_t seconds);
// Returns after the given seconds, letting window events (timers, clicks) run meanwhile.
void Wait(float seconds);
// "h:mm:ss" or "h:mm" (also with AM/PM) as seconds since midnight, or a plain number of seconds
// (leading-number rule, halves to even); 0 to 5999 is returned, anything else (an invalid time,
// a negative number, a number too large for 32 bits) shows "Valid Time values are ..." and gives -1.
int32_t ParseTimeSeconds(const QString& text);
// Shows "Critical Error: " text CR LF "Application must close!" and ends the program at once.
[[noreturn]] void CriticalError(const QString& text);
// Tests replace the ending: the hook runs after the box (it may throw to get back to the test);
// when it returns, the program still ends. Returns the previous hook.
using CriticalExitHook = std::function<void(const QString& text)>;
CriticalExitHook SetCriticalExitHook(CriticalExitHook hook);

// Names the user types go into instrument commands: printable ASCII only, and no "!", which the
// link's frames cannot carry.
bool IsSendableName(const QString& name);
// The same rule as a pattern, for a validator on a box the user types a name into.
QRegularExpression SendableNamePattern();

// Index (from 0) of the first item equal to (exact) or beginning with (not exact) the text, any
// letter case; -1 when none.
int FindStringComboBox(QComboBox* combo, const QString& text, bool exact);
// True while the combo box's list is open.
bool IsComboBoxDropped(QComboBox* combo);
