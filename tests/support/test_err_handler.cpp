/*
 * Exercises CErrHandler together with Traced and ProcTrace, which put a procedure's name on the
 * handler's stack, keep its current line and turn a thrown fault into a report. A fault goes from
 * the throw to the handler, which records it, asks BeforeHandlerCalled, writes to a log file or
 * table, shows a box and calls AfterHandlerCalled; the name then leaves the stack and the caller
 * goes on. Most tests use a fixture with its own log file and scripted dialogs. The stack must be
 * balanced when a handler is destroyed, since its destructor reports names left over.
 */
#include "SupportTestEnv.h"

#include "common/FileBytes.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "support/ErrHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
// The report with its time stamp line replaced, so that it can be compared byte for byte.
QByteArray withoutTime(QByteArray report) {
    const QByteArray tag = "Current Time   : ";
    int from = 0;
    while ((from = report.indexOf(tag, from)) >= 0) {
        const int end = report.indexOf("\r\n", from);
        report.replace(from, end - from, tag + "<now>");
        // The replacement still begins with the tag, so without this step the search would find
        // the same place forever. Going on from here handles a log that holds several reports.
        from += tag.size();
    }
    return report;
}

// Gives each test a new handler that logs into its own temporary folder. Members are destroyed in
// reverse order, so h goes before dialogs, and a box from its destructor about an unbalanced stack
// is still caught there.
class ErrHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath("ERRORS.TXT");
        h.setDestination(log);
    }
    // Three traced procedures, the innermost faulting at its third statement.
    void faultThreeDeep(const Fault& fault) {
        // Each body sets its line variable before a step, and the last value set is the one
        // reported: the throw after l3 = 3 gives "Error Line     : 3". Traced handles the fault in
        // the innermost procedure, so Middle and Outer finish normally.
        Traced("modA_Outer", [&](int32_t& line) {
            line = 1;
            Traced("frmB_Middle", [&](int32_t& l2) {
                l2 = 1;
                Traced("modC_Inner", [&](int32_t& l3) {
                    l3 = 1;
                    l3 = 2;
                    l3 = 3;
                    throw fault;
                    l3 = 4;   // skipped
                }, h);
                l2 = 2;
                // Reached only if the inner Traced keeps the fault from travelling further up.
                middleWentOn = true;
            }, h);
            line = 2;
        }, h);
    }
    QTemporaryDir dir;
    QString log;
    ScriptedDialogs dialogs;
    CErrHandler h;
    bool middleWentOn = false;
};

TEST_F(ErrHandlerTest, FaultThreeLevelsDeepWritesTheExactReportAndBox) {
    // Without the expanded part the report holds no folder or version, so it can be compared as a
    // whole.
    h.setIncludeExpandedInfo(false);
    faultThreeDeep(Fault(53, QStringLiteral("File not found")));

    // In the stack listing, each level is indented two blanks more than the one above it, and the
    // last name is the faulting procedure.
    const QByteArray expected =
        "KDX740 Comm Application Error Information\r\n"
        "====================================\r\n"
        "Current Time   : <now>\r\n"
        "Error String   : File not found\r\n"
        "Error Number   : 53\r\n"
        "Error Line     : 3\r\n"
        "Error Procedure: modC_Inner\r\n"
        "\r\n"
        "Procedure Stack\r\n"
        "---------------\r\n"
        "01  modA_Outer\r\n"
        "02    frmB_Middle\r\n"
        "03      modC_Inner\r\n"
        "\r\n";
    EXPECT_EQ(withoutTime(ReadFileBytes(log)), expected);

    ASSERT_EQ(dialogs.boxes.size(), 1);
    const MsgBoxCall& box = dialogs.boxes.first();
    EXPECT_EQ(box.text, "The following error has occurred in procedure: \nmodC_Inner on line 3\nError (53) File not found");
    EXPECT_EQ(box.title, kAppTitle);
    EXPECT_EQ(box.icon, vbCritical);
    EXPECT_EQ(box.buttons, vbOKOnly);

    // The faulting procedure returned; its caller went on; the stack is balanced.
    EXPECT_TRUE(middleWentOn);
    EXPECT_EQ(h.StackPointer(), 0);
    // Slots 0 to 102 run past the default limit of 100, so this also checks that reading beyond
    // the limit gives an empty name. The slot number is printed on failure.
    for (int i = 0; i < 103; ++i) EXPECT_TRUE(h.StackSlot(i).isEmpty()) << i;
    // The details of the last fault stay readable after it has been handled and its name has left
    // the stack.
    EXPECT_EQ(h.ErrorNumber(), 53);
    EXPECT_EQ(h.ErrorLine(), 3);
    EXPECT_EQ(h.ProcedureName(), "modC_Inner");
    EXPECT_EQ(h.ApplicationTitle(), kAppTitle);

    // A second report follows directly, without a separator line.
    faultThreeDeep(Fault(53, QStringLiteral("File not found")));
    // Two equal reports back to back show that the log is appended to, not written anew.
    EXPECT_EQ(withoutTime(ReadFileBytes(log)), expected + expected);
}

