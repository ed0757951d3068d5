#include "link/CmdIO.h"

#include "link/CmdCommon.h"
#include "params/ParamColumns.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <optional>

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kComma = QStringLiteral(",");
const QString kColon = QStringLiteral(":");

QString pair(int item, const QString& value) { return kBlank + cmd::Num(item) + kComma + value; }

// The items of an input and of a relay are the wire items of the catalogue's rows.
const RecordTable<InputRecord>& ioTable(const InputRecord&) { return InputColumns(); }
const RecordTable<RelayRecord>& ioTable(const RelayRecord&) { return RelayColumns(); }

// False when the value is a number too wide for its member; an item outside the table is not
// looked at (parsePairs skips it). A text that is no number leaves a strictly read member (an
// input's name mode) as it was.
template <typename Rec>
bool ioFromWire(Rec& r, int item, QStringView t) {
    const auto* c = ioTable(r).wireRow(item);
    if (!c || c->wire.store(c->ref(r), t)) return true;
    return c->wire.read == WireField::Read::Strict && !cmd::IsNumberText(t);
}

// nullopt for a pulse width without a wire text (not a number, infinite).
template <typename Rec>
std::optional<QString> ioToWire(const Rec& r, int item) {
    const auto* c = ioTable(r).wireRow(item);
    return c->wire.text(c->ref(r));
}

// The name pair of an input or relay reply: "1," and the name in its 16 characters, pad blanks
// included, then a blank or the end. Read at its width, a blank name stays a blank name and the
// pair after it stays the next pair; a reply that does not hold the name at its width is read by
// the pair rule below. Returns the name and leaves the rest of the reply in rest.
std::optional<QString> wideName(const QString& data, QString& rest) {
    const QStringView d(data);
    qsizetype at = 0;
    while (at < d.size() && d[at] == u' ') ++at;
    if (!d.mid(at).startsWith(u"1,") || d.size() < at + 18) return std::nullopt;
    if (d.size() > at + 18 && d[at + 18] != u' ') return std::nullopt;
    rest = d.mid(at + 18).trimmed().toString();
    return d.mid(at + 2, 16).toString();
}

// Cuts "item,value ..." pair by pair; an item outside the table takes nothing more, so its value
// joins the next item number. False (the item noted) at a number too wide for its member.
template <typename Rec, typename Store>
bool parsePairs(Rec& r, const cmd::Exchange& e, int items, Store store) {
    QString rest = e.reply;
    if (const auto name = wideName(e.data, rest)) store(r, 1, *name);
    for (int guard = 0; !rest.isEmpty() && guard <= e.reply.size(); ++guard) {
        const auto item = cmd::Lead32(GetFirstWord(rest, rest, kComma));
        if (!item || *item < 1 || *item > items) continue;
        const QString value = GetFirstWord(rest, rest, kBlank);
        if (!store(r, *item, value)) {
            cmd::NoteTooWide(*item, value);
            return false;
        }
    }
    return true;
}

// A single item's reply may be a name of several words: only the whole record's is judged.
ReplyShape ShapeFor(int item) { return item == 0 ? ReplyShape::Query : ReplyShape::Any; }

QString query(const char* letters, int n, int items, int item) {
    QString q = QLatin1String(letters) + cmd::Num(n) + QLatin1Char('?');
    if (item == 0) {
        for (int k = 1; k <= items; ++k) q += kBlank + cmd::Num(k);
    } else {
        q += kBlank + cmd::Num(item);
    }
    return q;
}

}  // namespace

int16_t ReadInput(int n, int item, InputTable& inputs) {
    if (!IsInputNum(n) || item < 0 || item > NUM_INPUT_ITEMS) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Query(query("GA", n, NUM_INPUT_ITEMS, item), ShapeFor(item));
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    InputRecord record = inputs[n];
    if (!parsePairs(record, e, NUM_INPUT_ITEMS, ioFromWire<InputRecord>)) return CMD_TOO_WIDE;
    inputs[n] = record;
    return 0;
}

