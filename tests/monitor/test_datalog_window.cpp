// The data-log window: loading the settings into its controls, the start/end coupling, typed
// values and their messages, the New and View buttons, values outside a spinner's range.
#include "test_graph_fixture.h"

#include "monitor/DataLog.h"
#include "monitor/frmDataLog.h"
#include "platform/Launcher.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Drives the data-log window through the global DataLog settings and checks both directions: what
// the controls show of them and what a click, a step or a typed text writes back. The controls are
// loaded while open() builds the window, so a test puts its starting values in DataLog first. No
// real dialog appears: message boxes and file dialogs are recorded in dialogs, and requests to
// open a document go to a responder that the test installs.
class DataLogWindowTest : public graph_test::ClockedTest {
protected:
    // DataLog is a global that outlives the test, so it is reset here and again in TearDown;
    // otherwise one test's times and mode would be the next one's starting values.
    void SetUp() override {
        ClockedTest::SetUp();
        ResetDataLog();
        DataLog.LogType = 2;
    }
    void TearDown() override {
        // The QPointer turns null when the window has already been destroyed, so it is not deleted
        // twice. The window goes first, while the settings and the responder it works with are
        // still in place.
        if (window) delete window.data();
        // The responders in the tests capture local variables by reference, so one must not stay
        // installed after its test body has ended.
        SetOpenDocumentResponder({});
        ResetDataLog();
        ClockedTest::TearDown();
    }
    // The window is built but not shown; tests that need real focus or a visible window call
    // show() themselves. Call it once per test, since TearDown deletes just the last window made.
    frmDataLog& open() {
        window = new frmDataLog();
        return *window;
    }
    // Types into a box and leaves it.
    static void type(QLineEdit* box, const QString& text, void (frmDataLog::*lostFocus)(), frmDataLog& w) {
        // Setting the text moves no focus, so the handler that leaving the box would run is called
        // directly. This works on a window that was never shown.
        box->setText(text);
        (w.*lostFocus)();
    }
    QPointer<frmDataLog> window;
};

TEST_F(DataLogWindowTest, LoadShowsTheSettings) {
    DataLog.LogType = 1;
    // The settings are whole seconds, split into minutes and seconds for display: 125 is 2:05 and
    // 3599 is 59:59.
    DataLog.LogStart = 125;
    DataLog.LogEnd = 3599;
    DataLog.LogInterval = 7;
    DataLog.LogFile = QStringLiteral("/data/runs/Monday.txt");
    frmDataLog& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Data Log - [ Monday.txt ]"));
    EXPECT_EQ(w.property("HelpContextID").toInt(), 50);
    EXPECT_TRUE(w.optLog[1]->isChecked());
    EXPECT_FALSE(w.optLog[0]->isChecked());
    EXPECT_EQ(w.txtStartMin->text(), QStringLiteral("2"));
    EXPECT_EQ(w.txtStartSec->text(), QStringLiteral("5"));
    EXPECT_EQ(w.txtEndMin->text(), QStringLiteral("59"));
    EXPECT_EQ(w.txtEndSec->text(), QStringLiteral("59"));
    EXPECT_EQ(w.txtInterval->text(), QStringLiteral("7"));
    EXPECT_EQ(w.spnEndMin->maximum(), 500);
    // The seconds spinner reaches 60, although 60 typed into the start seconds is refused.
    EXPECT_EQ(w.spnStartSec->maximum(), 60);
    // Loading changes no setting.
    EXPECT_EQ(DataLog.LogStart, 125);
    // Filling the boxes and spinners one by one passes through half-loaded times; the start/end
    // coupling must not act on those and write them back.
    EXPECT_EQ(DataLog.LogEnd, 3599);
    EXPECT_EQ(w.optLog[2]->toolTip(), QStringLiteral("Append each run to the log file."));
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("txtInterval"))->toolTip(),
              QStringLiteral("Time between log entries in seconds, 0 for every reading."));
    // The mask drops the vertical alignment flags, which may be set as well.
    EXPECT_EQ(w.txtStartMin->alignment() & Qt::AlignRight, Qt::AlignRight);
}

// The index of an option button is the LogType value it stands for, and the setting changes on the
// click itself, without waiting for OK.
TEST_F(DataLogWindowTest, OptionButtonsSetTheModeAtOnce) {
    frmDataLog& w = open();
    QTest::mouseClick(w.optLog[0], Qt::LeftButton);
    EXPECT_EQ(DataLog.LogType, 0);
    QTest::mouseClick(w.optLog[1], Qt::LeftButton);
    EXPECT_EQ(DataLog.LogType, 1);
    EXPECT_FALSE(w.optLog[0]->isChecked());
}

