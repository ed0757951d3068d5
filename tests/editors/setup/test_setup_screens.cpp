// The sensor, source and system editors opened as their user opens them: from the process
// editor's Edit menu, on the simulated instrument with four channels; typed into, transferred,
// closed. Each leaves a screenshot in the build's artefacts folder. And the captions with a number
// in every setup editor, read by a screen reader.
#include "SetupEditorFixture.h"

#include "editors/process/RegisterEditors.h"
#include "editors/setup/frmIO.h"
#include "editors/setup/frmLogic.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <algorithm>

using namespace setup_test;

namespace {

// Opens the three editors through the real Edit menu. The editor registrations and the database
// path are globals, so the order of set-up, registration and clearing matters to the tests that
// run afterwards.
class SetupScreens : public SetupEditorTest {
protected:
    void SetUp() override {
        SetupEditorTest::SetUp();
        RegisterParameterEditors();
    }
    void TearDown() override {
        // The registrations outlive a test because they are not held by the fixture. Emptying the
        // three slots before the base tear-down keeps a later test from finding an editor it did
        // not register itself.
        for (ProcessSubEditor e : {ProcessSubEditor::Sensors, ProcessSubEditor::Sources, ProcessSubEditor::System})
            SetProcessSubEditor(e, {});
        SetupEditorTest::TearDown();
    }
    // The process editor on a database file, shown.
    frmProcess& openProcessEditor() {
        // The path, the saved database and the edit source are put in place before Form_Load, so
        // the form starts from an existing file. The events are run after show() so the menu is
        // used on a window that is really up.
        CurrentDbPath = workDir.filePath(QStringLiteral("Coater.mdb"));
        saveFile(CurrentDbPath);
        SetEditSource(0);
        frmProcess& p = newForm();
        p.Form_Load();
        p.show();
        QCoreApplication::processEvents();
        return p;
    }
    // Pending events are run first so that the picture holds the last edits. A failed save is
    // reported with EXPECT, so the rest of the test, including the click that closes the dialog,
    // still runs.
    static void screenshot(QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(test_common::SaveScreenshot(*w, name)) << name.toStdString();
    }
};

}  // namespace

TEST_F(SetupScreens, TheSensorEditorOpensFromTheEditMenuAfterTheNoteUploadsEditsAndWritesOnOk) {
    Simulator& s = serve(4);
    SimParamSet& inst = SimParamsOf(s);
    // Element 0 is unused, so a channel number indexes the table directly, as it does in the
    // instrument's own tables.
    const double tooling[5] = {0, 95, 110, 88, 120};
    for (int c = 1; c <= 4; ++c) {
        inst.sensors[c].v[1] = tooling[c];
        inst.sensors[c].v[2] = c;       // positions
        inst.sensors[c].v[9] = 1;       // current position
    }
    inst.sensors[3].v[3] = 2;           // own shutter
    inst.sensors[3].v[4] = 2500;        // 2.5 s
    inst.sensors[4].v[5] = 1;           // Direct
    inst.sensors[4].v[6] = 3;           // Inline
    frmProcess& p = openProcessEditor();
    ASSERT_TRUE(p.mnuEditSensors->isEnabled());
    // With the flag down, choosing the menu item brings up the on-line note before the editor.
    // That note takes the first of the two answers below.
    CommLink().OnlineWarningShown = false;
    dialogs.boxAnswers = {vbOK, vbOK};  // the note, then "write the changes now"
    bool ran = false;
    // The handler must be in place before the menu is triggered, because trigger() returns only
    // once the modal editor has closed, and it is the handler that closes it.
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<frmChannels*>(w);
        // ASSERT leaves only the lambda, not the test. The flag `ran` stays false in that case,
        // and the check after the trigger then ends the test.
        ASSERT_NE(f, nullptr);
        ran = true;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Sensor Setup"));
        EXPECT_EQ(f->parentWidget(), &p);
        f->cmdUpLoad->click();
        ParamGrid& g = *f->grid;
        // Column 3 is sensor 4, whose tooling was set to 120 on the instrument. The check comes
        // before the typing, so it shows the upload filled the grid.
        EXPECT_EQ(g.cellText(0, 3), QStringLiteral("120"));
        TypeInto(g, 0, 0, QStringLiteral("101"));
        // Only sensor 1 is picked here, yet sensor 2 must end with Shutter 1 in memory and v[3] =
        // 1 on the instrument, because Dual pairs the two.
        Pick(g, 1, 0, QStringLiteral("Dual"));
        // The cell is in seconds and the instrument in milliseconds: 1.5 is stored as
        // Shutter_Delay 1.5 and arrives as 1500.
        TypeInto(g, 2, 0, QStringLiteral("1.5"));
        screenshot(f, QStringLiteral("sensor_editor.png"));
        f->cmdSave->click();
    });
    // Cleared just before the menu opens the editor, so the XSTART count covers this dialog alone.
    s.clearLog();
    p.mnuEditSensors->trigger();
    ASSERT_TRUE(ran);
    QStringList texts = dialogs.boxTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Sensor, Source, and Logic changes require instrument on line."));
    EXPECT_TRUE(texts[1].startsWith(QLatin1String("Sensor changes must be written to KDX-740")));
    EXPECT_EQ(SensorList[1].Tooling, 101);
    EXPECT_EQ(SensorList[1].Shutter, 1);
    EXPECT_EQ(SensorList[1].Shutter_Delay, 1.5);
    EXPECT_EQ(SensorList[2].Shutter, 1) << "paired with sensor 1";
    EXPECT_EQ(SensorList[4].Tooling, 120);
    EXPECT_EQ(inst.sensors[1].v[1], 101);
    EXPECT_EQ(inst.sensors[1].v[4], 1500);
    EXPECT_EQ(inst.sensors[2].v[3], 1);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 2) << "the upload and the download";
    // The last command being XSTOP shows that the download's bracket was closed, not merely
    // opened.
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    EXPECT_TRUE(p.isVisible());
}

