// The system settings editor offscreen: its rows and commits, the password cell, the transfers
// against the simulated instrument, and what OK, Cancel, Escape and the close box keep.
#include "SetupEditorFixture.h"

using namespace setup_test;

namespace {

// The grid rows from top to bottom. The tests use them as row numbers, and the expected lists
// passed to values() follow the same order, so a row moved in the editor must be moved here too.
enum { kPeriod, kSimulate, kTooling, kMinFreq, kMaxFreq, kDevGraph, kPassEnable, kPassword, kAlarm, kAlert, kAttn };

// Each test sets SystemParams first and then opens the form, because the block found at opening is
// what Cancel and Escape are expected to bring back.
class SystemEditor : public SetupEditorTest {
protected:
    // The caller owns the form, so it is destroyed at the end of the caller's scope or loop round.
    // Running the events after show() makes the visibility and focus checks meaningful.
    std::unique_ptr<frmSystem> open() {
        auto f = std::make_unique<frmSystem>();
        f->Form_Load();
        f->show();
        QCoreApplication::processEvents();
        return f;
    }
    static void closeEditor(ParamGrid& grid) { CloseCellEditor(grid); }
    // Reads the single data column row by row, giving one list that can be compared with the
    // expected texts in one step.
    static QStringList values(ParamGrid& g) {
        QStringList l;
        for (int r = 0; r < frmSystem::kRows; ++r) l << g.cellText(r, 0);
        return l;
    }
    // Every member distinct, those the grid does not show included.
    static SystemBlock distinctBlock() {
        SystemBlock b;
        b.Period = 0.25;
        b.Simulate = 1;
        b.SystemTooling = 123;
        b.MinFreq = 4.5;
        b.MaxFreq = 6.4;
        b.DevGraph = 20;
        b.Baud = 3;
        b.PassEnable = 1;
        b.Password = 4321;
        b.AlarmSound = 0;
        b.AlertSound = 1;
        b.AttnSound = 0;
        b.Xtool1 = 91;
        b.Xtool2 = 92;
        b.Xtool3 = 93;
        b.Xtool4 = 94;
        b.PowerScale1 = 1.5;
        b.PowerScale2 = 2.5;
        b.PowerScale3 = 3.5;
        b.PowerScale4 = 4.5;
        b.Alpha = 0.75;
        return b;
    }
};

}  // namespace

TEST_F(SystemEditor, TheGridShowsTheElevenSettingsInTheirFormsAndNeverThePassword) {
    struct Case {
        double period;
        int16_t devGraph;
        QString periodText;
        QString devText;
    };
    // The period is written with two decimals and no leading zero: 0.25 gives ".25", 0.1 gives
    // ".10" and 1 gives "1.00". The graph setting is a plain whole number.
    for (const Case& c : {Case{0.25, 5, ".25", "5"}, Case{1, 50, "1.00", "50"}, Case{0.1, 7, ".10", "7"}}) {
        SCOPED_TRACE(c.periodText.toStdString());
        SystemParams = distinctBlock();
        SystemParams.Period = c.period;
        SystemParams.DevGraph = c.devGraph;
        auto f = open();
        ParamGrid& g = *f->grdSystem;
        // The switches come from distinctBlock(): Simulate 1 and PassEnable 1 read "On", while
        // AlarmSound 0, AlertSound 1 and AttnSound 0 give "Off", "On", "Off".
        EXPECT_EQ(values(g), (QStringList{c.periodText, "On", "123", "4.5", "6.4", c.devText, "On", kPasswordMask,
                                          "Off", "On", "Off"}));
        EXPECT_EQ(g.header(0), QStringLiteral("Value"));
        EXPECT_EQ(g.caption(kMinFreq), QStringLiteral("Min. Frequency (MHz)"));
        EXPECT_EQ(g.caption(kAttn), QStringLiteral("Attn. Enabled"));
        EXPECT_EQ(f->property("HelpContextID").toInt(), 370);
        EXPECT_FALSE(f->cmdUpLoad->isEnabled()) << "off line";
        f->cmdOK_Click();
    }
}

