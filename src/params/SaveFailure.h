#pragma once
// What a failed save of the parameter set tells its user besides the error handler's report:
// the save's "Error saving " line names the record it stopped at or, before the first record,
// the file; a cause the user can act on (a full disk, a read-only file, a missing folder or
// blank database) adds what happened and what to do.
#include "support/Faults.h"

#include <QString>

// The message box text of a save to path that failed with fault while itemLabel was the record
// being saved (empty before the first).
QString SaveFailureText(const QString& path, const QString& itemLabel, const Fault& fault);

// The template copy of a save failed (the copy helper has shown its own box): raises the copy's
// cause, a full disk as such, any other as the access error it was.
[[noreturn]] void RaiseTemplateCopyFailure(const QString& templatePath);
