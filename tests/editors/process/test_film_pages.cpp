// The film editor's three pages on the shared grid, offscreen with scripted message boxes: each
// row's range, zero text, rounding and message, the lists and their stored values, the hidden
// rows that pass members through unchanged, and what a load shows.
#include "FilmEditorFixture.h"

#include <optional>

using namespace editor_test;

namespace {

// The upper end, 1:39:59, is 3600 + 39 * 60 + 59 = 5999 seconds, so both halves of the text name
// the same limit.
const QString kTimeMessage =
    QStringLiteral("Valid Time values are hh:mm:ss from 00:00:00 to 1:39:59, or 0 to 5999 seconds.");

using Get = double (*)(const FilmRecord&);

// One typed entry and its outcome. An accepted case leaves message empty and a refused one leaves
// stored empty; cellAfter is checked in both, and for a refusal it is the text of the value held
// before.
struct EntryCase {
    const char* what;
    int row;
    QString typed;
    std::optional<double> stored;  // nullopt: refused
    QString message;               // the box a refusal shows
    QString cellAfter;             // what the cell shows afterwards
};

class FilmPages : public FilmEditorTest {
protected:
    // Looks the record up anew on each call, so it follows the window when the shown film changes.
    // A film window must be open first.
    FilmRecord& shownFilm() { return FilmList[static_cast<size_t>(film->GetFilmNum())]; }

    // Runs one entry on a page whose film starts from `before`; checks the member, the boxes and
    // the cell.
    void run(ParamGrid* grid, const EntryCase& c, Get get, const FilmRecord& before) {
        SCOPED_TRACE(c.what);
        // The record is replaced behind the window's back, so the same film number is set again to
        // make the pages reload. Without that the grid would still show what the previous case
        // left.
        shownFilm() = before;
        film->SetFilmNum(film->GetFilmNum());
        // Read after the reload, so that a change made by loading is not taken for an effect of
        // the entry.
        const double old = get(shownFilm());
        // Emptied just before the typing, so the box counts below belong to this entry alone.
        dialogs.boxes.clear();
        const bool accepted = TypeInto(grid, c.row, c.typed);
        if (c.stored) {
            EXPECT_TRUE(accepted);
            EXPECT_DOUBLE_EQ(get(shownFilm()), *c.stored);
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_DOUBLE_EQ(get(shownFilm()), old);
            // A fatal check, because the lines below index the first box. It leaves only this
            // function, so the caller's loop still goes on to its next case.
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_EQ(dialogs.boxes[0].text, c.message);
            EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
            EXPECT_EQ(dialogs.boxes[0].icon, 0);
        }
        // The cell and the member are checked apart because they may differ: after "399.4" is
        // typed as tooling the member holds 399 while the cell keeps the typed text.
        EXPECT_EQ(grid->cellText(c.row, 0), c.cellAfter);
        // The refused cell opens again; close it for the next case.
        DropCellEditor(grid);
    }
};

// Starting values that lie inside their rows' ranges and differ from one another, so the text left
// after a refusal shows which member the cell was restored from. Quality_Dev keeps its default,
// which the quality rows expect to show as 0.
FilmRecord DepositBefore() {
    FilmRecord f;
    f.Name = "Deposit test";
    f.Material_Index = 1;
    f.Pterm = 12;
    f.Iterm = 2.5;
    f.Tooling = 150;
    f.Stability_Single = 50;
    f.Stability_Total = 60;
    f.Shutter_Delay = 30;
    f.Capture = 5;
    return f;
}

}  // namespace

