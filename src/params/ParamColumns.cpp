#include "params/ParamColumns.h"

#include "support/Numbers.h"

#include <QRegularExpression>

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

// ---- What the wire carries ----------------------------------------------------------------------

namespace {

// A name the frame cannot carry or the instrument cannot show.
enum class NameFault { None, TooLong, FrameStart, Control, NotLatin1 };

NameFault nameFault(const QString& t, bool zeroPad) {
    if (t.size() > 16) return NameFault::TooLong;
    // Zeros that end an input's or relay's name are the pad of a record nobody filled (all
    // sixteen of them: a name nobody has set): they go out as blanks.
    qsizetype n = t.size();
    if (zeroPad)
        while (n > 0 && t.at(n - 1) == QChar(0)) --n;
    for (QChar c : QStringView(t).left(n)) {
        const char16_t u = c.unicode();
        if (u > 0xFF) return NameFault::NotLatin1;
        if (u == '!') return NameFault::FrameStart;
        // C0 controls (the zero included), DEL and the C1 controls.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return NameFault::Control;
    }
    return NameFault::None;
}

bool isIOList(const QString& list) {
    if (list.isEmpty()) return true;
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,10}(:-?[0-9]{1,10}){15}$"));
    return re.match(list).hasMatch();
}

// The product is formed only when there is a scale, as the command set forms it.
double scaled(double v, double scale) { return scale == 1 ? v : v * scale; }

// The member's units in which its field counts ("tenths", "thousandths", ...).
QString unitsText(double scale) {
    if (scale == 10) return QStringLiteral("tenths");
    if (scale == 100) return QStringLiteral("hundredths");
    if (scale == 1000) return QStringLiteral("thousandths");
    if (scale == 1) return QStringLiteral("whole numbers");
    return QStringLiteral("1/") + NumberText(scale);
}

QString fieldText(double scale, bool sixteen) {
    const double lo = sixteen ? -32768.0 : -2147483648.0;
    const double hi = sixteen ? 32767.0 : 2147483647.0;
    return QStringLiteral("does not fit its field: %1 in %2 bits, %3 to %4")
        .arg(unitsText(scale), sixteen ? QStringLiteral("16") : QStringLiteral("32"), NumberText(lo / scale),
             NumberText(hi / scale));
}

QString rangeText(double lo, double hi) {
    if (lo == hi) return NumberText(lo);
    return NumberText(lo) + QStringLiteral(" to ") + NumberText(hi);
}

}  // namespace

bool WireLimit::holds(double v) const {
    switch (rule) {
    case Rule::R16: return RoundToInt16(scaled(v, scale)).has_value();
    case Rule::R32: return RoundToInt32(scaled(v, scale)).has_value();
    case Rule::T32: {
        const auto back = StrictDouble(NumberText(scaled(v, scale)));
        return back && RoundToInt32(*back).has_value();
    }
    case Rule::TextR32: {
        const auto back = StrictDouble(NumberText(v));
        return back && RoundToInt32(*back * scale).has_value();
    }
    case Rule::Dec: return std::isfinite(scaled(v, scale));
    case Rule::Record:
        for (const Interval& r : ranges)
            if (v >= r.lo && v <= r.hi) return true;  // NaN lies in none
        return false;
    case Rule::Never:
    case Rule::Value:
    case Rule::Name:
    case Rule::List: break;
    }
    return true;
}

bool WireLimit::holds(const MemberRef& m) const {
    switch (rule) {
    case Rule::Never:
    case Rule::Value: return true;
    case Rule::Name: return nameFault(m.text(), zeroPad) == NameFault::None;
    case Rule::List: return isIOList(m.text());
    default: return holds(m.number());
    }
}

