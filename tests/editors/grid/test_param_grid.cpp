// The grid view offscreen with scripted message boxes: the commit on Enter, on the editor closing
// and on the focus leaving the grid; a rejection's single message, restored text and re-opened
// cell; lists closed without a pick; Enter and Escape with no cell editor open.
#include "CellInput.h"
#include "common/WaitUntil.h"
#include "editors/grid/EditorDialog.h"
#include "editors/grid/ParamGrid.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

struct Rec {
    double rate = 0;
    double time = 0;
    int16_t mode = 0;
};
Rec g_rec;
Rec& rec() { return g_rec; }

bool waitFor(const std::function<bool()>& c) { return test_common::RunEventsUntil(c, 3000); }

// A dialog with one grid of three rows (number, time, list) and a button to move the focus to.
class GridDialog : public EditorDialog {
public:
    GridDialog() : EditorDialog(nullptr, QStringLiteral("frmTest"), QStringLiteral("Test")) {
        auto* lay = new QVBoxLayout(this);
        grid = new ParamGrid(this, QStringLiteral("Setup"));
        grid->setGridSize(4, 1);
        grid->setColumnPercents({60, 40});
        grid->setCorner(QStringLiteral("Setup"));
        grid->setHeader(0, QStringLiteral("Value"));
        grid->setCaption(0, QStringLiteral("Initial Rate"));
        grid->setRule(0, 0, NumberRule(Member<Rec>(rec, &Rec::rate), 1, 0, 999.9,
                                       QStringLiteral("Valid Rate values are 0.0 to 999.9"), 1,
                                       QStringLiteral("Starting rate setpoint in A/s.")));
        grid->setCaption(1, QStringLiteral("Time SetPt"));
        grid->setRule(1, 0, TimeRule(Member<Rec>(rec, &Rec::time), QStringLiteral("Time tip")));
        grid->setCaption(2, QStringLiteral("Start Mode"));
        CellRule list = ListRule(Member<Rec>(rec, &Rec::mode), {QStringLiteral("Manual"), QStringLiteral("Auto")},
                                 QString());
        list.positionOf = [](double v) { return v != 0 ? 1 : 0; };
        grid->setRule(2, 0, list);
        grid->fitHeight();
        lay->addWidget(grid);
        other = new QPushButton(QStringLiteral("&OK"), this);
        lay->addWidget(other);
        connect(grid, &ParamGrid::committed, this, [this](int r, int) { commits.append(r); });
        grid->load();
    }
    void escapePressed() override { ++escapes; }
    ParamGrid* grid = nullptr;
    QPushButton* other = nullptr;
    QList<int> commits;
    int escapes = 0;
};

class ParamGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Rec{};
        g_rec.rate = 12.5;
        dlg = std::make_unique<GridDialog>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->grid->setFocus();
    }
    void TearDown() override { dlg.reset(); }

    QLineEdit* lineEditor() const {
        return qobject_cast<QLineEdit*>(dlg->grid->indexWidget(dlg->grid->currentIndex()));
    }
    QComboBox* listEditor() const {
        return qobject_cast<QComboBox*>(dlg->grid->indexWidget(dlg->grid->currentIndex()));
    }
    // Opens the cell, types the text into its editor and presses Enter.
    void typeAndEnter(int row, const QString& text) {
        dlg->grid->startEdit(row, 0);
        ASSERT_TRUE(waitFor([&] { return lineEditor() != nullptr; }));
        QLineEdit* e = lineEditor();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<GridDialog> dlg;
};

TEST_F(ParamGridTest, LaysOutCaptionsHeaderAndCorner) {
    ParamGrid& g = *dlg->grid;
    EXPECT_EQ(g.columnCount(), 2);
    EXPECT_EQ(g.horizontalHeaderItem(0)->text(), "Setup");
    EXPECT_EQ(g.header(0), "Value");
    EXPECT_EQ(g.caption(0), "Initial Rate");
    EXPECT_EQ(g.cellText(0, 0), "12.5");
    EXPECT_EQ(g.cellText(1, 0), "0:00:00");
    EXPECT_EQ(g.cellText(2, 0), "Manual");
    EXPECT_EQ(g.accessibleName(), "Setup");
    EXPECT_EQ(g.height(), ParamGrid::kRowHeight * 5 + 2 * g.frameWidth());
    g.setRowShown(3, false);
    g.fitHeight();
    EXPECT_EQ(g.height(), ParamGrid::kRowHeight * 4 + 2 * g.frameWidth());
    EXPECT_FALSE(g.rowShown(3));
    // Captions cannot be opened, and the keyboard never lands on them.
    g.startEdit(0, -1);
    EXPECT_FALSE(g.editing());
    EXPECT_EQ(g.currentDataColumn(), 0);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Left);
    EXPECT_EQ(g.currentDataColumn(), 0);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.currentDataRow(), 1);
    EXPECT_EQ(g.currentDataColumn(), 0);
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.currentDataRow(), 2);  // row 3 is hidden
}

