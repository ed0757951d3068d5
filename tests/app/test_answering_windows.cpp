// Whether the instrument answers is one state of the link that every window reads, whichever
// window's exchange found it out: the main window with the real process editor, digital I/O
// editor and communication setup window, against the simulated instrument over TCP loopback and
// a pseudo-terminal, the instrument falling silent and answering again. With the main window's
// polling stopped (an editor or the setup window open), the I/O monitor's queries or a Send that
// time out make every caption say "[Instrument Not Answering]", then, once the drop bound has
// passed, "[Off Line]", and the readings show nothing as current; the monitor shows each pair it
// cannot read as unknown (grey, and in words), not in its last colour; when the instrument answers
// again every caption names it again. The link goes by a clock the test moves, so each time-out and
// the drop bound are decided by the link's own times, whatever the load of the machine.
#include "EditorWindowFixture.h"

#include "common/AccessibleEvents.h"
#include "editors/grid/ParamGrid.h"
#include "editors/setup/IoPairs.h"
#include "editors/setup/frmIO.h"
#include "instrument/SimParams.h"
#include "link/LinkAnswering.h"
#include "link/ManualLinkClock.h"
#include "link/frmComm.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace monitor_test;

namespace {

using Line = EditorWindowTest::InstrumentLine;

const QString kNotAnswering = QStringLiteral("KDX-740 Comm - [Instrument Not Answering]");
const QString kOffLine = QStringLiteral("KDX-740 Comm - [Off Line]");
const QString kIo = QStringLiteral("Digital I/O Setup");
constexpr qint64 kDropBoundMs = 5 * kReplyTimeoutMs;

std::string Joined(const QStringList& l) { return l.join(QLatin1Char('|')).toStdString(); }

class AnsweringWindows : public EditorWindowTest, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Comm_UseClock(&clock);
        pace.start(100);
        // A new pseudo-terminal counts from nothing; what the port moved before went elsewhere.
        QObject::connect(&sim, &Simulator::connectionChanged, &sim, [this] {
            if (!window) return;
            ptyInBase_ = window->MSComm1->bytesTakenIn();
            ptyOutBase_ = window->MSComm1->bytesHandedOut();
        });
    }
    void TearDown() override {
        if (frmComm* f = CommSetupFormIfLoaded()) delete f;
        // Nothing on the test's clock outlives it.
        pace.stop();
        Comm_UseClock(nullptr);
        EXPECT_EQ(clock.settleOverruns(), 0);
        EditorWindowTest::TearDown();
    }

    frmMain& startOnLine() { return EditorWindowTest::startOnLine(GetParam()); }

    // Every byte written on the line has been read at its far end (see the link's recovery
    // tests): on TCP the present connection's counts at both ends, a connection on its way not
    // settled; on the pseudo-terminal the counts since the instrument opened it.
    bool everyByteRead() const {
        const frmMain* w = window.get();
        if (!w) return true;
        if (GetParam() == Line::Tcp) {
            if (!sim.tcpListening()) return true;
            const SocketControl* socket = w->msWinsock;
            const int st = socket->state();
            if (st == SocketControl::sckConnecting || st == SocketControl::sckResolvingHost ||
                st == SocketControl::sckHostResolved || sim.tcpConnectionPending())
                return false;
            const bool up = st == SocketControl::sckConnected;
            if (up != sim.hasTcpClient()) return false;
            return !up || (sim.bytesFromProgram() == socket->bytesHandedOut() &&
                           sim.bytesToProgram() == socket->bytesTakenIn());
        }
        const SerialPortControl* serial = w->MSComm1;
        if (!sim.ptyOpen() || !serial->portOpen()) return true;
        return sim.bytesFromProgram() == serial->bytesHandedOut() - ptyOutBase_ &&
               sim.bytesToProgram() == serial->bytesTakenIn() - ptyInBase_;
    }

    // Each caption a window takes from now on, with the link's time it came at.
    struct Captions {
        QStringList texts;
        QList<qint64> at;
        qint64 atOf(const QString& text) const {
            const qsizetype i = texts.indexOf(text);
            return i < 0 ? -1 : at.at(i);
        }
    };
    void record(QWidget* window, Captions& into) {
        QObject::connect(window, &QWidget::windowTitleChanged, window, [this, &into](const QString& caption) {
            into.texts << caption;
            into.at << clock.nowMs();
        });
    }

    // The readings the main window shows, joined: nothing while none is current.
    static QString shownReadings(const frmMain& w) {
        QStringList shown{w.txtPhase->text(), w.txtTime->text(), w.txtLayerNum->text()};
        for (int i = 0; i < 4; ++i)
            for (const QLineEdit* box : {w.txtOutRate[i], w.txtOutDev[i], w.txtOutThick[i], w.txtOutPower[i]})
                shown << box->text();
        return shown.join(QString());
    }

    ManualLinkClock clock{[this] { return everyByteRead(); }};
    // The link's time goes on while nothing of the link waits, as real time does: the windows'
    // own timers (the monitor's, the polling's) are real ones, and a link that has dropped sends
    // its next probe only once the probe gap has passed on its clock.
    ClockTimer pace{clock, [] {}};
    qint64 ptyInBase_ = 0;
    qint64 ptyOutBase_ = 0;
};