QString WireLimit::why(const QString& text) const {
    switch (rule) {
    case Rule::R16: return fieldText(scale, true);
    case Rule::R32:
    case Rule::T32:
    case Rule::TextR32: return fieldText(scale, false);
    case Rule::Dec: return QStringLiteral("does not fit its field: decimal text of a finite number");
    case Rule::Name:
        switch (nameFault(text, zeroPad)) {
        case NameFault::TooLong: return QStringLiteral("cannot be sent: more than 16 characters");
        case NameFault::FrameStart: return QStringLiteral("cannot be sent: it holds \"!\"");
        case NameFault::Control: return QStringLiteral("cannot be sent: it holds a control character");
        case NameFault::NotLatin1: return QStringLiteral("cannot be sent: it holds a character without a Latin-1 byte");
        case NameFault::None: break;
        }
        return QString();
    case Rule::List: return QStringLiteral("cannot be sent: not 16 whole numbers joined by \":\"");
    case Rule::Record: {
        if (what) return QString::fromLatin1(what);
        QStringList parts;
        for (const Interval& r : ranges) parts << rangeText(r.lo, r.hi);
        return parts.join(QStringLiteral(", or "));
    }
    case Rule::Never:
    case Rule::Value: break;
    }
    return QString();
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

using W = WireLimit::Rule;

WireLimit wire(W rule, double scale = 1) { return {rule, scale, false, {}, nullptr}; }
WireLimit record(std::initializer_list<WireLimit::Interval> ranges, const char* what) {
    return {W::Record, 1, false, ranges, what};
}

// Members that never travel, whole members sent as their digits, names and I/O lists.
const WireLimit kNever = wire(W::Never);
const WireLimit kValue = wire(W::Value);
const WireLimit kName = wire(W::Name);
const WireLimit kIOName{W::Name, 1, true, {}, nullptr};
const WireLimit kList = wire(W::List);
// The fixed-point fields of the command set.
const WireLimit kTenths16 = wire(W::R16, 10);
const WireLimit kThousandths32 = wire(W::R32, 1000);
const WireLimit kWhole32 = wire(W::R32);
const WireLimit kDecimal = wire(W::Dec);
// The set's structure: the chain's links and counts within the layer pool.
const WireLimit kLink = record({{-1, NUM_LAYERS}}, "outside the layer pool: -1 to 999");
const WireLimit kLayerCount = record({{0, NUM_LAYERS}}, "not a count of the layer pool: 0 to 999");

QString Q(const char* s) { return QString::fromLatin1(s); }

}  // namespace

const RecordTable<ProcessRecord>& ProcessColumns() {
    using P = ProcessRecord;
    static const RecordTable<P> t{"Processes", "Process ", NUM_PROCESSES, {
        {Q("Process_Name"), MEMBER(P, Name), K::Name, kName, L::StripCommas},
        {Q("First_Layer"), MEMBER(P, First_Layer), K::Integer,
         record({{-1, -1}, {1, NUM_LAYERS}}, "no such layer: -1 (none) or the layers 1 to 999")},
        {Q("Number_Layers"), MEMBER(P, Number_Layers), K::Integer, kLayerCount},
        {Q("Number_Act_Layers"), MEMBER(P, Number_Act_Layers), K::Integer, kLayerCount},
    }};
    return t;
}

