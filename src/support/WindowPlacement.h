#pragma once
// Placing top-level windows: centring on the screen, keeping a window above the others, and
// saving and restoring a window's placement between runs in the per-user store (application
// title, section "Form Positions", key the window's object name) as the text
// "L=left;T=top;W=width;H=height;S=state;" (state 0 normal, 1 minimized, 2 maximized).
// Positions are the window frame's, sizes the client area's, in pixels, so a save and restore
// round trip does not creep. A window with a fixed size keeps its own size on restore.
#include <QString>

class QWidget;

void CenterFormScreen(QWidget* form);
void FormOnTop(QWidget* form, bool onTop);
bool RestoreFormPosition(QWidget* form, bool keepOnScreen);
void SaveFormPosition(QWidget* form);

// The placement text of the window as SaveFormPosition stores it.
QString FormPositionText(QWidget* form);
