#include "editors/setup/TransferBatch.h"

#include "link/Comm.h"
#include "platform/MsgBox.h"

TransferBatch::TransferBatch(bool bracketed) {
    if (!bracketed) return;
    // A busy link refuses the "XSTART": it never reaches the instrument, and the batch that holds
    // the instrument now is not this one's to close.
    refused_ = Comm_LinkBusy();
    lock_ = Comm_BeginBatch();
    open_ = !refused_;
}

TransferBatch::~TransferBatch() { close(); }

int16_t TransferBatch::close() {
    if (!open_) return Comm_GetStatus();
    open_ = false;
    return Comm_EndBatch();
}

bool TransferBatch::dropped() const { return Comm_BatchDropped(); }

void TransferBatch::fail(const QString& failure, const QString& notDone) const {
    MsgBox(dropped() ? DroppedText(failure, notDone) : failure, vbOKOnly);
}

bool TransferBatch::stopsAt(const QString& failure, const QString& notDone) const {
    if (!dropped()) return false;
    MsgBox(DroppedText(failure, notDone), vbOKOnly);
    return true;
}

QString DroppedText(const QString& failure, const QString& notDone) {
    return failure + QStringLiteral("\r\nThe link to the instrument dropped.") +
           (notDone.isEmpty() ? QString() : QLatin1String(" ") + notDone);
}
