#pragma once
// Ending the program from outside (SIGTERM, SIGINT, SIGHUP, the desktop session ending) runs the
// same shutdown as File|Exit: the signal only wakes the event loop, which then calls `shutdown`.
#include <functional>

class QObject;

// Installs the handlers once; `shutdown` runs on the UI thread, at most once.
void InstallShutdownSignals(QObject* owner, std::function<void()> shutdown);
