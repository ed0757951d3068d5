#include "params/DbTables.h"

#include "params/DbAccess.h"
#include "params/ParamColumns.h"
#include "params/Model.h"
#include "support/Faults.h"
#include "support/MainWindowHooks.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <cmath>
#include <functional>

namespace {
struct ItemLabel {
    const char* kind = nullptr;  // nullptr: no item yet
    int n = 0;
    int m = 0;
    bool hasM = false;
};
ItemLabel g_item;
}  // namespace

QString DbItemLabel() {
    if (!g_item.kind) return QString();
    QString t = QString::fromLatin1(g_item.kind);
    if (g_item.n != INT32_MIN) t += QString::number(g_item.n);
    if (g_item.hasM) t += QStringLiteral(" Layer ") + QString::number(g_item.m);
    return t;
}
void ClearDbItemLabel() { g_item = ItemLabel{}; }
void SetDbItemLabel(const char* kind, int n) { g_item = ItemLabel{kind, n, 0, false}; }
void SetDbItemLabel(const char* kind, int n, int m) { g_item = ItemLabel{kind, n, m, true}; }
void SetDbItemLabelText(const char* text) { g_item = ItemLabel{text, INT32_MIN, 0, false}; }

void DbLetEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

namespace {

// ---- Stored values as record members -------------------------------------------------------

[[noreturn]] void valueFault(int32_t number, const QString& column) {
    RaiseFault(number, ErrorText(number) + QStringLiteral(" (field '%1')").arg(column));
}

// A stored value as a number before any rounding: a column without a value or a text that is
// not a number cannot be read as one.
double storedNumber(const QVariant& v, const QString& column) {
    if (!v.isValid() || v.isNull()) valueFault(94, column);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return static_cast<double>(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        const auto d = StrictDouble(v.toString());
        if (!d) valueFault(errTypeMismatch, column);
        return *d;
    }
    default:
        valueFault(errTypeMismatch, column);
    }
}

struct Row {
    DbRecordset& rs;

    QVariant raw(const QString& c) const { return rs.field(c); }
    double number(const QString& c) const { return storedNumber(rs.field(c), c); }
    int16_t integer(const QString& c) const {
        const auto r = RoundToInt16(number(c));
        if (!r) valueFault(errOverflow, c);
        return *r;
    }
    int32_t lng(const QString& c) const {
        const auto r = RoundToInt32(number(c));
        if (!r) valueFault(errOverflow, c);
        return *r;
    }
    double dbl(const QString& c) const {
        const double d = number(c);
        if (!std::isfinite(d)) valueFault(errOverflow, c);
        return d;
    }
    QString text(const QString& c) const {
        const QVariant v = rs.field(c);
        if (!v.isValid() || v.isNull()) valueFault(94, c);
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
            return NumberText(v.toDouble());
        case QMetaType::QByteArray:
            valueFault(errTypeMismatch, c);
        default:
            return v.toString();
        }
    }
    // A yes/no switch: a column without a value counts as no.
    bool yesNo(const QString& c) const {
        const QVariant v = rs.field(c);
        if (!v.isValid() || v.isNull()) return false;
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        }
        return storedNumber(v, c) != 0.0;
    }

    void set(const QString& c, const QVariant& v) { rs.setField(c, v); }
};

// Lists of sensors and sources: blanks around removed.
QString trimBlanks(const QString& stored) {
    int b = 0;
    int e = static_cast<int>(stored.size());
    while (b < e && stored[b] == QLatin1Char(' ')) ++b;
    while (e > b && stored[e - 1] == QLatin1Char(' ')) --e;
    return stored.mid(b, e - b);
}

// Names of statements, inputs and relays: blanks around removed, blanks inside turned into "_".
QString underscoreName(const QString& stored) {
    return ReplaceChars(trimBlanks(stored), QStringLiteral(" "), QStringLiteral("_"));
}

const QString kComma = QStringLiteral(",");

// ---- One record through its description ------------------------------------------------------

