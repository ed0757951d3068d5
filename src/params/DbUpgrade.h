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

// The connected instrument's identification (empty when none has been identified). The link
// registers its Comm_GetID here; until then the identification is empty.
using InstrumentIdSource = std::function<QString()>;
void SetInstrumentIdSource(InstrumentIdSource source);
