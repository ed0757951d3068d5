#include "link/CmdIO.h"

#include "link/CmdCommon.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <optional>

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kComma = QStringLiteral(",");
const QString kColon = QStringLiteral(":");

QString pair(int item, const QString& value) { return kBlank + cmd::Num(item) + kComma + value; }

// A name item: the text up to the next blank, trimmed, fitted to 16 characters.
void storeName(Name16Text& name, const QString& t) { name = t.trimmed(); }
void storeLead(int32_t& member, const QString& t) {
    if (const auto v = cmd::Lead32(t)) member = *v;
}

bool inputFromWire(InputRecord& r, int item, const QString& t) {
    switch (item) {
    case 1: storeName(r.Name, t); return true;
    case 2: storeLead(r.Level, t); return true;
    case 3: storeLead(r.Pin, t); return true;
    case 4: storeLead(r.UsedBy, t); return true;
    case 5:
        if (const auto v = cmd::Int32(t)) r.NameMode = *v;
        return true;
    default: return false;
    }
}

bool relayFromWire(RelayRecord& r, int item, const QString& t) {
    switch (item) {
    case 1: storeName(r.Name, t); return true;
    case 2: storeLead(r.Type, t); return true;
    case 3: storeLead(r.Pulses, t); return true;
    case 4:  // milliseconds
        if (const auto v = cmd::LeadReal(t)) r.Width = *v / 1000;
        return true;
    case 5: storeLead(r.Pin, t); return true;
    case 6: storeLead(r.UsedBy, t); return true;
    case 7: storeLead(r.NameMode, t); return true;
    default: return false;
    }
}

QString inputToWire(const InputRecord& r, int item) {
    switch (item) {
    case 1: return r.Name.str();
    case 2: return cmd::Num(r.Level);
    case 3: return cmd::Num(r.Pin);
    case 4: return cmd::Num(r.UsedBy);
    default: return cmd::Num(r.NameMode);
    }
}

// nullopt for a pulse width without a wire text (not a number, infinite).
std::optional<QString> relayToWire(const RelayRecord& r, int item) {
    switch (item) {
    case 1: return r.Name.str();
    case 2: return cmd::Num(r.Type);
    case 3: return cmd::Num(r.Pulses);
    case 4: return cmd::Dec(r.Width * 1000);
    case 5: return cmd::Num(r.Pin);
    case 6: return cmd::Num(r.UsedBy);
    default: return cmd::Num(r.NameMode);
    }
}

// Cuts "item,value ..." pair by pair; an item outside the table takes nothing more, so its value
// joins the next item number.
template <typename Rec, typename Store>
void parsePairs(Rec& r, const QString& reply, int items, Store store) {
    QString rest = reply;
    for (int guard = 0; !rest.isEmpty() && guard <= reply.size(); ++guard) {
        const auto item = cmd::Lead32(GetFirstWord(rest, rest, kComma));
        if (!item || *item < 1 || *item > items) continue;
        const QString value = GetFirstWord(rest, rest, kBlank);
        store(r, *item, value);
    }
}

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
    const cmd::Exchange e = cmd::Send(query("GA", n, NUM_INPUT_ITEMS, item));
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    parsePairs(inputs[n], e.reply, NUM_INPUT_ITEMS, inputFromWire);
    return 0;
}

int16_t ReadRelay(int n, int item, RelayTable& relays) {
    if (!IsRelayNum(n) || item < 0 || item > NUM_RELAY_ITEMS) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Send(query("GB", n, NUM_RELAY_ITEMS, item));
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    parsePairs(relays[n], e.reply, NUM_RELAY_ITEMS, relayFromWire);
    return 0;
}

int16_t WriteInput(int n, int mode, const InputTable& inputs) {
    if (!IsInputNum(n)) return CMD_REFUSED;
    const InputRecord& r = inputs[n];
    QString c = QStringLiteral("GA") + cmd::Num(n);
    if (mode == 0 || mode == IO_MODE_NO_OWNER) {
        for (int item : {1, 5, 2, 3, 4}) {
            if (item == 4 && mode == IO_MODE_NO_OWNER) break;
            c += pair(item, inputToWire(r, item));
        }
    } else if (mode >= 1 && mode <= NUM_INPUT_ITEMS) {
        c += pair(mode, inputToWire(r, mode));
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
            const auto v = relayToWire(r, item);
            if (!v) return CMD_REFUSED;
            c += pair(item, *v);
        }
    } else if (mode >= 1 && mode <= NUM_RELAY_ITEMS) {
        const auto v = relayToWire(r, mode);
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

int16_t ReadIOState(int n, int16_t& inputState, int16_t& relayState) {
    if (!IsInputNum(n)) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Send(QStringLiteral("GC") + cmd::Num(n) + QStringLiteral("? 1 2"));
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
    const cmd::Exchange e = cmd::Send(QStringLiteral("I") + cmd::Num(n) + QStringLiteral("? 1 2 3 4 5 6"));
    if (e.status != 0) return e.status;
    // A good frame without the statement would blank its name and conditions: nothing is stored.
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    LogicRecord& s = statements[n];
    QString r = e.reply;
    GetFirstWord(r, r, kComma);  // "1"
    s.Name = r.left(16);
    s.IfTerms.fill(0);
    GetFirstWord(r, r, kComma);  // the rest of the name field and "2"
    int k = 1;
    const auto storeTerm = [&](const QString& t) {
        if (k <= NUM_IFTERMS) {
            if (const auto v = cmd::Lead32(t)) s.IfTerms[k] = *v;
        }
        ++k;
    };
    for (int guard = 0; r.contains(kColon) && guard <= e.reply.size(); ++guard) storeTerm(GetFirstWord(r, r, kColon));
    storeTerm(GetFirstWord(r, r, kBlank));
    GetFirstWord(r, r, kComma);  // "3"
    if (const auto v = cmd::Lead32(GetFirstWord(r, r, kBlank))) s.Then = *v;
    GetFirstWord(r, r, kComma);  // "4"
    GetFirstWord(r, r, kBlank);
    GetFirstWord(r, r, kComma);  // "5"
    GetFirstWord(r, r, kBlank);
    GetFirstWord(r, r, kComma);  // "6"
    if (const auto v = cmd::Int16(GetDelimitedWord(r, 1, kComma))) s.Defined = *v;
    return 0;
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
