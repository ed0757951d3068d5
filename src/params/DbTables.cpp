#include "params/DbTables.h"

#include "params/DbAccess.h"
#include "params/Model.h"
#include "support/Faults.h"
#include "support/MainWindowHooks.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <cmath>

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

const QString kZeroList = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");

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
DbRecordset& lookupRow(int k, const QString& parameter, int key) {
    auto q = QueryRef(k);
    if (!q) RaiseFault(errObjectNotSet);
    if (!parameter.isEmpty()) q->setParameter(parameter, static_cast<int16_t>(key));
    DataControl& c = DataControlFor(k);
    if (!c.Recordset) {
        c.Recordset = q->openRecordset();
        return *c.Recordset;
    }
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

// The successor of a slot in a chain.
int nextInChain(const LayerRecord& l) { return l.Next_Layer > 0 ? l.Next_Layer : l.CoDep_Layer; }

// ---- Layers --------------------------------------------------------------------------------

void readLayer(Row r, LayerRecord& l) {
    l.Rate = r.dbl(QStringLiteral("Rate"));
    l.Time_Setpoint = r.dbl(QStringLiteral("Time_Setpoint"));
    l.Final_Thick = r.dbl(QStringLiteral("Final_Thick"));
    l.Thick_Limit = r.dbl(QStringLiteral("Thick_Limit"));
    l.Film_Number = r.number(QStringLiteral("Film_Number")) < 1 ? int16_t(1) : r.integer(QStringLiteral("Film_Number"));
    l.Start_Mode = r.integer(QStringLiteral("Start_Mode"));
    l.Next_Layer = r.integer(QStringLiteral("Next_Layer"));
    l.CoDep_Layer = r.integer(QStringLiteral("CoDep_Layer"));
    l.Sensor1 = r.integer(QStringLiteral("Sensor1"));
    l.Sensor2 = r.integer(QStringLiteral("Sensor2"));
    l.Sensor3 = r.integer(QStringLiteral("Sensor3"));
    l.Sensor4 = r.integer(QStringLiteral("Sensor4"));
    l.Output_Number =
        r.number(QStringLiteral("Output_Number")) < 1 ? int16_t(1) : r.integer(QStringLiteral("Output_Number"));
    l.Max_Power1 = r.number(QStringLiteral("Max_Power1")) == 0 ? 25.0 : r.dbl(QStringLiteral("Max_Power1"));
    l.Slew_Rate1 = r.number(QStringLiteral("Slew_Rate1")) == 0 ? 25.0 : r.dbl(QStringLiteral("Slew_Rate1"));
    l.Ramp1_Enabled = r.yesNo(QStringLiteral("Ramp1_Enabled")) ? 1.0 : 0.0;
    l.Ramp1_Start = r.dbl(QStringLiteral("Ramp1_Start"));
    l.Ramp1_Rate = r.dbl(QStringLiteral("Ramp1_Rate"));
    l.Ramp1_Time = r.dbl(QStringLiteral("Ramp1_Time"));
    l.Ramp2_Enabled = r.yesNo(QStringLiteral("Ramp2_Enabled")) ? 1.0 : 0.0;
    l.Ramp2_Start = r.dbl(QStringLiteral("Ramp2_Start"));
    l.Ramp2_Rate = r.dbl(QStringLiteral("Ramp2_Rate"));
    l.Ramp2_Time = r.dbl(QStringLiteral("Ramp2_Time"));
    l.Ramp3_Enabled = r.yesNo(QStringLiteral("Ramp3_Enabled")) ? 1.0 : 0.0;
    l.Ramp3_Start = r.dbl(QStringLiteral("Ramp3_Start"));
    l.Ramp3_Rate = r.dbl(QStringLiteral("Ramp3_Rate"));
    l.Ramp3_Time = r.dbl(QStringLiteral("Ramp3_Time"));
    l.FS_Rate = r.dbl(QStringLiteral("FS_Rate"));
    l.FS_Thick = r.dbl(QStringLiteral("FS_Thick"));
    l.Ramp4_Enabled = r.yesNo(QStringLiteral("Ramp4_Enabled")) ? 1.0 : 0.0;
    l.Ramp4_Start = r.dbl(QStringLiteral("Ramp4_Start"));
    l.Ramp4_Rate = r.dbl(QStringLiteral("Ramp4_Rate"));
    l.Ramp4_Time = r.dbl(QStringLiteral("Ramp4_Time"));
}

void writeLayer(Row r, const LayerRecord& l) {
    r.set(QStringLiteral("Rate"), l.Rate);
    r.set(QStringLiteral("Final_Thick"), l.Final_Thick);
    r.set(QStringLiteral("Time_Setpoint"), l.Time_Setpoint);
    r.set(QStringLiteral("Thick_Limit"), l.Thick_Limit);
    r.set(QStringLiteral("Film_Number"), l.Film_Number);
    r.set(QStringLiteral("Next_Layer"), l.Next_Layer);
    r.set(QStringLiteral("Start_Mode"), l.Start_Mode);
    r.set(QStringLiteral("Codep_Layer"), l.CoDep_Layer);
    r.set(QStringLiteral("Sensor1"), l.Sensor1);
    r.set(QStringLiteral("Sensor2"), l.Sensor2);
    r.set(QStringLiteral("Sensor3"), l.Sensor3);
    r.set(QStringLiteral("Sensor4"), l.Sensor4);
    r.set(QStringLiteral("Output_Number"), l.Output_Number);
    r.set(QStringLiteral("Max_Power1"), l.Max_Power1);
    r.set(QStringLiteral("Slew_Rate1"), l.Slew_Rate1);
    r.set(QStringLiteral("Ramp1_Enabled"), l.Ramp1_Enabled != 0);
    r.set(QStringLiteral("Ramp1_Start"), l.Ramp1_Start);
    r.set(QStringLiteral("Ramp1_Rate"), l.Ramp1_Rate);
    r.set(QStringLiteral("Ramp1_Time"), l.Ramp1_Time);
    r.set(QStringLiteral("Ramp2_Enabled"), l.Ramp2_Enabled != 0);
    r.set(QStringLiteral("Ramp2_Start"), l.Ramp2_Start);
    r.set(QStringLiteral("Ramp2_Rate"), l.Ramp2_Rate);
    r.set(QStringLiteral("Ramp2_Time"), l.Ramp2_Time);
    r.set(QStringLiteral("Ramp3_Enabled"), l.Ramp3_Enabled != 0);
    r.set(QStringLiteral("Ramp3_Start"), l.Ramp3_Start);
    r.set(QStringLiteral("Ramp3_Rate"), l.Ramp3_Rate);
    r.set(QStringLiteral("Ramp3_Time"), l.Ramp3_Time);
    r.set(QStringLiteral("FS_Rate"), l.FS_Rate);
    r.set(QStringLiteral("FS_Thick"), l.FS_Thick);
    r.set(QStringLiteral("Ramp4_Enabled"), l.Ramp4_Enabled != 0);
    r.set(QStringLiteral("Ramp4_Start"), l.Ramp4_Start);
    r.set(QStringLiteral("Ramp4_Rate"), l.Ramp4_Rate);
    r.set(QStringLiteral("Ramp4_Time"), l.Ramp4_Time);
}

// ---- Films ---------------------------------------------------------------------------------

// The film columns after the name, in the order the load reads them: double or 16-bit member.
struct FilmColumn {
    QString name;
    double FilmRecord::*d;
    int16_t FilmRecord::*i;
};

const std::vector<FilmColumn>& filmColumns() {
    static const std::vector<FilmColumn> cols = {
        {"Pterm", &FilmRecord::Pterm, nullptr},
        {"Iterm", &FilmRecord::Iterm, nullptr},
        {"Dterm", &FilmRecord::Dterm, nullptr},
        {"Material_Index", nullptr, &FilmRecord::Material_Index},
        {"Ramp1_Power", &FilmRecord::Ramp1_Power, nullptr},
        {"Ramp1_Time", &FilmRecord::Ramp1_Time, nullptr},
        {"Soak1_Time", &FilmRecord::Soak1_Time, nullptr},
        {"Ramp2_Power", &FilmRecord::Ramp2_Power, nullptr},
        {"Ramp2_Time", &FilmRecord::Ramp2_Time, nullptr},
        {"Soak2_Time", &FilmRecord::Soak2_Time, nullptr},
        {"Ramp3_Power", &FilmRecord::Ramp3_Power, nullptr},
        {"Ramp3_Time", &FilmRecord::Ramp3_Time, nullptr},
        {"Soak3_Time", &FilmRecord::Soak3_Time, nullptr},
        {"Ramp4_Power", &FilmRecord::Ramp4_Power, nullptr},
        {"Ramp4_Time", &FilmRecord::Ramp4_Time, nullptr},
        {"Soak4_Time", &FilmRecord::Soak4_Time, nullptr},
        {"Feed_Power", &FilmRecord::Feed_Power, nullptr},
        {"Feed_Ramp", &FilmRecord::Feed_Ramp, nullptr},
        {"Feed_Time", &FilmRecord::Feed_Time, nullptr},
        {"Feed2_Power", &FilmRecord::Feed2_Power, nullptr},
        {"Feed2_Ramp", &FilmRecord::Feed2_Ramp, nullptr},
        {"Feed2_Time", &FilmRecord::Feed2_Time, nullptr},
        {"Feed3_Power", &FilmRecord::Feed3_Power, nullptr},
        {"Feed3_Ramp", &FilmRecord::Feed3_Ramp, nullptr},
        {"Feed3_Time", &FilmRecord::Feed3_Time, nullptr},
        {"Idle_Power", &FilmRecord::Idle_Power, nullptr},
        {"Idle_Ramp_Time", &FilmRecord::Idle_Ramp_Time, nullptr},
        {"Pocket", nullptr, &FilmRecord::Pocket},
        {"Tooling", nullptr, &FilmRecord::Tooling},
        {"Crystal_Fail", nullptr, &FilmRecord::Crystal_Fail},
        {"Quality_Dev", nullptr, &FilmRecord::Quality_Dev},
        {"Quality_Cts", nullptr, &FilmRecord::Quality_Cts},
        {"Stability_Single", nullptr, &FilmRecord::Stability_Single},
        {"Stability_Total", nullptr, &FilmRecord::Stability_Total},
        {"Shutter_Delay", &FilmRecord::Shutter_Delay, nullptr},
        {"Capture", &FilmRecord::Capture, nullptr},
        {"Control_Error", nullptr, &FilmRecord::Control_Error},
        {"Control_Error_Percent", &FilmRecord::Control_Error_Percent, nullptr},
        {"Sampling", nullptr, &FilmRecord::Sampling},
        {"Sample_Accuracy", &FilmRecord::Sample_Accuracy, nullptr},
        {"Sample_Time", nullptr, &FilmRecord::Sample_Time},
        {"Control_Delay", nullptr, &FilmRecord::Control_Delay},
        {"Sample_Hold", nullptr, &FilmRecord::Sample_Hold},
        {"Sens1_Fail", nullptr, &FilmRecord::Sens1_Fail},
        {"Sens1_Pos", nullptr, &FilmRecord::Sens1_Pos},
        {"Sens1_Back", nullptr, &FilmRecord::Sens1_Back},
        {"Sens1_BkPos", nullptr, &FilmRecord::Sens1_BkPos},
        {"Sens2_Fail", nullptr, &FilmRecord::Sens2_Fail},
        {"Sens2_Pos", nullptr, &FilmRecord::Sens2_Pos},
        {"Sens2_Back", nullptr, &FilmRecord::Sens2_Back},
        {"Sens2_BkPos", nullptr, &FilmRecord::Sens2_BkPos},
        {"Sens3_Fail", nullptr, &FilmRecord::Sens3_Fail},
        {"Sens3_Pos", nullptr, &FilmRecord::Sens3_Pos},
        {"Sens3_Back", nullptr, &FilmRecord::Sens3_Back},
        {"Sens3_BkPos", nullptr, &FilmRecord::Sens3_BkPos},
        {"Sens4_Fail", nullptr, &FilmRecord::Sens4_Fail},
        {"Sens4_Pos", nullptr, &FilmRecord::Sens4_Pos},
        {"Sens4_Back", nullptr, &FilmRecord::Sens4_Back},
        {"Sens4_BkPos", nullptr, &FilmRecord::Sens4_BkPos},
    };
    return cols;
}

// The save writes Sample_Hold before Control_Delay; every other column in load order.
const std::vector<FilmColumn>& filmSaveColumns() {
    static const std::vector<FilmColumn> cols = [] {
        std::vector<FilmColumn> c = filmColumns();
        for (size_t i = 0; i + 1 < c.size(); ++i)
            if (c[i].name == QLatin1String("Control_Delay")) std::swap(c[i], c[i + 1]);
        return c;
    }();
    return cols;
}

// IF1 .. IF16, at index 1 .. 16.
const std::array<QString, NUM_IFTERMS + 1>& ifColumns() {
    static const std::array<QString, NUM_IFTERMS + 1> names = [] {
        std::array<QString, NUM_IFTERMS + 1> a;
        for (int i = 1; i <= NUM_IFTERMS; ++i) a[static_cast<size_t>(i)] = QStringLiteral("IF") + QString::number(i);
        return a;
    }();
    return names;
}

// ---- Sensors and sources -------------------------------------------------------------------

template <typename Rec>
void readChannel(Row r, Rec& c) {
    c.Shutter = r.lng(QStringLiteral("Shutter"));
    c.Shutter_Delay = r.dbl(QStringLiteral("Shutter_Delay"));
    c.Num_Positions = r.lng(QStringLiteral("Num_Positions"));
    c.Current_Position = r.lng(QStringLiteral("Current_Position"));
    c.Control_Type = r.lng(QStringLiteral("Control_Type"));
    c.Feedback_Type = r.lng(QStringLiteral("Feedback_Type"));
    c.Indexer_Delay = r.lng(QStringLiteral("Indexer_Delay"));
    c.UseInputs = trimBlanks(r.text(QStringLiteral("UseInputs")));
    c.UseRelays = trimBlanks(r.text(QStringLiteral("UseRelays")));
}

template <typename Rec>
void writeChannel(Row r, const Rec& c) {
    r.set(QStringLiteral("Shutter"), c.Shutter);
    r.set(QStringLiteral("Shutter_Delay"), c.Shutter_Delay);
    r.set(QStringLiteral("Num_Positions"), c.Num_Positions);
    r.set(QStringLiteral("Current_Position"), c.Current_Position);
    r.set(QStringLiteral("Control_Type"), c.Control_Type);
    r.set(QStringLiteral("Feedback_Type"), c.Feedback_Type);
    r.set(QStringLiteral("Indexer_Delay"), c.Indexer_Delay);
    // Only UseInputs is tested: an empty list stores sixteen zeros in both columns.
    if (c.UseInputs.isEmpty()) {
        r.set(QStringLiteral("UseInputs"), kZeroList);
        r.set(QStringLiteral("UseRelays"), kZeroList);
    } else {
        r.set(QStringLiteral("UseInputs"), c.UseInputs);
        r.set(QStringLiteral("UseRelays"), c.UseRelays);
    }
}

}  // namespace

