// The sensor and source editor windows offscreen: the grid's rows, commits, dependent cells and
// shutter pairing, and the window's OK, Cancel and close rules, off line and on line.
#include "SetupEditorFixture.h"

using namespace setup_test;

namespace {

// The tests open a channel window on the sensor or the source twin, drive its grid through the
// shared Pick and TypeInto helpers, and compare the cell texts with the window's working copy,
// reached through book(), and with the program-wide tables. An edit lands in the working copy
// first; OK hands it to the tables, a download sends it to the instrument, and Cancel drops it.
// Tables, scripted answers and the simulator have to be set up before the step that uses them.
// Rows and grid columns count from 0 but channels and table entries from 1, so column 1 is channel
// 2.
enum { kValue, kShutter, kDelay, kPositions, kCurrent, kControl, kDrive, kFeedback, kIndexer };

// Adds to the shared fixture the opening of a window and two ways to read a whole column at once,
// as texts and as show or hide states, so that a test can tell that other columns stayed as they
// were.
class ChannelEditor : public SetupEditorTest {
protected:
    // Loads the form before showing it and then runs the pending events, so the window is really
    // up when the test goes on. Table values meant to appear in the grid must be set before this
    // call, because the window works on copies. The caller owns the window, which goes away at the
    // end of the test's scope.
    std::unique_ptr<frmChannels> open(const ChannelTwin& twin) {
        auto f = std::make_unique<frmChannels>(twin);
        f->Form_Load();
        f->show();
        QCoreApplication::processEvents();
        return f;
    }
    static void closeEditor(ParamGrid& grid) { CloseCellEditor(grid); }
    // Gives the nine texts in row order. The loop relies on kValue and kIndexer being the first
    // and last enumerators.
    static QStringList columnTexts(ParamGrid& grid, int column) {
        QStringList l;
        for (int r = kValue; r <= kIndexer; ++r) l << grid.cellText(r, column);
        return l;
    }
    // "S" for a shown cell (black, opens), "h" for a hidden one (white, never opens), rows 2 and
    // 4 to 8; "-" for a cell whose colour and kind disagree.
    static QString shownState(ParamGrid& grid, int column) {
        // One letter per row in the order of the list below, so "hSShSS" reads as delay hidden,
        // current position and control type shown, drive type hidden, feedback and indexer delay
        // shown. Colour and kind are checked together, because a cell that only changed colour
        // would still open.
        QString s;
        for (int r : {kDelay, kCurrent, kControl, kDrive, kFeedback, kIndexer}) {
            const bool black = grid.cellColor(r, column) == frmChannels::kShown;
            const bool white = grid.cellColor(r, column) == frmChannels::kHidden;
            const bool opens = grid.cellKind(r, column) != EditKind::None;
            s += black && opens ? QLatin1Char('S') : white && !opens ? QLatin1Char('h') : QLatin1Char('-');
        }
        return s;
    }
};

}  // namespace

// Covers the rules applied at load: the delay cell follows the shutter code, and the cells from
// current position down follow the number of positions, with the drive type also needing control
// type 1.
TEST_F(ChannelEditor, LoadingFillsEveryColumnAndSetsTheDependentCellsWithoutMarkingAChange) {
    // Column 1: all zeros. 2: a dual sensor on one position. 3: Direct on four positions.
    // 4: codes outside every list.
    SetSensor(SensorList[2], 150, 1, 2.5, 1, 1, 1, 3, 4, 12);
    // Shutter code 2 reads "Yes", control type 1 "Direct" and drive type 5 "2 Step". With four
    // positions and Direct control nothing is hidden, which makes this the one column expected as
    // "SSSSSS".
    SetSensor(SensorList[3], 399, 2, 9.9, 4, 3, 1, 5, 3, 99);
    // A code without a list entry is shown as its plain number, so shutter 7 appears as "7" and
    // feedback -1 as "-1". The delay is still shown because 7 is not zero, while the drive type is
    // hidden because control type 9 is not Direct.
    SetSensor(SensorList[4], 7, 7, 0.125, 17, 0, 9, 8, -1, 100);
    auto f = open(SensorTwin());
    ParamGrid& g = *f->grid;
    EXPECT_EQ(g.objectName(), QStringLiteral("grdSensor"));
    EXPECT_EQ(g.caption(kValue), QStringLiteral("Tooling Factor"));
    EXPECT_EQ(g.caption(kIndexer), QStringLiteral("Indexer Delay"));
    // Row 9 is one past the last row; asking for its caption gives an empty text.
    EXPECT_EQ(g.caption(9), QString());
    EXPECT_EQ(g.header(3), QStringLiteral("Sensor 4"));

    struct Case {
        QStringList texts;
        QString shown;  // rows 2, 4, 5, 6, 7, 8
    };
    // In the second column one position hides the drive type although the control type is Direct,
    // so the position rule wins. In the first column zero positions do not hide anything by
    // themselves: just the value 1 does.
    const Case cases[] = {
        {{"0", "No", "0", "0", "0", "Manual", "Up", "None", "0"}, "hSShSS"},
        {{"150", "Dual", "2.5", "1", "1", "Direct", "Inline", "Position", "12"}, "Shhhhh"},
        {{"399", "Yes", "9.9", "4", "3", "Direct", "2 Step", "Home", "99"}, "SSSSSS"},
        {{"7", "7", "0.125", "17", "0", "9", "8", "-1", "100"}, "SSShSS"},
    };
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(columnTexts(g, c), cases[c].texts);
        EXPECT_EQ(shownState(g, c), cases[c].shown);
    }
    EXPECT_FALSE(f->DataChanged);
    // LoadForm fills the cells again on an open window. If the program's own writes into cells
    // counted as edits, this call would set the change mark.
    f->LoadForm();
    EXPECT_FALSE(f->DataChanged) << "a reload is not an edit";
}

