// The logic editor's transfers against the simulated instrument on 127.0.0.1: the exact command
// order, the instrument's check of a statement, the messages in their order, the restore of the
// instrument's statements after a failed download and of the form's data after a failed upload.
#include "LogicEditorFixture.h"

#include "common/Artefacts.h"
#include "editors/process/RegisterEditors.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

namespace {

using logic_test::Statement;

// Lists the reads in the order the transfer sends them, GA then GB for one pair before the next
// pair. IoReads(8) therefore gives 16 commands, from GA1 to GB8.
QStringList IoReads(int pairs) {
    QStringList l;
    for (int n = 1; n <= pairs; ++n)
        l << QStringLiteral("GA%1? 1 2 3 4 5").arg(n) << QStringLiteral("GB%1? 1 2 3 4 5 6 7").arg(n);
    return l;
}

// A full read asks for six fields, while Check below asks for field 4 alone. Both begin with the
// same "I7?", so tests that must tell them apart compare the whole string.
QString Read(int n) { return QStringLiteral("I%1? 1 2 3 4 5 6").arg(n); }
QString Check(int n) { return QStringLiteral("I%1? 4").arg(n); }

// The name is padded to 16 characters because the simulator's statements are compared field by
// field with padding included. The defined flag is 0 just when there are no terms and the action
// is 0, so {101} with action 2 gives 1. The same flag is the "6," field of a write command.
SimParamSet::Statement SimStatement(const QString& name, std::vector<long long> terms, long long then) {
    SimParamSet::Statement s;
    s.name = name.leftJustified(16, QLatin1Char(' '));
    s.ifTerms = std::move(terms);
    s.then = then;
    s.defined = s.ifTerms.empty() && then == 0 ? 0 : 1;
    return s;
}

// Fixture in which the instrument and the program's tables start out different, so a value found
// after a transfer shows which side it came from: a name such as Old7 or SimIn3 can come only from
// the instrument.
class LogicTransfer : public logic_test::LogicTest {
protected:
    // Two channels (8 input/relay pairs), a few statements and named inputs and relays in the
    // instrument that differ from the program's tables.
    Simulator& serveWithStatements() {
        Simulator& s = serve(2, false);
        SimParamSet& p = SimParamsOf(s);
        // Slots 3, 7 and 12 are the defined ones. The restore tests rely on this: they expect
        // these three to be written back with their contents and the other 29 as empty statements.
        p.logic[3] = SimStatement(QStringLiteral("Old3"), {101}, 2);
        p.logic[7] = SimStatement(QStringLiteral("Old7"), {201, 4, 202}, 3);
        p.logic[12] = SimStatement(QStringLiteral("Old12"), {1425, 8, 401}, 501);
        // Index 0 is left alone, since inputs and relays are numbered from 1. The names are padded
        // to 16 characters, which is why later checks trim them before comparing.
        for (int n = 1; n <= 8; ++n) {
            p.inputs[static_cast<size_t>(n)].name = QStringLiteral("SimIn%1").arg(n).leftJustified(16);
            p.relays[static_cast<size_t>(n)].name = QStringLiteral("SimRelay%1").arg(n).leftJustified(16);
        }
        return s;
    }

    // The commands of the log after the last occurrence of `command`.
    QStringList after(const QString& command) const {
        // If the command is not in the log, lastIndexOf gives -1 and the whole log is returned. A
        // caller should therefore check the size of the result before relying on it.
        const QStringList log = sim->commandLog();
        return log.mid(log.lastIndexOf(command) + 1);
    }

