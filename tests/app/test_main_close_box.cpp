// The main window with the real process editor open, against the simulated instrument over TCP
// loopback and a pseudo-terminal: the window manager's close request on the main window (which
// the editor keeps disabled) goes through the editor's own close and its question about what it
// holds. Edit > Database... with a process renamed asks "Save changes to the Database file
// Coater.mdb?", Edit > Instrument... asks "Save Instrument data to a Database file?". Cancel (or
// a Save As the user cancels) keeps everything open and the program running; Yes saves, No
// drops the data; either then ends the program as its close does, without reading the process
// list for a window that goes. With an editor of its own open the editor is busy: the close is
// refused and nothing is asked.
#include "EditorWindowFixture.h"

#include "common/FileBytes.h"
#include "instrument/SimParams.h"
#include "support/FileHelpers.h"

#include "editors/process/InstrumentSet.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWindow>

using namespace monitor_test;

namespace {

using Line = EditorWindowTest::InstrumentLine;
enum class Source { Database, Instrument };
// The answers given to the editor's question: Cancel and then, at a second close request, No;
// Yes (with a file chosen for the instrument's data); Yes with the Save As dialog cancelled and
// then No; No.
enum class Answer { CancelThenNo, Yes, YesDialogCancelledThenNo, No };

struct CloseCase {
    const char* name;
    Line line;
    Source source;
    Answer answer;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

const QString kFileQuestion = QStringLiteral("Save changes to the Database file Coater.mdb?");
const QString kInstrumentQuestion = QStringLiteral("Save Instrument data to a Database file?");

std::string Joined(const QStringList& l) { return l.join(QLatin1String(" | ")).toStdString(); }

class MainCloseBox : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        coater = dataDir.filePath(QStringLiteral("Coater.mdb"));
        kept = dataDir.filePath(QStringLiteral("Kept.mdb"));
    }

    // The instrument holding a set of its own on the line, the main window on line and polling.
    frmMain& startWithTheInstrumentOn(Line line) {
        editor_test::FillInstrument(SimParamsOf(sim));
        frmMain& w = startOnLine(line);
        EXPECT_TRUE(pollingOnLine()) << Joined(sim.commandLog());
        return w;
    }

    // Edit > Database... on Coater.mdb (chosen in the open dialog), process 2 renamed "Mirror"
    // with a click on its node.
    frmProcess* openFileAndRename(frmMain& w) {
        ResetParameterTables();
        EXPECT_TRUE(DBSave(coater));
        dialogs.fileAnswers << coater;
        w.mnuEditDatabase->trigger();
        if (!WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 20000)) return nullptr;
        frmProcess* f = ProcessForm();
        QTreeWidgetItem* node = f->NodeByKey(QStringLiteral("P2"));
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        f->TV1->scrollToItem(node);
        dialogs.inputAnswers << QStringLiteral("Mirror");
        QTest::mouseClick(f->TV1->viewport(), Qt::LeftButton, Qt::NoModifier, f->TV1->visualItemRect(node).center());
        EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Mirror"));
        return f;
    }

    // Edit > Instrument...: the whole upload, unsaved.
    frmProcess* openInstrument(frmMain& w) {
        w.mnuEditInstrument->trigger();
        if (!WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 60000)) return nullptr;
        EXPECT_EQ(ProcessForm()->windowTitle(), QStringLiteral("Edit - [Instrument Upload]"));
        EXPECT_TRUE(ProcessForm()->InstrumentDataUnsaved);
        return ProcessForm();
    }

    // The window system's close request on the main window.
    static void closeRequest(frmMain& w) {
        ASSERT_NE(w.windowHandle(), nullptr);
        w.windowHandle()->close();
    }

    // Process 2's name in a parameter file (memory is left as it was).
    static QString processNameIn(const QString& path) {
        const auto memory = ParameterSnapshot::Take();
        const QString current = CurrentDbPath;
        const bool opened = DBOpen(path);
        const QString name = ProcessList[2].Name.trimmed();
        memory->Restore();
        CurrentDbPath = current;
        return opened ? name : QString();
    }

    QString coater, kept;
};

class CloseWithTheEditorOpen : public MainCloseBox, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWithTheEditorOpen, AsksTheEditorsQuestionAndDoesWhatTheAnswerSays) {
    const CloseCase& c = GetParam();
    frmMain& w = startWithTheInstrumentOn(c.line);
    const bool database = c.source == Source::Database;
    const QPointer<frmProcess> f = database ? openFileAndRename(w) : openInstrument(w);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_FALSE(w.isEnabled());
    dialogs.boxes.clear();
    const QByteArray fileBefore = ReadFileBytes(coater);
    const QString question = database ? kFileQuestion : kInstrumentQuestion;

