#pragma once
// The parameter catalogue: one row per member of every record of the parameter set, so that a
// member is added or changed in one place. A row gives the column of the parameter file that
// stores the member (none for the members that live only in memory and in the instrument), the
// kind of value, how the load and the save convert it and its default; the wire field its command
// carries it in and what that field can hold (the values the program cannot send as they are, and
// the references that keep the set's structure); and the editor row that shows it. The load and
// the save of every table are each one loop over its rows, so a column cannot be spelt one way
// for reading and another for writing; the checks of a file at opening and of the set before a
// download use the same limits; the blank template, the defaults, the command set's codecs, the
// editors' rows and the dumps are read from the same rows.
#include "params/Model.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// A member of one record, to be read only: the checks, the save and the command set's writes
// look at a record they must not change.
struct ConstMemberRef {
    enum class Type { I16, I32, Double, Name, Text };
    Type type;
    const void* p;
    static ConstMemberRef of(const int16_t& v) { return {Type::I16, &v}; }
    static ConstMemberRef of(const int32_t& v) { return {Type::I32, &v}; }
    static ConstMemberRef of(const double& v) { return {Type::Double, &v}; }
    static ConstMemberRef of(const Name16Text& v) { return {Type::Name, &v}; }
    static ConstMemberRef of(const QString& v) { return {Type::Text, &v}; }
    // The member as a number (numeric members only).
    double number() const;
    QString text() const;  // names and lists
};

// A member of one record, to be read and changed: the load and the command set's reads fill it.
struct MemberRef {
    using Type = ConstMemberRef::Type;
    Type type;
    void* p;
    static MemberRef of(int16_t& v) { return {Type::I16, &v}; }
    static MemberRef of(int32_t& v) { return {Type::I32, &v}; }
    static MemberRef of(double& v) { return {Type::Double, &v}; }
    static MemberRef of(Name16Text& v) { return {Type::Name, &v}; }
    static MemberRef of(QString& v) { return {Type::Text, &v}; }
    operator ConstMemberRef() const { return {type, p}; }  // NOLINT(google-explicit-constructor)
    double number() const { return ConstMemberRef(*this).number(); }
    QString text() const { return ConstMemberRef(*this).text(); }
    void setNumber(double v) const;  // integer members take the value as it is (already whole)
    void setText(const QString& t) const;
};

// How a row reaches its member: of a record that may change, or of one only read.
template <class Rec>
struct RecordMember {
    MemberRef (*mutableRef)(Rec&);
    ConstMemberRef (*constRef)(const Rec&);
    MemberRef operator()(Rec& r) const { return mutableRef(r); }
    ConstMemberRef operator()(const Rec& r) const { return constRef(r); }
};

// How the load turns a stored value into the member.
enum class LoadRule : uint8_t {
    AsStored,
    BelowOneIsOne,  // a stored number below 1 (before any rounding) loads as 1
    ZeroIs25,       // a stored 0 loads as 25.0
    StripCommas,    // names of processes, films and materials: commas removed
    Underscores,    // names of statements, inputs and relays: trimmed, inner blanks turned into "_"
    TrimBlanks,     // input and relay lists: blanks around removed
    MegaHertz,      // the file holds Hz, unless the stored minimum lies below 10 either side of 0
                    // and the maximum is no frequency in Hz (the MHz of old files)
    NotRead,        // a second column of a member that the load takes from its first one
    WhenPresent,    // a column that files made before it lack: a file without it, or a row
                    // without a value in it (an older file's, upgraded), leaves the member as it
                    // was; the column has no default
};

// The kind of value a column holds.
enum class ColumnKind : uint8_t { Integer, Long, Double, YesNo, Name, Text };