TEST_F(FilmPages, DepositNumberRowsStoreOrRefuseByTheirOwnRules) {
    openFilm(4);
    // The getters widen the members to double, so one run function can compare whole-number and
    // decimal members alike.
    const Get pterm = [](const FilmRecord& f) { return f.Pterm; };
    const Get iterm = [](const FilmRecord& f) { return f.Iterm; };
    const Get tooling = [](const FilmRecord& f) { return double(f.Tooling); };
    const Get quality = [](const FilmRecord& f) { return double(f.Quality_Dev); };
    const Get single = [](const FilmRecord& f) { return double(f.Stability_Single); };
    const Get total = [](const FilmRecord& f) { return double(f.Stability_Total); };
    const Get delay = [](const FilmRecord& f) { return f.Shutter_Delay; };
    const Get capture = [](const FilmRecord& f) { return f.Capture; };
    // The stability rows test the typed number before rounding it. 24 lies in the closed gap from
    // 1 to 24 and is refused, while 24.3 is past the gap and is then stored as 24; likewise 0.7
    // stores 1 although a typed 1 is refused.
    const QString stabS = QStringLiteral("Valid Stability, Single values are 0 (disable), and 25 to 9999 Hz.");
    const QString stabT = QStringLiteral("Valid Stability, Total values are 0 (disable), and 25 to 9999 Hz.");
    const QString tool = QStringLiteral("Valid Tooling values are 10 to 399");
    struct Row {
        EntryCase c;
        Get get;
    };
    const Row rows[] = {
        {{"empty tooling takes its zero text", 3, "", 100, "", "100"}, tooling},
        {{"tooling rounds", 3, "399.4", 399, "", "399.4"}, tooling},
        {{"tooling above its range", 3, "399.6", std::nullopt, tool, "150"}, tooling},
        {{"tooling below its range", 3, "9", std::nullopt, tool, "150"}, tooling},
        {{"tooling 9.5 rounds to 10", 3, "9.5", 10, "", "9.5"}, tooling},
        {{"quality 99.4 rounds to 99", 5, "99.4", 99, "", "99.4"}, quality},
        {{"quality 99.6 is 100", 5, "99.6", std::nullopt, "Valid Quality Deviation values are 0 (disable) to 99", "0"},
         quality},
        {{"empty P term", 0, "", 0, "", "0"}, pterm},
        {{"P term keeps its decimals", 0, "12.5abc", 12.5, "", "12.5abc"}, pterm},
        {{"P term above 999", 0, "999.01", std::nullopt, "Valid P Term values are 0 to 999", "12"}, pterm},
        {{"I term at its end", 1, "99.9", 99.9, "", "99.9"}, iterm},
        {{"I term past its end", 1, "99.95", std::nullopt, "Valid I Term values are 0 to 99.9", "2.5"}, iterm},
        {{"stability 24", 7, "24", std::nullopt, stabS, "50"}, single},
        {{"stability 25", 7, "25", 25, "", "25"}, single},
        {{"stability 9999", 7, "9999", 9999, "", "9999"}, single},
        {{"stability 10000", 7, "10000", std::nullopt, stabS, "50"}, single},
        {{"stability 1", 7, "1", std::nullopt, stabS, "50"}, single},
        {{"stability 0.7 is below 1 and stores 1", 7, "0.7", 1, "", "0.7"}, single},
        {{"stability 24.3 is above 24 and stores 24", 7, "24.3", 24, "", "24.3"}, single},
        {{"stability 0 disables", 7, "", 0, "", "0"}, single},
        {{"stability 0.4 stores 0", 7, "0.4", 0, "", "0.4"}, single},
        {{"total stability 24", 8, "24", std::nullopt, stabT, "60"}, total},
        {{"total stability 25.2", 8, "25.2", 25, "", "25.2"}, total},
        {{"total stability 24.3 stores 24", 8, "24.3", 24, "", "24.3"}, total},
        {{"total stability 1", 8, "1", std::nullopt, stabT, "60"}, total},
        {{"shutter delay in seconds", 9, "90", 90, "", "0:01:30"}, delay},
        {{"shutter delay as a time", 9, "1:30", 5400, "", "1:30:00"}, delay},
        {{"shutter delay too long", 9, "6000", std::nullopt, kTimeMessage, "0:00:30"}, delay},
        {{"shutter delay 1:40:00", 9, "1:40:00", std::nullopt, kTimeMessage, "0:00:30"}, delay},
        {{"empty capture", 10, "", 0, "", "0.0"}, capture},
        {{"capture above 100", 10, "100.01", std::nullopt, "Valid Percent values are 0 to 100", "5"}, capture},
    };
    // Each case gets a fresh record, so the order of the rows has no influence on the results.
    for (const Row& r : rows) run(film->grdFilm, r.c, r.get, DepositBefore());
}

