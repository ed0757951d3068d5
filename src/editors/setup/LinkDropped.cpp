/*
 * Asks the link whether it dropped, and words the line appended to a failure message.
 */
#include "editors/setup/LinkDropped.h"

#include "link/Comm.h"

bool TransferLinkDropped() { return Comm_BatchDropped(); }

QString LinkDroppedLine(const QString& notDone) {
    return QStringLiteral("\r\nThe link to the instrument dropped.") + (notDone.isEmpty() ? QString() : QLatin1String(" ") + notDone);
}
