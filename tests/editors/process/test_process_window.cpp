// The process editor window with scripted dialogs, real parameter files and the simulated
// instrument: loading, the file commands, Cancel, the close rules, the transfer boxes and
// buttons, the download with saving, refusals while a transfer runs, and the main window's
// Edit menu opening the editor and getting back control.
#include "InstrumentSet.h"
#include "ProcessEditorFixture.h"

#include "common/Artefacts.h"
#include "common/FileBytes.h"
#include "common/FileModes.h"
#include "common/NoModeOverride.h"
#include "params/DbTestKit.h"
#include "support/FileHelpers.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace editor_test;

namespace {

int g_exitCalls = 0;
void RecordExit(int) { ++g_exitCalls; }

class ProcessWindow : public EditorTest {
protected:
    // A parameter file whose process 2 is "From file" with one layer.
    QString makeDatabase(const QString& name) {
        ResetTables();
        ProcessList[2].Name = "From file";
        MakeChain(2, "1");
        for (int n = 1; n <= 16; ++n) {
            InputList[static_cast<size_t>(n)].Name = QStringLiteral("In%1").arg(n);
            RelayList[static_cast<size_t>(n)].Name = QStringLiteral("Out%1").arg(n);
        }
        const QString path = workDir.filePath(name);
        EXPECT_TRUE(DBSave(path));
        return path;
    }

    // The state the window finds when it opens.
    void startState() {
        ResetTables();
        ProcessList[9].Name = "Before";
        MakeChain(9, "5");
    }
};

// Only queries (and the batch brackets) in a command log.
void ExpectQueriesOnly(const QStringList& log) {
    for (const QString& c : log) {
        const QString g = Simulator::CommandGroup(c);
        EXPECT_TRUE(c.contains(QLatin1Char('?')) || g == QLatin1String("XSTART") || g == QLatin1String("XSTOP"))
            << c.toStdString();
    }
}

}  // namespace

TEST_F(ProcessWindow, OpeningForTheDatabaseLoadsTheCurrentFileAndShowsIt) {
    const QString db = makeDatabase(QStringLiteral("Coater.mdb"));
    startState();
    CurrentDbPath = db;
    frmProcess& f = newForm();
    f.Form_Load();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
    EXPECT_EQ(f.Node(2)->text(0), QStringLiteral("From file       "));
    EXPECT_EQ(f.Node(2)->childCount(), 1);
    EXPECT_TRUE(dialogs.fileDialogs.isEmpty());
    EXPECT_FALSE(f.cmdUpload->isEnabled());  // off line
    EXPECT_FALSE(f.cmdDownload->isEnabled());
    EXPECT_EQ(f.property("HelpContextID").toInt(), 210);
    EXPECT_FALSE(f.cmdCancel->isVisibleTo(&f));
    // The editors that have not registered are not offered.
    EXPECT_FALSE(f.mnuEditFilms->isEnabled());
    EXPECT_FALSE(f.mnuEditSystem->isEnabled());
}

TEST_F(ProcessWindow, AMissingFileAtLoadOffersTheOpenDialog) {
    const QString db = makeDatabase(QStringLiteral("Other.mdb"));
    startState();
    CurrentDbPath = workDir.filePath(QStringLiteral("Gone.mdb"));
    dialogs.fileAnswers << std::nullopt;
    frmProcess& f = newForm();
    f.Form_Load();
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    const FileDialogCall& d = dialogs.fileDialogs[0];
    EXPECT_EQ(d.kind, FileDialogCall::Open);
    EXPECT_EQ(d.filter, QStringLiteral("DB Files (*.mdb)|*.mdb"));
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(d.fileName, CurrentDbPath);
    EXPECT_EQ(d.initialDir, programDir.path());
    EXPECT_EQ(f.NodeCount(), 0);  // cancelled: the tree stays empty
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Gone.mdb]"));

    // File Open with a good file: caption, tree, database source.
    dialogs.fileAnswers << db;
    SetEditSource(1);
    f.InstrumentDataUnsaved = true;
    f.mnuFileOpen->trigger();
    EXPECT_EQ(CurrentDbPath, db);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Other.mdb]"));
    EXPECT_EQ(f.Node(2)->text(0).trimmed(), QStringLiteral("From file"));
    EXPECT_EQ(EditSource(), 0);
    EXPECT_FALSE(f.InstrumentDataUnsaved);
}

