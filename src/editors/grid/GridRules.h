#pragma once
// The commit engine of the parameter grids, without widgets: what one cell of an editor grid
// edits (its member, kind, show format, zero text, range, message, restore form, list items and
// their mapping), how a cell's text is read back and how a finished entry is checked and stored.
// Every parameter editor describes its cells with these rules; the grid view (ParamGrid) only
// shows them and calls Commit when an entry is finished.
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

// How a cell opens: not at all, a text editor on its current text, or a drop-down list.
enum class EditKind { None = 0, Text = 3, List = 5 };

// What a finished entry does.
enum class CellKind {
    Empty,   // a row without a parameter: stores nothing
    Number,  // the leading-number rule, the zero text, the range, the message, the restore form
    Time,    // whole seconds 0 to 5999 through ParseTimeSeconds, shown as "h:mm:ss"
    List,    // the picked position mapped to the stored value
    Custom,  // the editor's own rule (names and the like): CellRule::custom
};

// Show formats: a fixed number of decimals ("#0.0" is 1, "#0.000" is 3) or the shortest text.
inline constexpr int kPlainNumber = -1;

// The number a cell's text stands for: the program's leading-number rule (blanks skipped wherever
// they stand, "." as the separator whatever the locale, an exponent), and the &H and &O prefixes
// for hexadecimal and octal; a text that does not begin with a number reads as 0.
double CellNumber(const QString& text);
// A number as a cell shows it: decimals >= 0 gives exactly that many ("12.5" with 1 decimal),
// kPlainNumber the shortest text of the value ("25", "2.5"). Always ".".
QString CellNumberText(double value, int decimals);
// Whole seconds as a time cell shows them: "h:mm:ss", hours not padded (5999 gives "1:39:59").
QString CellTimeText(double seconds);

// The result of one commit.
struct CommitResult {
    bool stored = false;      // the member was written
    bool rejected = false;    // the entry was refused: the cell shows cellText and opens again
    std::optional<QString> cellText;  // the text the cell shows afterwards (nullopt: keep it)
};

// The member a cell edits, read and written as a double. Integer members take the value rounded
// to the nearest whole number, a half to the even neighbour.
struct MemberAccess {
    std::function<double()> get;
    std::function<void(double)> set;
    explicit operator bool() const { return static_cast<bool>(get) && static_cast<bool>(set); }
};

// Binds a member of the record that `record` returns at the moment of each access (so a grid
// that follows "the shown slot" reads the slot that is shown now).
template <typename Record, typename T>
MemberAccess Member(std::function<Record&()> record, T Record::*member) {
    MemberAccess m;
    m.get = [record, member] { return static_cast<double>(record().*member); };
    m.set = [record, member](double v) {
        if constexpr (std::is_integral_v<T>) {
            const double r = std::nearbyint(v);  // default rounding mode: halves to even
            record().*member = static_cast<T>(r);
        } else {
            record().*member = static_cast<T>(v);
        }
    };
    return m;
}

struct CellRule {
    CellKind kind = CellKind::Empty;
    EditKind edit = EditKind::None;  // how the cell opens (set by the constructors below)
    QString toolTip;                 // empty: the grid leaves the previous tool tip standing
    bool noToolTip = false;          // the cell shows no tool tip at all (clears the previous)
    bool masked = false;             // a secret: its editor opens empty and hides the typing
    MemberAccess member;

    // Number cells.
    int showDecimals = kPlainNumber;     // format when loading
    int restoreDecimals = kPlainNumber;  // format of the stored value put back after a rejection
    QString zeroText = QStringLiteral("0");  // written into the cell when the entry reads as 0
    // What a person may type (both ends accepted); a value the cell shows from the instrument or
    // a file is never held against them.
    double minimum = 0;
    double maximum = 0;
    QString message;                     // shown when a typed value is outside the range
    // Optional further condition a value in range must meet to be stored (the message is the same).
    std::function<bool(double)> accept;

    // List cells: the items (a function for lists built from current data), the stored value of a
    // picked position (default: the position), and the item position a stored value shows (default:
    // the value itself; a position outside the items shows the number as plain text).
    QStringList items;
    std::function<QStringList()> itemsFrom;
    std::function<double(int position, const QString& itemText)> valueOf;
    std::function<int(double stored)> positionOf;
    // Whether the list opens on the item the cell shows (else with nothing selected).
    bool listOpensOnValue = true;
    // The text of a stored value that names no item (from the instrument or a file): its number
    // unless this says otherwise (a list that shows values from 0 counted from 1 counts it so too).
    std::function<QString(double stored)> unlistedText;

    // Custom cells: what the cell shows, and the commit of a finished entry (text as typed; list
    // position or -1).
    std::function<QString()> show;
    std::function<CommitResult(const QString& text, int listPosition)> custom;

    // The list items as they are now.
    QStringList listItems() const { return itemsFrom ? itemsFrom() : items; }
};

// Rule builders for the common cases.
CellRule NumberRule(MemberAccess member, int showDecimals, double minimum, double maximum,
                    const QString& message, int restoreDecimals, const QString& toolTip,
                    const QString& zeroText = QStringLiteral("0"));
CellRule TimeRule(MemberAccess member, const QString& toolTip);
CellRule ListRule(MemberAccess member, const QStringList& items, const QString& toolTip);
CellRule EmptyRule();

// The text a cell shows for its member (loading).
QString ShowText(const CellRule& rule);

// The commit of a finished entry. `text` is the cell's text (the editor's text when one was open),
// `listPosition` the picked list position (-1 when nothing was picked). `untouched` says the text
// is the one the program itself wrote (a cell nobody typed into, committed on Enter or when the
// focus leaves): nothing is stored, refused or reported, so a value from the instrument or a file
// stays exactly as it is whatever the cell's limits; the limits judge only what a person types.
// Messages go through MsgBox (OK only, no icon, the application's title); a time entry's message
// is shown by ParseTimeSeconds.
CommitResult Commit(const CellRule& rule, const QString& text, int listPosition, bool untouched = false);
