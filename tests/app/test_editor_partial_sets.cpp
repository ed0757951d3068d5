// The main window with the real process editor against the simulated instrument over TCP
// loopback and a pseudo-terminal, with parameter files in a temporary folder: what the editor
// writes over the instrument and over the user's files.
// - An upload in which one reply comes late reads the rest of the group no more: the box after it
//   names what was not read, a later download leaves those records out and says so, and a save
//   of that set says that the file holds a partial set.
// - A download of a set read from the instrument saves it only where the user says, never over
//   the file the settings name or the editor opened before.
// - Upload asks to save the open file's edits first, as File > Open does.
// - The main window's close during a download or an upload ends the transfer with its "XSTOP",
//   then asks the editor's question; Cancel keeps the program open.
// - A read-back that fails at the end of a download says that the file was not saved, and the
//   editor keeps the set it sent, under the caption of its file.
#include "EditorWindowFixture.h"
#include "TenfoldTimes.h"

#include "common/FileBytes.h"
#include "instrument/SimParams.h"
#include "support/FileHelpers.h"
#include "support/TextHelpers.h"

#include "editors/process/InstrumentSet.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWindow>

using namespace monitor_test;

namespace {

using Line = EditorWindowTest::InstrumentLine;

const QString kCrLf = QStringLiteral("\r\n");
const QString kOverwrite = QStringLiteral(
    "This will completely overwrite KDX-740 data.\r\n"
    "Save the current KDX-740 setup before download?");
const QString kInstrumentQuestion = QStringLiteral("Save Instrument data to a Database file?");
const QString kStopped = QStringLiteral("The transfer was stopped: the program is closing.");

std::string Joined(const QStringList& l) { return l.join(QLatin1String(" | ")).toStdString(); }
std::string LineName(const ::testing::TestParamInfo<Line>& info) { return info.param == Line::Tcp ? "Tcp" : "Pty"; }

// The material numbers of the write commands ("F7 1,Name") in a log.
QList<int> MaterialsWritten(const QStringList& log) {
    QList<int> written;
    const QRegularExpression write(QStringLiteral("^F(\\d+) 1,"));
    for (const QString& c : log)
        if (const QRegularExpressionMatch m = write.match(c); m.hasMatch()) written << m.captured(1).toInt();
    return written;
}

class EditorSets : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        coater = dataDir.filePath(QStringLiteral("Coater.mdb"));
        kept = dataDir.filePath(QStringLiteral("Kept.mdb"));
    }
    // The instrument with a set of its own, the main window on line and polling; the settings
    // name `database` as the parameter file (none: the default).
    frmMain& startWithTheInstrumentOn(Line line, const QString& database = {}) {
        // A co-deposition model: the instrument's own processes can go back to it.
        sim.setCoDep(true);
        editor_test::FillInstrument(SimParamsOf(sim));
        QString ini = OpenSimulatedLine(sim, line == Line::Pty, programDir);
        if (!database.isEmpty()) ini += QStringLiteral("[Database]\r\nFile=") + database + kCrLf;
        writeIni(ini);
        frmMain& w = open();
        w.show();
        RegisterProcessEditor();
        RegisterParameterEditors();
        EXPECT_TRUE(pollingOnLine()) << Joined(sim.commandLog());
        return w;
    }

    // The user's file: process 2 "Mirror", material 7 "Copper", the rest as the template has it.
    void makeUsersFile(const QString& path) {
        ResetParameterTables();
        ProcessList[2].Name = QStringLiteral("Mirror");
        MaterialList[7].Name = QStringLiteral("Copper");
        ASSERT_TRUE(DBSave(path));
        ResetParameterTables();
    }

    frmProcess* waitForEditor(int ms = 60000) {
        if (!WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible() && !ProcessForm()->Busy(); },
                     ms))
            return nullptr;
        return ProcessForm();
    }

    // Edit > Database..., the file chosen in the open dialog when the settings name none.
    frmProcess* openFile(frmMain& w, const QString& path) {
        if (CurrentDbPath != path) dialogs.fileAnswers << path;
        w.mnuEditDatabase->trigger();
        return waitForEditor(20000);
    }

    // A click on process 2's node renames it.
    static void renameProcess2(frmProcess* f, ScriptedDialogs& dialogs, const QString& name) {
        QTreeWidgetItem* node = f->NodeByKey(QStringLiteral("P2"));
        ASSERT_NE(node, nullptr);
        f->TV1->scrollToItem(node);
        dialogs.inputAnswers << name;
        QTest::mouseClick(f->TV1->viewport(), Qt::LeftButton, Qt::NoModifier, f->TV1->visualItemRect(node).center());
        ASSERT_EQ(ProcessList[2].Name.trimmed(), name);
    }

    static void tickAll(frmProcess* f) {
        if (!f->chkAll->isChecked())
            QTest::mouseClick(f->chkAll, Qt::LeftButton, Qt::NoModifier, QPoint(6, f->chkAll->height() / 2));
        ASSERT_TRUE(f->chkAll->isChecked());
    }

    // Once every reply has gone out and every batch the instrument got is closed.
    bool settled() {
        return WaitFor(
            [&] {
                return sim.repliesHeldBack() == 0 &&
                       sim.countOf(QStringLiteral("XSTART")) == sim.countOf(QStringLiteral("XSTOP")) &&
                       (ProcessForm() == nullptr || !ProcessForm()->Busy());
            },
            30000);
    }

    static void closeRequest(frmMain& w) {
        ASSERT_NE(w.windowHandle(), nullptr);
        w.windowHandle()->close();
    }

    // Process 2's and material 7's names in a parameter file (memory is left as it was).
    static QStringList namesIn(const QString& path) {
        const auto memory = ParameterSnapshot::Take();
        const QString current = CurrentDbPath;
        const bool opened = DBOpen(path);
        const QStringList names{ProcessList[2].Name.trimmed(), MaterialList[7].Name.trimmed()};
        memory->Restore();
        CurrentDbPath = current;
        return opened ? names : QStringList();
    }

    QString coater, kept;
};