TEST_F(ProcessWindow, AFileThatCannotBeOpenedLeavesTheWindowsDataAsItWas) {
    const QString db = makeDatabase(QStringLiteral("Good.mdb"));
    const QString bad = workDir.filePath(QStringLiteral("Broken.mdb"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a parameter file");
    }
    CurrentDbPath = db;
    frmProcess& f = newForm();
    f.Form_Load();
    ProcessList[2].Name = "Edited";
    const auto before = ParameterSnapshot::Take();
    dialogs.fileAnswers << bad;
    f.mnuFileOpen_Click();
    EXPECT_FALSE(dialogs.boxes.isEmpty());  // the load reported it
    EXPECT_EQ(CurrentDbPath, db);
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(LayerPool == before->layers);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Good.mdb]"));
}

TEST_F(ProcessWindow, SaveAndSaveAsWriteTheEditedSet) {
    const QString db = makeDatabase(QStringLiteral("Work1.mdb"));
    CurrentDbPath = db;
    frmProcess& f = newForm();
    f.Form_Load();
    dialogs.inputAnswers << QStringLiteral("Edited");
    f.TV1_NodeClick(f.Node(2));
    f.InstrumentDataUnsaved = true;
    f.mnuFileSave->trigger();
    EXPECT_FALSE(f.InstrumentDataUnsaved);

    const QString other = workDir.filePath(QStringLiteral("Work2"));
    dialogs.fileAnswers << other;
    ProcessList[3].Name = "Third";
    f.mnuFileSaveAs->trigger();
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    EXPECT_EQ(dialogs.fileDialogs[0].kind, FileDialogCall::Save);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, QStringLiteral("Work1.mdb"));
    EXPECT_EQ(CurrentDbPath, other + QStringLiteral(".mdb"));  // the default extension
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Work2.mdb]"));

    ResetTables();
    ASSERT_TRUE(DBOpen(db));
    EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Edited"));
    EXPECT_EQ(ProcessList[3].Name.trimmed(), QStringLiteral("Process 3"));
    ResetTables();
    ASSERT_TRUE(DBOpen(other + QStringLiteral(".mdb")));
    EXPECT_EQ(ProcessList[3].Name.trimmed(), QStringLiteral("Third"));

    // A cancelled Save As changes nothing.
    const QString path = CurrentDbPath;
    f.mnuFileSaveAs_Click();
    EXPECT_EQ(CurrentDbPath, path);
}

// Save As onto a read-only file (its owner's write bit clear, whoever runs the program) fails as
// a failed save does: the save's message, the file as it was, the edits still unsaved.
TEST_F(ProcessWindow, SaveAsOntoAReadOnlyFileFailsAndLeavesTheFile) {
    const QString db = makeDatabase(QStringLiteral("Work1.mdb"));
    const QString locked = makeDatabase(QStringLiteral("Locked.mdb"));
    SetPermissionBits(locked, 0444);
    const QByteArray bytes = ReadFileBytes(locked);
    CurrentDbPath = db;
    frmProcess& f = newForm();
    f.Form_Load();
    ProcessList[3].Name = "Edited";
    f.InstrumentDataUnsaved = true;
    dialogs.boxes.clear();
    dialogs.fileAnswers << locked;
    f.mnuFileSaveAs->trigger();
    const QStringList texts = dialogs.boxTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Error saving '%1'\r\nThe file is read-only. Make the file writable and save "
                                       "again, or save under another name with File, Save As.\r\nThe file keeps what "
                                       "it held before.")
                            .arg(locked));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("modDatabase_DBSave")));
    EXPECT_EQ(ReadFileBytes(locked), bytes);
    EXPECT_EQ(PermissionBits(locked), mode_t(0444));
    EXPECT_TRUE(f.InstrumentDataUnsaved);
}