// The window keeps start <= end by moving the other time, never by refusing the new one. The steps
// build on each other, so their order matters.
TEST_F(DataLogWindowTest, RaisingTheStartDragsTheEndAndLoweringTheEndDragsTheStart) {
    DataLog.LogStart = 0;
    DataLog.LogEnd = 300;   // 5:00
    frmDataLog& w = open();
    // 6:00 is 360 s, past the end at 300 s, so the end is pulled up to the same 360 s and its
    // boxes follow.
    w.spnStartMin->setValue(6);
    EXPECT_EQ(DataLog.LogStart, 360);
    EXPECT_EQ(DataLog.LogEnd, 360);
    EXPECT_EQ(w.txtEndMin->text(), QStringLiteral("6"));
    EXPECT_EQ(w.txtEndSec->text(), QStringLiteral("0"));
    w.spnStartMin->setValue(2);   // start 2:00, end stays 6:00
    EXPECT_EQ(DataLog.LogStart, 120);
    EXPECT_EQ(DataLog.LogEnd, 360);
    // The reverse case: an end of 60 s lies before the start at 120 s, so the start is pulled down
    // to 60 s.
    w.spnEndMin->setValue(1);
    EXPECT_EQ(DataLog.LogEnd, 60);
    EXPECT_EQ(DataLog.LogStart, 60);
    EXPECT_EQ(w.txtStartMin->text(), QStringLiteral("1"));
    // From 1:00 to 1:01: the end moves away from the start, so the start stays at 60 s.
    w.spnEndSec->stepUp();
    EXPECT_EQ(DataLog.LogEnd, 61);
    EXPECT_EQ(DataLog.LogStart, 60);
    w.spnInterval->setValue(0);
    EXPECT_EQ(DataLog.LogInterval, 0);
}

