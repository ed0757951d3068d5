#pragma once
// Shared aids of the sensor, source and system editor tests: the process editor's fixture (temp
// folders, scripted dialogs, the simulated instrument on 127.0.0.1), the command texts the
// transfers send, and the grid driven as a user drives it (open a cell, type or pick, Enter).
#include "common/Artefacts.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/ProcessEditorFixture.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/ChannelTransfer.h"
#include "editors/setup/frmSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "support/Numbers.h"

namespace setup_test {

using editor_test::ResetTables;
using editor_test::WaitUntil;

// Every channel member of a sensor record at once, in the grid's row order.
inline void SetSensor(SensorRecord& r, int tooling, int shutter, double delay, int positions, int current, int control,
                      int drive, int feedback, int indexer) {
    r.Tooling = tooling;
    r.Shutter = shutter;
    r.Shutter_Delay = delay;
    r.Num_Positions = positions;
    r.Current_Position = current;
    r.Control_Type = control;
    r.Drive_Type = drive;
    r.Feedback_Type = feedback;
    r.Indexer_Delay = indexer;
}

// The read of all items of one channel ("HA" sensors, "HB" sources).
inline QString ChannelQuery(const QString& letters, int n) {
    return letters + QString::number(n) + QStringLiteral("? 1 2 3 4 5 6 7 8 9");
}

// The reads of one channel's input and relay lists ("HE" sensors, "HF" sources), as an upload
// into the editor's copies sends them after the channel's items; `letters` names the channel
// read ("HA" or "HB").
inline QStringList ListReads(const QString& letters, int n) {
    const QString l = letters == QLatin1String("HA") ? QStringLiteral("HE") : QStringLiteral("HF");
    return {l + QString::number(n) + QStringLiteral("? 1"), l + QString::number(n) + QStringLiteral("? 2")};
}

// The reads of input and relay pairs 1 to pairs, in the order the read-back sends them.
inline QStringList IoReads(int pairs) {
    QStringList l;
    for (int n = 1; n <= pairs; ++n) {
        l << QStringLiteral("GA%1? 1 2 3 4 5").arg(n);
        l << QStringLiteral("GB%1? 1 2 3 4 5 6 7").arg(n);
    }
    return l;
}

// The write of one channel from the wire values of items 1 to 9.
inline QString ChannelWrite(const QString& letters, int n, const std::array<double, 10>& v) {
    QString c = letters + QString::number(n);
    for (int k = 1; k <= 9; ++k) c += QStringLiteral(" %1,%2").arg(k).arg(v[static_cast<size_t>(k)]);
    return c;
}

inline ChannelSelection Checked(std::initializer_list<int> channels) {
    ChannelSelection s{};
    for (int c : channels) s[static_cast<size_t>(c)] = true;
    return s;
}

// The open cell editor of a grid (a line edit or a list), or nullptr.
inline QWidget* OpenEditor(ParamGrid& grid) {
    return grid.editing() ? grid.indexWidget(grid.currentIndex()) : nullptr;
}

// Closes an open cell editor without committing it, as Escape in the cell does.
inline void CloseCellEditor(ParamGrid& grid) {
    QCoreApplication::processEvents();
    if (QWidget* e = OpenEditor(grid)) QTest::keyClick(e, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// Opens a text cell, types the text as the user would and presses Enter.
inline void TypeInto(ParamGrid& grid, int row, int column, const QString& text) {
    grid.startEdit(row, column);
    auto* edit = qobject_cast<QLineEdit*>(OpenEditor(grid));
    ASSERT_NE(edit, nullptr) << "no text editor on row " << row << " column " << column;
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Opens a list cell and picks the item with this text.
inline void Pick(ParamGrid& grid, int row, int column, const QString& item) {
    grid.startEdit(row, column);
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(grid));
    ASSERT_NE(combo, nullptr) << "no list on row " << row << " column " << column;
    const int pos = combo->findText(item);
    ASSERT_GE(pos, 0) << "no item " << item.toStdString();
    combo->setCurrentIndex(pos);
    emit combo->activated(pos);
    QCoreApplication::processEvents();
}

// Runs `body` once the next modal window is up (the show functions block in exec()); the body
// closes the window.
inline void WhenModal(std::function<void(QWidget*)> body) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, body, tries = 0]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        const bool up = w && w->isVisible();
        if (up || ++tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
        if (!up) return;
        body(w);
        // A body that failed half-way must not leave the test blocked in the modal loop.
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            ADD_FAILURE() << "the modal window was left open";
            d->done(QDialog::Rejected);
        }
    });
    timer->start();
}

class SetupEditorTest : public editor_test::EditorTest {
protected:
    // The instrument's log without anything sent before `mark` commands.
    QStringList logSince(int mark) const { return sim->commandLog().mid(mark); }
};

}  // namespace setup_test