// How a member travels in its record's command: its item number (the film's code, 100 x group +
// item), how the command set writes it and how it stores the text a reply gives. Each form is
// written here once: the command set's codecs convert through it, and the checks of a file and
// of a download judge a member by whether its form carries it as it is.
struct WireField {
    enum class Form : uint8_t {
        None,     // no command carries it
        Whole,    // the member's own digits: every value it holds
        R16,      // the value times the scale, rounded (halves to even), must fit 16 bits
        R32,      // the same in 32 bits
        T32,      // the value times the scale as decimal text (15 digits), read back and rounded,
                  // must fit 32 bits
        DevText,  // the value as decimal text, read back, times the scale and rounded, must fit
                  // 32 bits (the layer's rate deviation limits)
        Dec,      // the value times the scale as decimal text: any finite number
        Name,     // 16 characters, each with a Latin-1 byte, no "!", no control character or zero
                  // (an input's or relay's name may end in zeros, the pad of a record nobody
                  // filled, which its wire text gives as blanks: padZeros)
        List,     // empty (nothing read yet, sent as sixteen zeros) or sixteen whole numbers
                  // joined by ":", as it is held
    };
    enum class Read : uint8_t {
        None,
        Strict,        // the whole text a whole number of the member's width
        StrictScaled,  // the whole text a whole number as wide as the form writes it (16 or 32
                       // bits, any size for decimal text), times 1 / scale
        RealScaled,    // the whole text a number, times 1 / scale
        Lead,          // the leading number, rounded into the member's width
        LeadScaled,    // the leading number divided by the scale
        Name,          // the text without the blanks around it, fitted to 16 characters
    };
    int item = 0;  // 0: the member travels inside another item (a list) or not at all
    Form form = Form::None;
    double scale = 1;
    Read read = Read::None;
    // The record's transfers send it; false for the items the codec knows but no transfer of the
    // set carries.
    bool carried = true;
    bool padZeros = false;  // Name: zeros at its end may be held; its wire text has blanks for them

    bool travels() const { return form != Form::None; }
    // The member's wire value; nullopt when it does not fit (or has no number form).
    std::optional<int32_t> number(ConstMemberRef m) const;
    // The member's wire text; nullopt when it does not fit.
    std::optional<QString> text(ConstMemberRef m) const;
    // Whether the form carries the member as it is (a name and a list included).
    bool fits(ConstMemberRef m) const;
    // Why the form does not carry a value ("does not fit its field: tenths in 16 bits, -3276.8
    // to 3276.7", "cannot be sent: it holds \"!\"", ...); `text` is a name's or a list's value.
    QString whyNot(const QString& text) const;
    // Stores a reply's value text by the read rule; false (the member untouched) when the text is
    // no value of the rule or does not fit the member.
    bool store(MemberRef m, QStringView text) const;
};

// What the program can send of a member as it is, and what keeps the set's structure whole: the
// only values the checks at opening and before a download refuse. Everything a member's wire
// field carries goes to the instrument, which judges it (the editors' own ranges limit only what
// a person types).
//   Never    the member never travels (kept in files only): any value
//   Field    what the member's wire field carries as it is (WireField::fits)
//   Record   a reference to a record or a count of the pool: the set's structure (a layer's film,
//            a film's material, the chain's first layer, links and counts), within `ranges`
struct WireLimit {
    enum class Rule { Never, Field, Record };
    struct Interval {
        double lo, hi;
    };
    Rule rule = Rule::Never;
    WireField field;                 // Field: the member's wire field
    std::vector<Interval> ranges;    // Record: the numbers that keep the structure
    const char* what = nullptr;      // Record: why a number breaks it ("no such film: the films are 1 to 50")

    bool holds(ConstMemberRef m) const;
    // Why a value the limit does not hold cannot be sent; `text` is a name's or a list's value.
    QString why(const QString& text) const;
};

// What a member holds before any file or upload fills it: InitDefaults sets it (Set, or Numbered:
// the text followed by the record's number) or leaves it as it is (Keep). The value (or text) is
// also the default of its column in the blank template; a numbered name's column has none.
struct MemberDefault {
    enum class Init : uint8_t { Keep, Set, Numbered };
    Init init = Init::Keep;
    double value = 0;
    const char* text = nullptr;
};

