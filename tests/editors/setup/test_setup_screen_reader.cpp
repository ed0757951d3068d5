// The setup editors as a screen reader meets them, offscreen through Qt's accessibility interface,
// driven by clicks and keys: a cell the window writes in white because it does not apply (Sensor
// Setup's dependent cells, a latched relay's Time) reads as not used, never as the value it keeps,
// and reads as its value again once it applies; F2 on System Setup's Period opens a list that is
// named after the row, in an editor the row labels.
#include "SetupEditorFixture.h"

#include "common/AccessibleWalk.h"
#include "editors/setup/frmIO.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QRadioButton>

using namespace setup_test;
using test_common::AccessibleWalk;

namespace {

enum { kShutter = 1, kDelay = 2, kPositions = 3, kControl = 5, kDrive = 6 };

// What a screen reader reads for a data cell (column -1 the caption).
std::string Spoken(ParamGrid& g, int row, int column) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&g);
    if (!table || !table->tableInterface()) return "no table";
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column + 1);
    return cell ? cell->text(QAccessible::Name).toStdString() : "no cell";
}

// Every data cell the window writes in white reads as not used, and no other does.
QStringList WhiteCellsMisread(ParamGrid& g, int* white) {
    QStringList wrong;
    *white = 0;
    for (int r = 0; r < g.dataRows(); ++r)
        for (int c = 0; c < g.dataColumns(); ++c) {
            if (g.caption(r).trimmed().isEmpty()) continue;
            const bool isWhite = g.cellColor(r, c) == QColor(255, 255, 255);
            const QString spoken = QString::fromStdString(Spoken(g, r, c));
            const bool notUsed = spoken.endsWith(QLatin1String(": not used"));
            if (isWhite) ++*white;
            if (isWhite != notUsed || (isWhite && g.cellKind(r, c) != EditKind::None))
                wrong << QStringLiteral("[%1,%2] \"%3\"").arg(r).arg(c).arg(spoken);
        }
    return wrong;
}

class SetupScreenReader : public SetupEditorTest {
protected:
    static void activate(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // A click on the cell, as the user opens it.
    static void clickCell(ParamGrid& g, int row, int column) {
        const QRect r = g.visualRect(g.model()->index(row, column + 1));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // The open list, once it holds the focus.
    static QAbstractItemView* openList() {
        WaitUntil([] { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr; }, 3000);
        return qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    }
    // Clicks a list cell open and picks the item that the typed key finds, with Return.
    static void pickByKey(ParamGrid& g, int row, int column, Qt::Key key) {
        clickCell(g, row, column);
        QAbstractItemView* list = openList();
        ASSERT_NE(list, nullptr) << "no list opened on row " << row << " column " << column;
        QTest::keyClick(list, key);
        QTest::keyClick(list, Qt::Key_Return);
        WaitUntil([&] { return !g.editing(); }, 3000);
    }
};

TEST_F(SetupScreenReader, SensorSetupsCellsThatDoNotApplyReadAsNotUsedWhileTheirValuesStay) {
    // Sensor 1 has a shutter and four positions driven directly; sensor 2 no shutter on one
    // position; sensors 3 and 4 nothing yet (no shutter, no direct drive).
    SetSensor(SensorList[1], 100, 2, 1.5, 4, 2, 1, 3, 1, 5);
    SetSensor(SensorList[2], 100, 0, 2.5, 1, 1, 0, 0, 0, 0);
    auto f = std::make_unique<frmChannels>(SensorTwin());
    f->Form_Load();
    activate(f.get());
    ParamGrid& g = *f->grid;

    int white = 0;
    EXPECT_EQ(WhiteCellsMisread(g, &white).join(QLatin1Char('\n')).toStdString(), "");
    // Sensor 2: its delay and rows 4 to 8; sensors 3 and 4: their delays and drive types.
    EXPECT_EQ(white, 6 + 2 + 2);
    EXPECT_EQ(Spoken(g, kDelay, 0), "Shutter Delay, Sensor 1: 1.5");
    EXPECT_EQ(Spoken(g, kDelay, 1), "Shutter Delay, Sensor 2: not used");
    EXPECT_EQ(g.cellText(kDelay, 1).toStdString(), "2.5");   // kept on screen in white
    EXPECT_EQ(Spoken(g, kDrive, 0), "Drive Type, Sensor 1: Inline");
    EXPECT_EQ(Spoken(g, kDrive, 2), "Drive Type, Sensor 3: not used");

    // Sensor 2 given a shutter by the keys: its delay applies and reads as the value it kept.
    pickByKey(g, kShutter, 1, Qt::Key_Y);
    EXPECT_EQ(g.cellText(kShutter, 1).toStdString(), "Yes");
    EXPECT_EQ(Spoken(g, kDelay, 1), "Shutter Delay, Sensor 2: 2.5");
    // And taken away again: not used, the value untouched in the window's copy.
    pickByKey(g, kShutter, 1, Qt::Key_N);
    EXPECT_EQ(Spoken(g, kDelay, 1), "Shutter Delay, Sensor 2: not used");
    EXPECT_EQ(f->book().Field(ChannelField::ShutterDelay, 2).get(), 2.5);
    // The current cell, moved by the arrow keys onto a cell that does not apply, reads so too.
    g.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&g, Qt::Key_Down);
    QAccessibleInterface* focused = AccessibleWalk::FocusedObject(f.get());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name).toStdString(), "Shutter Delay, Sensor 2: not used");
    EXPECT_EQ(WhiteCellsMisread(g, &white).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_TRUE(test_common::SaveScreenshot(*f, QStringLiteral("sensor_setup_not_used.png")));
    f->cmdCancel_Click();
}

