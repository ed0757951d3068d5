// What changes on its own is told to a screen reader, and what the main window and the setup
// window offer it is named, against the simulated instrument over TCP loopback, through Qt's
// accessibility interface and the events it sends (recorded offscreen): every change of the main
// window's caption (on line, not answering, on line again) sends the name-changed event with the
// window named by the new caption; Alt+Down on "Run Process" opens a list named after it; a Find
// that the setup window refuses tells its reason each time, also when it is the one shown
// already, and the status label takes no focus while it is empty; Tab round the main window has
// one focused object at every stop.
#include "MainWindowFixture.h"
#include "SimulatedLine.h"

#include "common/AccessibleEvents.h"
#include "common/AccessibleWalk.h"
#include "instrument/Simulator.h"
#include "link/frmComm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

using namespace monitor_test;
using test_common::AccessibleEvents;
using test_common::AccessibleWalk;

namespace {

std::string Lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

class ToldToScreenReader : public MainWindowTest {
protected:
    void TearDown() override {
        if (frmComm* f = CommSetupFormIfLoaded()) f->cmdOK_Click();
        window.reset();
        sim.stopTcp();
        MainWindowTest::TearDown();
    }
    static void activate(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // The main window on line with the simulated instrument, its polling turned by the test.
    frmMain& onLine() {
        writeIni(OpenSimulatedLine(sim, false, programDir));
        frmMain& w = open();
        clockByHand(w);
        w.show();
        EXPECT_TRUE(handClock->turnUntil([&] { return Comm_IsOnline() && w.Phase() >= 0; }, 20000))
            << w.windowTitle().toStdString();
        return w;
    }
    static QString nameOf(QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString();
    }

    Simulator sim;
};

TEST_F(ToldToScreenReader, EveryChangeOfTheMainWindowsCaptionIsToldWithTheWindowNamedByIt) {
    AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    writeIni(OpenSimulatedLine(sim, false, programDir));
    frmMain& w = open();
    clockByHand(w);
    w.show();
    // At each change of the caption: one event more, and the window's name is the new caption.
    QStringList captions, untold;
    int told = events.count(&w, QAccessible::NameChanged);
    QObject::connect(&w, &QWidget::windowTitleChanged, &w, [&](const QString& caption) {
        captions << caption;
        const int now = events.count(&w, QAccessible::NameChanged);
        if (now != told + 1) untold << QStringLiteral("%1 (%2 events)").arg(caption).arg(now - told);
        if (nameOf(&w) != caption) untold << QStringLiteral("%1 (named \"%2\")").arg(caption, nameOf(&w));
        told = now;
    });

    // The first poll connects: the caption names the instrument.
    ASSERT_TRUE(handClock->turnUntil([&] { return Comm_IsOnline() && w.Phase() >= 0; }, 20000));
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions.last().contains(sim.identification().trimmed())) << captions.last().toStdString();
    const QString onLineCaption = captions.last();

    // The instrument falls silent: the caption says so at once, told.
    CommLink().ReplyTimeoutMs = 300;
    sim.addFault(SimFault::NoReply, -1);
    EXPECT_TRUE(handClock->turnUntil([&] { return w.windowTitle() != onLineCaption; }, 20000));
    const QString silentCaption = w.windowTitle();
    // It answers again: back to the instrument's name, told again.
    sim.clearFaults();
    EXPECT_TRUE(handClock->turnUntil([&] { return w.windowTitle() == onLineCaption; }, 60000)) << w.windowTitle().toStdString();

    EXPECT_TRUE(captions.contains(silentCaption));
    EXPECT_GE(captions.size(), 3) << Lines(captions);
    EXPECT_EQ(Lines(untold), "");
    EXPECT_EQ(nameOf(&w), onLineCaption);
}

TEST_F(ToldToScreenReader, AltDownOnRunProcessOpensAListNamedAfterItAndTabHasOneFocusedObject) {
    frmMain& w = onLine();
    activate(&w);
    ASSERT_TRUE(w.cboProcess->isVisible() && w.cboProcess->isEnabled());
    w.cboProcess->setFocus(Qt::TabFocusReason);
    const int before = w.cboProcess->currentIndex();
    QTest::keyClick(w.cboProcess, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([] { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr; }, 3000));
    QWidget* list = QApplication::focusWidget();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(a->role(), QAccessible::List);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Run Process");
    EXPECT_EQ(nameOf(list->window()).toStdString(), "Run Process");
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w.cboProcess; }, 3000));
    EXPECT_EQ(w.cboProcess->currentIndex(), before);   // nothing chosen, no run command

    // Tab round the window: at every stop the focus is named and nothing else says it is focused.
    QStringList problems, stops;
    QList<QWidget*> seen;
    for (int i = 0; i < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f || seen.contains(f)) break;
        seen << f;
        const AccessibleWalk walk(&w);
        if (walk.focus.isEmpty()) problems << f->objectName() + QStringLiteral(": focus without a name");
        for (const QString& p : AccessibleWalk::FocusedElsewhere(&w)) problems << f->objectName() + QStringLiteral(": also focused: ") + p;
        stops << walk.focus;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    EXPECT_EQ(Lines(problems), "");
    EXPECT_GE(stops.size(), 3) << Lines(stops);
}