TEST_F(SetupScreens, TheSourceEditorUploadsWithoutBracketsAndItsCancelKeepsTheTables) {
    Simulator& s = serve(4);
    SimParamSet& inst = SimParamsOf(s);
    // The instrument holds tenths of a volt, so -55 for source 2 must appear in the grid as -5.5.
    const double volts[5] = {0, 100, -55, 25, 0};
    for (int c = 1; c <= 4; ++c) {
        inst.sources[c].v[1] = volts[c];
        inst.sources[c].v[2] = 4;
        inst.sources[c].v[5] = c - 1;   // every control type
    }
    inst.sources[2].v[3] = 2;
    inst.sources[2].v[4] = 500;
    frmProcess& p = openProcessEditor();
    // Taken after the process editor is up, so the comparison at the end measures only what the
    // source editor did to the table.
    const SourceTable before = SourceList;
    bool ran = false;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<frmChannels*>(w);
        ASSERT_NE(f, nullptr);
        ran = true;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Source Setup"));
        f->cmdUpLoad->click();
        EXPECT_EQ(f->grid->cellText(0, 1), QStringLiteral("-5.5"));
        // An edit on top of the upload, so that Cancel has both to undo.
        Pick(*f->grid, 6, 1, QStringLiteral("2 Step"));
        screenshot(f, QStringLiteral("source_editor.png"));
        f->cmdCancel->click();
    });
    s.clearLog();
    p.mnuEditSources->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << "no note: the last connection found the instrument";
    // No bracket but exactly one HB query for source 4: the source upload sends its queries bare,
    // while the sensor upload is wrapped in XSTART and XSTOP.
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 0);
    EXPECT_EQ(s.countOf(ChannelQuery(QStringLiteral("HB"), 4)), 1);
    EXPECT_TRUE(SourceList == before);
}