    // Statements 1 to 4 valid, statement 5 as given, in the program's tables.
    static void fiveStatements(const LogicRecord& fifth) {
        // Writes to the program's shared table, so the tests call it before openLogic; the form
        // then opens with these statements in its working copy. Slots 6 and up keep what they
        // held.
        LogicList[1] = Statement(QStringLiteral("One"), {101}, 1);
        LogicList[2] = Statement(QStringLiteral("Two"), {102, 3, 5, 203}, 201);
        // Codes 6 and 7 are the opening and closing parenthesis, so this condition is balanced and
        // passes the instrument's check. An unclosed 6, as in the terms {6, 101}, is refused.
        LogicList[3] = Statement(QStringLiteral("Three"), {6, 103, 4, 104, 7}, 501);
        LogicList[4] = Statement(QStringLiteral("Four"), {1460}, 801);
        LogicList[5] = fifth;
    }
};

TEST_F(LogicTransfer, ASingleDownloadSendsItsStatementsCommandsWhateverIsPickedMeanwhile) {
    serveWithStatements();
    frmLogic& f = openLogic();
    EXPECT_TRUE(f.cmdDnLoad[0]->isEnabled());
    // The list counts from 0 and the statements from 1, so row 6 is statement 7. Row 8, picked
    // further down, is statement 9.
    f.cboNames_Click(6);
    // The edits build the terms one by one: Inputs row 0 gives 101, cmdOp[0] gives 3, cmdOp[2]
    // gives 5 and Relays row 1 gives 202. Alarms row 0 then sets the action to 501. Button n of
    // cmdOp adds code n + 3.
    addItem(f, QStringLiteral("Inputs"), 0);
    f.cmdOp[0]->click();
    f.cmdOp[2]->click();
    addItem(f, QStringLiteral("Relays"), 1);
    pickAction(f, QStringLiteral("Alarms"), 0);
    typeName(f, QStringLiteral("Pump Down"));
    ASSERT_TRUE(f.DataChanged);

    // The user picks statement 9 and tries to leave while the write waits for its reply.
    bool picked = false, namesEnabled = true, editEnabled = true, closeRefused = false;
    // A marker value that neither accept nor reject would leave in place. If it is still there
    // after close(), the dialog was not ended behind the scenes.
    f.setResult(42);
    QObject::connect(sim.get(), &Simulator::commandReceived, &f, [&](const QString& c) {
        // The trailing "1," selects the write and not the queries, which start with "I7?". The
        // flag limits the handler to one run.
        if (!c.startsWith(QLatin1String("I7 1,")) || picked) return;
        picked = true;
        namesEnabled = f.cboNames->isEnabled();
        editEnabled = f.cmdAdd->isEnabled() || f.lstIfSelect->isEnabled() || f.cmdClear[1]->isEnabled();
        // The handlers are called directly because click() does nothing on a disabled button. This
        // way the test reaches their own refusal to act during a transfer, not just the locked
        // controls.
        f.cboNames_Click(8);
        f.cmdCancel_Click();
        f.cmdSave_Click();
        f.cmdDnLoad_Click(1);
        closeRefused = !f.close() && f.result() == 42;
    });
    f.cmdDnLoad[0]->click();

    EXPECT_TRUE(picked);
    EXPECT_FALSE(namesEnabled);
    EXPECT_FALSE(editEnabled);
    EXPECT_TRUE(closeRefused);
    // The order is save, write, check, read back. The old statement and the 16 input and relay
    // reads come first, so that there is something to restore before anything is written. With
    // XSTART and XSTOP this makes 38 commands.
    QStringList expected{QStringLiteral("XSTART"), Read(7)};
    expected << IoReads(8) << QStringLiteral("I7 1,Pump_Down        2,101:3:5:202 3,501 6,1") << Check(7) << Read(7)
             << IoReads(8) << QStringLiteral("XSTOP");
    // Exact equality also shows that the save, cancel and second download tried during the write
    // sent nothing to the instrument.
    EXPECT_EQ(sim->commandLog(), expected);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(f.DataChanged);
    // The pick made during the write took effect, yet the transfer stayed with statement 7. The
    // download must hold on to the number it started with and not ask the list again.
    EXPECT_EQ(f.GetStatementNumber(), 9);
    EXPECT_TRUE(f.cboNames->isEnabled());
    EXPECT_TRUE(f.cmdSave->isEnabled());
    EXPECT_TRUE(f.cmdDnLoad[1]->isEnabled());

    // The instrument's saved state holds statement 7 as edited.
    const QString file = workDir.filePath(QStringLiteral("sim.json"));
    ASSERT_TRUE(SaveSimParams(SimParamsOf(*sim), file));
    SimParamSet saved;
    ASSERT_TRUE(LoadSimParams(saved, file));
    // The space typed in "Pump Down" has become an underscore, both in the command and in the
    // stored name.
    EXPECT_EQ(saved.logic[7], SimStatement(QStringLiteral("Pump_Down"), {101, 3, 5, 202}, 501));
    // The working copy holds the statement as read back, and the inputs and relays the instrument has.
    EXPECT_EQ(f.working.statements[7], Statement(QStringLiteral("Pump_Down"), {101, 3, 5, 202}, 501));
    EXPECT_EQ(f.working.inputs[8].Name.trimmed(), QStringLiteral("SimIn8"));
    EXPECT_EQ(f.working.relays[1].Name.trimmed(), QStringLiteral("SimRelay1"));
}

TEST_F(LogicTransfer, DnLoadAllStopsAtARefusedConditionAndWritesTheSavedStatementsBack) {
    struct Case {
        const char* what;
        LogicRecord fifth;
        bool checked;  // refused by the check query, not by the write
    };
    // The terms 101:3 end on the AND code with nothing after it. The instrument accepts the write
    // itself and reports the fault in answer to "I5? 4", which is why that query is expected in
    // the log before the restore begins.
    const Case cases[] = {
        {"the check refuses the condition", Statement(QStringLiteral("Five"), {101, 3}, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveWithStatements();
        // A copy taken before the download, because statements 1 to 4 really are overwritten in
        // the instrument before statement 5 is refused.
        const auto before = SimParamsOf(*sim).logic;
        fiveStatements(c.fifth);
        dialogs.boxes.clear();
        frmLogic& f = openLogic();
        int peak = -1;
        // The highest value is caught through the signal because the click returns when the
        // transfer is over and the bar is already hidden.
        QObject::connect(f.prgStatus, &QProgressBar::valueChanged, &f, [&](int v) { peak = std::max(peak, v); });
        f.cmdDnLoad[1]->click();

        EXPECT_EQ(dialogs.boxTexts(),
                  (QStringList{"Statement 5: Error in IF condition.", "Error in logic: Statement 5",
                               "Logic statement 5 download error.\r\nRestoring original KDX-740 data."}));
        for (const MsgBoxCall& b : dialogs.boxes) {
            EXPECT_EQ(b.buttons, vbOKOnly);
            EXPECT_EQ(b.icon, 0);
            EXPECT_EQ(b.title, QStringLiteral("KDX740 Comm"));  // the application's title
        }
        const QStringList log = sim->commandLog();
        QStringList expected{QStringLiteral("XSTART")};
        // All 32 statements are saved before the first write, although the download stops at the
        // fifth. With XSTART and the 16 input and relay reads, 49 commands precede the write of
        // statement 1.
        for (int n = 1; n <= 32; ++n) expected << Read(n);
        expected << IoReads(8);
        for (int n = 1; n <= 4; ++n) {
            // The size of the expected list is the index of the next log entry, so this guards
            // log.at() against a log that ends early. The write is copied from the log and then
            // checked by its prefix, three entries from the end once its check and read-back have
            // been added.
            ASSERT_LT(expected.size(), log.size());
            expected << log.at(expected.size()) << Check(n) << Read(n);
            EXPECT_TRUE(expected.at(expected.size() - 3).startsWith(QStringLiteral("I%1 1,").arg(n)));
        }
        ASSERT_LT(expected.size(), log.size());
        expected << log.at(expected.size());
        EXPECT_TRUE(expected.last().startsWith(QLatin1String("I5 1,Five")));
        if (c.checked) expected << Check(5);
        // The saved statements, written back without checks.
        for (int n = 1; n <= 32; ++n) {
            // An undefined slot goes back with the name <Empty> and zeros, for example "I1
            // 1,<Empty>          2,0 3,0 6,0". Slot 12 goes back as 1425:8:401 with action 501 and
            // flag 1.
            const QString name = n == 3 ? QStringLiteral("Old3") : n == 7 ? QStringLiteral("Old7")
                               : n == 12 ? QStringLiteral("Old12") : QStringLiteral("<Empty>");
            const QString terms = n == 3 ? QStringLiteral("101") : n == 7 ? QStringLiteral("201:4:202")
                                : n == 12 ? QStringLiteral("1425:8:401") : QStringLiteral("0");
            const QString then = n == 3 ? QStringLiteral("2") : n == 7 ? QStringLiteral("3")
                               : n == 12 ? QStringLiteral("501") : QStringLiteral("0");
            const bool defined = n == 3 || n == 7 || n == 12;
            expected << QStringLiteral("I%1 1,%2 2,%3 3,%4 6,%5")
                            .arg(n)
                            .arg(name.leftJustified(16))
                            .arg(terms, then)
                            .arg(defined ? 1 : 0);
        }
        expected << QStringLiteral("XSTOP");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(peak, 96);
        EXPECT_TRUE(f.prgStatus->isHidden());
        EXPECT_FALSE(f.DataChanged);
        // The instrument holds its old statements again; the working statements 1 to 4 hold what
        // it returned after writing them.
        EXPECT_EQ(SimParamsOf(*sim).logic, before);
        // The working copy is not rolled back here: the restore concerns the instrument, while the
        // form keeps the statements that were written and read back.
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(f.working.statements[static_cast<size_t>(n)], LogicList[static_cast<size_t>(n)]) << n;
        logic.reset();
        sim.reset();
    }
}

// The codes go to the instrument as they are, those without a text in the editor's lists
// included: the instrument judges the statement. The worked example's codes (IF 3:9:21, THEN 40)
// were once refused by the download's own check, so the refusal and restore path could not be
// reached; now the instrument's "D" brings it about.
TEST_F(LogicTransfer, CodesWithoutATextGoToTheInstrumentWhichJudgesThem) {
    serveWithStatements();
    fiveStatements(Statement(QStringLiteral("Five"), {3, 9, 21}, 40));
    const auto before = SimParamsOf(*sim).logic;
    // The final 1 makes the refusal happen once. The restore sends its own "I5 1," write for the
    // old statement, and without the limit that would be refused too.
    sim->setStatusFor(QStringLiteral("I5 1,"), 'D', 1);
    dialogs.boxes.clear();
    frmLogic& f = openLogic();
    f.cboNames_Click(4);
    // Codes 3 and 9 have texts, AND and <, while 21 has none and is shown as its number. The
    // action 40 is shown in the same way.
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("AND < 21"));
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("40"));
    sim->clearLog();
    f.cmdDnLoad[1]->click();
    // A D in answer to the write is reported as an error in the name. The IF condition text
    // belongs to a refusal by the check query, which is not reached here.
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{"Statement 5: Error in name.", "Error in logic: Statement 5",
                           "Logic statement 5 download error.\r\nRestoring original KDX-740 data."}));
    EXPECT_TRUE(sim->commandLog().contains(QStringLiteral("I5 1,Five             2,3:9:21 3,40 6,1")))
        << sim->commandLog().join(" / ").toStdString();
    // Every saved statement went back: the instrument holds what it held before.
    EXPECT_EQ(SimParamsOf(*sim).logic, before);
    EXPECT_EQ(sim->commandLog().last(), QStringLiteral("XSTOP"));

    // The single download of an action without a text goes out too; here the instrument takes it.
    LogicWorkSet working, backup;
    // This part calls LogicDownload with its own work sets and no form, so the result and the
    // messages come from the transfer alone.
    working.statements[7] = Statement(QStringLiteral("Act"), {101}, 999);
    dialogs.boxes.clear();
    sim->clearLog();
    EXPECT_EQ(LogicDownload(false, 7, working, backup), LogicDownloadResult::Written)
        << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_TRUE(sim->commandLog().contains(QStringLiteral("I7 1,Act              2,101 3,999 6,1")));
}