TEST_F(ErrHandlerTest, ReportCarriesTimeOperationAndAdditionalInformation) {
    h.setCurrentOperation(QStringLiteral("Reading processes"));
    Traced("frmMain_Load", [](int32_t& line) {
        line = 7;
        std::vector<int> v;
        (void)v.at(3);   // out of range: fault 9
    }, h);

    const QString text = QString::fromUtf8(ReadFileBytes(log));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Indices 0 to 12 reach from the title to the current operation and the tail below has 12
    // entries, so 25 pieces are needed. The last piece is the empty text after the final line end.
    ASSERT_GE(lines.size(), 25);
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("Current Time   : ")));
    // The time itself changes from run to run, so only its presence is tested: at least nine
    // characters must follow the tag.
    EXPECT_GT(lines.at(2).size(), QStringLiteral("Current Time   : ").size() + 8);
    EXPECT_EQ(lines.at(3), "Error String   : Subscript out of range");
    EXPECT_EQ(lines.at(4), "Error Number   : 9");
    EXPECT_EQ(lines.at(5), "Error Line     : 7");
    EXPECT_EQ(lines.at(10), "01  frmMain_Load");
    EXPECT_EQ(lines.at(11), "");
    EXPECT_EQ(lines.at(12), "Current Operation: Reading processes");
    const QStringList expectedTail = {
        "",
        "Additional Information",
        "----------------------",
        "Current Directory: " + QDir::currentPath(),
        "App Title: KDX740 Comm",
        "App CompanyName: Quenvar",
        "App Major: 6",
        "App Minor: 4",
        "App Revision: 3",
        "App Path: " + ProgramFolder(),
        "App ProductName: KDX-740 Comm",
        "",
    };
    EXPECT_EQ(lines.mid(13), expectedTail);

    ASSERT_EQ(dialogs.boxes.size(), 1);
    // The box carries the operation too, after the error text, but not the additional information.
    EXPECT_TRUE(dialogs.boxes.first().text.endsWith("Error (9) Subscript out of range\nCurrent Operation: Reading processes"));
}

TEST_F(ErrHandlerTest, LongDescriptionIsWholeInTheBoxAndCutInTheLog) {
    const QString desc = QString(300, QLatin1Char('d'));
    h.setIncludeExpandedInfo(false);
    faultThreeDeep(Fault(5, desc));
    EXPECT_TRUE(dialogs.boxes.value(0).text.endsWith(") " + desc));
    // The log keeps 255 of the 300 characters. The line end in the searched text matters: without
    // it, an uncut line would match as well.
    EXPECT_TRUE(ReadFileBytes(log).contains("Error String   : " + QByteArray(255, 'd') + "\r\n"));
    EXPECT_EQ(h.ErrorDescription(), desc);
}

