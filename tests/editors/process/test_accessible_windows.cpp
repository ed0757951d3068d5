// What a screen reader meets in the parameter editors: a walk of every window the process editor
// opens (and of the process editor itself) finds no control without a name, none named after its
// object or with a control prefix, and no name two controls share; the names are what the user
// sees (the label beside a control, or the window's caption). Each caption labels the field
// beside it, and whatever holds the focus, as the window opens, at each Tab stop and in an open
// cell, is named.
#include "ProcessEditorFixture.h"

#include "common/AccessibleWalk.h"
#include "editors/grid/EditorDialog.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/RegisterEditors.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace editor_test;
using test_common::AccessibleWalk;

namespace {

struct Walked {
    QString title;
    QStringList problems;
    QHash<QString, QString> names;
    QHash<QString, QString> labels;
    QString focus;
};

class AccessibleWindows : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        MakeChain(3, "1");
        SystemParams.Password = 4321;
        RegisterParameterEditors();
        frmProcess& f = newForm();
        f.UpdateTreeView();
        f.show();
    }

    // Opens a window with `open`, walks it as it shows (active, its focus where it opens), runs
    // `more` on it and closes it.
    Walked walkModal(const std::function<void()>& open, const std::function<void(EditorDialog&)>& more = {}) {
        Walked w;
        QTimer::singleShot(0, [&w, &more] {
            auto* m = qobject_cast<EditorDialog*>(QApplication::activeModalWidget());
            if (!m) return;
            QApplication::setActiveWindow(m);
            EXPECT_TRUE(QTest::qWaitForWindowActive(m));
            w.title = m->windowTitle();
            const AccessibleWalk walk(m);
            w.problems = walk.Problems();
            w.names = walk.names;
            w.labels = walk.labels;
            w.focus = walk.focus;
            if (more) more(*m);
            m->closeWindow(QDialog::Rejected);
        });
        open();
        return w;
    }
};

std::string Lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

TEST_F(AccessibleWindows, TheProcessEditorNamesItsTreeButtonsAndBoxes) {
    const AccessibleWalk walk(form.get());
    EXPECT_EQ(Lines(walk.Problems()), "");
    EXPECT_EQ(walk.names.value("TV1"), "Processes and Layers");
    EXPECT_EQ(walk.names.value("cmdInsertLayer"), "Insert Layer");
    EXPECT_EQ(walk.names.value("chkAll"), "ALL");
}

struct Window {
    const char* name;
    const char* title;
    std::function<void(frmProcess&)> open;
    // Some names the walk must find (object name, accessible name).
    std::vector<std::pair<const char*, const char*>> names;
    // The label of each field (object name, the label's text).
    std::vector<std::pair<const char*, const char*>> labels;
    // The name of what holds the focus as the window opens.
    const char* focus;
};

class EveryEditorWindow : public AccessibleWindows, public ::testing::WithParamInterface<Window> {};

TEST_P(EveryEditorWindow, NamesEachControlByWhatTheUserSees) {
    const Window& c = GetParam();
    const Walked w = walkModal([&] { c.open(*form); });
    ASSERT_EQ(w.title.toStdString(), c.title);
    EXPECT_EQ(Lines(w.problems), "");
    for (const auto& [object, name] : c.names) EXPECT_EQ(w.names.value(QLatin1String(object)).toStdString(), name) << object;
    for (const auto& [object, label] : c.labels) EXPECT_EQ(w.labels.value(QLatin1String(object)).toStdString(), label) << object;
    EXPECT_EQ(w.focus.toStdString(), c.focus);
    // A masked value stays masked in what is spoken.
    for (const QString& n : w.names) EXPECT_FALSE(n.contains(QLatin1String("4321"))) << n.toStdString();
}

// Tab once round the window: at every stop what holds the focus is named, has one state, and
// nothing unnamed in the window says it is focused.
TEST_P(EveryEditorWindow, EveryTabStopIsNamed) {
    const Window& c = GetParam();
    QStringList problems, stops;
    walkModal([&] { c.open(*form); },
              [&](EditorDialog& m) {
                  QList<QWidget*> seen;
                  for (int i = 0; i < 80; ++i) {
                      QWidget* f = QApplication::focusWidget();
                      if (!f) {
                          problems << QStringLiteral("no focus");
                          break;
                      }
                      if (seen.contains(f)) break;
                      seen << f;
                      const AccessibleWalk walk(&m);
                      for (const QString& p : walk.Problems()) problems << f->objectName() + QStringLiteral(": ") + p;
                      if (walk.focus.isEmpty()) problems << f->objectName() + QStringLiteral(": focus without a name");
                      stops << walk.focus;
                      QTest::keyClick(f, Qt::Key_Tab);
                  }
              });
    EXPECT_EQ(Lines(problems), "");
    EXPECT_GE(stops.size(), 3) << Lines(stops);
}

