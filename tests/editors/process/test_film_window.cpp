// The film editor window offscreen: the shown film and its labels, renaming by typing into the
// film list, the material list, Cancel, Escape and the close box, and the transfers against the
// simulated instrument on 127.0.0.1 (command order, error boxes, the progress window, the
// instrument's state after a download, and close requests that wait for a running transfer).
#include "FilmEditorFixture.h"

#include "editors/process/FilmTransfer.h"
#include "link/CmdFilm.h"
#include "monitor/frmSplash.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace editor_test;

namespace {

// Every film away from the defaults, in memory.
void FillFilms() {
    // Film numbers start at 1, so the entry at index 0 is left as it is.
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord& f = FilmList[static_cast<size_t>(n)];
        f.Name = QStringLiteral("Layer film %1").arg(n);
        f.Pterm = n;
        // Fractions of exactly one half, so the value survives being sent in tenths: film 10 gets
        // 3.5, which travels as 35.
        f.Iterm = 0.5 + n % 7;
        f.Material_Index = static_cast<int16_t>(n % 100 + 1);
        f.Pocket = static_cast<int16_t>(n % 16);
        f.Tooling = static_cast<int16_t>(100 + n);
        // Odd films get the disabling 0 and even films a value inside 25 to 9999, such as 32 for
        // film 2, so both kinds take part in a transfer.
        f.Stability_Single = static_cast<int16_t>(n % 2 ? 0 : 30 + n);
        f.Ramp1_Power = n % 100;
        f.Soak1_Time = n * 10;
        f.Shutter_Delay = n;
        f.Control_Error = static_cast<int16_t>(n % 3);
        f.Sampling = static_cast<int16_t>(n % 3);
        f.Sample_Time = static_cast<int16_t>(n + 1);
        f.Control_Delay = static_cast<int16_t>(n + 2);
        f.Sens1_Fail = static_cast<int16_t>(n % 6);
        // Sensor positions count from 1 to 16, unlike Pocket above, which runs from 0 to 15.
        f.Sens1_Pos = static_cast<int16_t>(n % 16 + 1);
        f.Sens1_Back = 2;
        f.Sens3_Back = 4;
        f.Sens4_BkPos = 16;
    }
}

// The "A1 n?" queries of a log, by film number, in order.
QList<int> NameQueries(const QStringList& log) {
    // From "A1 12?" the first three characters and the question mark are dropped, which leaves 12.
    // Commands that write a name also begin with A1 and are kept out by the test for the question
    // mark.
    QList<int> films;
    for (const QString& c : log)
        if (c.startsWith(QLatin1String("A1 ")) && c.endsWith(QLatin1Char('?'))) films << c.mid(3).chopped(1).toInt();
    return films;
}

// Both ends are included; a start above the end gives an empty list.
QList<int> Range(int from, int to) {
    QList<int> r;
    for (int i = from; i <= to; ++i) r << i;
    return r;
}

// Adds a progress window and a second box recorder to the base fixture. Boxes land in
// dialogs.boxes until watchBoxes takes over the responder, and in boxes from then on, so a test
// must check the list that belongs to the responder it uses.
class FilmWindow : public FilmEditorTest {
protected:
    void SetUp() override {
        FilmEditorTest::SetUp();
        RegisterProgressWindow(&splash);
    }
    void TearDown() override {
        // The installed responder points at this fixture, so it is taken out before anything it
        // uses is torn down. The progress window is likewise unregistered before it is unloaded.
        SetMsgBoxResponder(previous);
        RegisterProgressWindow(nullptr);
        splash.unload();
        FilmEditorTest::TearDown();
    }
    // Answers the boxes from the queue, noting whether the progress window was up meanwhile.
    void watchBoxes(QList<int> answers, std::function<void()> during = {}) {
        // The lambda works through its own copy of the answers and so must be mutable. When they
        // run out it answers OK. The call is recorded before during runs, and during runs before
        // the answer is given, so it acts while the transfer is still waiting on the box.
        previous = SetMsgBoxResponder([this, answers, during](const MsgBoxCall& call) mutable {
            boxes << call;
            // The form is null while the progress window is not loaded, hence the test before
            // asking whether it is visible.
            splashUp << (splash.form() && splash.form()->isVisible());
            if (during) during();
            return answers.isEmpty() ? vbOK : answers.takeFirst();
        });
    }
    SplashWindow splash;
    QList<MsgBoxCall> boxes;
    QList<bool> splashUp;
    MsgBoxResponder previous;
};

}  // namespace

