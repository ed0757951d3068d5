// The grid as a screen reader meets it, offscreen through Qt's accessibility interface, with real
// keys and clicks: in a window of two grids and a button only the object that holds the focus
// says it is focused, and each grid keeps its place for when the focus comes back; a cell that
// does not apply reads as not used, never as its value, while the value stays; a list cell's
// editor is labelled by its cell and its list, which takes the focus when it opens, is named
// after it.
#include "CellInput.h"
#include "common/AccessibleWalk.h"
#include "common/WaitUntil.h"
#include "editors/grid/EditorDialog.h"
#include "editors/grid/ParamGrid.h"
#include "platform/ScriptedDialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using test_common::AccessibleWalk;

namespace {

struct Rec {
    double rate = 12.5;
    double power = 80;
    int16_t mode = 0;
    int16_t loop = 1;
};
Rec g_rec;
Rec& rec() { return g_rec; }

// A window of two grids, each a number row and a list row, and a button.
class TwoGrids : public EditorDialog {
public:
    TwoGrids() : EditorDialog(nullptr, QStringLiteral("frmTest"), QStringLiteral("Test")) {
        auto* lay = new QVBoxLayout(this);
        setup = make(QStringLiteral("Setup"), QStringLiteral("Initial Rate"), &Rec::rate, QStringLiteral("Start Mode"), &Rec::mode);
        control = make(QStringLiteral("Control"), QStringLiteral("Max. Power"), &Rec::power, QStringLiteral("Loop"), &Rec::loop);
        lay->addWidget(setup);
        lay->addWidget(control);
        ok = new QPushButton(QStringLiteral("&OK"), this);
        ok->setObjectName(QStringLiteral("ok"));
        lay->addWidget(ok);
    }
    ParamGrid* setup = nullptr;
    ParamGrid* control = nullptr;
    QPushButton* ok = nullptr;

private:
    ParamGrid* make(const QString& page, const QString& number, double Rec::*member, const QString& list,
                    int16_t Rec::*listMember) {
        auto* g = new ParamGrid(this, page);
        g->setGridSize(2, 1);
        g->setColumnPercents({60, 40});
        g->setCorner(page);
        g->setHeader(0, QStringLiteral("Value"));
        g->setCaption(0, number);
        g->setRule(0, 0, NumberRule(Member<Rec>(rec, member), 1, 0, 999.9, QStringLiteral("Valid values are 0.0 to 999.9"),
                                    1, QString()));
        g->setCaption(1, list);
        g->setRule(1, 0, ListRule(Member<Rec>(rec, listMember), {QStringLiteral("Off"), QStringLiteral("On")}, QString()));
        g->fitHeight();
        g->load();
        return g;
    }
};

class GridScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Rec{};
        dlg = std::make_unique<TwoGrids>();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    void TearDown() override { dlg.reset(); }

    QStringList focused() const { return AccessibleWalk::FocusedObjects(dlg.get()); }
    QStringList elsewhere() const { return AccessibleWalk::FocusedElsewhere(dlg.get()); }
    static QAccessibleInterface* cellOf(ParamGrid* g, int row, int column) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g);
        return table && table->tableInterface() ? table->tableInterface()->cellAt(row, column + 1) : nullptr;
    }
    static std::string Lines(const QStringList& l) { return l.join(QStringLiteral(" | ")).toStdString(); }

    ScriptedDialogs dialogs;
    std::unique_ptr<TwoGrids> dlg;
};

