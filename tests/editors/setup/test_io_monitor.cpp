// The digital I/O editor's live monitor against the simulated instrument on 127.0.0.1: the state
// queries of every installed pair, the names turning green and red as the instrument switches
// inputs and relays, black again when "View Status" is cleared (which ends a running tick at the
// next pair), a failed query showing its pair as unknown (grey) until it is read again, each state
// told to a screen reader in words ("on", "off", "unknown") through Qt's accessibility interface,
// a slow reply never nesting ticks, closing during a tick; and the editor opened from the process
// editor's Edit menu with the monitor on (screenshot).
#include "IoTestSupport.h"

#include "common/AccessibleEvents.h"
#include "common/Artefacts.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/RegisterEditors.h"
#include "editors/setup/frmIO.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace editor_test;
using namespace io_test;

namespace {

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);

class IoMonitor : public EditorTest {
protected:
    void TearDown() override {
        io.reset();
        EditorTest::TearDown();
    }
    frmIO& open() {
        io = std::make_unique<frmIO>();
        io->Form_Load();
        io->show();
        return *io;
    }
    // The state queries seen so far.
    QStringList queries() const { return sim->commandLog().filter(QStringLiteral("GC")); }
    // Waits until the monitor has finished `ticks` more whole rounds.
    bool rounds(int ticks, int pairs = 8) {
        const auto last = QStringLiteral("GC%1? 1 2").arg(pairs);
        const int target = sim->countOf(last) + ticks;
        return WaitUntil([&] { return sim->countOf(last) >= target && !io->MonitorTickRunning(); });
    }
    // The name colours of the monitored rows, "G", "R", "U" (grey: unknown) or "K" (black) per row.
    static QString colours(const ParamGrid& g, int rows = 16) {
        QString s;
        for (int r = 0; r < rows; ++r) {
            const QColor c = g.cellColor(r, 0);
            s += c == kGreen   ? QLatin1Char('G')
                 : c == kRed   ? QLatin1Char('R')
                 : c == kGrey  ? QLatin1Char('U')
                 : c == kBlack ? QLatin1Char('K')
                               : QLatin1Char('?');
        }
        return s;
    }
    // A name cell as a screen reader meets it, through the grid's accessibility interface.
    static QAccessibleInterface* nameCell(ParamGrid& g, int row) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&g);
        return table && table->tableInterface() ? table->tableInterface()->cellAt(row, 1) : nullptr;
    }
    // What a screen reader is told of each monitored name besides the name, "|"-joined.
    static QString words(ParamGrid& g, int rows = 8) {
        QStringList w;
        for (int r = 0; r < rows; ++r) {
            QAccessibleInterface* cell = nameCell(g, r);
            w << (cell ? cell->text(QAccessible::Description) : QStringLiteral("?"));
        }
        return w.join(QLatin1Char('|'));
    }
    std::unique_ptr<frmIO> io;
};

}  // namespace

TEST_F(IoMonitor, ViewStatusColoursEachNameFromTheInstrumentsStatesAndBlackWhenCleared) {
    Simulator& s = serve(2);
    SimParamsOf(s).inputs[3].state = 1;
    SimParamsOf(s).relays[5].state = 1;
    frmIO& f = open();
    EXPECT_EQ(f.tmrMonitor->interval(), 100);
    f.chkMonitor->setChecked(true);
    EXPECT_TRUE(f.tmrMonitor->isActive());
    EXPECT_FALSE(f.cmdDnLoad->isEnabled());
    EXPECT_FALSE(f.cmdUpLoad->isEnabled());
    ASSERT_TRUE(rounds(2));
    // Every tick asks pair 1 to 8 in turn, nothing else.
    const QStringList q = queries();
    EXPECT_EQ(q.size(), s.commandLog().size());
    for (int i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], QStringLiteral("GC%1? 1 2").arg(i % 8 + 1));
    EXPECT_EQ(colours(*f.grdInputs), QStringLiteral("RRGRRRRRKKKKKKKK"));
    EXPECT_EQ(colours(*f.grdRelays), QStringLiteral("RRRRGRRRKKKKKKKK"));

    // The instrument switches: the names follow.
    SimParamsOf(s).inputs[3].state = 0;
    SimParamsOf(s).inputs[1].state = 1;
    SimParamsOf(s).relays[8].state = 1;
    ASSERT_TRUE(rounds(1));
    EXPECT_EQ(colours(*f.grdInputs), QStringLiteral("GRRRRRRRKKKKKKKK"));
    EXPECT_EQ(colours(*f.grdRelays), QStringLiteral("RRRRGRRGKKKKKKKK"));

    // The monitor changes no record.
    EXPECT_FALSE(f.DataChanged);
    f.chkMonitor->setChecked(false);
    EXPECT_FALSE(f.tmrMonitor->isActive());
    ASSERT_TRUE(WaitUntil([&] { return !f.MonitorTickRunning(); }));
    EXPECT_EQ(colours(*f.grdInputs), QString(16, QLatin1Char('K')));
    EXPECT_EQ(colours(*f.grdRelays), QString(16, QLatin1Char('K')));
    EXPECT_TRUE(f.cmdDnLoad->isEnabled());
    EXPECT_TRUE(f.cmdUpLoad->isEnabled());
}

