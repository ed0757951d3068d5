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

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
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

// Tab round the process editor from its tree: at every stop one focused object, and back on the
// tree its node is the one it was on (the tree's current node is kept while the focus is away).
TEST_F(AccessibleWindows, TheProcessEditorsTreeSaysItIsFocusedOnlyWhileItIs) {
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->TV1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->TV1, Qt::Key_Down);
    QTreeWidgetItem* node = form->TV1->currentItem();
    ASSERT_NE(node, nullptr);
    const QString nodeName = AccessibleWalk(form.get()).focus;
    EXPECT_EQ(AccessibleWalk::FocusedObjects(form.get()), (QStringList{"Processes and Layers", nodeName}));
    QStringList problems;
    QList<QWidget*> seen;
    for (int i = 0; i < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f || seen.contains(f)) break;
        seen << f;
        for (const QString& p : AccessibleWalk::FocusedElsewhere(form.get()))
            problems << f->objectName() + QStringLiteral(": also focused: ") + p;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    EXPECT_EQ(Lines(problems), "");
    EXPECT_GE(seen.size(), 5);
    // Back on the tree with Shift+Tab: the same node, focused and named.
    for (int i = 0; i < 40 && QApplication::focusWidget() != form->TV1; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), form->TV1);
    EXPECT_EQ(form->TV1->currentItem(), node);
    EXPECT_EQ(AccessibleWalk(form.get()).focus, nodeName);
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
// nothing else in the window says it is focused.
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
                      // One focused object: no other list, tree or grid keeps its current item
                      // focused.
                      for (const QString& p : AccessibleWalk::FocusedElsewhere(&m))
                          problems << f->objectName() + QStringLiteral(": also focused: ") + p;
                      stops << walk.focus;
                      QTest::keyClick(f, Qt::Key_Tab);
                  }
              });
    EXPECT_EQ(Lines(problems), "");
    EXPECT_GE(stops.size(), 3) << Lines(stops);
}

void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

// Alt+Down on each combo box of the editors: the list that opens takes the focus, named after
// its field, and Escape closes it with the choice as it was.
struct DropDown {
    const char* name;
    std::function<void(frmProcess&)> open;
    const char* combo;
    const char* list;   // the name the open list is read by
};
void PrintTo(const DropDown& d, std::ostream* os) { *os << d.name; }

class EveryDropDown : public AccessibleWindows, public ::testing::WithParamInterface<DropDown> {};

TEST_P(EveryDropDown, OpensAListNamedAfterItsField) {
    const DropDown& d = GetParam();
    QString name, popup, role, problems;
    int before = -2, after = -2;
    walkModal([&] { d.open(*form); },
              [&](EditorDialog& m) {
                  auto* combo = m.findChild<QComboBox*>(QLatin1String(d.combo));
                  ASSERT_NE(combo, nullptr);
                  combo->setFocus(Qt::TabFocusReason);
                  before = combo->currentIndex();
                  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
                  ASSERT_TRUE(WaitUntil([] { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()); }, 3000));
                  QWidget* list = QApplication::focusWidget();
                  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
                  name = a->text(QAccessible::Name);
                  role = a->role() == QAccessible::List ? QStringLiteral("list") : QStringLiteral("other");
                  popup = QAccessible::queryAccessibleInterface(list->window())->text(QAccessible::Name);
                  QTest::keyClick(list, Qt::Key_Escape);
                  WaitUntil([&] { return QApplication::focusWidget() == combo; }, 3000);
                  after = combo->currentIndex();
                  problems = Lines(AccessibleWalk(&m).Problems()).c_str();
              });
    EXPECT_EQ(name.toStdString(), d.list);
    EXPECT_EQ(role, "list");
    EXPECT_EQ(popup.toStdString(), d.list);
    EXPECT_EQ(after, before);
    EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EveryDropDown,
    ::testing::Values(
        DropDown{"LayerFilm", [](frmProcess& f) { f.TV1_NodeClick(f.NodeByKey(QStringLiteral("L1,P3"))); }, "cboFilms", "Film"},
        DropDown{"FilmFilms", [](frmProcess& f) { f.mnuEditFilms->trigger(); }, "cboFilms", "Films"},
        DropDown{"FilmMaterials", [](frmProcess& f) { f.mnuEditFilms->trigger(); }, "cboMaterials", "Materials"},
        DropDown{"Materials", [](frmProcess& f) { f.mnuEditMaterials->trigger(); }, "cboMaterials", "Materials"},
        DropDown{"LogicStatements", [](frmProcess& f) { f.mnuEditLogic->trigger(); }, "cboNames", "Logic Statement"}),
    [](const ::testing::TestParamInfo<DropDown>& info) { return std::string(info.param.name); });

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
