// The README's hands-on walk against the simulated instrument, as its reader makes it: the main
// window on line over TCP loopback, where Start Process starts nothing yet; Edit > Instrument...
// (the main window stays disabled while the process editor is open); Insert Layer, a click on
// the process; a click on the new layer, its Initial Rate and Final Thick. typed into the Layer
// Edit grid, OK; Processes ticked, Download ->; OK, "No" to "Save Instrument data to a Database
// file?"; then the process picked in the main window and Start Process, until the run shows
// Deposit with the layer's rate and ends with the layer. Pictures of each step go to the
// artefacts folder.
#include "EditorWindowFixture.h"

#include "common/Artefacts.h"
#include "editors/grid/CellInput.h"
#include "editors/process/frmLayer.h"
#include "instrument/SimParams.h"
#include "monitor/PhaseNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace monitor_test;
using namespace cell_input;

namespace {

using Line = EditorWindowTest::InstrumentLine;

// A left click in the middle of a tree node.
void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    const QRect r = tree->visualItemRect(node);
    ASSERT_FALSE(r.isEmpty()) << node->text(0).toStdString();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

std::string Boxes(const ScriptedDialogs& d) { return d.boxTexts().join(QLatin1String(" | ")).toStdString(); }

class HandsOnWalk : public EditorWindowTest {};

TEST_F(HandsOnWalk, ALayerInsertedEditedAndDownloadedRunsToDepositAtItsRate) {
    frmMain& w = startOnLine(Line::Tcp);
    ASSERT_TRUE(pollingOnLine()) << sim.commandLog().join(QLatin1Char(' ')).toStdString();

    // Start Process before the process has a layer: the run does not start.
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return sim.countOf(QStringLiteral("U 0")) == 1; }, 10000));
    const int polls = sim.countOf(QStringLiteral("V"));
    ASSERT_TRUE(WaitFor([&] { return sim.countOf(QStringLiteral("V")) >= polls + 3; }, 10000));
    EXPECT_EQ(w.txtPhase->text(), PhaseName(0));

    // Edit > Instrument...: the editor reads the instrument's setup; the main window waits.
    w.mnuEditInstrument->trigger();
    ASSERT_TRUE(WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible() && !ProcessForm()->Busy(); },
                        60000));
    frmProcess& ed = *ProcessForm();
    EXPECT_FALSE(w.isEnabled());
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << Boxes(dialogs);
    ASSERT_LT(ProcessList[1].First_Layer, 1);  // the simulated instrument's processes have no layers

    // Insert Layer, then a click on process 1.
    QTest::mouseClick(ed.cmdInsertLayer, Qt::LeftButton);
    QTreeWidgetItem* process = nullptr;
    for (int i = 0; i < ed.TV1->topLevelItemCount() && !process; ++i)
        if (frmProcess::NodeKey(ed.TV1->topLevelItem(i)) == QLatin1String("P1")) process = ed.TV1->topLevelItem(i);
    ASSERT_NE(process, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickNode(ed.TV1, process));
    ASSERT_TRUE(WaitFor([&] { return process->childCount() == 1; }, 5000));
    ASSERT_GE(ProcessList[1].First_Layer, 1);
    const int slot = ProcessList[1].First_Layer;
    EXPECT_EQ(LayerPool[static_cast<size_t>(slot)].Rate, 0);
    EXPECT_EQ(LayerPool[static_cast<size_t>(slot)].Final_Thick, 0);
    EXPECT_TRUE(test_common::SaveScreenshot(ed, QStringLiteral("walk_1_layer_inserted.png")));

    // A click on the new layer opens Layer Edit: Initial Rate 10 (A/s), Final Thick. 0.1 (kA), OK.
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto* layer = qobject_cast<frmLayer*>(QApplication::activeModalWidget());
        if (!layer) return;
        layer->activateWindow();
        if (!QTest::qWaitForWindowActive(layer, 5000)) return;
        EnterByHand(layer->grdLayer1, 0, QStringLiteral("10"), 0);
        EnterByHand(layer->grdLayer1, 1, QStringLiteral("0.1"), 0);
        test_common::SaveScreenshot(*layer, QStringLiteral("walk_2_layer_edit.png"));
        QTest::mouseClick(layer->cmdOK, Qt::LeftButton);
        edited = true;
    });
    ASSERT_NO_FATAL_FAILURE(ClickNode(ed.TV1, process->child(0)));
    ASSERT_TRUE(WaitFor([&] { return edited && QApplication::activeModalWidget() == nullptr; }, 10000));
    EXPECT_EQ(LayerPool[static_cast<size_t>(slot)].Rate, 10);
    EXPECT_NEAR(LayerPool[static_cast<size_t>(slot)].Final_Thick, 0.1, 1e-6);
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << Boxes(dialogs);

    // Processes ticked, Download ->: the set read from the instrument goes back without a question.
    if (!ed.chkProcesses->isChecked()) QTest::mouseClick(ed.chkProcesses, Qt::LeftButton);
    ASSERT_TRUE(ed.chkProcesses->isChecked());
    ASSERT_TRUE(ed.cmdDownload->isEnabled());
    QTest::mouseClick(ed.cmdDownload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !ed.Busy() && SimParamsOf(sim).layers[slot][1] == 100; }, 60000))
        << Boxes(dialogs);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Boxes(dialogs);
    EXPECT_FALSE(w.isEnabled());  // still, until the editor is closed
    EXPECT_TRUE(test_common::SaveScreenshot(ed, QStringLiteral("walk_3_downloaded.png")));

    // OK: "Save Instrument data to a Database file?", answered No; the main window comes back.
    dialogs.boxAnswers << vbNo;
    QTest::mouseClick(ed.cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return ProcessForm() == nullptr && w.isEnabled(); }, 20000)) << Boxes(dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 1) << Boxes(dialogs);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Save Instrument data to a Database file?"));

    // Process 1 picked in "Run Process", Start Process: the run reaches Deposit at the layer's rate.
    ASSERT_GE(w.cboProcess->count(), 1);
    w.cboProcess->setFocus();
    QTest::keyClick(w.cboProcess, Qt::Key_Home);
    ASSERT_EQ(w.cboProcess->currentIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return w.cmdStart->isEnabled(); }, 10000));
    QTest::mouseClick(w.cmdStart, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.txtPhase->text() == QLatin1String("Deposit"); }, 20000))
        << w.txtPhase->text().toStdString() << "; " << Boxes(dialogs);
    ASSERT_TRUE(WaitFor([&] { return w.txtOutRate[0]->text().toDouble() > 9; }, 10000))
        << w.txtOutRate[0]->text().toStdString();
    EXPECT_LT(w.txtOutRate[0]->text().toDouble(), 11);
    ASSERT_TRUE(WaitFor([&] { return w.txtOutThick[0]->text().toDouble() > 0; }, 10000));
    EXPECT_TRUE(test_common::SaveScreenshot(w, QStringLiteral("walk_4_deposit.png")));
    // At 10 A/s the layer's 0.1 kA take 10 s; then the run ends with the process's only layer.
    double thickest = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (w.txtPhase->text() != QLatin1String("Deposit")) return true;
            thickest = std::max(thickest, w.txtOutThick[0]->text().toDouble());
            return false;
        },
        30000));
    EXPECT_GE(thickest, 0.09);
    EXPECT_LE(thickest, 0.1015);
    EXPECT_EQ(w.txtPhase->text(), PhaseName(0));
    EXPECT_TRUE(test_common::SaveScreenshot(w, QStringLiteral("walk_5_ended.png")));
    EXPECT_EQ(dialogs.boxes.size(), 1) << Boxes(dialogs);
}

}  // namespace