// The source has no dual shutter, yet a stored code 1 must still load. It reads "No", but its
// delay cell opens because the code is not zero.
TEST_F(ChannelEditor, TheSourceGridShowsItsOwnRowZeroAndAStoredDualCodeAsNoWithItsDelayShown) {
    SourceList[1].Voltage_Scale = -5.5;
    SourceList[1].Shutter = 1;
    SourceList[1].Shutter_Delay = 0.5;
    SourceList[2].Shutter = 2;
    auto f = open(SourceTwin());
    ParamGrid& g = *f->grid;
    EXPECT_EQ(g.objectName(), QStringLiteral("grdSource"));
    EXPECT_EQ(g.caption(kValue), QStringLiteral("Voltage Scale"));
    EXPECT_EQ(g.header(0), QStringLiteral("Source 1"));
    EXPECT_EQ(g.cellText(kValue, 0), QStringLiteral("-5.5"));
    EXPECT_EQ(g.cellText(kShutter, 0), QStringLiteral("No"));
    EXPECT_EQ(g.cellKind(kDelay, 0), EditKind::Text);
    EXPECT_EQ(g.cellText(kShutter, 1), QStringLiteral("Yes"));
    // Two items here, without the "Dual" entry the sensor grid offers.
    EXPECT_EQ(g.rule(kShutter, 0).listItems(), (QStringList{"No", "Yes"}));
    // Picking "Yes" stores the shutter code 2, "No" stores 0; the source has no pairing.
    Pick(g, kShutter, 0, QStringLiteral("Yes"));
    // "Yes" is the second item of this list, at position 1, while the stored code is 2. The check
    // would fail if the position in the list were stored in place of the code.
    EXPECT_EQ(f->book().Field(ChannelField::Shutter, 1).get(), 2);
    Pick(g, kShutter, 0, QStringLiteral("No"));
    EXPECT_EQ(f->book().Field(ChannelField::Shutter, 1).get(), 0);
    // With the code back at 0 the delay cell closes, unlike the "No" shown for the loaded code 1
    // above.
    EXPECT_EQ(g.cellKind(kDelay, 0), EditKind::None);
    EXPECT_EQ(g.cellText(kShutter, 1), QStringLiteral("Yes"));
    EXPECT_EQ(f->book().Field(ChannelField::Shutter, 2).get(), 2);
}