TEST_F(LogicTransfer, AFailedUploadLeavesEveryWorkingCopyAsItWas) {
    struct Case {
        bool all;
        const char* failing;  // the command that the instrument refuses
        const char* message;
    };
    // The failures fall at different depths. With "I12?" eleven statements have already arrived,
    // and with "GB3?" all 32 statements and two pairs have. A form that took over data as it came
    // in would be left with a mixture, so the restore has to cover all three tables.
    const Case cases[] = {
        {true, "I12?", "Logic statement 12 upload error.  Original form data restored."},
        {true, "GB3?", "Relay or Input 3 upload error.  Original form data restored."},
        {false, "I7?", "Logic statement 7 upload error.  Original form data restored."},
        {false, "GA8?", "Relay or Input 8 upload error.  Original form data restored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        serveWithStatements();
        sim->setStatusFor(QString::fromLatin1(c.failing), 'C');
        fiveStatements(Statement(QStringLiteral("Five"), {105}, 5));
        // Values the instrument does not have: it holds Old7 and SimIn3 in these places. Data left
        // over from the broken upload would therefore show up in the comparisons below.
        LogicList[7] = Statement(QStringLiteral("Mine7"), {110}, 4);
        InputList[3].Name = QStringLiteral("MyInput");
        RelayList[3].Width = 0.25;
        dialogs.boxes.clear();
        frmLogic& f = openLogic();
        f.cboNames_Click(6);
        // A full copy, taken after the form has opened and before the upload starts.
        const LogicWorkSet before = f.working;
        f.cmdUpLoad[c.all ? 1 : 0]->click();
        EXPECT_EQ(dialogs.boxTexts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(f.working.statements == before.statements);
        EXPECT_TRUE(f.working.inputs == before.inputs);
        EXPECT_TRUE(f.working.relays == before.relays);
        // The test makes no edit, yet the flag is true after the failure, whereas a successful
        // upload clears it. OK would then take the path that writes to the instrument.
        EXPECT_TRUE(f.DataChanged);
        EXPECT_EQ(sim->commandLog().first(), QStringLiteral("XSTART"));
        EXPECT_EQ(sim->commandLog().last(), QStringLiteral("XSTOP"));
        // The label shows the form's own term again, 110 being input 10. The instrument's
        // statement 7 would have shown other terms.
        EXPECT_EQ(f.lblIf->text(), QStringLiteral("Input10"));
        // The window is dropped before the simulator, and the next case starts with a new pair of
        // its own.
        logic.reset();
        sim.reset();
    }
}

TEST_F(LogicTransfer, UploadAllTakesTheInstrumentsStatementsInputsAndRelaysAndOkKeepsThem) {
    serveWithStatements();
    frmLogic& f = openLogic();
    // Set by hand so that the upload has something to clear.
    f.DataChanged = true;
    f.cmdUpLoad[1]->click();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_FALSE(f.DataChanged);
    QStringList expected{QStringLiteral("XSTART")};
    // An upload consists of reads alone: 32 statements and 16 input and relay reads between XSTART
    // and XSTOP, with no check queries.
    for (int n = 1; n <= 32; ++n) expected << Read(n);
    expected << IoReads(8) << QStringLiteral("XSTOP");
    EXPECT_EQ(sim->commandLog(), expected);
    EXPECT_EQ(f.working.statements[12], Statement(QStringLiteral("Old12"), {1425, 8, 401}, 501));
    // The editor opens on statement 1, which is empty in the instrument, so the condition shown
    // after the upload is blank.
    EXPECT_EQ(f.lblIf->text(), QString());
    f.cboNames_Click(11);
    // The terms 1425:8:401 in words: 1425 is the timer value 25, 8 is the sign > and 401 is the
    // first timer.
    EXPECT_EQ(f.lblIf->text(), QStringLiteral("25 > Timer1"));
    // Nothing changed since: OK copies everything back without a question.
    f.cmdSave->click();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(LogicList[12], f.working.statements[12]);
    EXPECT_EQ(InputList[5].Name.trimmed(), QStringLiteral("SimIn5"));
    EXPECT_EQ(RelayList[8].Name.trimmed(), QStringLiteral("SimRelay8"));
}

TEST_F(LogicTransfer, AFailedReadOfTheInputsAndRelaysAfterAllStatementsNamesThePair) {
    serveWithStatements();
    fiveStatements(Statement(QStringLiteral("Five"), {105}, 5));
    // Only the read-back after the 32 statements fails, not the save before them.
    QObject::connect(sim.get(), &Simulator::commandReceived, sim.get(), [&](const QString& c) {
        // Check(32) is sent in the write phase and never during the save, so it marks the point
        // after which the next "GB2?" belongs to the read-back. Setting the fault at the start
        // would have made the save fail instead.
        if (c == Check(32)) sim->setStatusFor(QStringLiteral("GB2?"), 'C', 1);
    });
    frmLogic& f = openLogic();
    f.cmdDnLoad[1]->click();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Relay or Input 2 download error.\r\nRestoring original KDX-740 data."});
    // The last GB2 read is the refused one, so what follows it is the restore: 32 statement writes
    // and XSTOP, 33 commands. Inputs and relays are not written back, as the download never wrote
    // them.
    const QStringList tail = after(QStringLiteral("GB2? 1 2 3 4 5 6 7"));
    ASSERT_EQ(tail.size(), 33);
    for (int n = 1; n <= 32; ++n) EXPECT_TRUE(tail.at(n - 1).startsWith(QStringLiteral("I%1 1,").arg(n))) << n;
    EXPECT_EQ(tail.last(), QStringLiteral("XSTOP"));
    EXPECT_FALSE(f.DataChanged);
}

TEST_F(LogicTransfer, SingleDownloadFailuresAreReportedAndRestored) {
    struct Case {
        const char* what;
        LogicRecord statement;
        std::function<void(Simulator&)> fault;
        QStringList messages;
        LogicDownloadResult result;
    };
    const QString restoring = QStringLiteral("Logic statement 7 download error.\r\nRestoring original KDX-740 data.");
    // Makes a fault that arms itself when the trigger command arrives. The strings are captured by
    // value because the returned function outlives this call, and the simulator is the context of
    // the connection, so both end together. This local name hides the fixture's after().
    const auto after = [](const QString& trigger, const QString& prefix) {
        return [trigger, prefix](Simulator& s) {
            QObject::connect(&s, &Simulator::commandReceived, &s, [&s, trigger, prefix](const QString& c) {
                // Read(7) is sent word for word the same in the save and in the read-back. Waiting
                // for Check(7), which comes between them, makes the second one fail and leaves the
                // save intact.
                if (c == trigger) s.setStatusFor(prefix, 'C', 1);
            });
        };
    };
    const LogicRecord good = Statement(QStringLiteral("Good"), {101}, 1);
    // The rows follow the stages of a download. A failed save stops before anything is written, so
    // there is no restore message. Faults with a count of 1 spare the restore's write. The last
    // row gives no count, so the restore's "I7 1," is refused as well and a third message follows.
    const std::vector<Case> cases = {
        {"saving fails", good, [](Simulator& s) { s.setStatusFor(QStringLiteral("GA1?"), 'C', 1); },
         {"Error saving existing KDX-740 data."}, LogicDownloadResult::SaveFailed},
        // The instrument's refusal of the name: a "D" without a part number.
        {"the name is refused", Statement(QStringLiteral("   "), {101}, 1),
         [](Simulator& s) { s.setStatusFor(QStringLiteral("I7 1,"), 'D', 1); },
         {"Statement 7: Error in name.", restoring}, LogicDownloadResult::Restored},
        {"the check refuses", Statement(QStringLiteral("Open"), {6, 101}, 1), {},
         {"Statement 7: Error in IF condition.", restoring}, LogicDownloadResult::Restored},
        {"the read-back fails", good, after(Check(7), Read(7)), {restoring}, LogicDownloadResult::Restored},
        {"the inputs and relays fail", good, after(Check(7), QStringLiteral("GA4?")), {restoring},
         LogicDownloadResult::Restored},
        {"writing fails and so does the restore", good,
         [](Simulator& s) { s.setStatusFor(QStringLiteral("I7 1,"), 'C'); },
         {"Statement 7: Error 4", restoring, "Error restoring original KDX-740 data."},
         LogicDownloadResult::RestoreFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveWithStatements();
        const auto before = SimParamsOf(*sim).logic;
        // The row refused by the check has no fault, since its unclosed parenthesis is enough.
        // Calling an empty std::function would throw.
        if (c.fault) c.fault(*sim);
        dialogs.boxes.clear();
        LogicWorkSet working, backup;
        working.statements[7] = c.statement;
        EXPECT_EQ(LogicDownload(false, 7, working, backup), c.result);
        EXPECT_EQ(dialogs.boxTexts(), c.messages);
        const QStringList log = sim->commandLog();
        EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
        EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
        if (c.result == LogicDownloadResult::SaveFailed) {
            // The transfer ends at the first refused read: GB1 is not asked for, and no write goes
            // out.
            EXPECT_EQ(log, (QStringList{"XSTART", Read(7), "GA1? 1 2 3 4 5", "XSTOP"}));
        } else {
            // Only statement 7 is touched, and it is back as it was unless the restore failed.
            for (const QString& cmd : log) {
                if (cmd.startsWith(QLatin1Char('I'))) {
                    EXPECT_TRUE(cmd.startsWith(QLatin1String("I7"))) << cmd.toStdString();
                }
            }
            // The restore's write stands just before XSTOP. This also holds when the restore
            // fails, because the simulator logs a command it refuses. In that case the statement
            // is still the old one, as the first write was refused too.
            EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("I7 1,Old7             2,201:4:202 3,3 6,1"));
            EXPECT_EQ(SimParamsOf(*sim).logic, before);
        }
        sim.reset();
    }
}

TEST_F(LogicTransfer, OkOnAChangedEditorDownloadsAllAndClosesEvenWhenTheDownloadFails) {
    serveWithStatements();
    fiveStatements(Statement(QStringLiteral("Five"), {101, 3}, 1));
    frmLogic& f = openLogic();
    // Edits statement 1, on which the editor opens: AND is code 3 and Relays row 4 is 205, so 101
    // becomes 101:3:205.
    f.cmdOp[0]->click();
    addItem(f, QStringLiteral("Relays"), 4);
    // The answer to the question that OK asks when there are unsaved changes. The boxes after it
    // are the download's error messages.
    dialogs.boxAnswers = {vbOK};
    f.cmdSave->click();
    ASSERT_GE(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Logic changes must be written to KDX-740, so that I/O can be configured.\r\n"
                                                    "Click OK to save now or Cancel to abandon changes."));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Save Sensor"));
    EXPECT_EQ(dialogs.boxes[0].buttons, vbOKCancel);
    EXPECT_EQ(dialogs.boxes[0].icon, vbInformation);
    EXPECT_EQ(dialogs.boxTexts().mid(1),
              (QStringList{"Statement 5: Error in IF condition.", "Error in logic: Statement 5",
                           "Logic statement 5 download error.\r\nRestoring original KDX-740 data."}));
    EXPECT_EQ(sim->commandLog().last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // The copy back to the program's tables takes place although the download failed and the
    // instrument has its old statements again.
    EXPECT_TRUE(LogicList == f.working.statements);
    EXPECT_EQ(LogicList[1], Statement(QStringLiteral("One"), {101, 3, 205}, 1));  // as read back
    EXPECT_TRUE(InputList == f.working.inputs);
    EXPECT_TRUE(RelayList == f.working.relays);
    // The download stopped at statement 5 and never wrote statement 32, so the single write found
    // here comes from the restore.
    EXPECT_EQ(sim->countOf(QStringLiteral("I32 1,<Empty>          2,0 3,0 6,0")), 1);  // the restore reached 32
}

TEST_F(LogicTransfer, OkOnAChangedEditorAnsweredCancelClosesWithoutCopying) {
    serveWithStatements();
    const LogicTable before = LogicList;
    frmLogic& f = openLogic();
    // One edit is enough to mark the data as changed and bring up the question.
    f.cmdOp[0]->click();
    dialogs.boxAnswers = {vbCancel};
    f.cmdSave->click();
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(f.result(), QDialog::Rejected);
    // Cancel ends the matter before a transfer is opened: not even XSTART is sent.
    EXPECT_TRUE(sim->commandLog().isEmpty());
    EXPECT_TRUE(LogicList == before);
}

// The editor as its user meets it: the process editor's Edit|Logic... on the running instrument,
// a statement composed, downloaded, the window pictured and closed with OK.
TEST_F(LogicTransfer, OpenedFromTheProcessEditorComposedDownloadedAndPictured) {
    serveWithStatements();
    RegisterParameterEditors();
    saveFile(workDir.filePath(QStringLiteral("Coater.mdb")));
    CurrentDbPath = workDir.filePath(QStringLiteral("Coater.mdb"));
    frmProcess& pe = newForm();
    pe.Form_Load();
    ASSERT_TRUE(pe.mnuEditLogic->isEnabled());
    // Resets the flag so that the warning about the instrument being on line appears in this test,
    // whatever ran before it. It is the one box expected at the end.
    CommLink().OnlineWarningShown = false;

    bool driven = false;
    QString shot;
    // Triggering the menu action returns only after the modal editor has closed, so the user's
    // steps have to run from a timer inside the editor's own event loop.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* f = qobject_cast<frmLogic*>(QApplication::activeModalWidget());
        // Ticks that come before the editor is the active modal window are passed over. The flag
        // is set before the steps begin, because the download may process events and a further
        // tick must not start them again.
        if (!f || driven) return;
        driven = true;
        driver.stop();
        f->cboNames_Click(1);
        // Setting the text does not move the focus, so the handler that takes over the name is
        // called by hand. It turns the space into an underscore.
        f->cboNames->setEditText(QStringLiteral("Rate alarm"));
        f->cboNames_LostFocus();
        f->cmdOp[3]->click();  // (
        // Sensors row 8 gives 509 and Events row 12 gives 813. With the operators and the timer
        // value 30 as 1430, the terms become 6, 509, 4, 813, 7, 3, 1430.
        addItem(*f, QStringLiteral("Sensors"), 8);
        f->cmdOp[1]->click();
        addItem(*f, QStringLiteral("Events"), 12);
        f->cmdOp[4]->click();
        f->cmdOp[0]->click();
        pickIfCategory(*f, QStringLiteral("Timer Value"));
        f->spnValue->setValue(30);
        f->cmdAdd->click();
        f->grab().save(test_common::ArtefactDir() + QStringLiteral("/logic_editor_timer_value.png"));
        pickIfCategory(*f, QStringLiteral("States"));
        pickAction(*f, QStringLiteral("Alarms"), 0);
        f->cmdCopy->click();
        // Downloading first clears the changed flag, so OK at the end closes the window without
        // asking its question.
        f->cmdDnLoad[0]->click();
        f->lstIfSelect->setCurrentRow(9);
        shot = test_common::ArtefactDir() + QStringLiteral("/logic_editor.png");
        f->grab().save(shot);
        f->cmdSave->click();
    });
    driver.start(20);
    pe.mnuEditLogic->trigger();
    // Puts an empty entry in place of the Logic editor registered above, so that the registration
    // does not carry over into other tests.
    SetProcessSubEditor(ProcessSubEditor::Logic, {});

    ASSERT_TRUE(driven);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Sensor, Source, and Logic changes require instrument on line."});
    EXPECT_EQ(LogicList[2], Statement(QStringLiteral("Rate_alarm"), {6, 509, 4, 813, 7, 3, 1430}, 501));
    EXPECT_EQ(SimParamsOf(*sim).logic[2], SimStatement(QStringLiteral("Rate_alarm"), {6, 509, 4, 813, 7, 3, 1430}, 501));
    // The picture is loaded back from disk. A file that is missing or unreadable gives a null
    // image, whose width is 0.
    EXPECT_TRUE(QImage(shot).width() > 0);
}

}  // namespace