// ---- Processes and layers --------------------------------------------------------------------

void LoadProcessTable() {
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        SetDbItemLabel("Process ", n);
        DbRecordset& rs = lookupRow(qryProcess, p_intProcNum, n);
        if (rs.recordCount() == 0) addRow(rs, qryProcess, {{"Process_Number", n}, {"First_Layer", -1}});
        Row r{rs};
        ProcessRecord& p = ProcessList[n];
        p.Name = StripChars(r.text(QStringLiteral("Process_Name")), QStringLiteral(","));
        p.First_Layer = r.integer(QStringLiteral("First_Layer"));
        p.Number_Layers = r.integer(QStringLiteral("Number_Layers"));
        p.Number_Act_Layers = r.integer(QStringLiteral("Number_Act_Layers"));

        // The walk takes exactly Number_Act_Layers steps, following the links just read.
        int m = p.First_Layer;
        const int count = p.Number_Act_Layers;
        for (int i = 0; i < count; ++i) {
            SetDbItemLabel("Process ", n, m);
            if (!IsLayerNum(m)) RaiseFault(errSubscript);
            DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, m);
            if (ls.recordCount() == 0) addRow(ls, qryLayer, {{"Layer_Number", m}});
            LayerRecord& l = LayerPool[m];
            l.Free = 0;
            readLayer(Row{ls}, l);
            m = nextInChain(l);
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

void SaveProcessTable() {
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        SetDbItemLabel("Process ", n);
        const ProcessRecord& p = ProcessList[n];
        DbRecordset& rs = lookupRow(qryProcess, p_intProcNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Process_Name"), p.Name.str());
        r.set(QStringLiteral("First_Layer"), p.First_Layer);
        r.set(QStringLiteral("Number_Layers"), p.Number_Layers);
        r.set(QStringLiteral("Number_Act_Layers"), p.Number_Act_Layers);
        rs.update();

        int m = p.First_Layer;
        const int count = p.Number_Act_Layers;
        for (int i = 0; i < count; ++i) {
            SetDbItemLabel("Process ", n, m);
            if (!IsLayerNum(m)) RaiseFault(errSubscript);
            DbRecordset& ls = lookupRow(qryLayer, p_intLayrNum, m);
            ls.edit();
            writeLayer(Row{ls}, LayerPool[m]);
            ls.update();
            m = nextInChain(LayerPool[m]);
        }

        progress(QStringLiteral("Saving Process ") + num(n) + QLatin1Char(':'), p.Name.str(), n * 40 / 99);
        DbLetEventsRun();
    }
}

// ---- Films and materials ---------------------------------------------------------------------

void LoadFilmTable() {
    for (int n = 1; n <= NUM_FILMS; ++n) {
        SetDbItemLabel("Film ", n);
        DbRecordset& rs = lookupRow(qryFilm, p_intFilmNum, n);
        if (rs.recordCount() == 0)
            addRow(rs, qryFilm, {{"Film_Number", n}, {"Film_Name", QStringLiteral("Film ") + num(n)}});
        Row r{rs};
        FilmRecord& f = FilmList[n];
        f.Name = StripChars(r.text(QStringLiteral("Film_Name")), QStringLiteral(","));
        for (const FilmColumn& c : filmColumns()) {
            const QString& name = c.name;
            if (c.d)
                f.*c.d = r.dbl(name);
            else if (c.i == &FilmRecord::Material_Index)
                f.*c.i = r.number(name) < 1 ? int16_t(1) : r.integer(name);
            else
                f.*c.i = r.integer(name);
        }
        progress(QStringLiteral("Reading Film ") + num(n) + QLatin1Char(':'), f.Name.str(), 40 + n * 20 / 50);
        DbLetEventsRun();
    }
}

void LoadMaterialTable() {
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        SetDbItemLabel("Material ", n);
        DbRecordset& rs = lookupRow(qryMaterial, p_intMtrlNum, n);
        if (rs.recordCount() == 0) addRow(rs, qryMaterial, {{"MatNum", n}});
        Row r{rs};
        MaterialRecord& m = MaterialList[n];
        m.Name = StripChars(r.text(QStringLiteral("Material")), QStringLiteral(","));
        m.Density = r.dbl(QStringLiteral("Density"));
        m.ZFactor = r.dbl(QStringLiteral("ZFactor"));
        progress(QStringLiteral("Reading Material ") + num(n) + QLatin1Char(':'), m.Name.str(), 60 + n * 20 / 100);
        DbLetEventsRun();
    }
}

