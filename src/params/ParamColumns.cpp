#include "params/ParamColumns.h"

#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QRegularExpression>

#include <cmath>

#include <initializer_list>

namespace {
const char* const kZeroIOListText = "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0";
}  // namespace

const QString kZeroIOList = QString::fromLatin1(kZeroIOListText);

// ---- Members ---------------------------------------------------------------------------------

double ConstMemberRef::number() const {
    switch (type) {
    case Type::I16: return *static_cast<const int16_t*>(p);
    case Type::I32: return *static_cast<const int32_t*>(p);
    case Type::Double: return *static_cast<const double*>(p);
    default: return 0;
    }
}

QString ConstMemberRef::text() const {
    if (type == Type::Name) return static_cast<const Name16Text*>(p)->str();
    if (type == Type::Text) return *static_cast<const QString*>(p);
    return QString();
}

void MemberRef::setNumber(double v) const {
    switch (type) {
    case Type::I16: *static_cast<int16_t*>(p) = static_cast<int16_t>(v); break;
    case Type::I32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case Type::Double: *static_cast<double*>(p) = v; break;
    default: break;
    }
}

void MemberRef::setText(const QString& t) const {
    if (type == Type::Name) *static_cast<Name16Text*>(p) = t;
    else if (type == Type::Text) *static_cast<QString*>(p) = t;
}

// ---- The wire forms ------------------------------------------------------------------------

