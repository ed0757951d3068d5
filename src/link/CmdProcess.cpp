#include "link/CmdProcess.h"

#include "link/CmdCommon.h"
#include "params/ParamColumns.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QStringList>

namespace {

// The layer's parameters and the process's items are the wire items of the catalogue's rows.
const ParamColumn<LayerRecord>* layerRow(int param) { return LayerColumns().wireRow(param); }

QString processQuery(int n, int item) { return QStringLiteral("C%1? %2").arg(n).arg(item); }

// Item 1..4 text of a write; nullopt for an item outside 1..4.
std::optional<QString> processWrite(int n, int item) {
    const ParamColumn<ProcessRecord>* c = ProcessColumns().wireRow(item);
    if (!c) return std::nullopt;
    const auto v = c->wire.text(c->ref(ProcessList[n]));
    if (!v) return std::nullopt;
    return QStringLiteral("C") + cmd::Num(n) + QLatin1Char(' ') + cmd::Num(item) + QLatin1Char(',') + *v;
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
    const ParamColumn<LayerRecord>* c = layerRow(param);
    if (!c) return std::nullopt;
    return c->wire.number(c->ref(layer));
}

bool LayerParamFromWire(LayerRecord& layer, int param, QStringView text) {
    const ParamColumn<LayerRecord>* c = layerRow(param);
    return c && c->wire.store(c->ref(layer), text);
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
        p.Name = TrimBlanks(e.data);
        return 0;
    }
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    const ParamColumn<ProcessRecord>* c = ProcessColumns().wireRow(item);
    if (!c->wire.store(c->ref(p), e.reply)) {
        cmd::NoteTooWide(item, e.reply);
        return CMD_TOO_WIDE;
    }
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
    // "? 1 2 ... 35" asks for the whole slot: the same words for every layer of a transfer.
    static const QString allItems = [] {
        QString t = QStringLiteral("?");
        for (int p = 1; p <= NUM_LAYER_WIRE_PARAMS; ++p) {
            t += QLatin1Char(' ');
            cmd::AppendNum(t, p);
        }
        return t;
    }();
    QString q = QStringLiteral("D");
    q.reserve(4 + allItems.size());
    cmd::AppendNum(q, n);
    if (param == 0) {
        q += allItems;
    } else {
        q += QStringLiteral("? ");
        cmd::AppendNum(q, param);
    }
    const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
    if (e.status != 0) return e.status;
    if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
    // The slot is read into a copy and stored whole. A value text that is no number leaves its
    // member as it was; a number too wide for its member fails the read and stores nothing.
    LayerRecord layer = LayerPool[n];
    const auto take = [&layer](long long p, QStringView value) {
        if (p < 1 || p > NUM_LAYER_PARAMS) return true;
        if (LayerParamFromWire(layer, static_cast<int>(p), value) || !cmd::IsNumberText(value)) return true;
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
            const auto number = cmd::Lead16(item);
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
