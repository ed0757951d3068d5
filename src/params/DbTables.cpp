#include "params/DbTables.h"

#include "params/DbAccess.h"
#include "params/Model.h"
#include "params/ParamColumns.h"
#include "params/ParamGroups.h"
#include "support/Faults.h"
#include "support/MainWindowHooks.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

QString DbTableRun::itemLabel() const {
    if (!item.kind) return QString();
    QString t = QString::fromLatin1(item.kind);
    if (item.n != INT32_MIN) t += QString::number(item.n);
    if (item.hasM) t += QStringLiteral(" Layer ") + QString::number(item.m);
    return t;
}

void DbLetEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

namespace {

// ---- Stored values as record members -------------------------------------------------------

[[noreturn]] void valueFault(int32_t number, const QString& column) {
    RaiseFault(number, ErrorText(number) + QStringLiteral(" (field '%1')").arg(column));
}

// A stored value as a number before any rounding; none for a column without a value or a text
// that is not a number.
// The engine's values are null exactly when they are invalid (a column without a value), and
// hold a number as a qlonglong or a double.
std::optional<double> numberIn(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
        return static_cast<double>(v.toLongLong());
    case QMetaType::LongLong:
        return static_cast<double>(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::Double:
        return *static_cast<const double*>(v.constData());
    case QMetaType::QString:
        return StrictDouble(v.toString());
    default:
        return std::nullopt;
    }
}

// The same for a value the load reads: a column without a value or a text that is not a number
// cannot be read as one.
double storedNumber(const QVariant& v, const QString& column) {
    const auto n = numberIn(v);
    if (!n) valueFault(v.typeId() == QMetaType::UnknownType ? 94 : errTypeMismatch, column);
    return *n;
}

// One stored value of the row being read, with its column's name for the messages.
struct Cell {
    const QVariant& v;
    const QString& column;

    double number() const { return storedNumber(v, column); }
    int16_t integer() const {
        const auto r = RoundToInt16(number());
        if (!r) valueFault(errOverflow, column);
        return *r;
    }
    int32_t lng() const {
        const auto r = RoundToInt32(number());
        if (!r) valueFault(errOverflow, column);
        return *r;
    }
    double dbl() const {
        const double d = number();
        if (!std::isfinite(d)) valueFault(errOverflow, column);
        return d;
    }
    QString text() const {
        if (!v.isValid() || v.isNull()) valueFault(94, column);
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
            return NumberText(v.toDouble());
        case QMetaType::QByteArray:
            valueFault(errTypeMismatch, column);
        default:
            return v.toString();
        }
    }
    // A yes/no switch: a column without a value counts as no.
    bool yesNo() const {
        // The engine gives a yes/no column's numbers as yes or no.
        if (v.typeId() == QMetaType::Bool) return *static_cast<const bool*>(v.constData());
        if (!v.isValid() || v.isNull()) return false;
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        }
        return storedNumber(v, column) != 0.0;
    }
};

// Where the columns of a record's description stand in the rows of the table being read: found
// when a column is first read from rows of that layout, so a column the file lacks fails where
// the record reaches it, as a lookup by name does. A column older files lack (`ifAny`) gives -1
// when the file has none.
// A record step takes the positions of its table's rows once (`ColumnPositions::of`) and then
// each column's position as it reaches the column.
template <class Rec>
class ColumnPositions {
public:
    static ColumnPositions& of(DbRecordset& rs, const RecordTable<Rec>& table) {
        static ColumnPositions positions;
        if (positions.described_ != &table || positions.layout_ != rs.layout()) {
            positions.described_ = &table;
            positions.layout_ = rs.layout();
            positions.at_.assign(table.columns.size(), kUnknown);
        }
        return positions;
    }
    int at(DbRecordset& rs, size_t i, bool ifAny = false) {
        int& p = at_[i];
        if (p == kUnknown) {
            const QString& name = described_->columns[i].column;
            p = ifAny ? rs.fieldIndexIfAny(name) : rs.fieldIndex(name);
            if (p < 0) p = kAbsent;
        }
        return p == kAbsent ? -1 : p;
    }

private:
    static constexpr int kUnknown = -1, kAbsent = -2;
    const RecordTable<Rec>* described_ = nullptr;
    uint64_t layout_ = 0;
    std::vector<int> at_;
};