// Each case types one text into channel 2 and follows it to the cell, the working copy and the
// message box. A refused number puts the stored value back in the cell and opens the cell again.
TEST_F(ChannelEditor, TypedNumbersAreCheckedStoredOrRefusedWithTheRowsMessage) {
    struct Case {
        const ChannelTwin* twin;
        int row;
        QString typed;
        QString cell;    // the text afterwards
        double stored;   // the member afterwards (initial: 100 for row 0, 1.5 for row 2)
        QString message; // empty: none
    };
    const QString tooling = QStringLiteral("Valid Tooling values are  0 to 399");
    const QString voltage = QStringLiteral("Valid voltage values are  -10 to 10");
    const QString delay = QStringLiteral("Valid Shutter Delay values are  0.0 to 9.9.");
    const ChannelTwin* sensor = &SensorTwin();
    const ChannelTwin* source = &SourceTwin();
    // Empty text and text that is no number count as 0 and show as "0.0". The sensor's tooling is
    // a whole number, and halves go to the even neighbour: 12.5 stores 12 and 13.5 stores 14,
    // while the cell keeps what was typed. The limits themselves are accepted, so 399 passes and
    // 400 is refused, and a delay of 9.9 passes where 9.95 does not.
    const Case cases[] = {
        {sensor, kValue, "0", "0.0", 0, {}},
        {sensor, kValue, "", "0.0", 0, {}},
        {sensor, kValue, "abc", "0.0", 0, {}},
        {sensor, kValue, "400", "100", 100, tooling},
        {sensor, kValue, "-1", "100", 100, tooling},
        {sensor, kValue, "12.5", "12.5", 12, {}},
        {sensor, kValue, "13.5", "13.5", 14, {}},
        {sensor, kValue, "399", "399", 399, {}},
        {source, kValue, "-10", "-10", -10, {}},
        {source, kValue, "10", "10", 10, {}},
        {source, kValue, "-10.5", "10", 10, voltage},
        {source, kValue, "2.25", "2.25", 2.25, {}},
        {sensor, kDelay, "9.9", "9.9", 9.9, {}},
        {sensor, kDelay, "9.95", "1.5", 1.5, delay},
        {source, kDelay, "", "0.0", 0, {}},
        {source, kDelay, "0.001", "0.001", 0.001, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.twin->word + " row " + QString::number(c.row) + " typed " + c.typed).toStdString());
        // The cases share the program-wide tables, so each starts from fresh ones before its
        // initial values are set.
        ResetTables();
        SensorList[2].Tooling = 100;
        SourceList[2].Voltage_Scale = 10;
        // A non-zero shutter code shows the delay cell. With code 0 the delay cases would find no
        // text editor to type into.
        SensorList[2].Shutter = SourceList[2].Shutter = 2;
        SensorList[2].Shutter_Delay = SourceList[2].Shutter_Delay = 1.5;
        dialogs.boxes.clear();
        auto f = open(*c.twin);
        ParamGrid& g = *f->grid;
        // The row number alone does not reach the working copy, which is addressed by field and by
        // channel number counted from 1.
        const ChannelField field = c.row == kValue ? ChannelField::Value : ChannelField::ShutterDelay;
        TypeInto(g, c.row, 1, c.typed);
        EXPECT_EQ(g.cellText(c.row, 1), c.cell);
        EXPECT_DOUBLE_EQ(f->book().Field(field, 2).get(), c.stored);
        // This holds for refused numbers too: after "400" the value is still 100, yet the window
        // counts as changed.
        EXPECT_TRUE(f->DataChanged) << "every commit marks the window changed";
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
        } else {
            // An assertion that stops the test, because the next line reads the first box and must
            // not run on an empty list.
            ASSERT_EQ(dialogs.boxTexts(), QStringList{c.message});
            EXPECT_EQ(dialogs.boxes[0].icon, 0);
            // The cell does not open again within the commit itself but later, from the event
            // loop, so the test waits up to two seconds for it.
            EXPECT_TRUE(WaitUntil([&] { return g.editing(); }, 2000)) << "the cell opens again";
            EXPECT_EQ(g.currentDataRow(), c.row);
            EXPECT_EQ(g.currentDataColumn(), 1);
        }
        // After a refusal the cell is still open. Escape closes it without another commit, which
        // could show the message a second time.
        closeEditor(g);
        EXPECT_EQ(SensorList[2].Tooling, 100) << "the program-wide table is untouched";
        f->cmdCancel_Click();
    }
}