int16_t ReadRelay(int n, int item, RelayTable& relays) {
    if (!IsRelayNum(n) || item < 0 || item > NUM_RELAY_ITEMS) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Query(query("GB", n, NUM_RELAY_ITEMS, item), ShapeFor(item));
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    RelayRecord record = relays[n];
    if (!parsePairs(record, e, NUM_RELAY_ITEMS, ioFromWire<RelayRecord>)) return CMD_TOO_WIDE;
    relays[n] = record;
    return 0;
}

int16_t WriteInput(int n, int mode, const InputTable& inputs) {
    if (!IsInputNum(n)) return CMD_REFUSED;
    const InputRecord& r = inputs[n];
    QString c = QStringLiteral("GA") + cmd::Num(n);
    if (mode == 0 || mode == IO_MODE_NO_OWNER) {
        for (int item : {1, 5, 2, 3, 4}) {
            if (item == 4 && mode == IO_MODE_NO_OWNER) break;
            c += pair(item, *ioToWire(r, item));
        }
    } else if (mode >= 1 && mode <= NUM_INPUT_ITEMS) {
        c += pair(mode, *ioToWire(r, mode));
    } else {
        return CMD_REFUSED;
    }
    return cmd::Send(c).status;
}

int16_t WriteRelay(int n, int mode, const RelayTable& relays) {
    if (!IsRelayNum(n)) return CMD_REFUSED;
    const RelayRecord& r = relays[n];
    QString c = QStringLiteral("GB") + cmd::Num(n);
    if (mode == 0 || mode == IO_MODE_NO_OWNER) {
        for (int item : {1, 7, 2, 3, 4, 5, 6}) {
            if (item == 6 && mode == IO_MODE_NO_OWNER) break;
            const auto v = ioToWire(r, item);
            if (!v) return CMD_REFUSED;
            c += pair(item, *v);
        }
    } else if (mode >= 1 && mode <= NUM_RELAY_ITEMS) {
        const auto v = ioToWire(r, mode);
        if (!v) return CMD_REFUSED;
        c += pair(mode, *v);
    } else {
        return CMD_REFUSED;
    }
    return cmd::Send(c).status;
}

int16_t FreeIOPins(int n) {
    if (!IsInputNum(n) || !IsRelayNum(n)) return CMD_REFUSED;
    const int16_t input = cmd::Send(QStringLiteral("GA") + cmd::Num(n) + pair(3, QStringLiteral("0"))).status;
    const int16_t relay = cmd::Send(QStringLiteral("GB") + cmd::Num(n) + pair(5, QStringLiteral("0"))).status;
    return input != 0 ? input : relay;
}

QString InputWireName(const InputRecord& input) { return *ioToWire(input, 1); }
QString RelayWireName(const RelayRecord& relay) { return *ioToWire(relay, 1); }