TEST_F(IoMonitor, ClearingViewStatusDuringATickEndsTheTickAtTheNextPair) {
    // A silent instrument: every state query waits out the link's reply time.
    Simulator& s = serve(4);
    s.addFault(SimFault::NoReply, -1, QStringLiteral("GC"));
    frmIO& f = open();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // The user clears "View Status" while pair 1 waits for its reply (the tick's wait runs the
    // window's events, this timer's among them).
    bool cleared = false, buttonsOffInTick = false;
    QTimer poke;
    poke.setInterval(20);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (cleared || !f.MonitorTickRunning() || queries().isEmpty()) return;
        cleared = true;
        QTest::mouseClick(f.chkMonitor, Qt::LeftButton);
        buttonsOffInTick = !f.cmdDnLoad->isEnabled() && f.MonitorTickRunning();
    });
    poke.start();
    QTest::mouseClick(f.chkMonitor, Qt::LeftButton);
    ASSERT_TRUE(f.chkMonitor->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return cleared && !f.MonitorTickRunning(); }));
    poke.stop();
    EXPECT_FALSE(f.chkMonitor->isChecked());
    EXPECT_FALSE(f.tmrMonitor->isActive());
    EXPECT_TRUE(buttonsOffInTick) << "the exchange under way is waited for";
    // That exchange was the tick's last: no other pair was asked, the buttons are back at once.
    EXPECT_EQ(queries(), QStringList{QStringLiteral("GC1? 1 2")});
    EXPECT_TRUE(f.cmdDnLoad->isEnabled());
    EXPECT_TRUE(f.cmdUpLoad->isEnabled());
    EXPECT_EQ(colours(*f.grdInputs), QString(16, QLatin1Char('K')));
    EXPECT_EQ(colours(*f.grdRelays), QString(16, QLatin1Char('K')));
    EXPECT_FALSE(WaitUntil([&] { return queries().size() > 1; }, 300));
}

TEST_F(IoMonitor, AFailedQueryShowsThatPairAsUnknownUntilItIsReadAgain) {
    Simulator& s = serve(2);
    SimParamsOf(s).inputs[3].state = 1;
    SimParamsOf(s).relays[3].state = 1;
    frmIO& f = open();
    f.chkMonitor->setChecked(true);
    ASSERT_TRUE(rounds(1));
    ASSERT_EQ(colours(*f.grdInputs, 8), QStringLiteral("RRGRRRRR"));
    ASSERT_EQ(colours(*f.grdRelays, 8), QStringLiteral("RRGRRRRR"));
    // Pair 3 stops answering properly while the instrument switches it off and input 1 on: its
    // names no longer show the states read before as if they were live.
    s.setStatusFor(QStringLiteral("GC3?"), 'D');
    SimParamsOf(s).inputs[3].state = 0;
    SimParamsOf(s).relays[3].state = 0;
    SimParamsOf(s).inputs[1].state = 1;
    ASSERT_TRUE(rounds(2));
    EXPECT_EQ(colours(*f.grdInputs, 8), QStringLiteral("GRURRRRR"));
    EXPECT_EQ(colours(*f.grdRelays, 8), QStringLiteral("RRURRRRR"));
    // An error letter is an answer: the instrument answers, and the caption says nothing more.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Digital I/O Setup"));
    // Answering again: the pair's colours follow again.
    s.clearFaults();
    ASSERT_TRUE(rounds(1));
    EXPECT_EQ(colours(*f.grdInputs, 8), QStringLiteral("GRRRRRRR"));
    EXPECT_EQ(colours(*f.grdRelays, 8), QStringLiteral("RRRRRRRR"));
}

