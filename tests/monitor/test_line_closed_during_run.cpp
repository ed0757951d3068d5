// The instrument's line closes in the middle of a logged run (its process ends: the TCP
// connection closed, the pseudo-terminal hung up) and the instrument is back a few seconds
// later. The window does not go on showing the last readings as current: it goes off line as
// after a silent instrument, with no reading shown, the run controls as off line, the failed
// connect's message and the setup window, from which Find brings the run back.
#include "ClockedWindowFixture.h"

#include "monitor/DataLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

using namespace monitor_test;

namespace {

class LineClosedDuringRun : public ClockedWindowTest {
protected:
    void TearDown() override {
        ResetDataLog();
        ClockedWindowTest::TearDown();
    }

    // A row at every reading into a log of its own.
    void afterOpen(frmMain&) override {
        DataLog.LogFile = programDir.filePath(QStringLiteral("run.txt"));
        DataLog.LogType = 1;
        DataLog.LogInterval = 0;
        DataLog.LogStart = 0;
        DataLog.LogEnd = 0;
    }

    // The instrument's process ends: every connection goes, and nothing listens any more.
    void instrumentEnds() {
        if (pty()) {
            // The terminal goes with the instrument: its name leads nowhere (the system may give
            // the terminal's number to another one meanwhile).
            ptyPath_ = sim.ptyPath();
            sim.hangUp();
            QFile::remove(ptyPath_);
        } else {
            port_ = sim.tcpPort();
            sim.stopTcp();
        }
    }
    // And is back under the same port name or number.
    void instrumentBack() {
        if (pty()) ASSERT_FALSE(sim.openPty(ptyPath_).isEmpty());
        else ASSERT_TRUE(sim.listenTcp(port_));
    }

    QString ptyPath_;
    quint16 port_ = 0;
};

TEST_P(LineClosedDuringRun, GoesOffLineAsAfterASilenceAndFindBringsTheRunBack) {
    frmMain& w = startRun();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(DataLog.LogFile).size() > 0 && w.txtTime->text() != "0:00:00"; }, 10000))
        << QFileInfo(DataLog.LogFile).size() << " " << w.txtTime->text().toStdString() << " " << w.Phase() << " " << nowMs()
        << " " << poll->isRunning() << " " << poll->period() << " " << lastCommands();
    ASSERT_FALSE(shownReadings(w).isEmpty());
    ASSERT_TRUE(w.cmdAbort->isEnabled());

    const qint64 endedAt = nowMs();
    instrumentEnds();
    ASSERT_TRUE(waitFor([&] { return !dialogs.boxes.isEmpty(); })) << w.windowTitle().toStdString();
    // Within the first failed poll and the connect after it, not after the drop bound.
    EXPECT_LE(nowMs() - endedAt, 10000);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{kNotFound});
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), kOffLine);
    EXPECT_EQ(shownReadings(w), QString());
    EXPECT_FALSE(runButtonsEnabled(w));
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
    frmComm* setup = CommSetupFormIfLoaded();
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isVisible());
    // Nothing more is polled or logged while off line.
    const qint64 logged = QFileInfo(DataLog.LogFile).size();
    QTest::qWait(200);
    EXPECT_EQ(shownReadings(w), QString());
    EXPECT_EQ(QFileInfo(DataLog.LogFile).size(), logged);

    // The instrument is back: Find, then OK, and the run's readings come again.
    instrumentBack();
    QTest::mouseClick(setup->cmdFind, Qt::LeftButton);
    ASSERT_EQ(w.windowTitle(), kOnLine);
    QTest::mouseClick(setup->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(runButtonsEnabled(w));
    ASSERT_TRUE(waitFor([&] { return w.txtPhase->text() == QStringLiteral("Deposit") && !w.txtOutRate[0]->text().isEmpty(); }))
        << w.txtPhase->text().toStdString();
    EXPECT_TRUE(waitFor([&] { return QFileInfo(DataLog.LogFile).size() > logged; }));
    EXPECT_EQ(dialogs.boxes.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Monitor, LineClosedDuringRun, ::testing::Values(Line::Tcp, Line::Pty), LineName);

}  // namespace