// After a failed open and a cancelled choice the window has no file: Save asks for a name as
// Save As does, and saves there; cancelled, it does nothing and reports nothing.
TEST_F(ProcessWindow, SaveWithoutAFileNameRunsSaveAs) {
    const QString broken = workDir.filePath(QStringLiteral("Broken.mdb"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a parameter file");
    }
    CurrentDbPath = broken;
    frmProcess& f = newForm();
    dialogs.fileAnswers << std::nullopt;
    f.Form_Load();
    ASSERT_EQ(f.windowTitle(), QStringLiteral("Edit - []"));
    ASSERT_TRUE(CurrentDbPath.isEmpty());
    const int reports = static_cast<int>(dialogs.boxes.size());   // the failed load's own
    ProcessList[4].Name = "Kept";
    f.InstrumentDataUnsaved = true;

    dialogs.fileAnswers << std::nullopt;
    f.mnuFileSave->trigger();
    ASSERT_EQ(dialogs.fileDialogs.size(), 2);
    EXPECT_EQ(dialogs.fileDialogs[1].kind, FileDialogCall::Save);
    EXPECT_EQ(dialogs.boxes.size(), reports) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_TRUE(CurrentDbPath.isEmpty());
    EXPECT_TRUE(f.InstrumentDataUnsaved);

    const QString target = workDir.filePath(QStringLiteral("Rescued.mdb"));
    dialogs.fileAnswers << target;
    f.mnuFileSave->trigger();
    EXPECT_EQ(dialogs.boxes.size(), reports) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(CurrentDbPath, target);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Rescued.mdb]"));
    EXPECT_FALSE(f.InstrumentDataUnsaved);
    ResetTables();
    ASSERT_TRUE(DBOpen(target));
    EXPECT_EQ(ProcessList[4].Name.trimmed(), QStringLiteral("Kept"));
}

namespace {
// File > an entry, chosen as a person does: a click on the menu bar's "File", then a click on the
// entry in the menu that opened (by mouse), or Alt+F and the entry's underlined letter (by keys).
void ChooseFromFileMenu(frmProcess& f, QAction* entry, bool byKeys) {
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    if (byKeys) {
        QTest::keyClick(&f, Qt::Key_F, Qt::AltModifier);
    } else {
        const QRect title = f.menuBar->actionGeometry(f.mnuFile->menuAction());
        QTest::mouseClick(f.menuBar, Qt::LeftButton, {}, title.center());
    }
    ASSERT_TRUE(WaitUntil([&] { return f.mnuFile->isVisible(); })) << "the File menu did not open";
    if (byKeys) {
        const QString text = entry->text();
        const QChar letter = text.at(text.indexOf(QLatin1Char('&')) + 1);
        QTest::keyClick(f.mnuFile, static_cast<Qt::Key>(letter.toUpper().unicode()));
    } else {
        QTest::mouseClick(f.mnuFile, Qt::LeftButton, {}, f.mnuFile->actionGeometry(entry).center());
    }
    QCoreApplication::processEvents();
}
}  // namespace

