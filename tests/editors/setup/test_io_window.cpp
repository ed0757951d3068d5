// The digital I/O editor window, offscreen, against the simulated instrument on 127.0.0.1: what
// it offers off line, OK with and without edits and the question's two answers, what a transfer
// does to the changed flag and the grids, the refusals while a transfer runs, and an edit tried
// by hand while a download waits for a late reply.
#include "IoTestSupport.h"

#include "editors/grid/CellInput.h"
#include "editors/grid/ParamGrid.h"
#include "editors/setup/frmIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace editor_test;
using namespace io_test;

namespace {

// Fixture whose program tables hold names the instrument does not: "Prog_in4" in the tables
// against "Input4" after an upload. A test can so tell from a name alone which side a grid cell or
// table row came from.
class IoWindow : public EditorTest {
protected:
    // The tables are filled from index 1 to 16; row n of a table is shown in grid row n - 1. SetUp
    // runs once per test, not once per case, so what OK copies into the tables in one case is
    // still there in the next.
    void SetUp() override {
        EditorTest::SetUp();
        for (int n = 1; n <= 16; ++n) {
            InputList[static_cast<size_t>(n)].Name = QStringLiteral("Prog_in%1").arg(n);
            RelayList[static_cast<size_t>(n)].Name = QStringLiteral("Prog_out%1").arg(n);
            RelayList[static_cast<size_t>(n)].Width = 0.5;
        }
    }
    // The window goes first, while what the base fixture set up still exists. Left to the member's
    // destructor, it would outlive the base TearDown.
    void TearDown() override {
        io.reset();
        EditorTest::TearDown();
    }
    // Form_Load is called by hand before show, so the window is loaded when it first appears. The
    // reference stays good until the next open() or TearDown: closing the window only hides it,
    // and the tests go on reading its fields afterwards.
    frmIO& open() {
        io = std::make_unique<frmIO>();
        io->Form_Load();
        io->show();
        return *io;
    }
    // Renames input `n` through its grid cell.
    static void rename(frmIO& f, int n, const QString& text) {
        f.optIO[1]->setChecked(true);
        ParamGrid& g = *f.grdInputs;
        // Input numbers start at 1 and grid rows at 0: input 12 is edited in row 11.
        g.startEdit(n - 1, frmIO::InName);
        auto* e = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        ASSERT_NE(e, nullptr);
        // The old name is selected so that the typed text replaces it instead of being added to
        // it.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();  // the grid commits Enter from its queue
        EXPECT_FALSE(g.editing());
    }
    // Owns the current window; open() replaces it, so a loop over cases works on a fresh window
    // each time.
    std::unique_ptr<frmIO> io;
};

// Compared as a whole with the recorded box text, so the line break must stay "\r\n".
const QString kSaveQuestion = QStringLiteral(
    "IO changes must be written to KDX-740, to verify configuration.\r\nClick OK to save now or Cancel to abandon changes.");

}  // namespace

TEST_F(IoWindow, OffLineOnlyEditingAndCancelWork) {
    // Copied before the window opens, to show that neither the refused OK nor Cancel lets the edit
    // reach the program's table.
    const InputTable inputs = InputList;
    frmIO& f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Digital I/O Setup"));
    EXPECT_EQ(f.property("HelpContextID").toInt(), 330);
    EXPECT_FALSE(f.chkMonitor->isEnabled());
    EXPECT_FALSE(f.cmdDnLoad->isEnabled());
    EXPECT_FALSE(f.cmdUpLoad->isEnabled());
    EXPECT_TRUE(f.grdRelays->isVisible());
    EXPECT_FALSE(f.grdInputs->isVisible());
    rename(f, 2, QStringLiteral("Lid"));
    EXPECT_TRUE(f.grdInputs->isVisible());
    EXPECT_FALSE(f.grdRelays->isVisible());

    // With an edit pending and no link, OK refuses with a message and keeps the window open, so
    // the user's edit is not lost; the table is still untouched.
    f.cmdOK_Click();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Cannot save changes because KDX-740 is not online."));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Save Sensor"));
    EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(InputList, inputs);

    // Cancel drops the edited working copy: the window closes as Rejected and "Lid" is nowhere in
    // InputList.
    f.cmdCancel_Click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(InputList, inputs);
}

