#include "params/ParamColumns.h"

#include "support/Numbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <initializer_list>

const QString kZeroIOList = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");

// ---- Members ---------------------------------------------------------------------------------

double MemberRef::number() const {
    switch (type) {
    case Type::I16: return *static_cast<int16_t*>(p);
    case Type::I32: return *static_cast<int32_t*>(p);
    case Type::Double: return *static_cast<double*>(p);
    default: return 0;
    }
}

void MemberRef::setNumber(double v) const {
    switch (type) {
    case Type::I16: *static_cast<int16_t*>(p) = static_cast<int16_t>(v); break;
    case Type::I32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case Type::Double: *static_cast<double*>(p) = v; break;
    default: break;
    }
}

QString MemberRef::text() const {
    if (type == Type::Name) return static_cast<Name16Text*>(p)->str();
    if (type == Type::Text) return *static_cast<QString*>(p);
    return QString();
}

void MemberRef::setText(const QString& t) const {
    if (type == Type::Name) *static_cast<Name16Text*>(p) = t;
    else if (type == Type::Text) *static_cast<QString*>(p) = t;
}

// ---- Accepted values ---------------------------------------------------------------------------

namespace {

// A character the instrument cannot show: C0 and C1 controls and DEL. The zero character is left
// to the link, which sends a name nobody has set as blanks and refuses any other.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x01 && u < 0x20) || (u >= 0x7F && u < 0xA0);
}

bool isIOList(const QString& list) {
    if (list.isEmpty()) return true;
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,10}(:-?[0-9]{1,10}){15}$"));
    return re.match(list).hasMatch();
}

QString rangeText(double lo, double hi) {
    if (lo == hi) return NumberText(lo);
    return NumberText(lo) + QStringLiteral(" to ") + NumberText(hi);
}

}  // namespace

bool Accepted::holds(double v) const {
    if (rule != Rule::Range) return true;
    // A value read from the instrument is its wire number times a scale (61 tenths are
    // 6.1000000000000005): the ends take what lies within rounding of them.
    for (const Interval& r : ranges) {
        if (v >= r.lo && v <= r.hi) return true;
        const double slack = 1e-9 * std::max({1.0, std::fabs(r.lo), std::fabs(r.hi)});
        if (v >= r.lo - slack && v <= r.hi + slack) return true;  // NaN lies in none
    }
    return false;
}

bool Accepted::holds(const MemberRef& m) const {
    switch (rule) {
    case Rule::Any: return true;
    case Rule::Range: return holds(m.number());
    case Rule::Name: {
        const QString t = m.text();
        for (QChar c : t)
            if (isControl(c)) return false;
        return true;
    }
    case Rule::List: return isIOList(m.text());
    }
    return true;
}

QString Accepted::text() const {
    switch (rule) {
    case Rule::Any: return QString();
    case Rule::Name: return QStringLiteral("a text without control characters");
    case Rule::List: return QStringLiteral("16 whole numbers joined by \":\"");
    case Rule::Range: break;
    }
    if (what) return QString::fromLatin1(what);
    QStringList parts;
    for (const Interval& r : ranges) parts << rangeText(r.lo, r.hi);
    return parts.join(QStringLiteral(", or "));
}

// ---- The descriptions ------------------------------------------------------------------------

namespace {

template <class T>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
};
template <auto M>
MemberRef refTo(typename MemberOf<decltype(M)>::Record& r) {
    return MemberRef::of(r.*M);
}
template <int I>
MemberRef ifTerm(LogicRecord& r) {
    return MemberRef::of(r.IfTerms[static_cast<size_t>(I)]);
}

// The member's name and the reference to it.
#define MEMBER(Rec, m) #m, &refTo<&Rec::m>

using K = ColumnKind;
using L = LoadRule;

