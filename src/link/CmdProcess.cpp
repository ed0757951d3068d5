#include "link/CmdProcess.h"

#include "link/CmdCommon.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QStringList>

namespace {

enum class ToWire { Value, R16, R32, T32, DevText };
enum class FromWire { Int, IntReal, Real };

struct LayerRow {
    int16_t LayerRecord::*i = nullptr;  // Integer member
    double LayerRecord::*d = nullptr;   // Double member
    ToWire to;
    double toScale;
    FromWire from;
    double fromScale;
};

constexpr LayerRow intRow(int16_t LayerRecord::*m) { return {m, nullptr, ToWire::Value, 1, FromWire::Int, 1}; }
constexpr LayerRow dblRow(double LayerRecord::*m, ToWire to, double toScale, FromWire from, double fromScale) {
    return {nullptr, m, to, toScale, from, fromScale};
}

using L = LayerRecord;
// Row p-1 is parameter p. The scale constants are those the instrument's format uses: the
// product of the wire number and 0.1 is stored as it comes out, not rounded to tenths.
const LayerRow kLayerRows[NUM_LAYER_PARAMS] = {
    dblRow(&L::Rate, ToWire::R16, 10, FromWire::Real, 0.1),                // 1
    dblRow(&L::Final_Thick, ToWire::R32, 1000, FromWire::Real, 0.001),     // 2
    dblRow(&L::Time_Setpoint, ToWire::T32, 1, FromWire::IntReal, 1),       // 3
    dblRow(&L::Thick_Limit, ToWire::R32, 1000, FromWire::Real, 0.001),     // 4
    intRow(&L::Start_Mode),                                                // 5
    intRow(&L::Output_Number),                                             // 6
    dblRow(&L::Max_Power1, ToWire::R16, 10, FromWire::Real, 0.1),          // 7
    dblRow(&L::Slew_Rate1, ToWire::R16, 10, FromWire::Real, 0.1),          // 8
    intRow(&L::Sensor1),                                                   // 9
    intRow(&L::Sensor2),                                                   // 10
    intRow(&L::Sensor3),                                                   // 11
    intRow(&L::Sensor4),                                                   // 12
    dblRow(&L::Ramp1_Enabled, ToWire::R16, 1, FromWire::Real, 1),          // 13
    dblRow(&L::Ramp1_Start, ToWire::R32, 1000, FromWire::Real, 0.001),     // 14
    dblRow(&L::Ramp1_Rate, ToWire::R16, 10, FromWire::Real, 0.1),          // 15
    dblRow(&L::Ramp1_Time, ToWire::R32, 1, FromWire::IntReal, 1),          // 16
    dblRow(&L::Ramp2_Enabled, ToWire::R16, 1, FromWire::Real, 1),          // 17
    dblRow(&L::Ramp2_Start, ToWire::R32, 1000, FromWire::Real, 0.001),     // 18
    dblRow(&L::Ramp2_Rate, ToWire::R16, 10, FromWire::Real, 0.1),          // 19
    dblRow(&L::Ramp2_Time, ToWire::R32, 1, FromWire::Real, 1),             // 20
    intRow(&L::Film_Number),                                               // 21
    intRow(&L::Next_Layer),                                                // 22
    intRow(&L::CoDep_Layer),                                               // 23
    intRow(&L::Free),                                                      // 24
    dblRow(&L::Min_Power1, ToWire::T32, 10, FromWire::Real, 0.1),          // 25
    dblRow(&L::Power_Alarm_Time, ToWire::T32, 1, FromWire::Real, 1),       // 26
    dblRow(&L::Rate_Dev_Attn, ToWire::DevText, 10, FromWire::IntReal, 0.1),   // 27
    dblRow(&L::Rate_Dev_Alert, ToWire::DevText, 10, FromWire::IntReal, 0.1),  // 28
    dblRow(&L::Rate_Dev_Alarm, ToWire::DevText, 10, FromWire::IntReal, 0.1),  // 29
    dblRow(&L::Ramp3_Enabled, ToWire::R16, 1, FromWire::Real, 1),          // 30
    dblRow(&L::Ramp3_Start, ToWire::R32, 1000, FromWire::Real, 0.001),     // 31
    dblRow(&L::Ramp3_Rate, ToWire::R16, 10, FromWire::Real, 0.1),          // 32
    dblRow(&L::Ramp3_Time, ToWire::R32, 1, FromWire::Real, 1),             // 33
    dblRow(&L::FS_Rate, ToWire::R16, 10, FromWire::Real, 0.1),             // 34
    dblRow(&L::FS_Thick, ToWire::R32, 10, FromWire::Real, 0.1),            // 35
    dblRow(&L::Ramp4_Enabled, ToWire::R16, 1, FromWire::Real, 1),          // 36
    dblRow(&L::Ramp4_Start, ToWire::R32, 1000, FromWire::Real, 0.001),     // 37
    dblRow(&L::Ramp4_Rate, ToWire::R16, 10, FromWire::Real, 0.1),          // 38
    dblRow(&L::Ramp4_Time, ToWire::R32, 1, FromWire::Real, 1),             // 39
};

// The product is formed only when the row has a scale, so a plain row sends the member itself.
double scaled(double v, double scale) { return scale == 1 ? v : v * scale; }

QString processQuery(int n, int item) { return QStringLiteral("C%1? %2").arg(n).arg(item); }

// Item 1..4 text of a write; nullopt for an item outside 1..4.
std::optional<QString> processWrite(int n, int item) {
    const ProcessRecord& p = ProcessList[n];
    const QString head = QStringLiteral("C") + cmd::Num(n) + QLatin1Char(' ') + cmd::Num(item) + QLatin1Char(',');
    switch (item) {
    case 1: return head + p.Name.str();
    case 2: return head + cmd::Num(p.Number_Layers);
    case 3: return head + cmd::Num(p.First_Layer);
    case 4: return head + cmd::Num(p.Number_Act_Layers);
    default: return std::nullopt;
    }
}

// " p,v" for each parameter of [first, last]; nullopt when a value does not fit.
std::optional<QString> layerPairs(const LayerRecord& l, int first, int last) {
    QString s;
    s.reserve(12 * (last - first + 1));
    for (int p = first; p <= last; ++p) {
        const auto v = LayerParamToWire(l, p);
        if (!v) return std::nullopt;
        cmd::AppendPair(s, p, *v);
    }
    return s;
}

}  // namespace