// ---------------------------------------------------------------------------------------------
// An upload that did not read everything

class PartialUpload : public EditorSets, public ::testing::WithParamInterface<Line> {};

TEST_P(PartialUpload, NamesWhatWasNotReadLeavesItOutOfTheDownloadAndSavesItAsPartial) {
    frmMain& w = startWithTheInstrumentOn(GetParam());
    CommLink().ReplyTimeoutMs = kTimeoutMs;
    // Material 7's density comes 5 s late: materials 7 to 100 are not read.
    sim.addFault(SimFault::LateReply, 1, QStringLiteral("F7? 2"), LateMs(5));
    w.mnuEditInstrument->trigger();
    frmProcess* f = waitForEditor();
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_TRUE(settled());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Instrument Upload]"));
    EXPECT_EQ(
        dialogs.boxTexts(),
        (QStringList{QStringLiteral("Instrument Read Error: Material 7\r\nTimeout"),
                     QStringLiteral("Not read: Materials 7 to 100.\r\nThe editor holds no instrument values for them: "
                                    "a download leaves them out.")}));
    EXPECT_EQ(MaterialList[6].Name.trimmed(), QStringLiteral("Mat6"));
    EXPECT_NE(MaterialList[8].Name.trimmed(), QStringLiteral("Mat8"));
    EXPECT_EQ(Unread().text(), QStringLiteral("Materials 7 to 100"));

    // Download with ALL, nothing saved first: materials 7 to 100 are not written, and the
    // instrument keeps them.
    dialogs.boxes.clear();
    sim.clearLog();
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    dialogs.boxAnswers << vbNo << vbNo;  // nothing saved first; the instrument's data not saved
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(settled()) << Joined(sim.commandLog().mid(sim.commandLog().size() - 8));
    const QList<int> written = MaterialsWritten(sim.commandLog());
    EXPECT_EQ(written.size(), 6) << Joined(sim.commandLog().filter(QRegularExpression(QStringLiteral("^F\\d+ 1,"))));
    EXPECT_TRUE(written.contains(6));
    EXPECT_FALSE(written.contains(7));
    EXPECT_EQ(SimParamsOf(sim).materials[7].name, Name16(QStringLiteral("Mat7")));
    EXPECT_EQ(SimParamsOf(sim).materials[100].name, Name16(QStringLiteral("Mat100")));
    EXPECT_DOUBLE_EQ(SimParamsOf(sim).materials[8].density, 100 + 8 * 7);
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{kOverwrite,
                           QStringLiteral("Left out of the download: Materials 7 to 100.\r\nNo upload read them from "
                                          "the instrument, which keeps its own."),
                           kInstrumentQuestion}));
    EXPECT_TRUE(f->InstrumentDataUnsaved);

    // Save As: the file holds a partial set, and the box says so.
    dialogs.boxes.clear();
    dialogs.fileAnswers << kept;
    f->mnuFileSaveAs->trigger();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("The database file Kept.mdb holds a partial set.\r\n"
                                                             "Not read from the instrument: Materials 7 to 100.")});
    EXPECT_TRUE(FileExists(kept));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Kept.mdb]"));
}

