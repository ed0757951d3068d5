#include "editors/process/RegisterEditors.h"

#include "editors/process/frmProcess.h"
#include "editors/setup/frmLogic.h"

void RegisterParameterEditors() {
    // The process and film editors.

    // The instrument setup editors.
    SetProcessSubEditor(ProcessSubEditor::Logic, [](QWidget* owner) { ShowLogicEditor(owner); });
}
