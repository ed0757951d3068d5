/*
 * Starts detached programs after resolving them to a file, and hands URLs to the desktop unless a
 * replaceable process-wide responder takes them.
 */
#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
OpenDocumentResponder& responder() {
    static OpenDocumentResponder r;
    return r;
}
}

qint64 StartProgram(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return 0;
    QString path;
    // A name with a slash is a path, relative ones resolving against the current folder, and is
    // never searched for.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo fi(program);
        if (fi.isFile() && fi.isExecutable()) path = fi.absoluteFilePath();
    } else {
        path = QStandardPaths::findExecutable(program);
    }
    if (path.isEmpty()) return 0;
    qint64 pid = 0;
    if (!QProcess::startDetached(path, arguments, QString(), &pid)) return 0;
    return pid;
}

bool OpenDocument(const QUrl& url) {
    // Asked before the validity check, so a responder sees invalid URLs too.
    if (responder()) return responder()(url);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

OpenDocumentResponder SetOpenDocumentResponder(OpenDocumentResponder r) {
    OpenDocumentResponder old = std::move(responder());
    responder() = std::move(r);
    return old;
}