// Sensors 1 and 3 lead the pairs 1 with 2 and 3 with 4. Choosing "Dual" on a leader writes code 1
// into its partner and locks that cell; "Yes" or "No" sets the partner to 0 and opens the cell
// again.
TEST_F(ChannelEditor, ADualSensorOneOrThreeLocksItsPartnerAndTheOtherChoicesReleaseIt) {
    SensorList[2].Shutter = 2;  // sensor 2 has its own shutter: its delay cell is shown
    SensorList[4].Shutter = 2;
    auto f = open(SensorTwin());
    ParamGrid& g = *f->grid;
    ChannelBook& b = f->book();
    // Both columns of the second pair are kept as one text each, so that a change in any of their
    // rows shows up after the first pair is edited.
    const QString col3 = columnTexts(g, 2).join('|'), col4 = columnTexts(g, 3).join('|');

    Pick(g, kShutter, 0, QStringLiteral("Dual"));
    EXPECT_EQ(b.Field(ChannelField::Shutter, 1).get(), 1);
    EXPECT_EQ(g.cellKind(kDelay, 0), EditKind::Text);
    EXPECT_EQ(g.cellText(kShutter, 1), QStringLiteral("Dual"));
    EXPECT_EQ(g.cellKind(kShutter, 1), EditKind::None);
    EXPECT_EQ(b.Field(ChannelField::Shutter, 2).get(), 1);
    // The partner's kind is now None, and opening such a cell leaves the grid out of edit mode.
    g.startEdit(kShutter, 1);
    EXPECT_FALSE(g.editing()) << "the partner's shutter cannot be opened";
    EXPECT_EQ(shownState(g, 1).left(1), QStringLiteral("S")) << "the partner's delay cell does not change";
    EXPECT_EQ(columnTexts(g, 2).join('|'), col3);
    EXPECT_EQ(columnTexts(g, 3).join('|'), col4);

    // Sensor 2 held code 2 before the pairing. Its old code is not brought back: it goes from 2 to
    // 1 with "Dual" and then to 0 here.
    Pick(g, kShutter, 0, QStringLiteral("Yes"));
    EXPECT_EQ(b.Field(ChannelField::Shutter, 1).get(), 2);
    EXPECT_EQ(g.cellText(kShutter, 1), QStringLiteral("No"));
    EXPECT_EQ(g.cellKind(kShutter, 1), EditKind::List);
    EXPECT_EQ(b.Field(ChannelField::Shutter, 2).get(), 0) << "even though sensor 2 had its own shutter";
    EXPECT_EQ(shownState(g, 1).left(1), QStringLiteral("S"))
        << "the program's write into the partner is not an edit: its rules do not run";

    // The same rule on the second pair, where sensor 4 also starts with code 2. Its release comes
    // through "No" this time, which closes the leader's own delay cell as well.
    Pick(g, kShutter, 2, QStringLiteral("Dual"));
    EXPECT_EQ(g.cellText(kShutter, 3), QStringLiteral("Dual"));
    EXPECT_EQ(b.Field(ChannelField::Shutter, 4).get(), 1);
    Pick(g, kShutter, 2, QStringLiteral("No"));
    EXPECT_EQ(g.cellText(kShutter, 3), QStringLiteral("No"));
    EXPECT_EQ(b.Field(ChannelField::Shutter, 4).get(), 0);
    EXPECT_EQ(g.cellKind(kDelay, 2), EditKind::None);

    // Sensor 2 on its own changes no other column.
    const QString before[] = {columnTexts(g, 0).join('|'), columnTexts(g, 2).join('|'), columnTexts(g, 3).join('|')};
    // The pairing runs one way. The partner can pick "Dual" itself, since the earlier "Yes" on
    // sensor 1 made its cell a list again, but the leader keeps code 2.
    Pick(g, kShutter, 1, QStringLiteral("Dual"));
    EXPECT_EQ(b.Field(ChannelField::Shutter, 2).get(), 1);
    EXPECT_EQ(columnTexts(g, 0).join('|'), before[0]);
    EXPECT_EQ(columnTexts(g, 2).join('|'), before[1]);
    EXPECT_EQ(columnTexts(g, 3).join('|'), before[2]);
    EXPECT_EQ(b.Field(ChannelField::Shutter, 1).get(), 2);
    EXPECT_EQ(SensorList[2].Shutter, 2) << "only the working copy changes";
}