TEST_F(SystemEditor, TypedValuesAreStoredTheirZeroTextsFilledInOrRefusedWithTheRowsMessage) {
    struct Case {
        int row;
        QString typed;
        QString cell;
        double stored;  // the member afterwards; from distinctBlock() before
        QString message;
    };
    const QString tooling = QStringLiteral("Valid System Tooling values are 10 to 399");
    const QString minFreq = QStringLiteral("Valid Min. Freq. values are 1.0 to 6.1");
    const QString maxFreq = QStringLiteral("Valid Max. Freq. values are 1.0 to 6.5");
    // Entries that read as zero ("0", empty, "abc") take the row's default. Values outside the
    // limits are refused and the old one stays; the limits themselves pass, so 6.1 is taken as a
    // minimum and 6.2 is not. Tooling 398.5 stays in the cell as typed, but its whole-number
    // member gets 398.
    const Case cases[] = {
        {kTooling, "0", "100", 100, {}},
        {kTooling, "", "100", 100, {}},
        {kTooling, "abc", "100", 100, {}},
        {kTooling, "9", "123", 123, tooling},
        {kTooling, "400", "123", 123, tooling},
        {kTooling, "10", "10", 10, {}},
        {kTooling, "398.5", "398.5", 398, {}},
        {kMinFreq, "0", "5.0", 5, {}},
        {kMinFreq, "6.1", "6.1", 6.1, {}},
        {kMinFreq, "6.2", "4.5", 4.5, minFreq},
        {kMinFreq, "0.99", "4.5", 4.5, minFreq},
        {kMinFreq, "6.5", "4.5", 4.5, minFreq},
        {kMaxFreq, "0", "6.0", 6, {}},
        {kMaxFreq, "6.5", "6.5", 6.5, {}},
        {kMaxFreq, "1", "1", 1, {}},
        {kMaxFreq, "6.51", "6.4", 6.4, maxFreq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::number(c.row) + " typed " + c.typed).toStdString());
        // The block and the message list are renewed for each case, so a refused entry can be
        // checked against the known old value and a leftover box cannot be counted twice.
        SystemParams = distinctBlock();
        dialogs.boxes.clear();
        auto f = open();
        ParamGrid& g = *f->grdSystem;
        TypeInto(g, c.row, 0, c.typed);
        EXPECT_EQ(g.cellText(c.row, 0), c.cell);
        // The cases use three rows only, so whatever is neither tooling nor minimum frequency is
        // the maximum frequency.
        const double stored = c.row == kTooling ? SystemParams.SystemTooling
                              : c.row == kMinFreq ? SystemParams.MinFreq
                                                  : SystemParams.MaxFreq;
        EXPECT_DOUBLE_EQ(stored, c.stored);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
        } else {
            EXPECT_EQ(dialogs.boxTexts(), QStringList{c.message});
            // The cell does not have to be open the moment TypeInto returns, so the test waits up
            // to two seconds for it.
            EXPECT_TRUE(WaitUntil([&] { return g.editing(); }, 2000)) << "the cell opens again";
        }
        closeEditor(g);
        f->cmdOK_Click();
    }
    // No test between the limits: a minimum above the maximum is taken.
    SystemParams = distinctBlock();
    // With the maximum at 2, a minimum of 6 is still within its own limits of 1.0 to 6.1 and is
    // stored without a complaint.
    SystemParams.MaxFreq = 2;
    auto f = open();
    TypeInto(*f->grdSystem, kMinFreq, 0, QStringLiteral("6"));
    EXPECT_EQ(SystemParams.MinFreq, 6);
}

