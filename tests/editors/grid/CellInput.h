#pragma once
// A parameter grid driven by hand, as a person works it: a mouse click in the middle of a cell's
// rectangle in the grid's viewport, then keys typed one at a time into whatever holds the focus
// at that key (an open list's popup before anything else), with the pauses a person makes.
// Shared by the grid, process editor and setup editor tests.
#include "common/WaitUntil.h"
#include "editors/grid/ParamGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace cell_input {

// Where a key typed now goes: the open popup's focus widget (or the popup), else the window's
// focus widget.
inline QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

// Types text key by key, each key into what has the focus when it is pressed.
inline void TypeKeys(const QString& text) {
    for (const QChar c : text) {
        QWidget* w = KeyTarget();
        if (!w) {
            ADD_FAILURE() << "no widget holds the focus";
            return;
        }
        QTest::keyClick(w, c.toLatin1());
    }
}

inline void PressKey(Qt::Key key) {
    if (QWidget* w = KeyTarget()) QTest::keyClick(w, key);
    else ADD_FAILURE() << "no widget holds the focus";
}

// The rectangle of a data cell (column -1: its caption) in the grid's viewport.
inline QRect CellRect(ParamGrid* grid, int row, int column = 0) {
    return grid->visualRect(grid->model()->index(row, column + 1));
}

// A left click in the middle of a data cell.
inline void ClickCell(ParamGrid* grid, int row, int column = 0) {
    const QRect r = CellRect(grid, row, column);
    if (r.isEmpty()) ADD_FAILURE() << grid->objectName().toStdString() << " row " << row << " is not on screen";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// The open cell editor: a text editor, a list, or nullptr.
inline QWidget* OpenEditor(ParamGrid* grid) { return grid->indexWidget(grid->currentIndex()); }

// True once the open list of the grid shows its popup.
inline bool ListPopupShown(ParamGrid* grid) {
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(grid));
    return combo && combo->view()->isVisible();
}

// One entry as a person makes it: a click on the cell, a pause of pauseMs (0: none, the keys
// follow the click at once), the keys, Enter; then the events run until no cell editor is open.
inline void EnterByHand(ParamGrid* grid, int row, const QString& keys, int pauseMs, int column = 0) {
    ClickCell(grid, row, column);
    if (pauseMs > 0) QTest::qWait(pauseMs);
    TypeKeys(keys);
    PressKey(Qt::Key_Return);
    test_common::RunEventsUntil([grid] { return !grid->editing() && !QApplication::activePopupWidget(); }, 1500);
}

}  // namespace cell_input
