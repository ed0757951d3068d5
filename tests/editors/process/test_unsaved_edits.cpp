// No edit of a database file is dropped without a question: a material's density changed in the
// material editor (typed, OK), then the process editor closed with OK, or File Open choosing
// another file, asks whether to save the changes to the file they came from (Yes saves it, No
// goes on, Cancel keeps the window or the set); nothing changed, nothing asked; Escape abandons
// the edits as it always did; the instrument-data question stays as it was.
#include "ProcessEditorFixture.h"

#include "editors/process/frmMaterial.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace editor_test;

namespace {

const QString kQuestion = QStringLiteral("Save changes to the Database file Coater.mdb?");

class UnsavedEdits : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetProcessSubEditor(ProcessSubEditor::Material, ShowMaterialEditor);
        coater = makeFile(QStringLiteral("Coater.mdb"), 2.5);
        other = makeFile(QStringLiteral("Other.mdb"), 7.0);
        openEditor();
    }

    // Edit|Database... on Coater.mdb.
    void openEditor() {
        ResetTables();
        CurrentDbPath = coater;
        SetEditSource(0);
        frmProcess& f = newForm();
        f.Form_Load();
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        ASSERT_EQ(f.windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
        ASSERT_EQ(MaterialList[1].Density, 2.5);
    }

    QString makeFile(const QString& name, double density) {
        ResetTables();
        MaterialList[1].Name = "Gold";
        MaterialList[1].Density = density;
        MaterialList[1].ZFactor = 0.38;
        const QString path = workDir.filePath(name);
        EXPECT_TRUE(DBSave(path));
        return path;
    }

    // Material 1's density as the file holds it (memory is left as it was).
    static double densityInFile(const QString& path) {
        const auto kept = ParameterSnapshot::Take();
        const QString current = CurrentDbPath;
        EXPECT_TRUE(DBOpen(path));
        const double d = MaterialList[1].Density;
        kept->Restore();
        CurrentDbPath = current;
        return d;
    }

    // Edit|Materials..., the density typed into its box, Return, OK; as the user does it.
    void typeDensity(const QString& text) {
        bool typed = false;
        QTimer::singleShot(0, [&] {
            auto* m = qobject_cast<frmMaterial*>(QApplication::activeModalWidget());
            if (!m) return;
            QTest::mouseClick(m->txtDensity, Qt::LeftButton);
            QTest::keyClick(m->txtDensity, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(m->txtDensity, text);
            QTest::keyClick(m->txtDensity, Qt::Key_Return);
            QTest::mouseClick(m->cmdClose, Qt::LeftButton);
            typed = true;
        });
        form->mnuEditMaterials->trigger();
        ASSERT_TRUE(typed);
    }

    void clickOK() { QTest::mouseClick(form->cmdOK, Qt::LeftButton); }

    QStringList questions() const {
        QStringList q;
        for (const MsgBoxCall& b : dialogs.boxes)
            if (b.text == kQuestion) q << b.text;
        return q;
    }

    QString coater, other;
};

struct Answer {
    const char* name;
    int answer;
    bool closes;
    double inFile;
};
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

class CloseAfterAnEdit : public UnsavedEdits, public ::testing::WithParamInterface<Answer> {};

TEST_P(CloseAfterAnEdit, AsksWhetherToSaveToTheFileAndDoesWhatTheAnswerSays) {
    const Answer& c = GetParam();
    typeDensity(QStringLiteral("3.25"));
    ASSERT_EQ(MaterialList[1].Density, 3.25);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    dialogs.boxAnswers = {c.answer};
    clickOK();
    ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    const MsgBoxCall& box = dialogs.boxes[0];
    EXPECT_EQ(box.text, kQuestion);
    EXPECT_EQ(box.icon, vbQuestion);
    EXPECT_EQ(box.buttons, vbYesNoCancel);
    EXPECT_EQ(box.title, QStringLiteral("KDX740 Comm"));   // the application's title
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(densityInFile(coater), c.inFile);
    EXPECT_EQ(MaterialList[1].Density, 3.25);   // memory keeps the edit in every case
    if (!c.closes) {
        // Still open with its edit: the next close asks again.
        dialogs.boxAnswers = {vbNo};
        clickOK();
        EXPECT_EQ(questions().size(), 2);
        EXPECT_FALSE(form->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseAfterAnEdit,
                         ::testing::Values(Answer{"Yes", vbYes, true, 3.25}, Answer{"No", vbNo, true, 2.5},
                                           Answer{"Cancel", vbCancel, false, 2.5}),
                         [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(UnsavedEdits, NothingChangedNothingAsked) {
    // The editor opened and closed without a change, and a change typed and typed back.
    typeDensity(QStringLiteral("2.5"));
    typeDensity(QStringLiteral("4"));
    typeDensity(QStringLiteral("2.50"));
    clickOK();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(UnsavedEdits, AnEditSavedWithSaveDatabaseIsNotAskedAgain) {
    typeDensity(QStringLiteral("3.25"));
    form->mnuFileSave->trigger();
    EXPECT_EQ(densityInFile(coater), 3.25);
    clickOK();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(UnsavedEdits, AWholeDownloadThatSavedTheFileLeavesNothingToAsk) {
    serve();
    form.reset();
    openEditor();
    ASSERT_TRUE(form->cmdDownload->isEnabled());
    typeDensity(QStringLiteral("3.25"));
    form->chkAll->setChecked(true);
    // "Save the current KDX-740 setup before download?" No: the set is downloaded and saved.
    dialogs.boxAnswers = {vbNo};
    QTest::mouseClick(form->cmdDownload, Qt::LeftButton);
    ASSERT_EQ(densityInFile(coater), 3.25) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    const qsizetype before = dialogs.boxes.size();
    clickOK();
    EXPECT_EQ(dialogs.boxes.size(), before) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(UnsavedEdits, EscapeAbandonsTheEditsWithoutAsking) {
    typeDensity(QStringLiteral("3.25"));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(densityInFile(coater), 2.5);
}

TEST_F(UnsavedEdits, FileOpenAsksBeforeTheSetIsReplaced) {
    typeDensity(QStringLiteral("3.25"));
    // Cancel: the set and the file stay as they are, nothing is opened.
    dialogs.fileAnswers = {other};
    dialogs.boxAnswers = {vbCancel};
    form->mnuFileOpen->trigger();
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
    EXPECT_EQ(CurrentDbPath, coater);
    EXPECT_EQ(MaterialList[1].Density, 3.25);
    // Yes: the edit goes into its file, then the other file opens; its set is asked about no more.
    dialogs.fileAnswers = {other};
    dialogs.boxAnswers = {vbYes};
    form->mnuFileOpen->trigger();
    EXPECT_EQ(questions().size(), 2);
    EXPECT_EQ(densityInFile(coater), 3.25);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit - [Other.mdb]"));
    EXPECT_EQ(MaterialList[1].Density, 7.0);
    clickOK();
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(UnsavedEdits, FileOpenCancelledInItsDialogAsksNothing) {
    typeDensity(QStringLiteral("3.25"));
    dialogs.fileAnswers = {std::nullopt};
    form->mnuFileOpen->trigger();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(MaterialList[1].Density, 3.25);
}

TEST_F(UnsavedEdits, DataReadFromTheInstrumentKeepsItsOwnQuestion) {
    typeDensity(QStringLiteral("3.25"));
    // As after a group upload: the set is the instrument's, not the file's.
    form->InstrumentDataUnsaved = true;
    SetEditSource(1);
    dialogs.boxAnswers = {vbNo};
    clickOK();
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"Save Instrument data to a Database file?"}));
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