TEST_F(ErrHandlerTest, WithoutBoxOrCancelledByTheListener) {
    int after = 0;
    h.AfterHandlerCalled = [&] { ++after; };
    h.setDisplayMsgOnError(false);
    faultThreeDeep(Fault(53));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_FALSE(ReadFileBytes(log).isEmpty());
    // The listener after handling is called even when no box is shown.
    EXPECT_EQ(after, 1);

    // The first report must be gone, or the later check that no log exists would prove nothing.
    QFile::remove(log);
    h.setDisplayMsgOnError(true);
    // A listener that sets cancel stops the log, the box and the call of AfterHandlerCalled, so
    // after stays at 1. The stack is unwound all the same.
    h.BeforeHandlerCalled = [](bool& cancel) { cancel = true; };
    faultThreeDeep(Fault(53));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(h.StackPointer(), 0);
    EXPECT_EQ(h.ErrorNumber(), 53);   // recorded before the listener was asked
}

TEST_F(ErrHandlerTest, LogErrorWritesTheReportUnderItsNameWithoutABox) {
    // This name stands for a procedure already running. LogError puts its own name on top for the
    // report, so the listing shows both, and takes it off again, which leaves the pointer at 1.
    h.Push(QStringLiteral("frmMain_tmrUpdate_Timer"));
    h.LogError(QStringLiteral("DataLog_Append"), 61, QStringLiteral("Disk full"), 2);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    const QStringList lines = QString::fromUtf8(ReadFileBytes(log)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.at(3), "Error String   : Disk full");
    EXPECT_EQ(lines.at(4), "Error Number   : 61");
    EXPECT_EQ(lines.at(5), "Error Line     : 2");
    EXPECT_EQ(lines.at(6), "Error Procedure: DataLog_Append");
    EXPECT_EQ(lines.at(10), "01  frmMain_tmrUpdate_Timer");
    EXPECT_EQ(lines.at(11), "02    DataLog_Append");
    // Its name is gone again; the box setting is untouched.
    EXPECT_EQ(h.StackPointer(), 1);
    EXPECT_TRUE(h.DisplayMsgOnError());
    // Balances the Push above, so that the handler's destructor has nothing to report.
    h.Pop();
}

TEST_F(ErrHandlerTest, StackOverflowAndUnderflowBoxes) {
    // Names p1 to p100 fill slots 1 to 100, exactly the default limit, without a box.
    for (int i = 1; i <= 100; ++i) h.Push(QStringLiteral("p%1").arg(i));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    h.Push(QStringLiteral("p101"));
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().text, "Non Fatal Error:\nError Stack Overflow.");
    EXPECT_EQ(dialogs.boxes.first().icon, vbInformation);
    EXPECT_EQ(dialogs.boxes.first().title, kAppTitle);
    // The pointer counts the push that did not fit, although its name is not stored. So each Push
    // still has its Pop, and the Pop below comes back to p100.
    EXPECT_EQ(h.StackPointer(), 101);
    EXPECT_TRUE(h.StackSlot(101).isEmpty());

    // A report at that depth names no procedure.
    h.setIncludeExpandedInfo(false);
    // With the pointer at 101 the current slot is empty, so the report is written with a blank
    // procedure name.
    h.HandleError(11, QStringLiteral("Division by zero"), 2);
    EXPECT_EQ(h.ProcedureName(), "");
    EXPECT_TRUE(ReadFileBytes(log).contains("Error Procedure: \r\n"));

    h.Pop();
    EXPECT_EQ(h.StackPointer(), 100);
    EXPECT_EQ(h.StackSlot(100), "p100");
    for (int i = 0; i < 100; ++i) h.Pop();
    EXPECT_EQ(h.StackPointer(), 0);
    dialogs.boxes.clear();
    // One Pop too many gives a box and leaves the pointer at 0; a negative pointer would put the
    // next name in the wrong slot.
    h.Pop();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().text, "Non Fatal Error:\nError Stack Underflow.");
    EXPECT_EQ(dialogs.boxes.first().icon, vbInformation);
    EXPECT_EQ(h.StackPointer(), 0);

    // The first name lands in slot 1.
    h.Push(QStringLiteral("first"));
    EXPECT_EQ(h.StackSlot(1), "first");
    EXPECT_TRUE(h.StackSlot(0).isEmpty());
}

