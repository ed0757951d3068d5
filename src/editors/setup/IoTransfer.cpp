/*
 * Moves the input and relay tables to and from the instrument. DownloadIO checks the working
 * records, then hands SaveWriteRestore three steps that work on the caller's tables by reference;
 * each returns an empty text for success or the message naming the failed pair. Write and restore
 * both go through DnLoadIO, so a restore releases the pins first as well. UploadIOTables writes
 * nothing to the instrument, so undoing it only means copying `saved` back.
 */
#include "editors/setup/IoTransfer.h"

#include "editors/setup/IoPairs.h"
#include "editors/setup/SetupSteps.h"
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
    // Records are numbered from 1 and n indexes the tables directly, so element 0 is never checked
    // or sent.
    for (int n = 1; n <= IoPairCount(); ++n) {
        CheckRecord(refused, working.inputs[static_cast<size_t>(n)], n);
        CheckRecord(refused, working.relays[static_cast<size_t>(n)], n);
    }
    if (!DownloadFindingsAccepted(refused)) return IoTransferResult::Refused;
    // The editor's brackets: reply and status are not looked at.
    SaveWriteSteps steps;
    steps.save = [&] {
        const int n = UpLoadIO(saved.inputs, saved.relays);
        return n == 0 ? QString() : pairText(n) + QStringLiteral(" error saving existing KDX-740 data.");
    };
    steps.write = [&](const TransferBatch&) {
        const int w = DnLoadIO(working.inputs, working.relays);
        return w == 0 ? QString() : pairText(w) + QStringLiteral("  download error.");
    };
    steps.restore = [&] {
        const int m = DnLoadIO(saved.inputs, saved.relays);
        return m == 0 ? QString() : pairText(m) + QStringLiteral(" error restoring original KDX-740 data.");
    };
    switch (SaveWriteRestore(steps)) {
    case SaveWriteEnd::SaveFailed: return IoTransferResult::SaveFailed;
    case SaveWriteEnd::Written: return IoTransferResult::Done;
    case SaveWriteEnd::Restored: return IoTransferResult::Restored;
    // A failed restore leaves the switch and reaches the return below, which also covers any other
    // value.
    case SaveWriteEnd::RestoreFailed: break;
    }
    return IoTransferResult::RestoreFailed;
}

IoTransferResult UploadIOTables(IoTables& working, IoTables& saved) {
    IoTransferResult result = IoTransferResult::Done;
    // The copy has to come before the read: a failure at pair 3 leaves pairs 1 and 2 already
    // replaced in `working`.
    saved = working;
    TransferBatch batch;
    if (const int n = UpLoadIO(working.inputs, working.relays); n != 0) {
        working = saved;
        batch.fail(pairText(n) + QStringLiteral(" upload error.  Original form data restored.") + Cmd_ReadFaultLine());
        result = IoTransferResult::UploadFailed;
    }
    return result;
}