TEST_F(FilmWindow, OpensOnTheCurrentFilmOrOnFilmOne) {
    struct Case {
        int current;
        int shown;
    };
    // 1 and 50 are the ends of the valid numbers: 0, 51 and -3 fall back to film 1, while 50 is
    // still taken as it is.
    for (const Case c : {Case{7, 7}, Case{0, 1}, Case{51, 1}, Case{-3, 1}, Case{50, 50}}) {
        SCOPED_TRACE(c.current);
        frmFilm& f = openFilm(c.current);
        EXPECT_EQ(f.GetFilmNum(), c.shown);
        EXPECT_EQ(f.lblNumber->text(), QStringLiteral("Film %1:").arg(c.shown));
        EXPECT_EQ(f.optSelect[1]->text(), QStringLiteral("Film %1").arg(c.shown));
        EXPECT_TRUE(f.optSelect[1]->isChecked());
        EXPECT_EQ(f.cboFilms->currentIndex(), c.shown - 1);
        EXPECT_EQ(f.cboFilms->count(), 50);
        EXPECT_EQ(f.cboMaterials->count(), 100);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Film Edit"));
        EXPECT_EQ(f.property("HelpContextID").toInt(), 250);
        EXPECT_FALSE(f.cmdUpLoad->isEnabled());  // off line
        EXPECT_FALSE(f.cmdDnLoad->isEnabled());
        // isVisibleTo asks whether the button itself is hidden, independent of whether the window
        // is on screen.
        EXPECT_FALSE(f.cmdCancel->isVisibleTo(&f));
    }
}

TEST_F(FilmWindow, TypingANameAndOpeningTheListRenamesOnlyTheShownFilm) {
    FillFilms();
    frmFilm& f = openFilm(4);
    const QString other = FilmList[9].Name.str();
    f.cboFilms->lineEdit()->setText(QStringLiteral("  Layer film 9 "));
    // setText does not emit textEdited, so the signal is sent by hand to make the change count as
    // typing.
    emit f.cboFilms->lineEdit()->textEdited(f.cboFilms->lineEdit()->text());
    f.cboFilms_DropDown();
    // The blanks around the name are dropped and it is then padded to 16 characters, here 12
    // letters and blanks plus 4 more. The result equals the list text of film 9, the case in which
    // a combo box could jump to that entry.
    EXPECT_EQ(FilmList[4].Name.str(), QStringLiteral("Layer film 9    "));
    EXPECT_EQ(FilmList[9].Name.str(), other);
    EXPECT_EQ(f.cboFilms->itemText(3), QStringLiteral("Layer film 9    "));
    EXPECT_EQ(f.cboFilms->itemText(8), other);
    EXPECT_EQ(f.GetFilmNum(), 4);  // typing never moves to another film

    // Cleared and left: a blank name.
    f.cboFilms->lineEdit()->clear();
    emit f.cboFilms->lineEdit()->textEdited(QString());
    f.cboFilms_LostFocus();
    EXPECT_EQ(FilmList[4].Name.str(), QString(16, QLatin1Char(' ')));
    // A long name is cut to 16 characters; with nothing typed, opening the list changes nothing.
    f.cboFilms->lineEdit()->setText(QStringLiteral("A name of twenty chars"));
    emit f.cboFilms->lineEdit()->textEdited(f.cboFilms->lineEdit()->text());
    f.cboFilms_LostFocus();
    // "A name of twenty" is exactly 16 characters, so nothing is padded here.
    EXPECT_EQ(FilmList[4].Name.str(), QStringLiteral("A name of twenty"));
    f.cboFilms_DropDown();
    EXPECT_EQ(FilmList[4].Name.str(), QStringLiteral("A name of twenty"));
}