// Comm Setup's lists, opened by Alt+Down, are named after their fields too.
TEST_F(ToldToScreenReader, CommSetupsListsAreNamedAfterTheirFields) {
    writeIni(QStringLiteral("[CommSettings]\r\nType=0\r\nStart=0\r\n"));
    frmMain& w = open();
    w.show();
    w.mnuEditComm->trigger();
    QPointer<frmComm> f = CommSetupFormIfLoaded();
    ASSERT_TRUE(f);
    activate(f);
    QStringList names;
    for (QComboBox* combo : {f->cboRS232, f->cboBaud}) {
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(WaitFor([] { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr; }, 3000));
        QWidget* list = QApplication::focusWidget();
        names << nameOf(list);
        QTest::keyClick(list, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == combo; }, 3000));
    }
    EXPECT_EQ(names, (QStringList{"RS-232 Port", "RS-232 Baud Rate"}));
    // The USB list, shown with its transport, is named so as well whenever it opens.
    f->optComm[1]->click();
    f->cboUSB->showPopup();
    EXPECT_EQ(nameOf(f->cboUSB->view()).toStdString(), "USB Device");
    f->cboUSB->hidePopup();
}

TEST_F(ToldToScreenReader, ARefusedFindTellsItsReasonEachTimeAndTheEmptyStatusTakesNoFocus) {
    // The instrument's port, closed again: nothing takes the connection.
    ASSERT_TRUE(sim.listenTcp(0));
    const quint16 port = sim.tcpPort();
    sim.stopTcp();
    writeIni(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=0\r\n").arg(port));
    frmMain& w = open();
    w.show();
    w.mnuEditComm->trigger();
    QPointer<frmComm> f = CommSetupFormIfLoaded();
    ASSERT_TRUE(f);
    activate(f);
    CommLink().EthernetConnectWaitMs = 300;

    // No reason yet: the status label is empty, and a click on it leaves the focus where it was.
    ASSERT_TRUE(f->lblStatus->text().isEmpty());
    QWidget* before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    QTest::mouseClick(f->lblStatus, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(Lines(AccessibleWalk(f).Problems()), "");

    AccessibleEvents events;
    ASSERT_TRUE(events.listening());
    // Find by the keys, refused: the reason shows, and a screen reader is told it.
    for (int i = 0; i < 20 && QApplication::focusWidget() != f->cmdFind; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->cmdFind);
    QTest::keyClick(f->cmdFind, Qt::Key_Space);
    ASSERT_TRUE(f);
    EXPECT_FALSE(Comm_IsOnline());
    const QString reason = f->lblStatus->text();
    EXPECT_TRUE(reason.contains(QStringLiteral("cannot be connected"))) << reason.toStdString();
    EXPECT_EQ(nameOf(f->lblStatus), reason);
    EXPECT_GE(events.count(f->lblStatus, QAccessible::NameChanged), 1);
    // Shown, it can be clicked into to be selected, and is named by the reason it shows.
    EXPECT_EQ(f->lblStatus->focusPolicy(), Qt::ClickFocus);

    // Find again, refused for the same reason: told again.
    events.clear();
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == f->cmdFind; }, 3000));
    QTest::keyClick(f->cmdFind, Qt::Key_Space);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lblStatus->text(), reason);
    EXPECT_GE(events.count(f->lblStatus, QAccessible::NameChanged), 1);
    EXPECT_EQ(Lines(AccessibleWalk(f).Problems()), "");
    EXPECT_EQ(Lines(AccessibleWalk::FocusedElsewhere(f)), "");
}

}  // namespace