int16_t ReadIOState(int n, int16_t& inputState, int16_t& relayState) {
    if (!IsInputNum(n)) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Send(QStringLiteral("GC") + cmd::Num(n) + QStringLiteral("? 1 2"), ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // By position: the first pair is the relay, the second the input.
    QString rest = e.reply;
    GetFirstWord(rest, rest, kComma);
    const QString relay = GetFirstWord(rest, rest, kBlank);
    GetFirstWord(rest, rest, kComma);
    const QString input = GetFirstWord(rest, rest, kBlank);
    if (const auto v = cmd::Lead16(relay)) relayState = *v;
    if (const auto v = cmd::Lead16(input)) inputState = *v;
    return 0;
}

int16_t ReadLogic(int n, LogicTable& statements) {
    if (!IsLogicNum(n)) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Query(QStringLiteral("I") + cmd::Num(n) + QStringLiteral("? 1 2 3 4 5 6"), ReplyShape::Query);
    if (e.status != 0) return e.status;
    // A good frame without the statement would blank its name and conditions: nothing is stored.
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // Read into a copy and stored whole: a code too wide for a Long fails the read.
    LogicRecord s = statements[n];
    QString r = e.reply;
    GetFirstWord(r, r, kComma);  // "1"
    // The name is the 16 characters after "1," as they came, pad blanks included, when a blank
    // or the end follows them: cut from the trimmed rest, a blank name would take the pairs after
    // it. A reply without the name at its width is read as the first 16 characters of the rest.
    const qsizetype nameAt = e.data.indexOf(kComma);
    const qsizetype nameEnd = nameAt + 1 + 16;
    if (nameAt >= 0 && e.data.size() >= nameEnd && (e.data.size() == nameEnd || e.data.at(nameEnd) == QLatin1Char(' '))) {
        s.Name = e.data.mid(nameAt + 1, 16);
        r = e.data.mid(nameEnd).trimmed();
    } else {
        s.Name = r.left(16);
    }
    GetFirstWord(r, r, kComma);  // what is left of the name field, and "2"
    s.IfTerms.fill(0);
    int k = 1;
    bool fits = true;
    // lead rounded to a Long; a number too wide for it fails the read.
    const auto lead = [&fits](int item, const QString& t, int32_t& member) {
        if (const auto v = cmd::Lead32(t)) {
            member = *v;
            return;
        }
        if (fits) cmd::NoteTooWide(item, t);
        fits = false;
    };
    const auto storeTerm = [&](const QString& t) {
        if (k <= NUM_IFTERMS) lead(2, t, s.IfTerms[k]);
        ++k;
    };
    for (int guard = 0; r.contains(kColon) && guard <= e.reply.size(); ++guard) storeTerm(GetFirstWord(r, r, kColon));
    storeTerm(GetFirstWord(r, r, kBlank));
    GetFirstWord(r, r, kComma);  // "3"
    lead(3, GetFirstWord(r, r, kBlank), s.Then);
    if (!fits) return CMD_TOO_WIDE;
    GetFirstWord(r, r, kComma);  // "4"
    GetFirstWord(r, r, kBlank);
    GetFirstWord(r, r, kComma);  // "5"
    GetFirstWord(r, r, kBlank);
    GetFirstWord(r, r, kComma);  // "6"
    if (const auto v = cmd::Int16(GetDelimitedWord(r, 1, kComma))) s.Defined = *v;
    statements[n] = s;
    return 0;
}

LogicCheck CheckLogic(int n) {
    // The reply is "4," and the verdict: 1 accepted, 0 the IF condition refused.
    const QString check = Comm_SendCommand(QStringLiteral("I") + cmd::Num(n) + QStringLiteral("? 4"));
    if (check.size() <= 2) return LogicCheck::NoVerdict;
    if (check.at(2) == QLatin1Char('0')) return LogicCheck::BadCondition;
    return check.at(2) == QLatin1Char('1') ? LogicCheck::Accepted : LogicCheck::NoVerdict;
}

QString LogicWireName(const LogicRecord& statement) { return StripChars(statement.Name.str(), kComma); }

QString LogicIfList(const LogicRecord& statement) {
    if (statement.IfTerms[1] <= 0) return QStringLiteral("0");
    QString list = cmd::Num(statement.IfTerms[1]);
    for (int k = 2; k <= NUM_IFTERMS && statement.IfTerms[k] >= 1; ++k) list += kColon + cmd::Num(statement.IfTerms[k]);
    return list;
}

double WriteLogic(int n, const LogicTable& statements) {
    if (!IsLogicNum(n)) return CMD_REFUSED;
    const LogicRecord& s = statements[n];
    const bool defined = s.IfTerms[1] != 0 || s.Then != 0;
    const QString c = QStringLiteral("I") + cmd::Num(n) + pair(1, LogicWireName(s)) + pair(2, LogicIfList(s)) +
                      pair(3, cmd::Num(s.Then)) + pair(6, defined ? QStringLiteral("1") : QStringLiteral("0"));
    const cmd::Exchange e = cmd::Send(c);
    if (e.status == 5) return LeadingNumber(e.reply) + 50;
    return e.status;
}