TEST_F(FilmPages, DepositListsStoreThePositionAndShowTheirTexts) {
    // Set before the window opens, so the first checks cover what loading shows and not what a
    // pick shows.
    FilmList[2].Pocket = 3;
    FilmList[2].Control_Error = 2;
    FilmList[2].Sampling = 1;
    FilmList[3].Sampling = 3;  // no such sampling: the cell shows the code
    FilmList[3].Control_Error = 7;
    openFilm(2);
    ParamGrid* g = film->grdFilm;
    // The pocket is stored from 0 and shown from 1, so a stored 3 reads as 4, and the last of the
    // 16 items stores 15.
    EXPECT_EQ(g->cellText(4, 0), QStringLiteral("4"));
    EXPECT_EQ(g->cellText(12, 0), QStringLiteral("Hold"));
    EXPECT_EQ(g->cellText(14, 0), QStringLiteral("Acc."));
    EXPECT_EQ(ListOf(g, 4).size(), 16);
    EXPECT_EQ(ListOf(g, 12), (QStringList{"Ignore", "Stop", "Hold"}));
    EXPECT_EQ(ListOf(g, 14), (QStringList{"Cont.", "Acc.", "Time"}));

    PickIn(g, 4, 15);
    EXPECT_EQ(FilmList[2].Pocket, 15);
    EXPECT_EQ(g->cellText(4, 0), QStringLiteral("16"));
    PickIn(g, 12, 1);
    EXPECT_EQ(FilmList[2].Control_Error, 1);
    PickIn(g, 14, 2);
    EXPECT_EQ(FilmList[2].Sampling, 2);

    // A mode without an item shows as its number, never as the text the previous film left.
    film->SetFilmNum(3);
    EXPECT_EQ(g->cellText(14, 0), QStringLiteral("3"));
    EXPECT_EQ(g->cellText(12, 0), QStringLiteral("7"));
    // Showing an unknown code must not change it: the load neither clamps it nor replaces it with
    // a listed one.
    EXPECT_EQ(FilmList[3].Sampling, 3);
    EXPECT_EQ(FilmList[3].Control_Error, 7);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(FilmPages, HiddenMembersPassThroughEditingAndOK) {
    // A reference into the table, so the checks at the end read what the window has written. The
    // copy taken below keeps the values from before the editing.
    FilmRecord& f = FilmList[5];
    f.Control_Delay = 7200;  // outside the times the window accepts, and never offered
    f.Ramp3_Power = 120;
    f.Ramp4_Time = 7000;
    f.Soak3_Time = 33;
    f.Feed2_Power = 55.55;
    f.Feed3_Time = 6500;
    const FilmRecord before = f;
    openFilm(5);
    ParamGrid* dep = film->grdFilm;
    ParamGrid* a3 = film->grdA3;
    EXPECT_EQ(dep->dataRows(), 18);
    EXPECT_FALSE(dep->rowShown(11));
    EXPECT_EQ(dep->cellKind(11, 0), EditKind::None);
    // A hidden row is loaded all the same: 7200 seconds show as 2:00:00, although the longest time
    // that can be typed is 5999 seconds.
    EXPECT_EQ(dep->cellText(11, 0), QStringLiteral("2:00:00"));
    EXPECT_EQ(a3->dataRows(), 23);
    int shown = 0;
    // Twelve of the 23 rows are hidden, which leaves 11. The loop after the count checks that the
    // hidden ones also have no caption and no editor.
    for (int r = 0; r < 23; ++r) shown += a3->rowShown(r) ? 1 : 0;
    EXPECT_EQ(shown, 11);
    for (int r : {6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 20}) {
        EXPECT_FALSE(a3->rowShown(r)) << r;
        EXPECT_TRUE(a3->caption(r).isEmpty()) << r;
        EXPECT_EQ(a3->cellKind(r, 0), EditKind::None) << r;
    }
    EXPECT_EQ(a3->cellText(6, 0), QStringLiteral("120.0"));  // loaded like its visible twin

    // Every visible row of both pages edited, then OK.
    for (int r : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 13, 15, 16, 17}) EXPECT_TRUE(TypeInto(dep, r, "30")) << r;
    for (int r : {0, 1, 2, 3, 4, 5, 12, 13, 14, 21, 22}) EXPECT_TRUE(TypeInto(a3, r, "40")) << r;
    film->cmdOK_Click();
    EXPECT_EQ(f.Control_Delay, 7200);
    EXPECT_EQ(f.Ramp3_Power, 120);
    EXPECT_EQ(f.Ramp4_Time, 7000);
    EXPECT_EQ(f.Soak3_Time, 33);
    // An exact comparison on purpose: a value that had been rounded to tenths on its way through
    // the grid would come back as 55.5 or 55.6.
    EXPECT_EQ(f.Feed2_Power, 55.55);
    EXPECT_EQ(f.Feed3_Time, 6500);
    EXPECT_EQ(f.Ramp1_Power, 40);
    EXPECT_EQ(f.Idle_Ramp_Time, 40);
    EXPECT_EQ(f.Pterm, 30);
    EXPECT_EQ(f.Sample_Hold, 30);
    // Shows that the typing really changed the film. If the default were already 40, the equality
    // check above would prove nothing.
    EXPECT_NE(f.Ramp1_Power, before.Ramp1_Power);
}

