#pragma once
// Access to the current parameter file: the twelve data controls that carry one recordset each
// (plain objects owned by the parameter store, so loading and saving need no window), the open
// handle with the twelve stored queries bound to them, the top-up of a file to its fixed row
// counts and the reading of a user-defined property.
#include "params/DbEngine.h"
#include "params/DbSchema.h"

#include <QString>

#include <array>
#include <memory>

// One data control: only its recordset is used.
struct DataControl {
    std::shared_ptr<DbRecordset> Recordset;
};

// The process editor's data controls, one per stored query.
extern DataControl datProcess;
extern DataControl datLayer;
extern DataControl datFilm;
extern DataControl datMaterial;
extern DataControl datSystem;
extern DataControl datInputs;
extern DataControl datOutputs;
extern DataControl datLogic;
extern DataControl datSensors;
extern DataControl datSources;
extern DataControl datInputsV9;
extern DataControl datRelaysV9;

// Index k of the stored queries, their data controls and query references.
enum StoredQueryIndex : int {
    qryProcess = 0, qryLayer, qryFilm, qryMaterial, qrySystem, qryInputs, qryOutputs, qryLogic, qrySensors,
    qrySources, qryInputsV9, qryRelaysV9,
};

// The data control of query k (in the order of StoredQueries()).
DataControl& DataControlFor(int k);
// Query reference k, or nothing before InitDBPointers has set it.
std::shared_ptr<DbQueryDef> QueryRef(int k);
// The handle InitDBPointers opened (shared by the twelve queries), or nothing.
std::shared_ptr<DbDatabase> CurrentDbHandle();

// Takes the recordsets away from the twelve data controls, in their order.
void ReleaseDataControls();
// Releases the data controls, the query references and the handle, and closes the default
// workspace, so the file may be replaced; only the handle given as kept stays open.
void CloseParameterDatabase(const DbDatabase* kept = nullptr);

// Opens the file, creates the stored queries it lacks and gives each data control the recordset
// of its query with parameter 1. Failures are reported through the error handler only.
void InitDBPointers(const QString& path);
// The same on a handle that is already open (the save works on one handle throughout).
void InitDBPointers(const std::shared_ptr<DbDatabase>& db);

// Tops every table up to its fixed number of rows; raises the engine's error.
void FillDBTables(DbDatabase& db);
// The same for one table (in the caller's transaction).
void FillDBTable(DbDatabase& db, const DbTableDef& table);
// The columns the top-up gives row n of the table being added on rs: its key and the few columns
// with a value of their own (a process without layers, the names of materials, inputs and relays).
void SetTopUpColumns(DbRecordset& rs, const DbTableDef& table, int n);

// The user-defined property of the file as text; empty when the file cannot be opened or the
// property is missing. Never fails, and leaves the engine's error list as it found it.
QString GetDBProperty(const QString& path, const QString& name);
