// Makes the blank parameter database template from the schema the program holds: every table
// with its columns and defaults, no rows, the stored queries and the "Version" property. The
// build runs it so that the template lies beside the executable in the program folder.
#include "params/DbSchema.h"
#include "support/Faults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <folder>/%s\n", argv[0], qPrintable(BlankTemplateName()));
        return 2;
    }
    const QString path = args[1];
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        if (!QFile::remove(path)) {
            std::fprintf(stderr, "cannot replace %s\n", qPrintable(path));
            return 1;
        }
    }
    try {
        CreateBlankTemplate(path);
    } catch (const Fault& f) {
        std::fprintf(stderr, "cannot make %s: %d %s\n", qPrintable(path), static_cast<int>(f.number()),
                     qPrintable(f.description()));
        QFile::remove(path);
        return 1;
    }
    // Between upgrades the template is kept read-only.
    QFile::setPermissions(path, QFile::permissions(path) &
                                    ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
                                      QFileDevice::WriteOther));
    return 0;
}