TEST_F(FilmPages, PrePostPowerAndTimeRows) {
    openFilm(6);
    const Get ramp1 = [](const FilmRecord& f) { return f.Ramp1_Power; };
    const Get idle = [](const FilmRecord& f) { return f.Idle_Power; };
    const Get soak = [](const FilmRecord& f) { return f.Soak1_Time; };
    const Get feedRamp = [](const FilmRecord& f) { return f.Feed_Ramp; };
    const QString power = QStringLiteral("Valid Power values are 0 to 100");
    // The old values differ from what the refused entries type, so a cell that kept the refused
    // text would be noticed. Feed_Ramp of 10 is the 0:00:10 that the refused times fall back to.
    FilmRecord before;
    before.Material_Index = 1;
    before.Ramp1_Power = 25;
    before.Idle_Power = 12.5;
    before.Soak1_Time = 45;
    before.Feed_Ramp = 10;
    struct Row {
        EntryCase c;
        Get get;
    };
    // Powers keep their decimals and the typed text, while times are rounded to whole seconds and
    // rewritten, so 12.6 shows 0:00:13. Letters alone read as 0, but with a colon the text counts
    // as a time and must be readable as one, so "ab:cd" is refused.
    const Row rows[] = {
        {{"power at its end", 0, "100", 100, "", "100"}, ramp1},
        {{"power past its end", 0, "100.1", std::nullopt, power, "25"}, ramp1},
        {{"negative power", 0, "-1", std::nullopt, power, "25"}, ramp1},
        {{"power without a number", 21, "abc", 0, "", "0"}, idle},
        {{"power keeps its decimals", 21, "33.33", 33.33, "", "33.33"}, idle},
        {{"refused power shows the old value plain", 21, "101", std::nullopt, power, "12.5"}, idle},
        {{"seconds rounded", 2, "12.6", 13, "", "0:00:13"}, soak},
        {{"letters are 0 s", 2, "abc", 0, "", "0:00:00"}, soak},
        {{"last time", 2, "1:39:59", 5999, "", "1:39:59"}, soak},
        {{"unreadable time", 13, "ab:cd", std::nullopt, kTimeMessage, "0:00:10"}, feedRamp},
        {{"negative time", 13, "-5", std::nullopt, kTimeMessage, "0:00:10"}, feedRamp},
    };
    for (const Row& r : rows) run(film->grdA3, r.c, r.get, before);
}

// A stored time the page would not take typed (from the instrument or a file) shows as it is and
// stays: leaving the grid on it refuses, changes and reports nothing; the same time typed is
// refused.
TEST_F(FilmPages, AStoredTimeOutsideTheRangeShowsAndStaysWhenTheGridIsLeft) {
    FilmList[8].Ramp1_Time = 7200;
    openFilm(8);
    ParamGrid* a3 = film->grdA3;
    EXPECT_EQ(a3->cellText(1, 0), QStringLiteral("2:00:00"));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    a3->setCurrentCell(1, 1);
    // Nothing was typed, so the commit has nothing to check and succeeds, even though the stored
    // 7200 is above the limit of 5999.
    EXPECT_TRUE(a3->commitCurrent());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(a3->cellText(1, 0), QStringLiteral("2:00:00"));
    EXPECT_EQ(FilmList[8].Ramp1_Time, 7200);
    EXPECT_FALSE(TypeInto(a3, 1, "2:00:00"));
    DropCellEditor(a3);
    // Exactly one box, from the typed entry. Loading the film and leaving the cell have added
    // none.
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, kTimeMessage);
    EXPECT_EQ(FilmList[8].Ramp1_Time, 7200);
}

