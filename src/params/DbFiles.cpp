#include "params/DbFiles.h"

#include "support/Faults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

QString ScratchFileBeside(const QString& target) {
    const QFileInfo fi(target);
    // A part of the name is enough to tell whose scratch file it is; a long name must not make
    // the scratch name too long for the folder.
    QTemporaryFile tmp(fi.absolutePath() + QLatin1Char('/') + fi.fileName().left(64) + QStringLiteral(".saving.XXXXXX"));
    tmp.setAutoRemove(false);
    if (!tmp.open())
        RaiseFault(errPathFileAccess,
                   QStringLiteral("Path/File access error (cannot create a file beside '%1')").arg(target));
    const QString name = tmp.fileName();
    tmp.close();
    return name;
}

void ReplaceWithScratch(const QString& scratch, const QString& target) {
    QFile::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                               QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFileInfo::exists(target)) perms = QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::WriteUser;
    QFile::setPermissions(scratch, perms);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(scratch.toStdString()), std::filesystem::path(target.toStdString()),
                            ec);
    if (ec)
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot replace '%1': %2)")
                                          .arg(target, QString::fromStdString(ec.message())));
}