// An upload that read everything: no box, nothing left out, a save without a word.
TEST_P(PartialUpload, AWholeUploadKeepsTodaysBehaviour) {
    frmMain& w = startWithTheInstrumentOn(GetParam());
    w.mnuEditInstrument->trigger();
    frmProcess* f = waitForEditor();
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
    EXPECT_FALSE(Unread().any());
    dialogs.fileAnswers << kept;
    f->mnuFileSaveAs->trigger();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
    EXPECT_EQ(namesIn(kept), (QStringList{QStringLiteral("Recipe 2"), QStringLiteral("Mat7")}));
}

INSTANTIATE_TEST_SUITE_P(App, PartialUpload, ::testing::Values(Line::Tcp, Line::Pty), LineName);

// ---------------------------------------------------------------------------------------------
// The download's save

class DownloadSave : public EditorSets, public ::testing::WithParamInterface<Line> {};

// The settings name the user's file, and its backup is there from an earlier download. Edit >
// Instrument..., Download: the user's file and its backup keep every byte; the instrument's set
// goes where the user says.
TEST_P(DownloadSave, AnInstrumentSetIsSavedWhereTheUserSaysNeverOverTheSettingsFile) {
    const QString user = dataDir.filePath(QStringLiteral("KDX740.mdb"));
    const QString backup = dataDir.filePath(QStringLiteral("KDX740_org.mdb"));
    ASSERT_NO_FATAL_FAILURE(makeUsersFile(user));
    ASSERT_TRUE(QFile::copy(user, backup));
    const QByteArray userBytes = ReadFileBytes(user);
    frmMain& w = startWithTheInstrumentOn(GetParam(), user);
    ASSERT_EQ(CurrentDbPath, user);
    w.mnuEditInstrument->trigger();
    frmProcess* f = waitForEditor();
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());

    // No: nothing is saved anywhere, and the set stays the instrument's, unsaved.
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    dialogs.boxAnswers << vbNo << vbNo;
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{kOverwrite, kInstrumentQuestion}));
    EXPECT_EQ(dialogs.boxes.last().icon, vbQuestion);
    EXPECT_EQ(ReadFileBytes(user), userBytes);
    EXPECT_EQ(ReadFileBytes(backup), userBytes);
    EXPECT_TRUE(f->InstrumentDataUnsaved);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Instrument Upload]"));

    // Yes: the Save As dialog, and the set goes into the file chosen there.
    dialogs.boxes.clear();
    dialogs.boxAnswers << vbNo << vbYes;
    dialogs.fileAnswers << kept;
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{kOverwrite, kInstrumentQuestion}));
    EXPECT_EQ(ReadFileBytes(user), userBytes);
    EXPECT_EQ(namesIn(kept), (QStringList{QStringLiteral("Recipe 2"), QStringLiteral("Mat7")}));
    EXPECT_FALSE(f->InstrumentDataUnsaved);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Kept.mdb]"));
}

// The everyday road: the user's file opened with Edit > Database... and closed with OK; later
// Edit > Instrument... and Download: the file keeps every byte. A set opened from a file is
// still saved into it after its download.
TEST_P(DownloadSave, AFileOpenedEarlierIsNotOverwrittenByAnInstrumentSet) {
    ASSERT_NO_FATAL_FAILURE(makeUsersFile(coater));
    frmMain& w = startWithTheInstrumentOn(GetParam(), coater);
    frmProcess* f = openFile(w, coater);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_EQ(f->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([] { return ProcessForm() == nullptr; }, 20000));
    const QByteArray fileBytes = ReadFileBytes(coater);

    w.mnuEditInstrument->trigger();
    f = waitForEditor();
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_TRUE(settled());
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    dialogs.boxAnswers << vbNo << vbNo;
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{kOverwrite, kInstrumentQuestion}));
    EXPECT_EQ(ReadFileBytes(coater), fileBytes);
    EXPECT_FALSE(FileExists(dataDir.filePath(QStringLiteral("Coater_org.mdb"))));
}

INSTANTIATE_TEST_SUITE_P(App, DownloadSave, ::testing::Values(Line::Tcp, Line::Pty), LineName);

// ---------------------------------------------------------------------------------------------
// Upload over the open file's edits

class UploadOverEdits : public EditorSets, public ::testing::WithParamInterface<Line> {};

