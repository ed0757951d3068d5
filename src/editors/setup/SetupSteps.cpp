/*
 * Runs an editor's download as save, write and, when needed, restore, and settles what its OK
 * leads to. The steps report by text, empty meaning success, so the first non-empty text decides
 * the outcome. The closing question knows the download only as a callback and gets no result from
 * it.
 */
#include "editors/setup/SetupSteps.h"

#include "editors/setup/TransferBatch.h"
#include "link/Comm.h"
#include "platform/MsgBox.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

SaveWriteEnd SaveWriteRestore(const SaveWriteSteps& steps) {
    // Lives until the function returns, so its destructor closes the batch after the restore and
    // after every message box shown here.
    TransferBatch batch;
    if (const QString failed = steps.save(); !failed.isEmpty()) {
        batch.fail(failed, QStringLiteral("Nothing was written."));
        return SaveWriteEnd::SaveFailed;
    }
    const QString failed = steps.write(batch);
    if (failed.isEmpty()) return SaveWriteEnd::Written;
    // No restore through a dropped link: one message says what the instrument may hold.
    if (batch.stopsAt(failed, QStringLiteral("The original KDX-740 data was not restored.")))
        return SaveWriteEnd::RestoreFailed;
    MsgBox(failed + kCrLf + QStringLiteral("Restoring original KDX-740 data."), vbOKOnly);
    if (const QString notRestored = steps.restore(); !notRestored.isEmpty()) {
        MsgBox(notRestored, vbOKOnly);
        return SaveWriteEnd::RestoreFailed;
    }
    return SaveWriteEnd::Restored;
}

CloseStep AskToWriteBeforeClose(bool changed, const QString& changesMessage, const QString& title,
                                const QString& offlineTitle, const std::function<void()>& download) {
    // Tested before `changed`, so off line even an editor without edits stays open.
    if (!Comm_IsOnline()) {
        MsgBox(QStringLiteral("Cannot save changes because KDX-740 is not online."), vbOKOnly | vbInformation,
               offlineTitle);
        return CloseStep::StayOpen;
    }
    if (!changed) return CloseStep::Keep;
    const int answer =
        MsgBox(changesMessage + kCrLf + QStringLiteral("Click OK to save now or Cancel to abandon changes."),
               vbOKCancel | vbInformation, title);
    // Any answer but OK abandons the edits without calling `download`.
    if (answer != vbOK) return CloseStep::Abandon;
    download();
    return CloseStep::Keep;
}
