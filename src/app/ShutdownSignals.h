#pragma once
// Ending the program from outside (SIGTERM, SIGINT, SIGHUP, the desktop session ending): the
// signal only wakes the event loop, which then calls `shutdown` (wherever it is: inside a reply
// wait, a modal editor or a message box). A second signal while that shutdown runs ends the
// process at once, as the signal does by default.
#include <functional>

class QObject;

// Installs the handlers once; `shutdown` runs on the UI thread, at most once.
void InstallShutdownSignals(QObject* owner, std::function<void()> shutdown);
