#include "editors/process/RegisterEditors.h"

#include "editors/process/frmFilm.h"
#include "editors/process/frmMaterial.h"
#include "editors/process/frmProcess.h"

void RegisterParameterEditors() {
    // The process and film editors.
    SetProcessSubEditor(ProcessSubEditor::Film, &ShowFilmEditor);
    SetProcessSubEditor(ProcessSubEditor::Material, &ShowMaterialEditor);

    // The instrument setup editors.
}
