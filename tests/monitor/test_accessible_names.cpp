// What a screen reader meets: a walk of each window of the run monitor (the main window, the
// communication setup, the data log, Configure Graph, the sensor readings and the progress
// window) finds no control without a name and no name two controls share; the names say what
// each control is. And the keys land where they are shown: each dialog opens with the focus on
// its first field, and the spinner arrows take no keyboard focus, so Return and Space never
// change a value the user is not looking at.
#include "MainWindowFixture.h"

#include "common/AccessibleWalk.h"
#include "common/Artefacts.h"
#include "link/frmComm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"
#include "monitor/frmGraphSet.h"
#include "monitor/frmReadings.h"
#include "monitor/frmSplash.h"
#include "support/AboutBox.h"

#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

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

// A caption beside a field names it as its buddy, and a screen reader sees that only when the
// two share a parent: a caption over a box put into a container of its own is no label to it.
TEST(AccessibleWalkFixture, FindsACaptionThatLabelsNothingAndOneAScreenReaderCannotSee) {
    QWidget w;
    auto* film = new QLabel(QStringLiteral("Film 1:"), &w);
    auto* films = new QComboBox(&w);
    films->setObjectName(QStringLiteral("films"));
    films->setAccessibleName(QStringLiteral("Films"));
    auto* start = new QLabel(QStringLiteral("Start Time"), &w);
    auto* pair = new QWidget(&w);
    auto* minutes = new QLineEdit(pair);
    minutes->setObjectName(QStringLiteral("minutes"));
    minutes->setAccessibleName(QStringLiteral("Start Minutes"));
    (new QHBoxLayout(pair))->addWidget(minutes);
    auto* colon = new QLabel(QStringLiteral(":"), &w);   // a separator, no caption
    auto* seconds = new QLineEdit(&w);
    seconds->setObjectName(QStringLiteral("seconds"));
    seconds->setAccessibleName(QStringLiteral("Start Seconds"));
    auto* g = new QGridLayout(&w);
    g->addWidget(film, 0, 0);
    g->addWidget(films, 0, 1);
    g->addWidget(start, 1, 0, 1, 3);
    g->addWidget(pair, 2, 0);
    g->addWidget(colon, 2, 1);
    g->addWidget(seconds, 2, 2);
    start->setBuddy(minutes);
    EXPECT_EQ(AccessibleWalk(&w).Problems(),
              (QStringList{"caption \"Film 1:\" names no buddy of QComboBox films",
                           "caption \"Start Time\" is not the label of QLineEdit minutes to a screen reader"}))
        << AccessibleWalk(&w).Problems().join(QLatin1Char('\n')).toStdString();
    film->setBuddy(films);
    g->removeWidget(pair);
    minutes->setParent(&w);
    g->addWidget(minutes, 2, 0);
    const AccessibleWalk walk(&w);
    EXPECT_TRUE(walk.Problems().isEmpty()) << walk.Problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(walk.labels.value("films"), "Film 1:");
    EXPECT_EQ(walk.labels.value("minutes"), "Start Time");
    EXPECT_FALSE(walk.labels.contains("seconds"));
}

