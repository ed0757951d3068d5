#include "editors/setup/IoTransfer.h"

#include "editors/setup/IoPairs.h"
#include "editors/setup/TransferBatch.h"
#include "link/CmdCommon.h"
#include "link/CmdIO.h"
#include "link/Comm.h"
#include "params/ParamChecks.h"
#include "platform/MsgBox.h"

namespace {

QString pairText(int n) { return QStringLiteral("Input/Relay ") + QString::number(n); }

}  // namespace

int DnLoadIO(const InputTable& inputs, const RelayTable& relays) {
    const int pairs = IoPairCount();
    // Every pin is released before the first record is written, so no two logical points ever
    // claim one physical pin on the way.
    for (int n = 1; n <= pairs; ++n) FreeIOPins(n);
    for (int n = 1; n <= pairs; ++n) {
        if (WriteInput(n, IO_MODE_NO_OWNER, inputs) != 0) return n;
        if (WriteRelay(n, IO_MODE_NO_OWNER, relays) != 0) return n;
    }
    return 0;
}

IoTransferResult DownloadIO(const IoTables& working, IoTables& saved) {
    ParamFindings refused;
    for (int n = 1; n <= IoPairCount(); ++n) {
        CheckRecord(refused, working.inputs[static_cast<size_t>(n)], n);
        CheckRecord(refused, working.relays[static_cast<size_t>(n)], n);
    }
    if (!DownloadFindingsAccepted(refused)) return IoTransferResult::Refused;
    IoTransferResult result = IoTransferResult::Done;
    TransferBatch batch;   // the editor's brackets: reply and status are not looked at
    if (const int n = UpLoadIO(saved.inputs, saved.relays); n != 0) {
        batch.fail(pairText(n) + QStringLiteral(" error saving existing KDX-740 data."), QStringLiteral("Nothing was written."));
        result = IoTransferResult::SaveFailed;
    } else if (const int w = DnLoadIO(working.inputs, working.relays);
               w != 0 && batch.stopsAt(pairText(w) + QStringLiteral("  download error."),
                                       QStringLiteral("The original KDX-740 data was not restored."))) {
        // No restore through a dropped link: one message says what the instrument may hold.
        result = IoTransferResult::RestoreFailed;
    } else if (w != 0) {
        MsgBox(pairText(w) + QStringLiteral("  download error.\r\nRestoring original KDX-740 data."));
        result = IoTransferResult::Restored;
        if (const int m = DnLoadIO(saved.inputs, saved.relays); m != 0) {
            MsgBox(pairText(m) + QStringLiteral(" error restoring original KDX-740 data."));
            result = IoTransferResult::RestoreFailed;
        }
    }
    return result;
}

IoTransferResult UploadIOTables(IoTables& working, IoTables& saved) {
    IoTransferResult result = IoTransferResult::Done;
    saved = working;
    TransferBatch batch;
    if (const int n = UpLoadIO(working.inputs, working.relays); n != 0) {
        working = saved;
        batch.fail(pairText(n) + QStringLiteral(" upload error.  Original form data restored.") + Cmd_ReadFaultLine());
        result = IoTransferResult::UploadFailed;
    }
    return result;
}
