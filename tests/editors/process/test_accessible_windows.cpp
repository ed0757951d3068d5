// What a screen reader meets in the parameter editors: a walk of every window the process editor
// opens (and of the process editor itself) finds no control without a name, none named after its
// object or with a control prefix, and no name two controls share; the names are what the user
// sees (the label beside a control, or the window's caption).
#include "ProcessEditorFixture.h"

#include "common/AccessibleWalk.h"
#include "editors/grid/EditorDialog.h"
#include "editors/process/RegisterEditors.h"

#include <QAction>
#include <QApplication>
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

    // Opens a window with `open`, walks it as it shows and closes it.
    Walked walkModal(const std::function<void()>& open) {
        Walked w;
        QTimer::singleShot(0, [&w] {
            auto* m = qobject_cast<EditorDialog*>(QApplication::activeModalWidget());
            if (!m) return;
            w.title = m->windowTitle();
            const AccessibleWalk walk(m);
            w.problems = walk.Problems();
            w.names = walk.names;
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
};

class EveryEditorWindow : public AccessibleWindows, public ::testing::WithParamInterface<Window> {};

TEST_P(EveryEditorWindow, NamesEachControlByWhatTheUserSees) {
    const Window& c = GetParam();
    const Walked w = walkModal([&] { c.open(*form); });
    ASSERT_EQ(w.title.toStdString(), c.title);
    EXPECT_EQ(Lines(w.problems), "");
    for (const auto& [object, name] : c.names) EXPECT_EQ(w.names.value(QLatin1String(object)).toStdString(), name) << object;
    // A masked value stays masked in what is spoken.
    for (const QString& n : w.names) EXPECT_FALSE(n.contains(QLatin1String("4321"))) << n.toStdString();
}

void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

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
                {"grdLayer2[1,0]", "Max. Power"}}},
        Window{"Film", "Film Edit", [](frmProcess& f) { f.mnuEditFilms->trigger(); },
               {{"grdA5[2,1]", "Sensor1 Fail, Backup Snsr: 0"}}},
        Window{"Material", "Materials", [](frmProcess& f) { f.mnuEditMaterials->trigger(); }, {}},
        Window{"Sensors", "Sensor Setup", [](frmProcess& f) { f.mnuEditSensors->trigger(); },
               {{"grdSensor", "Sensor Setup"}, {"grdSensor[6,1]", "Drive Type, Sensor 1: Up"}}},
        Window{"Sources", "Source Setup", [](frmProcess& f) { f.mnuEditSources->trigger(); },
               {{"grdSource", "Source Setup"}}},
        Window{"DigitalIO", "Digital I/O Setup", [](frmProcess& f) { f.mnuEditIO->trigger(); },
               {{"grdInputs[2,0]", "Input 3"}, {"grdRelays[0,1]", "Relay 1, Name"}}},
        Window{"Logic", "Edit Logic Statements", [](frmProcess& f) { f.mnuEditLogic->trigger(); },
               {{"lstIfCategory", "IF Category"},
                {"lstIfSelect", "IF Condition"},
                {"lstThenCategory", "THEN Category"},
                {"lstThenSelect", "THEN Action"},
                {"cboNames", "Logic Statement"},
                {"spnValue", "Timer Value"}}},
        Window{"System", "System Setup", [](frmProcess& f) { f.mnuEditSystem->trigger(); },
               {{"grdSystem", "System Setup"}, {"grdSystem[7,1]", "Password: ****"}}}),
    [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

}  // namespace