TEST_F(FilmWindow, TypedNamesAreLimitedToWhatTheInstrumentCanCarry) {
    frmFilm& f = openFilm(2);
    QLineEdit* edit = f.cboFilms->lineEdit();
    edit->clear();
    f.cboFilms->setFocus();
    // Key clicks pass through the edit's input check one at a time, so the refused character is
    // dropped and the ones after it still arrive.
    QTest::keyClicks(edit, QStringLiteral("Ti!O2"));
    EXPECT_EQ(edit->text(), QStringLiteral("TiO2"));  // the "!" never gets in
    // A pasted text the keyboard rule did not see is refused when it would be stored.
    edit->setText(QStringLiteral("Gr\u00fcn"));
    emit edit->textEdited(edit->text());
    f.cboFilms_DropDown();
    // The refused text leaves the old name standing, which is the default "Film 2" padded to 16
    // characters.
    EXPECT_EQ(FilmList[2].Name.str(), QStringLiteral("Film 2          "));
    // The refused text is still in the edit and would otherwise stand in front of the next typing.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("TiN ~#"));
    f.cboFilms_LostFocus();
    EXPECT_EQ(FilmList[2].Name.trimmed(), QStringLiteral("TiN ~#"));
}

TEST_F(FilmWindow, TheMaterialListStoresTheFilmsMaterial) {
    // 0 and 101 lie just outside the 100 materials on either side; both must end up as material 1.
    FilmList[3].Material_Index = 0;
    FilmList[4].Material_Index = 101;
    FilmList[5].Material_Index = 0;
    frmFilm& f = openFilm(3);
    EXPECT_EQ(FilmList[3].Material_Index, 1);  // shown as material 1, and held as 1
    EXPECT_EQ(f.lblMaterial->text(), QStringLiteral("Material 1:"));
    // List positions count from 0 and materials from 1, so position 4 stores 5.
    f.cboMaterials->setCurrentIndex(4);
    EXPECT_EQ(FilmList[3].Material_Index, 5);
    EXPECT_EQ(f.lblMaterial->text(), QStringLiteral("Material 5:"));
    f.cboFilms->setCurrentIndex(3);  // film 4, material 101
    EXPECT_EQ(FilmList[4].Material_Index, 1);
    EXPECT_EQ(f.lblNumber->text(), QStringLiteral("Film 4:"));
    // Film 5 finds material 1 already selected: it still holds the material it shows.
    f.cboFilms->setCurrentIndex(4);
    // Setting a combo box to the position it already has emits no change signal, so the correction
    // from 0 to 1 cannot depend on that signal.
    EXPECT_EQ(FilmList[5].Material_Index, 1);
    EXPECT_EQ(f.cboMaterials->currentIndex(), 0);
}

TEST_F(FilmWindow, CancelEscapeAndTheCloseBox) {
    FillFilms();
    // A full copy of the table, put back at the start of each round because the OK and close box
    // rounds leave their edits behind.
    const FilmTable opened = FilmList;
    struct Case {
        const char* how;
        bool kept;
    };
    for (const Case c : {Case{"Cancel", false}, Case{"Escape", false}, Case{"OK", true}, Case{"close box", true}}) {
        SCOPED_TRACE(c.how);
        FilmList = opened;
        frmFilm& f = openFilm(6);
        ASSERT_TRUE(TypeInto(f.grdFilm, 0, "77"));
        // Edits on two films, 6 and 10, show that Cancel and Escape restore more than the film on
        // display, and that OK and the close box keep more than that one.
        f.cboFilms->setCurrentIndex(9);
        ASSERT_TRUE(TypeInto(f.grdA3, 0, "55"));
        const QString how = QString::fromLatin1(c.how);
        if (how == QLatin1String("Cancel")) {
            f.cmdCancel_Click();
        } else if (how == QLatin1String("Escape")) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&f, &esc);
        } else if (how == QLatin1String("OK")) {
            f.cmdOK_Click();
        } else {
            f.close();
        }
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(FilmList[6].Pterm, c.kept ? 77 : 6);
        EXPECT_EQ(FilmList[10].Ramp1_Power, c.kept ? 55 : 10);
    }
}