// Whether the row's frequencies are stored in Hz, as the program stores them, rather than in the
// MHz of old files, whose minimum lies below 10. The frequencies the instrument holds are tenths
// of a MHz: in Hz 0 or at least 100000 either side of 0, in MHz below 3277. So the row holds MHz
// when its minimum (`first`) lies below 10 either side of 0 and no other frequency of it reaches
// 100000 either side: a file this program saved opens to the values it saved, a minimum of 0 Hz
// among them, and an old file's MHz open as before. A later column that holds no number fails
// when its turn comes.
template <class Rec>
bool storedInHz(DbRecordset& rs, const RecordTable<Rec>& table, double first) {
    if (!(std::abs(first) < 10)) return true;
    for (const ParamColumn<Rec>& c : table.columns) {
        if (c.load != LoadRule::MegaHertz) continue;
        const int at = rs.fieldIndexIfAny(c.column);
        if (at < 0) continue;
        const auto v = numberIn(rs.fieldAt(at));
        if (v && std::abs(*v) >= 100000) return true;
    }
    return false;
}

// Names of statements, inputs and relays: blanks around removed, blanks inside turned into "_".
QString underscoreName(const QString& stored) {
    return ReplaceChars(TrimBlanks(stored), QStringLiteral(" "), QStringLiteral("_"));
}

const QString kComma = QStringLiteral(",");

// ---- One record through its description ------------------------------------------------------

// The stored columns of the row into the record, in the description's order.
template <class Rec>
void readRecord(DbRecordset& rs, const RecordTable<Rec>& table, Rec& rec) {
    bool hz = false;
    bool hzDecided = false;
    ColumnPositions<Rec>& positions = ColumnPositions<Rec>::of(rs, table);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ParamColumn<Rec>& c = table.columns[i];
        if (!c.loaded()) continue;
        const MemberRef m = c.ref(rec);
        // A column older files lack, or a row of such a file poured into this layout: the member
        // keeps what it held, as it did before the file had the column.
        const bool ifAny = c.load == LoadRule::WhenPresent;
        const int at = positions.at(rs, i, ifAny);
        if (at < 0) continue;
        const QVariant& value = rs.fieldAt(at);
        if (ifAny && (!value.isValid() || value.isNull())) continue;
        const Cell r{value, c.column};
        switch (c.kind) {
        case ColumnKind::Integer:
            m.setNumber(c.load == LoadRule::BelowOneIsOne && r.number() < 1 ? 1 : r.integer());
            break;
        case ColumnKind::Long:
            m.setNumber(r.lng());
            break;
        case ColumnKind::Double:
            if (c.load == LoadRule::ZeroIs25 && r.number() == 0) {
                m.setNumber(25.0);
            } else if (c.load == LoadRule::MegaHertz) {
                // The first frequency column decides for both, from both.
                if (!hzDecided) {
                    hz = storedInHz(rs, table, r.number());
                    hzDecided = true;
                }
                m.setNumber(hz ? r.dbl() / 1000000.0 : r.dbl());
            } else {
                m.setNumber(r.dbl());
            }
            break;
        case ColumnKind::YesNo:
            m.setNumber(r.yesNo() ? 1.0 : 0.0);
            break;
        case ColumnKind::Name: {
            const QString t = r.text();
            m.setText(c.load == LoadRule::Underscores ? underscoreName(t) : StripChars(t, kComma));
            break;
        }
        case ColumnKind::Text:
            m.setText(TrimBlanks(r.text()));
            break;
        }
    }
}

