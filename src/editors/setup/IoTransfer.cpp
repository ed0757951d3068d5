#include "editors/setup/IoTransfer.h"

#include "editors/setup/IoPairs.h"
#include "editors/setup/LinkDropped.h"
#include "link/CmdCommon.h"
#include "link/CmdIO.h"
#include "link/Comm.h"
#include "params/ParamChecks.h"
#include "platform/MsgBox.h"

namespace {

QString pairText(int n) { return QStringLiteral("Input/Relay ") + QString::number(n); }

}  // namespace

QString IoWireName(const QString& name) {
    QString s = name;
    s.replace(QChar(0), QLatin1Char(' '));
    return s;
}

int DnLoadIO(const InputTable& inputs, const RelayTable& relays) {
    const int pairs = IoPairCount();
    // Every pin is released before the first record is written, so no two logical points ever
    // claim one physical pin on the way.
    for (int n = 1; n <= pairs; ++n) {
        Comm_SendCommand(QStringLiteral("GA%1 3,0").arg(n));
        Comm_SendCommand(QStringLiteral("GB%1 5,0").arg(n));
    }
    // Names go out from copies whose zero bytes are blanks: a zero byte cannot be framed.
    InputTable in = inputs;
    RelayTable re = relays;
    for (int n = 1; n <= pairs; ++n) {
        in[static_cast<size_t>(n)].Name = IoWireName(in[static_cast<size_t>(n)].Name.str());
        re[static_cast<size_t>(n)].Name = IoWireName(re[static_cast<size_t>(n)].Name.str());
        if (WriteInput(n, IO_MODE_NO_OWNER, in) != 0) return n;
        if (WriteRelay(n, IO_MODE_NO_OWNER, re) != 0) return n;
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
    Comm_BeginBatch();   // the editor's brackets: reply and status are not looked at
    if (const int n = UpLoadIO(saved.inputs, saved.relays); n != 0) {
        MsgBox(pairText(n) + QStringLiteral(" error saving existing KDX-740 data.") +
               (TransferLinkDropped() ? LinkDroppedLine(QStringLiteral("Nothing was written.")) : QString()));
        result = IoTransferResult::SaveFailed;
    } else if (const int w = DnLoadIO(working.inputs, working.relays); w != 0 && TransferLinkDropped()) {
        // No restore through a dropped link: one message says what the instrument may hold.
        MsgBox(pairText(w) + QStringLiteral("  download error.") +
               LinkDroppedLine(QStringLiteral("The original KDX-740 data was not restored.")));
        result = IoTransferResult::RestoreFailed;
    } else if (w != 0) {
        MsgBox(pairText(w) + QStringLiteral("  download error.\r\nRestoring original KDX-740 data."));
        result = IoTransferResult::Restored;
        if (const int m = DnLoadIO(saved.inputs, saved.relays); m != 0) {
            MsgBox(pairText(m) + QStringLiteral(" error restoring original KDX-740 data."));
            result = IoTransferResult::RestoreFailed;
        }
    }
    Comm_EndBatch();
    return result;
}

IoTransferResult UploadIOTables(IoTables& working, IoTables& saved) {
    IoTransferResult result = IoTransferResult::Done;
    saved = working;
    Comm_BeginBatch();
    if (const int n = UpLoadIO(working.inputs, working.relays); n != 0) {
        working = saved;
        const QString fault = Cmd_ReadFaultLine();
        MsgBox(pairText(n) + QStringLiteral(" upload error.  Original form data restored.") + fault +
               (TransferLinkDropped() ? LinkDroppedLine() : QString()));
        result = IoTransferResult::UploadFailed;
    }
    Comm_EndBatch();
    return result;
}