TEST_F(SystemEditor, ListRowsStoreThePositionOrTheNumberThePickedItemReadsAs) {
    SystemParams = distinctBlock();
    auto f = open();
    ParamGrid& g = *f->grdSystem;
    // Period and graph store the number the text reads as: ".75" gives 0.75 and "10.0" gives 10.
    // The On/Off rows store the position instead, 0 for "Off" and 1 for "On".
    Pick(g, kPeriod, 0, QStringLiteral(".75"));
    EXPECT_DOUBLE_EQ(SystemParams.Period, 0.75);
    Pick(g, kDevGraph, 0, QStringLiteral("10.0"));
    EXPECT_EQ(SystemParams.DevGraph, 10);
    Pick(g, kSimulate, 0, QStringLiteral("Off"));
    Pick(g, kPassEnable, 0, QStringLiteral("Off"));
    Pick(g, kAlarm, 0, QStringLiteral("On"));
    Pick(g, kAlert, 0, QStringLiteral("Off"));
    Pick(g, kAttn, 0, QStringLiteral("On"));
    EXPECT_EQ(SystemParams.Simulate, 0);
    EXPECT_EQ(SystemParams.PassEnable, 0);
    EXPECT_EQ(SystemParams.AlarmSound, 1);
    EXPECT_EQ(SystemParams.AlertSound, 0);
    EXPECT_EQ(SystemParams.AttnSound, 1);
    EXPECT_EQ(g.rule(kPeriod, 0).listItems().size(), 9);
    // Fills the grid again from SystemParams, so the texts below come from the stored numbers. The
    // graph row therefore reads "10" and no longer the picked "10.0".
    f->LoadForm();
    EXPECT_EQ(g.cellText(kPeriod, 0), QStringLiteral(".75"));
    EXPECT_EQ(g.cellText(kDevGraph, 0), QStringLiteral("10"));
}

TEST_F(SystemEditor, ThePasswordCellOpensEmptyAndHiddenKeepsTheStoredPasswordOnAZeroEntryAndShowsOnlyTheMask) {
    struct Case {
        QString typed;
        int16_t stored;  // 4321 before
        bool refused;
    };
    // Whatever reads as zero keeps 4321, the typed mask included. The limits 1111 and 6666 are
    // accepted, and their neighbours 1110 and 6667 are refused. A half goes to the even neighbour:
    // 2500.5 becomes 2500 and 2501.5 becomes 2502.
    const Case cases[] = {
        {"", 4321, false},     {"letters", 4321, false}, {kPasswordMask, 4321, false}, {"0", 4321, false},
        {"1110", 4321, true},  {"6667", 4321, true},     {"-2000", 4321, true},        {"1111", 1111, false},
        {"6666", 6666, false}, {"2500.5", 2500, false},  {"2501.5", 2502, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        SystemParams = distinctBlock();
        dialogs.boxes.clear();
        auto f = open();
        ParamGrid& g = *f->grdSystem;
        // The first opening only looks at the editor: hidden echo and no text, so even the length
        // of the stored password does not show. It is closed again before the real entry is typed.
        g.startEdit(kPassword, 0);
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(g));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->text(), QString()) << "the editor opens empty";
        closeEditor(g);
        TypeInto(g, kPassword, 0, c.typed);
        EXPECT_EQ(SystemParams.Password, c.stored);
        EXPECT_EQ(g.cellText(kPassword, 0), kPasswordMask);
        if (c.refused) {
            EXPECT_EQ(dialogs.boxTexts(), QStringList{"Valid Password values are 1111 to 6666"});
            // After a refusal the cell opens by itself, and this second editor has to be just as
            // hidden and empty as the first. The refused digits must not be offered again.
            ASSERT_TRUE(WaitUntil([&] { return g.editing(); }, 2000));
            auto* again = qobject_cast<QLineEdit*>(OpenEditor(g));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->echoMode(), QLineEdit::Password);
            EXPECT_EQ(again->text(), QString());
        } else {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
        }
        closeEditor(g);
        // A focus-loss commit of the untouched cell keeps it too.
        g.setCurrentCell(kPassword, 1);
        // Committing with no editor open works on the cell's own text, which is the mask. That
        // must count as no entry, or merely leaving the grid would change the password.
        EXPECT_TRUE(g.commitCurrent());
        EXPECT_EQ(SystemParams.Password, c.stored);
        // The number may appear neither in another row nor in a message box, so each row and each
        // recorded box is searched for it.
        for (int r = 0; r < frmSystem::kRows; ++r)
            EXPECT_FALSE(g.cellText(r, 0).contains(QString::number(c.stored))) << "row " << r;
        for (const MsgBoxCall& b : dialogs.boxes) EXPECT_FALSE(b.text.contains(QString::number(c.stored)));
        f->cmdOK_Click();
    }
}