// The record into every stored column of the row, in the description's order.
// The columns are found once per layout of the table's rows, as the load finds them.
template <class Rec>
void writeRecord(DbRecordset& r, const RecordTable<Rec>& table, const Rec& record) {
    ColumnPositions<Rec>& positions = ColumnPositions<Rec>::of(r, table);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ParamColumn<Rec>& c = table.columns[i];
        if (!c.stored()) continue;
        const ConstMemberRef m = c.ref(record);
        const int at = positions.at(r, i);
        switch (c.kind) {
        case ColumnKind::Integer:
        case ColumnKind::Long:
            r.setIntAt(at, static_cast<int>(m.number()));
            break;
        case ColumnKind::Double:
            r.setDoubleAt(at, c.load == LoadRule::MegaHertz ? m.number() * 1000000.0 : m.number());
            break;
        case ColumnKind::YesNo:
            r.setBoolAt(at, m.number() != 0);
            break;
        case ColumnKind::Name:
            r.setTextAt(at, m.text());
            break;
        case ColumnKind::Text:
            r.setTextAt(at, c.zeroListWhen && c.zeroListWhen(record) ? kZeroIOList : m.text());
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

// The load reads each keyed table record by record: the rows of all its records are read first,
// in one statement ordered by key, and each record's lookup then takes its rows from there (the
// rows the query finds for that key, as it would find them). Read once per table step, when its
// first record is looked up, so a failure names that record.
void readKeysOnce(DbTableRun& run, int k, const QString& parameter, int count) {
    bool& done = run.keysRead[static_cast<size_t>(k)];
    if (done) return;
    auto q = QueryRef(k);
    if (!q) RaiseFault(errObjectNotSet);
    DataControl& c = DataControlFor(k);
    if (!c.Recordset) c.Recordset = q->openRecordset();
    if (!parameter.isEmpty()) c.Recordset->readKeys(*q, 1, count);
    done = true;
}

// Sets the query's parameter to the key, gives the data control a recordset when it has none
// and runs the query again on it (or takes the rows the load has read for that key).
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
    if (c.Recordset->requeryFromKeysRead(*q)) return *c.Recordset;
    if (values == Values::Now)
        c.Recordset->requeryWithValues(*q);
    else
        c.Recordset->requery(*q);
    return *c.Recordset;
}

QString num(int n) { return QString::number(n); }

void progress(const QString& label1, const QString& label2, int value) {
    ProgressWindow& w = Splash();
    w.setLabel1(label1);
    w.setLabel2(label2);
    w.setValue(value);
}

// ---- How the save reaches its rows -------------------------------------------------------------

using SaveTable = DbTableRun::SaveTable;

SaveTable* saveTableOf(DbTableRun& run, int k, const DbQueryDef& q) {
    SaveTable*& t = run.saveTableOfQuery[static_cast<size_t>(k)];
    if (!t)
        for (SaveTable& s : run.saveTables)
            if (q.table().compare(s.def->name, Qt::CaseInsensitive) == 0) t = &s;
    return t;
}

// The row of record n for the save to set the columns of; the caller stores it with update().
DbRecordset& saveRow(DbTableRun& run, int k, const QString& parameter, int n) {
    auto q = QueryRef(k);
    if (!q) RaiseFault(errObjectNotSet);
    SaveTable* t = saveTableOf(run, k, *q);
    // A row this save has added already (a layer slot that two chains reach) is written again
    // as a row the file holds.
    const bool added = t && n >= 1 && n < static_cast<int>(t->written.size()) && t->written[static_cast<size_t>(n)];
    if (!t || !t->adds || added) {
        DbRecordset& rs = lookupRow(k, parameter, n);
        rs.edit();
        return rs;
    }
    DataControl& c = DataControlFor(k);
    if (!c.Recordset) c.Recordset = q->openRecordset();
    c.Recordset->addNew(n);
    SetTopUpColumns(*c.Recordset, *t->def, n);
    if (n >= 1 && n < static_cast<int>(t->written.size())) t->written[static_cast<size_t>(n)] = true;
    return *c.Recordset;
}

// ---- One record, loaded or saved ---------------------------------------------------------------

enum class Dir { Load, Save };

// Makes the row of record n that a file lacks (the load only): the row is added and stored.
using MakeRow = void (*)(DbRecordset&, int);

template <class Rec>
void recordStep(DbTableRun& run, Dir dir, const RecordTable<Rec>& table, int k, const QString& parameter, int n,
                Rec& rec, MakeRow make) {
    if (dir == Dir::Load) {
        readKeysOnce(run, k, parameter, table.count);
        DbRecordset& rs = lookupRow(k, parameter, n, Values::Now);
        if (rs.recordCount() == 0) {
            make(rs, n);
            rs.requery(*QueryRef(k));
        }
        readRecord(rs, table, rec);
    } else {
        DbRecordset& rs = saveRow(run, k, parameter, n);
        writeRecord(rs, table, rec);
        rs.update();
    }
}

// Where a table's step stands in the progress window: from .. from + span over its records.
struct Progress {
    int from;
    int span;
};

// Records 1..count of a keyed table, each followed by what belongs to it (a process's layers);
// with progress, the window names each record and window events run after it.
template <class Rec, size_t N, class After>
void keyedTable(DbTableRun& run, Dir dir, const RecordTable<Rec>& table, int k, const QString& parameter,
                std::array<Rec, N>& records, MakeRow make, const Progress* shown, After after) {
    run.keysRead[static_cast<size_t>(k)] = false;
    for (int n = 1; n <= table.count; ++n) {
        run.setItem(table.label, n);
        Rec& rec = records[static_cast<size_t>(n)];
        recordStep(run, dir, table, k, parameter, n, rec, make);
        after(n, rec);
        // Only named records are shown (processes, films, materials); the texts are made only
        // for a record that is shown.
        if constexpr (requires { rec.Name.str(); }) {
            if (!shown || !run.progress.due(n, table.count)) continue;
            progress(QLatin1String(dir == Dir::Load ? "Reading " : "Saving ") + QLatin1String(table.label) + num(n) +
                         QLatin1Char(':'),
                     rec.Name.str(), shown->from + n * shown->span / table.count);
            DbLetEventsRun();
        }
    }
}

template <class Rec, size_t N>
void keyedTable(DbTableRun& run, Dir dir, const RecordTable<Rec>& table, int k, const QString& parameter,
                std::array<Rec, N>& records, MakeRow make, const Progress* shown = nullptr) {
    keyedTable(run, dir, table, k, parameter, records, make, shown, [](int, Rec&) {});
}

// The rows the load makes for a file that lacks them: the key and the columns given.
template <const char* Key>
void keyOnly(DbRecordset& rs, int n) {
    rs.addNew();
    rs.setField(QLatin1String(Key), n);
    rs.update();
}
template <const char* Key, const char* NameColumn, const char* Prefix>
void keyAndName(DbRecordset& rs, int n) {
    rs.addNew();
    rs.setField(QLatin1String(Key), n);
    rs.setField(QLatin1String(NameColumn), QLatin1String(Prefix) + num(n));
    rs.update();
}
void noColumns(DbRecordset& rs, int) {
    rs.addNew();
    rs.update();
}
void newProcess(DbRecordset& rs, int n) {
    rs.addNew();
    rs.setField(QStringLiteral("Process_Number"), n);
    rs.setField(QStringLiteral("First_Layer"), -1);
    rs.update();
}
// A created statement is named "<Empty>" and has no condition and no action; Defined keeps the
// column's default.
void newStatement(DbRecordset& rs, int n) {
    rs.addNew();
    rs.setField(QStringLiteral("Number"), n);
    rs.setField(QStringLiteral("Name"), QStringLiteral("<Empty>"));
    for (const ParamColumn<LogicRecord>& c : LogicColumns().columns)
        if (c.kind == ColumnKind::Long) rs.setField(c.column, 0);
    rs.update();
}

constexpr char kLayerNumber[] = "Layer_Number";
constexpr char kFilmNumber[] = "Film_Number";
constexpr char kFilmName[] = "Film_Name";
constexpr char kFilmPrefix[] = "Film ";
constexpr char kMatNum[] = "MatNum";
constexpr char kNumber[] = "Number";
constexpr char kName[] = "Name";
constexpr char kInputPrefix[] = "Input ";
constexpr char kRelayPrefix[] = "Relay ";

// ---- The tables ----------------------------------------------------------------------------

// The walk takes Number_Act_Layers steps at most, following the links of each slot as it is
// reached (the load reads them just before); it stops at a link outside the pool and at a slot
// the chain has already visited, so a damaged count or a looped chain costs no more than the
// pool. What stopped it is told when the file has been read (ParamChecks). The save walks the
// chains as the load does: a chain the load could not follow to its count is saved as far as it
// goes, with the process's own counts, so the file says what memory holds.
// The layer rows the chains of the load find or make are marked (DbTableRun::layerRowKnown): the
// rows of the whole pool are then made sure of only for the slots no chain reached, since the
// load's own transaction keeps the others where they are.
void processTable(DbTableRun& run, Dir dir) {
    static const Progress shown{0, 40};
    const RecordTable<LayerRecord>& layers = LayerColumns();
    run.layerRowKnown.assign(NUM_LAYERS + 1, false);
    run.keysRead[qryLayer] = false;
    keyedTable(run, dir, ProcessColumns(), qryProcess, p_intProcNum, ProcessList, &newProcess, &shown,
               [&](int n, ProcessRecord& p) {
                   LayerChainCursor walk(p.First_Layer, p.Number_Act_Layers);
                   ChainStep step;
                   while (walk.next(step)) {
                       const int m = step.slot;
                       run.setItem("Process ", n, m);
                       LayerRecord& l = LayerPool[static_cast<size_t>(m)];
                       if (dir == Dir::Load) l.Free = 0;
                       recordStep(run, dir, layers, qryLayer, p_intLayrNum, m, l, &keyOnly<kLayerNumber>);
                       run.layerRowKnown[static_cast<size_t>(m)] = true;
                   }
               });
}

void filmTable(DbTableRun& run, Dir dir) {
    static const Progress shown{40, 20};
    keyedTable(run, dir, FilmColumns(), qryFilm, p_intFilmNum, FilmList,
               &keyAndName<kFilmNumber, kFilmName, kFilmPrefix>, &shown);
}

void materialTable(DbTableRun& run, Dir dir) {
    static const Progress shown{60, 20};
    keyedTable(run, dir, MaterialColumns(), qryMaterial, p_intMtrlNum, MaterialList, &keyOnly<kMatNum>, &shown);
}

void systemTable(DbTableRun& run, Dir dir) {
    run.setItemText("System");
    recordStep(run, dir, SystemColumns(), qrySystem, QString(), 1, SystemParams, &noColumns);
}

// The progress window shows a record at most this often (ten times a second), besides the first
// and the last record of its table, as the batch transfers show their items: a repaint for every
// record would cost the load and the save more than the records themselves, and the eye cannot
// follow faster. Window events run with each record shown, so the window repaints and the
// program answers at least as often.
constexpr int64_t kProgressStepMs = 100;

std::function<int64_t()>& progressClock() {
    static std::function<int64_t()> now;
    return now;
}

}  // namespace