// The stored columns of the row into the record, in the description's order.
template <class Rec>
void readRecord(Row r, const RecordTable<Rec>& table, Rec& rec) {
    bool hz = false;
    bool hzDecided = false;
    for (const ParamColumn<Rec>& c : table.columns) {
        if (!c.loaded()) continue;
        const MemberRef m = c.ref(rec);
        const QString& name = c.column;
        switch (c.kind) {
        case ColumnKind::Integer:
            m.setNumber(c.load == LoadRule::BelowOneIsOne && r.number(name) < 1 ? 1 : r.integer(name));
            break;
        case ColumnKind::Long:
            m.setNumber(r.lng(name));
            break;
        case ColumnKind::Double:
            if (c.load == LoadRule::ZeroIs25 && r.number(name) == 0) {
                m.setNumber(25.0);
            } else if (c.load == LoadRule::MegaHertz) {
                // Files that hold MHz have a minimum below 10; the program itself stores Hz. The
                // first frequency column (the minimum) decides for both.
                if (!hzDecided) {
                    hz = !(r.number(name) < 10);
                    hzDecided = true;
                }
                m.setNumber(hz ? r.dbl(name) / 1000000.0 : r.dbl(name));
            } else {
                m.setNumber(r.dbl(name));
            }
            break;
        case ColumnKind::YesNo:
            m.setNumber(r.yesNo(name) ? 1.0 : 0.0);
            break;
        case ColumnKind::Name: {
            const QString t = r.text(name);
            m.setText(c.load == LoadRule::Underscores ? underscoreName(t) : StripChars(t, kComma));
            break;
        }
        case ColumnKind::Text:
            m.setText(trimBlanks(r.text(name)));
            break;
        }
    }
}

// The record into every stored column of the row, in the description's order.
template <class Rec>
void writeRecord(Row r, const RecordTable<Rec>& table, const Rec& record) {
    Rec& rec = const_cast<Rec&>(record);  // the references are only read here
    for (const ParamColumn<Rec>& c : table.columns) {
        if (!c.stored()) continue;
        const MemberRef m = c.ref(rec);
        const QString& name = c.column;
        switch (c.kind) {
        case ColumnKind::Integer:
        case ColumnKind::Long:
            r.set(name, static_cast<int>(m.number()));
            break;
        case ColumnKind::Double:
            r.set(name, c.load == LoadRule::MegaHertz ? m.number() * 1000000.0 : m.number());
            break;
        case ColumnKind::YesNo:
            r.set(name, m.number() != 0);
            break;
        case ColumnKind::Name:
            r.set(name, m.text());
            break;
        case ColumnKind::Text:
            r.set(name, c.zeroListWhen && c.zeroListWhen(rec) ? kZeroIOList : m.text());
            break;
        }
    }
}

// ---- Row lookup through the stored queries ----------------------------------------------------

// The parameter names of the keyed queries.
const QString p_intProcNum = QStringLiteral("intProcNum");
const QString p_intLayrNum = QStringLiteral("intLayrNum");
const QString p_intFilmNum = QStringLiteral("intFilmNum");
const QString p_intMtrlNum = QStringLiteral("intMtrlNum");
const QString p_intLogicNum = QStringLiteral("intLogicNum");
const QString p_intSensorNum = QStringLiteral("intSensorNum");
const QString p_intSourceNum = QStringLiteral("intSourceNum");
const QString p_intInputNum = QStringLiteral("intInputNum");
const QString p_intRelayNum = QStringLiteral("intRelayNum");

// Sets the query's parameter to the key, gives the data control a recordset when it has none
// and runs the query again on it.
// The load reads every row it finds, so its lookups take the values in the same step.
enum class Values { Later, Now };
DbRecordset& lookupRow(int k, const QString& parameter, int key, Values values = Values::Later) {
    auto q = QueryRef(k);
    if (!q) RaiseFault(errObjectNotSet);
    if (!parameter.isEmpty()) q->setParameter(parameter, static_cast<int16_t>(key));
    DataControl& c = DataControlFor(k);
    if (!c.Recordset) {
        c.Recordset = q->openRecordset();
        return *c.Recordset;
    }
    if (values == Values::Now)
        c.Recordset->requeryWithValues(*q);
    else
        c.Recordset->requery(*q);
    return *c.Recordset;
}

// Adds a row with the given columns, stores it and runs the query again.
void addRow(DbRecordset& rs, int k, std::initializer_list<std::pair<const char*, QVariant>> columns) {
    rs.addNew();
    for (const auto& [name, value] : columns) rs.setField(QString::fromLatin1(name), value);
    rs.update();
    rs.requery(*QueryRef(k));
}

QString num(int n) { return QString::number(n); }

void progress(const QString& label1, const QString& label2, int value) {
    ProgressWindow& w = Splash();
    w.setLabel1(label1);
    w.setLabel2(label2);
    w.setValue(value);
}

}  // namespace

// ---- Processes and layers --------------------------------------------------------------------

