/*
 * Answers the simulated instrument's parameter commands from one SimParamSet that the simulator
 * keeps as its state. InstallSimParams binds each letter group to a handler; the handler splits
 * the command text with the strict parsers, checks each field, and only then stores or reports, so
 * a refused write leaves the set as it was. Replies carry 'A' with the data, 'D' for a refusal, or
 * 'G' when the data is too long. Record and item numbers start at 1 and index the tables directly,
 * leaving element 0 unused. SaveSimParams and LoadSimParams move a whole set to and from a JSON
 * file.
 */
#include "instrument/SimParams.h"

#include "instrument/SimParamsRun.h"
#include "instrument/Simulator.h"
#include "link/CommFrame.h"
#include "support/Numbers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

// ---- The factory set ---------------------------------------------------------------------------

SimParamSet::SimParamSet() {
    // Records run from 1 to 99 here, and the other tables follow the same scheme, so the number in
    // a command is the index and needs no shift.
    for (int n = 1; n <= 99; ++n) {
        processes[n].name = Name16(QStringLiteral("Process ") + QString::number(n));
        processes[n].items[2] = 0;
        processes[n].items[3] = -1;
        processes[n].items[4] = 0;
    }
    for (int s = 1; s <= 999; ++s) {
        auto& l = layers[s];
        l[5] = 1;                 // Auto start
        l[6] = 1;                 // output 1
        l[7] = l[8] = 250;        // 25.0 % maximum power and slew rate
        l[9] = 1;                 // sensor 1
        l[21] = l[22] = l[23] = -1;
        l[24] = 1;                // free
        l[34] = 100;              // 10.0 A/s full scale
        l[35] = 100;              // 10.0 kA full scale
    }
    for (int n = 1; n <= 50; ++n) {
        // Film names are kept without padding, unlike the names passed through Name16 here.
        // handleFilm pads them when it answers.
        films[n].name = QStringLiteral("Film ") + QString::number(n);
        films[n].v[2][4] = 1;     // material 1
        films[n].v[2][6] = 100;   // tooling
        // Group 5 holds four items for each of four sensors. For k = 0 these two loops fill items
        // 2, 3 and 4, and for k = 3 items 14, 15 and 16; the backup items 3, 7, 11 and 15 get the
        // numbers 1 to 4.
        for (int k = 0; k < 4; ++k) films[n].v[5][4 * k + 3] = k + 1;  // backup sensor = itself
        for (int k = 0; k < 4; ++k) films[n].v[5][4 * k + 2] = films[n].v[5][4 * k + 4] = 1;
    }
    for (int n = 1; n <= 100; ++n) materials[n].name = Name16(QStringLiteral("Material ") + QString::number(n));
    // Element 0 is a filler so that the position equals the item number: item 1 is 25, item 7 is
    // 61 and item 19 is 1111. The system editor's tests expect exactly these values after an
    // upload.
    const double sys[21] = {0, 25, 100, 100, 100, 0, 50, 61, 50, 50, 50, 50, 100, 100, 1, 1, 1, 10, 0, 1111, 100};
    for (int i = 1; i <= 20; ++i) system[i] = sys[i];
    // Sixteen fields, the count that ioListOk demands of a list written later.
    const QString zeros = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
    for (int c = 1; c <= 4; ++c) {
        // A sensor and a source have the same record type, so their common defaults are set in one
        // pass. Only the meaning of v[1] differs, which is why it is set apart below.
        for (auto* ch : {&sensors[c], &sources[c]}) {
            ch->v[2] = 1;
            ch->inputs = ch->relays = zeros;
        }
        sensors[c].v[1] = 100;    // tooling, %
        sources[c].v[1] = 100;    // 10.0 V
    }
    for (int n = 1; n <= 16; ++n) {
        inputs[n].name = Name16(QStringLiteral("Input") + QString::number(n));
        relays[n].name = Name16(QStringLiteral("Relay") + QString::number(n));
        inputs[n].v[2] = 1;       // active high
        inputs[n].v[3] = n;       // pin
        relays[n].v[5] = n;       // pin
        relays[n].v[4] = 100;     // 0.1 s pulse width
    }
    for (int n = 1; n <= 32; ++n) logic[n].name = Name16(QStringLiteral("<Empty>"));
}

// ---- Command text helpers -------------------------------------------------------------------