TEST_F(IoWindow, OnLineOKWithoutEditsCopiesBackWithoutAQuestion) {
    Simulator& s = serve(2);
    // Two channels give 8 pairs, so input 12 is outside the upload and must come through it and OK
    // unchanged.
    const InputRecord input12 = InputList[12];
    frmIO& f = open();
    EXPECT_TRUE(f.chkMonitor->isEnabled());
    EXPECT_TRUE(f.cmdDnLoad->isEnabled());
    // The upload fills the working copies from the instrument and leaves the changed flag clear,
    // which is why OK below has no question to ask.
    f.cmdUpLoad_Click();
    EXPECT_FALSE(f.DataChanged);
    EXPECT_EQ(f.grdRelays->cellText(3, frmIO::ReName), QStringLiteral("Relay4"));
    // Empties the log of the upload's commands, so the check after OK proves that OK itself sent
    // nothing.
    s.clearLog();
    f.cmdOK_Click();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(s.commandLog().isEmpty());
    // The name travelled from the instrument to the working copy by the upload, and from there to
    // the program's table by OK.
    EXPECT_EQ(InputList[4].Name.trimmed(), QStringLiteral("Input4"));
    EXPECT_EQ(RelayList[8].Pin, 8);
    EXPECT_EQ(InputList[12], input12);  // not installed: the window's copy, unchanged
}