Accepted R(double lo, double hi) { return {Accepted::Rule::Range, {{lo, hi}}, nullptr}; }
Accepted R(std::initializer_list<Accepted::Interval> ranges, const char* what = nullptr) {
    return {Accepted::Rule::Range, ranges, what};
}
const Accepted kAny{};
const Accepted kName{Accepted::Rule::Name, {}, nullptr};
const Accepted kList{Accepted::Rule::List, {}, nullptr};

// Whole seconds, as every time of films and layers; percentages of power; counts of a chain.
const Accepted kSeconds = R(0, 5999);
const Accepted kPower = R(0, 100);
const Accepted kSwitch = R(0, 1);
const Accepted kLink = R(-1, 999);
const Accepted kLayerCount = R(0, 999);
// The choices of the film editor's lists: a source pocket 0 to 15 (shown as 1 to 16), the control
// error and sampling modes, a crystal failure action, and a crystal indexer position 1 to 16 (0
// until a file or the instrument has set it, as a film that was never filled holds).
const Accepted kPocket = R(0, 15);
const Accepted kMode = R(0, 2);
const Accepted kFailAction = R(0, 5);
const Accepted kCrystalPosition = R(0, 16);

QString Q(const char* s) { return QString::fromLatin1(s); }

}  // namespace

const RecordTable<ProcessRecord>& ProcessColumns() {
    using P = ProcessRecord;
    static const RecordTable<P> t{"Processes", "Process ", NUM_PROCESSES, {
        {Q("Process_Name"), MEMBER(P, Name), K::Name, kName, L::StripCommas},
        {Q("First_Layer"), MEMBER(P, First_Layer), K::Integer, R({{-1, -1}, {1, NUM_LAYERS}})},
        {Q("Number_Layers"), MEMBER(P, Number_Layers), K::Integer, kLayerCount},
        {Q("Number_Act_Layers"), MEMBER(P, Number_Act_Layers), K::Integer, kLayerCount},
    }};
    return t;
}

