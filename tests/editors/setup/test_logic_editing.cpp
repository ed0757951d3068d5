// Editing statements in the logic editor offscreen, off line: building the IF condition, the
// action, renaming, Copy/Paste/Clear/Clear All, OK and Cancel.
#include "LogicEditorFixture.h"

#include <QApplication>

namespace {

using logic_test::Statement;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own. The
// tests fill the global tables first, open the window, act on it, then compare its working copy,
// its controls and the message boxes recorded in dialogs.
class LogicEditing : public logic_test::LogicTest {};

// Statement n, counted from 1, in the window's working copy and not in the global LogicList. It is
// a reference, so a caller that keeps it sees later edits too.
const LogicRecord& Working(frmLogic& f, int n) { return f.working.statements[static_cast<size_t>(n)]; }

// The tables are filled before the window opens because it takes its contents from them on
// loading.
TEST_F(LogicEditing, LoadingShowsStatementOneAndTheNamesOffLineWithoutTransfers) {
    LogicList[1] = Statement(QStringLiteral("Pump_Down"), {101, 3, 5, 202}, 501);
    LogicList[2] = Statement(QStringLiteral("Vent"), {1430}, 2);
    frmLogic& f = openLogic();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit Logic Statements"));
    EXPECT_EQ(f.property("HelpContextID").toInt(), 350);
    EXPECT_EQ(f.GetStatementNumber(), 1);
    EXPECT_EQ(f.lblNumber->text(), QStringLiteral("1."));
    ASSERT_EQ(f.cboNames->count(), 32);
    // Names have a fixed width of 16, so the nine characters of Pump_Down are followed by seven
    // blanks. A statement without a name is listed as <Empty>, padded the same way.
    EXPECT_EQ(f.cboNames->itemText(0), QStringLiteral("Pump_Down       "));  // all 16 characters
    EXPECT_EQ(f.cboNames->itemText(2), QStringLiteral("<Empty>         "));
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("Input1 AND NOT Relay2"));
    EXPECT_EQ(f.IfItemCount(), 4);
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Sound_Alarm"));
    for (QPushButton* b : {f.cmdDnLoad[0], f.cmdDnLoad[1], f.cmdUpLoad[0], f.cmdUpLoad[1]}) EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(f.cmdPaste->isHidden());
    EXPECT_TRUE(f.prgStatus->isHidden());
    // The first categories are chosen and their items listed.
    EXPECT_EQ(f.lstIfCategory->currentItem()->text(), QStringLiteral("Inputs"));
    EXPECT_EQ(f.lstIfSelect->count(), 16);
    EXPECT_EQ(f.lstThenCategory->currentItem()->text(), QStringLiteral("General"));
    EXPECT_EQ(f.lstThenSelect->count(), 5);

    // The handler takes the position in the list, counted from 0, so 1 means statement 2. Its
    // single term 1430 is a timer value and shows as 1430 - 1400 = 30. Looking at another
    // statement must not count as a change.
    f.cboNames_Click(1);
    EXPECT_EQ(f.lblNumber->text(), QStringLiteral("2."));
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("30"));
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Manual"));
    EXPECT_FALSE(f.DataChanged);
}