// The editor row of a member: its caption, the decimals it shows (kShortestText: the shortest
// text of the value) and puts back after a refused entry, what a person may type there and the
// message that names it, and its tool tip; the text an entry that reads as 0 leaves in the cell
// (nullptr: "0"); whether the typed value is judged as the whole number it is stored as (399.4
// is 399) rather than as typed; and a further test the typed value must pass besides the range
// (the same message names both). The instrument's range is the member's wire limit, never this
// one.
inline constexpr int kShortestText = -1;
struct EditRow {
    const char* caption = nullptr;
    int decimals = kShortestText;
    int restoreDecimals = kShortestText;
    double minimum = 0;
    double maximum = 0;
    const char* message = nullptr;
    const char* tip = nullptr;
    const char* zeroText = nullptr;
    bool whole = false;
    bool (*accept)(double typed) = nullptr;
    bool has() const { return caption != nullptr; }
};

template <class Rec>
struct ParamColumn {
    QString column;      // the column of the file; empty: the member is not stored
    const char* member;  // the member's name, as messages give it
    RecordMember<Rec> ref;
    ColumnKind kind;
    WireLimit limit;     // derived from the wire field unless the row names the structure's ranges
    LoadRule load = LoadRule::AsStored;
    // Lists only: the save writes sixteen zeros when this holds for the record.
    bool (*zeroListWhen)(const Rec&) = nullptr;
    // An item of a list of codes that ends at the first code of 0 or less (a statement's
    // condition): the items from there on are not part of the list and are not checked.
    bool listItem = false;
    WireField wire;
    MemberDefault def;
    EditRow edit;
    bool structural = false;  // the limit is the structure's ranges, not the wire field's

    bool stored() const { return !column.isEmpty(); }
    // The columns whose value the load brings into memory (a column the load does not read is
    // written for another program's sake only).
    bool loaded() const { return stored() && load != LoadRule::NotRead; }
    // Whether the blank template's column has a default; a WhenPresent column has none, so that
    // the rows an upgrade pours from an older file hold no value in it.
    bool hasColumnDefault() const { return load != LoadRule::WhenPresent; }
    // The member as the column stores its default (the blank template's column default).
    double columnDefault() const { return load == LoadRule::MegaHertz ? def.value * 1000000.0 : def.value; }
    QString columnDefaultText() const {
        return def.init == MemberDefault::Init::Numbered || !def.text ? QString() : QString::fromLatin1(def.text);
    }
};

// A table of the file with its records: the table's name, the item label of its records
// ("Layer " and the number), how many there are, the description of one record, and its key
// column (none for the system block's single row).
template <class Rec>
struct RecordTable {
    const char* table;
    const char* label;
    int count;
    std::vector<ParamColumn<Rec>> columns;
    const char* key = nullptr;
    // The row of each wire item (index: item number; -1 none), for the command set's codecs.
    std::vector<int> byItem;

    // The row that carries wire item `item`, or nullptr.
    const ParamColumn<Rec>* wireRow(int item) const {
        if (item < 0 || item >= static_cast<int>(byItem.size()) || byItem[static_cast<size_t>(item)] < 0) return nullptr;
        return &columns[static_cast<size_t>(byItem[static_cast<size_t>(item)])];
    }
    // The row that describes the member `m` of the record (its first row), or nullptr.
    template <class T>
    const ParamColumn<Rec>* rowOf(T Rec::*m) const {
        static Rec probe{};
        for (const ParamColumn<Rec>& c : columns)
            if (c.ref(probe).p == static_cast<const void*>(&(probe.*m))) return &c;
        return nullptr;
    }
};

const RecordTable<ProcessRecord>& ProcessColumns();
const RecordTable<LayerRecord>& LayerColumns();
const RecordTable<FilmRecord>& FilmColumns();
const RecordTable<MaterialRecord>& MaterialColumns();
const RecordTable<SystemBlock>& SystemColumns();
const RecordTable<LogicRecord>& LogicColumns();
const RecordTable<SensorRecord>& SensorColumns();
const RecordTable<SourceRecord>& SourceColumns();
const RecordTable<InputRecord>& InputColumns();
const RecordTable<RelayRecord>& RelayColumns();

// Sixteen zeros joined by ":", the list of a channel that uses no input or relay.
extern const QString kZeroIOList;

// Each record member of every table with a default, set to it (see MemberDefault).
void SetCatalogueDefaults();
