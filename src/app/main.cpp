// KDX-740 Comm: the main window is the program's start-up window; closing it ends the program.
#include "editors/process/frmProcess.h"
#include "monitor/frmMain.h"
#include "platform/AppInfo.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    // Edit|Instrument and Edit|Database open the process editor.
    RegisterProcessEditor();
    // Lives for the whole run: its shutdown saves the settings and ends the process itself.
    auto* main = new frmMain;
    main->show();
    return app.exec();
}
