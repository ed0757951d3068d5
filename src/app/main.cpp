#include "platform/AppInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("KDX-740 Comm"));
    w.show();
    return app.exec();
}
