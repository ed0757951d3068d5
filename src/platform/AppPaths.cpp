#include "platform/AppPaths.h"

#include "platform/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString& overrideFolder() {
    static QString f;
    return f;
}
}

QString ProgramFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& folder) {
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
    overrideFolder() = f;
}

QString UserDataFolder() {
    // The program's own folder in the user's data folder. The application-data location would
    // join the organisation's and the application's names, both "KDX740 Comm", into the folder
    // name twice.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QLatin1Char('/') + kAppTitle;
    QDir().mkpath(dir);
    return dir;
}

QString CurrentFolder() { return QDir::currentPath(); }
