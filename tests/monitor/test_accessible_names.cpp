// What a screen reader meets: a walk of each window of the run monitor (the main window, the
// communication setup, the data log, Configure Graph, the sensor readings and the progress
// window) finds no control without a name and no name two controls share; the names say what
// each control is. And the keys land where they are shown: each dialog opens with the focus on
// its first field, and the spinner arrows take no keyboard focus, so Return and Space never
// change a value the user is not looking at.
#include "MainWindowFixture.h"

#include "common/AccessibleWalk.h"
#include "link/frmComm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"
#include "monitor/frmGraphSet.h"
#include "monitor/frmReadings.h"
#include "monitor/frmSplash.h"
#include "support/AboutBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace monitor_test;
using test_common::AccessibleWalk;

namespace {

std::string problemsOf(QWidget* window) { return AccessibleWalk(window).Problems().join(QLatin1Char('\n')).toStdString(); }

class AccessibleNames : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ResetDataLog();
        writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n"));
    }
    void TearDown() override {
        MainWindowTest::TearDown();   // the window takes the windows it owns with it
        ResetDataLog();
    }
    // Shown and active, as the user sees it when it opens.
    static void activate(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Every widget that Tab reaches going once round the window, from the focus it has.
    static QList<QWidget*> tabRound() {
        QList<QWidget*> seen;
        for (int i = 0; i < 60; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f || seen.contains(f)) break;
            seen << f;
            QTest::keyClick(f, Qt::Key_Tab);
        }
        return seen;
    }
};

TEST(AccessibleWalkFixture, FindsAFieldNamedOnlyByItsFrameAndTwoControlsSharingAName) {
    QWidget w;
    auto* frame = new QGroupBox(QStringLiteral("Comm Port"), &w);
    auto* address = new QLineEdit(frame);
    address->setObjectName(QStringLiteral("address"));
    auto* a = new QPushButton(QStringLiteral("&Find"), &w);
    a->setObjectName(QStringLiteral("a"));
    auto* b = new QPushButton(QStringLiteral("Find"), &w);
    b->setObjectName(QStringLiteral("b"));
    auto* l = new QVBoxLayout(&w);
    l->addWidget(frame);
    l->addWidget(a);
    l->addWidget(b);
    const QStringList problems = AccessibleWalk(&w).Problems();
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("unnamed QLineEdit address (reads as \"Comm Port\")")));
    EXPECT_TRUE(problems.contains(QStringLiteral("shared \"find\": QPushButton a, QPushButton b")) ||
                problems.contains(QStringLiteral("shared \"find\": QPushButton b, QPushButton a")));
    address->setAccessibleName(QStringLiteral("Ethernet Address"));
    b->setText(QStringLiteral("Send"));
    EXPECT_TRUE(AccessibleWalk(&w).Problems().isEmpty());
}

TEST(AccessibleWalkFixture, FindsNamesTakenFromTheCodeRatherThanFromWhatTheUserSees) {
    QWidget w;
    auto* list = new QListWidget(&w);
    list->setObjectName(QStringLiteral("lstIfCategory"));
    list->setAccessibleName(QStringLiteral("lstIfCategory"));
    auto* grid = new QTableWidget(1, 1, &w);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(QStringLiteral("grdSensor"));
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Sensor 1")));
    auto* box = new QLineEdit(&w);
    box->setObjectName(QStringLiteral("Value"));
    box->setAccessibleName(QStringLiteral("Value"));
    auto* l = new QVBoxLayout(&w);
    l->addWidget(list);
    l->addWidget(grid);
    l->addWidget(box);
    const QStringList problems = AccessibleWalk(&w).Problems();
    EXPECT_EQ(problems, (QStringList{"code-named QListWidget lstIfCategory (reads as \"lstIfCategory\")",
                                     "code-named QTableWidget grid (reads as \"grdSensor\")",
                                     "code-named QLineEdit Value (reads as \"Value\")"}))
        << problems.join(QLatin1Char('\n')).toStdString();
    list->setAccessibleName(QStringLiteral("IF Category"));
    grid->setAccessibleName(QStringLiteral("Sensor Setup"));
    box->setAccessibleName(QStringLiteral("Timer Value"));
    EXPECT_TRUE(AccessibleWalk(&w).Problems().isEmpty());
}

