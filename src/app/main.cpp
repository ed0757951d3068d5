// KDX-740 Comm: the main window is the program's start-up window; closing it ends the program.
#include "app/ShutdownSignals.h"
#include "app/TestReport.h"
#include "editors/process/RegisterEditors.h"
#include "editors/process/frmProcess.h"
#include "link/CmdSet.h"
#include "link/Comm.h"
#include "link/Link.h"
#include "monitor/frmMain.h"
#include "params/DbUpgrade.h"
#include "platform/AppInfo.h"
#include "support/AppIcon.h"
#include "support/ErrHandler.h"

#include <QApplication>
#include <QPixmapCache>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    QApplication::setWindowIcon(AppIcon());
    // The style keeps a picture of every frame, groove and bar state it has drawn, under keys
    // that change with each window's palette; at Qt's default of ten megabytes that cache made the
    // resident memory climb by about a tenth of a megabyte with every reconnect (its process list
    // under the progress window). One megabyte holds what one window needs.
    QPixmapCache::setCacheLimit(1024);
    // The instrument link, made once and lent to everything that talks to the instrument.
    Link link;
    LendLink(&link);
    // The parameter store reads the instrument's identification (upgrade) from the link without
    // depending on it.
    SetInstrumentIdSource(Comm_GetID);
    // Edit|Instrument and Edit|Database open the process editor.
    RegisterProcessEditor();
    // The parameter editors the process editor opens.
    RegisterParameterEditors();
    // Lives for the whole run: its shutdown saves the settings and ends the process itself.
    auto* main = new frmMain;
    // A signal or the session ending ends the program from wherever it is (an editor open, a
    // transfer running): the link is left unlocked, the placement and the settings file are saved
    // as File|Exit saves them, and no message box waits for a click.
    InstallShutdownSignals(main, [main] { main->EndProgram(); });
    main->show();
    StartTestReport();   // nothing unless a test asks for it
    const int code = app.exec();
    // Normally the main window's close ends the process itself; should the event loop end some
    // other way, the error handler's end-of-run check still runs while its box can be shown.
    ErrHandler().Terminate();
    return code;
}