const RecordTable<LayerRecord>& LayerColumns() {
    using Y = LayerRecord;
    static const Accepted rate = R(0, 999.9);
    static const Accepted thickness = R(0, 999.99);
    static const Accepted limit = R(0, 99.9);
    // The analog output's full scale, as the layer editor takes it: the rate from 1, the thickness
    // from 0.1.
    static const Accepted fullScaleRate = R(1, 999.9);
    static const Accepted fullScaleThick = R(0.1, 999.9);
    // The time at a power limit before the power alarm, in seconds.
    static const Accepted alarmTime = R(0, 99);
    static const RecordTable<Y> t{"Layers", "Layer ", NUM_LAYERS, {
        {Q("Rate"), MEMBER(Y, Rate), K::Double, rate},
        {Q("Time_Setpoint"), MEMBER(Y, Time_Setpoint), K::Double, kSeconds},
        {Q("Final_Thick"), MEMBER(Y, Final_Thick), K::Double, thickness},
        {Q("Thick_Limit"), MEMBER(Y, Thick_Limit), K::Double, thickness},
        {Q("Film_Number"), MEMBER(Y, Film_Number), K::Integer, R(1, NUM_FILMS), L::BelowOneIsOne},
        {Q("Start_Mode"), MEMBER(Y, Start_Mode), K::Integer, kSwitch},
        {Q("Next_Layer"), MEMBER(Y, Next_Layer), K::Integer, kLink},
        {Q("CoDep_Layer"), MEMBER(Y, CoDep_Layer), K::Integer, kLink},
        {Q("Sensor1"), MEMBER(Y, Sensor1), K::Integer, kSwitch},
        {Q("Sensor2"), MEMBER(Y, Sensor2), K::Integer, kSwitch},
        {Q("Sensor3"), MEMBER(Y, Sensor3), K::Integer, kSwitch},
        {Q("Sensor4"), MEMBER(Y, Sensor4), K::Integer, kSwitch},
        {Q("Output_Number"), MEMBER(Y, Output_Number), K::Integer, R(1, 4), L::BelowOneIsOne},
        {Q("Max_Power1"), MEMBER(Y, Max_Power1), K::Double, limit, L::ZeroIs25},
        {Q("Slew_Rate1"), MEMBER(Y, Slew_Rate1), K::Double, limit, L::ZeroIs25},
        {Q("Ramp1_Enabled"), MEMBER(Y, Ramp1_Enabled), K::YesNo, kSwitch},
        {Q("Ramp1_Start"), MEMBER(Y, Ramp1_Start), K::Double, thickness},
        {Q("Ramp1_Rate"), MEMBER(Y, Ramp1_Rate), K::Double, rate},
        {Q("Ramp1_Time"), MEMBER(Y, Ramp1_Time), K::Double, kSeconds},
        {Q("Ramp2_Enabled"), MEMBER(Y, Ramp2_Enabled), K::YesNo, kSwitch},
        {Q("Ramp2_Start"), MEMBER(Y, Ramp2_Start), K::Double, thickness},
        {Q("Ramp2_Rate"), MEMBER(Y, Ramp2_Rate), K::Double, rate},
        {Q("Ramp2_Time"), MEMBER(Y, Ramp2_Time), K::Double, kSeconds},
        {Q("Ramp3_Enabled"), MEMBER(Y, Ramp3_Enabled), K::YesNo, kSwitch},
        {Q("Ramp3_Start"), MEMBER(Y, Ramp3_Start), K::Double, thickness},
        {Q("Ramp3_Rate"), MEMBER(Y, Ramp3_Rate), K::Double, rate},
        {Q("Ramp3_Time"), MEMBER(Y, Ramp3_Time), K::Double, kSeconds},
        {Q("FS_Rate"), MEMBER(Y, FS_Rate), K::Double, fullScaleRate},
        {Q("FS_Thick"), MEMBER(Y, FS_Thick), K::Double, fullScaleThick},
        {Q("Ramp4_Enabled"), MEMBER(Y, Ramp4_Enabled), K::YesNo, kSwitch},
        {Q("Ramp4_Start"), MEMBER(Y, Ramp4_Start), K::Double, thickness},
        {Q("Ramp4_Rate"), MEMBER(Y, Ramp4_Rate), K::Double, rate},
        {Q("Ramp4_Time"), MEMBER(Y, Ramp4_Time), K::Double, kSeconds},
        // Travel with the layer to and from the instrument, but have no column.
        {QString(), MEMBER(Y, Min_Power1), K::Double, limit},
        {QString(), MEMBER(Y, Power_Alarm_Time), K::Double, alarmTime},
        {QString(), MEMBER(Y, Rate_Dev_Attn), K::Double, limit},
        {QString(), MEMBER(Y, Rate_Dev_Alert), K::Double, limit},
        {QString(), MEMBER(Y, Rate_Dev_Alarm), K::Double, limit},
    }};
    return t;
}