TEST_F(AccessibleNames, MainWindowNamesEveryReadingButtonAndChart) {
    frmMain& w = open();
    EXPECT_EQ(problemsOf(&w), "");
    const AccessibleWalk walk(&w);
    EXPECT_EQ(walk.names.value("txtOutRate0"), "Output 1 Rate");
    EXPECT_EQ(walk.names.value("txtOutDev1"), "Output 2 Deviation");
    EXPECT_EQ(walk.names.value("txtOutThick2"), "Output 3 Thickness");
    EXPECT_EQ(walk.names.value("txtOutPower3"), "Output 4 Power");
    EXPECT_EQ(walk.names.value("sldManPwr0"), "Output 1 Manual Power");
    EXPECT_EQ(walk.names.value("cboProcess"), "Run Process");
    EXPECT_EQ(walk.names.value("cmdStopLayer"), "Stop Layer");   // caption " S&top   Layer"
    EXPECT_EQ(walk.names.value("AverageGraph"), "Output Rate Graph");
    // A reading shown as a label says what it is and what it shows.
    EXPECT_EQ(walk.names.value("txtPhase"), "Phase");
    w.showPhase(QStringLiteral("Deposit"));
    EXPECT_EQ(AccessibleWalk(&w).names.value("txtPhase"), "Phase: Deposit");
}

TEST_F(AccessibleNames, TheReadingsBoxesAreReadOnlyTextsThatSayTheirReading) {
    frmMain& w = open();
    for (QLineEdit* box : {w.txtOutRate[0], w.txtOutDev[1], w.txtOutThick[2], w.txtOutPower[3]}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a->role(), QAccessible::EditableText) << box->objectName().toStdString();
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        EXPECT_TRUE(a->state().readOnly);
        EXPECT_FALSE(a->state().editable);
        EXPECT_FALSE(a->state().focusable);
        EXPECT_EQ(a->text(QAccessible::Value), box->text());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.txtOutRate[0])->text(QAccessible::Name), "Output 1 Rate: 0.00");
    // Other text boxes keep their own kind.
    QLineEdit plain;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::EditableText);
}

TEST_F(AccessibleNames, AboutBoxNamesItsButtons) {
    frmMain& w = open();
    w.mnuHelpAbout->trigger();
    auto* about = w.findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(problemsOf(about), "");
    about->close();
}

TEST_F(AccessibleNames, SetupWindowNamesTheEthernetAddressAndPortApart) {
    frmMain& w = open();
    w.mnuEditComm->trigger();
    frmComm* f = CommSetupFormIfLoaded();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(problemsOf(f), "");
    const AccessibleWalk walk(f);
    EXPECT_EQ(walk.names.value("txtEAddr"), "Ethernet Address");
    EXPECT_EQ(walk.names.value("txtEport"), "Ethernet Port");
    EXPECT_EQ(walk.names.value("optComm(0)"), "RS-232");
    EXPECT_EQ(walk.names.value("cboRS232"), "RS-232 Port");
    f->close();
}

TEST_F(AccessibleNames, DataLogWindowNamesItsFieldsAndEachSpinnerArrowAfterItsField) {
    frmMain& w = open();
    w.mnuFileLog->trigger();
    auto* d = w.findChild<frmDataLog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(problemsOf(d), "");
    const AccessibleWalk walk(d);
    EXPECT_EQ(walk.names.value("txtStartMin"), "Start Minutes");
    EXPECT_EQ(walk.names.value("txtEndSec"), "End Seconds");
    EXPECT_EQ(walk.names.value("txtInterval"), "Log Interval Seconds");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d->spnStartMin->upButton())->text(QAccessible::Name),
              "Start Minutes Up");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d->spnInterval->downButton())->text(QAccessible::Name),
              "Log Interval Seconds Down");
}

TEST_F(AccessibleNames, GraphSettingsNameEachValueAndCheckBoxWithItsAxis) {
    frmMain& w = open();
    w.mnuEditGraph->trigger();
    auto* g = w.findChild<frmGraphSet*>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(problemsOf(g), "");
    const AccessibleWalk walk(g);
    EXPECT_EQ(walk.names.value("lblYMax0"), "Rate Y Axis Maximum");
    EXPECT_EQ(walk.names.value("lblYMin3"), "Sensor Rates Y Axis Minimum");
    EXPECT_EQ(walk.names.value("chkYDiv1"), "Deviation Y Axis Grid Visible");
    EXPECT_EQ(walk.names.value("chkXDiv"), "X Axis Grid Visible");
    EXPECT_EQ(walk.names.value("lblInterval"), "X Axis Interval");
}