TEST_F(IoMonitor, EachNameTellsAScreenReaderItsStateInWords) {
    test_common::AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    Simulator& s = serve(2);
    SimParamsOf(s).inputs[1].state = 1;
    SimParamsOf(s).relays[2].state = 1;
    InputList[1].Name = "Door_Sw";
    frmIO& f = open();
    // Not monitored: the name alone, no state.
    EXPECT_EQ(words(*f.grdInputs), QStringLiteral("|||||||"));
    QTest::mouseClick(f.chkMonitor, Qt::LeftButton);
    ASSERT_TRUE(f.chkMonitor->isChecked());
    ASSERT_TRUE(rounds(1));
    EXPECT_EQ(words(*f.grdInputs), QStringLiteral("on|off|off|off|off|off|off|off"));
    EXPECT_EQ(words(*f.grdRelays), QStringLiteral("off|on|off|off|off|off|off|off"));
    // The name is what it was: the row and the name shown.
    ASSERT_NE(nameCell(*f.grdInputs, 0), nullptr);
    EXPECT_EQ(nameCell(*f.grdInputs, 0)->text(QAccessible::Name), QStringLiteral("Input 1, Name: Door_Sw"));
    // Rows past the installed pairs are not monitored.
    EXPECT_EQ(nameCell(*f.grdInputs, 8)->text(QAccessible::Description), QString());

    // A round that changes nothing tells nothing; a state that changes is told for its grid.
    const auto toldFor = [&](ParamGrid& g) { return events.count(&g, QAccessible::DescriptionChanged); };
    ASSERT_TRUE(rounds(1));
    int inputsTold = toldFor(*f.grdInputs);
    const int relaysTold = toldFor(*f.grdRelays);
    ASSERT_TRUE(rounds(2));
    EXPECT_EQ(toldFor(*f.grdInputs), inputsTold);
    EXPECT_EQ(toldFor(*f.grdRelays), relaysTold);
    SimParamsOf(s).inputs[1].state = 0;
    ASSERT_TRUE(rounds(1));
    EXPECT_EQ(words(*f.grdInputs), QStringLiteral("off|off|off|off|off|off|off|off"));
    EXPECT_EQ(toldFor(*f.grdInputs), inputsTold + 1);
    EXPECT_EQ(toldFor(*f.grdRelays), relaysTold);
    inputsTold = toldFor(*f.grdInputs);

    // A pair whose query fails is unknown, in words as in colour.
    s.setStatusFor(QStringLiteral("GC2?"), 'D');
    ASSERT_TRUE(rounds(1));
    EXPECT_EQ(words(*f.grdInputs), QStringLiteral("off|unknown|off|off|off|off|off|off"));
    EXPECT_EQ(words(*f.grdRelays), QStringLiteral("off|unknown|off|off|off|off|off|off"));
    EXPECT_EQ(toldFor(*f.grdInputs), inputsTold + 1);

    // View Status cleared: black names, no state.
    QTest::mouseClick(f.chkMonitor, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !f.MonitorTickRunning(); }));
    EXPECT_EQ(words(*f.grdInputs), QStringLiteral("|||||||"));
    EXPECT_EQ(words(*f.grdRelays), QStringLiteral("|||||||"));
}

TEST_F(IoMonitor, ASlowReplyNeverNestsTicks) {
    Simulator& s = serve(2);
    SimParamsOf(s).inputs[2].state = 1;
    s.setLateDelayMs(450);
    s.addFault(SimFault::LateReply, 1, QStringLiteral("GC2?"));
    frmIO& f = open();
    // While a tick waits for the slow reply, timers keep running; one of them asks for a tick.
    // (Qt does not re-enter the monitor's own timer, but any other event source may.)
    int triedDuringTick = 0;
    bool secondTickRan = false;
    QTimer poke;
    poke.setInterval(30);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!f.MonitorTickRunning()) return;
        ++triedDuringTick;
        secondTickRan = secondTickRan || f.tmrMonitor_Timer();
    });
    poke.start();
    f.chkMonitor->setChecked(true);
    ASSERT_TRUE(rounds(2));
    EXPECT_GE(triedDuringTick, 2);
    EXPECT_FALSE(secondTickRan);
    // The slow reply was taken for its own pair, and the queries kept their order.
    EXPECT_EQ(colours(*f.grdInputs, 8), QStringLiteral("RGRRRRRR"));
    const QStringList q = queries();
    for (int i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], QStringLiteral("GC%1? 1 2").arg(i % 8 + 1));
}