TEST_F(SystemEditor, TheUploadIsBracketedTheDownloadIsOneWriteAndCancelPutsBackEveryMember) {
    Simulator& s = serve(4);
    SystemParams = distinctBlock();
    const SystemBlock before = SystemParams;
    auto f = open();
    ASSERT_TRUE(f->cmdUpLoad->isEnabled());
    f->cmdUpLoad_Click();
    // The list names the eleven items the editor moves. The simulated instrument insists on the
    // two blanks after "?".
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "B?  1 2 5 6 7 14 15 16 17 18 19", "XSTOP"}));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // These are the simulated instrument's factory values in the editor's units: item 1 is 25 and
    // shows ".25", item 6 is 50 and shows "5", item 7 is 61 and shows "6.1".
    EXPECT_EQ(values(*f->grdSystem),
              (QStringList{".25", "Off", "100", "5", "6.1", "10", "Off", kPasswordMask, "On", "On", "On"}));
    EXPECT_EQ(SystemParams.Password, 1111);
    EXPECT_EQ(SystemParams.Xtool1, 91) << "the members the editor does not move stay";

    s.clearLog();
    f->cmdDnLoad_Click();
    // The reverse scaling in a single unbracketed command: 0.25 goes out as 25, 5 as 50 and 6.1 as
    // 61. The switches and the password go out as they are.
    EXPECT_EQ(s.commandLog(), QStringList{"B 1,25 2,100 5,0 6,50 7,61 14,1 15,1 16,1 17,10 18,0 19,1111"});
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // Cancel comes after both transfers and still restores the block from the time of opening. It
    // acts on memory only and sends nothing that would take back the download.
    f->cmdCancel_Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(SystemParams == before) << "Cancel undoes the upload in memory, every member";
}

TEST_F(SystemEditor, AMinimumFrequencyReadAsSixtyOneTenthsCommitsBackUnchangedOnAFocusLoss) {
    Simulator& s = serve(4);
    // Both frequencies sit exactly on their upper limits. Since 6.1 has no exact binary form, a
    // value computed from 61 could miss a limit written as 6.1 by the last bit.
    SimParamsOf(s).system[6] = 61;
    SimParamsOf(s).system[7] = 65;
    SystemParams = distinctBlock();
    auto f = open();
    f->cmdUpLoad_Click();
    ParamGrid& g = *f->grdSystem;
    EXPECT_EQ(g.cellText(kMinFreq, 0), QStringLiteral("6.1"));
    const double read = SystemParams.MinFreq;
    // Each row is committed in two ways: from an open but untouched editor, and from the current
    // cell with no editor open. Neither may raise a range message.
    for (int row : {kMinFreq, kMaxFreq}) {
        g.startEdit(row, 0);
        ASSERT_TRUE(g.editing());
        EXPECT_TRUE(g.commitCurrent()) << "leaving the cell";
        g.setCurrentCell(row, 1);
        EXPECT_TRUE(g.commitCurrent()) << "a focus loss with no editor open";
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // An exact comparison on purpose: the commit must leave the very same number, not one close to
    // it.
    EXPECT_EQ(SystemParams.MinFreq, read);
    s.clearLog();
    f->cmdDnLoad_Click();
    // Items 6 and 7 must go out as 61 and 65 again. A scaling that cut off the fraction could send
    // 60 or 64.
    EXPECT_EQ(s.commandLog(), QStringList{"B 1,25 2,100 5,0 6,61 7,65 14,1 15,1 16,1 17,10 18,0 19,1111"});
}

TEST_F(SystemEditor, FailedTransfersShowTheirMessagesAndChangeNothing) {
    Simulator& s = serve(4);
    SystemParams = distinctBlock();
    const SystemBlock before = SystemParams;
    // Makes the simulated instrument refuse the two B commands that follow, first the upload's
    // query and then the download's write.
    s.setStatusFor(QStringLiteral("B"), 'D', 2);
    auto f = open();
    f->cmdUpLoad_Click();
    // XSTOP is sent even though the query was refused, so a failed upload does not leave the
    // instrument inside an open bracket.
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "B?  1 2 5 6 7 14 15 16 17 18 19", "XSTOP"}));
    f->cmdDnLoad_Click();
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"System Upload Error", "System Download Error"}));
    EXPECT_TRUE(SystemParams == before);
    // The editor's tooling is 123, so a value of 100 on the instrument proves that the refused
    // download stored nothing.
    EXPECT_EQ(SimParamsOf(s).system[2], 100);
    EXPECT_TRUE(f->cmdDnLoad->isEnabled());
}