const RecordTable<FilmRecord>& FilmColumns() {
    using F = FilmRecord;
    static const Accepted term = R(0, 99.9);
    static const Accepted percent = R(0, 100);
    // A stability limit: 0 disables; the editor takes a typed value from 0 to below 1 or above 24
    // and rounds it, so 1 and 24 are what it can store at the ends.
    static const Accepted stability = R({{0, 1}, {24, 9999}});
    static const RecordTable<F> t{"Films", "Film ", NUM_FILMS, {
        {Q("Film_Name"), MEMBER(F, Name), K::Name, kName, L::StripCommas},
        {Q("Pterm"), MEMBER(F, Pterm), K::Double, R(0, 999)},
        {Q("Iterm"), MEMBER(F, Iterm), K::Double, term},
        {Q("Dterm"), MEMBER(F, Dterm), K::Double, term},
        {Q("Material_Index"), MEMBER(F, Material_Index), K::Integer, R(1, NUM_MATERIALS), L::BelowOneIsOne},
        {Q("Ramp1_Power"), MEMBER(F, Ramp1_Power), K::Double, kPower},
        {Q("Ramp1_Time"), MEMBER(F, Ramp1_Time), K::Double, kSeconds},
        {Q("Soak1_Time"), MEMBER(F, Soak1_Time), K::Double, kSeconds},
        {Q("Ramp2_Power"), MEMBER(F, Ramp2_Power), K::Double, kPower},
        {Q("Ramp2_Time"), MEMBER(F, Ramp2_Time), K::Double, kSeconds},
        {Q("Soak2_Time"), MEMBER(F, Soak2_Time), K::Double, kSeconds},
        {Q("Ramp3_Power"), MEMBER(F, Ramp3_Power), K::Double, kPower},
        {Q("Ramp3_Time"), MEMBER(F, Ramp3_Time), K::Double, kSeconds},
        {Q("Soak3_Time"), MEMBER(F, Soak3_Time), K::Double, kSeconds},
        {Q("Ramp4_Power"), MEMBER(F, Ramp4_Power), K::Double, kPower},
        {Q("Ramp4_Time"), MEMBER(F, Ramp4_Time), K::Double, kSeconds},
        {Q("Soak4_Time"), MEMBER(F, Soak4_Time), K::Double, kSeconds},
        {Q("Feed_Power"), MEMBER(F, Feed_Power), K::Double, kPower},
        {Q("Feed_Ramp"), MEMBER(F, Feed_Ramp), K::Double, kSeconds},
        {Q("Feed_Time"), MEMBER(F, Feed_Time), K::Double, kSeconds},
        {Q("Feed2_Power"), MEMBER(F, Feed2_Power), K::Double, kPower},
        {Q("Feed2_Ramp"), MEMBER(F, Feed2_Ramp), K::Double, kSeconds},
        {Q("Feed2_Time"), MEMBER(F, Feed2_Time), K::Double, kSeconds},
        {Q("Feed3_Power"), MEMBER(F, Feed3_Power), K::Double, kPower},
        {Q("Feed3_Ramp"), MEMBER(F, Feed3_Ramp), K::Double, kSeconds},
        {Q("Feed3_Time"), MEMBER(F, Feed3_Time), K::Double, kSeconds},
        {Q("Idle_Power"), MEMBER(F, Idle_Power), K::Double, kPower},
        {Q("Idle_Ramp_Time"), MEMBER(F, Idle_Ramp_Time), K::Double, kSeconds},
        {Q("Pocket"), MEMBER(F, Pocket), K::Integer, kPocket},
        {Q("Tooling"), MEMBER(F, Tooling), K::Integer, R(10, 399)},
        {Q("Crystal_Fail"), MEMBER(F, Crystal_Fail), K::Integer, kAny},  // no editor, never sent: any value
        {Q("Quality_Dev"), MEMBER(F, Quality_Dev), K::Integer, R(0, 99)},
        {Q("Quality_Cts"), MEMBER(F, Quality_Cts), K::Integer, R(0, 99)},
        {Q("Stability_Single"), MEMBER(F, Stability_Single), K::Integer, stability},
        {Q("Stability_Total"), MEMBER(F, Stability_Total), K::Integer, stability},
        {Q("Shutter_Delay"), MEMBER(F, Shutter_Delay), K::Double, kSeconds},
        {Q("Capture"), MEMBER(F, Capture), K::Double, percent},
        {Q("Control_Error"), MEMBER(F, Control_Error), K::Integer, kMode},
        {Q("Control_Error_Percent"), MEMBER(F, Control_Error_Percent), K::Double, percent},
        {Q("Sampling"), MEMBER(F, Sampling), K::Integer, kMode},
        {Q("Sample_Accuracy"), MEMBER(F, Sample_Accuracy), K::Double, percent},
        {Q("Sample_Time"), MEMBER(F, Sample_Time), K::Integer, kSeconds},
        {Q("Control_Delay"), MEMBER(F, Control_Delay), K::Integer, kSeconds},
        {Q("Sample_Hold"), MEMBER(F, Sample_Hold), K::Integer, kSeconds},
        {Q("Sens1_Fail"), MEMBER(F, Sens1_Fail), K::Integer, kFailAction},
        {Q("Sens1_Pos"), MEMBER(F, Sens1_Pos), K::Integer, kCrystalPosition},
        {Q("Sens1_Back"), MEMBER(F, Sens1_Back), K::Integer, R(0, NUM_SENSORS)},
        {Q("Sens1_BkPos"), MEMBER(F, Sens1_BkPos), K::Integer, kCrystalPosition},
        {Q("Sens2_Fail"), MEMBER(F, Sens2_Fail), K::Integer, kFailAction},
        {Q("Sens2_Pos"), MEMBER(F, Sens2_Pos), K::Integer, kCrystalPosition},
        {Q("Sens2_Back"), MEMBER(F, Sens2_Back), K::Integer, R(0, NUM_SENSORS)},
        {Q("Sens2_BkPos"), MEMBER(F, Sens2_BkPos), K::Integer, kCrystalPosition},
        {Q("Sens3_Fail"), MEMBER(F, Sens3_Fail), K::Integer, kFailAction},
        {Q("Sens3_Pos"), MEMBER(F, Sens3_Pos), K::Integer, kCrystalPosition},
        {Q("Sens3_Back"), MEMBER(F, Sens3_Back), K::Integer, R(0, NUM_SENSORS)},
        {Q("Sens3_BkPos"), MEMBER(F, Sens3_BkPos), K::Integer, kCrystalPosition},
        {Q("Sens4_Fail"), MEMBER(F, Sens4_Fail), K::Integer, kFailAction},
        {Q("Sens4_Pos"), MEMBER(F, Sens4_Pos), K::Integer, kCrystalPosition},
        {Q("Sens4_Back"), MEMBER(F, Sens4_Back), K::Integer, R(0, NUM_SENSORS)},
        {Q("Sens4_BkPos"), MEMBER(F, Sens4_BkPos), K::Integer, kCrystalPosition},
    }};
    return t;
}

