#include "editors/process/RegisterEditors.h"

#include "editors/process/frmLayer.h"
#include "editors/process/frmProcess.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/frmLogic.h"
#include "editors/setup/frmSystem.h"

void RegisterParameterEditors() {
    // The process and film editors.
    SetProcessSubEditor(ProcessSubEditor::Layer, ShowLayerEditor);

    // The instrument setup editors.
    SetProcessSubEditor(ProcessSubEditor::Sensors, [](QWidget* owner) { ShowSensorEditor(owner); });
    SetProcessSubEditor(ProcessSubEditor::Sources, [](QWidget* owner) { ShowSourceEditor(owner); });
    SetProcessSubEditor(ProcessSubEditor::System, [](QWidget* owner) { ShowSystemEditor(owner); });
    SetProcessSubEditor(ProcessSubEditor::Logic, [](QWidget* owner) { ShowLogicEditor(owner); });
}
