#include "link/CmdSystem.h"

#include "link/CmdCommon.h"
#include "params/ParamColumns.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

namespace {

// The system items, and the items of a sensor or source, are the wire items of the catalogue's
// rows; the block's set is every item the catalogue says the transfers carry.
const ParamColumn<SystemBlock>* systemRow(int item) { return SystemColumns().wireRow(item); }

const std::vector<int>& systemSet() {
    static const std::vector<int> set = [] {
        std::vector<int> items;
        for (int k = 1; k <= NUM_SYSTEM_ITEMS; ++k)
            if (const auto* c = systemRow(k); c && c->wire.carried) items.push_back(k);
        return items;
    }();
    return set;
}

const QString kBlank = QStringLiteral(" ");
const QString kComma = QStringLiteral(",");

// ---- sensors and sources share their items; item 1 differs ----

const RecordTable<SensorRecord>& channelTable(const SensorRecord&) { return SensorColumns(); }
const RecordTable<SourceRecord>& channelTable(const SourceRecord&) { return SourceColumns(); }

// nullopt for a value without a wire text (not a number, infinite).
template <typename Rec>
std::optional<QString> channelToWire(const Rec& r, int item) {
    const auto* c = channelTable(r).wireRow(item);
    return c->wire.text(c->ref(r));
}

// False when the value is a number too wide for its member (the leading-number rule reads
// every other text, one without a number as 0).
template <typename Rec>
bool channelFromWire(Rec& r, int item, QStringView t) {
    const auto* c = channelTable(r).wireRow(item);
    return c->wire.store(c->ref(r), t);
}

// Cuts "item,value item,value ..." pair by pair. An item number outside 1..9 takes nothing
// more: its value then joins the next item number, as the instrument's own parser does. False
// (and the item noted) at a number too wide for its member.
template <typename Rec>
bool parseChannelReply(Rec& r, const QString& reply) {
    QString rest = reply;
    for (int guard = 0; !rest.isEmpty() && guard <= reply.size(); ++guard) {
        const auto item = cmd::Lead32(GetFirstWord(rest, rest, kComma));
        if (!item || *item < 1 || *item > NUM_CHANNEL_ITEMS) continue;
        const QString value = GetFirstWord(rest, rest, kBlank);
        if (!channelFromWire(r, *item, value)) {
            cmd::NoteTooWide(*item, value);
            return false;
        }
    }
    return true;
}

template <typename Table>
int16_t readChannel(const char* letters, int n, int item, Table& table) {
    if (n < 1 || n > 4 || item < 0 || item > NUM_CHANNEL_ITEMS) return CMD_REFUSED;
    QString q = QLatin1String(letters) + cmd::Num(n) + QLatin1Char('?');
    if (item == 0) {
        for (int k = 1; k <= NUM_CHANNEL_ITEMS; ++k) q += kBlank + cmd::Num(k);
    } else {
        q += kBlank + cmd::Num(item);
    }
    const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    auto record = table[n];
    if (!parseChannelReply(record, e.reply)) return CMD_TOO_WIDE;
    table[n] = record;
    return 0;
}

template <typename Table>
int16_t writeChannel(const char* letters, int n, int item, const Table& table) {
    if (n < 1 || n > 4 || item < 0 || item > NUM_CHANNEL_ITEMS) return CMD_REFUSED;
    QString c = QLatin1String(letters) + cmd::Num(n);
    const int first = item == 0 ? 1 : item, last = item == 0 ? NUM_CHANNEL_ITEMS : item;
    for (int k = first; k <= last; ++k) {
        const auto v = channelToWire(table[n], k);
        if (!v) return CMD_REFUSED;
        c += kBlank + cmd::Num(k) + kComma + *v;
    }
    return cmd::Send(c).status;
}

// The list query answers "1," or "2," and the list.
template <typename Table>
int16_t readList(const char* letters, int n, int item, Table& table) {
    if (n < 1 || n > 4) return CMD_REFUSED;
    const cmd::Exchange e = cmd::Query(QLatin1String(letters) + cmd::Num(n) + QStringLiteral("? ") + cmd::Num(item), ReplyShape::Query);
    if (e.status != 0) return e.status;
    // A good frame without data carries no list: the one in use is kept.
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    const QString list = e.reply.size() < 2 ? QString() : e.reply.mid(2);
    if (item == 1) table[n].UseInputs = list;
    else table[n].UseRelays = list;
    return 0;
}

template <typename Table>
int16_t writeList(const char* letters, int n, int item, const Table& table) {
    if (n < 1 || n > 4) return CMD_REFUSED;
    const QString& stored = item == 1 ? table[n].UseInputs : table[n].UseRelays;
    // A list shorter than a complete one goes out as all zeros; the record keeps its text.
    const QString& list = stored.size() > 30 ? stored : kEmptyIOList;
    return cmd::Send(QLatin1String(letters) + cmd::Num(n) + kBlank + cmd::Num(item) + kComma + list).status;
}

}  // namespace

