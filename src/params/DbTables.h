#pragma once
// The table steps of the database load and save: one step per table and direction, each on the
// recordset of its data control, keeping the item label current so that the failure message
// names the record being worked on. Every failure raises a Fault and ends the whole load or save.
#include <QString>

#include <cstdint>
#include <functional>

// The record being worked on ("Process 7", "Process 7 Layer 12", "Film 3", "System", ...);
// empty before the first table step. The steps set it as a kind and numbers, so that the text
// is only made when a message needs it.
QString DbItemLabel();
void ClearDbItemLabel();
void SetDbItemLabel(const char* kind, int n);           // "Film " n
void SetDbItemLabel(const char* kind, int n, int m);    // "Process " n " Layer " m
void SetDbItemLabelText(const char* text);              // "System"

// Lets window events run except user input, so the progress window repaints but nothing can
// start a second load, save or exchange meanwhile.
void DbLetEventsRun();

// The clock (milliseconds) by which the table steps space out what the progress window shows:
// a record is shown when it is the first or the last of its table, or when the window was last
// brought up to date 100 ms ago or more. Tests give a clock of their own; an empty function
// brings back the steady clock.
void SetDbProgressClock(std::function<int64_t()> now);

void LoadProcessTable();
void LoadLayerRows();
void LoadFilmTable();
void LoadMaterialTable();
void LoadSystemTable();
void LoadLogicTable();
void LoadSensorTable();
void LoadSourceTable();
void LoadInputTable();
void LoadRelayTable();

class DbDatabase;

// Around the save's table steps, on the new file: how each table takes its records (a table
// without rows gets each row added once, with its record's values, as the row of its number; a
// table that holds rows is topped up first and its rows changed), and afterwards the rows no
// record filled, so that every table holds its fixed number of rows. Raise the engine's error.
void BeginSaveTables(DbDatabase& db);
void EndSaveTables(DbDatabase& db);

void SaveProcessTable();
void SaveFilmTable();
void SaveMaterialTable();
void SaveSystemTable();
void SaveLogicTable();
void SaveSensorTable();
void SaveSourceTable();
void SaveInputTable();
void SaveRelayTable();
