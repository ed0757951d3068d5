// The main window with the real process editor, at the program's own times: the instrument's
// line is cut in the middle of the editor's upload (the TCP peer gone, the pseudo-terminal hung
// up, or a TCP peer that stays connected and falls silent). The editor's next transfer connects
// again: while the instrument is away it is not found, as after any failed connect (off line,
// the message, the setup window), not locked out; once the instrument is back the transfer goes
// through. A connect made while the editor is open neither reads the main window's process list
// over the editor's set nor starts the polling under it.
#include "EditorLineCut.h"

#include "link/frmComm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace monitor_test;

namespace {

const QString kNotFound = QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.");

class EditorReconnect : public EditorLineCutTest {
protected:
    // Download -> with only the processes chosen.
    void downloadProcesses() {
        frmProcess* f = ProcessForm();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->cmdDownload->isEnabled());
        QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    }
};

TEST_P(EditorReconnect, TheNextTransferConnectsAgainInsteadOfFindingTheBatchLocked) {
    frmMain& w = startOnLine();
    ASSERT_TRUE(pollingOnLine()) << sim.commandLog().join(QLatin1Char(' ')).toStdString();
    cutInsideTheUpload();
    w.mnuEditInstrument->trigger();
    ASSERT_TRUE(WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 60000))
        << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("The link to the instrument dropped.")))
        << dialogs.boxes[0].text.toStdString();
    const ProcessTable editorSet = ProcessList;
    ASSERT_FALSE(ProcessForm()->chkProcesses->isChecked());
    QTest::mouseClick(ProcessForm()->chkProcesses, Qt::LeftButton);
    ASSERT_EQ(TransferChoice.UpDnProcesses, 1);

    // The instrument is still away: the transfer's connect does not find it and says so as any
    // failed connect does; nothing is locked, nothing written.
    downloadProcesses();
    ASSERT_EQ(dialogs.boxes.size(), 2) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString() << " online "
                                       << Comm_IsOnline() << " status " << Comm_GetStatus() << " "
                                       << w.windowTitle().toStdString() << " " << CommLink().PortFailure.toStdString();
    EXPECT_EQ(dialogs.boxes[1].text, kNotFound);
    EXPECT_FALSE(dialogs.boxTexts().join(QLatin1Char('|')).contains(QStringLiteral("Lock")));
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KDX-740 Comm - [Off Line]"));
    frmComm* setup = CommSetupFormIfLoaded();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isVisible());
    // The setup window closed over the editor: the polling waits for the editor's close.
    QTest::mouseClick(setup->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(w.tmrUpdate->isActive());
    EXPECT_FALSE(w.isEnabled());

    // Back: the next Download connects again and goes through, the batch the cut left open
    // closed first; the main window's list is not read over the editor's set.
    instrumentBack();
    const qsizetype before = sim.commandLog().size();
    downloadProcesses();
    ASSERT_TRUE(WaitFor([&] { return !ProcessForm()->Busy(); }, 60000));
    const QStringList sent = sim.commandLog().mid(before);
    // The one message is the download's own: the processes the cut upload did not read are not
    // written over the instrument's.
    ASSERT_EQ(dialogs.boxes.size(), 3) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dialogs.boxes[2].text.startsWith(QStringLiteral("Left out of the download: Processes ")))
        << dialogs.boxes[2].text.toStdString();
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KDX-740 Comm - [KDX740  6.43]"));
    const qsizetype start = sent.indexOf(QStringLiteral("XSTART"));
    ASSERT_GE(start, 0) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sent.mid(0, start).contains(QStringLiteral("@"))) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sent.mid(0, start).contains(QStringLiteral("XSTOP"))) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("XSTOP"));
    EXPECT_GT(sent.mid(start).filter(QRegularExpression(QStringLiteral("^C\\d+ "))).size(), 0)   // the processes read went out
        << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sent.count(QStringLiteral("C1? 1")), 0) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ProcessList == editorSet);
    EXPECT_FALSE(w.tmrUpdate->isActive());
    EXPECT_FALSE(w.isEnabled());

    // Closed: the main window is back, reads its list and polls again.
    dialogs.boxAnswers << vbNo;
    ProcessForm()->cmdOK->click();
    ASSERT_TRUE(WaitFor([&] { return ProcessForm() == nullptr && w.isEnabled(); }, 30000));
    EXPECT_TRUE(w.tmrUpdate->isActive());
    EXPECT_EQ(w.cboProcess->count(), 99);
}

INSTANTIATE_TEST_SUITE_P(App, EditorReconnect, ::testing::Values(CutLine::Tcp, CutLine::Pty, CutLine::SilentTcp), CutLineName);

}  // namespace