std::optional<int32_t> SystemParamToWire(const SystemBlock& sys, int item) {
    const ParamColumn<SystemBlock>* c = systemRow(item);
    if (!c || item > NUM_SYSTEM_ITEMS) return std::nullopt;
    return c->wire.number(c->ref(sys));
}

namespace {

// Stores one item's wire text into sys; false when the text is not a number or too wide for its
// member (the member is then unchanged).
bool systemFromWire(SystemBlock& sys, int item, QStringView text) {
    const ParamColumn<SystemBlock>* c = systemRow(item);
    return c && c->wire.store(c->ref(sys), text);
}

}  // namespace

void SetSystemParam(int item, const QString& text) {
    if (item < 1 || item > NUM_SYSTEM_ITEMS) return;
    systemFromWire(SystemParams, item, text);
}

int32_t GetSystemParam(int item) { return SystemParamToWire(SystemParams, item).value_or(0); }

int16_t ReadSystem(int item) {
    if (item < 0 || item > 19) return CMD_REFUSED;
    QString q = QStringLiteral("B? ");
    if (item == 0) {
        for (int k : systemSet()) q += kBlank + cmd::Num(k);
    } else {
        q += kBlank + cmd::Num(item);
    }
    const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // The block is read into a copy and stored whole: a number too wide for its member fails the
    // read and stores nothing; a value text that is no number leaves its member as it was.
    SystemBlock sys = SystemParams;
    const auto take = [&sys](int k, QStringView value) {
        if (k < 1 || k > NUM_SYSTEM_ITEMS || systemFromWire(sys, k, value) || !cmd::IsNumberText(value)) return true;
        cmd::NoteTooWide(k, value);
        return false;
    };
    if (item != 0) {
        // The requested item counts, not the number in the reply.
        if (!take(item, GetDelimitedWord(e.reply, 2, kComma))) return CMD_TOO_WIDE;
    } else {
        bool fits = true;
        cmd::ForEachPair(e.reply, [&](QStringView number, QStringView value) {
            const auto k = cmd::Int16(number);
            if (fits && k) fits = take(*k, value);
        });
        if (!fits) return CMD_TOO_WIDE;
    }
    SystemParams = sys;
    return 0;
}

int16_t WriteSystem(int item) {
    if (item < 0 || item > 19) return CMD_REFUSED;
    QString c = QStringLiteral("B");
    const auto add = [&](int k) {
        const auto v = SystemParamToWire(SystemParams, k);
        if (!v) return false;
        c += kBlank + cmd::Num(k) + kComma + cmd::Num(*v);
        return true;
    };
    if (item == 0) {
        for (int k : systemSet())
            if (!add(k)) return CMD_REFUSED;
    } else if (!add(item)) {
        return CMD_REFUSED;
    }
    return cmd::Send(c).status;
}

int16_t ReadSensor(int n, int item, SensorTable& sensors) { return readChannel("HA", n, item, sensors); }
int16_t WriteSensor(int n, int item, const SensorTable& sensors) { return writeChannel("HA", n, item, sensors); }
int16_t ReadSource(int n, int item, SourceTable& sources) { return readChannel("HB", n, item, sources); }
int16_t WriteSource(int n, int item, const SourceTable& sources) { return writeChannel("HB", n, item, sources); }

int16_t ReadSensorInputs(int n, SensorTable& sensors) { return readList("HE", n, 1, sensors); }
int16_t ReadSensorRelays(int n, SensorTable& sensors) { return readList("HE", n, 2, sensors); }
int16_t WriteSensorInputs(int n, const SensorTable& sensors) { return writeList("HE", n, 1, sensors); }
int16_t WriteSensorRelays(int n, const SensorTable& sensors) { return writeList("HE", n, 2, sensors); }
int16_t ReadSourceInputs(int n, SourceTable& sources) { return readList("HF", n, 1, sources); }
int16_t ReadSourceRelays(int n, SourceTable& sources) { return readList("HF", n, 2, sources); }
int16_t WriteSourceInputs(int n, const SourceTable& sources) { return writeList("HF", n, 1, sources); }
int16_t WriteSourceRelays(int n, const SourceTable& sources) { return writeList("HF", n, 2, sources); }