// Position 2 of Inputs, whose first code is 101, gives 101 + 2 = 103, which is Input3.
TEST_F(LogicEditing, AddStoresTheCategorysFirstCodePlusThePositionAndAppendsItsText) {
    frmLogic& f = openLogic();
    addItem(f, QStringLiteral("Inputs"), 2);
    EXPECT_EQ(Working(f, 1).IfTerms[1], 103);
    // Adding an item appends a blank and then its text, so a condition built from nothing begins
    // with a blank. Text rebuilt from the codes, as after loading or Back, has none, which is why
    // the expected texts in this file differ.
    EXPECT_EQ(f.lblIf->text(), QStringLiteral(" Input3"));
    EXPECT_EQ(f.IfItemCount(), 1);
    EXPECT_TRUE(f.DataChanged);

    f.cmdOp[0]->click();  // And
    f.cmdOp[2]->click();  // Not
    addItem(f, QStringLiteral("States"), 4);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral(" Input3 AND NOT Rotate_Crystal"));
    // The operators fill terms 2 and 3, so the state lands in term 4 as 701 + 4 = 705. Term 5 is
    // still 0 and ends the condition.
    const LogicRecord& s = Working(f, 1);
    EXPECT_EQ((std::vector<int32_t>{s.IfTerms[1], s.IfTerms[2], s.IfTerms[3], s.IfTerms[4], s.IfTerms[5]}),
              (std::vector<int32_t>{103, 3, 5, 705, 0}));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// The buttons are in code order, so button k stores k + 3: button 0 gives 3 (AND) and button 6
// gives 9 (<). No grammar is enforced, so even this meaningless row of operators is accepted.
TEST_F(LogicEditing, EveryOperatorButtonStoresItsCode) {
    frmLogic& f = openLogic();
    for (int k = 0; k < 7; ++k) f.cmdOp_Click(k);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(Working(f, 1).IfTerms[static_cast<size_t>(k + 1)], k + 3);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral(" AND OR NOT ( ) > <"));
}

// Timer Value has no items to pick, so the value box takes the place of the list and Add reads the
// number from it. The smallest value 1 is stored as 1401 and the largest, 64135, as 65535. The
// operator between them takes term 2, which is why the second value is looked for in term 3.
TEST_F(LogicEditing, TimerValueShowsTheValueBoxAndStoresTheValuePlus1400) {
    frmLogic& f = openLogic();
    pickIfCategory(f, QStringLiteral("Timer Value"));
    EXPECT_TRUE(f.lstIfSelect->isHidden());
    EXPECT_FALSE(f.spnValue->isHidden());
    EXPECT_EQ(f.spnValue->value(), 1);
    EXPECT_EQ(f.spnValue->minimum(), 1);
    EXPECT_EQ(f.spnValue->maximum(), 64135);
    f.cmdAdd->click();
    f.cmdOp[5]->click();  // >
    f.spnValue->setValue(64135);
    f.cmdAdd->click();
    EXPECT_EQ(Working(f, 1).IfTerms[1], 1401);
    EXPECT_EQ(Working(f, 1).IfTerms[3], 65535);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral(" 1 > 64135"));
    // Shown again from the codes: the same numbers as entered.
    f.SetStatementNumber(1);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("1 > 64135"));

    // Going back to a category with items must bring the list back, filled with that category's
    // own items, and hide the value box.
    pickIfCategory(f, QStringLiteral("Relays"));
    EXPECT_FALSE(f.lstIfSelect->isHidden());
    EXPECT_TRUE(f.spnValue->isHidden());
    EXPECT_EQ(f.lstIfSelect->count(), 16);
}

// With all 16 terms in use, each way of adding an item must be refused with one message and leave
// the codes, the text, the count and the changed mark alone.
TEST_F(LogicEditing, ASeventeenthItemIsRefusedByAddAndByEveryOperator) {
    LogicRecord full;
    for (size_t k = 1; k <= 16; ++k) full.IfTerms[k] = k % 2 ? 101 + static_cast<int32_t>(k) : 4;
    full.Name = QStringLiteral("Full");
    LogicList[1] = full;
    // The moves run one after another on the same window. That works only because each one is
    // refused and so leaves the statement full for the next.
    const std::vector<std::function<void(frmLogic&)>> moves = {
        [](frmLogic& f) { addItem(f, QStringLiteral("Inputs"), 0); },
        [](frmLogic& f) {
            pickIfCategory(f, QStringLiteral("Timer Value"));
            f.cmdAdd->click();
        },
        [](frmLogic& f) { f.cmdAdd->click(); },  // no item selected: the count is looked at first
        [](frmLogic& f) { f.cmdOp[0]->click(); },
        [](frmLogic& f) { f.cmdOp[6]->click(); },
    };
    frmLogic& f = openLogic();
    const QString before = f.lblIf->text();
    for (size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(i);
        dialogs.boxes.clear();
        moves[i](f);
        // Must stop the test on failure, because the lines below read the first box.
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Too many IF conditions."));
        EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Select Error"));
        EXPECT_EQ(dialogs.boxes[0].icon, vbExclamation);
        EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
        EXPECT_EQ(Working(f, 1), full);
        EXPECT_EQ(f.lblIf->text(), before);
        EXPECT_EQ(f.IfItemCount(), 16);
        EXPECT_FALSE(f.DataChanged);
    }
}