TEST_F(ErrHandlerTest, UnwritableLogStillGivesTheBox) {
    h.setDestination(dir.filePath("missing/folder/ERRORS.TXT"));
    faultThreeDeep(Fault(53));
    EXPECT_EQ(dialogs.boxes.size(), 1);
    // The handler does not create the folder that is missing.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));

    // Read-only (owner's write bit clear) is respected even when running as root.
    h.setDestination(log);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\r\n");
    f.close();
    ASSERT_TRUE(QFile::setPermissions(log, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    faultThreeDeep(Fault(53));
    // The count includes the box from the first part: one per fault, written to the log or not.
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(ReadFileBytes(log), "old\r\n");
}

TEST_F(ErrHandlerTest, RepeatedFaultWhileTheBoxIsOpenIsLoggedButShowsNoSecondBox) {
    // The responder stands for the user looking at the box while a timer keeps faulting.
    int boxes = 0;
    // Takes the place of the responder that dialogs uses, so boxes shown until it is put back are
    // counted here and not recorded in dialogs.boxes.
    MsgBoxResponder old = SetMsgBoxResponder([&](const MsgBoxCall&) {
        ++boxes;
        // Only the first box raises further faults. If a second box did appear, it would be
        // counted without starting an endless chain.
        if (boxes == 1) {
            Traced("frmMain_tmrUpdate_Timer", [](int32_t& line) { line = 1; RaiseFault(6); }, h);
            Traced("frmMain_tmrUpdate_Timer", [](int32_t& line) { line = 1; RaiseFault(6); }, h);
        }
        return int(vbOK);
    });
    Traced("frmMain_tmrUpdate_Timer", [](int32_t& line) { line = 1; RaiseFault(6); }, h);
    // The old responder must be back before the last fault, whose box is expected in
    // dialogs.boxes.
    SetMsgBoxResponder(std::move(old));
    EXPECT_EQ(boxes, 1);
    // One report for the outer fault and two for those raised while its box was open.
    EXPECT_EQ(ReadFileBytes(log).count("Application Error Information"), 3);
    EXPECT_EQ(h.StackPointer(), 0);

    // Once the box is closed, the next fault has its box again.
    faultThreeDeep(Fault(6));
    EXPECT_EQ(dialogs.boxes.size(), 1);
}

TEST_F(ErrHandlerTest, GuardByHandAndFaultTranslation) {
    struct Case {
        std::function<void()> raise;
        int32_t number;
        QString description;
    };
    // The table gives the number and text for each kind of exception. std::overflow_error is also
    // a std::runtime_error, yet it must give 6 and not 51, so the narrower type has to be tried
    // first. Another runtime_error keeps its own text under 51, and a thrown int, which has no
    // text, becomes "Internal error".
    const std::vector<Case> cases = {
        {[] { RaiseFault(53); }, 53, "File not found"},
        {[] { RaiseFault(3021, "No current record."); }, 3021, "No current record."},
        {[] { throw std::out_of_range("x"); }, 9, "Subscript out of range"},
        {[] { throw std::overflow_error("x"); }, 6, "Overflow"},
        {[] { throw std::runtime_error("disk on fire"); }, 51, "disk on fire"},
        {[] { throw 42; }, 51, "Internal error"},
    };
    for (const Case& c : cases) {
        bool rest = false;
        {
            // Lives in an inner scope so that its destructor has taken the name off the stack
            // before the pointer is checked.
            ProcTrace trace(QStringLiteral("modX_Proc"), h);
            try {
                trace.line = 4;
                c.raise();
                rest = true;
            } catch (...) {
                // Must be called inside the catch block, because it takes the exception being
                // handled at that moment, not one passed to it.
                trace.HandleCurrentFault();
            }
        }
        EXPECT_FALSE(rest);
        EXPECT_EQ(h.ErrorNumber(), c.number);
        EXPECT_EQ(h.ErrorDescription(), c.description);
        EXPECT_EQ(h.ErrorLine(), 4);
        EXPECT_EQ(h.StackPointer(), 0);
    }
}

TEST_F(ErrHandlerTest, TableDestinationTraceFileAndClearLog) {
    // Keeps the rows in memory, so that the test can look at what the handler adds and deletes.
    struct Table : ErrorLogTable {
        QList<ErrorLogRow> rows;
        void AddRow(const ErrorLogRow& row) override { rows << row; }
        bool HasRows() const override { return !rows.isEmpty(); }
        void DeleteAllRows() override { rows.clear(); }
    } table;
    h.setDestination(&table);
    h.setCurrentOperation(QStringLiteral("Saving"));
    faultThreeDeep(Fault(53));
    ASSERT_EQ(table.rows.size(), 1);
    const ErrorLogRow& row = table.rows.first();
    EXPECT_EQ(row.ErrorNumber, 53);
    EXPECT_EQ(row.ErrorLine, 3);
    EXPECT_EQ(row.ErrorProc, "modC_Inner");
    // The row holds in one text what the file spreads over lines: the stack listing, a blank line
    // and the current operation, with no line end after it.
    EXPECT_EQ(row.CallStack,
              "01  modA_Outer\r\n02    frmB_Middle\r\n03      modC_Inner\r\n\r\nCurrent Operation: Saving");
    // The expanded information is on by default and was not switched off here, so the row has it.
    ASSERT_TRUE(row.AdditionalInfo.has_value());
    EXPECT_TRUE(row.AdditionalInfo->startsWith("Current Directory: "));
    // A table takes the place of the log file; the handler does not write to both.
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_TRUE(h.ClearLog());
    EXPECT_TRUE(table.rows.isEmpty());
    try {
        // The cast selects the overload that takes a table, since setDestination also accepts a
        // file path.
        h.setDestination(static_cast<ErrorLogTable*>(nullptr));
        ADD_FAILURE() << "a missing table was taken";
    } catch (const Fault& f) {
        EXPECT_EQ(f.number(), -2147220504);
        EXPECT_EQ(f.description(), "Invalid object type: 9");
    }
    EXPECT_EQ(h.DestinationTable(), &table);   // the refused value changed nothing

    h.setDestination(log);
    faultThreeDeep(Fault(53));
    EXPECT_TRUE(QFile::exists(log));
    // For a file destination, clearing removes the file; for the table above, it deleted the rows
    // and kept the table.
    EXPECT_TRUE(h.ClearLog());
    EXPECT_FALSE(QFile::exists(log));

    h.setTraceExecution(true);
    EXPECT_EQ(h.TraceFilePath(), UserDataFolder() + "/trace.log");
    h.Push(QStringLiteral("one"));
    h.Push(QStringLiteral("two"));
    h.Pop();
    h.Pop();
    // Each Push writes its name and a Pop writes nothing. The file is read while tracing is still
    // on, so the lines must reach it at once.
    EXPECT_EQ(ReadFileBytes(h.TraceFilePath()), "one\r\ntwo\r\n");
    h.setTraceExecution(false);
}

TEST_F(ErrHandlerTest, SmallerStackLimitAndTraceFileThatCannotBeOpened) {
    // A new limit re-creates the stack empty and leaves the pointer where it was.
    h.Push(QStringLiteral("outer"));
    h.setMaxProcStackItems(3);
    EXPECT_EQ(h.StackPointer(), 1);
    EXPECT_TRUE(h.StackSlot(1).isEmpty());
    EXPECT_TRUE(h.StackSlot(5).isEmpty());
    // The pointer is still 1 from "outer", so p2 and p3 take slots 2 and 3 and reach the limit; p4
    // moves the pointer to 4 without being stored.
    h.Push(QStringLiteral("p2"));
    h.Push(QStringLiteral("p3"));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    h.Push(QStringLiteral("p4"));
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().text, "Non Fatal Error:\nError Stack Overflow.");
    EXPECT_TRUE(h.StackSlot(4).isEmpty());
    // Four pops match "outer", p2, p3 and p4. The box count stays at 1, so there was no underflow.
    for (int i = 0; i < 4; ++i) h.Pop();
    EXPECT_EQ(h.StackPointer(), 0);
    EXPECT_EQ(dialogs.boxes.size(), 1);

    // A folder where the trace file should be: the box titled "TraceExecution", no fault.
    const QString trace = UserDataFolder() + "/trace.log";
    // Another test may have left a trace file in the user data folder, which the tests share, and
    // mkpath cannot make a folder where a file stands.
    QFile::remove(trace);
    ASSERT_TRUE(QDir().mkpath(trace));
    dialogs.boxes.clear();
    h.setTraceExecution(true);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().title, "TraceExecution");
    EXPECT_EQ(dialogs.boxes.first().text, "Error: 75. Path/File access error");
    EXPECT_EQ(dialogs.boxes.first().buttons, vbOKOnly);
    // Pushing must go on working although tracing was asked for and its file could not be opened.
    h.Push(QStringLiteral("still works"));
    h.Pop();
    h.setTraceExecution(false);
    // Removes the folder again, so that a later test can open its trace file there.
    ASSERT_TRUE(QDir().rmdir(trace));

    // Asking for the fault being handled when there is none gives 51 instead of ending the program.
    ProcTrace stray(QStringLiteral("modX_Stray"), h);
    stray.HandleCurrentFault();
    EXPECT_EQ(h.ErrorNumber(), 51);
    EXPECT_EQ(h.ProcedureName(), "modX_Stray");
}

