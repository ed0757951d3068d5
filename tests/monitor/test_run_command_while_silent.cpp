// A run command pressed while the instrument owes its reply (it stopped in the middle of a run,
// its line up): it waits, and goes out once the instrument answers again inside the drop bound.
// When the link goes off line first, the command is dropped, the operator is told which one was
// not sent, and nothing sends it later: not after the instrument answers again, nor after Find
// has found it.
#include "ClockedWindowFixture.h"

#include <QLabel>
#include <QLineEdit>

using namespace monitor_test;

namespace {

using RunCommandWhileSilent = ClockedWindowTest;

TEST_P(RunCommandWhileSilent, GoesOutOnceTheInstrumentAnswersInsideTheDropBound) {
    frmMain& w = startRun();
    // The instrument stops: its next reply comes 8 s late, and the replies of whatever it is sent
    // meanwhile queue behind it, as a stopped instrument's do once it goes on.
    const qint64 stoppedAt = nowMs();
    sim.addFault(SimFault::LateReply, 1, QString(), 8000);
    ASSERT_TRUE(waitFor([&] { return w.windowTitle() == kNotAnswering; })) << w.windowTitle().toStdString();
    ASSERT_LT(nowMs() - stoppedAt, 8000);

    pressKeys(w, w.cmdAbort, Qt::Key_R);   // Alt+R: Reset Process
    EXPECT_EQ(w.PendingCommand(), PendingResetProcess);
    EXPECT_EQ(sim.countOf(QStringLiteral("U 1")), 0);

    ASSERT_TRUE(waitFor([&] { return sim.countOf(QStringLiteral("U 1")) == 1; }))
        << lastCommands();
    // Sent after the instrument answered again, on line throughout, without a word.
    EXPECT_GE(nowMs() - stoppedAt, 8000);
    ASSERT_TRUE(waitFor([&] { return w.Phase() == 0 && w.windowTitle() == kOnLine; })) << w.Phase();
    EXPECT_EQ(w.txtPhase->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(w.PendingCommand(), PendingNone);
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(CommSetupFormIfLoaded(), nullptr);
}

TEST_P(RunCommandWhileSilent, IsDroppedAndNamedWhenTheLinkGoesOffLineFirstAndNeverSentLater) {
    frmMain& w = startRun();
    sim.addFault(SimFault::NoReply, -1);   // the instrument stops and stays stopped
    ASSERT_TRUE(waitFor([&] { return w.windowTitle() == kNotAnswering; })) << w.windowTitle().toStdString();
    pressKeys(w, w.cmdStopLayer, Qt::Key_T);   // Alt+T: Stop Layer
    EXPECT_EQ(w.PendingCommand(), PendingStopLayer);

    // Past the drop bound: not found, as any silent instrument, and then which command was not sent.
    ASSERT_TRUE(waitFor([&] { return dialogs.boxes.size() >= 2; })) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{kNotFound, QStringLiteral("Stop Layer was not sent: the instrument did not answer.")}));
    EXPECT_EQ(dialogs.boxes[1].icon, vbExclamation);
    EXPECT_EQ(w.PendingCommand(), PendingNone);
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), kOffLine);
    EXPECT_EQ(shownReadings(w), QString());
    // Off line no run command can be stored for whatever is found next.
    EXPECT_FALSE(runButtonsEnabled(w));
    frmComm* setup = CommSetupFormIfLoaded();
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isVisible());

    // The instrument answers again and Find finds it; the run goes on, and no "U 3" follows.
    sim.clearFaults();
    QTest::mouseClick(setup->cmdFind, Qt::LeftButton);
    ASSERT_EQ(w.windowTitle(), kOnLine);
    QTest::mouseClick(setup->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(runButtonsEnabled(w));
    const qint64 back = nowMs();
    ASSERT_TRUE(waitFor([&] { return w.txtPhase->text() == QStringLiteral("Deposit") && nowMs() - back > 5000; }))
        << w.txtPhase->text().toStdString();
    EXPECT_EQ(sim.countOf(QStringLiteral("U 3")), 0) << lastCommands();
    EXPECT_EQ(w.Phase(), 13);
    EXPECT_EQ(dialogs.boxes.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Monitor, RunCommandWhileSilent, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
