// Connection and identification: Comm_Connect and the USB instrument search.
#include "link/Comm.h"
#include "link/CommInternal.h"
#include "link/LinkClock.h"
#include "link/LinkLedger.h"
#include "link/transport/LinkTransport.h"
#include "link/frmComm.h"

#include "platform/MsgBox.h"
#include "support/AppGlobals.h"
#include "support/ErrHandler.h"
#include "support/MainWindowHooks.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

namespace {
constexpr int kSystemModal = 4096;
const QString kCrLf = QStringLiteral("\r\n");

void GoOffline() {
    CommLink().Online = false;
    MainWindowSide().setCaption(AppName + QStringLiteral(" - [Off Line]"));
    MainWindowSide().setEditInstrumentEnabled(false);
}

void ShowSetupFormOnTop() {
    frmComm* form = CommSetupForm();
    ShowCommSetupOnTop(form);
}
}  // namespace

void Comm_NotFound() {
    GoOffline();
    ShowSetupFormOnTop();
    MsgBox(QStringLiteral("Instrument not found.") + kCrLf + QStringLiteral("Verify Comm Port and instrument Baud Rate."),
           vbOKOnly | kSystemModal);
    ShowSetupFormOnTop();
}

bool Comm_Connect() {
    if (CommLink().Connecting) return false;
    CommLink().Connecting = true;
    const bool wasOnline = CommLink().Online;
    CommLink().CommStatus = COMM_BUSY;   // no exchange may start while the transport opens
    uint64_t interrupted = 0;
    if (!CommLink().CurrentCommand.isEmpty()) {
        // The exchange this connect interrupts may still be answered, ahead of the identification.
        Ledger().oweReply(CurrentLine());
        if (CommLink().CurrentOp != LinkOp::Probe && CommLink().CurrentOp != LinkOp::Identify) {
            CommLink().SavedCommand = CommLink().CurrentCommand;
            interrupted = ExchangeInProgress();
        }
    }

    // The transport opens its own line: the port, the chosen USB instrument, the connection.
    LinkTransport* transport = Comm_ActiveTransport();
    const bool opened = transport && transport->open();
    // Replies owed on another line (another port, address or transport) cannot come on this one,
    // and a batch open there is not this instrument's to close.
    if (opened) NoteLine();
    CommLink().CommStatus = COMM_IDENTIFYING;

    if (!opened) {
        GoOffline();
    } else {
        // With a reply owed, the identification is the probe: it takes only the identification
        // known, and drops what comes before it.
        const bool owed = Ledger().replyOwed();
        SendOperation(LinkOp::Identify);
        if (CommLink().CommStatus == COMM_TIMEOUT && wasOnline && owed && !LinkDropped()) {
            // The instrument owes answers and the drop bound has not passed since the link lost
            // track: it may still answer. The link stays on line with status 1, so the next poll
            // connects again; past the bound it is not found, as any silent instrument.
        } else if (CommLink().CommStatus != COMM_OK) {
            // Given up on: what it owed is forgotten, so an instrument put in its place is
            // identified by the next connect.
            ForgetOwedReplies();
            Comm_NotFound();
        } else {
            const double version = FirmwareVersion(CommLink().InstrumentID);
            if (version < 6) {
                MsgBox(QStringLiteral("KDX-740 firmware version ") + CommLink().InstrumentID +
                           QStringLiteral(" cannot be used with this Comm software.") + kCrLf + kCrLf +
                           QStringLiteral("Use KDX-700 Comm Version 1.XX."),
                       vbOKOnly | vbExclamation);
                GoOffline();
            } else if (version <= 6.29) {
                MsgBox(QStringLiteral("You must upgrade the KDX-740 to version 6.30 or later") + kCrLf +
                           QStringLiteral("for use with this Comm software."),
                       vbOKOnly | vbExclamation);
                GoOffline();
            } else {
                CommLink().Online = true;
                MainWindowSide().setCaption(AppName + QStringLiteral(" - [") + CommLink().InstrumentID.trimmed() + QStringLiteral("]"));
                MainWindowSide().setEditInstrumentEnabled(true);
                MainWindowSide().loadProcesses();
                const QString channels = SendOperation(LinkOp::Channels);
                if (const auto n = StrictInt16(channels)) CommLink().NumChannels = *n;
                if (!CommLink().SavedCommand.isEmpty()) {
                    // Its reply and outcome stay for the interrupted exchange to find.
                    Comm_SendCommand(CommLink().SavedCommand);
                    NoteResend(interrupted, CommLink().SavedCommand);
                    CommLink().SavedCommand.clear();
                }
            }
        }
    }
    CommLink().OnlineWarningShown = CommLink().Online;
    CommLink().SavedCommand.clear();
    CommLink().Connecting = false;
    TheLink().noteAnswering();
    return CommLink().Online;
}

bool Comm_FindKDX740(const QString& serial) {
    bool found = false;
    Traced(QStringLiteral("Comm_FindKDX740"), [&](int32_t& line) {
        line = 1;
        if (CommLink().USBHandle > 0) {
            USB_Close(CommLink().USBHandle);
            CommLink().USBHandle = 0;
        }
        line = 2;
        CommLink().USBDeviceCount = 0;
        for (QString& s : CommLink().USBSerials) s.clear();
        line = 3;
        const int32_t devices = USB_GetNumDevices();
        for (int32_t i = 0; i < devices; ++i) {
            line = 4;
            int32_t h = 0;
            if (USB_GetPID(i).toUpper() == kInstrumentUsbPid && USB_Open(i, h) == 0) {
                ++CommLink().USBDeviceCount;
                CommLink().USBSerials[CommLink().USBDeviceCount - 1] = USB_GetSerial(i);
                if (serial.toUpper() == CommLink().USBSerials[CommLink().USBDeviceCount - 1].toUpper()) {
                    CommLink().USBHandle = h;
                    CommLink().USBDeviceIndex = i;
                    found = true;
                }
                USB_Close(h);
            }
            if (CommLink().USBDeviceCount >= 8) break;
        }
    });
    return found;
}