bool DbTableRun::ProgressThrottle::due(int n, int count) {
    if (!now && !steady.isValid()) steady.start();
    const int64_t t = now ? now() : steady.elapsed();
    if (n != 1 && n != count && shownAt >= 0 && t - shownAt < kProgressStepMs) return false;
    shownAt = t;
    return true;
}

DbTableRun::DbTableRun() : layerRowKnown(NUM_LAYERS + 1, false) { progress.now = progressClock(); }

void SetDbProgressClock(std::function<int64_t()> now) { progressClock() = std::move(now); }

namespace {
void loadLayerRows(DbTableRun& run) {
    for (int n = 1; n <= NUM_LAYERS; ++n) {
        if (run.layerRowKnown[static_cast<size_t>(n)]) continue;
        run.setItem("Layer ", n);
        readKeysOnce(run, qryLayer, p_intLayrNum, NUM_LAYERS);
        DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, n);
        if (ls.recordCount() == 0) {
            keyOnly<kLayerNumber>(ls, n);
            ls.requery(*QueryRef(qryLayer));
        }
    }
}

void logicTable(DbTableRun& run, Dir dir) {
    keyedTable(run, dir, LogicColumns(), qryLogic, p_intLogicNum, LogicList, &newStatement);
}
void sensorTable(DbTableRun& run, Dir dir) {
    keyedTable(run, dir, SensorColumns(), qrySensors, p_intSensorNum, SensorList, &keyOnly<kNumber>);
}
void sourceTable(DbTableRun& run, Dir dir) {
    keyedTable(run, dir, SourceColumns(), qrySources, p_intSourceNum, SourceList, &keyOnly<kNumber>);
}
void inputTable(DbTableRun& run, Dir dir) {
    keyedTable(run, dir, InputColumns(), qryInputsV9, p_intInputNum, InputList, &keyAndName<kNumber, kName, kInputPrefix>);
}
void relayTable(DbTableRun& run, Dir dir) {
    keyedTable(run, dir, RelayColumns(), qryRelaysV9, p_intRelayNum, RelayList, &keyAndName<kNumber, kName, kRelayPrefix>);
}
}  // namespace