// What holds the focus to a screen reader: the text of an editable combo box and the text area
// of a text box hold their control's focus and need names of their own; a read-only box that
// Qt still calls editable is found too, and so is the focus on an unnamed object.
TEST(AccessibleWalkFixture, FindsUnnamedFocusHoldersAndABoxBothEditableAndReadOnly) {
    QDialog w;
    auto* films = new QComboBox(&w);
    films->setObjectName(QStringLiteral("films"));
    films->setAccessibleName(QStringLiteral("Films"));
    films->setEditable(true);
    films->addItem(QStringLiteral("Chromium"));
    auto* response = new QPlainTextEdit(&w);
    response->setObjectName(QStringLiteral("response"));
    response->setAccessibleName(QStringLiteral("Response"));
    response->setReadOnly(true);
    auto* value = new QLineEdit(&w);
    value->setObjectName(QStringLiteral("value"));
    value->setAccessibleName(QStringLiteral("Maximum"));
    value->setReadOnly(true);
    auto* l = new QVBoxLayout(&w);
    l->addWidget(films);
    l->addWidget(response);
    l->addWidget(value);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    films->setFocus();
    EXPECT_EQ(AccessibleWalk(&w).Problems(),
              (QStringList{"unnamed focus holder films/QLineEdit", "unnamed focus holder response/qt_scrollarea_viewport",
                           "editable and read only QLineEdit value", "unnamed focus QLineEdit",
                           "unnamed focused QLineEdit"}))
        << AccessibleWalk(&w).Problems().join(QLatin1Char('\n')).toStdString();
    films->lineEdit()->setAccessibleName(QStringLiteral("Film Name"));
    response->viewport()->setAccessibleName(QStringLiteral("Response"));
    value->setReadOnly(false);
    const AccessibleWalk walk(&w);
    EXPECT_TRUE(walk.Problems().isEmpty()) << walk.Problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(walk.focus, "Film Name");
    EXPECT_EQ(walk.names.value("films/QLineEdit"), "Film Name");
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
    EXPECT_EQ(walk.labels.value("cboProcess"), "Run Process:");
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
    // Each field beside or under a caption is labelled by it; the response's text area holds the
    // box's focus under the box's name.
    EXPECT_EQ(walk.labels.value("cboBaud"), "Baud");
    EXPECT_EQ(walk.labels.value("txtEport"), "Port");
    EXPECT_EQ(walk.labels.value("txtSend"), "Command:");
    EXPECT_EQ(walk.labels.value("txtRcv"), "Response:");
    EXPECT_EQ(walk.names.value("txtRcv/qt_scrollarea_viewport"), "Response");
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
    // A caption over a minutes and a seconds box labels the minutes.
    EXPECT_EQ(walk.labels.value("txtStartMin"), "Start Time");
    EXPECT_EQ(walk.labels.value("txtEndMin"), "End Time");
    EXPECT_EQ(walk.labels.value("txtInterval"), "Log Interval");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d->spnStartMin->upButton())->text(QAccessible::Name),
              "Start Minutes Up");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d->spnInterval->downButton())->text(QAccessible::Name),
              "Log Interval Seconds Down");
    EXPECT_TRUE(test_common::SaveScreenshot(*d, QStringLiteral("data_log.png")));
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
    // Each value box is labelled by the caption over it, as the window spells it.
    EXPECT_EQ(walk.labels.value("lblYMax0"), "Maximium");
    EXPECT_EQ(walk.labels.value("lblYMin3"), "Minimum");
    EXPECT_EQ(walk.labels.value("lblYGrid2"), "Grid Spacing");
    EXPECT_EQ(walk.labels.value("lblInterval"), "Interval");
    EXPECT_EQ(walk.labels.value("lblXGrid"), "Grid Spacing");
    EXPECT_TRUE(test_common::SaveScreenshot(*g, QStringLiteral("configure_graph.png")));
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
    w.splash().setLabel1(QStringLiteral("Reading Materials:"));
    w.splash().setLabel2(QStringLiteral("Material 37"));
    s->prgLoadStat->setValue(37);
    EXPECT_TRUE(test_common::SaveScreenshot(*s, QStringLiteral("progress_window.png")));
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
    // To a screen reader the box is a value it steps, neither typed into nor read only.
    QAccessibleInterface* box = AccessibleWalk::FocusedObject(g);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->object(), g->lblYMax[0]);
    EXPECT_EQ(box->role(), QAccessible::SpinBox);
    EXPECT_EQ(box->text(QAccessible::Name), "Rate Y Axis Maximum");
    EXPECT_EQ(AccessibleWalk::LabelsOf(box), "Maximium");
    EXPECT_FALSE(box->state().editable);
    EXPECT_FALSE(box->state().readOnly);
    ASSERT_NE(box->valueInterface(), nullptr);
    EXPECT_EQ(box->valueInterface()->currentValue().toInt(), 10);
    EXPECT_EQ(box->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(box->valueInterface()->maximumValue().toInt(), 100);
    // The value box steps its own value with Up and Down, as the user sees it.
    QTest::keyClick(g->lblYMax[0], Qt::Key_Up);
    EXPECT_EQ(g->lblYMax[0]->text(), " 11");
    EXPECT_EQ(box->valueInterface()->currentValue().toInt(), 11);
    EXPECT_EQ(box->text(QAccessible::Value), "11");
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

// Tab once round each dialog: at every stop the object a screen reader is told holds the focus
// has a name and one state, and nothing else in the window says it is focused.
TEST_F(AccessibleNames, EveryTabStopOfTheRunMonitorDialogsIsNamed) {
    frmMain& w = open();
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        int stops;
    } dialogs[] = {
        // The transport, port and rate (a combo box is read by its entry), the two check boxes,
        // Find, Close, the command, Send and the response.
        {"Comm Setup", [&] { w.mnuEditComm->trigger(); return static_cast<QWidget*>(CommSetupFormIfLoaded()); }, 10},
        {"Data Log", [&] { w.mnuFileLog->trigger(); return static_cast<QWidget*>(w.findChild<frmDataLog*>()); }, 9},
        {"Configure Graph", [&] { w.mnuEditGraph->trigger(); return static_cast<QWidget*>(w.findChild<frmGraphSet*>()); }, 21},
    };
    for (const auto& d : dialogs) {
        QPointer<QWidget> window = d.open();
        ASSERT_TRUE(window) << d.name;
        activate(window);
        QStringList stops;
        for (int i = 0; i < 60; ++i) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr) << d.name;
            const AccessibleWalk walk(window);
            EXPECT_EQ(walk.Problems().join(QLatin1Char('\n')).toStdString(), "") << d.name << " at " << f->objectName().toStdString();
            EXPECT_NE(walk.focus, "") << d.name << " at " << f->objectName().toStdString();
            EXPECT_EQ(AccessibleWalk::FocusedElsewhere(window).join(QLatin1Char('|')).toStdString(), "")
                << d.name << " at " << f->objectName().toStdString();
            if (stops.contains(walk.focus)) break;
            stops << walk.focus;
            QTest::keyClick(f, Qt::Key_Tab);
        }
        EXPECT_EQ(stops.size(), d.stops) << d.name << ": " << stops.join(QStringLiteral(", ")).toStdString();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Comm Setup: Tab from Send lands on the response box itself, named and labelled, read only.
TEST_F(AccessibleNames, TabFromSendReachesTheResponseBoxNamedAndReadOnly) {
    frmMain& w = open();
    w.mnuEditComm->trigger();
    frmComm* f = CommSetupFormIfLoaded();
    ASSERT_NE(f, nullptr);
    activate(f);
    f->txtSend->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->txtSend, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->cmdSend);
    QTest::keyClick(f->cmdSend, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->txtRcv);
    QAccessibleInterface* focused = AccessibleWalk::FocusedObject(f);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), f->txtRcv);
    EXPECT_EQ(focused->text(QAccessible::Name), "Response");
    EXPECT_EQ(AccessibleWalk::LabelsOf(focused), "Response:");
    EXPECT_TRUE(focused->state().readOnly);
    EXPECT_FALSE(focused->state().editable);
    // The text area inside reports the box's focus too, under the box's name.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(f->txtRcv->viewport());
    EXPECT_TRUE(area->state().focused);
    EXPECT_EQ(area->text(QAccessible::Name), "Response");
    f->close();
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
