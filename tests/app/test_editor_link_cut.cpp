// The main window with the real process editor, at the program's own times: the line to the
// instrument is cut in the middle of the editor's upload (the TCP peer gone, the pseudo-terminal
// hung up, or a TCP peer that stays connected and falls silent) and stays cut. The upload shows
// one message saying the link dropped and what was not read; closing the editor then does not
// read the process names through the dead line, one time-out each: the main window is back at
// once.
#include "EditorLineCut.h"

#include "editors/process/RegisterEditors.h"
#include "link/LinkLedger.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace monitor_test;

namespace {

using EditorLinkCut = EditorLineCutTest;

TEST_P(EditorLinkCut, OneMessageSaysTheLinkDroppedAndClosingTheEditorGivesTheWindowBackPromptly) {
    frmMain& w = startOnLine();
    ASSERT_TRUE(pollingOnLine()) << sim.commandLog().join(QLatin1Char(' ')).toStdString();
    cutInsideTheUpload();
    w.mnuEditInstrument->trigger();
    // The upload ends within the reply time-out and the drop bound of its first group's cut
    // item, not one time-out for each item and group after it.
    ASSERT_TRUE(WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 30000))
        << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(cutAfter_.isEmpty());
    const QStringList boxes = dialogs.boxTexts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Instrument Read Error: Process "))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("\r\nThe link to the instrument dropped. Not read: Processes ")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(
        "Films, Materials, Relays, Inputs, Sensors, Sources, Logic Statements, System Setup.")))
        << boxes[0].toStdString();

    // Closed, without a file for the instrument's data: the main window is back, its process
    // list filled, promptly: the names are not read through the dead line, each read one reply
    // time-out (2 s) spent, but taken from what the editor holds once the first read finds the
    // link dropped. Counted in exchanges, not seconds, so a busy machine cannot decide it.
    dialogs.boxAnswers << vbNo;
    const qsizetype atClose = sim.commandLog().size();
    const uint64_t exchangesAtClose = Ledger().exchangeCount();
    ProcessForm()->cmdOK->click();
    ASSERT_TRUE(WaitFor([&] { return ProcessForm() == nullptr && w.isEnabled(); }, 30000));
    // At most the one exchange that finds the link dropped, and so at most one time-out.
    EXPECT_LE(Ledger().exchangeCount() - exchangesAtClose, 1u);
    // A peer that stays connected got no process read, at most a probe.
    const QStringList sent = sim.commandLog().mid(atClose);
    EXPECT_LE(sent.size(), 1) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sent.count(QStringLiteral("@")), sent.size()) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(w.cboProcess->count(), 99);
    EXPECT_EQ(w.cboProcess->itemText(98), QStringLiteral("99. Process 99"));
}

INSTANTIATE_TEST_SUITE_P(App, EditorLinkCut, ::testing::Values(CutLine::Tcp, CutLine::Pty, CutLine::SilentTcp), CutLineName);

}  // namespace
