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

#include <functional>

namespace cell_input {

// Runs the events already posted, and those they post in turn, a fixed number of passes deep,
// without waiting on the clock: when it returns, the follow-ups of what the test did (a focus-loss
// commit, a re-opened cell, a closed list's editor, the editors' deferred deletes) have all run.
// A test that checks that something did not happen calls it before looking.
inline void RunPendingEvents() {
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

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

// What a cell has been through before the entry under test.
enum class Before { Fresh, Accepted, RefusedEscaped };

// Brings a cell into that state by hand, and leaves it current: Accepted makes the entry
// `earlier`; RefusedEscaped types `refused` and Enter into a text cell and waits for
// refusalShown() (the refusal's message, the cell open again), or opens a list cell's popup, and
// then closes the cell with Escape. Then a person's pause before the cell is clicked again, longer
// than a double click. False (with the failure added) when a step did not come about.
inline bool BringCellTo(Before before, ParamGrid* grid, int row, const QString& earlier, const QString& refused,
                        const std::function<bool()>& refusalShown) {
    if (before == Before::Fresh) return true;
    auto fail = [&](const char* what) {
        ADD_FAILURE() << grid->objectName().toStdString() << " row " << row << ": " << what;
        return false;
    };
    if (before == Before::Accepted) {
        EnterByHand(grid, row, earlier, 100);
        if (grid->editing()) return fail("the earlier entry left the cell open");
    } else {
        ClickCell(grid, row);
        if (!refused.isEmpty()) {
            TypeKeys(refused);
            PressKey(Qt::Key_Return);
            if (!test_common::RunEventsUntil([&] { return refusalShown() && grid->editing(); }, 3000))
                return fail("no refusal, or the cell did not open again");
        } else if (!test_common::RunEventsUntil([&] { return ListPopupShown(grid); }, 3000)) {
            return fail("the list did not open");
        }
        PressKey(Qt::Key_Escape);
        if (!test_common::RunEventsUntil([&] { return !grid->editing(); }, 3000)) return fail("Escape left the cell open");
        if (!grid->window()->isVisible()) return fail("Escape closed the window");
    }
    if (grid->currentDataRow() != row) return fail("the cell is not the current one");
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    return true;
}

}  // namespace cell_input