// The show and hide rules run on the edit of a cell and touch that cell's own column.
TEST_F(ChannelEditor, PositionsAndControlTypeShowAndHideThatColumnsCellsOnly) {
    // Four positions in all columns give the common start "hSShSS": shutter 0 hides the delay and
    // control type 0 hides the drive type.
    for (int i = 1; i <= 4; ++i) SensorList[i].Num_Positions = 4;
    auto f = open(SensorTwin());
    ParamGrid& g = *f->grid;
    ChannelBook& b = f->book();
    ASSERT_EQ(shownState(g, 1), QStringLiteral("hSShSS"));

    // One position leaves nothing to move between, so the five cells from current position down
    // close; the delay was hidden already.
    Pick(g, kPositions, 1, QStringLiteral("1"));
    EXPECT_EQ(b.Field(ChannelField::NumPositions, 2).get(), 1);
    EXPECT_EQ(shownState(g, 1), QStringLiteral("hhhhhh"));
    for (int c : {0, 2, 3}) EXPECT_EQ(shownState(g, c), QStringLiteral("hSShSS")) << c;
    g.startEdit(kCurrent, 1);
    EXPECT_FALSE(g.editing());

    // The outcome depends on the edit, not just on the stored values. Control type 0 loaded with
    // four positions hides the drive type, whereas raising the positions from 1 to 2 shows all
    // five cells, drive type included.
    Pick(g, kPositions, 1, QStringLiteral("2"));
    EXPECT_EQ(b.Field(ChannelField::NumPositions, 2).get(), 2);
    EXPECT_EQ(shownState(g, 1), QStringLiteral("hSSSSS")) << "the drive type too, whatever the control type";

    Pick(g, kControl, 0, QStringLiteral("Direct"));
    EXPECT_EQ(b.Field(ChannelField::ControlType, 1).get(), 1);
    EXPECT_EQ(shownState(g, 0), QStringLiteral("hSSSSS"));
    Pick(g, kDrive, 0, QStringLiteral("Fast"));
    EXPECT_EQ(b.Field(ChannelField::DriveType, 1).get(), 2);
    // Leaving "Direct" hides the drive type again, but the code 2 picked just before stays in the
    // working copy and in the cell's text.
    Pick(g, kControl, 0, QStringLiteral("BCD"));
    EXPECT_EQ(shownState(g, 0), QStringLiteral("hSShSS"));
    EXPECT_EQ(b.Field(ChannelField::DriveType, 1).get(), 2) << "hiding keeps the stored drive type";
    EXPECT_EQ(g.cellText(kDrive, 0), QStringLiteral("Fast"));

    // For these lists the stored number follows the item's meaning: "16" stores 16, "0" stores 0
    // and "Home" stores 3.
    Pick(g, kCurrent, 3, QStringLiteral("16"));
    Pick(g, kIndexer, 3, QStringLiteral("0"));
    Pick(g, kFeedback, 3, QStringLiteral("Home"));
    EXPECT_EQ(b.Field(ChannelField::CurrentPosition, 4).get(), 16);
    EXPECT_EQ(b.Field(ChannelField::IndexerDelay, 4).get(), 0);
    EXPECT_EQ(b.Field(ChannelField::FeedbackType, 4).get(), 3);
    // A hundred items fit the delays 0 to 99, in line with the loading test, where 99 is listed
    // and 100 is outside the list.
    EXPECT_EQ(g.rule(kIndexer, 3).listItems().size(), 100);
}

// No simulator is served here, so the window opens off line. OK must then refuse and stay open,
// because sensor and source changes have to go through the instrument.
TEST_F(ChannelEditor, OffLineOkIsRefusedWithItsTitleAndCancelLeavesTheTablesAsTheyWere) {
    for (const ChannelTwin* twin : {&SensorTwin(), &SourceTwin()}) {
        SCOPED_TRACE(twin->word.toStdString());
        ResetTables();
        // One distinct value goes into each of the four tables, so a window that cleared or
        // overwrote a table would show up in the comparisons below.
        SensorList[1].Tooling = 42;
        SourceList[3].Voltage_Scale = 3.5;
        InputList[2].Name = QStringLiteral("Vent");
        RelayList[5].Width = 0.25;
        // Full copies by value, taken before the window opens and compared as whole tables after
        // the refused OK and again after Cancel.
        const SensorTable sensors = SensorList;
        const SourceTable sources = SourceList;
        const InputTable inputs = InputList;
        const RelayTable relays = RelayList;
        dialogs.boxes.clear();
        auto f = open(*twin);
        EXPECT_FALSE(f->cmdUpLoad->isEnabled());
        EXPECT_FALSE(f->cmdDnLoad->isEnabled());
        for (int i = 1; i <= 4; ++i) {
            EXPECT_FALSE(f->chkSelect[static_cast<size_t>(i)]->isEnabled());
            EXPECT_FALSE(f->chkSelect[static_cast<size_t>(i)]->isChecked());
        }
        EXPECT_EQ(f->property("HelpContextID").toInt(), twin->helpContext);
        // These two edits give the refused OK and the Cancel something to lose; without them
        // unchanged tables would prove little.
        TypeInto(*f->grid, kValue, 0, QStringLiteral("7"));
        Pick(*f->grid, kControl, 2, QStringLiteral("Indiv."));

        f->cmdSave_Click();
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Cannot save changes because KDX-740 is not online."));
        EXPECT_EQ(dialogs.boxes[0].title, twin->saveTitle);
        EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
        EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
        EXPECT_TRUE(f->isVisible()) << "the window stays open";
        EXPECT_TRUE(SensorList == sensors);
        EXPECT_TRUE(SourceList == sources);

        // The input and relay tables are compared here too, as the window's working copy holds all
        // of them and not just the channels.
        f->cmdCancel_Click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(SensorList == sensors);
        EXPECT_TRUE(SourceList == sources);
        EXPECT_TRUE(InputList == inputs);
        EXPECT_TRUE(RelayList == relays);
    }
}