// A file the load refuses, chosen when the current file is missing (the settings' default name,
// never made), leaves the window without a file: the caption names none, and File > Save asks for
// a name as Save As does instead of making the default file in the current folder. With no file
// named (the missing file kept in the caption, the choice cancelled) Save asks as well.
TEST_F(ProcessWindow, WithoutAFileSaveAsksForANameAndMakesNoFileUnasked) {
    const QString broken = workDir.filePath(QStringLiteral("Broken.mdb"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a parameter file");
    }
    for (const bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "keys" : "mouse");
        ResetTables();
        CurrentDbPath = QStringLiteral("KDX740.mdb");   // bare: the current folder, where it is not
        ASSERT_FALSE(QFile::exists(workDir.filePath(QStringLiteral("KDX740.mdb"))));
        frmProcess& f = newForm();
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        dialogs.fileDialogs.clear();
        dialogs.fileAnswers << broken;
        f.Form_Load();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - []"));
        EXPECT_TRUE(CurrentDbPath.isEmpty());
        ASSERT_EQ(dialogs.fileDialogs.size(), 1);
        if (!byKeys) {
            EXPECT_TRUE(test_common::SaveScreenshot(f, QStringLiteral("process_editor_without_a_file.png")));
        }

        ProcessList[4].Name = "Kept";
        dialogs.fileAnswers << std::nullopt;
        ChooseFromFileMenu(f, f.mnuFileSave, byKeys);
        ASSERT_EQ(dialogs.fileDialogs.size(), 2);
        EXPECT_EQ(dialogs.fileDialogs[1].kind, FileDialogCall::Save);
        EXPECT_FALSE(QFile::exists(workDir.filePath(QStringLiteral("KDX740.mdb"))));
        EXPECT_TRUE(QDir(workDir.path()).entryList({QStringLiteral("*.saving.*")}, QDir::Files).isEmpty());

        // The missing file kept in the caption, the choice cancelled: still no file to save into.
        CurrentDbPath = workDir.filePath(QStringLiteral("Gone.mdb"));
        frmProcess& g = newForm();
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        dialogs.fileAnswers << std::nullopt;
        g.Form_Load();
        EXPECT_EQ(g.windowTitle(), QStringLiteral("Edit - [Gone.mdb]"));
        const QString named = workDir.filePath(byKeys ? QStringLiteral("Named2.mdb") : QStringLiteral("Named1.mdb"));
        dialogs.fileAnswers << named;
        ChooseFromFileMenu(g, g.mnuFileSave, byKeys);
        ASSERT_EQ(dialogs.fileDialogs.size(), 4);
        EXPECT_EQ(dialogs.fileDialogs[3].kind, FileDialogCall::Save);
        EXPECT_FALSE(QFile::exists(workDir.filePath(QStringLiteral("Gone.mdb"))));
        EXPECT_EQ(CurrentDbPath, named);
        EXPECT_EQ(g.windowTitle(), QStringLiteral("Edit - [") + GetNamePart(named) + QStringLiteral("]"));
        ResetTables();
        ASSERT_TRUE(DBOpen(named));
        EXPECT_EQ(ProcessList[4].Name.trimmed(), QStringLiteral("Kept"));

        // With a file open, Save writes it without asking. (On the test platform the menu bar does
        // not take a second Alt+F right after the first: this one is a click.)
        ProcessList[4].Name = "Again";
        ChooseFromFileMenu(g, g.mnuFileSave, false);
        EXPECT_EQ(dialogs.fileDialogs.size(), 4);
        ResetTables();
        ASSERT_TRUE(DBOpen(named));
        EXPECT_EQ(ProcessList[4].Name.trimmed(), QStringLiteral("Again"));
    }
}

// A read-only file that lacks rows (films 21-50 and layers 501-999), chosen with File > Open by a
// user whom its mode binds: it opens without a message, the window shows its set with the rows it
// lacked as the load makes them, and the file keeps its bytes and its mode. The same file
// writable, chosen next, opens as it always did: the rows are stored in it, and the set in memory
// is the same.
TEST_F(ProcessWindow, AReadOnlyFileThatLacksRowsOpensUntouchedForAUserItsModeBinds) {
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    const QString locked = makeDatabase(QStringLiteral("Lacking.mdb"));
    {
        dbtest::RawDb raw(locked);
        raw.exec("DELETE FROM Films WHERE Film_Number > 20");
        raw.exec("DELETE FROM Layers WHERE Layer_Number > 500");
    }
    const QString writable = workDir.filePath(QStringLiteral("Writable.mdb"));
    ASSERT_TRUE(QFile::copy(locked, writable));
    SetPermissionBits(writable, 0644);
    SetPermissionBits(locked, 0444);
    const QByteArray bytes = ReadFileBytes(locked);
    ResetTables();
    frmProcess& f = newForm();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.Form_Load();
    ASSERT_EQ(f.windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));

    test_common::ModesBindScope modesBind;
    ASSERT_TRUE(modesBind.active()) << "the capabilities to override file modes could not be dropped";
    dialogs.boxes.clear();
    dialogs.fileAnswers << locked;
    ChooseFromFileMenu(f, f.mnuFileOpen, false);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(CurrentDbPath, locked);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Lacking.mdb]"));
    ASSERT_NE(f.Node(2), nullptr);
    EXPECT_EQ(f.Node(2)->text(0).trimmed(), QStringLiteral("From file"));
    EXPECT_EQ(f.Node(2)->childCount(), 1);
    EXPECT_EQ(FilmList[21].Name.trimmed(), QStringLiteral("Film 21"));
    const ParamTablesImage fromLocked;
    EXPECT_EQ(ReadFileBytes(locked), bytes);
    EXPECT_EQ(PermissionBits(locked), mode_t(0444));
    EXPECT_TRUE(QDir(workDir.path()).entryList({QStringLiteral("Lacking.mdb?*")}, QDir::Files | QDir::Hidden).isEmpty());

    dialogs.fileAnswers << writable;
    ChooseFromFileMenu(f, f.mnuFileOpen, false);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Writable.mdb]"));
    EXPECT_TRUE(ParamTablesImage() == fromLocked);
    CloseParameterDatabase();
    EXPECT_EQ(dbtest::RawDb(writable).count("SELECT count(*) FROM Films"), NUM_FILMS);
    EXPECT_EQ(dbtest::RawDb(writable).count("SELECT count(*) FROM Layers"), NUM_LAYERS);
}