TEST_F(ParamGridTest, TypingAndEnterStoresTheValueAndKeepsTheTypedText) {
    typeAndEnter(0, QStringLiteral("123.456"));
    ASSERT_TRUE(waitFor([&] { return !dlg->grid->editing(); }));
    EXPECT_DOUBLE_EQ(g_rec.rate, 123.456);
    EXPECT_EQ(dlg->grid->cellText(0, 0), "123.456");
    EXPECT_EQ(dlg->commits, QList<int>{0});
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(ParamGridTest, ARejectedValueShowsTheMessageOnceRestoresAndReopensTheCell) {
    typeAndEnter(0, QStringLiteral("1000"));
    ASSERT_TRUE(waitFor([&] { return !dialogs.boxes.isEmpty(); }));
    // The cell opens again on the stored value.
    ASSERT_TRUE(waitFor([&] { return lineEditor() != nullptr; }));
    cell_input::RunPendingEvents();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Valid Rate values are 0.0 to 999.9"});
    EXPECT_DOUBLE_EQ(g_rec.rate, 12.5);
    EXPECT_EQ(dlg->grid->cellText(0, 0), "12.5");
    EXPECT_EQ(lineEditor()->text(), "12.5");
    EXPECT_EQ(dlg->grid->currentDataRow(), 0);
    EXPECT_TRUE(dlg->commits.isEmpty());
}

// A real message box takes the focus from the cell editor while the commit waits for it: that is
// not the user leaving the grid, so the entry is committed (and refused) once.
TEST_F(ParamGridTest, ARealRejectionBoxDoesNotCommitTheCellASecondTime) {
    int shown = 0;
    bool tookFocus = false;
    const MsgBoxResponder old = SetMsgBoxResponder([&](const MsgBoxCall& call) {
        ++shown;
        QMessageBox box(QMessageBox::NoIcon, call.title, call.text, QMessageBox::Ok, dlg.get());
        // The user presses OK once the box has come up with the focus; a box that never gets it
        // is closed all the same after a while, so the run cannot hang.
        QTimer ok;
        int looks = 0;
        QObject::connect(&ok, &QTimer::timeout, &box, [&] {
            tookFocus = QApplication::activeWindow() == &box;
            if (tookFocus || ++looks > 600) box.accept();
        });
        ok.start(5);
        box.exec();
        return static_cast<int>(vbOK);
    });
    typeAndEnter(0, QStringLiteral("1000"));
    ASSERT_TRUE(waitFor([&] { return shown > 0 && lineEditor() != nullptr; }));
    cell_input::RunPendingEvents();
    EXPECT_TRUE(tookFocus);
    EXPECT_EQ(shown, 1);
    EXPECT_DOUBLE_EQ(g_rec.rate, 12.5);
    EXPECT_EQ(lineEditor()->text(), "12.5");
    SetMsgBoxResponder(old);
}

TEST_F(ParamGridTest, MovingTheFocusToAnotherControlCommitsTheOpenCellOnce) {
    dlg->grid->startEdit(0, 0);
    ASSERT_TRUE(waitFor([&] { return lineEditor() != nullptr; }));
    lineEditor()->selectAll();
    QTest::keyClicks(lineEditor(), QStringLiteral("55"));
    dlg->other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitFor([&] { return !dlg->grid->editing(); }));
    cell_input::RunPendingEvents();
    EXPECT_DOUBLE_EQ(g_rec.rate, 55);
    EXPECT_EQ(dlg->commits, QList<int>{0});
}