std::optional<int32_t> LayerParamToWire(const LayerRecord& layer, int param) {
    if (param < 1 || param > NUM_LAYER_PARAMS) return std::nullopt;
    const LayerRow& r = kLayerRows[param - 1];
    if (r.i) return static_cast<int32_t>(layer.*r.i);
    const double v = layer.*r.d;
    switch (r.to) {
    case ToWire::R16: {
        const auto w = cmd::R16(scaled(v, r.toScale));
        if (!w) return std::nullopt;
        return static_cast<int32_t>(*w);
    }
    case ToWire::R32: return cmd::R32(scaled(v, r.toScale));
    case ToWire::T32: return cmd::T32(scaled(v, r.toScale));
    case ToWire::DevText: {
        // The limit goes through its decimal text first, then the product is rounded.
        const auto back = StrictDouble(NumberText(v));
        if (!back) return std::nullopt;
        return cmd::R32(*back * r.toScale);
    }
    case ToWire::Value: break;
    }
    return std::nullopt;
}

bool LayerParamFromWire(LayerRecord& layer, int param, const QString& text) {
    if (param < 1 || param > NUM_LAYER_PARAMS) return false;
    const LayerRow& r = kLayerRows[param - 1];
    if (r.i) {
        const auto v = cmd::Int16(text);
        if (!v) return false;
        layer.*r.i = *v;
        return true;
    }
    if (r.from == FromWire::IntReal) {
        const auto v = cmd::Int16(text);
        if (!v) return false;
        layer.*r.d = scaled(static_cast<double>(*v), r.fromScale);
        return true;
    }
    const auto v = cmd::Real(text);
    if (!v) return false;
    layer.*r.d = scaled(*v, r.fromScale);
    return true;
}

void SetLayerParam(int n, int param, const QString& text) {
    if (!IsLayerNum(n)) return;
    LayerParamFromWire(LayerPool[n], param, text);
}

int32_t GetLayerParam(int n, int param) {
    if (!IsLayerNum(n)) return 0;
    return LayerParamToWire(LayerPool[n], param).value_or(0);
}

