#pragma once
// Where the tests leave pictures for a person to look at: the build's artefacts folder.
#include <QDir>
#include <QString>

namespace test_common {

inline QString ArtefactFolder() {
    const QString dir = QDir(QStringLiteral(KDX_PROGRAM_DIR)).absoluteFilePath(QStringLiteral("../artefacts"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

}  // namespace test_common
