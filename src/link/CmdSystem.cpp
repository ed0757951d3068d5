#include "link/CmdSystem.h"

#include "link/CmdCommon.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

namespace {

enum class ToWire { Value, R16, T32 };
enum class FromWire { Int, IntScaled, RealScaled };

struct SystemRow {
    int16_t SystemBlock::*i;
    double SystemBlock::*d;
    ToWire to;
    double toScale;
    FromWire from;
    double fromScale;
};

using S = SystemBlock;
constexpr SystemRow sv(int16_t S::*m) { return {m, nullptr, ToWire::Value, 1, FromWire::Int, 1}; }
constexpr SystemRow sd(double S::*m, double toScale, double fromScale) {
    return {nullptr, m, ToWire::R16, toScale, FromWire::IntScaled, fromScale};
}

// Row k-1 is item k.
const SystemRow kSystemRows[NUM_SYSTEM_ITEMS] = {
    sd(&S::Period, 100, 0.01),        // 1, hundredths of a second
    sv(&S::SystemTooling),            // 2
    sv(&S::Xtool1),                   // 3
    sv(&S::Xtool2),                   // 4
    sv(&S::Simulate),                 // 5
    sd(&S::MinFreq, 10, 0.1),         // 6, tenths of a MHz
    sd(&S::MaxFreq, 10, 0.1),         // 7
    sd(&S::PowerScale1, 10, 0.1),     // 8
    sd(&S::PowerScale2, 10, 0.1),     // 9
    sd(&S::PowerScale3, 10, 0.1),     // 10
    sd(&S::PowerScale4, 10, 0.1),     // 11
    sv(&S::Xtool3),                   // 12
    sv(&S::Xtool4),                   // 13
    sv(&S::AlarmSound),               // 14
    sv(&S::AlertSound),               // 15
    sv(&S::AttnSound),                // 16
    sv(&S::DevGraph),                 // 17
    sv(&S::PassEnable),               // 18
    sv(&S::Password),                 // 19
    {nullptr, &S::Alpha, ToWire::T32, 100, FromWire::RealScaled, 0.01},  // 20
};

const int kSystemSet[] = {1, 2, 5, 6, 7, 14, 15, 16, 17, 18, 19};

const QString kBlank = QStringLiteral(" ");
const QString kComma = QStringLiteral(",");

// ---- sensors and sources share their items; item 1 differs ----

std::optional<QString> channelValue(const SensorRecord& r) { return cmd::Num(r.Tooling); }
std::optional<QString> channelValue(const SourceRecord& r) { return cmd::Dec(r.Voltage_Scale * 10); }
bool channelStore(SensorRecord& r, const QString& t) {
    const auto v = cmd::Lead32(t);
    if (!v) return false;
    r.Tooling = *v;
    return true;
}
bool channelStore(SourceRecord& r, const QString& t) {
    const auto v = cmd::LeadReal(t);
    if (!v) return false;
    r.Voltage_Scale = *v / 10;
    return true;
}

template <typename Rec>
int32_t Rec::*channelMember(int item) {
    switch (item) {
    case 2: return &Rec::Num_Positions;
    case 3: return &Rec::Shutter;
    case 5: return &Rec::Control_Type;
    case 6: return &Rec::Drive_Type;
    case 7: return &Rec::Feedback_Type;
    case 8: return &Rec::Indexer_Delay;
    case 9: return &Rec::Current_Position;
    default: return nullptr;
    }
}

// nullopt for a value without a wire text (not a number, infinite).
template <typename Rec>
std::optional<QString> channelToWire(const Rec& r, int item) {
    if (item == 1) return channelValue(r);
    if (item == 4) return cmd::Dec(r.Shutter_Delay * 1000);  // milliseconds
    return cmd::Num(r.*channelMember<Rec>(item));
}

// False when the value is a number too wide for its member (the leading-number rule reads
// every other text, one without a number as 0).
template <typename Rec>
bool channelFromWire(Rec& r, int item, const QString& t) {
    if (item == 1) return channelStore(r, t);
    if (item == 4) {
        const auto v = cmd::LeadReal(t);
        if (!v) return false;
        r.Shutter_Delay = *v / 1000;
        return true;
    }
    const auto v = cmd::Lead32(t);
    if (!v) return false;
    r.*channelMember<Rec>(item) = *v;
    return true;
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
    if (item < 1 || item > NUM_SYSTEM_ITEMS) return std::nullopt;
    const SystemRow& r = kSystemRows[item - 1];
    if (r.i) return static_cast<int32_t>(sys.*r.i);
    if (r.to == ToWire::T32) return cmd::T32(sys.*r.d * r.toScale);
    const auto w = cmd::R16(sys.*r.d * r.toScale);
    if (!w) return std::nullopt;
    return static_cast<int32_t>(*w);
}

namespace {

// Stores one item's wire text into sys; false when the text is not a number or too wide for its
// member (the member is then unchanged).
bool systemFromWire(SystemBlock& sys, int item, const QString& text) {
    const SystemRow& r = kSystemRows[item - 1];
    if (r.from == FromWire::RealScaled) {
        const auto v = cmd::Real(text);
        if (!v) return false;
        sys.*r.d = *v * r.fromScale;
        return true;
    }
    const auto v = cmd::Int16(text);
    if (!v) return false;
    if (r.i) sys.*r.i = *v;
    else sys.*r.d = static_cast<double>(*v) * r.fromScale;
    return true;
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
        for (int k : kSystemSet) q += kBlank + cmd::Num(k);
    } else {
        q += kBlank + cmd::Num(item);
    }
    const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // The block is read into a copy and stored whole: a number too wide for its member fails the
    // read and stores nothing; a value text that is no number leaves its member as it was.
    SystemBlock sys = SystemParams;
    const auto take = [&sys](int k, const QString& value) {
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
            const auto k = cmd::Int16(number.toString());
            if (fits && k) fits = take(*k, value.toString());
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
        for (int k : kSystemSet)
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