TEST_F(FilmWindow, AllFilmsUploadSendsOneBatchAndCancelRestoresAllFilms) {
    Simulator& s = serve();
    // A reference to the simulator's own parameters, so the names and values set here are what it
    // answers with.
    SimParamSet& set = SimParamsOf(s);
    for (int n = 1; n <= NUM_FILMS; ++n) set.films[static_cast<size_t>(n)].name = QStringLiteral("Sim %1").arg(n);
    set.films[7].v[2][1] = 321;  // P term of film 7
    FillFilms();
    const FilmTable opened = FilmList;
    frmFilm& f = openFilm(7);
    EXPECT_TRUE(f.cmdUpLoad->isEnabled());
    f.optSelect[0]->setChecked(true);
    watchBoxes({});
    // The click returns only when the transfer is over, so the log can be read right away.
    f.cmdUpLoad_Click();
    const QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    // Five queries for each of the 50 films plus the two brackets make 252 commands.
    EXPECT_EQ(log.size(), 2 + 50 * 5);
    EXPECT_EQ(NameQueries(log), Range(1, 50));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(splash.form(), nullptr);  // unloaded
    EXPECT_EQ(FilmList[7].Pterm, 321);
    EXPECT_EQ(f.grdFilm->cellText(0, 0), QStringLiteral("321"));
    // Only the shown film's entry shows its uploaded name.
    EXPECT_EQ(f.cboFilms->itemText(6), QStringLiteral("Sim 7           "));
    // Film 8 has been uploaded too, but its list entry still shows the name it had when the window
    // opened.
    EXPECT_EQ(f.cboFilms->itemText(7), opened[8].Name.str());
    f.cmdCancel_Click();
    // The upload replaced the films in memory, so Cancel has to bring back the whole table and not
    // just the film on display.
    for (int n = 1; n <= NUM_FILMS; ++n) EXPECT_TRUE(FilmList[static_cast<size_t>(n)] == opened[static_cast<size_t>(n)]) << n;
}