namespace {
void tableStep(ParamTable table, DbTableRun& run, Dir dir) {
    switch (table) {
    case ParamTable::Processes: processTable(run, dir); break;
    case ParamTable::Layers:
        if (dir == Dir::Load) loadLayerRows(run);
        break;
    case ParamTable::Films: filmTable(run, dir); break;
    case ParamTable::Materials: materialTable(run, dir); break;
    case ParamTable::System: systemTable(run, dir); break;
    case ParamTable::Logic: logicTable(run, dir); break;
    case ParamTable::Sensors: sensorTable(run, dir); break;
    case ParamTable::Sources: sourceTable(run, dir); break;
    case ParamTable::Inputs: inputTable(run, dir); break;
    case ParamTable::Relays: relayTable(run, dir); break;
    }
}
}  // namespace

void LoadParamTable(ParamTable table, DbTableRun& run) { tableStep(table, run, Dir::Load); }
void SaveParamTable(ParamTable table, DbTableRun& run) { tableStep(table, run, Dir::Save); }

void BeginSaveTables(DbTableRun& run, DbDatabase& db) {
    run.saveTables.clear();
    run.saveTableOfQuery.fill(nullptr);
    for (const DbTableDef& t : ParameterTables()) {
        SaveTable s;
        s.def = &t;
        s.adds = !db.hasRows(t.name);
        s.written.assign(static_cast<size_t>(t.rows) + 1, false);
        if (!s.adds) FillDBTable(db, t);
        run.saveTables.push_back(std::move(s));
    }
}

void EndSaveTables(DbTableRun& run, DbDatabase& db) {
    for (SaveTable& t : run.saveTables) {
        if (!t.adds) continue;
        // The recordset the record steps added on, else one of the whole table (which then
        // holds no rows yet).
        std::shared_ptr<DbRecordset> rs;
        for (size_t k = 0; k < run.saveTableOfQuery.size() && !rs; ++k)
            if (run.saveTableOfQuery[k] == &t) rs = DataControlFor(static_cast<int>(k)).Recordset;
        for (int n = 1; n <= t.def->rows; ++n) {
            if (t.written[static_cast<size_t>(n)]) continue;
            if (!rs) rs = db.openTable(t.def->name);
            rs->addNew(n);
            SetTopUpColumns(*rs, *t.def, n);
            rs->update();
        }
    }
    run.saveTableOfQuery.fill(nullptr);
    run.saveTables.clear();
}