namespace {

// A name the frame cannot carry or the instrument cannot show.
enum class NameFault { None, TooLong, FrameStart, Control, NotLatin1 };

NameFault nameFault(const QString& t, bool padZeros) {
    if (t.size() > 16) return NameFault::TooLong;
    // Zeros that end an input's or relay's name are the pad of a record nobody filled (all
    // sixteen of them: a name nobody has set): they go out as blanks.
    qsizetype n = t.size();
    if (padZeros)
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

// A number written as decimal text (15 digits) and read back, as the instrument reads it.
std::optional<double> throughText(double v) {
    if (IsPlainWhole(v)) return v;  // its text reads back as itself
    return StrictDouble(NumberText(v));
}

// Whether a number's decimal text (15 digits) reads back as a number within a part in 10^14 of
// it: 0, and every number of a size between 1e-250 and 1e15 (the text of a number much nearer 0
// need not read back as a number).
bool textReadsBackClose(double v) {
    const double a = std::fabs(v);
    return a == 0 || (a > 1e-250 && a < 1e15);
}

// Whether a number that travels as decimal text and is then rounded to a 32-bit field fits it
// beyond doubt: its text reads back close to it, and far inside the field. The checks of a whole
// set ask this of every such member (`fits`); only a number near the edge is written out and
// read back, as its wire value is made.
bool clearlyFits32(double v, double scale) { return textReadsBackClose(v) && std::fabs(v * scale) < 1e9; }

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

// A converted value into the member, times the factor; false (nothing stored) when there is none.
template <class T>
bool put(const MemberRef& m, const std::optional<T>& v, double factor = 1) {
    if (!v) return false;
    m.setNumber(scaled(static_cast<double>(*v), factor));
    return true;
}

// The whole text a number, rounded to a whole one (halves to even) whatever its size: what
// decimal text carries.
std::optional<double> strictWhole(QStringView t) {
    const auto v = StrictDouble(t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::nearbyint(*v);
}

}  // namespace

std::optional<int32_t> WireField::number(ConstMemberRef m) const {
    switch (form) {
    case Form::Whole: return static_cast<int32_t>(m.number());
    case Form::R16: {
        const auto w = RoundToInt16(scaled(m.number(), scale));
        if (!w) return std::nullopt;
        return static_cast<int32_t>(*w);
    }
    case Form::R32: return RoundToInt32(scaled(m.number(), scale));
    case Form::T32: {
        const auto back = throughText(scaled(m.number(), scale));
        if (!back) return std::nullopt;
        return RoundToInt32(*back);
    }
    case Form::DevText: {
        // The limit goes through its decimal text first, then the product is rounded.
        const auto back = throughText(m.number());
        if (!back) return std::nullopt;
        return RoundToInt32(*back * scale);
    }
    case Form::None:
    case Form::Dec:
    case Form::Name:
    case Form::List: break;
    }
    return std::nullopt;
}

std::optional<QString> WireField::text(ConstMemberRef m) const {
    switch (form) {
    case Form::Dec: {
        const double v = scaled(m.number(), scale);
        if (!std::isfinite(v)) return std::nullopt;
        return NumberText(v);
    }
    case Form::Name: {
        if (!padZeros) return m.text();
        // The zeros that end the name, the pad of a record nobody filled, go out as blanks: a
        // zero byte cannot be framed. A zero inside the name stays, and the name is not sent.
        QString t = m.text();
        for (qsizetype i = t.size(); i > 0 && t.at(i - 1) == QChar(0); --i) t[i - 1] = QLatin1Char(' ');
        return t;
    }
    case Form::List: return m.text();
    case Form::None: return std::nullopt;
    default: break;
    }
    const auto v = number(m);
    if (!v) return std::nullopt;
    return QString::number(*v);
}

bool WireField::fits(ConstMemberRef m) const {
    switch (form) {
    case Form::None:
    case Form::Whole: return true;
    case Form::Name: return nameFault(m.text(), padZeros) == NameFault::None;
    case Form::List: return isIOList(m.text());
    case Form::Dec: return std::isfinite(scaled(m.number(), scale));
    case Form::T32:
        if (clearlyFits32(scaled(m.number(), scale), 1)) return true;
        break;
    case Form::DevText:
        if (clearlyFits32(m.number(), scale)) return true;
        break;
    case Form::R16:
        // Rounded, anything of a size up to 32767 fits; the rest is rounded to see.
        if (std::fabs(scaled(m.number(), scale)) <= 32767.0) return true;
        break;
    case Form::R32:
        if (std::fabs(scaled(m.number(), scale)) <= 2147483647.0) return true;
        break;
    }
    return number(m).has_value();
}

QString WireField::whyNot(const QString& t) const {
    switch (form) {
    case Form::R16: return fieldText(scale, true);
    case Form::R32:
    case Form::T32:
    case Form::DevText: return fieldText(scale, false);
    case Form::Dec: return QStringLiteral("does not fit its field: decimal text of a finite number");
    case Form::Name:
        switch (nameFault(t, padZeros)) {
        case NameFault::TooLong: return QStringLiteral("cannot be sent: more than 16 characters");
        case NameFault::FrameStart: return QStringLiteral("cannot be sent: it holds \"!\"");
        case NameFault::Control: return QStringLiteral("cannot be sent: it holds a control character");
        case NameFault::NotLatin1: return QStringLiteral("cannot be sent: it holds a character without a Latin-1 byte");
        case NameFault::None: break;
        }
        return QString();
    case Form::List: return QStringLiteral("cannot be sent: not 16 whole numbers joined by \":\"");
    case Form::None:
    case Form::Whole: break;
    }
    return QString();
}

bool WireField::store(MemberRef m, QStringView t) const {
    // The product with 1 / scale is the one the instrument's format uses: the wire number times
    // 0.1 is stored as it comes out, not rounded to tenths.
    const double inverse = 1.0 / scale;
    const bool narrow = m.type == MemberRef::Type::I16;
    switch (read) {
    case Read::Strict: return narrow ? put(m, StrictInt16(t)) : put(m, StrictInt32(t));
    case Read::StrictScaled:
        // As wide as the write: a member the instrument holds in 32 bits, or takes as decimal
        // text, comes back whole.
        switch (form) {
        case Form::R32:
        case Form::T32:
        case Form::DevText: return put(m, StrictInt32(t), inverse);
        case Form::Dec: return put(m, strictWhole(t), inverse);
        default: return put(m, StrictInt16(t), inverse);
        }
    case Read::RealScaled: return put(m, StrictDouble(t), inverse);
    case Read::Lead: return narrow ? put(m, RoundToInt16(LeadingNumber(t))) : put(m, RoundToInt32(LeadingNumber(t)));
    case Read::LeadScaled: {
        const double v = LeadingNumber(t);
        if (!std::isfinite(v)) return false;
        m.setNumber(v / scale);
        return true;
    }
    case Read::Name: m.setText(TrimBlanks(t.toString())); return true;
    case Read::None: break;
    }
    return false;
}

// ---- What the wire carries ----------------------------------------------------------------------

bool WireLimit::holds(ConstMemberRef m) const {
    switch (rule) {
    case Rule::Never: return true;
    case Rule::Field: return field.fits(m);
    case Rule::Record: {
        const double v = m.number();
        for (const Interval& r : ranges)
            if (v >= r.lo && v <= r.hi) return true;  // NaN lies in none
        return false;
    }
    }
    return true;
}

QString WireLimit::why(const QString& text) const {
    switch (rule) {
    case Rule::Field: return field.whyNot(text);
    case Rule::Record: {
        if (what) return QString::fromLatin1(what);
        QStringList parts;
        for (const Interval& r : ranges) parts << rangeText(r.lo, r.hi);
        return parts.join(QStringLiteral(", or "));
    }
    case Rule::Never: break;
    }
    return QString();
}

// ---- The catalogue ---------------------------------------------------------------------------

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
template <auto M>
ConstMemberRef constRefTo(const typename MemberOf<decltype(M)>::Record& r) {
    return ConstMemberRef::of(r.*M);
}
template <int I>
MemberRef ifTerm(LogicRecord& r) {
    return MemberRef::of(r.IfTerms[static_cast<size_t>(I)]);
}
template <int I>
ConstMemberRef constIfTerm(const LogicRecord& r) {
    return ConstMemberRef::of(r.IfTerms[static_cast<size_t>(I)]);
}
template <int I>
RecordMember<LogicRecord> ifTermRef() {
    return {&ifTerm<I>, &constIfTerm<I>};
}

using K = ColumnKind;
using L = LoadRule;
using W = WireLimit::Rule;
using Form = WireField::Form;
using Read = WireField::Read;
using Init = MemberDefault::Init;

QString Q(const char* s) { return s ? QString::fromLatin1(s) : QString(); }

// One row of the catalogue as it is written below: the column, member and kind, then what the
// member has of its own.
template <class Rec>
struct Row {
    ParamColumn<Rec> c;
    Row& wire(WireField w) {
        c.wire = w;
        return *this;
    }
    Row& codecOnly() {
        c.wire.carried = false;
        return *this;
    }
    Row& load(LoadRule r) {
        c.load = r;
        return *this;
    }
    Row& set(double v) {
        c.def = {Init::Set, v, nullptr};
        return *this;
    }
    Row& setText(const char* t) {
        c.def = {Init::Set, 0, t};
        return *this;
    }
    Row& numbered(const char* prefix) {
        c.def = {Init::Numbered, 0, prefix};
        return *this;
    }
    // A column default that InitDefaults does not set (sensors and sources have no defaults).
    Row& file(double v) {
        c.def = {Init::Keep, v, nullptr};
        return *this;
    }
    Row& fileText(const char* t) {
        c.def = {Init::Keep, 0, t};
        return *this;
    }
    Row& limit(WireLimit l) {
        c.limit = std::move(l);
        c.structural = true;
        return *this;
    }
    Row& zeroListWhen(bool (*when)(const Rec&)) {
        c.zeroListWhen = when;
        return *this;
    }
    Row& listItem() {
        c.listItem = true;
        return *this;
    }
    Row& edit(EditRow e) {
        c.edit = e;
        return *this;
    }
    operator ParamColumn<Rec>() const { return c; }  // NOLINT(google-explicit-constructor)
};

template <class Rec>
Row<Rec> row(const char* column, const char* member, RecordMember<Rec> ref, ColumnKind kind) {
    return Row<Rec>{ParamColumn<Rec>{Q(column), member, ref, kind, WireLimit{}, LoadRule::AsStored, nullptr, false,
                                      WireField{}, MemberDefault{}, EditRow{}, false}};
}

// The member's name and the reference to it.
#define COL(Rec, column, m, kind) row<Rec>(column, #m, {&refTo<&Rec::m>, &constRefTo<&Rec::m>}, kind)

// The wire fields of the command set.
WireField whole(int item, Read read = Read::Strict) { return {item, Form::Whole, 1, read, true, false}; }
WireField lead(int item) { return whole(item, Read::Lead); }
WireField fixed(int item, Form form, double scale, Read read = Read::RealScaled) {
    return {item, form, scale, read, true, false};
}
WireField tenths16(int item) { return fixed(item, Form::R16, 10); }
WireField thousandths32(int item) { return fixed(item, Form::R32, 1000); }
// Travels as its own decimal text and comes back as a whole number.
WireField decimal(int item) { return fixed(item, Form::Dec, 1, Read::StrictScaled); }
// Travels as decimal text in 1/scale units (milliseconds, tenths of a volt).
WireField decimalIn(int item, double scale) { return fixed(item, Form::Dec, scale, Read::LeadScaled); }
WireField name(int item) { return {item, Form::Name, 1, Read::Name, true, false}; }
// An input's or relay's name: zeros at its end are the pad of a record nobody filled.
WireField ioName(int item) { return {item, Form::Name, 1, Read::Name, true, true}; }
WireField list() { return {0, Form::List, 1, Read::None, true, false}; }

WireLimit record(std::initializer_list<WireLimit::Interval> ranges, const char* what) {
    return {W::Record, WireField{}, ranges, what};
}

// What the wire carries of a member, as the checks judge it: what its field carries, for the
// members the transfers send.
WireLimit limitOf(const WireField& w) {
    if (!w.travels() || !w.carried) return {};
    return {W::Field, w, {}, nullptr};
}

// The set's structure: the chain's links and counts within the layer pool.
const WireLimit kLink = record({{-1, NUM_LAYERS}}, "outside the layer pool: -1 to 999");
const WireLimit kLayerCount = record({{0, NUM_LAYERS}}, "not a count of the layer pool: 0 to 999");

// The limits and the item index, once every row is written.
template <class Rec>
RecordTable<Rec> finish(const char* table, const char* label, int count, std::vector<ParamColumn<Rec>> columns,
                        const char* key) {
    RecordTable<Rec> t{table, label, count, std::move(columns), key, {}};
    for (size_t i = 0; i < t.columns.size(); ++i) {
        ParamColumn<Rec>& c = t.columns[i];
        if (!c.structural) c.limit = limitOf(c.wire);
        if (c.wire.item <= 0 || !c.wire.travels()) continue;
        if (t.byItem.size() <= static_cast<size_t>(c.wire.item)) t.byItem.resize(static_cast<size_t>(c.wire.item) + 1, -1);
        Q_ASSERT(t.byItem[static_cast<size_t>(c.wire.item)] < 0);
        t.byItem[static_cast<size_t>(c.wire.item)] = static_cast<int>(i);
    }
    return t;
}

// The layer editor's messages that several of its rows share.
const char* const kRateMessage = "Valid Rate values are 0.0 to 999.9";
const char* const kThickMessage = "Valid Thickness values are 0.0 to 999.99";
const char* const kPowerMessage = "Valid Power values are 0.0 to 99.9";
const char* const kDevMessage = "Valid Alarm values are 0 to 99.9 %";

// Editor rows without a typed range: a time cell and a list.
EditRow time(const char* caption, const char* tip) { return {caption, 0, 0, 0, 5999, nullptr, tip}; }
EditRow choice(const char* caption, const char* tip) {
    return {caption, kShortestText, kShortestText, 0, 0, nullptr, tip};
}

// The film editor's rows: percentages and powers in tenths (an entry of 0 shows "0.0" or "0"),
// and the whole numbers judged as the number they are stored as.
const char* const kPercentMessage = "Valid Percent values are 0 to 100";
EditRow percent(const char* caption, const char* tip) {
    return {caption, 1, kShortestText, 0, 100, kPercentMessage, tip, "0.0"};
}
EditRow filmPower(const char* caption, const char* tip) {
    return {caption, 1, kShortestText, 0, 100, "Valid Power values are 0 to 100", tip};
}
EditRow wholeNumber(const char* caption, double lo, double hi, const char* message, const char* tip,
                    const char* zeroText = nullptr) {
    return {caption, 0, kShortestText, lo, hi, message, tip, zeroText, true};
}
// A stability limit: 0 disables the check, a shift the crystal can report starts at 25 Hz. What
// is typed must lie below 1 or above 24 (and within 0 to 9999); the whole number stored is the
// typed value rounded, so 0.7 is kept as 1 and 24.3 as 24.
bool stabilityTyped(double v) { return v < 1 || v > 24; }
EditRow stability(const char* caption, const char* message, const char* tip) {
    return {caption, 0, kShortestText, 0, 9999, message, tip, nullptr, false, &stabilityTyped};
}

}  // namespace

// The catalogue tables keep one column to a line and its chained settings beneath it, as a
// table is read; the formatter would pack them by line length.
// clang-format off
const RecordTable<ProcessRecord>& ProcessColumns() {
    using P = ProcessRecord;
    static const RecordTable<P> t = finish<P>("Processes", "Process ", NUM_PROCESSES, {
        COL(P, "Process_Name", Name, K::Name).wire(name(1)).load(L::StripCommas).numbered("Process "),
        COL(P, "First_Layer", First_Layer, K::Integer).wire(lead(3)).set(-1)
            .limit(record({{-1, -1}, {1, NUM_LAYERS}}, "no such layer: -1 (none) or the layers 1 to 999")),
        COL(P, "Number_Layers", Number_Layers, K::Integer).wire(lead(2)).set(0).limit(kLayerCount),
        COL(P, "Number_Act_Layers", Number_Act_Layers, K::Integer).wire(lead(4)).set(0).limit(kLayerCount),
    }, "Process_Number");
    return t;
}

const RecordTable<LayerRecord>& LayerColumns() {
    using Y = LayerRecord;
    // Set points, ramps and the alarm limits of a slot keep their values at InitDefaults. Ramp 4
    // lives in the codec alone: the layer command never carries it. The alarm limits have
    // columns files made before them lack.
    static const RecordTable<Y> t = finish<Y>("Layers", "Layer ", NUM_LAYERS, {
        COL(Y, "Rate", Rate, K::Double).wire(tenths16(1))
            .edit({"Initial Rate", 1, 1, 0, 999.9, kRateMessage, "Starting rate setpoint in A/s."}),
        COL(Y, "Time_Setpoint", Time_Setpoint, K::Double).wire(fixed(3, Form::T32, 1, Read::StrictScaled))
            .edit(time("Time SetPt", "Time after deposit begins to end layer, 0 disables.")),
        COL(Y, "Final_Thick", Final_Thick, K::Double).wire(thousandths32(2))
            .edit({"Final Thick.", 3, 3, 0, 999.99, kThickMessage, "Thickness setpoint in kA."}),
        COL(Y, "Thick_Limit", Thick_Limit, K::Double).wire(thousandths32(4))
            .edit({"Thick SetPt", 3, 3, 0, 999.99, kThickMessage, "Thickness to trigger Setpoint relay, 0 disables."}),
        COL(Y, "Film_Number", Film_Number, K::Integer).wire(whole(21)).load(L::BelowOneIsOne).set(-1)
            .limit(record({{1, NUM_FILMS}}, "no such film: the films are 1 to 50")),
        COL(Y, "Start_Mode", Start_Mode, K::Integer).wire(whole(5)).set(1)
            .edit(choice("Start Mode", "Start next layer automatically, or wait for user start.")),
        COL(Y, "Next_Layer", Next_Layer, K::Integer).wire(whole(22)).set(-1).limit(kLink),
        COL(Y, "CoDep_Layer", CoDep_Layer, K::Integer).wire(whole(23)).set(-1).limit(kLink),
        COL(Y, "Sensor1", Sensor1, K::Integer).wire(whole(9)).set(1)
            .edit(choice("Sensor 1", "Use Sensor 1 for this layer?")),
        COL(Y, "Sensor2", Sensor2, K::Integer).wire(whole(10)).set(0)
            .edit(choice("Sensor 2", "Use Sensor 2 for this layer?")),
        COL(Y, "Sensor3", Sensor3, K::Integer).wire(whole(11)).set(0)
            .edit(choice("Sensor 3", "Use Sensor 3 for this layer?")),
        COL(Y, "Sensor4", Sensor4, K::Integer).wire(whole(12)).set(0)
            .edit(choice("Sensor 4", "Use Sensor 4 for this layer?")),
        COL(Y, "Output_Number", Output_Number, K::Integer).wire(whole(6)).load(L::BelowOneIsOne).set(1)
            .edit(choice("Source", "Select source output used for this layer?")),
        COL(Y, "Max_Power1", Max_Power1, K::Double).wire(tenths16(7)).load(L::ZeroIs25).set(25.0)
            .edit({"Max. Power", 1, kShortestText, 0, 99.9, kPowerMessage, "Maximum allowed power in %, triggers power alarm."}),
        COL(Y, "Slew_Rate1", Slew_Rate1, K::Double).wire(tenths16(8)).load(L::ZeroIs25).set(25.0)
            .edit({"Slew Rate", 1, kShortestText, 0, 99.9, "Valid Slew rate values are 0.0 to 99.9%/sec.", "Maximum slew rate allowed in %/sec."}),
        COL(Y, "Ramp1_Enabled", Ramp1_Enabled, K::YesNo).wire(fixed(13, Form::R16, 1))
            .edit(choice("Ramp1 Enable", "Enable deposition Rate Ramp 1.")),
        COL(Y, "Ramp1_Start", Ramp1_Start, K::Double).wire(thousandths32(14))
            .edit({"Ramp1 Start", 3, kShortestText, 0, 999.99, "Valid Thickness values are 0 to 999.99", "Thickness in kA that triggers Rate Ramp 1."}),
        COL(Y, "Ramp1_Rate", Ramp1_Rate, K::Double).wire(tenths16(15))
            .edit({"Ramp1 Rate", 1, kShortestText, 0, 999.9, "Valid Rate values are 0 to 999.9", "New rate setpoint for Rate Ramp 1."}),
        COL(Y, "Ramp1_Time", Ramp1_Time, K::Double).wire(fixed(16, Form::R32, 1, Read::StrictScaled))
            .edit(time("Ramp1 Time", "Time to ramp to Rate Ramp1 setpoint.")),
        COL(Y, "Ramp2_Enabled", Ramp2_Enabled, K::YesNo).wire(fixed(17, Form::R16, 1))
            .edit(choice("Ramp2 Enable", "Enable deposition Rate Ramp 2.")),
        COL(Y, "Ramp2_Start", Ramp2_Start, K::Double).wire(thousandths32(18))
            .edit({"Ramp2 Start", 3, kShortestText, 0, 999.99, "Valid Thickness values are 0 to 999.99", "Thickness in kA that triggers Rate Ramp 2."}),
        COL(Y, "Ramp2_Rate", Ramp2_Rate, K::Double).wire(tenths16(19))
            .edit({"Ramp2 Rate", 1, kShortestText, 0, 999.9, "Valid Rate values are 0 to 999.9", "New rate setpoint for Rate Ramp 2."}),
        COL(Y, "Ramp2_Time", Ramp2_Time, K::Double).wire(fixed(20, Form::R32, 1))
            .edit(time("Ramp2 Time", "Time to ramp to Rate Ramp 2 setpoint.")),
        COL(Y, "Ramp3_Enabled", Ramp3_Enabled, K::YesNo).wire(fixed(30, Form::R16, 1))
            .edit(choice("Ramp3 Enable", "Enable deposition Rate Ramp 3.")),
        COL(Y, "Ramp3_Start", Ramp3_Start, K::Double).wire(thousandths32(31))
            .edit({"Ramp3 Start", 3, kShortestText, 0, 999.99, "Valid Thickness values are 0 to 999.99", "Thickness in kA that triggers Rate Ramp 3."}),
        COL(Y, "Ramp3_Rate", Ramp3_Rate, K::Double).wire(tenths16(32))
            .edit({"Ramp3 Rate", 1, kShortestText, 0, 999.9, "Valid Rate values are 0 to 999.9", "New rate setpoint for Rate Ramp 3."}),
        COL(Y, "Ramp3_Time", Ramp3_Time, K::Double).wire(fixed(33, Form::R32, 1))
            .edit(time("Ramp3 Time", "Time to ramp to Rate Ramp 3 setpoint.")),
        COL(Y, "FS_Rate", FS_Rate, K::Double).wire(tenths16(34)).set(10.0)
            .edit({"FS Rate", 1, 1, 1, 999.9, "Valid Rate values are 1.0 to 999.9", "Rate in A/s for Full Scale (10V) on analog output."}),
        COL(Y, "FS_Thick", FS_Thick, K::Double).wire(fixed(35, Form::R32, 10)).set(10.0)
            .edit({"FS Thick", 1, 1, 0.1, 999.9, "Valid Thickness values are 0.1 to 999.9", "Thickness in kA for Full Scale (10V) on analog output."}),
        COL(Y, "Ramp4_Enabled", Ramp4_Enabled, K::YesNo).wire(fixed(36, Form::R16, 1)).codecOnly(),
        COL(Y, "Ramp4_Start", Ramp4_Start, K::Double).wire(thousandths32(37)).codecOnly(),
        COL(Y, "Ramp4_Rate", Ramp4_Rate, K::Double).wire(tenths16(38)).codecOnly(),
        COL(Y, "Ramp4_Time", Ramp4_Time, K::Double).wire(fixed(39, Form::R32, 1)).codecOnly(),
        // Travels with the layer to and from the instrument, but has no column: the load derives it.
        COL(Y, nullptr, Free, K::Integer).wire(whole(24)).set(1),
        COL(Y, "Min_Power1", Min_Power1, K::Double).wire(fixed(25, Form::T32, 10)).load(L::WhenPresent)
            .edit({"Min. Power", 1, kShortestText, 0, 99.9, kPowerMessage, "Minimum  power in % to trigger power alarm."}),
        COL(Y, "Power_Alarm_Time", Power_Alarm_Time, K::Double).wire(fixed(26, Form::T32, 1)).load(L::WhenPresent)
            .edit({"Pwr Alarm", kShortestText, kShortestText, 0, 99, "Valid Alarm values are 0 to 99 sec.", "Time (in sec.) at Min/Max power to trigger alarm."}),
        COL(Y, "Rate_Dev_Attn", Rate_Dev_Attn, K::Double).wire(fixed(27, Form::DevText, 10, Read::StrictScaled))
            .load(L::WhenPresent)
            .edit({"Dev. Attn.", 1, kShortestText, 0, 99.9, kDevMessage, "Rate deviation in % to trigger attention."}),
        COL(Y, "Rate_Dev_Alert", Rate_Dev_Alert, K::Double).wire(fixed(28, Form::DevText, 10, Read::StrictScaled))
            .load(L::WhenPresent)
            .edit({"Dev. Alert", 1, kShortestText, 0, 99.9, kDevMessage, "Rate deviation in % to trigger alert."}),
        COL(Y, "Rate_Dev_Alarm", Rate_Dev_Alarm, K::Double).wire(fixed(29, Form::DevText, 10, Read::StrictScaled))
            .load(L::WhenPresent)
            .edit({"Dev. Alarm", 1, kShortestText, 0, 99.9, kDevMessage, "Rate deviation in % to trigger alarm."}),
    }, "Layer_Number");
    return t;
}

const RecordTable<FilmRecord>& FilmColumns() {
    using F = FilmRecord;
    // Times travel as their decimal text, powers and percentages in tenths of 16 bits; steps 3
    // and 4 and feeds 2 and 3 live in the codec alone, and the crystal failure setting has no
    // code at all: none of them is ever sent. The sensor members and the control delay keep
    // their values at InitDefaults.
    static const RecordTable<F> t = finish<F>("Films", "Film ", NUM_FILMS, {
        COL(F, "Film_Name", Name, K::Name).wire(name(101)).load(L::StripCommas).numbered("Film "),
        COL(F, "Pterm", Pterm, K::Double).wire(decimal(201)).set(0)
            .edit({"P Term", kShortestText, kShortestText, 0, 999, "Valid P Term values are 0 to 999", "Proportional gain of control loop."}),
        COL(F, "Iterm", Iterm, K::Double).wire(tenths16(202)).set(0)
            .edit({"I Term", 1, kShortestText, 0, 99.9, "Valid I Term values are 0 to 99.9", "Integral time constant of control loop."}),
        COL(F, "Dterm", Dterm, K::Double).wire(tenths16(203)).set(0)
            .edit({"D Term", 1, kShortestText, 0, 99.9, "Valid D Term values are 0 to 99.9", "Derivative time constant of control loop."}),
        COL(F, "Material_Index", Material_Index, K::Integer).wire(whole(204)).load(L::BelowOneIsOne).set(1)
            .limit(record({{1, NUM_MATERIALS}}, "no such material: the materials are 1 to 100")),
        COL(F, "Ramp1_Power", Ramp1_Power, K::Double).wire(tenths16(301)).set(0)
            .edit(filmPower("Ramp1 Pwr", "Power level for first preconditioning.")),
        COL(F, "Ramp1_Time", Ramp1_Time, K::Double).wire(decimal(302)).set(0)
            .edit(time("Ramp1 Time", "Time to ramp to Ramp1 Power.")),
        COL(F, "Soak1_Time", Soak1_Time, K::Double).wire(decimal(303)).set(0)
            .edit(time("Soak1 Time", "Time to hold Ramp1 Power.")),
        COL(F, "Ramp2_Power", Ramp2_Power, K::Double).wire(tenths16(304)).set(0)
            .edit(filmPower("Ramp2 Pwr", "Power level for second preconditioning.")),
        COL(F, "Ramp2_Time", Ramp2_Time, K::Double).wire(decimal(305)).set(0)
            .edit(time("Ramp2 Time", "Time to ramp to Ramp2 Power.")),
        COL(F, "Soak2_Time", Soak2_Time, K::Double).wire(decimal(306)).set(0)
            .edit(time("Soak2 Time", "Time to hold Ramp2 Power.")),
        COL(F, "Ramp3_Power", Ramp3_Power, K::Double).wire(tenths16(312)).codecOnly().set(0),
        COL(F, "Ramp3_Time", Ramp3_Time, K::Double).wire(decimal(313)).codecOnly().set(0),
        COL(F, "Soak3_Time", Soak3_Time, K::Double).wire(decimal(314)).codecOnly().set(0),
        COL(F, "Ramp4_Power", Ramp4_Power, K::Double).wire(tenths16(315)).codecOnly().set(0),
        COL(F, "Ramp4_Time", Ramp4_Time, K::Double).wire(decimal(316)).codecOnly().set(0),
        COL(F, "Soak4_Time", Soak4_Time, K::Double).wire(decimal(317)).codecOnly().set(0),
        COL(F, "Feed_Power", Feed_Power, K::Double).wire(tenths16(309)).set(0)
            .edit(filmPower("Feed Pwr", "Power level for wire Feed phase.")),
        COL(F, "Feed_Ramp", Feed_Ramp, K::Double).wire(decimal(310)).set(0)
            .edit(time("Feed Ramp", "Time to ramp to Feed Power.")),
        COL(F, "Feed_Time", Feed_Time, K::Double).wire(decimal(311)).set(0)
            .edit(time("Feed Time", "Time to hold to Feed Power.")),
        COL(F, "Feed2_Power", Feed2_Power, K::Double).wire(tenths16(318)).codecOnly().set(0),
        COL(F, "Feed2_Ramp", Feed2_Ramp, K::Double).wire(decimal(319)).codecOnly().set(0),
        COL(F, "Feed2_Time", Feed2_Time, K::Double).wire(decimal(320)).codecOnly().set(0),
        COL(F, "Feed3_Power", Feed3_Power, K::Double).wire(tenths16(321)).codecOnly().set(0),
        COL(F, "Feed3_Ramp", Feed3_Ramp, K::Double).wire(decimal(322)).codecOnly().set(0),
        COL(F, "Feed3_Time", Feed3_Time, K::Double).wire(decimal(323)).codecOnly().set(0),
        COL(F, "Idle_Power", Idle_Power, K::Double).wire(tenths16(307)).set(0)
            .edit(filmPower("Idle Pwr", "Power level for Idle phase.")),
        COL(F, "Idle_Ramp_Time", Idle_Ramp_Time, K::Double).wire(decimal(308)).set(0)
            .edit(time("IdleRamp", "Time to ramp to Idle Power.")),
        COL(F, "Pocket", Pocket, K::Integer).wire(whole(205)).set(0)
            .edit(choice("Pocket", "Selects source indexer pocket for material.")),
        COL(F, "Tooling", Tooling, K::Integer).wire(whole(206)).set(100)
            .edit(wholeNumber("Tooling", 10, 399, "Valid Tooling values are 10 to 399", "Compensates for QCM sensor location.", "100")),
        COL(F, "Crystal_Fail", Crystal_Fail, K::Integer).set(0),
        COL(F, "Quality_Dev", Quality_Dev, K::Integer).wire(whole(207)).set(0)
            .edit(wholeNumber("Quality % Dev.", 0, 99, "Valid Quality Deviation values are 0 (disable) to 99", "Rate deviation (0-99%) that increments counter. Zero disables")),
        COL(F, "Quality_Cts", Quality_Cts, K::Integer).wire(whole(210)).set(0)
            .edit(wholeNumber("Quality Counts", 0, 99, "Valid Quality Count values are 0 (disable) to 99", "Counts (0-99) that triggers an error. Zero disables.")),
        COL(F, "Stability_Single", Stability_Single, K::Integer).wire(whole(208)).set(0)
            .edit(stability("Stability Single", "Valid Stability, Single values are 0 (disable), and 25 to 9999 Hz.", "Single positive frequency (25-9999 Hz) that triggers error. Zero disables")),
        COL(F, "Stability_Total", Stability_Total, K::Integer).wire(whole(211)).set(0)
            .edit(stability("Stability Total", "Valid Stability, Total values are 0 (disable), and 25 to 9999 Hz.", "Accumulated frequency shifts (25-9999 Hz) that triggers error. Zero disables")),
        COL(F, "Shutter_Delay", Shutter_Delay, K::Double).wire(decimal(401)).set(0)
            .edit(time("Shutter Delay", "Time allowed to achieve capture accuracy. Zero disables.")),
        COL(F, "Capture", Capture, K::Double).wire(tenths16(402)).set(0)
            .edit(percent("Capture", "Control accuracy to open the source shutter.")),
        COL(F, "Control_Error", Control_Error, K::Integer).wire(whole(403)).set(0)
            .edit(choice("Control Error", "Action taken when control error occurs.")),
        COL(F, "Control_Error_Percent", Control_Error_Percent, K::Double).wire(tenths16(404)).set(0)
            .edit(percent("Ctrl Error %", "Allowable deviation from loop setpoint.")),
        COL(F, "Sampling", Sampling, K::Integer).wire(whole(405)).set(0)
            .edit(choice("Rate Sample", "Type of rate sampling. Cont(inuous) is constant measurement.")),
        COL(F, "Sample_Accuracy", Sample_Accuracy, K::Double).wire(tenths16(406)).set(0)
            .edit(percent("Sample Acc. %", "Sample to achieve this rate deviation in accuracy-based.")),
        COL(F, "Sample_Time", Sample_Time, K::Integer).wire(whole(408)).set(0)
            .edit(time("Sample Time", "Sample for this time in time-based sampling.")),
        COL(F, "Control_Delay", Control_Delay, K::Integer).wire(whole(409)),
        COL(F, "Sample_Hold", Sample_Hold, K::Integer).wire(whole(407)).set(0)
            .edit(time("Hold Time", "Hold for this time in time-based sampling.")),
        COL(F, "Sens1_Fail", Sens1_Fail, K::Integer).wire(whole(501)).edit(choice("Sensor1 Fail", "Action taken when this crystal fails.")),
        COL(F, "Sens1_Pos", Sens1_Pos, K::Integer).wire(whole(502)).edit(choice(" Position", "Crystal indexer position for this film.")),
        COL(F, "Sens1_Back", Sens1_Back, K::Integer).wire(whole(503)).edit(choice(" Backup Snsr", "Sensor used as backup if this crystal fails.")),
        COL(F, "Sens1_BkPos", Sens1_BkPos, K::Integer).wire(whole(504)).edit(choice(" Backup Pos.", "Crystal indexer position for backup sensor.")),
        COL(F, "Sens2_Fail", Sens2_Fail, K::Integer).wire(whole(505)).edit(choice("Sensor2 Fail", "Action taken when this crystal fails.")),
        COL(F, "Sens2_Pos", Sens2_Pos, K::Integer).wire(whole(506)).edit(choice(" Position", "Crystal indexer position for this film.")),
        COL(F, "Sens2_Back", Sens2_Back, K::Integer).wire(whole(507)).edit(choice(" Backup Snsr", "Sensor used as backup if this crystal fails.")),
        COL(F, "Sens2_BkPos", Sens2_BkPos, K::Integer).wire(whole(508)).edit(choice(" Backup Pos.", "Crystal indexer position for backup sensor.")),
        COL(F, "Sens3_Fail", Sens3_Fail, K::Integer).wire(whole(509)).edit(choice("Sensor3 Fail", "Action taken when this crystal fails.")),
        COL(F, "Sens3_Pos", Sens3_Pos, K::Integer).wire(whole(510)).edit(choice(" Position", "Crystal indexer position for this film.")),
        COL(F, "Sens3_Back", Sens3_Back, K::Integer).wire(whole(511)).edit(choice(" Backup Snsr", "Sensor used as backup if this crystal fails.")),
        COL(F, "Sens3_BkPos", Sens3_BkPos, K::Integer).wire(whole(512)).edit(choice(" Backup Pos.", "Crystal indexer position for backup sensor.")),
        COL(F, "Sens4_Fail", Sens4_Fail, K::Integer).wire(whole(513)).edit(choice("Sensor4 Fail", "Action taken when this crystal fails.")),
        COL(F, "Sens4_Pos", Sens4_Pos, K::Integer).wire(whole(514)).edit(choice(" Position", "Crystal indexer position for this film.")),
        COL(F, "Sens4_Back", Sens4_Back, K::Integer).wire(whole(515)).edit(choice(" Backup Snsr", "Sensor used as backup if this crystal fails.")),
        COL(F, "Sens4_BkPos", Sens4_BkPos, K::Integer).wire(whole(516)).edit(choice(" Backup Pos.", "Crystal indexer position for backup sensor.")),
    }, "Film_Number");
    return t;
}

const RecordTable<MaterialRecord>& MaterialColumns() {
    using M = MaterialRecord;
    // The instrument holds the density in hundredths and the Z-factor in thousandths.
    static const RecordTable<M> t = finish<M>("Materials", "Material ", NUM_MATERIALS, {
        COL(M, "Material", Name, K::Name).wire(name(1)).load(L::StripCommas).numbered("Material "),
        COL(M, "Density", Density, K::Double).wire(fixed(2, Form::R32, 100)).set(1.0)
            .edit({"Density", 2, 2, 0.4, 99.99, "Valid values are 0.40 to 99.99.", "Set the material's density in gm/cc."}),
        COL(M, "ZFactor", ZFactor, K::Double).wire(thousandths32(3)).set(1.0)
            .edit({"Z Factor", 2, 2, 0.1, 9.99, "Valid values are 0.10 to 9.99.", "Set the material's Z Factor."}),
    }, "MatNum");
    return t;
}

const RecordTable<SystemBlock>& SystemColumns() {
    using S = SystemBlock;
    // The block's write carries the period, the frequencies and the whole members of its set; the
    // toolings 1 to 4, the power scales and the filter constant live in the codec alone, and the
    // baud is kept for other programs only. DevGraph, Baud, the password pair and the sound flags
    // keep their values at InitDefaults.
    const auto tenthsOf16 = [](int item) { return fixed(item, Form::R16, 10, Read::StrictScaled); };
    static const RecordTable<S> t = finish<S>("System", "System", 1, {
        COL(S, "Period", Period, K::Double).wire(fixed(1, Form::R16, 100, Read::StrictScaled)).set(0.25)
            .edit(choice("Period (sec.)", "Measurement period in seconds.")),
        COL(S, "Simulate Mode", Simulate, K::Integer).wire(whole(5)).set(0)
            .edit(choice("Simulate", "Simulate sensor inputs and source outputs.")),
        COL(S, "System Tooling", SystemTooling, K::Integer).wire(whole(2)).set(100)
            .edit({"Tooling", kShortestText, kShortestText, 10, 399, "Valid System Tooling values are 10 to 399", "Adjustment needed for overall rate correction.", "100"}),
        COL(S, "Min Freq", MinFreq, K::Double).wire(tenthsOf16(6)).load(L::MegaHertz).set(5.0)
            .edit({"Min. Frequency (MHz)", kShortestText, kShortestText, 1.0, 6.1, "Valid Min. Freq. values are 1.0 to 6.1", "Minimum sensor frequency.", "5.0"}),
        COL(S, "Max Freq", MaxFreq, K::Double).wire(tenthsOf16(7)).load(L::MegaHertz).set(6.1)
            .edit({"Max. Frequency (MHz)", kShortestText, kShortestText, 1.0, 6.5, "Valid Max. Freq. values are 1.0 to 6.5", "Maximum sensor frequency.", "6.0"}),
        COL(S, "Dev Graph", DevGraph, K::Integer).wire(whole(17))
            .edit(choice("Dev. Graph Limit", "Y axis scale for deviation graph.")),
        COL(S, "Alpha", Alpha, K::Double).wire(fixed(20, Form::T32, 100)).codecOnly().set(1.0),
        COL(S, "Baud", Baud, K::Integer),
        COL(S, "Pass Enable", PassEnable, K::Integer).wire(whole(18))
            .edit(choice("Password Enabled", "System password enabled.")),
        COL(S, "Password", Password, K::Integer).wire(whole(19))
            .edit({"Password", kShortestText, kShortestText, 1111, 6666, "Valid Password values are 1111 to 6666", "System password: 1111 to 6666."}),
        COL(S, "Alarm Sound", AlarmSound, K::Integer).wire(whole(14))
            .edit(choice("Alarm Enabled", "System alarm sound enabled.")),
        COL(S, "Alert Sound", AlertSound, K::Integer).wire(whole(15))
            .edit(choice("Alert Enabled", "System alert sound enabled.")),
        COL(S, "Attn Sound", AttnSound, K::Integer).wire(whole(16))
            .edit(choice("Attn. Enabled", "System attention sound enabled.")),
        COL(S, "Xtool1", Xtool1, K::Integer).wire(whole(3)).codecOnly().set(100),
        COL(S, "Xtool2", Xtool2, K::Integer).wire(whole(4)).codecOnly().set(100),
        COL(S, "Xtool3", Xtool3, K::Integer).wire(whole(12)).codecOnly().set(100),
        COL(S, "Xtool4", Xtool4, K::Integer).wire(whole(13)).codecOnly().set(100),
        COL(S, "Power Scale 1", PowerScale1, K::Double).wire(tenthsOf16(8)).codecOnly().set(5.0),
        COL(S, "Power Scale 2", PowerScale2, K::Double).wire(tenthsOf16(9)).codecOnly().set(5.0),
        COL(S, "Power Scale 3", PowerScale3, K::Double).wire(tenthsOf16(10)).codecOnly().set(5.0),
        COL(S, "Power Scale 4", PowerScale4, K::Double).wire(tenthsOf16(11)).codecOnly().set(5.0),
        // The filter constant once more, for programs that read it under this name.
        COL(S, "Rate_FilterAlpha_TC", Alpha, K::Double).load(L::NotRead).set(1.0),
    }, nullptr);
    return t;
}

const RecordTable<LogicRecord>& LogicColumns() {
    using G = LogicRecord;
    // The codes go out as their digits, whatever they are: the instrument checks the statement.
    // The condition travels as one ":"-joined item and ends at the first code of 0 or less; the
    // defined flag is not sent (the write derives its own from the codes). InitDefaults names
    // every statement "<Empty>" and keeps the rest.
    const auto term = [](const char* column, RecordMember<G> ref) {
        return row<G>(column, column, ref, K::Long).wire(whole(0)).listItem();
    };
    static const RecordTable<G> t = finish<G>("Logic", "Statement ", NUM_LOGIC, {
        COL(G, "Name", Name, K::Name).wire(name(1)).load(L::Underscores).setText("<Empty>"),
        term("IF1", ifTermRef<1>()), term("IF2", ifTermRef<2>()), term("IF3", ifTermRef<3>()), term("IF4", ifTermRef<4>()),
        term("IF5", ifTermRef<5>()), term("IF6", ifTermRef<6>()), term("IF7", ifTermRef<7>()), term("IF8", ifTermRef<8>()),
        term("IF9", ifTermRef<9>()), term("IF10", ifTermRef<10>()), term("IF11", ifTermRef<11>()), term("IF12", ifTermRef<12>()),
        term("IF13", ifTermRef<13>()), term("IF14", ifTermRef<14>()), term("IF15", ifTermRef<15>()), term("IF16", ifTermRef<16>()),
        COL(G, "THEN", Then, K::Long).wire(whole(3)),
        COL(G, "Defined", Defined, K::Integer),
    }, "Number");
    return t;
}

namespace {

template <class C>
bool noInputs(const C& c) {
    return c.UseInputs.isEmpty();
}

// The tool tips of the channel editors' rows that name the kind of channel.
struct ChannelTips {
    const char* shutter;
    const char* delay;
    const char* positions;
    const char* current;
};

// What sensors and sources share after their first column; the shutter delay travels in
// milliseconds. The lists travel in commands of their own.
template <class C>
RecordTable<C> channelTable(const char* table, const char* label, Row<C> first, const ChannelTips& tips) {
    return finish<C>(table, label, NUM_SENSORS, {
        first,
        COL(C, "Shutter", Shutter, K::Long).wire(lead(3)).edit(choice("Shutter", tips.shutter)),
        COL(C, "Shutter_Delay", Shutter_Delay, K::Double).wire(decimalIn(4, 1000))
            .edit({"Shutter Delay", kShortestText, kShortestText, 0, 9.9, "Valid Shutter Delay values are  0.0 to 9.9.", tips.delay, "0.0"}),
        COL(C, "Num_Positions", Num_Positions, K::Long).wire(lead(2)).file(1)
            .edit(choice("# of Positions", tips.positions)),
        COL(C, "Current_Position", Current_Position, K::Long).wire(lead(9)).file(1)
            .edit(choice("Current Position", tips.current)),
        COL(C, "Control_Type", Control_Type, K::Long).wire(lead(5))
            .edit(choice("Control Type", "How crystal selection is controlled.")),
        COL(C, "Feedback_Type", Feedback_Type, K::Long).wire(lead(7))
            .edit(choice("Feedback Type", "Type of crystal selection feedback.")),
        COL(C, "Indexer_Delay", Indexer_Delay, K::Long).wire(lead(8))
            .edit(choice("Indexer Delay", "Time to wait for crystal selection.")),
        // An empty input list stores sixteen zeros in both lists.
        COL(C, "UseInputs", UseInputs, K::Text).wire(list()).load(L::TrimBlanks).zeroListWhen(&noInputs<C>)
            .fileText(kZeroIOListText),
        COL(C, "UseRelays", UseRelays, K::Text).wire(list()).load(L::TrimBlanks).zeroListWhen(&noInputs<C>)
            .fileText(kZeroIOListText),
        // A column files made before it lack.
        COL(C, "Drive_Type", Drive_Type, K::Long).wire(lead(6)).load(L::WhenPresent)
            .edit(choice("Drive Type", "Direct drive signal for crystal selection.")),
    }, "Number");
}

}  // namespace

const RecordTable<SensorRecord>& SensorColumns() {
    using C = SensorRecord;
    static const RecordTable<C> t =
        channelTable<C>("Sensors", "Sensor ",
                        COL(C, "Tooling", Tooling, K::Long).wire(lead(1)).file(100)
                            .edit({"Tooling Factor", kShortestText, kShortestText, 0, 399, "Valid Tooling values are  0 to 399", "Adjustment needed for sensor location.", "0.0"}),
                        {"Does sensor have a shutter, or a dual sensor.", "Time to wait for shutter for this sensor.",
                         "Number of crystal positions for this sensor.", "Crystal position sensor is on now."});
    return t;
}

const RecordTable<SourceRecord>& SourceColumns() {
    using C = SourceRecord;
    // The voltage scale travels in tenths of a volt, as decimal text.
    static const RecordTable<C> t = channelTable<C>(
        "Sources", "Source ",
        COL(C, "Voltage_Scale", Voltage_Scale, K::Double).wire(decimalIn(1, 10)).file(10.0)
            .edit({"Voltage Scale", kShortestText, kShortestText, -10, 10, "Valid voltage values are  -10 to 10", "Maximum source voltage.", "0.0"}),
        {"Does Source have a shutter, or a dual Source.", "Time to wait for shutter for this Source.",
         "Number of crystal positions for this Source.", "Crystal position Source is on now."});
    return t;
}

const RecordTable<InputRecord>& InputColumns() {
    using I = InputRecord;
    static const RecordTable<I> t = finish<I>("InputsV9", "Input ", NUM_INPUTS, {
        COL(I, "Name", Name, K::Name).wire(ioName(1)).load(L::Underscores)
            .edit(choice("Name", "Descriptive name for this input.")),
        COL(I, "Level", Level, K::Long).wire(lead(2))
            .edit(choice("Level", "Input level that is active state for this input.")),
        COL(I, "Pin", Pin, K::Long).wire(lead(3))
            .edit(choice("#", "Physical input assigned to this logical input.")),
        // The owner the instrument assigns is shown, never edited, and has no tool tip.
        COL(I, "UsedBy", UsedBy, K::Long).wire(lead(4)).edit(choice("Used By", nullptr)),
        COL(I, "NameMode", NameMode, K::Long).wire(whole(5)),
    }, "Number");
    return t;
}

const RecordTable<RelayRecord>& RelayColumns() {
    using Y = RelayRecord;
    // The pulse width travels in milliseconds, as decimal text.
    static const RecordTable<Y> t = finish<Y>("RelaysV9", "Relay ", NUM_RELAYS, {
        COL(Y, "Name", Name, K::Name).wire(ioName(1)).load(L::Underscores)
            .edit(choice("Name", "Descriptive name for this relay.")),
        COL(Y, "Type", Type, K::Long).wire(lead(2)).edit(choice("Type", "Relay action, normally open or closed.")),
        COL(Y, "Pulses", Pulses, K::Long).wire(lead(3)).edit(choice("Pulse", "Latched or pulsed action.")),
        COL(Y, "Width", Width, K::Double).wire(decimalIn(4, 1000)).edit(choice("Time", "Pulse width in seconds.")),
        COL(Y, "Pin", Pin, K::Long).wire(lead(5))
            .edit(choice("#", "Physical relay assigned to this logical relay.")),
        COL(Y, "UsedBy", UsedBy, K::Long).wire(lead(6)).edit(choice("Used By", nullptr)),
        COL(Y, "NameMode", NameMode, K::Long).wire(lead(7)),
    }, "Number");
    return t;
}

// clang-format on

// ---- Defaults ----------------------------------------------------------------------------------

namespace {

template <class Rec, size_t N>
void setDefaults(const RecordTable<Rec>& table, std::array<Rec, N>& records) {
    for (int n = 1; n <= table.count; ++n) {
        Rec& rec = records[static_cast<size_t>(n)];
        for (const ParamColumn<Rec>& c : table.columns) {
            const MemberRef m = c.ref(rec);
            switch (c.def.init) {
            case Init::Keep: break;
            case Init::Set:
                if (c.def.text) m.setText(Q(c.def.text));
                else m.setNumber(c.def.value);
                break;
            case Init::Numbered: m.setText(Q(c.def.text) + QString::number(n)); break;
            }
        }
    }
}

}  // namespace

void SetCatalogueDefaults() {
    setDefaults(ProcessColumns(), ProcessList);
    setDefaults(LayerColumns(), LayerPool);
    setDefaults(FilmColumns(), FilmList);
    setDefaults(MaterialColumns(), MaterialList);
    std::array<SystemBlock, 2> system{SystemBlock{}, SystemParams};
    setDefaults(SystemColumns(), system);
    SystemParams = system[1];
    setDefaults(LogicColumns(), LogicList);
    // Sensors, sources, inputs and relays have no defaults: their rows set nothing.
}
