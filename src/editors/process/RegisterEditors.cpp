#include "editors/process/RegisterEditors.h"

#include "editors/process/frmProcess.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/frmSystem.h"

void RegisterParameterEditors() {
    // The process and film editors.

    // The instrument setup editors.
    SetProcessSubEditor(ProcessSubEditor::Sensors, [](QWidget* owner) { ShowSensorEditor(owner); });
    SetProcessSubEditor(ProcessSubEditor::Sources, [](QWidget* owner) { ShowSourceEditor(owner); });
    SetProcessSubEditor(ProcessSubEditor::System, [](QWidget* owner) { ShowSystemEditor(owner); });
}