TEST_F(FilmPages, AnUnfilledFilmShowsZerosHaltAndZeroPositions) {
    openFilm(9);
    ParamGrid* a3 = film->grdA3;
    ParamGrid* a5 = film->grdA5;
    // The power rows show zero with one decimal and the time rows as a full time. Together the two
    // lists cover the eleven visible rows of this page.
    for (int r : {0, 3, 12, 21}) EXPECT_EQ(a3->cellText(r, 0), QStringLiteral("0.0")) << r;
    for (int r : {1, 2, 4, 5, 13, 14, 22}) EXPECT_EQ(a3->cellText(r, 0), QStringLiteral("0:00:00")) << r;
    EXPECT_EQ(a5->dataRows(), 16);
    // Each sensor takes four rows in a fixed order: action, position, backup sensor, backup
    // position. Sensor s, counted from 0, therefore starts at row 4 * s.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(a5->cellText(4 * s, 0), QStringLiteral("Halt"));
        // These members count from 1 once picked, so an unfilled 0 stands for no item and shows as
        // the plain number.
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(a5->cellText(4 * s + k, 0), QStringLiteral("0"));
    }
    EXPECT_EQ(a5->caption(0), QStringLiteral("Sensor1 Fail"));
    EXPECT_EQ(a5->caption(13), QStringLiteral(" Position"));
    EXPECT_EQ(a5->caption(14), QStringLiteral(" Backup Snsr"));
    EXPECT_EQ(a5->caption(15), QStringLiteral(" Backup Pos."));
    EXPECT_EQ(ListOf(a5, 1), NumberItems(16));
    EXPECT_EQ(ListOf(a5, 2), NumberItems(4));
    EXPECT_EQ(ListOf(a5, 3), NumberItems(16));
}

TEST_F(FilmPages, SensorListsStoreTheActionCodeOrThePickedNumber) {
    FilmList[10].Sens2_Fail = 9;  // no such action: the cell shows the code
    openFilm(10);
    ParamGrid* a5 = film->grdA5;
    EXPECT_EQ(ListOf(a5, 8),
              (QStringList{"Halt", "HaltLast", "Time Pwr", "NextXtal", "Switch", "Backup"}));
    // The action list stores the position picked, so item 3 stores 3. The number lists store one
    // more than the position: item 11 stores 12 and item 0 stores 1. Row 14 is 4 * 3 + 2, the
    // backup of sensor 4.
    PickIn(a5, 8, 3);
    EXPECT_EQ(FilmList[10].Sens3_Fail, 3);
    EXPECT_EQ(a5->cellText(8, 0), QStringLiteral("NextXtal"));
    PickIn(a5, 1, 11);
    EXPECT_EQ(FilmList[10].Sens1_Pos, 12);
    PickIn(a5, 14, 3);
    EXPECT_EQ(FilmList[10].Sens4_Back, 4);
    PickIn(a5, 11, 0);
    EXPECT_EQ(FilmList[10].Sens3_BkPos, 1);
    EXPECT_EQ(FilmList[10].Sens2_Fail, 9);
    // Shown again, the picks read back as they were stored.
    film->SetFilmNum(11);
    // Going to another film and back makes the page load from the record, so the texts below come
    // from the stored numbers and not from the picks.
    film->SetFilmNum(10);
    EXPECT_EQ(a5->cellText(8, 0), QStringLiteral("NextXtal"));
    EXPECT_EQ(a5->cellText(1, 0), QStringLiteral("12"));
    EXPECT_EQ(a5->cellText(14, 0), QStringLiteral("4"));
    EXPECT_EQ(a5->cellText(4, 0), QStringLiteral("9"));  // the unknown code, not film 11's text
    // A list closed without a pick stores nothing.
    a5->startEdit(0, 0);
    DropCellEditor(a5);
    // The list was opened on the unfilled action 0, so any other value here would mean that
    // closing the list had stored something.
    EXPECT_EQ(FilmList[10].Sens1_Fail, 0);
}

TEST_F(FilmPages, ToolTipsFollowTheRowsAndTheHeaderLeavesThemStanding) {
    openFilm(1);
    struct Tip {
        ParamGrid* grid;
        int row;
        const char* tip;
    };
    const Tip tips[] = {
        {film->grdFilm, 7, "Single positive frequency (25-9999 Hz) that triggers error. Zero disables"},
        {film->grdFilm, 17, "Hold for this time in time-based sampling."},
        {film->grdA3, 13, "Time to ramp to Feed Power."},
        {film->grdA3, 22, "Time to ramp to Idle Power."},
        {film->grdA5, 12, "Action taken when this crystal fails."},
        {film->grdA5, 15, "Crystal indexer position for backup sensor."},
    };
    // Row -1 stands for the header. Moving onto it must neither clear nor replace the tip of the
    // row left before, so the same text is expected twice.
    for (const Tip& t : tips) {
        t.grid->cellOver(t.row, 0);
        EXPECT_EQ(t.grid->currentToolTip(), QString::fromLatin1(t.tip));
        t.grid->cellOver(-1, 0);
        EXPECT_EQ(t.grid->currentToolTip(), QString::fromLatin1(t.tip));
    }
    EXPECT_EQ(film->grdFilm->header(0), QStringLiteral("Value"));
}
