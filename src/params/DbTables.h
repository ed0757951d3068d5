#pragma once
// The table steps of the database load and save: one step per table and direction, each on the
// recordset of its data control, keeping the item label of the load's or save's DbTableRun
// current so that the failure message names the record being worked on. Every failure raises a
// Fault and ends the whole load or save.
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class DbDatabase;
struct DbTableDef;
enum class ParamTable;

// Lets window events run except user input, so the progress window repaints but nothing can
// start a second load, save or exchange meanwhile.
void DbLetEventsRun();

// The clock (milliseconds) by which the table steps space out what the progress window shows:
// a record is shown when it is the first or the last of its table, or when the window was last
// brought up to date 100 ms ago or more. Tests give a clock of their own; an empty function
// brings back the steady clock. A load or save takes the clock given when it starts.
void SetDbProgressClock(std::function<int64_t()> now);

// Everything one load or save keeps while it runs: DBOpen and DBSave make one and pass it to each
// of their table steps, so a load or save starts afresh and leaves nothing behind.
struct DbTableRun {
    DbTableRun();

    // The record being worked on ("Process 7", "Process 7 Layer 12", "Film 3", "System", ...);
    // empty before the first table step. Kept as a kind and numbers, so that the text is only
    // made when a message needs it.
    struct Item {
        const char* kind = nullptr;  // nullptr: no item yet
        int n = 0;
        int m = 0;
        bool hasM = false;
    };
    Item item;
    QString itemLabel() const;
    void clearItem() { item = Item{}; }
    void setItem(const char* kind, int n) { item = Item{kind, n, 0, false}; }           // "Film " n
    void setItem(const char* kind, int n, int m) { item = Item{kind, n, m, true}; }     // "Process " n " Layer " m
    void setItemText(const char* text) { item = Item{text, INT32_MIN, 0, false}; }      // "System"

    // When the progress window last showed a record.
    struct ProgressThrottle {
        std::function<int64_t()> now;   // the tests' clock; empty: the steady clock
        QElapsedTimer steady;
        int64_t shownAt = -1;
        // Whether record n of count is shown; the time is taken only when it is asked.
        bool due(int n, int count);
    };
    ProgressThrottle progress;

    // The load: the keyed tables whose rows have been read (by stored query), and the layer rows
    // the chains have found or made.
    std::array<bool, 12> keysRead{};
    std::vector<bool> layerRowKnown;

    // The save: how each table of the new file takes its rows. A table the new file holds no rows
    // of (a blank template's) gets the row of each record added once, with the record's values,
    // as the row of its number; the rows no record fills are added at the end. A table that holds
    // rows already is topped up first and its rows are changed through the stored query.
    struct SaveTable {
        const DbTableDef* def = nullptr;
        bool adds = false;
        std::vector<bool> written;  // rows 1..N that a record step added
    };
    std::vector<SaveTable> saveTables;
    std::array<SaveTable*, 12> saveTableOfQuery{};
};

// The load's step of one table (the layers: the rows the processes' chains did not reach); the
// load walks the tables in the parameter groups' order.
void LoadParamTable(ParamTable table, DbTableRun& run);
// Around the save's table steps, on the new file: how each table takes its records, and
// afterwards the rows no record filled, so that every table holds its fixed number of rows.
// Raise the engine's error.
void BeginSaveTables(DbTableRun& run, DbDatabase& db);
void EndSaveTables(DbTableRun& run, DbDatabase& db);

// The save's step of one table (the processes' step writes the layers of their chains, and the
// layers' own step nothing: the rows no chain filled are added at the end).
void SaveParamTable(ParamTable table, DbTableRun& run);
