#pragma once
// The version check and upgrade every load starts with: refuses the blank template, passes a file
// of the program's own version, refuses a file newer than the program, and upgrades an older
// file in place by pouring its rows into a fresh copy of the blank template after keeping a
// backup beside it.
#include <QString>

#include <functional>

// path when the file may be loaded (its version is the program's or it was upgraded); the empty
// text when it was refused or the upgrade failed (the user has been told).
QString UpgradeDB(const QString& path);

// The connected instrument's identification (empty when none has been identified). The link
// registers its Comm_GetID here; until then the identification is empty.
using InstrumentIdSource = std::function<QString()>;
void SetInstrumentIdSource(InstrumentIdSource source);