const RecordTable<MaterialRecord>& MaterialColumns() {
    using M = MaterialRecord;
    // The instrument holds the density in hundredths and the Z-factor in thousandths.
    static const RecordTable<M> t{"Materials", "Material ", NUM_MATERIALS, {
        {Q("Material"), MEMBER(M, Name), K::Name, kName, L::StripCommas},
        {Q("Density"), MEMBER(M, Density), K::Double, R(0.4, 99.99)},
        {Q("ZFactor"), MEMBER(M, ZFactor), K::Double, R(0.1, 9.999)},
    }};
    return t;
}

const RecordTable<SystemBlock>& SystemColumns() {
    using S = SystemBlock;
    static const Accepted tooling = R(10, 399);
    static const RecordTable<S> t{"System", "System", 1, {
        {Q("Period"), MEMBER(S, Period), K::Double, R(0.1, 1)},
        {Q("Simulate Mode"), MEMBER(S, Simulate), K::Integer, kSwitch},
        {Q("System Tooling"), MEMBER(S, SystemTooling), K::Integer, tooling},
        {Q("Min Freq"), MEMBER(S, MinFreq), K::Double, R(1, 6.1), L::MegaHertz},
        {Q("Max Freq"), MEMBER(S, MaxFreq), K::Double, R(1, 6.5), L::MegaHertz},
        // 0 until a limit is chosen (a new file holds 0).
        {Q("Dev Graph"), MEMBER(S, DevGraph), K::Integer, R(0, 50)},
        {Q("Alpha"), MEMBER(S, Alpha), K::Double, kAny},
        {Q("Baud"), MEMBER(S, Baud), K::Integer, kAny},  // kept for other programs; never sent
        {Q("Pass Enable"), MEMBER(S, PassEnable), K::Integer, kSwitch},
        // 0 in a new file: no password has been set.
        {Q("Password"), MEMBER(S, Password), K::Integer, R({{0, 0}, {1111, 6666}})},
        {Q("Alarm Sound"), MEMBER(S, AlarmSound), K::Integer, kSwitch},
        {Q("Alert Sound"), MEMBER(S, AlertSound), K::Integer, kSwitch},
        {Q("Attn Sound"), MEMBER(S, AttnSound), K::Integer, kSwitch},
        {Q("Xtool1"), MEMBER(S, Xtool1), K::Integer, tooling},
        {Q("Xtool2"), MEMBER(S, Xtool2), K::Integer, tooling},
        {Q("Xtool3"), MEMBER(S, Xtool3), K::Integer, tooling},
        {Q("Xtool4"), MEMBER(S, Xtool4), K::Integer, tooling},
        {Q("Power Scale 1"), MEMBER(S, PowerScale1), K::Double, kAny},
        {Q("Power Scale 2"), MEMBER(S, PowerScale2), K::Double, kAny},
        {Q("Power Scale 3"), MEMBER(S, PowerScale3), K::Double, kAny},
        {Q("Power Scale 4"), MEMBER(S, PowerScale4), K::Double, kAny},
        // The filter constant once more, for programs that read it under this name.
        {Q("Rate_FilterAlpha_TC"), MEMBER(S, Alpha), K::Double, kAny, L::NotRead},
    }};
    return t;
}

