#pragma once
// Parameter files that lie, made from the blank template: a small clean set (process 1 with the
// layers 1 and 2, process 2 with a co-deposition group of the layers 3 and 4) saved by the
// program, then one change behind its back. Shared by the tests of the check at opening and of
// the check before a download.
#include "params/DbTestKit.h"

#include <QString>

#include <vector>

namespace dbtest {

struct HostileCase {
    const char* what;
    const char* sql;   // statements run on the saved file
    const char* line;  // the first line of the report at opening, or the refusal (UTF-8)
    bool refused;      // the open fails with `line` as its message
    int group;         // the download group that writes the value (reported cases)
};

inline const std::vector<HostileCase>& HostileCases() {
    static const std::vector<HostileCase> cases = {
        {"a film beyond the films", "UPDATE Layers SET Film_Number = 5000 WHERE Layer_Number = 2",
         "Layers, Layer 2: Film_Number = 5000 (no such film: the films are 1 to 50)", false, 0},
        {"a rate past its field", "UPDATE Layers SET Rate = 3276.8 WHERE Layer_Number = 1",
         "Layers, Layer 1: Rate = 3276.8 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)", false, 0},
        {"a rate far beyond the wire", "UPDATE Layers SET Rate = 1e9 WHERE Layer_Number = 3",
         "Layers, Layer 3: Rate = 1000000000 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)", false, 0},
        {"a material beyond the materials", "UPDATE Films SET Material_Index = 5000 WHERE Film_Number = 3",
         "Films, Film 3: Material_Index = 5000 (no such material: the materials are 1 to 100)", false, 2},
        {"a density past its field", "UPDATE Materials SET Density = 3e7 WHERE MatNum = 2",
         "Materials, Material 2: Density = 30000000 (does not fit its field: hundredths in 32 bits, -21474836.48 to "
         "21474836.47)",
         false, 3},
        {"a period past its field", "UPDATE System SET Period = 400",
         "System: Period = 400 (does not fit its field: hundredths in 16 bits, -327.68 to 327.67)", false, 9},
        {"a negative layer count", "UPDATE Processes SET Number_Act_Layers = -5 WHERE Process_Number = 1",
         "Processes, Process 1: Number_Act_Layers = -5 (not a count of the layer pool: 0 to 999)", false, 0},
        {"a slot linked to itself with a huge count",
         "UPDATE Layers SET Next_Layer = 1 WHERE Layer_Number = 1; "
         "UPDATE Processes SET Number_Act_Layers = 30000 WHERE Process_Number = 1",
         "Processes, Process 1: Number_Act_Layers = 30000 (not a count of the layer pool: 0 to 999)", false, 0},
        {"a chain that loops back", "UPDATE Layers SET CoDep_Layer = 3 WHERE Layer_Number = 4; "
                                    "UPDATE Processes SET Number_Act_Layers = 3 WHERE Process_Number = 2",
         "Layers, Layer 4: CoDep_Layer = 3 (the chain of Process 2 comes back to a layer it has passed)", false, 0},
        {"a link outside the pool", "UPDATE Layers SET Next_Layer = 1200 WHERE Layer_Number = 1",
         "Layers, Layer 1: Next_Layer = 1200 (outside the layer pool: -1 to 999)", false, 0},
        {"a count beyond the chain", "UPDATE Processes SET Number_Act_Layers = 3 WHERE Process_Number = 1",
         "Layers, Layer 2: Next_Layer = -1 (the chain of Process 1 counts 3 layers, but this link leads outside "
         "the layers 1 to 999)",
         false, 0},
        {"a short input list", "UPDATE Sensors SET UseInputs = '0:0:0' WHERE Number = 1",
         "Sensors, Sensor 1: UseInputs = \"0:0:0\" (cannot be sent: not 16 whole numbers joined by \":\")", false, 6},
        {"a film name with a bell", "UPDATE Films SET Film_Name = 'Ti' || char(7) || 'Au' WHERE Film_Number = 4",
         "Films, Film 4: Name = \"Ti\\x07Au\" (cannot be sent: it holds a control character)", false, 2},
        {"an input name with an escape", "UPDATE InputsV9 SET Name = 'Door' || char(27) WHERE Number = 2",
         "InputsV9, Input 2: Name = \"Door\\x1b\" (cannot be sent: it holds a control character)", false, 5},
        {"a process name with the frame's start", "UPDATE Processes SET Process_Name = 'Bad!' WHERE Process_Number = 2",
         "Processes, Process 2: Name = \"Bad!\" (cannot be sent: it holds \"!\")", false, 0},
        {"a statement name without a Latin-1 byte", "UPDATE Logic SET Name = 'Heat' || char(937) WHERE Number = 3",
         "Logic, Statement 3: Name = \"Heat\u03a9\" (cannot be sent: it holds a character without a Latin-1 byte)", false,
         8},
        {"a rate without a value", "UPDATE Layers SET Rate = NULL WHERE Layer_Number = 1",
         "Error opening Process 1 Layer 1", true, 0},
        {"a name without a value", "UPDATE Materials SET Material = NULL WHERE MatNum = 5", "Error opening Material 5",
         true, 0},
        {"a text in a number column", "UPDATE Films SET Pterm = 'abc' WHERE Film_Number = 2", "Error opening Film 2",
         true, 0},
        {"a number beyond any double", "UPDATE Layers SET Rate = 1e999 WHERE Layer_Number = 2",
         "Error opening Process 1 Layer 2", true, 0},
        {"a count beyond 16 bits", "UPDATE Processes SET Number_Act_Layers = 40000 WHERE Process_Number = 3",
         "Error opening Process 3", true, 0},
    };
    return cases;
}

// The clean set of the hostile files, in memory.
inline void MakeHostileBaseSet() {
    ResetModel();
    LinkChain(1, {{1}, {2}});
    LinkChain(2, {{3, 4}});
}

// Runs the statements of `sql` (separated by "; ") on the file.
inline void ApplyHostileChange(const QString& path, const char* sql) {
    RawDb raw(path);
    raw.exec(QString::fromLatin1(sql));
}

}  // namespace dbtest