TEST_F(ParamGridTest, LeavingTheGridWithNoEditorOpenCommitsTheCurrentCellWithoutRounding) {
    g_rec.rate = 12.345;  // shown as "12.3"
    dlg->grid->load();
    dlg->grid->setCurrentCell(0, 1);
    dlg->grid->setFocus();
    dlg->other->setFocus(Qt::TabFocusReason);
    cell_input::RunPendingEvents();
    EXPECT_DOUBLE_EQ(g_rec.rate, 12.345);
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // A stored value outside what the row lets a person type (from the instrument or a file) is
    // neither refused nor changed when the grid is left on it, nor when its editor opens and
    // closes untouched: the instrument judges it.
    g_rec.time = 7200;
    g_rec.rate = 5000;
    dlg->grid->load();
    EXPECT_EQ(dlg->grid->cellText(1, 0), "2:00:00");
    dlg->grid->setCurrentCell(1, 1);
    dlg->grid->setFocus();
    dlg->other->setFocus(Qt::TabFocusReason);
    cell_input::RunPendingEvents();
    dlg->grid->startEdit(0, 0);
    ASSERT_TRUE(waitFor([&] { return dlg->grid->editing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    cell_input::RunPendingEvents();
    dlg->grid->setFocus();
    dlg->other->setFocus(Qt::TabFocusReason);
    cell_input::RunPendingEvents();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(g_rec.time, 7200);
    EXPECT_EQ(g_rec.rate, 5000);
    EXPECT_EQ(dlg->grid->cellText(1, 0), "2:00:00");
    EXPECT_EQ(dlg->grid->cellText(0, 0), "5000.0");
}

TEST_F(ParamGridTest, AListClosedWithoutAPickStoresNothingAndAPickStores) {
    g_rec.mode = 0;
    dlg->grid->startEdit(2, 0);
    ASSERT_TRUE(waitFor([&] { return listEditor() != nullptr; }));
    QComboBox* combo = listEditor();
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);  // opens on the shown item
    combo->hidePopup();
    ASSERT_TRUE(waitFor([&] { return !dlg->grid->editing(); }));
    EXPECT_EQ(g_rec.mode, 0);
    EXPECT_TRUE(dlg->commits.isEmpty());
    // A focus-loss commit on a list row with no list open stores nothing either.
    dlg->grid->setFocus();
    dlg->other->setFocus(Qt::TabFocusReason);
    cell_input::RunPendingEvents();
    EXPECT_TRUE(dlg->commits.isEmpty());

    dlg->grid->startEdit(2, 0);
    ASSERT_TRUE(waitFor([&] { return listEditor() != nullptr; }));
    combo = listEditor();
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    ASSERT_TRUE(waitFor([&] { return !dlg->grid->editing(); }));
    EXPECT_EQ(g_rec.mode, 1);
    EXPECT_EQ(dlg->grid->cellText(2, 0), "Auto");
    EXPECT_EQ(dlg->commits, QList<int>{2});
}

TEST_F(ParamGridTest, EnterWithNoEditorOpenChangesNothingAndEscapeIsTheWindowsOwn) {
    dlg->grid->setCurrentCell(0, 1);
    dlg->grid->setFocus();
    QTest::keyClick(dlg->grid, Qt::Key_Return);
    QTest::keyClick(dlg->grid, Qt::Key_Enter);
    cell_input::RunPendingEvents();
    EXPECT_FALSE(dlg->grid->editing());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->commits.isEmpty());
    EXPECT_EQ(dlg->escapes, 0);
    QTest::keyClick(dlg->other, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg->grid, Qt::Key_Escape);
    EXPECT_EQ(dlg->escapes, 1);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(ParamGridTest, AFaultInACommitGoesToTheErrorHandlerUnderTheGridsName) {
    CellRule broken;
    broken.kind = CellKind::Custom;
    broken.edit = EditKind::Text;
    broken.custom = [](const QString&, int) -> CommitResult { throw std::runtime_error("broken rule"); };
    dlg->grid->setRule(3, 0, broken);
    typeAndEnter(3, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return !dialogs.boxes.isEmpty(); }));
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith("The following error has occurred in procedure: "));
    EXPECT_TRUE(dialogs.boxes[0].text.contains("frmTest_Setup_AfterEdit")) << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dlg->commits.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(ParamGridTest, ToolTipsFollowTheCellAndRowsWithoutOneLeaveThePrevious) {
    dlg->grid->cellOver(0, 0);
    EXPECT_EQ(dlg->grid->currentToolTip(), "Starting rate setpoint in A/s.");
    dlg->grid->cellOver(2, 0);  // no tip of its own
    EXPECT_EQ(dlg->grid->currentToolTip(), "Starting rate setpoint in A/s.");
    dlg->grid->cellOver(1, -1);  // the caption of a row with a tip
    EXPECT_EQ(dlg->grid->currentToolTip(), "Time tip");
    // Item-row grids: captions show none, and a cell can clear the tip.
    dlg->grid->setCaptionToolTips(false);
    dlg->grid->cellOver(1, -1);
    EXPECT_EQ(dlg->grid->currentToolTip(), "");
    dlg->grid->cellOver(0, 0);
    dlg->grid->rule(1, 0).noToolTip = true;
    dlg->grid->cellOver(1, 0);
    EXPECT_EQ(dlg->grid->currentToolTip(), "");
}

TEST_F(ParamGridTest, ASecretCellOpensEmptyAndHidesTheTyping) {
    dlg->grid->rule(0, 0).masked = true;
    dlg->grid->setCellText(0, 0, QStringLiteral("****"));
    dlg->grid->startEdit(0, 0);
    ASSERT_TRUE(waitFor([&] { return lineEditor() != nullptr; }));
    EXPECT_EQ(lineEditor()->text(), "");
    EXPECT_EQ(lineEditor()->echoMode(), QLineEdit::Password);
}

TEST_F(ParamGridTest, AListCanOpenWithNothingSelected) {
    g_rec.mode = 1;
    dlg->grid->load();
    dlg->grid->rule(2, 0).listOpensOnValue = false;
    dlg->grid->startEdit(2, 0);
    ASSERT_TRUE(waitFor([&] { return listEditor() != nullptr; }));
    EXPECT_EQ(listEditor()->currentIndex(), -1);
    EXPECT_EQ(dlg->grid->cellText(2, 0), "Auto");
}

TEST_F(ParamGridTest, ATransferRefusesEveryWayOfClosing) {
    {
        EditorDialog::Transfer t(*dlg);
        EXPECT_FALSE(dlg->closeWindow(QDialog::Accepted));
        dlg->close();
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->escapes, 0);
    }
    EXPECT_TRUE(dlg->closeWindow(QDialog::Accepted));
    EXPECT_FALSE(dlg->isVisible());
}

}  // namespace