TEST_F(ProcessWindow, CancelPutsBackProcessesLayersFilmsAndMaterialsAsBeforeTheWindow) {
    const QString db = makeDatabase(QStringLiteral("Coater.mdb"));
    startState();
    SystemParams.Period = 0.5;
    const auto before = ParameterSnapshot::Take();
    CurrentDbPath = db;
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();
    f.InsertLayerArmed = true;
    f.TV1_NodeClick(f.Node(2));
    FilmList[3].Name = "Changed";
    MaterialList[4].Density = 7;
    SystemParams.Period = 0.75;

    QTest::keyClick(&f, Qt::Key_Escape);  // the hidden Cancel answers Escape
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(LayerPool == before->layers);
    EXPECT_TRUE(FilmList == before->films);
    EXPECT_TRUE(MaterialList == before->materials);
    EXPECT_EQ(SystemParams.Period, 0.75);  // the system block has its own editor's Cancel
    EXPECT_TRUE(dialogs.boxes.isEmpty());  // database data: no save offer
}

TEST_F(ProcessWindow, ClosingWithUnsavedInstrumentDataAsksAndCanStayOpen) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    startState();
    const auto before = ParameterSnapshot::Take();
    SetEditSource(1);
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Instrument Upload]"));
    EXPECT_EQ(f.Node(1)->text(0).trimmed(), QStringLiteral("Recipe 1"));
    EXPECT_TRUE(f.cmdUpload->isEnabled());
    EXPECT_TRUE(f.InstrumentDataUnsaved);

    // Cancel to the question: the window stays open, the main window is not called.
    dialogs.boxAnswers << vbCancel;
    f.cmdOK->click();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Save Instrument data to a Database file?"));
    EXPECT_EQ(dialogs.boxes[0].buttons, vbYesNoCancel);
    EXPECT_EQ(dialogs.boxes[0].icon, vbQuestion);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(main.loadProcessesCalls, 0);

    // Cancel (Escape) then Yes with a cancelled Save As: still open, and the uploaded tables are
    // back as the window holds them.
    const auto uploaded = ParameterSnapshot::Take();
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << std::nullopt;
    f.cmdCancel_Click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(ProcessList == uploaded->processes);
    EXPECT_EQ(main.loadProcessesCalls, 0);

    // Cancel then No: the four tables go back to their state before the window; the uploaded
    // sensors stay; the main window gets its process list and timer back.
    dialogs.boxAnswers << vbNo;
    f.cmdCancel_Click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(LayerPool == before->layers);
    EXPECT_TRUE(FilmList == before->films);
    EXPECT_EQ(SensorList[1].Tooling, 91);
    EXPECT_EQ(main.loadProcessesCalls, 1);
    EXPECT_TRUE(main.timerEnabled);
}

TEST_F(ProcessWindow, SaveAsFromTheCloseQuestionSavesAndCloses) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    SetEditSource(1);
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();
    const QString target = workDir.filePath(QStringLiteral("FromInstrument.mdb"));
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << target;
    f.cmdOK_Click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(CurrentDbPath, target);
    ResetTables();
    ASSERT_TRUE(DBOpen(target));
    EXPECT_EQ(ProcessList[1].Name.trimmed(), QStringLiteral("Recipe 1"));
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 4);
}