const RecordTable<LayerRecord>& LayerColumns() {
    using Y = LayerRecord;
    // Ramp 4 lives in the codec alone: the layer command never carries it.
    static const RecordTable<Y> t{"Layers", "Layer ", NUM_LAYERS, {
        {Q("Rate"), MEMBER(Y, Rate), K::Double, kTenths16},
        {Q("Time_Setpoint"), MEMBER(Y, Time_Setpoint), K::Double, wire(W::T32)},
        {Q("Final_Thick"), MEMBER(Y, Final_Thick), K::Double, kThousandths32},
        {Q("Thick_Limit"), MEMBER(Y, Thick_Limit), K::Double, kThousandths32},
        {Q("Film_Number"), MEMBER(Y, Film_Number), K::Integer,
         record({{1, NUM_FILMS}}, "no such film: the films are 1 to 50"), L::BelowOneIsOne},
        {Q("Start_Mode"), MEMBER(Y, Start_Mode), K::Integer, kValue},
        {Q("Next_Layer"), MEMBER(Y, Next_Layer), K::Integer, kLink},
        {Q("CoDep_Layer"), MEMBER(Y, CoDep_Layer), K::Integer, kLink},
        {Q("Sensor1"), MEMBER(Y, Sensor1), K::Integer, kValue},
        {Q("Sensor2"), MEMBER(Y, Sensor2), K::Integer, kValue},
        {Q("Sensor3"), MEMBER(Y, Sensor3), K::Integer, kValue},
        {Q("Sensor4"), MEMBER(Y, Sensor4), K::Integer, kValue},
        {Q("Output_Number"), MEMBER(Y, Output_Number), K::Integer, kValue, L::BelowOneIsOne},
        {Q("Max_Power1"), MEMBER(Y, Max_Power1), K::Double, kTenths16, L::ZeroIs25},
        {Q("Slew_Rate1"), MEMBER(Y, Slew_Rate1), K::Double, kTenths16, L::ZeroIs25},
        {Q("Ramp1_Enabled"), MEMBER(Y, Ramp1_Enabled), K::YesNo, wire(W::R16)},
        {Q("Ramp1_Start"), MEMBER(Y, Ramp1_Start), K::Double, kThousandths32},
        {Q("Ramp1_Rate"), MEMBER(Y, Ramp1_Rate), K::Double, kTenths16},
        {Q("Ramp1_Time"), MEMBER(Y, Ramp1_Time), K::Double, kWhole32},
        {Q("Ramp2_Enabled"), MEMBER(Y, Ramp2_Enabled), K::YesNo, wire(W::R16)},
        {Q("Ramp2_Start"), MEMBER(Y, Ramp2_Start), K::Double, kThousandths32},
        {Q("Ramp2_Rate"), MEMBER(Y, Ramp2_Rate), K::Double, kTenths16},
        {Q("Ramp2_Time"), MEMBER(Y, Ramp2_Time), K::Double, kWhole32},
        {Q("Ramp3_Enabled"), MEMBER(Y, Ramp3_Enabled), K::YesNo, wire(W::R16)},
        {Q("Ramp3_Start"), MEMBER(Y, Ramp3_Start), K::Double, kThousandths32},
        {Q("Ramp3_Rate"), MEMBER(Y, Ramp3_Rate), K::Double, kTenths16},
        {Q("Ramp3_Time"), MEMBER(Y, Ramp3_Time), K::Double, kWhole32},
        {Q("FS_Rate"), MEMBER(Y, FS_Rate), K::Double, kTenths16},
        {Q("FS_Thick"), MEMBER(Y, FS_Thick), K::Double, wire(W::R32, 10)},
        {Q("Ramp4_Enabled"), MEMBER(Y, Ramp4_Enabled), K::YesNo, kNever},
        {Q("Ramp4_Start"), MEMBER(Y, Ramp4_Start), K::Double, kNever},
        {Q("Ramp4_Rate"), MEMBER(Y, Ramp4_Rate), K::Double, kNever},
        {Q("Ramp4_Time"), MEMBER(Y, Ramp4_Time), K::Double, kNever},
        // Travel with the layer to and from the instrument, but have no column.
        {QString(), MEMBER(Y, Min_Power1), K::Double, wire(W::T32, 10)},
        {QString(), MEMBER(Y, Power_Alarm_Time), K::Double, wire(W::T32)},
        {QString(), MEMBER(Y, Rate_Dev_Attn), K::Double, wire(W::TextR32, 10)},
        {QString(), MEMBER(Y, Rate_Dev_Alert), K::Double, wire(W::TextR32, 10)},
        {QString(), MEMBER(Y, Rate_Dev_Alarm), K::Double, wire(W::TextR32, 10)},
    }};
    return t;
}