TEST_F(IoMonitor, ClosingDuringATickWaitsForItAndStopsTheMonitor) {
    struct Case {
        const char* what;
        std::function<void(frmIO&)> act;
        int result;
        bool copied;
    };
    const Case cases[] = {
        {"OK", [](frmIO& f) { f.cmdOK->click(); }, QDialog::Accepted, true},
        {"Cancel", [](frmIO& f) { f.cmdCancel->click(); }, QDialog::Rejected, false},
        {"Escape", [](frmIO& f) { QTest::keyClick(&f, Qt::Key_Escape); }, QDialog::Rejected, false},
        {"close box", [](frmIO& f) { f.close(); }, QDialog::Rejected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator& s = serve(2);
        InputList[1].Name = "Before";
        frmIO& f = open();
        f.Working.inputs[1].Name = "Window copy";
        s.setLateDelayMs(400);
        s.addFault(SimFault::LateReply, 1, QStringLiteral("GC3?"));
        bool acted = false, openAfterAct = false;
        QTimer poke;
        poke.setInterval(20);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (acted || !f.MonitorTickRunning() || s.countOf(QStringLiteral("GC3? 1 2")) == 0) return;
            acted = true;
            c.act(f);
            openAfterAct = f.isVisible();
        });
        poke.start();
        f.chkMonitor->setChecked(true);
        ASSERT_TRUE(WaitUntil([&] { return !f.isVisible(); }));
        poke.stop();
        EXPECT_TRUE(acted);
        EXPECT_TRUE(openAfterAct);  // the tick was let finish first
        EXPECT_FALSE(f.tmrMonitor->isActive());
        EXPECT_FALSE(f.MonitorTickRunning());
        EXPECT_EQ(f.result(), c.result);
        EXPECT_EQ(InputList[1].Name.trimmed(), c.copied ? QStringLiteral("Window copy") : QStringLiteral("Before"));
        // Nothing more is asked once the window has closed.
        const int asked = static_cast<int>(queries().size());
        EXPECT_FALSE(WaitUntil([&] { return queries().size() > asked; }, 300));
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    }
}

TEST_F(IoMonitor, OpenedFromTheProcessEditorTypedMonitoredAndSaved) {
    Simulator& s = serve(2);
    SimParamsOf(s).inputs[1].state = 1;
    SimParamsOf(s).inputs[6].state = 1;
    SimParamsOf(s).relays[2].state = 1;
    SimParamsOf(s).inputs[4].v[4] = 1;  // owned by the logic
    SimParamsOf(s).relays[3].v[6] = 3;  // owned by a sensor
    SimParamsOf(s).relays[1].v[3] = 1;  // pulsed: the Time cells show their widths
    SimParamsOf(s).relays[4].v[3] = 2;
    SimParamsOf(s).relays[4].v[4] = 2500;
    RegisterParameterEditors();
    frmProcess& p = newForm();
    p.show();
    p.Form_Load();  // no database file: the open dialog is cancelled
    ASSERT_TRUE(p.mnuEditIO->isEnabled());
    bool drove = false;
    QTimer::singleShot(0, [&] {
        frmIO* f = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (f = qobject_cast<frmIO*>(QApplication::activeModalWidget())) != nullptr; }));
        EXPECT_EQ(f->parentWidget(), &p);
        f->cmdUpLoad->click();
        // Rename input 1 as a user does: click the cell, type, Enter.
        f->optIO[1]->click();
        ParamGrid& g = *f->grdInputs;
        g.startEdit(0, frmIO::InName);
        auto* e = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("Door open"));
        QTest::keyClick(e, Qt::Key_Return);
        f->chkMonitor->click();
        ASSERT_TRUE(WaitUntil([&] { return g.cellColor(5, 0) == kGreen && f->grdRelays->cellColor(1, 0) == kGreen; }));
        ASSERT_TRUE(WaitUntil([&] { return !f->MonitorTickRunning(); }));
        g.clearSelection();  // so the first name shows its colour, not the selection's
        EXPECT_TRUE(test_common::SaveScreenshot(*f, QStringLiteral("io_editor_inputs_monitor.png")));
        f->optIO[0]->click();
        ASSERT_TRUE(WaitUntil([&] { return !f->MonitorTickRunning(); }));
        EXPECT_TRUE(test_common::SaveScreenshot(*f, QStringLiteral("io_editor_relays_monitor.png")));
        f->chkMonitor->click();
        f->cmdOK->click();  // the question takes its default answer, OK: download, then close
        drove = true;
    });
    p.mnuEditIO->trigger();
    SetProcessSubEditor(ProcessSubEditor::IO, {});
    EXPECT_TRUE(drove);
    EXPECT_EQ(dialogs.boxTexts().value(0).left(10), QStringLiteral("IO changes"));
    EXPECT_EQ(InputList[1].Name.trimmed(), QStringLiteral("Door_open"));
    EXPECT_EQ(InputList[1].NameMode, 1);
    EXPECT_EQ(InputList[4].UsedBy, 1);
    EXPECT_DOUBLE_EQ(RelayList[4].Width, 2.5);
    EXPECT_EQ(SimParamsOf(s).inputs[1].name, Name16(QStringLiteral("Door_open")));
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    p.close();
}
