#pragma once
// The version check and upgrade every load starts with: refuses the blank template, passes a file
// of the program's own version, refuses a file newer than the program, and upgrades an older
// file in place by pouring its rows into a fresh copy of the blank template after keeping a
// backup beside it.
#include <QString>

#include <functional>
#include <memory>

class DbDatabase;

// path when the file may be loaded (its version is the program's or it was upgraded); the empty
// text when it was refused or the upgrade failed (the user has been told).
QString UpgradeDB(const QString& path);
// The same; when the file passes as it is, the handle its version was read through stays open
// and is handed to the caller (the load goes on through it instead of opening the file again).
// After an upgrade or a refusal, checked is left empty.
QString UpgradeDB(const QString& path, std::shared_ptr<DbDatabase>& checked);

// An upgrade whose result does not stand in the file's place yet: the upgraded copy beside the
// file, which takes its place (after the backup) only once the load of it has succeeded, so that
// an open that fails leaves the file as it was and makes no backup.
struct PendingUpgrade {
    QString file;      // the file upgraded
    QString upgraded;  // the upgraded copy beside it; empty when nothing waits
    QString backup;    // the backup to make of the file first; empty when one is there already
};
// The same as above, but the upgrade of a file the user may write stops short of the file: no
// backup yet, the upgraded copy is handed over as checked, and pending says what is left to do.
// (A file the user may not write is upgraded in memory only, and nothing is left to do.)
QString UpgradeDB(const QString& path, std::shared_ptr<DbDatabase>& checked, PendingUpgrade& pending);
// The backup, then the upgraded copy, which `db` has open, renamed over the file; db goes on
// working on it under the file's name. Raises a fault (the file then as it was, and no backup
// made by this call) when either fails. Nothing when nothing waits.
void FinishUpgrade(PendingUpgrade& pending, DbDatabase& db);
// Throws the upgraded copy away (no handle may hold it open any more).
void DropUpgrade(PendingUpgrade& pending);

// The connected instrument's identification (empty when none has been identified). The link
// registers its Comm_GetID here; until then the identification is empty.
using InstrumentIdSource = std::function<QString()>;
void SetInstrumentIdSource(InstrumentIdSource source);