// The THEN handler is called directly because it normally runs on a click in the list, while Add
// is a button that can be pressed with nothing selected. Each attempt gives its own message naming
// the list concerned.
TEST_F(LogicEditing, AddOrAnActionWithoutASelectedItemAsksForOne) {
    frmLogic& f = openLogic();
    f.lstIfSelect->clearSelection();
    f.cmdAdd->click();
    f.lstThenSelect->clearSelection();
    f.lstThenSelect_Click();
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{"Pick an item in the IF Select list.", "Pick an item in the THEN Select list."}));
    for (const MsgBoxCall& b : dialogs.boxes) {
        EXPECT_EQ(b.title, QStringLiteral("Select Error"));
        EXPECT_EQ(b.icon, vbExclamation);
    }
    // The window has not written to LogicList, so the table still holds the statement as it was
    // loaded and serves as the expected value.
    EXPECT_EQ(Working(f, 1), LogicList[1]);
    EXPECT_FALSE(f.DataChanged);
}

// The 0 in term 2 ends the condition, so only Input1 counts and OR goes into term 2. If the terms
// behind it were kept, the condition would suddenly read Input1 OR Relay5 AND Input10.
TEST_F(LogicEditing, AnAddedItemClearsTheCodesAfterIt) {
    // An old code after a 0 (from a file or the instrument) must not come back into the condition.
    LogicList[3] = Statement(QStringLiteral("Gap"), {101, 0, 205, 3, 110}, 0);
    frmLogic& f = openLogic();
    f.cboNames_Click(2);
    EXPECT_EQ(f.IfItemCount(), 1);
    f.cmdOp[1]->click();  // Or
    const LogicRecord& s = Working(f, 3);
    EXPECT_EQ(s.IfTerms[2], 4);
    for (size_t k = 3; k <= 16; ++k) EXPECT_EQ(s.IfTerms[k], 0) << k;
    addItem(f, QStringLiteral("Relays"), 1);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("Input1 OR Relay2"));
    f.SetStatementNumber(3);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("Input1 OR Relay2"));
}

// Back sets the last used term to 0, which shortens the condition by one, and writes the text anew
// from the remaining codes. The third press empties the condition.
TEST_F(LogicEditing, BackRemovesTheLastItemAndRebuildsTheText) {
    LogicList[1] = Statement(QStringLiteral("Three"), {101, 3, 202}, 0);
    frmLogic& f = openLogic();
    f.cmdBack->click();
    EXPECT_EQ(f.IfItemCount(), 2);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("Input1 AND"));
    EXPECT_EQ(Working(f, 1).IfTerms[3], 0);
    EXPECT_TRUE(f.DataChanged);
    f.cmdBack->click();
    f.cmdBack->click();
    EXPECT_EQ(f.IfItemCount(), 0);
    EXPECT_EQ(f.lblIf->text(), QString());

    // Nothing left: Back does nothing and marks nothing.
    f.DataChanged = false;
    // The changed mark was reset just before, so it would show if pressing Back on an empty
    // condition counted as an edit.
    f.cmdBack->click();
    EXPECT_EQ(f.IfItemCount(), 0);
    EXPECT_FALSE(f.DataChanged);
    EXPECT_EQ(Working(f, 1).Name.trimmed(), QStringLiteral("Three"));
}