namespace {

SimReply ok() { return SimReply{'A', QString()}; }
SimReply bad() { return SimReply{'D', QString()}; }
// The one place where replies with data are built, so the length limit holds for single values and
// joined lists alike. A query for too many items is thus answered with 'G' and not cut short.
SimReply answer(const QString& data) {
    // The length byte cannot describe more: such an answer is "Message Too Long".
    if (data.size() > kMaxReplyData) return SimReply{'G', QString()};
    return SimReply{'A', data};
}
QString num(double v) { return NumberText(v); }

// The common front part of a command. For "D12? 1 2" it is index 12, query true and rest " 1 2";
// for "D12  1,5" it is index 12, query false and rest "  1,5".
struct Indexed {
    int index = 0;
    bool query = false;
    QString rest;  // after "?" for a query, from the first blank on for a write
};

// After the letter group: the record number, then "?" and the query list or the write text.
std::optional<Indexed> parseIndexed(const QString& c, int from) {
    int i = from;
    while (i < c.size() && c.at(i).isDigit()) ++i;
    // At least one digit and at most four, so toInt() cannot overflow. Whether the number is a
    // valid record is left to each handler, whose tables differ in size.
    if (i == from || i - from > 4) return std::nullopt;
    Indexed p;
    p.index = c.mid(from, i - from).toInt();
    if (i < c.size() && c.at(i) == QLatin1Char('?')) {
        p.query = true;
        p.rest = c.mid(i + 1);
    } else {
        // After the number of a write comes a blank or the end. The blanks stay in `rest` because
        // the handlers count them: a layer write needs two and a film write one.
        if (i < c.size() && c.at(i) != QLatin1Char(' ')) return std::nullopt;
        p.rest = c.mid(i);
    }
    return p;
}

// The instrument reads its command texts strictly: every field in its place, separated by exactly
// the blanks and marks of the command's form, numbers without blanks around them. Anything else
// is answered with an error letter.

// A whole number as the wire writes it: an optional "-" and digits, nothing else.
std::optional<int> wholeNumber(const QString& t) {
    // Ten digits fit easily into 64 bits, so the conversion cannot fail. The limit of one thousand
    // million then makes the cast to int harmless. Texts such as "+5", "5.0" or " 5" do not match.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    const long long v = t.toLongLong();
    if (v > 1000000000LL || v < -1000000000LL) return std::nullopt;
    return static_cast<int>(v);
}

// A code of a 32-bit field, as the wire writes it.
std::optional<long long> longNumber(const QString& t) {
    // The same form as above but with the full 32-bit range, returned in 64 bits: 2147483647 is
    // accepted and 2147483648 is refused.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    const long long v = t.toLongLong();
    if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
    return v;
}

// A value as the wire writes it: no blanks, "." as the point, an optional exponent.
std::optional<double> valueNumber(const QString& t) {
    // Accepts "5", "5.", ".5", "-2.5" and "1e3". Refuses an empty text, a leading "+" and a comma
    // as the decimal point.
    static const QRegularExpression re(QStringLiteral("^-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    return StrictDouble(t);
}

// The words of s after exactly `lead` blanks, one blank between words: no other blank anywhere.
std::optional<QStringList> words(const QString& s, int lead) {
    // A text with nothing after the lead is refused, so the result has at least one word. With
    // lead 2, "  1 2" gives "1" and "2"; a third blank in front, a double blank inside or one at
    // the end makes an empty word and fails.
    if (s.size() <= lead || !s.startsWith(QString(lead, QLatin1Char(' ')))) return std::nullopt;
    const QStringList w = s.mid(lead).split(QLatin1Char(' '));
    for (const QString& word : w)
        if (word.isEmpty()) return std::nullopt;
    return w;
}

// A list of item numbers, each after one blank (after `lead` blanks for the first).
std::optional<QList<int>> parseList(const QString& s, int lead = 1) {
    // One bad word refuses the whole list. A returned list is never empty, and it keeps the order
    // and the repeats of the command, so a query is answered in the order asked.
    const auto w = words(s, lead);
    if (!w) return std::nullopt;
    QList<int> items;
    for (const QString& word : *w) {
        const auto v = wholeNumber(word);
        if (!v) return std::nullopt;
        items << *v;
    }
    return items;
}

// "item,value" pairs with numeric values, each after one blank (after `lead` for the first).
std::optional<QList<std::pair<int, double>>> parsePairs(const QString& s, int lead = 1) {
    // "7,2.5" becomes item 7 with value 2.5. The split is at the first comma, so "7,2,5" fails
    // because "2,5" is no number. A repeated item is kept, and the later value wins when the
    // handlers store in order.
    const auto w = words(s, lead);
    if (!w) return std::nullopt;
    QList<std::pair<int, double>> pairs;
    for (const QString& word : *w) {
        const int comma = word.indexOf(QLatin1Char(','));
        if (comma < 0) return std::nullopt;
        const auto item = wholeNumber(word.left(comma));
        const auto value = valueNumber(word.mid(comma + 1));
        if (!item || !value) return std::nullopt;
        pairs.append({*item, *value});
    }
    return pairs;
}

// A single "item,value" write after exactly one blank: the item and the value text.
std::optional<std::pair<int, QString>> singleWrite(const QString& rest) {
    // Takes the value as everything after the first comma, because a name may contain blanks and
    // commas: " 1,Glass, thin" gives item 1 and "Glass, thin". The caller judges the value text.
    if (rest.size() < 2 || rest.at(0) != QLatin1Char(' ') || rest.at(1) == QLatin1Char(' ')) return std::nullopt;
    const QString w = rest.mid(1);
    const int comma = w.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const auto k = wholeNumber(w.left(comma));
    if (!k) return std::nullopt;
    return std::pair<int, QString>{*k, w.mid(comma + 1)};
}

// Both ends belong to the range. A value that is not a number fails both comparisons and so is out
// of range.
bool inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }
// The instrument keeps whatever its fields carry and judges nothing else: a whole number of its
// 16- or 32-bit field, or, where the command carries a value as decimal text, any number of the
// 32-bit range.
bool fits16(double v) { return v == std::floor(v) && inRange(v, -32768, 32767); }
// Comparing with floor() refuses a fraction such as 2.5 but lets "3.0" pass, since it is the value
// that is judged and not its spelling.
bool fits32(double v) { return v == std::floor(v) && inRange(v, -2147483648.0, 2147483647.0); }
// No whole-number test here: 1500.5 is as good as 1500.
bool fitsText(double v) { return inRange(v, -2147483648.0, 2147483647.0); }
// The installed channels as the tables hold them: a test may give the "J" reply any count.
int channelsOf(const Simulator& sim) { return std::clamp(sim.channels(), 0, 4); }

QString pairText(int item, const QString& value) { return QString::number(item) + QLatin1Char(',') + value; }

// ---- "C": process header items ----

SimReply handleProcess(SimParamSet& p, const QString& c) {
    const auto a = parseIndexed(c, 1);
    if (!a || a->index < 1 || a->index > 99) return bad();
    auto& pr = p.processes[a->index];
    if (a->query) {
        const auto items = parseList(a->rest);
        // A process query names exactly one item and is answered with the bare value, without the
        // "item," prefix that the layer and film lists carry.
        if (!items || items->size() != 1) return bad();
        const int k = items->first();
        if (k == 1) return answer(pr.name);
        if (k >= 2 && k <= 4) return answer(num(pr.items[k]));
        return bad();
    }
    const auto write = singleWrite(a->rest);
    if (!write) return bad();
    const std::optional<int> k = write->first;
    const QString value = write->second;
    if (*k < 1 || *k > 4) return bad();
    // The name is dealt with before the number check, since its text need not be a number.
    if (*k == 1) {
        pr.name = Name16(value);
        return ok();
    }
    const auto v = valueNumber(value);
    // A process item travels in 16 bits, so 40000 or 2.5 is refused and the old value stays.
    if (!v || !fits16(*v)) return bad();
    pr.items[*k] = *v;
    return ok();
}

// ---- "D": layer parameters ----

// The parameters that travel in a 16-bit field (tenths, switches, records and links); the others
// travel in 32 bits.
bool layerValueOk(int p, double v) {
    // The value 40000 is refused for parameter 7, which has a 16-bit field, but accepted for
    // parameter 14, which falls to the 32-bit default.
    switch (p) {
    case 1: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 15: case 17:
    case 19: case 21: case 22: case 23: case 24: case 30: case 32: case 34: return fits16(v);
    default: return fits32(v);
    }
}

SimReply handleLayer(SimParamSet& p, const QString& c) {
    const auto a = parseIndexed(c, 1);
    if (!a || a->index < 1 || a->index > 999) return bad();
    auto& l = p.layers[a->index];
    if (a->query) {
        const auto items = parseList(a->rest);
        if (!items) return bad();
        QStringList out;
        for (int k : *items) {
            // One item outside 1 to 35 refuses the whole query; the parts already collected are
            // dropped.
            if (k < 1 || k > 35) return bad();
            out << pairText(k, num(l[k]));
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    // Two blanks stand between the layer number and the first parameter.
    const auto pairs = parsePairs(a->rest, 2);
    if (!pairs) return bad();
    // All pairs are checked before the first is stored. "D5  1,10 99,1" is therefore refused with
    // parameter 1 unchanged, where a single loop would have stored it.
    for (const auto& [k, v] : *pairs)
        if (k < 1 || k > 35 || !layerValueOk(k, v)) return bad();
    for (const auto& [k, v] : *pairs) l[k] = v;
    return ok();
}

// ---- "A1".."A5": films ----

bool filmItemOk(const Simulator& sim, int g, int i) {
    // The valid items differ by group. Group 2 has a gap at 9. Group 5 has four items per sensor,
    // so it ends at 16 with four channels and at 8 otherwise.
    switch (g) {
    case 2: return i >= 1 && i <= 11 && i != 9;
    case 3: return i >= 1 && i <= 11;
    case 4: return i >= 1 && i <= 9;
    case 5: return i >= 1 && i <= (sim.channels() == 4 ? 16 : 8);
    default: return false;
    }
}

// The P term, the times and the shutter delay travel as decimal text; the rest as whole numbers
// of 16 bits.
bool filmValueOk(int code, double v) {
    // The code is 100 times the group plus the item, so 201 is item 1 of group 2 and 311 is item
    // 11 of group 3.
    switch (code) {
    case 201: case 302: case 303: case 305: case 306: case 308: case 310: case 311: case 401: return fitsText(v);
    default: return fits16(v);
    }
}

SimReply handleFilm(Simulator& sim, SimParamSet& p, const QString& c) {
    // The form is "A2 12? 1 4": the group digit, a blank, then the film number from the fourth
    // character. The length is tested first because the characters at 1 and 2 are read directly.
    if (c.size() < 4 || !c.at(1).isDigit() || c.at(2) != QLatin1Char(' ')) return bad();
    const int g = c.at(1).digitValue();
    const auto a = parseIndexed(c, 3);
    if (g < 1 || g > 5 || !a || a->index < 1 || a->index > 50) return bad();
    auto& f = p.films[a->index];
    if (g == 1) {
        // The name at its 16 characters, as every name of the instrument.
        if (a->query) return a->rest.isEmpty() ? answer(Name16(f.name)) : bad();
        // The name without leading and trailing blanks, after exactly one blank.
        const QString name = a->rest.mid(1);
        // A name of 17 characters is refused and not cut. Outer blanks are refused too, since the
        // padding of the answer would make them impossible to tell from filler.
        if (name.size() > 16 || name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char(' '))) return bad();
        f.name = name;
        return ok();
    }
    if (a->query) {
        const auto items = parseList(a->rest);
        if (!items) return bad();
        QStringList out;
        for (int i : *items) {
            if (!filmItemOk(sim, g, i)) return bad();
            out << pairText(i, num(f.v[g][i]));
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    const auto pairs = parsePairs(a->rest);
    if (!pairs) return bad();
    // Group and item are joined into the code filmValueOk expects: group 3, item 2 becomes 302 and
    // may carry a fraction, while item 1 becomes 301 and must be a whole 16-bit number. Nothing is
    // stored until the last pair has passed.
    for (const auto& [i, v] : *pairs)
        if (!filmItemOk(sim, g, i) || !filmValueOk(100 * g + i, v)) return bad();
    for (const auto& [i, v] : *pairs) f.v[g][i] = v;
    return ok();
}

// ---- "F": materials ----

SimReply handleMaterial(SimParamSet& p, const QString& c) {
    const auto a = parseIndexed(c, 1);
    if (!a || a->index < 1 || a->index > 100) return bad();
    auto& m = p.materials[a->index];
    if (a->query) {
        const auto items = parseList(a->rest);
        // As for a process header, one item per query and a bare value in the answer.
        if (!items || items->size() != 1) return bad();
        switch (items->first()) {
        case 1: return answer(m.name);
        case 2: return answer(num(m.density));
        case 3: return answer(num(m.zfactor));
        default: return bad();
        }
    }
    const auto write = singleWrite(a->rest);
    if (!write) return bad();
    const std::optional<int> k = write->first;
    const QString value = write->second;
    // Names leave here, before the text is read as a number. Density and Z-factor then share one
    // check for a whole number of 32 bits.
    if (*k == 1) {
        m.name = Name16(value);
        return ok();
    }
    const auto v = valueNumber(value);
    if (!v || !fits32(*v)) return bad();
    if (*k == 2) m.density = *v;
    else if (*k == 3) m.zfactor = *v;
    else return bad();
    return ok();
}

// ---- "B": system items ----

SimReply handleSystem(SimParamSet& p, const QString& c) {
    // There is only one system record, so no number follows the letter and parseIndexed cannot be
    // used. Query and write are told apart by the second character.
    if (c.startsWith(QLatin1String("B?"))) {
        // Two blanks stand between "?" and the first item.
        const auto items = parseList(c.mid(2), 2);
        if (!items) return bad();
        QStringList out;
        for (int k : *items) {
            if (k < 1 || k > 20) return bad();
            out << pairText(k, num(p.system[k]));
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    if (c.size() < 2 || c.at(1) != QLatin1Char(' ')) return bad();
    // The cut leaves the blank in front of the first pair, which parsePairs requires: "B 1,25
    // 2,100" is passed on as " 1,25 2,100".
    const auto pairs = parsePairs(c.mid(1));
    if (!pairs) return bad();
    // Item 20 alone has a 32-bit field. The pairs are checked first and stored in a second loop,
    // so a refusal changes nothing.
    for (const auto& [k, v] : *pairs)
        if (k < 1 || k > 20 || !(k == 20 ? fits32(v) : fits16(v))) return bad();
    for (const auto& [k, v] : *pairs) p.system[k] = v;
    return ok();
}

// ---- "HA"/"HB": sensors and sources; "HE"/"HF": their input and relay lists ----

SimReply handleChannel(Simulator& sim, std::array<SimParamSet::Channel, 5>& table, const QString& c) {
    // The record number follows two letters here, hence the start at 2. The caller passes the
    // sensor or the source table, so both commands obey the same rules.
    const auto a = parseIndexed(c, 2);
    // Only installed channels answer: with two channels, number 3 is refused although the table
    // has a record for it.
    if (!a || a->index < 1 || a->index > channelsOf(sim)) return bad();
    auto& ch = table[a->index];
    if (a->query) {
        const auto items = parseList(a->rest);
        if (!items) return bad();
        QStringList out;
        for (int k : *items) {
            if (k < 1 || k > 9) return bad();
            out << pairText(k, num(ch.v[k]));
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    const auto pairs = parsePairs(a->rest);
    if (!pairs) return bad();
    // Items 1 and 4 travel as decimal text and may carry a fraction; the other seven must be whole
    // numbers.
    for (const auto& [k, v] : *pairs)
        if (k < 1 || k > 9 || !(k == 1 || k == 4 ? fitsText(v) : fits32(v))) return bad();
    for (const auto& [k, v] : *pairs) ch.v[k] = v;
    return ok();
}

bool ioListOk(const QString& list) {
    // split() keeps empty fields, so "0::0" yields an empty part, and longNumber refuses that. A
    // missing field and a surplus one both fail the count of 16.
    const QStringList parts = list.split(QLatin1Char(':'));
    if (parts.size() != 16) return false;
    for (const QString& s : parts)
        if (!longNumber(s)) return false;
    return true;
}

SimReply handleLists(Simulator& sim, std::array<SimParamSet::Channel, 5>& table, const QString& c) {
    const auto a = parseIndexed(c, 2);
    if (!a || a->index < 1 || a->index > channelsOf(sim)) return bad();
    auto& ch = table[a->index];
    if (a->query) {
        // Exactly one blank and one digit are expected. A rest without the blank becomes an empty
        // text, which matches neither list.
        const QString k = a->rest.startsWith(QLatin1Char(' ')) ? a->rest.mid(1) : QString();
        if (k == QLatin1String("1")) return answer(QStringLiteral("1,") + ch.inputs);
        if (k == QLatin1String("2")) return answer(QStringLiteral("2,") + ch.relays);
        return bad();
    }
    // Drops the blank, leaving "1," and the sixteen codes. The item digit is tested last, and the
    // list is stored as text, so a query returns it exactly as written.
    const QString w = a->rest.mid(1);
    if (w.size() < 2 || w.at(1) != QLatin1Char(',') || !ioListOk(w.mid(2))) return bad();
    if (w.at(0) == QLatin1Char('1')) ch.inputs = w.mid(2);
    else if (w.at(0) == QLatin1Char('2')) ch.relays = w.mid(2);
    else return bad();
    return ok();
}

// ---- "GA"/"GB": inputs and relays; "GC": their live states ----

SimReply handleIO(Simulator& sim, std::array<SimParamSet::IOPoint, 17>& table, int items, const QString& c) {
    const auto a = parseIndexed(c, 2);
    // Each installed channel brings four inputs and four relays, so four channels give points 1 to
    // 16 and two give 1 to 8.
    if (!a || a->index < 1 || a->index > 4 * channelsOf(sim)) return bad();
    auto& io = table[a->index];
    if (a->query) {
        const auto list = parseList(a->rest);
        if (!list) return bad();
        QStringList out;
        for (int k : *list) {
            // `items` is the highest item number of the table: 5 for inputs and 7 for relays.
            if (k < 1 || k > items) return bad();
            out << pairText(k, k == 1 ? Name16(io.name) : num(io.v[k]));
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    // The second character must not be a blank, so exactly one stands between the number and the
    // first item.
    if (a->rest.size() < 2 || a->rest.at(1) == QLatin1Char(' ')) return bad();
    QString w = a->rest.mid(1);
    std::optional<QString> name;
    if (w.startsWith(QLatin1String("1,"))) {
        // The name is the 16 characters after "1,", blanks included.
        name = w.mid(2, 16);
        // Two characters of "1," and sixteen of the name are skipped. The name is cut by length
        // because it may contain blanks and commas. What follows, such as " 2,1 3,4", still has
        // its leading blank; a command with the name alone leaves nothing.
        w = w.mid(18);
    }
    QList<std::pair<int, double>> pairs;
    if (!name) w = QLatin1Char(' ') + w;   // the first pair's blank, taken off above
    if (!w.isEmpty()) {
        const auto parsed = parsePairs(w);
        if (!parsed) return bad();
        pairs = *parsed;
    } else if (!name) {
        return bad();
    }
    for (const auto& [k, v] : pairs) {
        const bool pulseWidth = items == 7 && k == 4;  // milliseconds, may carry a fraction
        // Starting at 2 keeps item 1 out of the numeric pairs, so a name is accepted only at the
        // front of the command.
        if (k < 2 || k > items || !(pulseWidth ? fitsText(v) : fits32(v))) return bad();
    }
    // Name and values are stored together at the end, so a bad pair after a good name leaves the
    // old name in place.
    if (name) io.name = Name16(*name);
    for (const auto& [k, v] : pairs) io.v[k] = v;
    return ok();
}

SimReply handleIOState(Simulator& sim, SimParamSet& p, const QString& c) {
    const auto a = parseIndexed(c, 2);
    // The live states can only be read; a write has no query mark and is refused.
    if (!a || !a->query || a->index < 1 || a->index > 4 * channelsOf(sim)) return bad();
    if (a->rest != QLatin1String(" 1 2")) return bad();
    // Item 1 is the relay's state and item 2 the input's, both for the same point number.
    return answer(QStringLiteral("1,%1 2,%2").arg(p.relays[a->index].state).arg(p.inputs[a->index].state));
}

// ---- "I": logic statements ----

// The instrument's check of an IF condition: operands and operators alternate, NOT stands before
// an operand, parentheses balance. An empty condition is accepted.
bool ifConditionOk(const std::vector<long long>& terms) {
    // Walks the codes with two facts: whether an operand is due, and how many parentheses are
    // open. 6:20:3:21:7 passes: "(" opens, 20 is an operand, 3 an operator, 21 an operand and ")"
    // closes. 20:3 fails because it ends with an operand still due.
    bool wantOperand = true;
    int depth = 0;
    for (long long t : terms) {
        if (wantOperand) {
            if (t == 5) continue;              // NOT
            if (t == 6) { ++depth; continue; } // (
            // An operator or ")" cannot stand where an operand is due. A code outside 3 to 9
            // counts as an operand.
            if (t >= 3 && t <= 9) return false;
            wantOperand = false;
        } else {
            if (t == 7) {                      // )
                if (--depth < 0) return false;
            } else if (t == 3 || t == 4 || t == 8 || t == 9) {
                wantOperand = true;
            } else {
                return false;
            }
        }
    }
    // The empty condition needs its own test, because the walk starts with an operand due and
    // would otherwise report it as incomplete.
    return terms.empty() || (!wantOperand && depth == 0);
}

QString ifListText(const std::vector<long long>& terms) {
    // "0" is the written form of an empty list. handleLogic reads a lone "0" back as no terms, so
    // the two agree.
    if (terms.empty()) return QStringLiteral("0");
    QStringList parts;
    for (long long t : terms) parts << QString::number(t);
    return parts.join(QLatin1Char(':'));
}

SimReply handleLogic(SimParamSet& p, const QString& c) {
    const auto a = parseIndexed(c, 1);
    if (!a || a->index < 1 || a->index > 32) return bad();
    auto& s = p.logic[a->index];
    if (a->query) {
        const auto items = parseList(a->rest);
        if (!items) return bad();
        QStringList out;
        for (int k : *items) {
            switch (k) {
            // Stored names are not padded, so the 16 characters are made up here. Without them the
            // next item would not start at a fixed place.
            case 1: out << pairText(1, s.name.leftJustified(16, QLatin1Char(' '))); break;
            case 2: out << pairText(2, ifListText(s.ifTerms)); break;
            case 3: out << pairText(3, QString::number(s.then)); break;
            // Computed from the terms at each query and not stored, so it cannot fall out of step
            // with the condition. This is how a client learns that an accepted condition makes no
            // sense.
            case 4: out << pairText(4, ifConditionOk(s.ifTerms) ? QStringLiteral("1") : QStringLiteral("0")); break;
            case 5: out << pairText(5, QString::number(s.item5)); break;
            case 6: out << pairText(6, QString::number(s.defined)); break;
            default: return bad();
            }
        }
        return answer(out.join(QLatin1Char(' ')));
    }
    if (a->rest.size() < 2 || a->rest.at(1) == QLatin1Char(' ')) return bad();
    const QString w = a->rest.mid(1);
    // The name may contain blanks, so its end is found by the first " 2,". In "1,Start up 2,6:20:7
    // 3,12 6,1" the name is "Start up" and the words after it are split at blanks.
    const int ifAt = w.indexOf(QLatin1String(" 2,"));
    if (!w.startsWith(QLatin1String("1,")) || ifAt < 0) return bad();
    const QString name = w.mid(2, ifAt - 2);
    // The rest: "2,list 3,then 6,flag".
    std::vector<long long> terms;
    long long then = 0;
    int defined = 0;
    bool haveIf = false, haveThen = false;
    for (const QString& word : w.mid(ifAt + 1).split(QLatin1Char(' '))) {
        const int comma = word.indexOf(QLatin1Char(','));
        // The item number must be a single digit, so the value starts at the third character.
        if (comma != 1) return bad();
        const QString v = word.mid(2);
        switch (word.at(0).digitValue()) {
        case 2:
            haveIf = true;
            for (const QString& t : v.split(QLatin1Char(':'))) {  // an empty code is no number
                // Any code of its field is kept; whether the condition makes sense is what the
                // check query (item 4) answers.
                const auto code = longNumber(t);
                // The digit sent with 'D' tells which part was refused: "0" the name, "1" the
                // condition, "2" the action.
                if (!code) return SimReply{'D', QStringLiteral("1")};
                // Only a lone "0" means an empty condition; a 0 among other codes is kept as a
                // term.
                if (*code == 0 && v == QLatin1String("0")) break;
                terms.push_back(*code);
            }
            break;
        case 3: {
            const auto code = longNumber(v);
            if (!code) return SimReply{'D', QStringLiteral("2")};
            then = *code;
            haveThen = true;
            break;
        }
        case 6:
            // The flag is optional and stays 0 when it is left out, but when given it must be
            // exactly "0" or "1".
            if (v != QLatin1String("0") && v != QLatin1String("1")) return bad();
            defined = v.toInt();
            break;
        default: return bad();
        }
    }
    // The last checks before storing. A name that is too long is reported ahead of a missing part.
    // The statement is replaced only below this point, and its item5 is left alone by a write.
    if (name.size() > 16) return SimReply{'D', QStringLiteral("0")};
    if (!haveIf) return SimReply{'D', QStringLiteral("1")};
    if (!haveThen) return SimReply{'D', QStringLiteral("2")};
    s.name = name;
    s.ifTerms = terms;
    s.then = then;
    s.defined = defined;
    return ok();
}

// ---- JSON ----

QJsonArray numbers(const double* v, int from, int to) {
    // Both ends are included, and array position 0 holds element `from`, which is how the unused
    // element 0 is kept out of the file.
    QJsonArray a;
    for (int i = from; i <= to; ++i) a.append(v[i]);
    return a;
}
bool readNumbers(const QJsonValue& j, double* v, int from, int to) {
    const QJsonArray a = j.toArray();
    // The count must match exactly, and it is tested before the first write to v. A value that is
    // no array reads as an empty one and fails here too, while an element that is no number is
    // read as 0.
    if (a.size() != to - from + 1) return false;
    for (int i = from; i <= to; ++i) v[i] = a.at(i - from).toDouble();
    return true;
}

}  // namespace

// ---- Registration -----------------------------------------------------------------------------

SimParamSet& SimParamsOf(Simulator& sim) { return sim.state<SimParamSet>(); }

// Each handler fetches the parameter set when a command arrives and does not hold a reference to
// it. They do hold a pointer to the simulator, which therefore has to stay at its address while
// they are in use.
void InstallSimParams(Simulator& sim) {
    Simulator* s = &sim;
    sim.setHandler(QStringLiteral("C"), [s](const QString& c) { return handleProcess(SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("D"), [s](const QString& c) { return handleLayer(SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("A"), [s](const QString& c) { return handleFilm(*s, SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("F"), [s](const QString& c) { return handleMaterial(SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("B"), [s](const QString& c) { return handleSystem(SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("HA"), [s](const QString& c) { return handleChannel(*s, SimParamsOf(*s).sensors, c); });
    sim.setHandler(QStringLiteral("HB"), [s](const QString& c) { return handleChannel(*s, SimParamsOf(*s).sources, c); });
    sim.setHandler(QStringLiteral("HE"), [s](const QString& c) { return handleLists(*s, SimParamsOf(*s).sensors, c); });
    sim.setHandler(QStringLiteral("HF"), [s](const QString& c) { return handleLists(*s, SimParamsOf(*s).sources, c); });
    // The numbers 5 and 7 are the last items of an input and of a relay. handleIO also recognises
    // a relay by the 7, when it lets item 4 carry a fraction.
    sim.setHandler(QStringLiteral("GA"), [s](const QString& c) { return handleIO(*s, SimParamsOf(*s).inputs, 5, c); });
    sim.setHandler(QStringLiteral("GB"), [s](const QString& c) { return handleIO(*s, SimParamsOf(*s).relays, 7, c); });
    sim.setHandler(QStringLiteral("GC"), [s](const QString& c) { return handleIOState(*s, SimParamsOf(*s), c); });
    sim.setHandler(QStringLiteral("I"), [s](const QString& c) { return handleLogic(SimParamsOf(*s), c); });
    // The batch transfers bracket their commands; the instrument only acknowledges them.
    sim.setHandler(QStringLiteral("XSTART"), [](const QString& c) { return c == QLatin1String("XSTART") ? ok() : bad(); });
    // The whole text is compared, so a bracket word followed by anything else is answered with
    // 'D'.
    sim.setHandler(QStringLiteral("XSTOP"), [](const QString& c) { return c == QLatin1String("XSTOP") ? ok() : bad(); });
    InstallSimRunHandlers(sim);
}

namespace {
// The value is not used; initialising it makes the registration run at program start, without a
// call from the tests.
const bool kRegistered = RegisterSimInstaller(&InstallSimParams);
}

// ---- Save and load ----------------------------------------------------------------------------

bool SaveSimParams(const SimParamSet& set, const QString& path) {
    QJsonObject root;
    QJsonArray procs, layers, films, mats, sens, srcs, ins, rels, logic;
    for (int n = 1; n <= 99; ++n) {
        const auto& p = set.processes[n];
        procs.append(QJsonObject{{"name", p.name}, {"items", numbers(p.items, 2, 4)}});
    }
    // Parameters 1 to 39 are saved although the commands reach only 35, so the four beyond their
    // reach survive a save and a load.
    for (int s = 1; s <= 999; ++s) layers.append(numbers(set.layers[s].data(), 1, 39));
    for (int n = 1; n <= 50; ++n) {
        const auto& f = set.films[n];
        QJsonArray groups;
        // Each of groups 2 to 5 is saved with 16 items, even those the commands refuse. Loading
        // can then expect one fixed size.
        for (int g = 2; g <= 5; ++g) groups.append(numbers(f.v[g].data(), 1, 16));
        films.append(QJsonObject{{"name", f.name}, {"groups", groups}});
    }
    for (int n = 1; n <= 100; ++n) {
        const auto& m = set.materials[n];
        mats.append(QJsonObject{{"name", m.name}, {"density", m.density}, {"zfactor", m.zfactor}});
    }
    const auto channel = [](const SimParamSet::Channel& c) {
        return QJsonObject{{"items", numbers(c.v.data(), 1, 9)}, {"inputs", c.inputs}, {"relays", c.relays}};
    };
    for (int c = 1; c <= 4; ++c) {
        sens.append(channel(set.sensors[c]));
        srcs.append(channel(set.sources[c]));
    }
    const auto io = [](const SimParamSet::IOPoint& p) {
        return QJsonObject{{"name", p.name}, {"items", numbers(p.v.data(), 2, 7)}, {"state", p.state}};
    };
    for (int n = 1; n <= 16; ++n) {
        ins.append(io(set.inputs[n]));
        rels.append(io(set.relays[n]));
    }
    for (int n = 1; n <= 32; ++n) {
        const auto& s = set.logic[n];
        QJsonArray terms;
        // JSON numbers are doubles, which hold a 32-bit code exactly, so the way through the file
        // changes no term.
        for (long long t : s.ifTerms) terms.append(static_cast<double>(t));
        logic.append(QJsonObject{{"name", s.name}, {"if", terms}, {"then", static_cast<double>(s.then)},
                                 {"defined", s.defined}, {"item5", s.item5}});
    }
    root[QStringLiteral("processes")] = procs;
    root[QStringLiteral("layers")] = layers;
    root[QStringLiteral("films")] = films;
    root[QStringLiteral("materials")] = mats;
    root[QStringLiteral("system")] = numbers(set.system.data(), 1, 20);
    root[QStringLiteral("sensors")] = sens;
    root[QStringLiteral("sources")] = srcs;
    root[QStringLiteral("inputs")] = ins;
    root[QStringLiteral("relays")] = rels;
    root[QStringLiteral("logic")] = logic;
    QFile f(path);
    // An existing file is emptied as soon as it is opened, so a write that fails later does not
    // leave the old contents.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = QJsonDocument(root).toJson();
    // A write that stores fewer bytes than were given counts as a failure.
    return f.write(bytes) == bytes.size();
}

bool LoadSimParams(SimParamSet& set, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    // Everything is read into this local set and copied to the caller's only at the end. Each
    // early return therefore leaves the caller's set as it was.
    SimParamSet s;
    const QJsonArray procs = root.value(QStringLiteral("processes")).toArray();
    const QJsonArray layers = root.value(QStringLiteral("layers")).toArray();
    const QJsonArray films = root.value(QStringLiteral("films")).toArray();
    const QJsonArray mats = root.value(QStringLiteral("materials")).toArray();
    const QJsonArray sens = root.value(QStringLiteral("sensors")).toArray();
    const QJsonArray srcs = root.value(QStringLiteral("sources")).toArray();
    const QJsonArray ins = root.value(QStringLiteral("inputs")).toArray();
    const QJsonArray rels = root.value(QStringLiteral("relays")).toArray();
    const QJsonArray logic = root.value(QStringLiteral("logic")).toArray();
    // A missing key reads as an empty array and fails here as well. Once the sizes are right, the
    // loops below can use at(n - 1) without a range check of their own.
    if (procs.size() != 99 || layers.size() != 999 || films.size() != 50 || mats.size() != 100 || sens.size() != 4 ||
        srcs.size() != 4 || ins.size() != 16 || rels.size() != 16 || logic.size() != 32)
        return false;
    for (int n = 1; n <= 99; ++n) {
        const QJsonObject o = procs.at(n - 1).toObject();
        s.processes[n].name = o.value(QStringLiteral("name")).toString();
        if (!readNumbers(o.value(QStringLiteral("items")), s.processes[n].items, 2, 4)) return false;
    }
    for (int l = 1; l <= 999; ++l)
        if (!readNumbers(layers.at(l - 1), s.layers[l].data(), 1, 39)) return false;
    for (int n = 1; n <= 50; ++n) {
        const QJsonObject o = films.at(n - 1).toObject();
        s.films[n].name = o.value(QStringLiteral("name")).toString();
        const QJsonArray groups = o.value(QStringLiteral("groups")).toArray();
        // Groups 2 to 5 lie at positions 0 to 3, hence the count of four and the index g - 2.
        if (groups.size() != 4) return false;
        for (int g = 2; g <= 5; ++g)
            if (!readNumbers(groups.at(g - 2), s.films[n].v[g].data(), 1, 16)) return false;
    }
    for (int n = 1; n <= 100; ++n) {
        const QJsonObject o = mats.at(n - 1).toObject();
        s.materials[n].name = o.value(QStringLiteral("name")).toString();
        // A missing name, density or Z-factor is no error: it becomes an empty text or 0. Only the
        // counts and the fixed number lists decide whether a file is accepted.
        s.materials[n].density = o.value(QStringLiteral("density")).toDouble();
        s.materials[n].zfactor = o.value(QStringLiteral("zfactor")).toDouble();
    }
    if (!readNumbers(root.value(QStringLiteral("system")), s.system.data(), 1, 20)) return false;
    const auto channel = [](const QJsonValue& j, SimParamSet::Channel& c) {
        const QJsonObject o = j.toObject();
        // The two list texts are taken over without the check that a write command makes; only the
        // nine numbers decide the result.
        c.inputs = o.value(QStringLiteral("inputs")).toString();
        c.relays = o.value(QStringLiteral("relays")).toString();
        return readNumbers(o.value(QStringLiteral("items")), c.v.data(), 1, 9);
    };
    for (int c = 1; c <= 4; ++c)
        if (!channel(sens.at(c - 1), s.sensors[c]) || !channel(srcs.at(c - 1), s.sources[c])) return false;
    const auto io = [](const QJsonValue& j, SimParamSet::IOPoint& p) {
        const QJsonObject o = j.toObject();
        p.name = o.value(QStringLiteral("name")).toString();
        p.state = o.value(QStringLiteral("state")).toInt();
        return readNumbers(o.value(QStringLiteral("items")), p.v.data(), 2, 7);
    };
    for (int n = 1; n <= 16; ++n)
        if (!io(ins.at(n - 1), s.inputs[n]) || !io(rels.at(n - 1), s.relays[n])) return false;
    for (int n = 1; n <= 32; ++n) {
        const QJsonObject o = logic.at(n - 1).toObject();
        auto& st = s.logic[n];
        st.name = o.value(QStringLiteral("name")).toString();
        st.ifTerms.clear();
        // Turns the doubles of the file back into whole codes. The list may have any length, so
        // there is no count to check.
        for (const QJsonValue& t : o.value(QStringLiteral("if")).toArray()) st.ifTerms.push_back(static_cast<long long>(t.toDouble()));
        st.then = static_cast<long long>(o.value(QStringLiteral("then")).toDouble());
        st.defined = o.value(QStringLiteral("defined")).toInt();
        st.item5 = o.value(QStringLiteral("item5")).toInt();
    }
    set = s;
    return true;
}