void SaveFilmTable() {
    for (int n = 1; n <= NUM_FILMS; ++n) {
        SetDbItemLabel("Film ", n);
        const FilmRecord& f = FilmList[n];
        DbRecordset& rs = lookupRow(qryFilm, p_intFilmNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Film_Name"), f.Name.str());
        for (const FilmColumn& c : filmSaveColumns()) {
            const QString& name = c.name;
            if (c.d)
                r.set(name, f.*c.d);
            else
                r.set(name, f.*c.i);
        }
        rs.update();
        progress(QStringLiteral("Saving Film ") + num(n) + QLatin1Char(':'), f.Name.str(), 40 + n * 20 / 50);
        DbLetEventsRun();
    }
}

void SaveMaterialTable() {
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        SetDbItemLabel("Material ", n);
        const MaterialRecord& m = MaterialList[n];
        DbRecordset& rs = lookupRow(qryMaterial, p_intMtrlNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Material"), m.Name.str());
        r.set(QStringLiteral("Density"), m.Density);
        r.set(QStringLiteral("ZFactor"), m.ZFactor);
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
    Row r{rs};
    SystemBlock& s = SystemParams;
    s.Period = r.dbl(QStringLiteral("Period"));
    s.Simulate = r.integer(QStringLiteral("Simulate Mode"));
    s.SystemTooling = r.integer(QStringLiteral("System Tooling"));
    // Files that hold MHz have a minimum below 10; the program itself stores Hz.
    if (r.number(QStringLiteral("Min Freq")) < 10) {
        s.MinFreq = r.dbl(QStringLiteral("Min Freq"));
        s.MaxFreq = r.dbl(QStringLiteral("Max Freq"));
    } else {
        s.MinFreq = r.dbl(QStringLiteral("Min Freq")) / 1000000.0;
        s.MaxFreq = r.dbl(QStringLiteral("Max Freq")) / 1000000.0;
    }
    s.DevGraph = r.integer(QStringLiteral("Dev Graph"));
    s.Alpha = r.dbl(QStringLiteral("Alpha"));
    s.Baud = r.integer(QStringLiteral("Baud"));
    s.PassEnable = r.integer(QStringLiteral("Pass Enable"));
    s.Password = r.integer(QStringLiteral("Password"));
    s.AlarmSound = r.integer(QStringLiteral("Alarm Sound"));
    s.AlertSound = r.integer(QStringLiteral("Alert Sound"));
    s.AttnSound = r.integer(QStringLiteral("Attn Sound"));
    s.Xtool1 = r.integer(QStringLiteral("Xtool1"));
    s.Xtool2 = r.integer(QStringLiteral("Xtool2"));
    s.Xtool3 = r.integer(QStringLiteral("Xtool3"));
    s.Xtool4 = r.integer(QStringLiteral("Xtool4"));
    s.PowerScale1 = r.dbl(QStringLiteral("Power Scale 1"));
    s.PowerScale2 = r.dbl(QStringLiteral("Power Scale 2"));
    s.PowerScale3 = r.dbl(QStringLiteral("Power Scale 3"));
    s.PowerScale4 = r.dbl(QStringLiteral("Power Scale 4"));
}

void SaveSystemTable() {
    SetDbItemLabelText("System");
    DbRecordset& rs = lookupRow(qrySystem, QString(), 0);
    rs.edit();
    Row r{rs};
    const SystemBlock& s = SystemParams;
    r.set(QStringLiteral("Period"), s.Period);
    r.set(QStringLiteral("Simulate Mode"), s.Simulate);
    r.set(QStringLiteral("System Tooling"), s.SystemTooling);
    r.set(QStringLiteral("Min Freq"), s.MinFreq * 1000000.0);
    r.set(QStringLiteral("Max Freq"), s.MaxFreq * 1000000.0);
    r.set(QStringLiteral("Dev Graph"), s.DevGraph);
    r.set(QStringLiteral("Alpha"), s.Alpha);
    r.set(QStringLiteral("Baud"), s.Baud);
    r.set(QStringLiteral("Pass Enable"), s.PassEnable);
    r.set(QStringLiteral("Password"), s.Password);
    r.set(QStringLiteral("Alarm Sound"), s.AlarmSound);
    r.set(QStringLiteral("Alert Sound"), s.AlertSound);
    r.set(QStringLiteral("Attn Sound"), s.AttnSound);
    r.set(QStringLiteral("Xtool1"), s.Xtool1);
    r.set(QStringLiteral("Xtool2"), s.Xtool2);
    r.set(QStringLiteral("Xtool3"), s.Xtool3);
    r.set(QStringLiteral("Xtool4"), s.Xtool4);
    r.set(QStringLiteral("Power Scale 1"), s.PowerScale1);
    r.set(QStringLiteral("Power Scale 2"), s.PowerScale2);
    r.set(QStringLiteral("Power Scale 3"), s.PowerScale3);
    r.set(QStringLiteral("Power Scale 4"), s.PowerScale4);
    r.set(QStringLiteral("Rate_FilterAlpha_TC"), s.Alpha);
    rs.update();
}

void LoadLogicTable() {
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        SetDbItemLabel("Statement ", n);
        DbRecordset& rs = lookupRow(qryLogic, p_intLogicNum, n);
        if (rs.recordCount() == 0) {
            rs.addNew();
            rs.setField(QStringLiteral("Number"), n);
            rs.setField(QStringLiteral("Name"), QStringLiteral("<Empty>"));
            for (int i = 1; i <= NUM_IFTERMS; ++i) rs.setField(ifColumns()[static_cast<size_t>(i)], 0);
            rs.setField(QStringLiteral("THEN"), 0);
            rs.update();
            rs.requery(*QueryRef(qryLogic));
        }
        Row r{rs};
        LogicRecord& g = LogicList[n];
        g.Name = underscoreName(r.text(QStringLiteral("Name")));
        for (int i = 1; i <= NUM_IFTERMS; ++i)
            g.IfTerms[static_cast<size_t>(i)] = r.lng(ifColumns()[static_cast<size_t>(i)]);
        g.Then = r.lng(QStringLiteral("THEN"));
        g.Defined = r.integer(QStringLiteral("Defined"));
    }
}

void SaveLogicTable() {
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        SetDbItemLabel("Statement ", n);
        const LogicRecord& g = LogicList[n];
        DbRecordset& rs = lookupRow(qryLogic, p_intLogicNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Name"), g.Name.str());
        for (int i = 1; i <= NUM_IFTERMS; ++i)
            r.set(ifColumns()[static_cast<size_t>(i)], g.IfTerms[static_cast<size_t>(i)]);
        r.set(QStringLiteral("Then"), g.Then);
        r.set(QStringLiteral("Defined"), g.Defined);
        rs.update();
    }
}

// ---- Sensors, sources, inputs and relays -------------------------------------------------------

void LoadSensorTable() {
    for (int n = 1; n <= NUM_SENSORS; ++n) {
        SetDbItemLabel("Sensor ", n);
        DbRecordset& rs = lookupRow(qrySensors, p_intSensorNum, n);
        if (rs.recordCount() == 0) addRow(rs, qrySensors, {{"Number", n}});
        Row r{rs};
        SensorRecord& s = SensorList[n];
        s.Tooling = r.lng(QStringLiteral("Tooling"));
        readChannel(r, s);
    }
}

void LoadSourceTable() {
    for (int n = 1; n <= NUM_SOURCES; ++n) {
        SetDbItemLabel("Source ", n);
        DbRecordset& rs = lookupRow(qrySources, p_intSourceNum, n);
        if (rs.recordCount() == 0) addRow(rs, qrySources, {{"Number", n}});
        Row r{rs};
        SourceRecord& s = SourceList[n];
        s.Voltage_Scale = r.dbl(QStringLiteral("Voltage_Scale"));
        readChannel(r, s);
    }
}

void LoadInputTable() {
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        SetDbItemLabel("Input ", n);
        DbRecordset& rs = lookupRow(qryInputsV9, p_intInputNum, n);
        if (rs.recordCount() == 0)
            addRow(rs, qryInputsV9, {{"Number", n}, {"Name", QStringLiteral("Input ") + num(n)}});
        Row r{rs};
        InputRecord& in = InputList[n];
        in.Name = underscoreName(r.text(QStringLiteral("Name")));
        in.Level = r.lng(QStringLiteral("Level"));
        in.Pin = r.lng(QStringLiteral("Pin"));
        in.UsedBy = r.lng(QStringLiteral("UsedBy"));
        in.NameMode = r.lng(QStringLiteral("NameMode"));
    }
}