// The simulator is served so that sending would be possible: the empty log at the end then shows
// that neither way of closing starts a transfer.
TEST_F(ChannelEditor, EscapeAndTheCloseBoxDropTheCopiesAsCancelDoes) {
    serve(4);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Escape" : "close box");
        SensorList[1].Tooling = 42;
        auto f = open(SensorTwin());
        TypeInto(*f->grid, kValue, 0, QStringLiteral("77"));
        // The key goes to the window itself, not to a cell, where Escape would just end the cell's
        // editing. TypeInto has already pressed Enter, so 77 is in the working copy by now.
        if (way == 0) QTest::keyClick(f.get(), Qt::Key_Escape);
        else f->close();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(SensorList[1].Tooling, 42);
    }
    EXPECT_TRUE(sim->commandLog().isEmpty());
}

// The instrument's channel count decides which boxes can be used and how many input and relay
// pairs are read, four for each channel.
TEST_F(ChannelEditor, OnLineWithTwoChannelsOnlyTheirBoxesAreOfferedAndTransferred) {
    Simulator& s = serve(2);
    auto f = open(SensorTwin());
    EXPECT_TRUE(f->cmdUpLoad->isEnabled());
    EXPECT_TRUE(f->cmdDnLoad->isEnabled());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(f->chkSelect[static_cast<size_t>(i)]->isEnabled(), i <= 2) << i;
        EXPECT_EQ(f->chkSelect[static_cast<size_t>(i)]->isChecked(), i <= 2) << i;
    }
    // Set after the window has opened, so 222 can reach the grid only through the upload.
    SimParamsOf(s).sensors[2].v[1] = 222;
    f->cmdUpLoad_Click();
    // For each channel come its items, its two lists and then 8 input and 8 relay reads, which is
    // 19 commands. Two channels and the two brackets make 40.
    QStringList expected{QStringLiteral("XSTART")};
    expected << ChannelQuery(QStringLiteral("HA"), 1) << ListReads(QStringLiteral("HA"), 1) << IoReads(8)
             << ChannelQuery(QStringLiteral("HA"), 2) << ListReads(QStringLiteral("HA"), 2) << IoReads(8)
             << QStringLiteral("XSTOP");
    EXPECT_EQ(s.commandLog(), expected);
    EXPECT_EQ(f->grid->cellText(kValue, 1), QStringLiteral("222")) << "the grid shows what was read";
    EXPECT_FALSE(f->DataChanged);
    EXPECT_TRUE(f->cmdUpLoad->isEnabled());
}