// A monitored name: its colour as a letter (G on, R off, U unknown, K not monitored) and what a
// screen reader is told of its state.
struct Shown {
    QString colours;
    QStringList words;
};
Shown ShownNames(ParamGrid& g, int rows) {
    Shown s;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&g);
    for (int r = 0; r < rows; ++r) {
        const QColor c = g.cellColor(r, 0);
        s.colours += c == QColor(0, 255, 0)       ? QLatin1Char('G')
                     : c == QColor(255, 0, 0)     ? QLatin1Char('R')
                     : c == QColor(128, 128, 128) ? QLatin1Char('U')
                     : c == QColor(0, 0, 0)       ? QLatin1Char('K')
                                                  : QLatin1Char('?');
        QAccessibleInterface* cell = table && table->tableInterface() ? table->tableInterface()->cellAt(r, 1) : nullptr;
        s.words << (cell ? cell->text(QAccessible::Description) : QStringLiteral("?"));
    }
    return s;
}

TEST_P(AnsweringWindows, TheIoMonitorShowsWhatItCannotReadAsUnknownAndEveryWindowSaysNotAnsweringThenOffLine) {
    SimParamsOf(sim).inputs[1].state = 1;
    SimParamsOf(sim).relays[2].state = 1;
    frmMain& w = startOnLine();
    ASSERT_TRUE(pollingOnLine()) << Joined(sim.commandLog());
    const QString onLine = w.windowTitle();
    ASSERT_TRUE(onLine.contains(sim.identification().trimmed())) << onLine.toStdString();
    ASSERT_NE(shownReadings(w), QString());

    // Edit > Database..., no file chosen: the process editor, on line, its polling stopped.
    w.mnuEditDatabase->trigger();
    ASSERT_TRUE(WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 20000));
    frmProcess* p = ProcessForm();
    const QString editCaption = p->windowTitle();
    Captions mainCaptions, editCaptions, ioCaptions;
    record(&w, mainCaptions);
    record(p, editCaptions);

    test_common::AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    bool drove = false;
    QTimer::singleShot(0, p, [&] {
        frmIO* io = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (io = qobject_cast<frmIO*>(QApplication::activeModalWidget())) != nullptr; }, 10000));
        record(io, ioCaptions);
        const int pairs = IoPairCount();
        ASSERT_GE(pairs, 8);
        io->optIO[1]->click();
        QTest::mouseClick(io->chkMonitor, Qt::LeftButton);
        ASSERT_TRUE(io->chkMonitor->isChecked());
        // Live: input 1 and relay 2 on, the others off.
        const QString inputsLive = QStringLiteral("G") + QString(pairs - 1, QLatin1Char('R'));
        const QString relaysLive = QStringLiteral("RG") + QString(pairs - 2, QLatin1Char('R'));
        ASSERT_TRUE(WaitFor(
            [&] {
                return ShownNames(*io->grdInputs, pairs).colours == inputsLive &&
                       ShownNames(*io->grdRelays, pairs).colours == relaysLive;
            },
            20000))
            << ShownNames(*io->grdInputs, pairs).colours.toStdString();
        EXPECT_EQ(ShownNames(*io->grdInputs, pairs).words.first(), QStringLiteral("on"));
        EXPECT_EQ(io->windowTitle(), kIo);

        // The instrument falls silent: its monitor's queries go unanswered.
        sim.addFault(SimFault::NoReply, -1);
        ASSERT_TRUE(WaitFor([&] { return io->windowTitle() == kIo + QStringLiteral(" - [Off Line]"); }, 30000))
            << io->windowTitle().toStdString();
        // A whole round later every pair is unknown, in colour and in words: none keeps the
        // colour of the state read before the silence.
        ASSERT_TRUE(WaitFor(
            [&] {
                return ShownNames(*io->grdInputs, pairs).colours == QString(pairs, QLatin1Char('U')) &&
                       ShownNames(*io->grdRelays, pairs).colours == QString(pairs, QLatin1Char('U'));
            },
            30000))
            << ShownNames(*io->grdInputs, pairs).colours.toStdString();
        EXPECT_EQ(ShownNames(*io->grdInputs, pairs).words, QStringList(pairs, QStringLiteral("unknown")));
        EXPECT_EQ(ShownNames(*io->grdRelays, pairs).words, QStringList(pairs, QStringLiteral("unknown")));
        // Every window said the instrument is not answering, then off line, at the same moments:
        // the first query that went unanswered, and the drop bound after it.
        EXPECT_EQ(ioCaptions.texts, (QStringList{kIo + QStringLiteral(" - [Instrument Not Answering]"),
                                                 kIo + QStringLiteral(" - [Off Line]")}));
        EXPECT_EQ(mainCaptions.texts, (QStringList{kNotAnswering, kOffLine}));
        EXPECT_EQ(editCaptions.texts, (QStringList{editCaption + QStringLiteral(" - [Instrument Not Answering]"),
                                                   editCaption + QStringLiteral(" - [Off Line]")}));
        EXPECT_EQ(mainCaptions.at, ioCaptions.at);
        EXPECT_EQ(editCaptions.at, ioCaptions.at);
        if (ioCaptions.at.size() == 2) {
            EXPECT_GE(ioCaptions.at[1] - ioCaptions.at[0], kDropBoundMs);
            EXPECT_LE(ioCaptions.at[1] - ioCaptions.at[0], kDropBoundMs + kReplyTimeoutMs);
        }
        // The main window shows no reading as current, and a screen reader was told each caption.
        EXPECT_EQ(shownReadings(w), QString());
        EXPECT_EQ(events.count(io, QAccessible::NameChanged), 2);
        EXPECT_EQ(events.count(p, QAccessible::NameChanged), 2);
        // No box: the link was not given up by a connect, and nothing asked the user anything.
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());

        // The instrument answers again: the monitor's next query finds it, the names are live
        // again and every caption names the instrument, or says nothing more.
        sim.clearFaults();
        ASSERT_TRUE(WaitFor(
            [&] {
                return ShownNames(*io->grdInputs, pairs).colours == inputsLive &&
                       ShownNames(*io->grdRelays, pairs).colours == relaysLive;
            },
            30000))
            << ShownNames(*io->grdInputs, pairs).colours.toStdString();
        EXPECT_EQ(ShownNames(*io->grdInputs, pairs).words.mid(0, 2),
                  (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
        EXPECT_EQ(io->windowTitle(), kIo);
        EXPECT_EQ(p->windowTitle(), editCaption);
        EXPECT_EQ(w.windowTitle(), onLine);

        QTest::mouseClick(io->chkMonitor, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !io->MonitorTickRunning(); }, 10000));
        QTest::mouseClick(io->cmdOK, Qt::LeftButton);
        drove = true;
    });
    p->mnuEditIO->trigger();
    EXPECT_TRUE(drove);
}

