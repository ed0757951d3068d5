/*
 * Pairs each sub-editor kind with the function that opens its window, passing the functions
 * uncalled, so no editor is built during registration.
 */
#include "editors/process/RegisterEditors.h"

#include "editors/process/frmFilm.h"
#include "editors/process/frmLayer.h"
#include "editors/process/frmMaterial.h"
#include "editors/process/frmProcess.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/frmIO.h"
#include "editors/setup/frmLogic.h"
#include "editors/setup/frmSystem.h"

void RegisterParameterEditors() {
    // The process and film editors.
    SetProcessSubEditor(ProcessSubEditor::Layer, ShowLayerEditor);
    // ShowFilmEditor builds a new window on each call, fills it from CurrentFilmNum (film 1 if
    // that is out of range) and destroys it when the modal run ends, so edits persist only in
    // FilmList.
    SetProcessSubEditor(ProcessSubEditor::Film, ShowFilmEditor);
    SetProcessSubEditor(ProcessSubEditor::Material, ShowMaterialEditor);

    // The instrument setup editors.
    SetProcessSubEditor(ProcessSubEditor::IO, ShowIOEditor);
    SetProcessSubEditor(ProcessSubEditor::Sensors, ShowSensorEditor);
    SetProcessSubEditor(ProcessSubEditor::Sources, ShowSourceEditor);
    SetProcessSubEditor(ProcessSubEditor::System, ShowSystemEditor);
    SetProcessSubEditor(ProcessSubEditor::Logic, ShowLogicEditor);
}