// OK with changes asks first. Answering OK downloads and copies the working data to the tables
// even when the write fails; answering Cancel drops the edits. The window closes in all three
// cases.
TEST_F(ChannelEditor, OkOnLineWithChangesAsksThenWritesAndKeepsTheEditsWhateverTheOutcome) {
    struct Case {
        const char* what;
        int answer;
        bool writeFails;
        QStringList messages;  // after the question
        bool copied;
    };
    const QString question = QStringLiteral(
        "Sensor changes must be written to KDX-740, so that I/O can be configured.\r\n"
        "Click OK to save now or Cancel to abandon changes.");
    // In the failing case the instrument goes back to its old value while the table takes the
    // edit, so the two differ afterwards: 100 in the instrument and 250 in SensorList.
    const Case cases[] = {
        {"answered OK", vbOK, false, {}, true},
        {"answered OK, the write failing", vbOK, true,
         {QStringLiteral("Sensor 1  download error.\r\nRestoring original KDX-740 data.")}, true},
        {"answered Cancel", vbCancel, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTables();
        Simulator& s = serve(4);
        // The space after the number matters: "HA1 " matches the write "HA1 1,250 ..." but not the
        // read "HA1? ...". Refusing it once lets the restore, which is a write with the same
        // start, go through.
        if (c.writeFails) s.setStatusFor(QStringLiteral("HA1 "), 'D', 1);
        // The name exists in the instrument alone, so finding it in InputList later proves that
        // the transfer read it back and that OK copied it over.
        SimParamsOf(s).inputs[6].name = Name16(QStringLiteral("Shield"));
        dialogs.boxes.clear();
        dialogs.boxAnswers = {c.answer};
        auto f = open(SensorTwin());
        TypeInto(*f->grid, kValue, 0, QStringLiteral("250"));
        f->cmdSave_Click();
        ASSERT_GE(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].text, question);
        EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Save Sensor"));
        EXPECT_EQ(dialogs.boxes[0].buttons, vbOKCancel);
        EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
        // The first box is the question, already checked above; the rest are the messages of the
        // download.
        EXPECT_EQ(dialogs.boxTexts().mid(1), c.messages);
        EXPECT_FALSE(f->isVisible()) << "OK closes in every branch";
        EXPECT_EQ(SensorList[1].Tooling, c.copied ? 250 : 0);
        if (c.copied) {
            EXPECT_EQ(InputList[6].Name.trimmed(), QStringLiteral("Shield")) << "the read-back I/O is kept";
        }
        // Answering Cancel must not even open a batch on the instrument.
        EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), c.answer == vbOK ? 1 : 0);
        EXPECT_EQ(SimParamsOf(s).sensors[1].v[1], c.answer == vbOK && !c.writeFails ? 250 : 100);
    }
}

// The change mark, not a comparison of the data, decides whether OK asks. A grid with the focus
// gets its current cell committed by OK, and that commit sets the mark even when nothing was
// typed.
TEST_F(ChannelEditor, OkWithoutChangesCopiesBackButAFocusedGridCountsAsAChange) {
    Simulator& s = serve(4);
    SensorList[3].Tooling = 5;
    {
        // Not shown: no cell of the grid ever had the focus.
        frmChannels form(SensorTwin());
        // Form_Load alone fills the window. Leaving out show() keeps the focus away from the grid,
        // so OK has no cell to commit.
        form.Form_Load();
        auto* f = &form;
        // Writing to the working copy directly bypasses the change mark. OK then copies 6 to the
        // table without a question and without any command to the instrument.
        f->book().Field(ChannelField::Value, 3).set(6);  // the copy changed, no cell committed
        f->cmdSave_Click();
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_EQ(SensorList[3].Tooling, 6);
        EXPECT_TRUE(s.commandLog().isEmpty());
    }
    {
        // Cancel is the scripted answer to the question expected here, so the window closes
        // without a transfer and sensor 3 keeps 6 from the first part.
        dialogs.boxAnswers = {vbCancel};
        auto f = open(SensorTwin());
        // The grid can take the focus only in an active window, and both changes arrive through
        // events, hence the wait before OK is clicked.
        f->activateWindow();
        f->grid->setFocus();
        f->grid->setCurrentCell(kValue, 1);
        ASSERT_TRUE(WaitUntil([&] { return f->grid->hasFocus(); }, 2000));
        f->cmdSave_Click();
        EXPECT_EQ(dialogs.boxes.size(), 1) << "the commit of the focused cell marked the window changed";
        EXPECT_EQ(SensorList[3].Tooling, 6);
    }
}