TEST_F(ProcessWindow, TheTransferBoxesKeepTheSelection) {
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    f.Form_Load();
    EXPECT_TRUE(f.chkAll->isChecked());
    for (QCheckBox* c : {f.chkProcesses, f.chkFilms, f.chkMaterials}) {
        EXPECT_TRUE(c->isChecked());
        EXPECT_FALSE(c->isEnabled());
    }
    EXPECT_EQ(TransferChoice.UpDnProcesses, 1);
    EXPECT_EQ(TransferChoice.UpDnSystem, 1);
    EXPECT_EQ(TransferChoice.UpDnMaterials, 1);
    f.chkAll->click();
    EXPECT_EQ(TransferChoice.UpDnAll, 0);
    for (QCheckBox* c : {f.chkProcesses, f.chkFilms, f.chkMaterials}) {
        EXPECT_TRUE(c->isChecked());
        EXPECT_TRUE(c->isEnabled());
    }
    f.chkFilms->click();
    EXPECT_EQ(TransferChoice.UpDnSystem, 0);
    EXPECT_EQ(TransferChoice.UpDnProcesses, 1);
}

TEST_F(ProcessWindow, GroupTransfersFollowTheBoxes) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnMaterials = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    s.clearLog();
    f.cmdUpload->click();
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
    EXPECT_EQ(MaterialList[1].Name.trimmed(), QStringLiteral("Mat1"));
    EXPECT_EQ(ProcessList[1].Name.trimmed(), QStringLiteral("Process 1"));  // processes not selected
    EXPECT_EQ(EditSource(), 1);
    EXPECT_TRUE(f.cmdUpload->isEnabled());

    s.clearLog();
    TransferChoice.UpDnMaterials = 0;
    f.cmdDownload->click();  // nothing selected: no question, no transfer
    EXPECT_TRUE(s.commandLog().isEmpty());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(ProcessWindow, DownloadWithSavingStopsQuietlyWhenTheFileDialogIsCancelled) {
    Simulator& s = serve();
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    ProcessList[6].Name = "To download";
    s.clearLog();
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << std::nullopt;
    f.cmdDownload->click();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("This will completely overwrite KDX-740 data.\r\n"
                                                     "Save the current KDX-740 setup before download?"));
    EXPECT_EQ(dialogs.boxes[0].icon, vbExclamation);
    EXPECT_EQ(dialogs.boxes[0].buttons, vbYesNoCancel);
    EXPECT_TRUE(s.commandLog().isEmpty());
    EXPECT_TRUE(f.cmdDownload->isEnabled());
    // The set to download waits in the scratch file in the current folder.
    ASSERT_TRUE(FileExists(workDir.filePath(QStringLiteral("TempDB"))));
    ResetTables();
    ASSERT_TRUE(DBOpen(QStringLiteral("TempDB")));
    EXPECT_EQ(ProcessList[6].Name.trimmed(), QStringLiteral("To download"));
}

TEST_F(ProcessWindow, DownloadWithSavingKeepsTheInstrumentsSetupThenWritesTheProgramsSet) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    const QString kept = workDir.filePath(QStringLiteral("Instrument.mdb"));
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << kept;
    f.cmdDownLoad_Click();
    EXPECT_TRUE(dialogs.boxTexts().size() == 1) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(CurrentDbPath, QStringLiteral("TempDB"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [TempDB]"));
    EXPECT_FALSE(f.InstrumentDataUnsaved);
    // The instrument now holds the program's set; its former setup is in the chosen file.
    EXPECT_EQ(SimParamsOf(s).processes[2].name, QStringLiteral("From file       "));
    EXPECT_EQ(SimParamsOf(s).processes[1].items[3], -1);
    EXPECT_TRUE(FileExists(workDir.filePath(QStringLiteral("Te_org.mdb"))));
    ResetTables();
    ASSERT_TRUE(DBOpen(kept));
    EXPECT_EQ(ProcessList[1].Name.trimmed(), QStringLiteral("Recipe 1"));
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 4);
}

TEST_F(ProcessWindow, AFailedUploadOfThePresentSetupWritesNothingAndKeepsTheSetToDownload) {
    Simulator& s = serve();
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    const auto before = ParameterSnapshot::Take();
    s.setStatusFor(QStringLiteral("F50?"), 'E', 1);
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << workDir.filePath(QStringLiteral("Instrument.mdb"));
    f.cmdDownLoad_Click();
    EXPECT_TRUE(dialogs.boxTexts().contains(QStringLiteral("Instrument Read Error: Material 50\r\nBad Mode")));
    EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                                                        "The present KDX-740 setup could not be read."));
    ExpectQueriesOnly(s.commandLog());
    EXPECT_FALSE(FileExists(workDir.filePath(QStringLiteral("Instrument.mdb"))));
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(MaterialList == before->materials);
    EXPECT_EQ(CurrentDbPath, workDir.filePath(QStringLiteral("Coater.mdb")));
    EXPECT_EQ(EditSource(), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
}