TEST_F(AccessibleNames, SensorReadingsNameEveryCellWithItsSensorAndReading) {
    frmMain& w = open();
    w.mnuViewSensorRdg->trigger();
    auto* r = w.findChild<frmReadings*>();
    ASSERT_NE(r, nullptr);
    Readings.SensThick[1] = 0.123;
    r->Timer1_Timer();
    EXPECT_EQ(problemsOf(r), "");
    const AccessibleWalk walk(r);
    EXPECT_EQ(walk.names.value("grdReading"), "Sensor Readings");
    EXPECT_EQ(walk.names.value("grdReading[2,2]"), "Sensor 2 Thickness (kA): 0.123");
    EXPECT_EQ(walk.names.value("grdReading[4,3]"), "Sensor 4 Frequency (Hz): Fail");
    EXPECT_EQ(walk.names.value("grdReading[3,0]"), "Sensor 3");
}

TEST_F(AccessibleNames, ProgressWindowNamesItsBar) {
    frmMain& w = open();
    w.splash().setCaption(QStringLiteral("Read Instrument"));
    w.splash().show();
    frmSplash* s = w.splash().form();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(problemsOf(s), "");
    EXPECT_EQ(AccessibleWalk(s).names.value("prgLoadStat"), "Progress");
    w.splash().unload();
}

// ---- Where the keys land.

TEST_F(AccessibleNames, ConfigureGraphOpensOnTheFirstValueAndReturnOrSpaceChangeNothing) {
    frmMain& w = open();
    Graphs(1).YMax(10);
    w.mnuEditGraph->trigger();
    QPointer<frmGraphSet> g = w.findChild<frmGraphSet*>();
    ASSERT_TRUE(g);
    activate(g);
    EXPECT_EQ(QApplication::focusWidget(), g->lblYMax[0]);
    // Return and Space at the focus: no value moves and the dialog stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(g && g->isVisible());
    EXPECT_EQ(g->spnYmax[0]->value(), 10);
    EXPECT_EQ(g->lblYMax[0]->text(), " 10");
    // The value box steps its own value with Up and Down, as the user sees it.
    QTest::keyClick(g->lblYMax[0], Qt::Key_Up);
    EXPECT_EQ(g->lblYMax[0]->text(), " 11");
    QTest::keyClick(g->lblYMax[0], Qt::Key_Down);
    QTest::keyClick(g->lblYMax[0], Qt::Key_Down);
    EXPECT_EQ(g->spnYmax[0]->value(), 9);
    // Tab goes round the boxes, check boxes and buttons and never onto an arrow.
    const QList<QWidget*> round = tabRound();
    EXPECT_EQ(round.size(), 4 * 4 + 3 + 2);
    for (QWidget* f : round) EXPECT_EQ(qobject_cast<QToolButton*>(f), nullptr) << f->objectName().toStdString();
    // The arrows still answer the mouse and leave the focus where it was.
    g->lblYMin[0]->setFocus();
    const int before = g->spnYMin[0]->value();
    QTest::mouseClick(g->spnYMin[0]->upButton(), Qt::LeftButton);
    EXPECT_EQ(g->spnYMin[0]->value(), before + 1);
    EXPECT_EQ(QApplication::focusWidget(), g->lblYMin[0]);
    g->close();
}

TEST_F(AccessibleNames, DataLogOpensOnTheLogModeAndTabNeverReachesAnArrow) {
    frmMain& w = open();
    DataLog.LogType = 2;   // Append chosen earlier in the session
    w.mnuFileLog->trigger();
    auto* d = w.findChild<frmDataLog*>();
    ASSERT_NE(d, nullptr);
    activate(d);
    EXPECT_EQ(QApplication::focusWidget(), d->optLog[2]);
    const QList<QWidget*> round = tabRound();
    // The mode, New, View, the five number boxes and OK.
    EXPECT_EQ(round.size(), 1 + 2 + 5 + 1);
    for (QWidget* f : round) EXPECT_EQ(qobject_cast<QToolButton*>(f), nullptr) << f->objectName().toStdString();
    for (UpDown* s : {d->spnStartMin, d->spnStartSec, d->spnEndMin, d->spnEndSec, d->spnInterval}) {
        EXPECT_EQ(s->upButton()->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(s->downButton()->focusPolicy(), Qt::NoFocus);
    }
    d->close();
}

TEST_F(AccessibleNames, SetupWindowOpensOnTheTransportInUse) {
    frmMain& w = open();
    CommSettings.CommType = 2;   // Ethernet chosen earlier in the session
    w.mnuEditComm->trigger();
    frmComm* f = CommSetupFormIfLoaded();
    ASSERT_NE(f, nullptr);
    activate(f);
    EXPECT_EQ(QApplication::focusWidget(), f->optComm[2]);
    f->close();
}

}  // namespace