// The walk takes Number_Act_Layers steps at most, following the links of each slot as it is
// reached (the load reads them just before); it stops at a link outside the pool and at a slot the
// chain has already visited, so a damaged count or a looped chain costs no more than the pool.
// What stopped it is told when the file has been read (ParamChecks).
void LoadProcessTable() {
    const RecordTable<ProcessRecord>& processes = ProcessColumns();
    const RecordTable<LayerRecord>& layers = LayerColumns();
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        SetDbItemLabel("Process ", n);
        DbRecordset& rs = lookupRow(qryProcess, p_intProcNum, n, Values::Now);
        if (rs.recordCount() == 0) addRow(rs, qryProcess, {{"Process_Number", n}, {"First_Layer", -1}});
        ProcessRecord& p = ProcessList[n];
        readRecord(Row{rs}, processes, p);

        LayerChainCursor walk(p.First_Layer, p.Number_Act_Layers);
        ChainStep step;
        while (walk.next(step)) {
            const int m = step.slot;
            SetDbItemLabel("Process ", n, m);
            DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, m, Values::Now);
            if (ls.recordCount() == 0) addRow(ls, qryLayer, {{"Layer_Number", m}});
            LayerRecord& l = LayerPool[m];
            l.Free = 0;
            readRecord(Row{ls}, layers, l);
        }

        progress(QStringLiteral("Reading Process ") + num(n) + QLatin1Char(':'), p.Name.str(), n * 40 / 99);
        DbLetEventsRun();
    }
}

void LoadLayerRows() {
    for (int n = 1; n <= NUM_LAYERS; ++n) {
        SetDbItemLabel("Layer ", n);
        DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, n);
        if (ls.recordCount() == 0) addRow(ls, qryLayer, {{"Layer_Number", n}});
    }
}

// The save walks the chains as the load does: a chain the load could not follow to its count is
// saved as far as it goes, with the process's own counts, so the file says what memory holds.
void SaveProcessTable() {
    const RecordTable<ProcessRecord>& processes = ProcessColumns();
    const RecordTable<LayerRecord>& layers = LayerColumns();
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        SetDbItemLabel("Process ", n);
        const ProcessRecord& p = ProcessList[n];
        DbRecordset& rs = lookupRow(qryProcess, p_intProcNum, n);
        rs.edit();
        writeRecord(Row{rs}, processes, p);
        rs.update();

        LayerChainCursor walk(p.First_Layer, p.Number_Act_Layers);
        ChainStep step;
        while (walk.next(step)) {
            const int m = step.slot;
            SetDbItemLabel("Process ", n, m);
            DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, m);
            ls.edit();
            writeRecord(Row{ls}, layers, LayerPool[m]);
            ls.update();
        }

        progress(QStringLiteral("Saving Process ") + num(n) + QLatin1Char(':'), p.Name.str(), n * 40 / 99);
        DbLetEventsRun();
    }
}

// ---- Films and materials ---------------------------------------------------------------------

void LoadFilmTable() {
    const RecordTable<FilmRecord>& films = FilmColumns();
    for (int n = 1; n <= NUM_FILMS; ++n) {
        SetDbItemLabel("Film ", n);
        DbRecordset& rs = lookupRow(qryFilm, p_intFilmNum, n, Values::Now);
        if (rs.recordCount() == 0)
            addRow(rs, qryFilm, {{"Film_Number", n}, {"Film_Name", QStringLiteral("Film ") + num(n)}});
        FilmRecord& f = FilmList[n];
        readRecord(Row{rs}, films, f);
        progress(QStringLiteral("Reading Film ") + num(n) + QLatin1Char(':'), f.Name.str(), 40 + n * 20 / 50);
        DbLetEventsRun();
    }
}

void LoadMaterialTable() {
    const RecordTable<MaterialRecord>& materials = MaterialColumns();
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        SetDbItemLabel("Material ", n);
        DbRecordset& rs = lookupRow(qryMaterial, p_intMtrlNum, n, Values::Now);
        if (rs.recordCount() == 0) addRow(rs, qryMaterial, {{"MatNum", n}});
        MaterialRecord& m = MaterialList[n];
        readRecord(Row{rs}, materials, m);
        progress(QStringLiteral("Reading Material ") + num(n) + QLatin1Char(':'), m.Name.str(), 60 + n * 20 / 100);
        DbLetEventsRun();
    }
}

void SaveFilmTable() {
    const RecordTable<FilmRecord>& films = FilmColumns();
    for (int n = 1; n <= NUM_FILMS; ++n) {
        SetDbItemLabel("Film ", n);
        const FilmRecord& f = FilmList[n];
        DbRecordset& rs = lookupRow(qryFilm, p_intFilmNum, n);
        rs.edit();
        writeRecord(Row{rs}, films, f);
        rs.update();
        progress(QStringLiteral("Saving Film ") + num(n) + QLatin1Char(':'), f.Name.str(), 40 + n * 20 / 50);
        DbLetEventsRun();
    }
}

