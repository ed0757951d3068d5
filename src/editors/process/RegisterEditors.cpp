#include "editors/process/RegisterEditors.h"

#include "editors/process/frmProcess.h"

void RegisterParameterEditors() {
    // The process and film editors.

    // The instrument setup editors.
}