const RecordTable<FilmRecord>& FilmColumns() {
    using F = FilmRecord;
    // Times travel as their decimal text, powers and percentages in tenths of 16 bits; steps 3
    // and 4 and feeds 2 and 3 live in the codec alone, and the crystal failure setting has no
    // code at all: none of them is ever sent.
    static const RecordTable<F> t{"Films", "Film ", NUM_FILMS, {
        {Q("Film_Name"), MEMBER(F, Name), K::Name, kName, L::StripCommas},
        {Q("Pterm"), MEMBER(F, Pterm), K::Double, kDecimal},
        {Q("Iterm"), MEMBER(F, Iterm), K::Double, kTenths16},
        {Q("Dterm"), MEMBER(F, Dterm), K::Double, kTenths16},
        {Q("Material_Index"), MEMBER(F, Material_Index), K::Integer,
         record({{1, NUM_MATERIALS}}, "no such material: the materials are 1 to 100"), L::BelowOneIsOne},
        {Q("Ramp1_Power"), MEMBER(F, Ramp1_Power), K::Double, kTenths16},
        {Q("Ramp1_Time"), MEMBER(F, Ramp1_Time), K::Double, kDecimal},
        {Q("Soak1_Time"), MEMBER(F, Soak1_Time), K::Double, kDecimal},
        {Q("Ramp2_Power"), MEMBER(F, Ramp2_Power), K::Double, kTenths16},
        {Q("Ramp2_Time"), MEMBER(F, Ramp2_Time), K::Double, kDecimal},
        {Q("Soak2_Time"), MEMBER(F, Soak2_Time), K::Double, kDecimal},
        {Q("Ramp3_Power"), MEMBER(F, Ramp3_Power), K::Double, kNever},
        {Q("Ramp3_Time"), MEMBER(F, Ramp3_Time), K::Double, kNever},
        {Q("Soak3_Time"), MEMBER(F, Soak3_Time), K::Double, kNever},
        {Q("Ramp4_Power"), MEMBER(F, Ramp4_Power), K::Double, kNever},
        {Q("Ramp4_Time"), MEMBER(F, Ramp4_Time), K::Double, kNever},
        {Q("Soak4_Time"), MEMBER(F, Soak4_Time), K::Double, kNever},
        {Q("Feed_Power"), MEMBER(F, Feed_Power), K::Double, kTenths16},
        {Q("Feed_Ramp"), MEMBER(F, Feed_Ramp), K::Double, kDecimal},
        {Q("Feed_Time"), MEMBER(F, Feed_Time), K::Double, kDecimal},
        {Q("Feed2_Power"), MEMBER(F, Feed2_Power), K::Double, kNever},
        {Q("Feed2_Ramp"), MEMBER(F, Feed2_Ramp), K::Double, kNever},
        {Q("Feed2_Time"), MEMBER(F, Feed2_Time), K::Double, kNever},
        {Q("Feed3_Power"), MEMBER(F, Feed3_Power), K::Double, kNever},
        {Q("Feed3_Ramp"), MEMBER(F, Feed3_Ramp), K::Double, kNever},
        {Q("Feed3_Time"), MEMBER(F, Feed3_Time), K::Double, kNever},
        {Q("Idle_Power"), MEMBER(F, Idle_Power), K::Double, kTenths16},
        {Q("Idle_Ramp_Time"), MEMBER(F, Idle_Ramp_Time), K::Double, kDecimal},
        {Q("Pocket"), MEMBER(F, Pocket), K::Integer, kValue},
        {Q("Tooling"), MEMBER(F, Tooling), K::Integer, kValue},
        {Q("Crystal_Fail"), MEMBER(F, Crystal_Fail), K::Integer, kNever},
        {Q("Quality_Dev"), MEMBER(F, Quality_Dev), K::Integer, kValue},
        {Q("Quality_Cts"), MEMBER(F, Quality_Cts), K::Integer, kValue},
        {Q("Stability_Single"), MEMBER(F, Stability_Single), K::Integer, kValue},
        {Q("Stability_Total"), MEMBER(F, Stability_Total), K::Integer, kValue},
        {Q("Shutter_Delay"), MEMBER(F, Shutter_Delay), K::Double, kDecimal},
        {Q("Capture"), MEMBER(F, Capture), K::Double, kTenths16},
        {Q("Control_Error"), MEMBER(F, Control_Error), K::Integer, kValue},
        {Q("Control_Error_Percent"), MEMBER(F, Control_Error_Percent), K::Double, kTenths16},
        {Q("Sampling"), MEMBER(F, Sampling), K::Integer, kValue},
        {Q("Sample_Accuracy"), MEMBER(F, Sample_Accuracy), K::Double, kTenths16},
        {Q("Sample_Time"), MEMBER(F, Sample_Time), K::Integer, kValue},
        {Q("Control_Delay"), MEMBER(F, Control_Delay), K::Integer, kValue},
        {Q("Sample_Hold"), MEMBER(F, Sample_Hold), K::Integer, kValue},
        {Q("Sens1_Fail"), MEMBER(F, Sens1_Fail), K::Integer, kValue},
        {Q("Sens1_Pos"), MEMBER(F, Sens1_Pos), K::Integer, kValue},
        {Q("Sens1_Back"), MEMBER(F, Sens1_Back), K::Integer, kValue},
        {Q("Sens1_BkPos"), MEMBER(F, Sens1_BkPos), K::Integer, kValue},
        {Q("Sens2_Fail"), MEMBER(F, Sens2_Fail), K::Integer, kValue},
        {Q("Sens2_Pos"), MEMBER(F, Sens2_Pos), K::Integer, kValue},
        {Q("Sens2_Back"), MEMBER(F, Sens2_Back), K::Integer, kValue},
        {Q("Sens2_BkPos"), MEMBER(F, Sens2_BkPos), K::Integer, kValue},
        {Q("Sens3_Fail"), MEMBER(F, Sens3_Fail), K::Integer, kValue},
        {Q("Sens3_Pos"), MEMBER(F, Sens3_Pos), K::Integer, kValue},
        {Q("Sens3_Back"), MEMBER(F, Sens3_Back), K::Integer, kValue},
        {Q("Sens3_BkPos"), MEMBER(F, Sens3_BkPos), K::Integer, kValue},
        {Q("Sens4_Fail"), MEMBER(F, Sens4_Fail), K::Integer, kValue},
        {Q("Sens4_Pos"), MEMBER(F, Sens4_Pos), K::Integer, kValue},
        {Q("Sens4_Back"), MEMBER(F, Sens4_Back), K::Integer, kValue},
        {Q("Sens4_BkPos"), MEMBER(F, Sens4_BkPos), K::Integer, kValue},
    }};
    return t;
}

