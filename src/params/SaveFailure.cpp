#include "params/SaveFailure.h"

#include "params/DbEngine.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

bool diskFull(const Fault& fault) { return fault.number() == errDiskFull || fault.number() == dbeDiskFull; }
}  // namespace

QString SaveFailureText(const QString& path, const QString& itemLabel, const Fault& fault) {
    const QString head = QStringLiteral("Error saving ") + itemLabel;
    const QFileInfo fi(path);
    const QString shown = QStringLiteral("'") + QDir::toNativeSeparators(fi.absoluteFilePath()) + QStringLiteral("'");
    const QString description = fault.description();
    QString cause, remedy;
    if (diskFull(fault)) {
        cause = QStringLiteral("The disk of the folder '") + QDir::toNativeSeparators(fi.absolutePath()) +
                QStringLiteral("' is full.");
        remedy = QStringLiteral("Free some space on that disk and save again, or save to another disk with File, "
                                "Save As.");
    } else if (!itemLabel.isEmpty()) {
        return head;   // the record names where the save stopped; the error handler says why
    } else if (description.contains(QLatin1String("is read-only"))) {
        cause = QStringLiteral("The file is read-only.");
        remedy = QStringLiteral("Make the file writable and save again, or save under another name with File, Save As.");
    } else if (!QFileInfo(fi.absolutePath()).isDir()) {
        cause = QStringLiteral("Its folder does not exist.");
        remedy = QStringLiteral("Save into an existing folder with File, Save As.");
    } else if (fault.number() == dbeFileNotFound) {
        cause = QStringLiteral("The blank database a save starts from is missing: ") + description;
        remedy = QStringLiteral("Put the blank database back beside the program (building or installing the program "
                                "places it there).");
    } else {
        cause = description + (description.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        remedy = QStringLiteral("Save under another name or into another folder with File, Save As.");
    }
    const QString kept = fi.exists() ? QStringLiteral("The file keeps what it held before.")
                                     : QStringLiteral("No file was made.");
    const QString where = itemLabel.isEmpty() ? shown : QString();
    return head + where + kCrLf + cause + QLatin1Char(' ') + remedy + kCrLf + kept;
}

void RaiseTemplateCopyFailure(const QString& templatePath) {
    const Fault why = LastUtilityError();
    if (why.number() == errDiskFull) RaiseFault(errDiskFull, why.description());
    RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (copying '%1')").arg(templatePath));
}
