#pragma once
// The debug text dumps "DBOpen.txt" and "DBSave.txt": the processes, layer slots 1 to 100, the
// films and the materials as they are in memory, one line each. The layer and film values are
// written as the instrument's command set carries them, by the members' wire fields in the
// parameter catalogue (ParamColumns).
#include <QString>

// Replaces the file (a bare name: it lies in the current folder) with the image of memory.
void DumpDBToText(const QString& fileName);