// Position 101 in Process is 601 + 101 = 702, Process100, and position 2 in Alarms is 501 + 2 =
// 503. A second choice replaces the first, since a statement has a single action.
TEST_F(LogicEditing, ChoosingAnActionStoresItsCode) {
    frmLogic& f = openLogic();
    pickAction(f, QStringLiteral("Process"), 101);
    EXPECT_EQ(Working(f, 1).Then, 702);
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Process100"));
    EXPECT_TRUE(f.DataChanged);
    pickAction(f, QStringLiteral("Alarms"), 2);
    EXPECT_EQ(Working(f, 1).Then, 503);
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Sound_Attention"));
}

// Blanks at either end are dropped, each blank inside becomes one underscore, so two in a row give
// two, and the result is cut or padded to 16 characters. Twenty_characters_xy has 20 characters
// and loses the last four.
TEST_F(LogicEditing, ATypedNameReplacesBlanksIsCutToSixteenAndSetsNothingChanged) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"a b c", "a_b_c           "},
        {"  Pump  down  ", "Pump__down      "},
        {"Twenty_characters_xy", "Twenty_character"},
    };
    frmLogic& f = openLogic();
    f.cboNames_Click(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeName(f, QString::fromUtf8(c.typed));
        EXPECT_EQ(Working(f, 5).Name.str(), QString::fromUtf8(c.stored));
        EXPECT_EQ(f.cboNames->itemText(4), QString::fromUtf8(c.stored));
        // Rewriting the list entry must not move the selection, or the next edit would go to
        // another statement.
        EXPECT_EQ(f.cboNames->currentIndex(), 4);
        EXPECT_EQ(f.GetStatementNumber(), 5);
    }
    // A rename alone does not set the changed mark, although the name in the working copy is
    // already new.
    EXPECT_FALSE(f.DataChanged);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // Opening the list takes a typed name as well.
    f.cboNames->setEditText(QStringLiteral("By list"));
    f.cboNames_DropDown();
    EXPECT_EQ(Working(f, 5).Name.str(), QStringLiteral("By_list         "));
    // The text of an entry is no typed name: nothing is renamed.
    f.cboNames->setEditText(f.cboNames->itemText(0));
    // The box holds the text of entry 1 while statement 5 is being edited. Both statements must
    // keep their names.
    f.cboNames_LostFocus();
    EXPECT_EQ(Working(f, 5).Name.str(), QStringLiteral("By_list         "));
    EXPECT_EQ(Working(f, 1).Name.str(), QStringLiteral("<Empty>         "));
}

// Uses real keyboard focus instead of calling the handler. That needs a shown, active window, and
// focus changes may arrive late, hence the waits.
TEST_F(LogicEditing, LeavingTheNamesBoxTakesTheTypedName) {
    frmLogic& f = openLogic();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.cboNames->setFocus();
    ASSERT_TRUE(editor_test::WaitUntil([&] { return f.cboNames->hasFocus(); }));
    // Selects the old text so that the typed keys replace it; otherwise they would be inserted
    // into the padded name.
    f.cboNames->lineEdit()->selectAll();
    QTest::keyClicks(f.cboNames->lineEdit(), QStringLiteral("Door open"));
    // Moving the focus to the Add button is enough to leave the box. The button is not pressed, so
    // no condition is added and DataChanged can stay false.
    f.cmdAdd->setFocus();
    ASSERT_TRUE(editor_test::WaitUntil([&] { return f.cmdAdd->hasFocus(); }));
    EXPECT_EQ(f.working.statements[1].Name.str(), QStringLiteral("Door_open       "));
    EXPECT_EQ(f.cboNames->itemText(0), QStringLiteral("Door_open       "));
    EXPECT_FALSE(f.DataChanged);
}