TEST_F(FilmWindow, AllFilmsUploadErrorBoxGoesOnWithOKAndStopsWithCancel) {
    for (const int answer : {int(vbOK), int(vbCancel)}) {
        SCOPED_TRACE(answer);
        Simulator& s = serve();
        // The fault strikes once and only at the name query of film 3, so the films after it
        // succeed if the run goes on.
        s.addFault(SimFault::NoReply, 1, QStringLiteral("A1 3?"));
        watchBoxes({answer});
        // The code of the failed film is returned for both answers: with OK the later films
        // succeed, yet the result stays 1.
        EXPECT_EQ(UploadAllFilms(), 1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Film 3 Upload Error: Timeout"));
        EXPECT_EQ(boxes[0].buttons, vbOKCancel);
        EXPECT_EQ(boxes[0].icon, 0);
        EXPECT_FALSE(splashUp[0]);  // the progress window stepped aside for the box
        const QStringList log = s.commandLog();
        EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
        EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
        // Film 3 is in the log in both cases, because its query was sent and only the reply was
        // missing. The closing XSTOP follows even when the run is cancelled.
        EXPECT_EQ(NameQueries(log), answer == vbOK ? Range(1, 50) : Range(1, 3));
        EXPECT_EQ(splash.form(), nullptr);
        // Emptied for the second round, which again expects a single box and looks at the first
        // entry.
        boxes.clear();
        splashUp.clear();
    }
}

TEST_F(FilmWindow, AllFilmsDownloadErrorBoxKeepsTheProgressWindowUp) {
    Simulator& s = serve();
    // The blank at the end keeps the pattern to film 5, since the commands for film 50 begin with
    // "A2 5" as well.
    s.setStatusFor(QStringLiteral("A2 5 "), 'D', 1);
    watchBoxes({vbOK});
    EXPECT_EQ(DownloadAllFilms(), 5);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Film 5 Download Error: Bad Data"));
    EXPECT_EQ(boxes[0].buttons, vbOKCancel);
    EXPECT_TRUE(splashUp[0]);
    const QStringList log = s.commandLog();
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
    // The name of the last film was sent, so after OK the download went on to the end.
    EXPECT_TRUE(log.contains(QStringLiteral("A1 50 Film 50")));
}

TEST_F(FilmWindow, SingleFilmTransfersSendNoBracketsAndReportWithoutColonOnDownload) {
    Simulator& s = serve();
    s.setStatusFor(QStringLiteral("A1 12 "), 'D');
    // A reply status of D comes back as code 5, Bad Data, and the B used below as code 3, Not
    // Ready. watchBoxes is not called in this test, so the boxes are in dialogs.
    EXPECT_EQ(DownloadFilm(12), 5);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Film 12 Download Error Bad Data"));
    EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
    // The statuses set here carry no count, so they are cleared before the next transfer is tried.
    s.clearFaults();
    s.setStatusFor(QStringLiteral("A3 12?"), 'B');
    EXPECT_EQ(UploadFilm(12), 3);
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("Film 12 Upload Error: Not Ready"));
    EXPECT_EQ(dialogs.boxes[1].buttons, vbOKOnly);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 0);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 0);
    s.clearFaults();
    s.clearLog();
    EXPECT_EQ(UploadFilm(12), 0);
    // One query for each of the five parameter groups and nothing around them. The box count below
    // stays at two, so a good transfer reports nothing.
    EXPECT_EQ(s.commandLog().size(), 5);
    EXPECT_EQ(dialogs.boxes.size(), 2);
}

TEST_F(FilmWindow, AfterAnAllFilmsDownloadTheInstrumentHoldsTheFilmsAsEdited) {
    Simulator& s = serve();
    FillFilms();
    frmFilm& f = openFilm(20);
    // One edit on each of the three pages, so the values checked at the end have come through all
    // three grids.
    ASSERT_TRUE(TypeInto(f.grdFilm, 3, "250"));       // tooling
    ASSERT_TRUE(TypeInto(f.grdA3, 21, "42.5"));       // idle power
    PickIn(f.grdA5, 12, 5);                            // sensor 4: Backup
    f.optSelect[0]->setChecked(true);
    f.cmdDnLoad_Click();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(FilmList[20].Tooling, 250);

    const QString path = workDir.filePath(QStringLiteral("instrument.json"));
    // The comparison uses what was saved and read back, so it covers the simulator's file as well
    // as its memory.
    ASSERT_TRUE(SaveSimParams(SimParamsOf(s), path));
    SimParamSet saved;
    ASSERT_TRUE(LoadSimParams(saved, path));
    for (int n = 1; n <= NUM_FILMS; ++n) {
        SCOPED_TRACE(n);
        const FilmRecord& film = FilmList[static_cast<size_t>(n)];
        const auto& sf = saved.films[static_cast<size_t>(n)];
        EXPECT_EQ(sf.name, film.Name.trimmed());
        // Each pair is a parameter group and the number of its last item.
        const std::pair<int, int> groups[] = {{2, 11}, {3, 11}, {4, 9}, {5, 16}};
        for (const auto& [g, last] : groups)
            for (int i = 1; i <= last; ++i) {
                if (g == 2 && i == 9) continue;
                // A parameter's code is 100 times its group plus its item, so group 3, item 7 is
                // 307. The wire text is compared as a number, which leaves its formatting out of
                // the check.
                const auto wire = FilmParamToWire(film, 100 * g + i);
                ASSERT_TRUE(wire.has_value());
                EXPECT_DOUBLE_EQ(sf.v[static_cast<size_t>(g)][static_cast<size_t>(i)], wire->toDouble()) << g << "," << i;
            }
    }
    EXPECT_EQ(saved.films[20].v[2][6], 250);
    // The power of 42.5 travels in tenths and is held as 425, while the tooling above is held as
    // the whole number typed.
    EXPECT_EQ(saved.films[20].v[3][7], 425);
    EXPECT_EQ(saved.films[20].v[5][13], 5);
}