void SaveMaterialTable() {
    const RecordTable<MaterialRecord>& materials = MaterialColumns();
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        SetDbItemLabel("Material ", n);
        const MaterialRecord& m = MaterialList[n];
        DbRecordset& rs = lookupRow(qryMaterial, p_intMtrlNum, n);
        rs.edit();
        writeRecord(Row{rs}, materials, m);
        rs.update();
        progress(QStringLiteral("Saving Material ") + num(n) + QLatin1Char(':'), m.Name.str(), 60 + n * 20 / 100);
        DbLetEventsRun();
    }
}

// ---- System and logic ------------------------------------------------------------------------

void LoadSystemTable() {
    SetDbItemLabelText("System");
    DbRecordset& rs = lookupRow(qrySystem, QString(), 0);
    if (rs.recordCount() == 0) addRow(rs, qrySystem, {});
    readRecord(Row{rs}, SystemColumns(), SystemParams);
}

void SaveSystemTable() {
    SetDbItemLabelText("System");
    DbRecordset& rs = lookupRow(qrySystem, QString(), 0);
    rs.edit();
    writeRecord(Row{rs}, SystemColumns(), SystemParams);
    rs.update();
}

namespace {

// Keyed tables whose records are read and written whole through their description: statements,
// sensors, sources, inputs and relays.
template <class Rec, size_t N>
void loadKeyed(const RecordTable<Rec>& table, int query, const QString& parameter, std::array<Rec, N>& records,
               const std::function<void(DbRecordset&, int)>& addMissing) {
    for (int n = 1; n <= table.count; ++n) {
        SetDbItemLabel(table.label, n);
        DbRecordset& rs = lookupRow(query, parameter, n, Values::Now);
        if (rs.recordCount() == 0) {
            addMissing(rs, n);
            rs.requery(*QueryRef(query));
        }
        readRecord(Row{rs}, table, records[static_cast<size_t>(n)]);
    }
}

template <class Rec, size_t N>
void saveKeyed(const RecordTable<Rec>& table, int query, const QString& parameter, const std::array<Rec, N>& records) {
    for (int n = 1; n <= table.count; ++n) {
        SetDbItemLabel(table.label, n);
        DbRecordset& rs = lookupRow(query, parameter, n);
        rs.edit();
        writeRecord(Row{rs}, table, records[static_cast<size_t>(n)]);
        rs.update();
    }
}

// A created row: the key and the columns given.
std::function<void(DbRecordset&, int)> created(const char* nameColumn = nullptr, const char* namePrefix = nullptr) {
    return [=](DbRecordset& rs, int n) {
        rs.addNew();
        rs.setField(QStringLiteral("Number"), n);
        if (nameColumn) rs.setField(QString::fromLatin1(nameColumn), QString::fromLatin1(namePrefix) + num(n));
        rs.update();
    };
}

}  // namespace

void LoadLogicTable() {
    // A created statement is named "<Empty>" and has no condition and no action; Defined keeps
    // the column's default.
    loadKeyed(LogicColumns(), qryLogic, p_intLogicNum, LogicList, [](DbRecordset& rs, int n) {
        rs.addNew();
        rs.setField(QStringLiteral("Number"), n);
        rs.setField(QStringLiteral("Name"), QStringLiteral("<Empty>"));
        for (const ParamColumn<LogicRecord>& c : LogicColumns().columns)
            if (c.kind == ColumnKind::Long) rs.setField(c.column, 0);
        rs.update();
    });
}

void SaveLogicTable() { saveKeyed(LogicColumns(), qryLogic, p_intLogicNum, LogicList); }

// ---- Sensors, sources, inputs and relays -------------------------------------------------------

void LoadSensorTable() { loadKeyed(SensorColumns(), qrySensors, p_intSensorNum, SensorList, created()); }
void LoadSourceTable() { loadKeyed(SourceColumns(), qrySources, p_intSourceNum, SourceList, created()); }
void LoadInputTable() { loadKeyed(InputColumns(), qryInputsV9, p_intInputNum, InputList, created("Name", "Input ")); }
void LoadRelayTable() { loadKeyed(RelayColumns(), qryRelaysV9, p_intRelayNum, RelayList, created("Name", "Relay ")); }

void SaveSensorTable() { saveKeyed(SensorColumns(), qrySensors, p_intSensorNum, SensorList); }
void SaveSourceTable() { saveKeyed(SourceColumns(), qrySources, p_intSourceNum, SourceList); }
void SaveInputTable() { saveKeyed(InputColumns(), qryInputsV9, p_intInputNum, InputList); }
void SaveRelayTable() { saveKeyed(RelayColumns(), qryRelaysV9, p_intRelayNum, RelayList); }