// One example for each kind of refused character: the exclamation mark, a letter outside ASCII and
// a control character. After a refusal the old name stays in the working copy and is put back into
// the box, so each round starts from <Empty>.
TEST_F(LogicEditing, ANameTheInstrumentCannotBeSentIsRefused) {
    frmLogic& f = openLogic();
    for (const QString& typed : {QStringLiteral("Pump!"), QStringLiteral("D\u00fcse"), QStringLiteral("Tab\there")}) {
        SCOPED_TRACE(typed.toStdString());
        dialogs.boxes.clear();
        typeName(f, typed);
        EXPECT_EQ(dialogs.boxTexts(),
                  QStringList{"Logic statement names may contain only printable ASCII characters other than \"!\"."});
        EXPECT_EQ(Working(f, 1).Name.str(), QStringLiteral("<Empty>         "));
        EXPECT_EQ(f.cboNames->currentText(), QStringLiteral("<Empty>         "));
    }
}

// Copies statement 2 (position 1) onto statement 6 (position 5). The Paste button appears only
// once something has been copied.
TEST_F(LogicEditing, PasteCopiesTheWholeStatementNameIncluded) {
    LogicList[2] = Statement(QStringLiteral("Shutter"), {505, 4, 506}, 201);
    frmLogic& f = openLogic();
    f.cboNames_Click(1);
    f.cmdCopy->click();
    EXPECT_FALSE(f.cmdPaste->isHidden());
    f.cboNames_Click(5);
    // Neither Copy nor changing the statement is an edit. Checking this before Paste shows that
    // the mark seen at the end comes from Paste itself.
    EXPECT_FALSE(f.DataChanged);
    f.cmdPaste->click();
    EXPECT_EQ(Working(f, 6), LogicList[2]);
    EXPECT_EQ(Working(f, 6).Name, Working(f, 2).Name);
    EXPECT_EQ(f.cboNames->itemText(5), QStringLiteral("Shutter         "));
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("Sens1_Shutter OR Sens2_Shutter"));
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Relay1"));
    EXPECT_TRUE(f.DataChanged);
}

// The first Clear button empties only the statement shown: name, condition, action and the Defined
// mark.
TEST_F(LogicEditing, ClearEmptiesTheStatementAndTheNextAddIsItsFirstItem) {
    LogicList[1] = Statement(QStringLiteral("Busy"), {101, 3, 202}, 4);
    frmLogic& f = openLogic();
    f.cmdClear[0]->click();
    // Being a reference into the working copy, s also shows the item added after the clearing.
    // Position 3 of Relays is 201 + 3 = 204, and it must land in term 1, not behind the removed
    // items.
    const LogicRecord& s = Working(f, 1);
    EXPECT_EQ(s.Name.str(), QStringLiteral("<Empty>         "));
    EXPECT_EQ(s.Then, 0);
    EXPECT_EQ(s.Defined, 0);
    for (size_t k = 1; k <= 16; ++k) EXPECT_EQ(s.IfTerms[k], 0);
    EXPECT_EQ(f.lblIf->text(), QString());
    EXPECT_EQ(f.lblThen->text(), QString());
    EXPECT_EQ(f.cboNames->currentText(), QStringLiteral("<Empty>         "));
    EXPECT_TRUE(f.DataChanged);
    addItem(f, QStringLiteral("Relays"), 3);
    EXPECT_EQ(s.IfTerms[1], 204);
    EXPECT_EQ(f.lblIf->text(), QStringLiteral(" Relay4"));
}

