#pragma once
// One description per record of the parameter set: for each member, the column of the parameter
// file that stores it (none for the members that live only in memory and in the instrument), the
// kind of value, how the load and the save convert it, and the values the instrument accepts.
// The load and the save of every table are each one loop over its description, so a column
// cannot be spelt one way for reading and another for writing; the checks of a file at opening
// and of the set before a download use the same accepted values.
#include "params/Model.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

// A reference to one member of one record.
struct MemberRef {
    enum class Type { I16, I32, Double, Name, Text };
    Type type;
    void* p;
    static MemberRef of(int16_t& v) { return {Type::I16, &v}; }
    static MemberRef of(int32_t& v) { return {Type::I32, &v}; }
    static MemberRef of(double& v) { return {Type::Double, &v}; }
    static MemberRef of(Name16Text& v) { return {Type::Name, &v}; }
    static MemberRef of(QString& v) { return {Type::Text, &v}; }
    // The member as a number (numeric members only).
    double number() const;
    void setNumber(double v) const;  // integer members take the value as it is (already whole)
    QString text() const;            // names and lists
    void setText(const QString& t) const;
};

// The values the instrument accepts for a member. Numbers: closed intervals. Names: no control
// character (the instrument shows them; a zero character is the name nobody has set, which goes
// out as blanks). Lists: empty (nothing read yet, sent as sixteen zeros) or sixteen whole numbers
// joined by ":".
struct Accepted {
    enum class Rule { Any, Range, Name, List };
    struct Interval {
        double lo, hi;
    };
    Rule rule = Rule::Any;
    std::vector<Interval> ranges;
    const char* what = nullptr;  // how a message names a long set of ranges ("a condition code")
    bool holds(const MemberRef& m) const;
    bool holds(double v) const;
    // "1 to 50", "-1, or 1 to 999", "a text without control characters", ...
    QString text() const;
};

// How the load turns a stored value into the member.
enum class LoadRule : uint8_t {
    AsStored,
    BelowOneIsOne,  // a stored number below 1 (before any rounding) loads as 1
    ZeroIs25,       // a stored 0 loads as 25.0
    StripCommas,    // names of processes, films and materials: commas removed
    Underscores,    // names of statements, inputs and relays: trimmed, inner blanks turned into "_"
    TrimBlanks,     // input and relay lists: blanks around removed
    MegaHertz,      // the file holds Hz unless its stored minimum frequency is below 10 (MHz)
    NotRead,        // a second column of a member that the load takes from its first one
};

// The kind of value a column holds.
enum class ColumnKind : uint8_t { Integer, Long, Double, YesNo, Name, Text };

template <class Rec>
struct ParamColumn {
    QString column;      // the column of the file; empty: the member is not stored
    const char* member;  // the member's name, as messages give it
    MemberRef (*ref)(Rec&);
    ColumnKind kind;
    Accepted accepted;
    LoadRule load = LoadRule::AsStored;
    // Lists only: the save writes sixteen zeros when this holds for the record.
    bool (*zeroListWhen)(const Rec&) = nullptr;
    // An item of a list of codes that ends at the first code of 0 or less (a statement's
    // condition): the items from there on are not part of the list and are not checked.
    bool listItem = false;

    bool stored() const { return !column.isEmpty(); }
    // The columns whose value the load brings into memory (a column the load does not read is
    // written for another program's sake only).
    bool loaded() const { return stored() && load != LoadRule::NotRead; }
};

// A table of the file with its records: the table's name, the item label of its records
// ("Layer " and the number), how many there are, and the description of one record.
template <class Rec>
struct RecordTable {
    const char* table;
    const char* label;
    int count;
    std::vector<ParamColumn<Rec>> columns;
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