TEST_F(FilmWindow, CloseRequestsWaitForTheRunningTransfer) {
    struct Case {
        const char* how;
        int result;
        bool kept;
    };
    for (const Case c : {Case{"close box", QDialog::Accepted, true}, Case{"Escape", QDialog::Rejected, false},
                         Case{"OK", QDialog::Accepted, true}}) {
        SCOPED_TRACE(c.how);
        Simulator& s = serve();
        // The single fault at film 2 brings up one box while films are still to come, and that is
        // the moment when the close request is made.
        s.setStatusFor(QStringLiteral("A1 2?"), 'B', 1);
        // Film 1 is already uploaded when the box appears, so its P term of 500 tells afterwards
        // whether the upload was kept or undone.
        SimParamsOf(s).films[1].v[2][1] = 500;
        const FilmTable opened = FilmList;
        frmFilm& f = openFilm(1);
        f.optSelect[0]->setChecked(true);
        bool stillOpen = false;
        const QString how = QString::fromLatin1(c.how);
        // The lambda refers to this round's local variables. It runs inside the upload click
        // below, while they still exist.
        watchBoxes({vbOK}, [&] {
            // Asked while the error box of film 2 is up, in the middle of the loop.
            if (how == QLatin1String("close box")) {
                f.close();
            } else if (how == QLatin1String("Escape")) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&f, &esc);
            } else {
                f.cmdOK->click();
            }
            f.cmdUpLoad_Click();  // a second transfer is refused outright
            // Noted after the close request and the second upload click: the window must stay
            // open, as the running transfer still uses it.
            stillOpen = f.isVisible();
        });
        f.cmdUpLoad_Click();
        // By now the transfer has ended and the waiting close request has been carried out. One
        // XSTART shows that the second upload never began, and the result shows which way of
        // closing was remembered.
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), c.result);
        EXPECT_EQ(FilmList[1].Pterm, c.kept ? 500 : opened[1].Pterm);
        boxes.clear();
        splashUp.clear();
        // Put back before the next round, so that watchBoxes saves the fixture's own responder and
        // not a lambda whose variables are gone.
        SetMsgBoxResponder(previous);
    }
}