TEST_F(SystemEditor, TheCloseBoxAndOkKeepTheEditsEscapeAndCancelPutTheBlockBack) {
    struct Case {
        const char* how;
        bool keeps;
    };
    // The close box counts as OK and not as Cancel: it keeps the edits and also commits the cell
    // that is still open.
    for (const Case& c : {Case{"OK", true}, Case{"close box", true}, Case{"Escape", false}, Case{"Cancel", false}}) {
        SCOPED_TRACE(c.how);
        SystemParams = distinctBlock();
        const SystemBlock before = SystemParams;
        auto f = open();
        ParamGrid& g = *f->grdSystem;
        TypeInto(g, kTooling, 0, QStringLiteral("250"));
        Pick(g, kSimulate, 0, QStringLiteral("Off"));
        // The last entry is still open when the window is closed.
        g.startEdit(kMaxFreq, 0);
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(g));
        ASSERT_NE(edit, nullptr);
        // The old text is selected first so that the typed 5.5 replaces it instead of being added
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("5.5"));
        // Escape is sent to the form and not to the open cell editor, so the one key stands for
        // leaving the whole window.
        const QString how = QLatin1String(c.how);
        if (how == QLatin1String("OK")) f->cmdOK_Click();
        else if (how == QLatin1String("close box")) f->close();
        else if (how == QLatin1String("Escape")) QTest::keyClick(f.get(), Qt::Key_Escape);
        else f->cmdCancel_Click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(f->isVisible());
        if (c.keeps) {
            EXPECT_EQ(SystemParams.SystemTooling, 250);
            EXPECT_EQ(SystemParams.Simulate, 0);
            EXPECT_EQ(SystemParams.MaxFreq, 5.5) << "the open cell is committed";
            // A copy with the three edited members set back must equal the old block, which shows
            // that no other member was touched on the way.
            SystemBlock rest = SystemParams;
            rest.SystemTooling = before.SystemTooling;
            rest.Simulate = before.Simulate;
            rest.MaxFreq = before.MaxFreq;
            EXPECT_TRUE(rest == before);
        } else {
            EXPECT_TRUE(SystemParams == before);
        }
    }
}

TEST_F(SystemEditor, NothingClosesTheWindowWhileATransferWaitsForItsReply) {
    Simulator& s = serve(4);
    SystemParams = distinctBlock();
    const SystemBlock before = SystemParams;
    auto f = open();
    int seen = 0;
    // The signal arrives while cmdUpLoad_Click is still waiting for its reply, so these clicks
    // re-enter the form in mid-transfer. Using the form as context ends the connection with it.
    // Only the first query acts; `seen` goes on counting, so a second one would show in the check
    // below.
    QObject::connect(&s, &Simulator::commandReceived, f.get(), [&](const QString& cmd) {
        if (!cmd.startsWith(QLatin1String("B?")) || seen++ > 0) return;
        EXPECT_TRUE(f->Busy());
        f->cmdCancel_Click();
        f->cmdOK_Click();
        f->cmdDnLoad_Click();
        QTest::keyClick(f.get(), Qt::Key_Escape);
        f->close();
    });
    f->cmdUpLoad_Click();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(f->isVisible());
    // Three commands only: the download clicked during the wait was ignored, and not queued for
    // later either.
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "B?  1 2 5 6 7 14 15 16 17 18 19", "XSTOP"}));
    EXPECT_FALSE(SystemParams == before) << "the upload went through";
    // Once the transfer is over the same button works again, and it restores the block from before
    // the upload.
    f->cmdCancel_Click();
    EXPECT_TRUE(SystemParams == before);
}