TEST_F(IoWindow, OKAfterEditsAsksThenDownloadsAndClosesOrAbandons) {
    struct Case {
        const char* what;
        int answer;
        const char* refused;  // a write the instrument refuses once, or nullptr
        QStringList boxes;
        // True when the edits end up in the program's tables. The third case is the one to note:
        // the instrument is back on its old data, yet the window closes and the tables take the
        // edits.
        bool copied;
    };
    const Case cases[] = {
        {"answered Cancel", vbCancel, nullptr, {kSaveQuestion}, false},
        {"answered OK", vbOK, nullptr, {kSaveQuestion}, true},
        {"answered OK, the write fails and is restored", vbOK, "GA1 1,",
         {kSaveQuestion, QStringLiteral("Input/Relay 1  download error.\r\nRestoring original KDX-740 data.")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        Simulator& s = serve(2);
        // Taken afresh in each case, because the case answered OK leaves "Shutter" and "Spare" in
        // the table for the one after it.
        const InputTable inputs = InputList;
        const SimParamSet before = SimParamsOf(s);
        // One refusal hits the first writing pass and is then used up, so the restore can send the
        // same command and succeed. Two refusals would make the restore fail as well.
        if (c.refused) s.setStatusFor(QString::fromLatin1(c.refused), 'D', 1);
        frmIO& f = open();
        rename(f, 1, QStringLiteral("Shutter"));
        rename(f, 12, QStringLiteral("Spare"));  // beyond the two channels
        dialogs.boxAnswers << c.answer;
        f.cmdOK_Click();
        // The full list is compared, so an extra box, a missing one or a wrong order fails. The
        // question comes before the download error.
        EXPECT_EQ(dialogs.boxTexts(), c.boxes);
        EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Save IO"));
        EXPECT_EQ(dialogs.boxes[0].buttons, vbOKCancel);
        EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
        EXPECT_FALSE(f.isVisible());
        // Answering Cancel closes the window too, but without a single command to the instrument
        // and without copying the edits.
        if (!c.copied) {
            EXPECT_EQ(InputList, inputs);
            EXPECT_TRUE(s.commandLog().isEmpty());
            continue;
        }
        EXPECT_EQ(InputList[1].Name.trimmed(), QStringLiteral("Shutter"));
        EXPECT_EQ(InputList[1].NameMode, 1);
        EXPECT_EQ(InputList[12].Name.trimmed(), QStringLiteral("Spare"));
        EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
        // Input 12 was renamed in the window and reaches the table, but with 8 pairs installed it
        // is not sent, so the instrument's own entry stays.
        EXPECT_EQ(SimParamsOf(s).inputs[12], before.inputs[12]);
        // After the restore the instrument holds "Input1" again while the table says "Shutter".
        EXPECT_EQ(SimParamsOf(s).inputs[1].name.trimmed(), c.refused ? QStringLiteral("Input1") : QStringLiteral("Shutter"));
    }
}

TEST_F(IoWindow, OnlyACompleteTransferClearsTheChangedFlag) {
    struct Case {
        const char* what;
        bool download;
        // The start of the command that is refused once, which picks where the transfer breaks:
        // "GA2?" fails the save before a download writes, "GB3 1," fails a write, "GB6?" fails an
        // upload after five full pairs.
        const char* refused;
        bool changedAfter;
        // The failed upload had already read input 3 before it stopped at relay 6, yet the grid
        // must still show "Edited": a part-way upload may not leak into the working copies.
        const char* input3Shown;  // the grid after the transfer
    };
    const Case cases[] = {
        {"download", true, nullptr, false, "Edited"},
        {"download with a refused write", true, "GB3 1,", true, "Edited"},
        {"download that cannot save first", true, "GA2?", true, "Edited"},
        {"upload", false, nullptr, false, "Input3"},
        {"upload that fails", false, "GB6?", true, "Edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator& s = serve(2);
        if (c.refused) s.setStatusFor(QString::fromLatin1(c.refused), 'D', 1);
        frmIO& f = open();
        rename(f, 3, QStringLiteral("Edited"));
        // The edit must have set the flag first; otherwise a flag found clear after the transfer
        // would prove nothing.
        ASSERT_TRUE(f.DataChanged);
        if (c.download) f.cmdDnLoad_Click();
        else f.cmdUpLoad_Click();
        EXPECT_EQ(f.DataChanged, c.changedAfter);
        EXPECT_EQ(f.grdInputs->cellText(2, frmIO::InName), QString::fromLatin1(c.input3Shown));
        // The buttons must come back after a failed transfer as well, so that the user can try
        // again.
        EXPECT_TRUE(f.cmdDnLoad->isEnabled());
        EXPECT_TRUE(f.cmdUpLoad->isEnabled());
        // XSTART and XSTOP frame the transfer even when it fails, so the instrument is not left
        // locked.
        EXPECT_EQ(s.commandLog().first(), QStringLiteral("XSTART"));
        EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    }
}

TEST_F(IoWindow, WhileATransferRunsNothingClosesTheWindowOrStartsAnother) {
    for (bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        Simulator& s = serve(2);
        s.setLateDelayMs(300);
        // Both directions begin by reading the pairs, so one late reply to "GA2?" stalls a
        // download in its save and an upload in its read.
        s.addFault(SimFault::LateReply, 1, QStringLiteral("GA2?"));
        frmIO& f = open();
        int tries = 0;
        bool buttonsOff = true;
        QTimer poke;
        poke.setInterval(20);
        // Runs inside the click handler below, while the transfer handles events as it waits for
        // the reply. At 20 ms a tick, a 300 ms delay leaves room for several tries.
        QObject::connect(&poke, &QTimer::timeout, [&] {
            // Without this test a tick outside the transfer would really close the window or start
            // a second transfer.
            if (!f.Busy()) return;
            ++tries;
            // Once false it stays false, so a single tick that finds a button enabled fails the
            // test.
            buttonsOff = buttonsOff && !f.cmdDnLoad->isEnabled() && !f.cmdUpLoad->isEnabled();
            f.close();
            QTest::keyClick(&f, Qt::Key_Escape);
            // The handlers are called directly, past the disabled buttons, so it is their own
            // refusal that is tested and not only the look of the window.
            f.cmdOK_Click();
            f.cmdCancel_Click();
            f.cmdDnLoad_Click();
            f.cmdUpLoad_Click();
        });
        poke.start();
        if (download) f.cmdDnLoad_Click();
        else f.cmdUpLoad_Click();
        poke.stop();
        // Guards against an empty pass: if the timer had not fired during the transfer, the
        // remaining checks would hold without testing anything.
        EXPECT_GT(tries, 0);
        EXPECT_TRUE(buttonsOff);
        EXPECT_TRUE(f.isVisible());
        // One XSTART means that none of the repeated clicks began a transfer of its own.
        EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_TRUE(f.cmdDnLoad->isEnabled());
        // Afterwards Escape is Cancel again.
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
}

TEST_F(IoWindow, AnEditTriedWhileADownloadWaitsIsNotTakenAndTheInstrumentGetsWhatTheTablesGet) {
    struct Case {
        const char* what;
        std::function<void(frmIO&)> start;  // starts the download; returns when it has ended
    };
    // The two ways end differently: the plain download leaves the window open, while OK downloads
    // and then closes it. The checks at the end of the loop handle both.
    const Case cases[] = {
        {"DnLoad ->", [](frmIO& f) { QTest::mouseClick(f.cmdDnLoad, Qt::LeftButton); }},
        {"OK, answered OK", [](frmIO& f) { QTest::mouseClick(f.cmdOK, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        Simulator& s = serve(2);
        // The writes of pair 3 answer late: the download waits there while the user works on.
        s.setLateDelayMs(300);
        // The pattern matches the full write of pair 3 and not its pin release, which reads "GA3
        // 3,0" or "GA3 5,0". The wait therefore falls in the middle of the writing pass, with
        // pairs 1 and 2 already sent.
        s.addFault(SimFault::LateReply, 1, QStringLiteral("GA3 1,"));
        s.addFault(SimFault::LateReply, 1, QStringLiteral("GB3 1,"));
        frmIO& f = open();
        QApplication::setActiveWindow(&f);
        // The keys sent further down name no widget and go to whatever has the focus, which needs
        // an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        rename(f, 1, QStringLiteral("Shutter"));
        ASSERT_TRUE(f.DataChanged);
        // Taken after the rename, so it holds "Shutter" and stands for exactly what the download
        // is meant to send.
        const IoTables before = f.Working;

        // While the download waits: a click on input 2's name, a name typed, Enter; a click on its
        // pin and a pick typed into the list.
        ParamGrid& g = *f.grdInputs;
        const auto cellCentre = [&g](int row, int column) {
            // The model has one column ahead of the grid's own numbering, hence column + 1.
            // Without it the click would land on the neighbouring cell.
            return g.visualRect(g.model()->index(row, column + 1)).center();
        };
        bool tried = false, gridsRefused = true;
        QTimer poke;
        poke.setInterval(20);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            // Waits until the write of pair 3 is in the log, so the edit is tried during the
            // writes and not during the save.
            if (tried || !f.Busy() || s.commandLog().filter(QStringLiteral("GA3 1,")).isEmpty()) return;
            // Set before the first wait: qWait runs the event loop, and the timer could otherwise
            // enter this block again from inside itself.
            tried = true;
            gridsRefused = !g.isEnabled() && !f.grdRelays->isEnabled();
            QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, frmIO::InName));
            QTest::qWait(50);
            // A null widget sends the keys to the focus, as real typing would, so they would reach
            // a cell editor had the click managed to open one.
            QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("Late"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
            QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, frmIO::InPin));
            QTest::qWait(50);
            QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("9"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        });
        poke.start();
        // Returns when the download has ended, so the checks below see its final state.
        c.start(f);
        poke.stop();
        ASSERT_TRUE(tried);
        EXPECT_TRUE(gridsRefused);
        // Nothing was taken: the working copies are what the download sent.
        EXPECT_TRUE(f.Working.inputs == before.inputs);
        EXPECT_TRUE(f.Working.relays == before.relays);
        EXPECT_EQ(g.cellText(1, frmIO::InName), QStringLiteral("Prog_in2"));
        EXPECT_EQ(g.cellText(1, frmIO::InPin), QString::number(before.inputs[2].Pin));
        // Compares all 8 installed pairs with the working copies: an edit let in during the wait
        // could leave the window and the instrument with different values.
        const SimParamSet& inst = SimParamsOf(s);
        for (int n = 1; n <= 8; ++n) {
            ExpectPointHolds(inst.inputs[static_cast<size_t>(n)], f.Working.inputs[static_cast<size_t>(n)], n);
            ExpectPointHolds(inst.relays[static_cast<size_t>(n)], f.Working.relays[static_cast<size_t>(n)], n);
        }
        EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
        // Still open after the plain download: the flag is clear, so OK closes without a question.
        // Already closed after OK: the save question is the one box that was shown.
        if (f.isVisible()) {
            // Afterwards the grids take edits again, and OK has nothing left to send.
            EXPECT_TRUE(g.isEnabled());
            EXPECT_FALSE(f.DataChanged);
            QTest::mouseClick(f.cmdOK, Qt::LeftButton);
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        } else {
            EXPECT_EQ(dialogs.boxTexts(), QStringList{kSaveQuestion});
        }
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(InputList == f.Working.inputs);
        for (int n = 1; n <= 8; ++n) ExpectPointHolds(inst.inputs[static_cast<size_t>(n)], InputList[static_cast<size_t>(n)], n);
        EXPECT_EQ(InputList[1].Name.trimmed(), QStringLiteral("Shutter"));
    }
}

// The instrument holds a Level and a Type other than 0 and 1: the grids show any nonzero Level as
// "High" and any nonzero Type as "NC", and the values stay as they are: taking the shown state
// from the list by hand stores nothing new, and the download sends them back unchanged. Picking
// the other state stores its own value.
TEST_F(IoWindow, AnyNonzeroLevelShowsHighAndTypeNCAndTheValueStays) {
    Simulator& s = serve(2);
    // A reference, not a copy: the values set here are what the instrument answers with, and the
    // checks after the download read what it was then sent.
    SimParamSet& held = SimParamsOf(s);
    // Slot 2 is the Level of an input and the Type of a relay. Negative and positive values are
    // both used, so a test for "greater than 0" or "equal to 1" would show the wrong state.
    held.inputs[3].v[2] = 5;
    held.inputs[4].v[2] = -2;
    held.relays[2].v[2] = -1;
    held.relays[5].v[2] = 7;
    held.inputs[1].v[2] = 0;
    held.relays[1].v[2] = 0;
    frmIO& f = open();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::mouseClick(f.cmdUpLoad, Qt::LeftButton);
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    ParamGrid& re = *f.grdRelays;
    EXPECT_EQ(re.cellText(0, frmIO::ReType), QStringLiteral("NO"));
    EXPECT_EQ(re.cellText(1, frmIO::ReType), QStringLiteral("NC"));
    EXPECT_EQ(re.cellText(4, frmIO::ReType), QStringLiteral("NC"));
    EXPECT_EQ(f.Working.relays[2].Type, -1);

    // The relay's shown state picked from its list by hand (its list opens with nothing
    // selected; "NC" is its last item): the value stays.
    const auto settled = [&](ParamGrid& g) { return !g.editing() && !QApplication::activePopupWidget(); };
    cell_input::ClickCell(&re, 1, frmIO::ReType);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return cell_input::ListPopupShown(&re); }, 2000));
    cell_input::PressKey(Qt::Key_End);
    cell_input::PressKey(Qt::Key_Return);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return settled(re); }, 2000));
    EXPECT_EQ(re.cellText(1, frmIO::ReType), QStringLiteral("NC"));
    // "NC" was picked by hand and shows as before, but -1 must not be replaced by the list's own
    // value for "NC".
    EXPECT_EQ(f.Working.relays[2].Type, -1);

    QTest::mouseClick(f.optIO[1], Qt::LeftButton);
    ParamGrid& in = *f.grdInputs;
    ASSERT_TRUE(in.isVisible());
    EXPECT_EQ(in.cellText(0, frmIO::InLevel), QStringLiteral("Low"));
    EXPECT_EQ(in.cellText(2, frmIO::InLevel), QStringLiteral("High"));
    EXPECT_EQ(in.cellText(3, frmIO::InLevel), QStringLiteral("High"));
    cell_input::ClickCell(&in, 2, frmIO::InLevel);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return cell_input::ListPopupShown(&in); }, 2000));
    // Return alone takes the state this list opens on, "High", so the 5 must survive the pick.
    cell_input::PressKey(Qt::Key_Return);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return settled(in); }, 2000));
    EXPECT_EQ(in.cellText(2, frmIO::InLevel), QStringLiteral("High"));
    EXPECT_EQ(f.Working.inputs[3].Level, 5);
    // The other state picked by hand: stored as its own value.
    cell_input::ClickCell(&in, 3, frmIO::InLevel);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return cell_input::ListPopupShown(&in); }, 2000));
    // From "High" one step up is "Low". That is a real change of state, so -2 gives way to 0.
    cell_input::PressKey(Qt::Key_Up);
    cell_input::PressKey(Qt::Key_Return);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return settled(in); }, 2000));
    EXPECT_EQ(in.cellText(3, frmIO::InLevel), QStringLiteral("Low"));
    EXPECT_EQ(f.Working.inputs[4].Level, 0);

    // Download ->: the instrument gets back what it held, but for the state the user changed.
    s.clearLog();
    QTest::mouseClick(f.cmdDnLoad, Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(held.inputs[3].v[2], 5);
    EXPECT_EQ(held.inputs[4].v[2], 0);
    EXPECT_EQ(held.relays[2].v[2], -1);
    EXPECT_EQ(held.relays[5].v[2], 7);
    // Looks at the command itself: parameter 2 of input 3 goes out as 5. value(0) yields an empty
    // string if no such command was sent, so the check fails instead of reading past the list.
    EXPECT_TRUE(s.commandLog().filter(QStringLiteral("GA3 1,")).value(0).contains(QStringLiteral(" 2,5 ")))
        << s.commandLog().join(" | ").toStdString();

    // OK keeps the values in the program's tables.
    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(InputList[3].Level, 5);
    EXPECT_EQ(RelayList[2].Type, -1);
    EXPECT_EQ(RelayList[5].Type, 7);
}