TEST_F(ProcessWindow, DownloadWithSavingWritesNothingWhenTheSetCannotBeParked) {
    Simulator& s = serve();
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    ASSERT_TRUE(QDir(workDir.path()).mkdir(QStringLiteral("TempDB")));  // no file can go there
    const auto before = ParameterSnapshot::Take();
    s.clearLog();
    dialogs.boxAnswers << vbYes;
    f.cmdDownLoad_Click();
    EXPECT_GE(dialogs.boxes.size(), 3);  // the question, the save's own report, then why nothing went out
    EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                                                        "The setup to download could not be saved to TempDB."));
    EXPECT_TRUE(dialogs.fileDialogs.isEmpty());
    EXPECT_TRUE(s.commandLog().isEmpty());
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_EQ(CurrentDbPath, workDir.filePath(QStringLiteral("Coater.mdb")));
    EXPECT_TRUE(f.cmdDownload->isEnabled());
}

TEST_F(ProcessWindow, DownloadWithSavingWritesNothingWhenThePresentSetupCannotBeKept) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    const auto before = ParameterSnapshot::Take();
    s.clearLog();
    const QString kept = workDir.filePath(QStringLiteral("Instrument.mdb"));
    ASSERT_TRUE(QDir(workDir.path()).mkdir(QStringLiteral("Instrument.mdb")));  // no file can go there
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << kept;
    f.cmdDownLoad_Click();
    ASSERT_GE(dialogs.boxes.size(), 3);  // the question, the save's own report, then why nothing went out
    EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                                                        "The present KDX-740 setup could not be saved to Instrument.mdb."));
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 10);  // the upload alone
    ExpectQueriesOnly(s.commandLog());
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_EQ(CurrentDbPath, workDir.filePath(QStringLiteral("Coater.mdb")));
}

TEST_F(ProcessWindow, DownloadWithSavingWritesNothingWhenTheParkedSetCannotBeReopened) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.Form_Load();
    const QString caption = f.windowTitle();
    const auto before = ParameterSnapshot::Take();
    s.clearLog();
    // The parked file is spoilt while the instrument's present setup is being read.
    const QString parked = workDir.filePath(QStringLiteral("TempDB"));
    QObject::connect(&s, &Simulator::commandReceived, &s, [&](const QString& c) {
        if (c != QLatin1String("XSTOP") || s.countOf(QStringLiteral("XSTOP")) != 10) return;
        QFile file(parked);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("no parameter file");
    });
    const QString kept = workDir.filePath(QStringLiteral("Instrument.mdb"));
    dialogs.boxAnswers << vbYes;
    dialogs.fileAnswers << kept;
    f.cmdDownLoad_Click();
    EXPECT_GE(dialogs.boxes.size(), 3);  // the question, the load's own report, then why nothing went out
    EXPECT_EQ(dialogs.boxTexts().last(),
              QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                             "The setup to download could not be reopened from TempDB; the present KDX-740 setup "
                             "is saved in Instrument.mdb."));
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 10);  // the upload alone
    ExpectQueriesOnly(s.commandLog());
    // The instrument's setup is kept in the chosen file; memory holds the set to download again.
    EXPECT_TRUE(FileExists(kept));
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(LayerPool == before->layers);
    EXPECT_TRUE(InputList == before->inputs);
    EXPECT_EQ(CurrentDbPath, workDir.filePath(QStringLiteral("Coater.mdb")));
    EXPECT_EQ(EditSource(), 0);
    EXPECT_EQ(f.windowTitle(), caption);
}