// All entries go into one window in this order, so a refused entry shows what an earlier one left.
// For example, 600 is put back to the 3 accepted just before it.
TEST_F(DataLogWindowTest, TypedValuesAreCheckedRoundedAndPutBack) {
    frmDataLog& w = open();
    struct Case {
        QLineEdit* frmDataLog::*box;
        void (frmDataLog::*leave)();
        const char* typed;
        const char* shown;
        const char* message;   // nullptr: accepted
    };
    // Text is read as its leading number: "abc" gives 0 and " 12abc" gives 12. A fraction is
    // rounded after it is accepted, so 59.6 seconds passes and becomes 60, while 61 for the
    // interval is over its limit and is put back to 60.
    const Case cases[] = {
        {&frmDataLog::txtStartMin, &frmDataLog::txtStartMin_LostFocus, "7.6", "8", nullptr},
        {&frmDataLog::txtStartMin, &frmDataLog::txtStartMin_LostFocus, "abc", "0", nullptr},
        {&frmDataLog::txtStartMin, &frmDataLog::txtStartMin_LostFocus, "3", "3", nullptr},
        {&frmDataLog::txtStartMin, &frmDataLog::txtStartMin_LostFocus, "600", "3", "Valid values are 0 to 500 minutes."},
        {&frmDataLog::txtEndMin, &frmDataLog::txtEndMin_LostFocus, "-1", "8", "Valid values are 0 to 500 minutes."},
        {&frmDataLog::txtEndSec, &frmDataLog::txtEndSec_LostFocus, "59.6", "60", nullptr},
        {&frmDataLog::txtStartSec, &frmDataLog::txtStartSec_LostFocus, "60", "0", "Valid values are 0 to 59 seconds."},
        {&frmDataLog::txtInterval, &frmDataLog::txtInterval_LostFocus, "60", "60", nullptr},
        {&frmDataLog::txtInterval, &frmDataLog::txtInterval_LostFocus, "61", "60", "Valid values are 0 to 60 seconds."},
        {&frmDataLog::txtInterval, &frmDataLog::txtInterval_LostFocus, " 12abc", "12", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.boxes.clear();
        type(w.*c.box, QString::fromLatin1(c.typed), c.leave, w);
        EXPECT_EQ((w.*c.box)->text(), QString::fromLatin1(c.shown));
        ASSERT_EQ(dialogs.boxes.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
            EXPECT_EQ(dialogs.boxes[0].icon, 0);
        }
    }
    // The last accepted start is 3 minutes with 0 seconds, 3 * 60 = 180. The refused 600 minutes
    // and 60 seconds left no trace in the setting.
    EXPECT_EQ(DataLog.LogStart, 180);
    EXPECT_EQ(DataLog.LogEnd, 540);       // 8:60 (the first entry dragged the end to 8:00)
    EXPECT_EQ(DataLog.LogInterval, 12);
}

// Covers the link from a real focus change to the check, which the direct handler calls elsewhere
// bypass. Focus moves between boxes only in a shown, active window, hence the wait for exposure.
TEST_F(DataLogWindowTest, LeavingATextBoxChecksIt) {
    frmDataLog& w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    w.txtStartMin->setFocus();
    w.txtStartMin->setText(QStringLiteral("4"));
    w.txtInterval->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(DataLog.LogStart, 240);
}

TEST_F(DataLogWindowTest, NewAsksForAFileAndChangesOnlyTheName) {
    DataLog.LogFile = QStringLiteral("KDX740");
    frmDataLog& w = open();
    const QString chosen = workDir.filePath(QStringLiteral("Tuesday run.txt"));
    // Answers are used in order: the empty one is a cancelled dialog, the second picks the file.
    dialogs.fileAnswers << std::nullopt << chosen;
    w.cmdNew_Click();   // cancelled
    EXPECT_EQ(DataLog.LogFile, QStringLiteral("KDX740"));
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    // A reference into the recorded list, so it is read before the next click records another
    // dialog and may move the entries.
    const FileDialogCall& call = dialogs.fileDialogs[0];
    EXPECT_EQ(call.kind, FileDialogCall::Open);
    EXPECT_EQ(call.title, QStringLiteral("New Log File"));
    // The dialog is offered the name with .txt added, while the setting itself keeps the bare
    // KDX740.
    EXPECT_EQ(call.fileName, QStringLiteral("KDX740.txt"));
    EXPECT_EQ(call.filter, QStringLiteral("Data Files (*.txt)|*.txt"));
    EXPECT_EQ(call.filterIndex, 1);
    QTest::mouseClick(w.cmdNew, Qt::LeftButton);
    EXPECT_EQ(DataLog.LogFile, chosen);
    // The title set after New has no spaces inside the brackets, unlike the one set on loading.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Data Log - [Tuesday run.txt]"));
    EXPECT_FALSE(QFile::exists(chosen));   // made by the first row only
}

TEST_F(DataLogWindowTest, ViewOpensTheFileByUrlNeverThroughAShell) {
    QList<QUrl> opened;
    SetOpenDocumentResponder([&](const QUrl& url) {
        opened << url;
        return false;   // nothing to open it with: no message of the program's own
    });
    // Spaces, a semicolon, quotes and $( ) are legal in a file name but mean something to a shell.
    // The name must come back from the URL unchanged.
    DataLog.LogFile = workDir.filePath(QStringLiteral("run; rm -rf x $(id) 'q'.txt"));
    {
        // The file has to exist, or View would report it as not written yet and open nothing.
        QFile f(DataLog.LogFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    frmDataLog& w = open();
    QTest::mouseClick(w.cmdView, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(DataLog.LogFile));
    EXPECT_EQ(opened[0].toLocalFile(), DataLog.LogFile);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// View on a log that cannot be shown opens nothing and says why and what to do: no file named,
// a file not written yet (what writes it depends on the log mode), a folder, a FIFO. A bare name
// is the file in the current folder.
TEST_F(DataLogWindowTest, ViewOfALogThatIsNotThereSaysWhyAndWhatToDo) {
    QList<QUrl> opened;
    SetOpenDocumentResponder([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString fifo = workDir.filePath(QStringLiteral("pipe.txt"));
    // mkfifo makes the pipe without opening it. View must tell its kind without a blocking open,
    // which would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = workDir.filePath(QStringLiteral("Monday.txt"));
    const QString here = QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("no such log.txt")));
    const struct {
        const char* name;
        QString file;
        int type;
        QString text;
    } cases[] = {
        {"none named", QString(), 2, QStringLiteral("No log file is named.\n\nChoose a log file with New.")},
        {"not written yet", missing, 1,
         QStringLiteral("The data log \"%1\" does not exist yet: it is written when the next run starts.\n\nView it "
                        "once a run has started, or choose another log file with New.")
             .arg(missing)},
        {"a bare name not written yet", QStringLiteral("no such log.txt"), 2,
         QStringLiteral("The data log \"%1\" does not exist yet: it is written when the next run starts.\n\nView it "
                        "once a run has started, or choose another log file with New.")
             .arg(here)},
        {"nothing logged", missing, 0,
         QStringLiteral("The data log \"%1\" does not exist yet, and nothing is logged while None is chosen.\n\n"
                        "Choose Overwrite or Append: the next run writes the file.")
             .arg(missing)},
        {"a folder", workDir.path(), 2,
         QStringLiteral("The data log \"%1\" cannot be viewed: it is a folder.\n\nChoose a log file with New.")
             .arg(workDir.path())},
        {"a FIFO", fifo, 2,
         QStringLiteral("The data log \"%1\" cannot be viewed: it is not a regular file.\n\nChoose another log file "
                        "with New.")
             .arg(fifo)},
    };
    frmDataLog& w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        // The file changes after the window was built, so View has to use the setting as it is at
        // the click, not a name kept from loading.
        DataLog.LogFile = c.file;
        // The mode is chosen through its button, so button and LogType agree when the message is
        // picked: the same missing file gets one text for Overwrite and another for None.
        QTest::mouseClick(w.optLog[static_cast<size_t>(c.type)], Qt::LeftButton);
        ASSERT_TRUE(w.optLog[static_cast<size_t>(c.type)]->isChecked());
        QTest::mouseClick(w.cmdView, Qt::LeftButton);
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
        EXPECT_EQ(dialogs.boxes[0].icon, 0);
        EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("KDX740 Comm"));
    }
    // Once written, the same file opens and nothing is said.
    dialogs.boxes.clear();
    // The last case left the FIFO as the log, so the name is set back to the missing file before
    // that file is created.
    DataLog.LogFile = missing;
    {
        QFile f(missing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(w.cmdView, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), missing);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// The text boxes show the stored time itself, not the spinner's value, which cannot pass 500:
// 31000 s shows 516 and 32000 s shows 533.
TEST_F(DataLogWindowTest, StoredValuesOutsideTheSpinnerRangesAreShownAndKept) {
    DataLog.LogStart = 31000;   // 516:40, above the 500 minutes of the spinner
    DataLog.LogEnd = 32000;
    DataLog.LogInterval = 90;
    DataLog.LogType = 5;        // no option button for it
    frmDataLog& w = open();
    EXPECT_EQ(w.txtStartMin->text(), QStringLiteral("516"));
    EXPECT_EQ(w.txtEndMin->text(), QStringLiteral("533"));
    EXPECT_EQ(w.txtInterval->text(), QStringLiteral("90"));
    for (QRadioButton* b : w.optLog) EXPECT_FALSE(b->isChecked());
    // Closing with OK must not write the spinner values back: a start capped at 500 minutes would
    // turn 31000 s into 500:40, or 30040 s.
    w.cmdForm_Click();
    EXPECT_EQ(DataLog.LogStart, 31000);
    EXPECT_EQ(DataLog.LogEnd, 32000);
    EXPECT_EQ(DataLog.LogInterval, 90);
    EXPECT_EQ(DataLog.LogType, 5);
}

TEST_F(DataLogWindowTest, AStepBeyondTheLongestStoredTimeStopsThere) {
    DataLog.LogStart = 0;
    DataLog.LogEnd = 32767;   // 546:07, the longest time the setting holds
    frmDataLog& w = open();
    EXPECT_EQ(w.txtEndMin->text(), QStringLiteral("546"));
    // The seconds start at 7 and stop at 60 after 53 steps. Already 546:08 is 32768 s, one more
    // than a signed 16-bit value holds, so the setting stays at 32767 instead of wrapping to a
    // negative time.
    for (int i = 0; i < 60; ++i) w.spnEndSec->stepUp();
    EXPECT_EQ(w.spnEndSec->value(), 60);
    EXPECT_EQ(DataLog.LogEnd, 32767);
    EXPECT_EQ(DataLog.LogStart, 0);
    w.spnEndSec->stepDown();
    EXPECT_EQ(DataLog.LogEnd, 32767);   // 546:59 is still beyond it
    // The minutes shown are 546 but the spinner ends at 500, so one step down lands on 500, not
    // 545. With the 59 seconds left by the step before, that is 30059 s.
    w.spnEndMin->stepDown();    // into the spinner's range: 500:59
    EXPECT_EQ(DataLog.LogEnd, 500 * 60 + 59);
}

// These windows come from ShowDataLogWindow, not open(), so TearDown does not delete them. Each
// pass must see its window destroyed, and the second pass then gets a new one.
TEST_F(DataLogWindowTest, OkAndEscCloseTheWindow) {
    for (bool esc : {false, true}) {
        frmDataLog* w = ShowDataLogWindow(nullptr);
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(ShowDataLogWindow(nullptr), w);   // one window
        QPointer<frmDataLog> alive(w);
        if (esc)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseClick(w->cmdForm, Qt::LeftButton);
        // Closing may hide the window first and destroy it later, so both states are accepted
        // here.
        EXPECT_TRUE(!alive || !alive->isVisible());
        // A deferred delete normally waits for the event loop, which the test does not run;
        // sending the posted event carries it out now, so the check below can demand that the
        // window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
}

}  // namespace