TEST_P(UploadOverEdits, AsksToSaveTheEditsFirst) {
    ASSERT_NO_FATAL_FAILURE(makeUsersFile(coater));
    frmMain& w = startWithTheInstrumentOn(GetParam(), coater);
    frmProcess* f = openFile(w, coater);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_NO_FATAL_FAILURE(renameProcess2(f, dialogs, QStringLiteral("Lens")));
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    const QByteArray fileBytes = ReadFileBytes(coater);
    const QString question = QStringLiteral("Save changes to the Database file Coater.mdb?");

    // Cancel: nothing is read, the rename stays.
    dialogs.boxes.clear();
    sim.clearLog();
    dialogs.boxAnswers << vbCancel;
    QTest::mouseClick(f->cmdUpload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs.boxTexts(), QStringList{question});
    EXPECT_EQ(dialogs.boxes[0].icon, vbQuestion);
    EXPECT_EQ(dialogs.boxes[0].buttons, vbYesNoCancel);
    EXPECT_EQ(sim.countOf(QStringLiteral("XSTART")), 0);
    EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Lens"));
    EXPECT_EQ(ReadFileBytes(coater), fileBytes);

    // Yes: the rename is saved, then the upload replaces the set.
    dialogs.boxes.clear();
    dialogs.boxAnswers << vbYes;
    QTest::mouseClick(f->cmdUpload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs.boxTexts(), QStringList{question});
    EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Recipe 2"));
    EXPECT_EQ(namesIn(coater), (QStringList{QStringLiteral("Lens"), QStringLiteral("Copper")}));

    // The upload's set holds no edits of the file: a second upload asks nothing.
    dialogs.boxes.clear();
    QTest::mouseClick(f->cmdUpload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
}

INSTANTIATE_TEST_SUITE_P(App, UploadOverEdits, ::testing::Values(Line::Tcp, Line::Pty), LineName);

// ---------------------------------------------------------------------------------------------
// The main window's close during a transfer

enum class Transfer { Download, Upload };
struct CloseCase {
    const char* name;
    Line line;
    Transfer transfer;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringATransfer : public EditorSets, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringATransfer, EndsTheTransferThenAsksTheEditorsQuestion) {
    const CloseCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeUsersFile(coater));
    frmMain& w = startWithTheInstrumentOn(c.line, coater);
    const QPointer<frmProcess> f = openFile(w, coater);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_NO_FATAL_FAILURE(renameProcess2(f, dialogs, QStringLiteral("Lens")));
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    const QByteArray fileBytes = ReadFileBytes(coater);
    const bool download = c.transfer == Transfer::Download;
    dialogs.boxes.clear();
    sim.clearLog();

    // The close request once the films' batch waits for a reply.
    bool requested = false;
    int exitsAtRequest = -1;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (requested || sim.countOf(QStringLiteral("XSTART")) < 3 || !Comm_ExchangeRunning()) return;
        requested = true;
        poll.stop();
        closeRequest(w);
        exitsAtRequest = ExitCalls();
    });
    poll.start();
    // Download: nothing saved first. Upload: the rename is not saved. Then the stop's box, and
    // Cancel to the editor's question.
    dialogs.boxAnswers << vbNo << vbOK << vbCancel;
    QTest::mouseClick(download ? f->cmdDownload : f->cmdUpload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return requested; }, 30000)) << Joined(sim.commandLog());
    ASSERT_TRUE(settled()) << Joined(sim.commandLog().mid(sim.commandLog().size() - 8));
    ASSERT_TRUE(WaitFor([&] { return dialogs.boxes.size() >= 3; }, 20000)) << Joined(dialogs.boxTexts());
    poll.stop();
    EXPECT_EQ(exitsAtRequest, 0);

    // The transfer went no further than the films' batch, which its "XSTOP" closed.
    EXPECT_EQ(sim.countOf(QStringLiteral("XSTART")), 3) << Joined(sim.commandLog());
    EXPECT_EQ(sim.countOf(QStringLiteral("XSTOP")), 3);
    EXPECT_EQ(sim.commandLog().last(), QStringLiteral("XSTOP"))
        << Joined(sim.commandLog().mid(sim.commandLog().size() - 4));

    // The transfer's question, the stop's one box, then the editor's question; Cancel keeps
    // everything open.
    const QStringList boxes = dialogs.boxTexts();
    ASSERT_EQ(boxes.size(), 3) << Joined(boxes);
    EXPECT_EQ(boxes[0], download ? kOverwrite : QStringLiteral("Save changes to the Database file Coater.mdb?"));
    EXPECT_TRUE(boxes[1].startsWith(
        kStopped + (download ? QStringLiteral(" Not written: Films") : QStringLiteral(" Not read: Films"))))
        << Joined(boxes);
    EXPECT_TRUE(boxes[1].contains(
        QStringLiteral("Materials, Relays, Inputs, Sensors, Sources, Logic Statements, System Setup.")))
        << Joined(boxes);
    EXPECT_EQ(boxes[2],
              download ? QStringLiteral("Save changes to the Database file Coater.mdb?") : kInstrumentQuestion);
    EXPECT_EQ(dialogs.boxes[2].buttons, vbYesNoCancel);
    EXPECT_EQ(ExitCalls(), 0);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(ProcessForm(), f.data());
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->Busy());
    EXPECT_EQ(ReadFileBytes(coater), fileBytes);
    if (download) {
        EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Lens"));
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
    } else {
        EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Recipe 2"));
        EXPECT_TRUE(Unread().anyIn(kGroupFilms));
    }

    // A second close request asks again; Yes saves (the instrument's partial set into the file
    // chosen, with its note), and the program ends.
    dialogs.boxes.clear();
    dialogs.boxAnswers << vbYes;
    if (!download) dialogs.fileAnswers << kept;
    ASSERT_NO_FATAL_FAILURE(closeRequest(w));
    EXPECT_EQ(ExitCalls(), 1);
    if (download) {
        EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Save changes to the Database file Coater.mdb?")});
        EXPECT_EQ(namesIn(coater), (QStringList{QStringLiteral("Lens"), QStringLiteral("Copper")}));
    } else {
        ASSERT_EQ(dialogs.boxes.size(), 2) << Joined(dialogs.boxTexts());
        EXPECT_EQ(dialogs.boxes[0].text, kInstrumentQuestion);
        EXPECT_TRUE(dialogs.boxes[1].text.startsWith(QStringLiteral("The database file Kept.mdb holds a partial set.")))
            << Joined(dialogs.boxTexts());
        EXPECT_EQ(namesIn(kept)[0], QStringLiteral("Recipe 2"));
        EXPECT_EQ(ReadFileBytes(coater), fileBytes);
    }
}

