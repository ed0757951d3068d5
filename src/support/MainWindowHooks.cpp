#include "support/MainWindowHooks.h"

namespace {
class NullMainWindow final : public MainWindowHooks {
public:
    void setCaption(const QString&) override {}
    void setEditInstrumentEnabled(bool) override {}
    void loadProcesses() override {}
    void setUpdateTimerEnabled(bool) override {}
    void setRunControlsEnabled(bool) override {}
};
class NullProgress final : public ProgressWindow {
public:
    void setCaption(const QString&) override {}
    void setLabel1(const QString&) override {}
    void setLabel2(const QString&) override {}
    void setValue(int) override {}
    void show() override {}
    void unload() override {}
};
NullMainWindow g_nullMain;
NullProgress g_nullProgress;
// Not owned: a registered object must be unregistered with nullptr before it is destroyed.
MainWindowHooks* g_main = nullptr;
ProgressWindow* g_progress = nullptr;
}  // namespace

void RegisterMainWindowHooks(MainWindowHooks* hooks) { g_main = hooks; }
// Chosen at each call, so a reference kept from earlier does not follow a later registration.
MainWindowHooks& MainWindowSide() { return g_main ? *g_main : g_nullMain; }
void RegisterProgressWindow(ProgressWindow* window) { g_progress = window; }
ProgressWindow& Splash() { return g_progress ? *g_progress : g_nullProgress; }
