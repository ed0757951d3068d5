#pragma once
// What lower layers (the link, the parameter store) may do to the main window and the shared
// progress window. The main window registers the real ones at start-up; until then (and in
// tests that register nothing) calls go to harmless defaults that only remember what they were
// told.
#include <QString>

class MainWindowHooks {
public:
    virtual ~MainWindowHooks() = default;
    virtual void setCaption(const QString& caption) = 0;          // the main window's title
    virtual void setEditInstrumentEnabled(bool enabled) = 0;      // Edit|Instrument...
    virtual void loadProcesses() = 0;                             // reload the process list
    virtual void setUpdateTimerEnabled(bool enabled) = 0;         // the polling timer
    virtual void setRunControlsEnabled(bool enabled) = 0;         // process list, run buttons, sliders
};

// The shared progress window: caption, two text lines and a 0-100 bar.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setLabel1(const QString& text) = 0;
    virtual void setLabel2(const QString& text) = 0;
    virtual void setValue(int percent) = 0;
    virtual void show() = 0;      // not modal; painted at the next window event pass
    virtual void unload() = 0;    // closes it; the next use starts afresh
    virtual void hide() {}        // out of the way of a message box; show() brings it back
};

void RegisterMainWindowHooks(MainWindowHooks* hooks);   // nullptr restores the default
MainWindowHooks& MainWindowSide();
void RegisterProgressWindow(ProgressWindow* window);    // nullptr restores the default
ProgressWindow& Splash();