const RecordTable<MaterialRecord>& MaterialColumns() {
    using M = MaterialRecord;
    // The instrument holds the density in hundredths and the Z-factor in thousandths.
    static const RecordTable<M> t{"Materials", "Material ", NUM_MATERIALS, {
        {Q("Material"), MEMBER(M, Name), K::Name, kName, L::StripCommas},
        {Q("Density"), MEMBER(M, Density), K::Double, wire(W::R32, 100)},
        {Q("ZFactor"), MEMBER(M, ZFactor), K::Double, kThousandths32},
    }};
    return t;
}

const RecordTable<SystemBlock>& SystemColumns() {
    using S = SystemBlock;
    // The block's write carries the period, the frequencies and the whole members of its set; the
    // toolings 1 to 4, the power scales and the filter constant never travel with it, and the
    // baud is kept for other programs only.
    static const RecordTable<S> t{"System", "System", 1, {
        {Q("Period"), MEMBER(S, Period), K::Double, wire(W::R16, 100)},
        {Q("Simulate Mode"), MEMBER(S, Simulate), K::Integer, kValue},
        {Q("System Tooling"), MEMBER(S, SystemTooling), K::Integer, kValue},
        {Q("Min Freq"), MEMBER(S, MinFreq), K::Double, kTenths16, L::MegaHertz},
        {Q("Max Freq"), MEMBER(S, MaxFreq), K::Double, kTenths16, L::MegaHertz},
        {Q("Dev Graph"), MEMBER(S, DevGraph), K::Integer, kValue},
        {Q("Alpha"), MEMBER(S, Alpha), K::Double, kNever},
        {Q("Baud"), MEMBER(S, Baud), K::Integer, kNever},
        {Q("Pass Enable"), MEMBER(S, PassEnable), K::Integer, kValue},
        {Q("Password"), MEMBER(S, Password), K::Integer, kValue},
        {Q("Alarm Sound"), MEMBER(S, AlarmSound), K::Integer, kValue},
        {Q("Alert Sound"), MEMBER(S, AlertSound), K::Integer, kValue},
        {Q("Attn Sound"), MEMBER(S, AttnSound), K::Integer, kValue},
        {Q("Xtool1"), MEMBER(S, Xtool1), K::Integer, kNever},
        {Q("Xtool2"), MEMBER(S, Xtool2), K::Integer, kNever},
        {Q("Xtool3"), MEMBER(S, Xtool3), K::Integer, kNever},
        {Q("Xtool4"), MEMBER(S, Xtool4), K::Integer, kNever},
        {Q("Power Scale 1"), MEMBER(S, PowerScale1), K::Double, kNever},
        {Q("Power Scale 2"), MEMBER(S, PowerScale2), K::Double, kNever},
        {Q("Power Scale 3"), MEMBER(S, PowerScale3), K::Double, kNever},
        {Q("Power Scale 4"), MEMBER(S, PowerScale4), K::Double, kNever},
        // The filter constant once more, for programs that read it under this name.
        {Q("Rate_FilterAlpha_TC"), MEMBER(S, Alpha), K::Double, kNever, L::NotRead},
    }};
    return t;
}