const RecordTable<LogicRecord>& LogicColumns() {
    using G = LogicRecord;
    // The codes of operators, inputs, relays, soft nodes, timers, sensors, sources, states,
    // events, crystal and pocket positions, processes, layers, films and timer values; the
    // condition ends at the first code of 0 or less.
    static const Accepted condition = R({{3, 9}, {101, 116}, {201, 216}, {301, 308}, {401, 408}, {501, 520},
                                  {601, 612}, {701, 724}, {801, 815}, {901, 964}, {1001, 1064}, {1101, 1199},
                                  {1201, 1299}, {1301, 1350}, {1401, 65535}},
                                 "a condition code");
    // 0 is no action.
    static const Accepted action = R({{0, 5}, {101, 112}, {201, 216}, {301, 308}, {401, 408}, {501, 503}, {601, 702},
                               {801, 807}},
                              "0 or an action code");
    static const RecordTable<G> t{"Logic", "Statement ", NUM_LOGIC, {
        {Q("Name"), MEMBER(G, Name), K::Name, kName, L::Underscores},
        {Q("IF1"), "IF1", &ifTerm<1>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF2"), "IF2", &ifTerm<2>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF3"), "IF3", &ifTerm<3>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF4"), "IF4", &ifTerm<4>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF5"), "IF5", &ifTerm<5>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF6"), "IF6", &ifTerm<6>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF7"), "IF7", &ifTerm<7>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF8"), "IF8", &ifTerm<8>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF9"), "IF9", &ifTerm<9>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF10"), "IF10", &ifTerm<10>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF11"), "IF11", &ifTerm<11>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF12"), "IF12", &ifTerm<12>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF13"), "IF13", &ifTerm<13>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF14"), "IF14", &ifTerm<14>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF15"), "IF15", &ifTerm<15>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("IF16"), "IF16", &ifTerm<16>, K::Long, condition, L::AsStored, nullptr, true},
        {Q("THEN"), MEMBER(G, Then), K::Long, action},
        {Q("Defined"), MEMBER(G, Defined), K::Integer, kSwitch},
    }};
    return t;
}