TEST_F(SetupScreens, TheSystemEditorUploadsAndOkKeepsTheEdits) {
    Simulator& s = serve(4);
    SimParamsOf(s).system[19] = 4242;  // the password never shows
    SimParamsOf(s).system[18] = 1;
    frmProcess& p = openProcessEditor();
    bool ran = false;
    WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<frmSystem*>(w);
        ASSERT_NE(f, nullptr);
        ran = true;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("System Setup"));
        f->cmdUpLoad->click();
        // Row 2 is the system tooling and row 0 the period, as the stored values checked after the
        // dialog show. The picked text ".50" has to become the number 0.5.
        TypeInto(*f->grdSystem, 2, 0, QStringLiteral("250"));
        Pick(*f->grdSystem, 0, 0, QStringLiteral(".50"));
        EXPECT_EQ(f->grdSystem->cellText(frmSystem::kPasswordRow, 0), kPasswordMask);
        screenshot(f, QStringLiteral("system_editor.png"));
        f->cmdOK->click();
    });
    p.mnuEditSystem->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(SystemParams.SystemTooling, 250);
    EXPECT_EQ(SystemParams.Period, 0.5);
    // The uploaded password reaches the stored block although its cell showed only the mask.
    EXPECT_EQ(SystemParams.Password, 4242);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(s.countOf(QStringLiteral("B?  1 2 5 6 7 14 15 16 17 18 19")), 1);
}

// A screen reader reads what the user sees: every caption that carries a number (the channel
// boxes, the grids' channel headers and item numbers, the logic statement's number) has that very
// text as its accessible name.
TEST_F(SetupScreens, EveryCaptionWithANumberIsReadAsItIsShown) {
    serve(4);
    // The ampersand in a button or group title marks the shortcut letter and is not part of what
    // is read, so it is taken out of a copy of the text. Other widgets give an empty text, which
    // has no digit and is skipped.
    const auto visible = [](QWidget* w) -> QString {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().remove(QLatin1Char('&'));
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().remove(QLatin1Char('&'));
        return {};
    };
    const auto hasDigit = [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    };
    // Counts the numbered captions as well as comparing them. Without the minimum, a window whose
    // captions were not found would pass with nothing checked.
    const auto check = [&](QWidget& window, int expectedAtLeast) {
        window.show();
        QCoreApplication::processEvents();
        int numbered = 0;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            const QString text = visible(w);
            // isVisible() holds only once the window itself is shown, hence the show() and the
            // event run above. Captions hidden at the moment are not held to the rule.
            if (!w->isVisible() || !hasDigit(text)) continue;
            ++numbered;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr) << text.toStdString();
            EXPECT_EQ(a->text(QAccessible::Name), text) << w->objectName().toStdString();
        }
        // Headers and row captions are not widgets of their own, so the loop above cannot meet
        // them. They are looked up among the names of the table's accessible children, by text and
        // not by position.
        for (ParamGrid* g : window.findChildren<ParamGrid*>()) {
            if (!g->isVisible()) continue;
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g);
            ASSERT_NE(table, nullptr);
            QStringList names;
            for (int i = 0; i < table->childCount(); ++i)
                if (QAccessibleInterface* cell = table->child(i)) names << cell->text(QAccessible::Name);
            QStringList shown;
            for (int c = 0; c < g->dataColumns(); ++c) shown << g->header(c);
            for (int r = 0; r < g->dataRows(); ++r) shown << g->caption(r);
            for (const QString& t : shown) {
                if (!hasDigit(t)) continue;
                ++numbered;
                EXPECT_TRUE(names.contains(t)) << g->objectName().toStdString() << ": " << t.toStdString();
            }
        }
        EXPECT_GE(numbered, expectedAtLeast) << window.objectName().toStdString();
    };
    {
        frmChannels f(SensorTwin());
        f.Form_Load();
        check(f, 4 + 4);  // the boxes "Sensor 1" to "Sensor 4", the headers
    }
    {
        frmChannels f(SourceTwin());
        f.Form_Load();
        check(f, 4 + 4);
    }
    {
        frmIO f;
        f.Form_Load();
        check(f, 16);  // the relay numbers
        // The second choice of the same window must again give at least sixteen numbered captions,
        // so the check is run once for each choice.
        f.optIO[1]->click();
        check(f, 16);
    }
    {
        frmLogic f;
        f.Form_Load();
        // The list index counts from 0 and the statements from 1, so index 6 must show "7.".
        f.cboNames_Click(6);
        ASSERT_EQ(f.lblNumber->text(), QStringLiteral("7."));
        check(f, 1);
    }
}