// Every error box names its cause, the text of the code the film read or write returned, also
// where the link's last exchange went well: a good frame without data, or a value that cannot be
// sent and so was never sent.
TEST_F(FilmWindow, TransferErrorBoxesNameTheCauseOfTheReturnedCode) {
    struct Case {
        const char* name;
        // The preparation and the transfer are stored as functions because they may run only after
        // the tables are reset and the simulator is up.
        std::function<void(Simulator&)> arrange;
        std::function<int16_t()> run;
        int answer;
        const char* box;
        const char* neverSent;  // a command prefix the instrument must not have received
    };
    // A value its field cannot carry is refused before anything is sent.
    static const char kRefusedIterm3[] =
        "Download stopped: nothing was written to the instrument.\r\n"
        "These values cannot be sent:\r\nFilms, Film 3: Iterm = 1000000000 (does not fit its field: tenths in 16 bits, "
        "-3276.8 to 3276.7)";
    static const char kRefusedIterm2[] =
        "Download stopped: nothing was written to the instrument.\r\n"
        "These values cannot be sent:\r\nFilms, Film 2: Iterm = 1000000000 (does not fit its field: tenths in 16 bits, "
        "-3276.8 to 3276.7)";
    const Case cases[] = {
        {"shown film, a good frame without data", [](Simulator& s) { s.setEmptyReplyEvery(1); },
         [] { return UploadFilm(3); }, vbOK, "Film 3 Upload Error: Bad Data", nullptr},
        {"shown film, a value that cannot be sent", [](Simulator&) { FilmList[3].Iterm = 1e9; },
         [] { return DownloadFilm(3); }, vbOK, kRefusedIterm3, "A1 3 "},
        {"all films, a good frame without data", [](Simulator& s) { s.setEmptyReplyEvery(1); },
         [] { return UploadAllFilms(); }, vbCancel, "Film 1 Upload Error: Bad Data", nullptr},
        {"all films, a value that cannot be sent", [](Simulator&) { FilmList[2].Iterm = 1e9; },
         [] { return DownloadAllFilms(); }, vbOK, kRefusedIterm2, "XSTART"},
        {"shown film, a silent instrument", [](Simulator& s) { s.addFault(SimFault::NoReply, 1, QStringLiteral("A1 4")); },
         [] { return DownloadFilm(4); }, vbOK, "Film 4 Download Error Timeout", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the value of 1e9 that an earlier case put into a film. It must come before
        // arrange, which would otherwise lose its own change.
        ResetTables();
        Simulator& s = serve();
        c.arrange(s);
        boxes.clear();
        watchBoxes({c.answer});
        EXPECT_NE(c.run(), 0);
        ASSERT_EQ(boxes.size(), 1) << boxes.size();
        EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.box));
        // For a single film the prefix is its name command, and for all films the opening XSTART.
        // Finding neither in the log shows that the refusal came before the transfer began. Cases
        // with a null prefix skip this check.
        if (c.neverSent) {
            for (const QString& command : s.commandLog())
                EXPECT_FALSE(command.startsWith(QLatin1String(c.neverSent))) << command.toStdString();
        }
        SetMsgBoxResponder(previous);
    }
}

// A caption that carries a number is read out as it is shown, and the widest numbers fit.
TEST_F(FilmWindow, NumberedCaptionsAreReadAsTheyAreShown) {
    FilmList[7].Material_Index = 2;
    FilmList[50].Material_Index = 100;
    frmFilm& f = openFilm(7);
    // Both lambdas read the widgets on each call, so they can be compared again after every change
    // of film or material.
    auto captions = [&] {
        return QStringList{f.lblNumber->text(), f.optSelect[1]->text(), f.lblMaterial->text()};
    };
    auto spoken = [&] {
        return QStringList{f.lblNumber->accessibleName(), f.optSelect[1]->accessibleName(),
                           f.lblMaterial->accessibleName()};
    };
    EXPECT_EQ(captions(), (QStringList{"Film 7:", "Film 7", "Material 2:"}));
    EXPECT_EQ(spoken(), captions());
    // Film 50 holds material 100, which gives all three captions their longest numbers at once.
    f.cboFilms->setCurrentIndex(49);
    EXPECT_EQ(captions(), (QStringList{"Film 50:", "Film 50", "Material 100:"}));
    EXPECT_EQ(spoken(), captions());
    // Only the material changes here, so its spoken name has to follow without a change of film.
    f.cboMaterials->setCurrentIndex(11);
    EXPECT_EQ(f.lblMaterial->text(), QStringLiteral("Material 12:"));
    EXPECT_EQ(f.lblMaterial->accessibleName(), f.lblMaterial->text());
    EXPECT_EQ(f.optSelect[0]->accessibleName(), f.optSelect[0]->text());
    // Back to the three-digit material before measuring; with 12 the width check would test a
    // shorter caption.
    f.cboMaterials->setCurrentIndex(99);
    for (QWidget* w : {static_cast<QWidget*>(f.lblNumber), static_cast<QWidget*>(f.lblMaterial),
                       static_cast<QWidget*>(f.optSelect[1])})
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
    // Taken last, so the picture shows film 50 with the widest captions.
    Screenshot(&f, QStringLiteral("film_editor_film50.png"));
}