TEST_F(LogicEditing, ClearAllAsksAndClearsAllThirtyTwoOnYes) {
    // Gives each statement a different name and action. The condition code stays within the
    // inputs: n = 15 gives 100 + 15 + 1 = 116 and n = 16 wraps round to 101.
    for (int n = 1; n <= 32; ++n) LogicList[static_cast<size_t>(n)] = Statement(QStringLiteral("S%1").arg(n), {100 + n % 16 + 1}, n);
    frmLogic& f = openLogic();
    f.cboNames_Click(9);
    // The answers are used in order: the first click on Clear All gets No, the second gets Yes.
    dialogs.boxAnswers = {vbNo, vbYes};
    f.cmdClear[1]->click();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Clear all logic statements?"));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Clear All Logic Statements"));
    EXPECT_EQ(dialogs.boxes[0].icon, vbQuestion);
    EXPECT_EQ(dialogs.boxes[0].buttons, vbYesNo);
    EXPECT_FALSE(f.DataChanged);
    // After No, the working copy must still match the loaded table in all 32 places.
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(Working(f, n), LogicList[static_cast<size_t>(n)]);

    f.cmdClear[1]->click();
    EXPECT_TRUE(f.DataChanged);
    // The expected result is a new record that differs only in its name, so any condition, action
    // or mark left over in one of the 32 statements makes the comparison fail.
    LogicRecord empty;
    empty.Name = QStringLiteral("<Empty>");
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(Working(f, n), empty) << n;
    EXPECT_EQ(f.IfItemCount(), 0);
    EXPECT_EQ(f.lblIf->text(), QString());
    EXPECT_EQ(f.lblThen->text(), QString());
    EXPECT_EQ(f.cboNames->currentText(), QStringLiteral("<Empty>         "));
    // Position 9 was chosen at the start, so statement 10 stays the current one; clearing does not
    // jump back to the first.
    EXPECT_EQ(f.GetStatementNumber(), 10);
}

// The window edits its own copies of the logic and input tables. Off line, OK gives a message and
// writes nothing back, and Cancel then drops the edits.
TEST_F(LogicEditing, OkOffLineRefusesAndCancelLeavesTheTablesAsTheyWere) {
    LogicList[1] = Statement(QStringLiteral("Keep"), {101}, 1);
    InputList[2].Name = QStringLiteral("Door");
    // Copies taken before the window opens, so that a write to either global table would show up
    // in the comparisons below.
    const LogicTable logicBefore = LogicList;
    const InputTable inputsBefore = InputList;
    frmLogic& f = openLogic();
    addItem(f, QStringLiteral("Inputs"), 5);
    // Changes the working copy of the inputs directly, so that the test covers more than the logic
    // table.
    f.working.inputs[2].Name = QStringLiteral("Changed");
    f.cmdSave->click();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Cannot save changes because KDX-740 is not online."));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Save Sensor"));
    EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
    EXPECT_EQ(LogicList, logicBefore);
    f.cmdCancel->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(LogicList, logicBefore);
    EXPECT_EQ(InputList, inputsBefore);
}

// Each way of closing is tried on a window opened anew and holding an unsaved edit. The edit is
// dropped without a question, and the global table has to be the same after both rounds.
TEST_F(LogicEditing, EscapeAndTheCloseBoxMeanCancelAndReturnPressesNothing) {
    LogicList[1] = Statement(QStringLiteral("Keep"), {101}, 1);
    const LogicTable before = LogicList;
    for (const char* how : {"Escape", "close box"}) {
        SCOPED_TRACE(how);
        frmLogic& f = openLogic();
        f.show();
        addItem(f, QStringLiteral("Inputs"), 1);
        // Any value other than QDialog's Rejected (0) and Accepted (1) will do. If Return pressed
        // a button that ends the dialog, the result would no longer be 42.
        f.setResult(42);
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.result(), 42);
        if (QByteArray(how) == "Escape") QTest::keyClick(&f, Qt::Key_Escape);
        else f.close();
        EXPECT_FALSE(f.isVisible());
        // The result was 42 until now, so Rejected can only come from the closing itself and not
        // from a value left over from opening.
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_TRUE(LogicList == before);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
    }
}

}  // namespace
