// The main window with the real process editor, against the simulated instrument on 127.0.0.1:
// Edit|Instrument... chosen while a poll waits for a slow reply opens the editor once that poll
// is over, and the editor's upload then works (run inside the poll's wait, every one of its
// exchanges would find the link busy).
#include "EditorWindowFixture.h"

#include "editors/process/RegisterEditors.h"
#include "support/TextHelpers.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

using namespace monitor_test;

namespace {

class EditorDuringAPoll : public EditorWindowTest {};

TEST_F(EditorDuringAPoll, OpensOnceThePollIsOverAndItsUploadWorks) {
    ASSERT_TRUE(sim.listenTcp(0));
    writeIni(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n").arg(sim.tcpPort()));
    frmMain& w = open();
    w.show();
    RegisterProcessEditor();
    RegisterParameterEditors();
    ASSERT_TRUE(WaitFor([&] { return Comm_IsOnline() && sim.countOf(QStringLiteral("K1")) >= 1; }, 20000))
        << sim.commandLog().join(QLatin1Char(' ')).toStdString();

    // The next status read is answered slowly (1.5 s on the program's 2.0 s); the user chooses
    // Edit|Instrument... while its reply is awaited.
    sim.clearLog();
    sim.addFault(SimFault::LateReply, 1, QStringLiteral("V"), kReplyTimeoutMs * 3 / 4);
    bool chosen = false, choseInsideTheWait = false, openedInsideTheWait = true;
    QObject::connect(&sim, &Simulator::commandReceived, &w, [&](const QString& c) {
        if (c != QLatin1String("V") || chosen) return;
        chosen = true;
        QTimer::singleShot(100, &w, [&] {
            choseInsideTheWait = Comm_ExchangeRunning();
            w.mnuEditInstrument->trigger();
            openedInsideTheWait = ProcessForm() != nullptr;
        });
    });
    ASSERT_TRUE(WaitFor([&] { return ProcessForm() != nullptr && sim.countOf(QStringLiteral("XSTOP")) >= 10; }, 60000))
        << sim.commandLog().mid(0, 20).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(choseInsideTheWait);
    EXPECT_FALSE(openedInsideTheWait);

    // The poll ran to its end first (its readings last); then the editor's upload, every group
    // between its brackets, and no poll after it (the timer stopped with the menu entry).
    const QStringList log = sim.commandLog();
    const qsizetype upload = log.indexOf(QStringLiteral("XSTART"));
    ASSERT_GE(upload, 3) << log.mid(0, 12).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(log.first(), QStringLiteral("V"));
    EXPECT_EQ(log.mid(upload - 2, 2).join(QLatin1Char(' ')), QStringLiteral("K2 K1"));
    EXPECT_EQ(sim.countOf(QStringLiteral("XSTART")), 10);
    EXPECT_FALSE(log.mid(upload).contains(QStringLiteral("K1")));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(EditSource(), 1);
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(ProcessForm()->isVisible());

    // Closed, it gives the main window back.
    dialogs.boxAnswers << vbNo;   // no database file for the instrument's data
    ProcessForm()->cmdOK->click();
    EXPECT_TRUE(WaitFor([] { return ProcessForm() == nullptr; }, 20000));
    EXPECT_TRUE(w.isEnabled());
}

}  // namespace