TEST(ErrHandlerInstance, DefaultsAndTheEndOfRunCheck) {
    ScriptedDialogs dialogs;
    // Two calls must give the same object, since callers share one stack through it.
    EXPECT_EQ(&ErrHandler(), &ErrHandler());
    {
        // The inner scope ends the handler's life before the checks, because the box under test
        // comes from its destructor.
        CErrHandler h;
        EXPECT_EQ(h.Destination(), UserDataFolder() + "/ERRORS.TXT");
        // The program's folder in the user's data folder, named once.
        EXPECT_EQ(h.Destination(), TestUserFolder() + "/data/KDX740 Comm/ERRORS.TXT");
        EXPECT_EQ(h.MaxProcStackItems(), 100);
        EXPECT_TRUE(h.IncludeExpandedInfo());
        EXPECT_TRUE(h.DisplayMsgOnError());
        EXPECT_FALSE(h.TraceExecution());
        // Without a fixture and without a report so far, the title is still empty; it is filled in
        // by the time a fault has been handled.
        EXPECT_TRUE(h.ApplicationTitle().isEmpty());
        h.Push(QStringLiteral("a"));
        h.Push(QStringLiteral("b"));
    }
    ASSERT_EQ(dialogs.boxes.size(), 1);
    // Two names were left: the box gives their count and the topmost one, b.
    EXPECT_EQ(dialogs.boxes.first().text, "Non Fatal Error:\nError Trace Stack = 2 on Terminate.\nProcedure: b");
    EXPECT_EQ(dialogs.boxes.first().icon, vbInformation);
    {
        CErrHandler balanced;
        balanced.Push(QStringLiteral("a"));
        balanced.Pop();
    }
    // The count is still 1, so a balanced handler ends without a box.
    EXPECT_EQ(dialogs.boxes.size(), 1);
}
}  // namespace