TEST_F(GridScreenReader, OnlyTheObjectThatHoldsTheFocusSaysItIsFocusedAndEachGridKeepsItsPlace) {
    // Opened with the focus on the first grid: it and its first value, nothing of the other grid.
    dlg->setup->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Lines(focused()), "Setup | Initial Rate: 12.5");
    QTest::keyClick(dlg->setup, Qt::Key_Down);
    EXPECT_EQ(Lines(focused()), "Setup | Start Mode: Off");

    // Tab to the second grid: the first one's cell no longer says it is focused.
    QTest::keyClick(dlg->setup, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dlg->control);
    EXPECT_EQ(Lines(focused()), "Control | Max. Power: 80.0");
    EXPECT_EQ(dlg->setup->currentDataRow(), 1);   // its place is kept

    // A click on the button: the button alone.
    QTest::mouseClick(dlg->ok, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), dlg->ok);
    EXPECT_EQ(Lines(focused()), "OK");
    EXPECT_EQ(Lines(elsewhere()), "");

    // Back to the first grid by Shift+Tab twice: its cell is where it was, and typing goes there.
    QTest::keyClick(dlg->ok, Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), dlg->setup);
    EXPECT_EQ(Lines(focused()), "Setup | Start Mode: Off");
    QTest::keyClick(dlg->setup, Qt::Key_Up);
    QTest::keyClick(dlg->setup, Qt::Key_2);   // opens the cell on the key, which it takes
    ASSERT_TRUE(dlg->setup->editing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    // The open cell's editor holds the focus, named by its cell; its cell is the current one.
    QAccessibleInterface* editor = AccessibleWalk::FocusedObject(dlg.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(QAccessible::Name).toStdString(), "Initial Rate");
    EXPECT_EQ(Lines(elsewhere()), "");

    // A click on the button while the cell is open stores it and leaves the button alone focused.
    QTest::mouseClick(dlg->ok, Qt::LeftButton);
    EXPECT_EQ(g_rec.rate, 25);
    EXPECT_FALSE(dlg->setup->editing());
    EXPECT_EQ(Lines(focused()), "OK");
}

TEST_F(GridScreenReader, ACellThatDoesNotApplyReadsAsNotUsedAndKeepsItsValue) {
    ParamGrid* g = dlg->setup;
    g->setCellApplies(0, 0, false);
    QAccessibleInterface* cell = cellOf(g, 0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "Initial Rate: not used");
    EXPECT_EQ(cell->text(QAccessible::Value).toStdString(), "");
    EXPECT_EQ(g->cellText(0, 0), "12.5");   // on screen in white
    EXPECT_EQ(g->cellColor(0, 0), QColor(255, 255, 255));
    // It cannot be opened, and committing the grid stores nothing into it.
    g->setFocus(Qt::TabFocusReason);
    QTest::keyClick(g, Qt::Key_F2);
    EXPECT_FALSE(g->editing());
    QTest::mouseClick(dlg->ok, Qt::LeftButton);
    EXPECT_EQ(g_rec.rate, 12.5);
    EXPECT_EQ(cellOf(g, 1, 0)->text(QAccessible::Name).toStdString(), "Start Mode: Off");   // the others as before

    g->setCellApplies(0, 0, true);
    EXPECT_EQ(cellOf(g, 0, 0)->text(QAccessible::Name).toStdString(), "Initial Rate: 12.5");
    EXPECT_EQ(g->cellColor(0, 0), QColor(0, 0, 0));
    g->setFocus(Qt::TabFocusReason);
    g->startEdit(0, 0);
    EXPECT_TRUE(g->editing());
}

TEST_F(GridScreenReader, AListCellsEditorIsLabelledByItsCellAndItsOpenListNamedAfterIt) {
    ParamGrid* g = dlg->control;
    g->setFocus(Qt::TabFocusReason);
    QTest::keyClick(g, Qt::Key_Down);
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_TRUE(test_common::RunEventsUntil(
        [] { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr; }, 3000));
    auto* combo = qobject_cast<QComboBox*>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(combo, nullptr);
    // On this desktop the editor is spoken by the item it shows, with its cell as its label.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(AccessibleWalk::LabelsOf(box).toStdString(), "Loop");
    // The list that took the focus is named after the cell.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name).toStdString(), "Loop");
    EXPECT_TRUE(list->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test_common::RunEventsUntil([&] { return !g->editing(); }, 3000));
    EXPECT_EQ(g_rec.loop, 1);
}

}  // namespace