TEST_F(SetupScreenReader, ALatchedRelaysTimeReadsAsNotUsedAndAsItsWidthOncePulsed) {
    for (int n = 1; n <= 16; ++n) RelayList[static_cast<size_t>(n)].Width = 0.5;   // all latched
    RelayList[2].Pulses = 1;
    RelayList[2].Width = 1.0;
    auto io = std::make_unique<frmIO>();
    io->Form_Load();
    activate(io.get());
    ParamGrid& g = *io->grdRelays;

    int white = 0;
    EXPECT_EQ(WhiteCellsMisread(g, &white).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(white, 15);
    EXPECT_EQ(Spoken(g, 0, frmIO::ReTime), "Relay 1, Time: not used");
    EXPECT_EQ(Spoken(g, 1, frmIO::ReTime), "Relay 2, Time: 1.0");

    // Relay 1 pulsed once, by the keys: its Time reads as the width it kept.
    pickByKey(g, 0, frmIO::RePulse, Qt::Key_O);
    EXPECT_EQ(g.cellText(0, frmIO::RePulse).toStdString(), "One");
    EXPECT_EQ(Spoken(g, 0, frmIO::ReTime), "Relay 1, Time: .5");
    // Latched again: not used, the width untouched.
    pickByKey(g, 0, frmIO::RePulse, Qt::Key_N);
    EXPECT_EQ(Spoken(g, 0, frmIO::ReTime), "Relay 1, Time: not used");
    EXPECT_EQ(io->Working.relays[1].Width, 0.5);
    EXPECT_EQ(WhiteCellsMisread(g, &white).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(white, 15);
    EXPECT_TRUE(test_common::SaveScreenshot(*io, QStringLiteral("relays_time_not_used.png")));
    io->cmdCancel->click();
}

TEST_F(SetupScreenReader, F2OnThePeriodOpensAListNamedAfterTheRowInAnEditorTheRowLabels) {
    SystemParams.Period = 0.25;
    auto f = std::make_unique<frmSystem>();
    f->Form_Load();
    activate(f.get());
    ParamGrid& g = *f->grdSystem;
    // The window opens on the Period's value.
    ASSERT_EQ(QApplication::focusWidget(), &g);
    ASSERT_EQ(g.currentDataRow(), 0);
    QTest::keyClick(&g, Qt::Key_F2);
    QAbstractItemView* list = openList();
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(a->role(), QAccessible::List);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Period (sec.)");
    // The list's popup, a window of its own, is named so too.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list->window())->text(QAccessible::Name).toStdString(),
              "Period (sec.)");
    // The editor is spoken by the period it shows, labelled by its row.
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(g));
    ASSERT_NE(combo, nullptr);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    EXPECT_EQ(box->text(QAccessible::Name).toStdString(), ".25");
    EXPECT_EQ(AccessibleWalk::LabelsOf(box).toStdString(), "Period (sec.)");
    QTest::keyClick(list, Qt::Key_Escape);
    WaitUntil([&] { return !g.editing(); }, 3000);
    EXPECT_EQ(SystemParams.Period, 0.25);
    f->cmdCancel->click();
}

}  // namespace
