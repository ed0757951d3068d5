#pragma once
// Pieces every part of the command set shares: one exchange with its status, the number texts of
// the commands and the conversions of the numbers the reply parsers read (item numbers, states);
// the members' own wire forms are their wire fields in the parameter catalogue. A value that does
// not fit its wire form, and a record number outside its table, are refused before anything is
// sent.
#include "link/Comm.h"

#include <QString>
#include <QStringView>

#include <charconv>
#include <cstdint>
#include <optional>

// The command set's own outcomes, apart from the link's statuses so that a caller can tell them
// from each other; each shows as "Bad Data" (Comm_ErrorText), the text the instrument's own
// refusal of a value has.
// Returned by a transfer that sends nothing because a value does not fit its wire form or a
// record or item number lies outside its table.
inline constexpr int16_t CMD_REFUSED = 201;
// Returned by a read whose reply (a good frame) lacks the field it stores, or holds no value
// there: nothing is stored.
inline constexpr int16_t CMD_NO_FIELD = 202;
// Returned by a read whose reply holds a number that the member's field cannot hold (a 16-bit
// item of 40000): nothing of the record is stored, since a member that kept its old value would
// later be saved and sent as the instrument's. Cmd_ReadFaultText() names the item.
inline constexpr int16_t CMD_TOO_WIDE = 203;

namespace cmd {

struct Exchange {
    QString reply;  // without surrounding blanks, as Comm_SendCommand gives it
    QString data;   // the frame's data as it came (status 0 or 5): names are read from it, so a
                    // name of blanks stays a name and the blanks of a 16-character field count
    int16_t status = 0;
};
// One exchange through the link; the status is the link's after the exchange.
Exchange Send(const QString& command);
// The same for a read whose reply has the given shape (see Query), outside the parameter reads.
Exchange Send(const QString& command, ReplyShape shape);
// The same for a query of a parameter read, whose reply has the given shape (a reply of another
// shape answers an earlier command and is never taken): it also forgets the item the last failed
// read named.
Exchange Query(const QString& command, ReplyShape shape);

// A read that met a number too wide for its member names it here ("item 3 = 40000"), until the
// next parameter read asks anything: the caller's message may come after the batch's "XSTOP".
void NoteTooWide(long long item, QStringView value);
// True when t is a number that a conversion refused: too wide for its member (a text that is no
// number at all is not).
bool IsNumberText(QStringView t);

// A whole number as the wire writes it: decimal, "-" when negative, no blanks or leading zeros.
inline QString Num(long long v) { return QString::number(v); }
// The same digits appended to s in place (the texts of a whole-set transfer are built from
// thousands of them; each Num would be a string of its own).
inline void AppendNum(QString& s, long long v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    s.append(QLatin1StringView(digits, end - digits));
}
// " item,value", appended to s in one piece.
inline void AppendPair(QString& s, long long item, long long value) {
    char text[48];
    char* at = text;
    *at++ = ' ';
    at = std::to_chars(at, text + sizeof text, item).ptr;
    *at++ = ',';
    at = std::to_chars(at, text + sizeof text, value).ptr;
    s.append(QLatin1StringView(text, at - text));
}

// Where the code unit c first stands in t at or after from, or -1. The reply walks look for one
// blank or comma dozens of times per reply; a plain scan costs a fraction of a general search.
inline qsizetype FindUnit(QStringView t, char16_t c, qsizetype from = 0) {
    const char16_t* p = t.utf16();
    for (qsizetype i = from < 0 ? 0 : from; i < t.size(); ++i)
        if (p[i] == c) return i;
    return -1;
}

// Hands each blank-separated "item,value" word of a reply to store(item text, value text), in
// order, with the texts that DelimitedWords(reply, " ") and GetDelimitedWord(word, 1 and 2, ",")
// give: a word without a comma is both texts, a word that begins with its comma is its own item
// text, and the value ends at a second comma. A reply of a whole record holds dozens of words;
// the word list and the copies of each word are not made.
template <typename Store>
void ForEachPair(const QString& reply, Store&& store) {
    const auto word = [&](QStringView w) {
        const qsizetype c = FindUnit(w, u',');
        const QStringView item = c <= 0 ? w : w.left(c);
        QStringView value = w;
        if (c >= 0) {
            const qsizetype next = FindUnit(w, u',', c + 1);
            value = w.mid(c + 1, next < 0 ? -1 : next - c - 1);
        }
        store(item, value);
    };
    const QStringView r(reply);
    qsizetype at = FindUnit(r, u' ');
    // A text that begins with the blank is its own first word.
    word(at == 0 ? r : r.left(at < 0 ? r.size() : at));
    while (at >= 0) {
        const qsizetype start = at + 1;
        at = FindUnit(r, u' ', start);
        word(r.mid(start, at < 0 ? -1 : at - start));
    }
}

// From the wire: int(t), strictly a number, rounded into 16 bits (the members' own forms are the
// catalogue's wire fields).
std::optional<int16_t> Int16(QStringView t);
// lead(t) rounded into 16 or 32 bits (the leading-number rule; no number gives 0).
std::optional<int16_t> Lead16(QStringView t);
std::optional<int32_t> Lead32(QStringView t);
// lead(t) unrounded; nullopt when the number is too large for a Double (the rule gives infinity).
std::optional<double> LeadReal(QStringView t);
// True when t (blanks skipped) starts with a decimal number, so lead(t) reads a value rather
// than the 0 the rule gives a field that is missing or holds no number.
bool HasLeadingNumber(QStringView t);

}  // namespace cmd

// The item and value that made the last read fail as too wide, "" when the last read did not
// fail so: "item 3 = 40000 does not fit the program's field".
QString Cmd_ReadFaultText();
// The same as a line to add to a read's failure message ("\r\nThe reply's item 3 = 40000 does not
// fit the program's field."), "" when there is none.
QString Cmd_ReadFaultLine();