void LoadRelayTable() {
    for (int n = 1; n <= NUM_RELAYS; ++n) {
        SetDbItemLabel("Relay ", n);
        DbRecordset& rs = lookupRow(qryRelaysV9, p_intRelayNum, n);
        if (rs.recordCount() == 0)
            addRow(rs, qryRelaysV9, {{"Number", n}, {"Name", QStringLiteral("Relay ") + num(n)}});
        Row r{rs};
        RelayRecord& rl = RelayList[n];
        rl.Name = underscoreName(r.text(QStringLiteral("Name")));
        rl.Type = r.lng(QStringLiteral("Type"));
        rl.Pulses = r.lng(QStringLiteral("Pulses"));
        rl.Width = r.dbl(QStringLiteral("Width"));
        rl.Pin = r.lng(QStringLiteral("Pin"));
        rl.UsedBy = r.lng(QStringLiteral("UsedBy"));
        rl.NameMode = r.lng(QStringLiteral("NameMode"));
    }
}

void SaveSensorTable() {
    for (int n = 1; n <= NUM_SENSORS; ++n) {
        SetDbItemLabel("Sensor ", n);
        DbRecordset& rs = lookupRow(qrySensors, p_intSensorNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Tooling"), SensorList[n].Tooling);
        writeChannel(r, SensorList[n]);
        rs.update();
    }
}

void SaveSourceTable() {
    for (int n = 1; n <= NUM_SOURCES; ++n) {
        SetDbItemLabel("Source ", n);
        DbRecordset& rs = lookupRow(qrySources, p_intSourceNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Voltage_Scale"), SourceList[n].Voltage_Scale);
        writeChannel(r, SourceList[n]);
        rs.update();
    }
}

void SaveInputTable() {
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        SetDbItemLabel("Input ", n);
        const InputRecord& in = InputList[n];
        DbRecordset& rs = lookupRow(qryInputsV9, p_intInputNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Name"), in.Name.str());
        r.set(QStringLiteral("Level"), in.Level);
        r.set(QStringLiteral("Pin"), in.Pin);
        r.set(QStringLiteral("UsedBy"), in.UsedBy);
        r.set(QStringLiteral("NameMode"), in.NameMode);
        rs.update();
    }
}

void SaveRelayTable() {
    for (int n = 1; n <= NUM_RELAYS; ++n) {
        SetDbItemLabel("Relay ", n);
        const RelayRecord& rl = RelayList[n];
        DbRecordset& rs = lookupRow(qryRelaysV9, p_intRelayNum, n);
        rs.edit();
        Row r{rs};
        r.set(QStringLiteral("Name"), rl.Name.str());
        r.set(QStringLiteral("Type"), rl.Type);
        r.set(QStringLiteral("Pulses"), rl.Pulses);
        r.set(QStringLiteral("Width"), rl.Width);
        r.set(QStringLiteral("Pin"), rl.Pin);
        r.set(QStringLiteral("UsedBy"), rl.UsedBy);
        r.set(QStringLiteral("NameMode"), rl.NameMode);
        rs.update();
    }
}