// The transfer runs window events while it waits for replies, so the user can reach every button
// in the middle of it. The test presses them all from inside that wait.
TEST_F(ChannelEditor, AFailedDownloadKeepsTheWindowChangedAndNothingClosesItWhileATransferRuns) {
    Simulator& s = serve(4);
    // One refusal makes the first download fail on channel 2 and leaves the second download free
    // to succeed.
    s.setStatusFor(QStringLiteral("HA2 "), 'D', 1);
    auto f = open(SensorTwin());
    TypeInto(*f->grid, kValue, 1, QStringLiteral("55"));
    ASSERT_TRUE(f->DataChanged);
    int attempts = 0;
    // Runs in the middle of the download, at its first read of channel 1. The counter lets the
    // block act once: the second download sends the same read and would otherwise press everything
    // again.
    QObject::connect(&s, &Simulator::commandReceived, f.get(), [&](const QString& cmd) {
        if (!cmd.startsWith(QLatin1String("HA1?")) || attempts++ > 0) return;
        // Everything the user could do while the reply wait runs window events.
        EXPECT_TRUE(f->Busy());
        // Each of these calls must come back without effect. The single "XSTART" and the single
        // message box checked below show that none of them started a transfer or asked a question.
        f->cmdSave_Click();
        f->cmdCancel_Click();
        f->cmdDnLoad_Click();
        f->cmdUpLoad_Click();
        QTest::keyClick(f.get(), Qt::Key_Escape);
        f->close();
        EXPECT_FALSE(f->closeWindow(QDialog::Rejected));
    });
    f->cmdDnLoad_Click();
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(f->isVisible()) << "no close went through during the transfer";
    EXPECT_FALSE(f->Busy());
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1) << "no nested transfer";
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    EXPECT_TRUE(f->DataChanged) << "a failed download leaves the window changed";
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Sensor 2  download error.\r\nRestoring original KDX-740 data."});
    EXPECT_TRUE(f->cmdDnLoad->isEnabled());
    // The refusal has been used up, so this run writes both channels and clears the change mark
    // that the failed one left.
    f->cmdDnLoad_Click();
    EXPECT_FALSE(f->DataChanged) << "a download that succeeds clears it";
}

// Finishing a transfer normally clears the change mark. An edit made meanwhile has to survive
// that, or a later OK would close without asking and the instrument would never get the value.
TEST_F(ChannelEditor, AnEditMadeWhileATransferRunsKeepsTheWindowChanged) {
    Simulator& s = serve(4);
    for (const char* transfer : {"download", "upload"}) {
        SCOPED_TRACE(transfer);
        auto f = open(SensorTwin());
        bool typed = false;
        // The last exchange of the transfer: the channels are already written (or read).
        auto connection = QObject::connect(&s, &Simulator::commandReceived, f.get(), [&](const QString& cmd) {
            // "XSTOP" closes the batch, so an edit typed now is too late for it. The flag keeps
            // the typing to one time.
            if (typed || cmd != QLatin1String("XSTOP")) return;
            typed = true;
            TypeInto(*f->grid, kValue, 0, QStringLiteral("321"));
        });
        if (QLatin1String(transfer) == QLatin1String("download")) f->cmdDnLoad_Click();
        else f->cmdUpLoad_Click();
        // The next download sends its own "XSTOP", which must not type anything.
        QObject::disconnect(connection);
        ASSERT_TRUE(typed);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_TRUE(f->DataChanged) << "the edit has not reached the instrument";
        // This download starts after the edit and carries it, so the mark may go now.
        f->cmdDnLoad_Click();
        EXPECT_FALSE(f->DataChanged);
        EXPECT_EQ(SimParamsOf(s).sensors[1].v[1], 321);
        f->cmdCancel_Click();
    }
}

// An empty selection is not an error. The sensor upload still sends its brackets, the source
// upload sends nothing at all, and both downloads send brackets; no box is shown.
TEST_F(ChannelEditor, WithNoBoxCheckedTheTransfersSendOnlyTheirBracketsAndClearTheChange) {
    struct Case {
        const ChannelTwin* twin;
        QStringList upload;
    };
    for (const Case& c : {Case{&SensorTwin(), {"XSTART", "XSTOP"}}, Case{&SourceTwin(), {}}}) {
        SCOPED_TRACE(c.twin->word.toStdString());
        Simulator& s = serve(4);
        auto f = open(*c.twin);
        // On line the boxes of the available channels start checked, so they have to be cleared by
        // hand.
        for (int i = 1; i <= 4; ++i) f->chkSelect[static_cast<size_t>(i)]->setChecked(false);
        // The edit sets the change mark first; otherwise finding it clear after the upload would
        // show nothing.
        TypeInto(*f->grid, kValue, 2, QStringLiteral("3"));
        f->cmdUpLoad_Click();
        EXPECT_EQ(s.commandLog(), c.upload);
        EXPECT_FALSE(f->DataChanged);
        EXPECT_EQ(f->grid->cellText(kValue, 2), QStringLiteral("3")) << "the grid shows the working copy again";
        // Emptying the log lets the next comparison see the download's commands alone.
        s.clearLog();
        TypeInto(*f->grid, kValue, 2, QStringLiteral("4"));
        f->cmdDnLoad_Click();
        EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP"}));
        EXPECT_FALSE(f->DataChanged);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        f->cmdCancel_Click();
    }
}
