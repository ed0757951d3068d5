#pragma once
// The parameter groups, written once: the ten tables of the parameter set in the order the
// database file keeps them (its schema, the load and the save walk them so), each with the
// transfer group (0..9) that carries it to and from the instrument and how many of its records
// travel. The batch transfers, the checks, the file's schema, its load and save, and the process
// editor's copies of the set all read this one table. Beside it: the set's note of the records
// that no upload read.
#include "params/Model.h"
#include "params/ParamColumns.h"

#include <QString>

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

// The tables, in the file's order.
enum class ParamTable { Processes, Layers, Films, Materials, System, Logic, Sensors, Sources, Inputs, Relays };
inline constexpr int kParamTableCount = 10;
// The transfer groups are numbered 0 to 9; group 1 holds no table.
inline constexpr int kTransferGroupCount = 10;
inline constexpr int kGroupProcesses = 0;
inline constexpr int kGroupFilms = 2;
inline constexpr int kGroupMaterials = 3;
inline constexpr int kGroupRelays = 4;
inline constexpr int kGroupInputs = 5;
inline constexpr int kGroupSensors = 6;
inline constexpr int kGroupSources = 7;
inline constexpr int kGroupLogic = 8;
inline constexpr int kGroupSystem = 9;

struct ParamGroupRow {
    ParamTable table;
    // The transfer group that carries the table (the layers travel inside their processes').
    int group;
    // The group as the transfer messages name it ("Logic Statements"); nullptr for a table that
    // travels inside another table's records (the layers).
    const char* groupName;
    // Records a transfer moves per installed channel; 0: all of the table's records travel.
    int perChannel;
};

// The ten rows, in the file's order.
const std::array<ParamGroupRow, kParamTableCount>& ParamGroupRows();
const ParamGroupRow& RowOf(ParamTable table);
// The table whose records group g moves one by one; nullptr for group 1 and numbers outside 0..9.
const ParamGroupRow* GroupHead(int g);
// Group g as the transfer messages name it; nullptr for group 1 and numbers outside 0..9.
const char* GroupName(int g);
// Records of the table memory holds (the catalogue's count; the system block is one).
int TableRecords(ParamTable table);
// The database table ("InputsV9").
const char* TableName(ParamTable table);
// Records of group g a transfer moves with `channels` installed (a count outside 0..4 is kept
// inside the tables): the inputs and relays 4 per channel, the sensors and sources one, every
// other group all of its records; 0 for group 1.
int GroupRecords(int g, int channels);
// The transfer groups 0 to 9, in order.
std::vector<int> TransferGroups();

// The program's tables (ProcessList ... RelayList, the system block), in the rows' order.
inline auto ParamSetTables() {
    return std::tie(ProcessList, LayerPool, FilmList, MaterialList, SystemParams, LogicList, SensorList, SourceList,
                    InputList, RelayList);
}
// Their records' catalogue rows, in the same order.
inline auto ParamSetColumns() {
    return std::tie(ProcessColumns(), LayerColumns(), FilmColumns(), MaterialColumns(), SystemColumns(), LogicColumns(),
                    SensorColumns(), SourceColumns(), InputColumns(), RelayColumns());
}
// A copy of every table at once.
using ParamSetCopy = decltype(std::apply([](auto&... t) { return std::make_tuple(t...); }, ParamSetTables()));

// Calls f(row, columns, table) for each table in the file's order: its row, its records'
// catalogue rows, and the program's table (the system block for System).
template <class F>
void ForEachParamTable(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(ParamGroupRows()[I], std::get<I>(ParamSetColumns()), std::get<I>(ParamSetTables())), ...);
    }
    (std::make_index_sequence<kParamTableCount>{});
}

// The records of the set that no upload read: marked where an upload of their group failed or
// stopped before them, cleared where an upload reads them and when a file replaces the set.
// Records are those of their group's head table (a process stands for its layer chain).
class UnreadRecords {
public:
    void clear();
    bool any() const;
    bool anyIn(int g) const;
    // Records from..to of group g (numbers outside its table are left alone).
    void mark(int g, int from, int to);
    void markRead(int g, int n);
    bool unread(int g, int n) const;
    // The unread records by group in transfer order, in the words of the transfer messages:
    // "Films 7 to 50, Materials, System Setup"; a group's records that cannot travel with
    // `channels` installed are not named. Empty when none is left.
    QString text(int channels = 4) const;
    QString text(const std::vector<int>& groups, int channels) const;
    // The same records unread.
    bool operator==(const UnreadRecords& o) const;

private:
    std::array<std::vector<bool>, kTransferGroupCount> byGroup_;
};
// The set's note (the program's tables have one).
UnreadRecords& Unread();
