#pragma once
// Loading and saving the whole parameter set: DBOpen replaces the in-memory set with a parameter
// file's content, DBSave writes the whole set into a file made afresh from the blank template.
// Both run under the shared progress window, report their own failures to the user and also
// return whether they succeeded, so that a caller can stop when a load or save fails.
//
// A save never destroys the user's file: the new file is built as a scratch file in the target's
// folder, all rows are written in one transaction, and only a complete file is renamed over the
// target. While a load or save runs, window events are processed without user input, and a
// second load or save is refused.
#include "params/DbAccess.h"
#include "params/DbDump.h"
#include "params/DbSchema.h"
#include "params/DbUpgrade.h"
#include "params/ParamChecks.h"

#include <QString>

#include <cstdint>

// Path of the open parameter file: set from the settings file at start-up, by DBOpen on success
// (emptied when it fails or refuses), and by the process editor's Save As.
extern QString CurrentDbPath;
// 1 makes DBOpen and DBSave write the text dumps; set by the main window's settings reader.
extern int16_t DbDebugFlag;

bool DBOpen(const QString& path);
bool DBSave(const QString& path);

// True while a load or save is running.
bool DbBusy();
