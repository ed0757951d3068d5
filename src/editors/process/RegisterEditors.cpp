#include "editors/process/RegisterEditors.h"

#include "editors/process/frmProcess.h"
#include "editors/setup/frmIO.h"

void RegisterParameterEditors() {
    // The process and film editors.

    // The instrument setup editors.
    SetProcessSubEditor(ProcessSubEditor::IO, [](QWidget* owner) { ShowIOEditor(owner); });
}