namespace {

template <class C>
bool noInputs(const C& c) {
    return c.UseInputs.isEmpty();
}

// What sensors and sources share after their first column.
template <class C>
void addChannelColumns(std::vector<ParamColumn<C>>& cols) {
    static const Accepted positions = R(0, 16);  // 0 until the channel has been read
    const std::vector<ParamColumn<C>> shared = {
        {Q("Shutter"), MEMBER(C, Shutter), K::Long, R(0, 2)},
        {Q("Shutter_Delay"), MEMBER(C, Shutter_Delay), K::Double, R(0, 9.9)},
        {Q("Num_Positions"), MEMBER(C, Num_Positions), K::Long, positions},
        {Q("Current_Position"), MEMBER(C, Current_Position), K::Long, positions},
        {Q("Control_Type"), MEMBER(C, Control_Type), K::Long, R(0, 3)},
        {Q("Feedback_Type"), MEMBER(C, Feedback_Type), K::Long, R(0, 4)},
        {Q("Indexer_Delay"), MEMBER(C, Indexer_Delay), K::Long, R(0, 99)},
        // An empty input list stores sixteen zeros in both lists.
        {Q("UseInputs"), MEMBER(C, UseInputs), K::Text, kList, L::TrimBlanks, &noInputs<C>},
        {Q("UseRelays"), MEMBER(C, UseRelays), K::Text, kList, L::TrimBlanks, &noInputs<C>},
        {QString(), MEMBER(C, Drive_Type), K::Long, R(0, 5)},
    };
    cols.insert(cols.end(), shared.begin(), shared.end());
}

}  // namespace

const RecordTable<SensorRecord>& SensorColumns() {
    using C = SensorRecord;
    static const RecordTable<C> t = [] {
        RecordTable<C> r{"Sensors", "Sensor ", NUM_SENSORS, {{Q("Tooling"), MEMBER(C, Tooling), K::Long, R(0, 399)}}};
        addChannelColumns(r.columns);
        return r;
    }();
    return t;
}

const RecordTable<SourceRecord>& SourceColumns() {
    using C = SourceRecord;
    static const RecordTable<C> t = [] {
        RecordTable<C> r{"Sources", "Source ", NUM_SOURCES,
                         {{Q("Voltage_Scale"), MEMBER(C, Voltage_Scale), K::Double, R(-10, 10)}}};
        addChannelColumns(r.columns);
        return r;
    }();
    return t;
}

const RecordTable<InputRecord>& InputColumns() {
    using I = InputRecord;
    static const RecordTable<I> t{"InputsV9", "Input ", NUM_INPUTS, {
        {Q("Name"), MEMBER(I, Name), K::Name, kName, L::Underscores},
        {Q("Level"), MEMBER(I, Level), K::Long, kSwitch},  // 0 Low, 1 High
        {Q("Pin"), MEMBER(I, Pin), K::Long, R(0, 16)},
        {Q("UsedBy"), MEMBER(I, UsedBy), K::Long, R(0, 4)},
        {Q("NameMode"), MEMBER(I, NameMode), K::Long, kSwitch},
    }};
    return t;
}

const RecordTable<RelayRecord>& RelayColumns() {
    using Y = RelayRecord;
    static const RecordTable<Y> t{"RelaysV9", "Relay ", NUM_RELAYS, {
        {Q("Name"), MEMBER(Y, Name), K::Name, kName, L::Underscores},
        {Q("Type"), MEMBER(Y, Type), K::Long, kSwitch},  // 0 NO, 1 NC
        {Q("Pulses"), MEMBER(Y, Pulses), K::Long, R(0, 2)},
        // The instrument's own pulse width lies below the editor's list of 0.5 to 3 s.
        {Q("Width"), MEMBER(Y, Width), K::Double, R(0, 3)},
        {Q("Pin"), MEMBER(Y, Pin), K::Long, R(0, 16)},
        {Q("UsedBy"), MEMBER(Y, UsedBy), K::Long, R(0, 4)},
        {Q("NameMode"), MEMBER(Y, NameMode), K::Long, kSwitch},
    }};
    return t;
}