int16_t ReadProcess(int n, int item) {
    if (!IsProcessNum(n) || item < 0 || item > 4) return CMD_REFUSED;
    if (item == 0) {
        // A process whose read fails part way keeps what it held: half of it from the instrument
        // and half from before would be neither.
        const ProcessRecord before = ProcessList[n];
        for (int k = 1; k <= 4; ++k) {
            const int16_t s = ReadProcess(n, k);
            if (s != 0) {
                ProcessList[n] = before;
                return s;
            }
        }
        return 0;
    }
    const cmd::Exchange e = cmd::Query(processQuery(n, item), item == 1 ? ReplyShape::Any : ReplyShape::Value);
    if (e.status != 0) return e.status;
    ProcessRecord& p = ProcessList[n];
    // A good frame without the item (no name, no number) stores nothing and fails the read. A
    // name of blanks is the instrument's name all the same: it stores a blank name.
    if (item == 1) {
        if (e.data.isEmpty()) return CMD_NO_FIELD;
        p.Name = e.data.trimmed();
        return 0;
    }
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    const auto v = cmd::Lead16(e.reply);
    if (!v) {
        cmd::NoteTooWide(item, e.reply);
        return CMD_TOO_WIDE;
    }
    if (item == 2) p.Number_Layers = *v;
    else if (item == 3) p.First_Layer = *v;
    else p.Number_Act_Layers = *v;
    return 0;
}

int16_t WriteProcess(int n, int item) {
    if (!IsProcessNum(n) || item < 0 || item > 4) return CMD_REFUSED;
    if (item == 0) {
        for (int k = 1; k <= 4; ++k) {
            const int16_t s = WriteProcess(n, k);
            if (s != 0) return s;
        }
        return 0;
    }
    return cmd::Send(*processWrite(n, item)).status;
}

int16_t ReadLayer(int n, int param) {
    if (!IsLayerNum(n) || param < 0 || param > NUM_LAYER_WIRE_PARAMS) return CMD_REFUSED;
    QString q = QStringLiteral("D");
    q.reserve(4 + 3 * NUM_LAYER_WIRE_PARAMS);
    cmd::AppendNum(q, n);
    q += QLatin1Char('?');
    for (int p = param == 0 ? 1 : param; p <= (param == 0 ? NUM_LAYER_WIRE_PARAMS : param); ++p) {
        q += QLatin1Char(' ');
        cmd::AppendNum(q, p);
    }
    const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // The slot is read into a copy and stored whole. A value text that is no number leaves its
    // member as it was; a number too wide for its member fails the read and stores nothing.
    LayerRecord layer = LayerPool[n];
    const auto take = [&layer](long long p, QStringView value) {
        if (p < 1 || p > NUM_LAYER_PARAMS) return true;
        const QString t = value.toString();
        if (LayerParamFromWire(layer, static_cast<int>(p), t) || !cmd::IsNumberText(t)) return true;
        cmd::NoteTooWide(p, value);
        return false;
    };
    if (param != 0) {
        if (!take(param, GetDelimitedWord(e.reply, 2, QStringLiteral(",")))) return CMD_TOO_WIDE;
    } else {
        // The numbers in the reply decide which members change, whatever their order.
        bool fits = true;
        cmd::ForEachPair(e.reply, [&](QStringView item, QStringView value) {
            if (!fits) return;
            const auto number = cmd::Lead16(item.toString());
            if (number) fits = take(*number, value);
        });
        if (!fits) return CMD_TOO_WIDE;
    }
    LayerPool[n] = layer;
    return 0;
}

int16_t WriteLayer(int n, int param) {
    if (!IsLayerNum(n) || param < 0 || param > NUM_LAYER_WIRE_PARAMS) return CMD_REFUSED;
    const QString head = QStringLiteral("D") + cmd::Num(n) + QLatin1Char(' ');
    if (param != 0) {
        const auto v = LayerParamToWire(LayerPool[n], param);
        if (!v) return CMD_REFUSED;
        return cmd::Send(head + QLatin1Char(' ') + cmd::Num(param) + QLatin1Char(',') + cmd::Num(*v)).status;
    }
    // Both halves are formed before the first is sent, so a value that does not fit leaves the
    // instrument's slot untouched rather than half written.
    const auto first = layerPairs(LayerPool[n], 1, LAYER_FIRST_HALF_LAST);
    const auto second = layerPairs(LayerPool[n], LAYER_FIRST_HALF_LAST + 1, NUM_LAYER_WIRE_PARAMS);
    if (!first || !second) return CMD_REFUSED;
    const int16_t s = cmd::Send(head + *first).status;
    if (s != 0) return s;
    return cmd::Send(head + *second).status;
}
