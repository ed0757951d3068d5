#pragma once
// Where the tests leave pictures for a person to look at: the build's artefacts folder.
#include <QDir>
#include <QString>
#include <QWidget>

namespace test_common {

inline QString ArtefactDir() {
    const QString dir = QDir(QStringLiteral(KDX_PROGRAM_DIR)).absoluteFilePath(QStringLiteral("../artefacts"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

// Saves a picture of the window under the artefacts folder; true when it was written.
inline bool SaveScreenshot(QWidget& w, const QString& fileName) {
    return w.grab().save(ArtefactDir() + QLatin1Char('/') + fileName);
}

}  // namespace test_common