void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

// An open cell's editor holds the focus, named by the cell's row and column without the value
// the typing replaces.
TEST_F(AccessibleWindows, AnOpenCellIsNamedByItsRow) {
    QString focus, problems;
    bool editing = false;
    walkModal([&] { form->TV1_NodeClick(form->NodeByKey(QStringLiteral("L1,P3"))); },
              [&](EditorDialog& m) {
                  auto* grid = m.findChild<ParamGrid*>(QStringLiteral("grdLayer1"));
                  ASSERT_NE(grid, nullptr);
                  grid->setFocus(Qt::TabFocusReason);
                  QTest::keyClick(grid, Qt::Key_5);
                  editing = grid->editing() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
                  const AccessibleWalk walk(&m);
                  focus = walk.focus;
                  problems = Lines(walk.Problems()).c_str();
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
              });
    EXPECT_TRUE(editing);
    EXPECT_EQ(focus, "Initial Rate");
    EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EveryEditorWindow,
    ::testing::Values(
        Window{"Layer", "Layer Edit",
               [](frmProcess& f) { f.TV1_NodeClick(f.NodeByKey(QStringLiteral("L1,P3"))); },
               {{"cboFilms", "Film"},
                {"grdLayer1", "Setup"},
                {"grdLayer2", "Control"},
                {"grdLayer3", "Rate Ramps"},
                {"grdLayer1[5,1]", "Sensor 1: On"},
                {"grdLayer2[1,0]", "Max. Power"}},
               {{"cboFilms", "Film:"}},
               "Film 1"},   // the list, read by its entry
        Window{"Film", "Film Edit", [](frmProcess& f) { f.mnuEditFilms->trigger(); },
               {{"grdA5[2,1]", "Sensor1 Fail, Backup Snsr: 0"}, {"cboFilms/QLineEdit", "Film 1 Name"}},
               {{"cboFilms", "Film 1:"}, {"cboMaterials", "Material 1:"}},
               "Film 1 Name"},
        Window{"Material", "Materials", [](frmProcess& f) { f.mnuEditMaterials->trigger(); }, {},
               {{"txtDensity", "Density"}, {"txtZFactor", "Z Factor"}},
               "Material 1"},
        Window{"Sensors", "Sensor Setup", [](frmProcess& f) { f.mnuEditSensors->trigger(); },
               // A control type other than Direct: the drive type does not apply.
               {{"grdSensor", "Sensor Setup"},
                {"grdSensor[5,1]", "Control Type, Sensor 1: Manual"},
                {"grdSensor[6,1]", "Drive Type, Sensor 1: not used"}},
               {},
               "Tooling Factor, Sensor 1: 0"},
        Window{"Sources", "Source Setup", [](frmProcess& f) { f.mnuEditSources->trigger(); },
               {{"grdSource", "Source Setup"}}, {},
               "Voltage Scale, Source 1: 0"},
        Window{"DigitalIO", "Digital I/O Setup", [](frmProcess& f) { f.mnuEditIO->trigger(); },
               {{"grdInputs[2,0]", "Input 3"}, {"grdRelays[0,1]", "Relay 1, Name"}}, {},
               "Show Relays"},
        Window{"Logic", "Edit Logic Statements", [](frmProcess& f) { f.mnuEditLogic->trigger(); },
               {{"lstIfCategory", "IF Category"},
                {"lstIfSelect", "IF Condition"},
                {"lstThenCategory", "THEN Category"},
                {"lstThenSelect", "THEN Action"},
                {"cboNames", "Logic Statement"},
                {"cboNames/QLineEdit", "Logic Statement 1 Name"},
                {"spnValue", "Timer Value"}},
               {{"cboNames", "1."}},
               "Logic Statement 1 Name"},
        Window{"System", "System Setup", [](frmProcess& f) { f.mnuEditSystem->trigger(); },
               {{"grdSystem", "System Setup"}, {"grdSystem[7,1]", "Password: ****"}}, {},
               "Period (sec.): .25"}),
    [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

}  // namespace