const CloseCase kCloseCases[] = {
    {"Tcp_Download", Line::Tcp, Transfer::Download},
    {"Pty_Download", Line::Pty, Transfer::Download},
    {"Tcp_Upload", Line::Tcp, Transfer::Upload},
    {"Pty_Upload", Line::Pty, Transfer::Upload},
};
INSTANTIATE_TEST_SUITE_P(App, CloseDuringATransfer, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A read-back that fails at the end of a download

class ReadBackFails : public EditorSets, public ::testing::WithParamInterface<Line> {};

TEST_P(ReadBackFails, SaysTheFileWasNotSavedAndKeepsTheSetItSent) {
    ASSERT_NO_FATAL_FAILURE(makeUsersFile(coater));
    frmMain& w = startWithTheInstrumentOn(GetParam(), coater);
    frmProcess* f = openFile(w, coater);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_NO_FATAL_FAILURE(tickAll(f));
    CommLink().ReplyTimeoutMs = kTimeoutMs;
    const auto memory = ParameterSnapshot::Take();
    const QByteArray fileBytes = ReadFileBytes(coater);
    dialogs.boxes.clear();
    // The read-back of input 3 comes 3 s late.
    sim.addFault(SimFault::LateReply, 1, QStringLiteral("GA3?"), LateMs(3));
    dialogs.boxAnswers << vbNo;
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(settled());
    const QStringList boxes = dialogs.boxTexts();
    ASSERT_EQ(boxes.size(), 3) << Joined(boxes);
    EXPECT_EQ(boxes[1], QStringLiteral("Instrument Read Error: Input 3\r\nTimeout"));
    EXPECT_EQ(boxes[2], QStringLiteral("Not read back: Inputs 3 to 16, Relays, Sensors, Sources.\r\nThe database file "
                                       "Coater.mdb was not saved: it was left as it was, and the editor keeps the set "
                                       "that was sent."));
    EXPECT_EQ(ReadFileBytes(coater), fileBytes);
    EXPECT_TRUE(memory->Current());
    EXPECT_EQ(EditSource(), 0);
    EXPECT_FALSE(f->InstrumentDataUnsaved);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));

    // OK asks nothing: memory is the file's set.
    dialogs.boxes.clear();
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([] { return ProcessForm() == nullptr; }, 20000));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
}

INSTANTIATE_TEST_SUITE_P(App, ReadBackFails, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