const RecordTable<LogicRecord>& LogicColumns() {
    using G = LogicRecord;
    // The codes go out as their digits, whatever they are: the instrument checks the statement.
    // The condition ends at the first code of 0 or less; the defined flag is not sent (the write
    // derives its own from the codes).
    static const RecordTable<G> t{"Logic", "Statement ", NUM_LOGIC, {
        {Q("Name"), MEMBER(G, Name), K::Name, kName, L::Underscores},
        {Q("IF1"), "IF1", &ifTerm<1>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF2"), "IF2", &ifTerm<2>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF3"), "IF3", &ifTerm<3>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF4"), "IF4", &ifTerm<4>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF5"), "IF5", &ifTerm<5>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF6"), "IF6", &ifTerm<6>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF7"), "IF7", &ifTerm<7>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF8"), "IF8", &ifTerm<8>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF9"), "IF9", &ifTerm<9>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF10"), "IF10", &ifTerm<10>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF11"), "IF11", &ifTerm<11>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF12"), "IF12", &ifTerm<12>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF13"), "IF13", &ifTerm<13>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF14"), "IF14", &ifTerm<14>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF15"), "IF15", &ifTerm<15>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("IF16"), "IF16", &ifTerm<16>, K::Long, kValue, L::AsStored, nullptr, true},
        {Q("THEN"), MEMBER(G, Then), K::Long, kValue},
        {Q("Defined"), MEMBER(G, Defined), K::Integer, kNever},
    }};
    return t;
}

