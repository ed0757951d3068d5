#pragma once
// The program folder (beside the executable, where the template and settings file live) and
// the per-user data folder (error log, trace file).
#include <QString>

QString ProgramFolder();                       // no trailing separator
void SetProgramFolder(const QString& folder);  // tests point it at a temporary folder; empty = default
// "KDX740 Comm" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share); created when
// needed; no trailing separator.
QString UserDataFolder();
QString CurrentFolder();
