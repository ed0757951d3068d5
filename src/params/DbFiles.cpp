#include "params/DbFiles.h"

#include "support/Faults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// The process's umask, read without changing it where the system tells it (setting it to learn
// it gives, for that moment, any file made elsewhere in the process the wrong mode).
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(mask & 0777);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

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
    const QByteArray to = QFile::encodeName(target);
    struct stat st {};
    const mode_t mode = ::stat(to.constData(), &st) == 0 ? (st.st_mode & 0777) : (0666 & ~processUmask());
    if (::chmod(QFile::encodeName(scratch).constData(), mode) != 0)
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot set the mode of '%1')").arg(scratch));
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(scratch.toStdString()), std::filesystem::path(target.toStdString()),
                            ec);
    if (ec)
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot replace '%1': %2)")
                                          .arg(target, QString::fromStdString(ec.message())));
}