namespace {

template <class C>
bool noInputs(const C& c) {
    return c.UseInputs.isEmpty();
}

// What sensors and sources share after their first column; the shutter delay travels in
// milliseconds.
template <class C>
void addChannelColumns(std::vector<ParamColumn<C>>& cols) {
    const std::vector<ParamColumn<C>> shared = {
        {Q("Shutter"), MEMBER(C, Shutter), K::Long, kValue},
        {Q("Shutter_Delay"), MEMBER(C, Shutter_Delay), K::Double, wire(W::Dec, 1000)},
        {Q("Num_Positions"), MEMBER(C, Num_Positions), K::Long, kValue},
        {Q("Current_Position"), MEMBER(C, Current_Position), K::Long, kValue},
        {Q("Control_Type"), MEMBER(C, Control_Type), K::Long, kValue},
        {Q("Feedback_Type"), MEMBER(C, Feedback_Type), K::Long, kValue},
        {Q("Indexer_Delay"), MEMBER(C, Indexer_Delay), K::Long, kValue},
        // An empty input list stores sixteen zeros in both lists.
        {Q("UseInputs"), MEMBER(C, UseInputs), K::Text, kList, L::TrimBlanks, &noInputs<C>},
        {Q("UseRelays"), MEMBER(C, UseRelays), K::Text, kList, L::TrimBlanks, &noInputs<C>},
        {QString(), MEMBER(C, Drive_Type), K::Long, kValue},
    };
    cols.insert(cols.end(), shared.begin(), shared.end());
}

}  // namespace

const RecordTable<SensorRecord>& SensorColumns() {
    using C = SensorRecord;
    static const RecordTable<C> t = [] {
        RecordTable<C> r{"Sensors", "Sensor ", NUM_SENSORS, {{Q("Tooling"), MEMBER(C, Tooling), K::Long, kValue}}};
        addChannelColumns(r.columns);
        return r;
    }();
    return t;
}

const RecordTable<SourceRecord>& SourceColumns() {
    using C = SourceRecord;
    // The voltage scale travels in tenths of a volt, as decimal text.
    static const RecordTable<C> t = [] {
        RecordTable<C> r{"Sources", "Source ", NUM_SOURCES,
                         {{Q("Voltage_Scale"), MEMBER(C, Voltage_Scale), K::Double, wire(W::Dec, 10)}}};
        addChannelColumns(r.columns);
        return r;
    }();
    return t;
}

const RecordTable<InputRecord>& InputColumns() {
    using I = InputRecord;
    static const RecordTable<I> t{"InputsV9", "Input ", NUM_INPUTS, {
        {Q("Name"), MEMBER(I, Name), K::Name, kIOName, L::Underscores},
        {Q("Level"), MEMBER(I, Level), K::Long, kValue},
        {Q("Pin"), MEMBER(I, Pin), K::Long, kValue},
        {Q("UsedBy"), MEMBER(I, UsedBy), K::Long, kValue},
        {Q("NameMode"), MEMBER(I, NameMode), K::Long, kValue},
    }};
    return t;
}

const RecordTable<RelayRecord>& RelayColumns() {
    using Y = RelayRecord;
    // The pulse width travels in milliseconds, as decimal text.
    static const RecordTable<Y> t{"RelaysV9", "Relay ", NUM_RELAYS, {
        {Q("Name"), MEMBER(Y, Name), K::Name, kIOName, L::Underscores},
        {Q("Type"), MEMBER(Y, Type), K::Long, kValue},
        {Q("Pulses"), MEMBER(Y, Pulses), K::Long, kValue},
        {Q("Width"), MEMBER(Y, Width), K::Double, wire(W::Dec, 1000)},
        {Q("Pin"), MEMBER(Y, Pin), K::Long, kValue},
        {Q("UsedBy"), MEMBER(Y, UsedBy), K::Long, kValue},
        {Q("NameMode"), MEMBER(Y, NameMode), K::Long, kValue},
    }};
    return t;
}