TEST_P(AnsweringWindows, ASendThatTimesOutInCommSetupMakesTheCaptionSayNotAnsweringThenOffLine) {
    frmMain& w = startOnLine();
    ASSERT_TRUE(pollingOnLine()) << Joined(sim.commandLog());
    const QString onLine = w.windowTitle();
    ASSERT_NE(shownReadings(w), QString());
    Captions captions;
    record(&w, captions);

    // Edit > Communications...: the setup window, the polling stopped.
    w.mnuEditComm->trigger();
    ASSERT_TRUE(
        WaitFor([] { return CommSetupFormIfLoaded() != nullptr && CommSetupFormIfLoaded()->isVisible(); }, 10000));
    frmComm* c = CommSetupFormIfLoaded();
    ASSERT_TRUE(WaitFor([&] { return w.linkIdle(); }, 10000));

    // The instrument falls silent; Send "V".
    sim.addFault(SimFault::NoReply, -1);
    sim.clearLog();
    c->txtSend->clear();
    QTest::keyClicks(c->txtSend, QStringLiteral("V"));
    QTest::mouseClick(c->cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return c->cmdSend->isEnabled() && !c->txtRcv->toPlainText().isEmpty(); }, 20000));
    EXPECT_EQ(c->txtRcv->toPlainText(), QStringLiteral("Timeout"));
    EXPECT_EQ(w.windowTitle(), kNotAnswering);
    EXPECT_EQ(shownReadings(w), QString());
    EXPECT_EQ(Comm_Answering(), LinkAnswering::NotAnswering);

    // Nothing more is sent; once the drop bound has passed on the link's clock the caption says
    // off line, with no box (no connect gave the instrument up).
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == kOffLine; }, 30000)) << w.windowTitle().toStdString();
    EXPECT_EQ(captions.texts, (QStringList{kNotAnswering, kOffLine}));
    if (captions.at.size() == 2) {
        EXPECT_EQ(captions.at[1] - captions.at[0], kDropBoundMs);
    }
    EXPECT_EQ(sim.commandLog(), QStringList{QStringLiteral("V")});
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());

    // The instrument answers again: the next Send probes first, then "V" is answered, and the
    // caption names the instrument again.
    sim.clearFaults();
    QTest::mouseClick(c->cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return c->cmdSend->isEnabled() && !c->txtRcv->toPlainText().isEmpty(); }, 20000));
    EXPECT_NE(c->txtRcv->toPlainText(), QStringLiteral("Timeout"));
    EXPECT_EQ(sim.commandLog().mid(1), (QStringList{QStringLiteral("@"), QStringLiteral("V")}));
    EXPECT_EQ(w.windowTitle(), onLine);
    EXPECT_EQ(captions.texts.size(), 3) << Joined(captions.texts);

    // Closed: the polling resumes and the readings are current again.
    QTest::mouseClick(c->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.txtPhase->text().isEmpty() && !w.txtOutRate[0]->text().isEmpty(); }, 20000))
        << shownReadings(w).toStdString();
    EXPECT_EQ(w.windowTitle(), onLine);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
}

INSTANTIATE_TEST_SUITE_P(App, AnsweringWindows, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const auto& info) { return std::string(info.param == Line::Tcp ? "Tcp" : "Pty"); });

}  // namespace