    // Cancel, or Yes with the Save As dialog cancelled: everything stays open, the program runs,
    // and the editor keeps what it holds.
    if (c.answer == Answer::CancelThenNo || c.answer == Answer::YesDialogCancelledThenNo) {
        dialogs.boxAnswers << (c.answer == Answer::CancelThenNo ? vbCancel : vbYes);
        if (c.answer == Answer::YesDialogCancelledThenNo) dialogs.fileAnswers << std::nullopt;
        ASSERT_NO_FATAL_FAILURE(closeRequest(w));
        EXPECT_EQ(dialogs.boxTexts(), QStringList{question});
        EXPECT_EQ(ExitCalls(), 0);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isEnabled());
        ASSERT_EQ(ProcessForm(), f);
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(f->Busy());
        if (database) {
            EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Mirror"));
        } else {
            EXPECT_TRUE(f->InstrumentDataUnsaved);
            EXPECT_EQ(ProcessList[3].Name.trimmed(), QStringLiteral("Recipe 3"));
        }
        EXPECT_EQ(ReadFileBytes(coater), fileBefore);
        // The program still works: a later close request asks again.
        dialogs.boxes.clear();
    }

    const bool yes = c.answer == Answer::Yes;
    dialogs.boxAnswers << (yes ? vbYes : vbNo);
    if (yes && !database) dialogs.fileAnswers << kept;   // Save As for the instrument's data
    const qsizetype sentBefore = sim.commandLog().size();
    ASSERT_NO_FATAL_FAILURE(closeRequest(w));
    ASSERT_EQ(dialogs.boxes.size(), 1) << Joined(dialogs.boxTexts());
    const MsgBoxCall& box = dialogs.boxes[0];
    EXPECT_EQ(box.text, question);
    EXPECT_EQ(box.icon, vbQuestion);
    EXPECT_EQ(box.buttons, vbYesNoCancel);

    // The editor closed, then the program's own end: placement and settings saved, the exit.
    EXPECT_EQ(ExitCalls(), 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.isNull() || f->isHidden());
    EXPECT_TRUE(ReadAll(iniPath()).contains("[DataLog]"));
    // The process names are not read again for a main window that goes, and the link is ended.
    EXPECT_TRUE(sim.commandLog().mid(sentBefore).filter(QRegularExpression(QStringLiteral("^C\\d+\\?"))).isEmpty())
        << Joined(sim.commandLog().mid(sentBefore));
    if (database) {
        EXPECT_EQ(processNameIn(coater), yes ? QStringLiteral("Mirror") : QStringLiteral("Process 2"));
        if (!yes) {
            EXPECT_EQ(ReadFileBytes(coater), fileBefore);
        }
    } else {
        EXPECT_EQ(FileExists(kept), yes);
        if (yes) {
            EXPECT_EQ(processNameIn(kept), QStringLiteral("Recipe 2"));
        }
    }
}

const CloseCase kCases[] = {
    {"Tcp_Database_CancelThenNo", Line::Tcp, Source::Database, Answer::CancelThenNo},
    {"Pty_Database_Yes", Line::Pty, Source::Database, Answer::Yes},
    {"Tcp_Database_No", Line::Tcp, Source::Database, Answer::No},
    {"Pty_Instrument_CancelThenNo", Line::Pty, Source::Instrument, Answer::CancelThenNo},
    {"Tcp_Instrument_Yes", Line::Tcp, Source::Instrument, Answer::Yes},
    {"Pty_Instrument_YesDialogCancelledThenNo", Line::Pty, Source::Instrument, Answer::YesDialogCancelledThenNo},
    {"Tcp_Instrument_No", Line::Tcp, Source::Instrument, Answer::No},
};

INSTANTIATE_TEST_SUITE_P(App, CloseWithTheEditorOpen, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An editor of the process editor's own is open (modal): the process editor is busy, so the
// main window's close request is refused without a question and everything stays as it was.
TEST_F(MainCloseBox, WhileAnEditorOfTheProcessEditorIsOpenTheCloseIsRefused) {
    frmMain& w = startWithTheInstrumentOn(Line::Tcp);
    frmProcess* f = openFileAndRename(w);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    dialogs.boxes.clear();
    // Once Edit > System... has its window up: the close request, then that window's close box.
    bool shown = false, stillOpen = false;
    int exitsWhileShown = -1;
    qsizetype boxesWhileShown = -1;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shown || !modal || modal == f || !modal->isVisible()) return;
        shown = true;
        poll.stop();
        closeRequest(w);
        exitsWhileShown = ExitCalls();
        boxesWhileShown = dialogs.boxes.size();
        stillOpen = w.isVisible() && f->isVisible() && modal->isVisible();
        modal->close();
    });
    poll.start();
    f->mnuEditSystem->trigger();
    poll.stop();
    ASSERT_TRUE(shown);
    EXPECT_EQ(exitsWhileShown, 0);
    EXPECT_EQ(boxesWhileShown, 0) << Joined(dialogs.boxTexts());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ProcessForm(), f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Mirror"));
}

}  // namespace