TEST_F(ProcessWindow, WhileATransferRunsTheWindowRefusesToCloseOrStartAnother) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    TransferChoice.UpDnAll = 1;
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();
    s.clearLog();
    s.setLateDelayMs(300);
    s.addFault(SimFault::LateReply, 1, QStringLiteral("C50? 1"));
    int tries = 0;
    QTimer poke;
    poke.setInterval(20);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!f.Busy()) return;
        ++tries;
        f.close();
        f.cmdOK_Click();
        f.cmdCancel_Click();
        f.cmdDownLoad_Click();
        f.cmdUpLoad_Click();
        f.mnuFileSave_Click();
        f.mnuFileOpen_Click();
        f.InsertLayerArmed = true;
        f.TV1_NodeClick(f.Node(1));
        f.InsertLayerArmed = false;
    });
    poke.start();
    f.cmdUpLoad_Click();
    poke.stop();
    EXPECT_GT(tries, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 10);  // one whole upload, nothing else
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_TRUE(dialogs.fileDialogs.isEmpty());
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 4);
    EXPECT_EQ(f.Node(1)->childCount(), 4);
}

TEST_F(ProcessWindow, TheOnLineNoteComesOnceBeforeTheSensorSourceAndLogicEditors) {
    int shown = 0;
    SetProcessSubEditor(ProcessSubEditor::Sensors, [&](QWidget* owner) {
        ++shown;
        EXPECT_NE(owner, nullptr);
    });
    CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
    frmProcess& f = newForm();
    f.Form_Load();
    EXPECT_TRUE(f.mnuEditSensors->isEnabled());
    CommLink().OnlineWarningShown = false;
    f.mnuEditSensors->trigger();
    f.mnuEditSensors->trigger();
    SetProcessSubEditor(ProcessSubEditor::Sensors, {});
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Sensor, Source, and Logic changes require instrument on line."});
    EXPECT_TRUE(CommLink().OnlineWarningShown);
    EXPECT_FALSE(f.mnuEditSensors->isEnabled());
}

TEST_F(ProcessWindow, TheMainWindowOpensTheEditorAndPollsAgainAfterItClosesOnLine) {
    auto inst = std::make_unique<Simulator>();
    ASSERT_TRUE(inst->listenTcp(0));
    FillInstrument(SimParamsOf(*inst));
    {
        QFile ini(programDir.filePath(QStringLiteral("KDX740 Comm.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[CommSettings]\r\nStart=0\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\n")
                      .arg(inst->tcpPort())
                      .toLatin1());
    }
    const ProgramExitFunction oldExit = SetProgramExit(&RecordExit);
    {
        frmMain mainWindow;
        mainWindow.show();
        RegisterProcessEditor();
        ASSERT_TRUE(Comm_Connect());
        ASSERT_TRUE(mainWindow.mnuEditInstrument->isEnabled());
        inst->clearLog();

        mainWindow.mnuEditInstrument->trigger();
        frmProcess* editor = ProcessForm();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(mainWindow.isEnabled());
        EXPECT_FALSE(mainWindow.tmrUpdate->isActive());
        EXPECT_EQ(EditSource(), 1);
        EXPECT_EQ(inst->countOf(QStringLiteral("XSTART")), 10);
        EXPECT_EQ(editor->Node(1)->text(0).trimmed(), QStringLiteral("Recipe 1"));

        inst->clearLog();
        dialogs.boxAnswers << vbNo;
        editor->cmdOK->click();
        EXPECT_TRUE(WaitUntil([] { return ProcessForm() == nullptr; }));
        EXPECT_TRUE(mainWindow.isEnabled());
        EXPECT_TRUE(mainWindow.tmrUpdate->isActive());
        EXPECT_EQ(inst->countOf(QStringLiteral("C99? 1")), 1);  // the process list was read again
        EXPECT_TRUE(WaitUntil([&] { return inst->countOf(QStringLiteral("V")) >= 2; }));

        // Edit|Database... opens it for the current file.
        CurrentDbPath = makeDatabase(QStringLiteral("Coater.mdb"));
        mainWindow.mnuEditDatabase->trigger();
        ASSERT_NE(ProcessForm(), nullptr);
        EXPECT_EQ(EditSource(), 0);
        EXPECT_EQ(ProcessForm()->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
        ProcessForm()->cmdOK_Click();
        EXPECT_TRUE(WaitUntil([] { return ProcessForm() == nullptr; }));
        EXPECT_TRUE(mainWindow.isEnabled());
        SetProcessEditorLauncher({});
        mainWindow.tmrUpdate->stop();
    }
    SetProgramExit(oldExit);
    Comm_SetSocketControl(socket.get());
    inst.reset();
}
