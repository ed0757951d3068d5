// The main window: start-up on line and off line, its controls and menus, the phase table and
// run buttons, the run-command codes, the readings display, the process list and the progress
// window, the polling decisions, and shutdown.
#include "MainWindowFixture.h"
#include "ScriptedInstrument.h"

#include "instrument/SimParams.h"

#include "link/frmComm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/PhaseNames.h"
#include "monitor/ReadingsFormat.h"
#include "monitor/frmSplash.h"
#include "params/Model.h"
#include "platform/Launcher.h"
#include "platform/UserSettings.h"
#include "platform/AppInfo.h"
#include "support/AboutBox.h"
#include "support/AppIcon.h"
#include "support/ErrHandler.h"
#include "support/TextHelpers.h"

#include <qcustomplot.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace monitor_test;

namespace {

const char* kOffLineIni = "[CommSettings]\r\nStart=0\r\n";

QStringList menuTexts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QColor textColour(QWidget* w) { return w->palette().color(QPalette::Text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Phase names

TEST(PhaseNames, EveryPhaseHasItsTextAndOthersAreEmpty) {
    const std::pair<int, const char*> cases[] = {
        {0, "Stopped"},          {1, "Crystal Verify"},     {2, "Initialize Layer"},   {3, "Man. Start Layer"},
        {4, "Rotate Crystal"},   {5, "Rotate Pocket"},      {6, "PreCondition"},       {7, "Rise 1"},
        {8, "Soak 1"},           {9, "Rise 2"},             {10, "Soak 2"},            {11, "Soak Hold"},
        {12, "Shutter Delay"},   {13, "Deposit"},           {14, "Rate Ramp"},         {15, "Ramp Deposit"},
        {16, "Timed Power"},     {17, "Sample Delay"},      {18, "Sample"},            {19, "Crystal Switch"},
        {20, "Feed Ramp"},       {21, "Feed Soak"},         {22, "Idle Ramp"},         {23, "Start Layer"},
        {24, "Crystal Fail"},    {25, "Stop Layer"},        {26, "Manual Power"},      {27, "Sens Indx Timeout"},
        {28, "Src Indx Timeout"}, {29, "Sensor Indx Error"}, {30, "Source Indx Error"}, {31, "Xtal Pos. Invalid"},
        {32, "Index Pos. Invalid"}, {33, "Rate Sampel Hold"}, {34, "Rate Sample Cont."}, {35, "Crystal Fail Halt"},
        {36, "Next Crystal"},    {37, "Sample Delay"},      {38, ""},                  {-1, ""},
        {-5, ""},                {1000, ""},
    };
    for (const auto& [phase, text] : cases) EXPECT_EQ(PhaseName(phase), QString::fromLatin1(text)) << phase;
    for (int p = -2; p < 40; ++p) EXPECT_EQ(IsRunningPhase(p), (p >= 6 && p <= 22) || p == 26) << p;
}

TEST(ReadingsFormat, RowTextsFollowThePatternsAndInactiveOutputsShowZeros) {
    const OutputRowTexts a = OutputRow(1.5, -0.2, 0.1234, 45);
    EXPECT_EQ(a.rate, "1.50");
    EXPECT_EQ(a.dev, "-0.2");
    EXPECT_EQ(a.thick, "0.123");
    EXPECT_EQ(a.power, "45.0");
    const OutputRowTexts b = OutputRow(123.456, 99.96, 12.3456, 0);
    EXPECT_EQ(b.rate, "123.46");
    EXPECT_EQ(b.dev, "100.0");
    EXPECT_EQ(b.thick, "12.346");
    EXPECT_EQ(b.power, "0.0");
    const OutputRowTexts c = OutputRow(7.7, 3.3, 1.1, -1);
    EXPECT_EQ(c.rate, "0.00");
    EXPECT_EQ(c.dev, "0.0");
    EXPECT_EQ(c.thick, "0.000");
    EXPECT_EQ(c.power, "0.0");
    // A value that rounds to zero shows no sign.
    EXPECT_EQ(FixedText(-0.0004, 3), "0.000");
    EXPECT_EQ(FixedText(-0.04, 1), "0.0");
    EXPECT_EQ(FixedText(-0.06, 1), "-0.1");
}

// ---------------------------------------------------------------------------------------------
// Start-up, controls and menus

using MainWindowStart = MainWindowTest;

TEST_F(MainWindowStart, NotSearchingStartsOffLineAndSendsNothing) {
    for (const char* start : {"0", "2"}) {
        ScriptedInstrument inst;
        writeIni(QStringLiteral("[CommSettings]\r\nStart=%1\r\n").arg(QLatin1String(start)));
        frmMain& w = open();
        w.show();
        EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [Off Line]") << start;
        EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
        EXPECT_FALSE(w.tmrUpdate->isActive());
        EXPECT_FALSE(w.Loading());
        ManualPollClock& clock = clockByHand(w);
        EXPECT_FALSE(clock.isRunning());
        clock.advance(700);
        QCoreApplication::processEvents();
        EXPECT_EQ(clock.ticks(), 0);
        EXPECT_TRUE(inst.log().isEmpty()) << inst.log().join(QLatin1Char('|')).toStdString();
        window.reset();
    }
}

TEST_F(MainWindowStart, SearchingStartsTheTimerAndConnectsOnItsFirstTick) {
    ScriptedInstrument inst;
    inst.phase = 0;
    frmMain& w = open();   // no settings file: Start defaults to 1
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm");
    EXPECT_TRUE(w.tmrUpdate->isActive());
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == "KDX-740 Comm - [KDX740  6.43]"; }, 5000))
        << w.windowTitle().toStdString();
    EXPECT_TRUE(w.mnuEditInstrument->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return w.cboProcess->count() == 99; }, 5000));
    const QStringList log = inst.log();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "@");
    EXPECT_EQ(log.at(1), "C1? 1");
    EXPECT_EQ(log.at(99), "C99? 1");
    EXPECT_EQ(log.at(100), "V");   // LoadProcesses selects the running process
    EXPECT_EQ(log.at(101), "J");
}

TEST_F(MainWindowStart, ControlsCarryTheirCaptionsTipsAndInitialState) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    struct B {
        QPushButton* b;
        const char* name;
        const char* caption;
        const char* tip;
    };
    const B buttons[] = {
        {w.cmdStart, "cmdStart", "&Start Process", "Start the process."},
        {w.cmdAbort, "cmdAbort", "&Reset Process", "Abort the process."},
        {w.cmdStartLayer, "cmdStartLayer", "Start &Layer", "Start this layer."},
        {w.cmdStopLayer, "cmdStopLayer", " S&top   Layer", "Stop this layer."},
        {w.cmdNextLayer, "cmdNextLayer", "&Next Layer", "Start the next layer."},
        {w.cmdStartManLayer, "cmdStartManLayer", "Start &Man Layer", "Start a manual start layer."},
        {w.cmdZero, "cmdZero", "&Zero Thickness", "Zero thickness of all outputs."},
        {w.cmdAutoMan, "cmdAutoMan", "&Auto -> Manual", "Change from PID control to manual power mode."},
        {w.cmdManAuto, "cmdManAuto", "&Manual -> Auto", "Change from manual power mode to PID control."},
    };
    for (const B& b : buttons) {
        EXPECT_EQ(w.findChild<QPushButton*>(QString::fromLatin1(b.name)), b.b) << b.name;
        EXPECT_EQ(b.b->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(b.b->toolTip(), QString::fromLatin1(b.tip));
    }
    // After start-up (phase -1): the run buttons as created, Auto -> Manual shown, the rest hidden.
    for (QPushButton* b : {w.cmdStart, w.cmdAbort, w.cmdStartLayer, w.cmdStopLayer, w.cmdNextLayer,
                           w.cmdStartManLayer, w.cmdZero, w.cmdAutoMan})
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_TRUE(w.cmdManAuto->isHidden());
    EXPECT_FALSE(w.cboProcess->isEnabled());
    EXPECT_EQ(w.cboProcess->toolTip(), "Select a deposition process to run.");
    EXPECT_EQ(w.lblProcess->text(), "Run Process:");
    EXPECT_EQ(w.lblLayer->text(), "Layer:");
    EXPECT_EQ(w.Label1->text(), "of");
    EXPECT_EQ(w.lblPhase->text(), "Phase:");
    EXPECT_EQ(w.lblTime->text(), "Time:");
    EXPECT_EQ(w.txtPhase->text(), "");
    EXPECT_EQ(w.Phase(), -1);
    EXPECT_EQ(w.PendingCommand(), -1);
    const char* headers[] = {"Output", "Rate (A/s)", "Dev. (%)", "Thick. (kA)", "Power (%)"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(w.LblData[c]->text(), QString::fromLatin1(headers[c]));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.LblOutput[i]->text(), QString::number(i + 1));
        EXPECT_EQ(w.txtOutRate[i]->text(), "0.00");
        EXPECT_EQ(w.txtOutDev[i]->text(), "0.0");
        EXPECT_EQ(w.txtOutThick[i]->text(), "0.000");
        EXPECT_EQ(w.txtOutPower[i]->text(), "0.0");
        EXPECT_TRUE(w.txtOutRate[i]->isReadOnly());
        EXPECT_EQ(w.txtOutRate[i]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QSlider* s = w.findChild<QSlider*>(QStringLiteral("sldManPwr%1").arg(i));
        ASSERT_EQ(s, w.sldManPwr[static_cast<size_t>(i)]);
        EXPECT_TRUE(s->isHidden());
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 100);
        EXPECT_EQ(s->toolTip(), QStringLiteral("Adjust Output %1 power.").arg(i + 1));
    }
    EXPECT_EQ(w.property("HelpContextID").toInt(), 30);
    EXPECT_FALSE(w.tmrUpdate->isActive());
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    // The link uses the window's own serial-port and socket controls.
    EXPECT_EQ(Comm_SerialControl(), w.MSComm1);
    EXPECT_EQ(Comm_SocketControl(), w.msWinsock);
    EXPECT_EQ(&MainWindowSide(), static_cast<MainWindowHooks*>(&w));
}

TEST_F(MainWindowStart, MenusHoldTheirEntriesInOrder) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    EXPECT_EQ(w.mnuFile->title(), "&File");
    EXPECT_EQ(menuTexts(w.mnuFile), (QStringList{"Data &Log...", "-", "E&xit"}));
    EXPECT_EQ(w.mnuEdit->title(), "&Edit");
    EXPECT_EQ(menuTexts(w.mnuEdit),
              (QStringList{"&Instrument...", "-", "&Database...", "-", "&Graphs...", "&Communications..."}));
    EXPECT_EQ(w.mnuView->title(), "&View");
    EXPECT_EQ(menuTexts(w.mnuView), (QStringList{"Output &Rate Graph", "Output &Deviation Graph", "Output &Power Graph",
                                                 "&Sensor Rate Graph", "-", "Se&nsor Readings"}));
    EXPECT_EQ(w.mnuHelp->title(), "&Help");
    EXPECT_EQ(menuTexts(w.mnuHelp), (QStringList{"&Help", "-", "&About"}));
    const char* names[] = {"mnuFileLog", "mnuFileExit", "mnuEditInstrument", "mnuEditDatabase", "mnuEditGraph",
                           "mnuEditComm", "mnuViewGraph0", "mnuViewGraph3", "mnuViewSensorRdg", "mnuHelpHelp",
                           "mnuHelpAbout"};
    for (const char* n : names) EXPECT_NE(w.findChild<QAction*>(QString::fromLatin1(n)), nullptr) << n;
}

TEST_F(MainWindowStart, FocusResizeAndTheViewMenuFollowTheirRules) {
    writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n[Graph]\r\nDisplay=1\r\n"));
    frmMain& w = open();
    w.show();
    // The View entry of the chart read from the settings file is checked.
    EXPECT_TRUE(w.mnuViewGraph[1]->isChecked());
    EXPECT_FALSE(w.mnuViewGraph[0]->isChecked());
    w.mnuViewGraph[3]->trigger();
    EXPECT_EQ(GetDisplay(), 3);
    EXPECT_TRUE(w.mnuViewGraph[3]->isChecked());
    EXPECT_FALSE(w.mnuViewGraph[1]->isChecked());
    w.mnuViewGraph[3]->trigger();   // the checked entry does nothing
    EXPECT_EQ(GetDisplay(), 3);
    EXPECT_TRUE(w.mnuViewGraph[3]->isChecked());

    // Every chart wrapper takes the rate chart's rectangle when the window is resized.
    w.mnuViewGraph[0]->trigger();
    w.resize(900, 700);
    ASSERT_TRUE(GraphsCreated());
    QCustomPlot* rate = GraphChart(1);
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(WaitFor([&] { return rate->width() > 400; }, 5000)) << rate->width();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Graphs(n).GraphWidth(), rate->width()) << n;
        EXPECT_EQ(Graphs(n).GraphHeight(), rate->height()) << n;
        EXPECT_EQ(Graphs(n).GraphTop(), rate->y()) << n;
        EXPECT_EQ(Graphs(n).GraphLeft(), rate->x()) << n;
    }
    // The charts lie right of the run buttons and above the readings table.
    const QRect area(GraphArea()->mapTo(&w, QPoint(0, 0)), GraphArea()->size());
    EXPECT_GT(area.left(), w.cmdStart->mapTo(&w, QPoint(0, 0)).x() + w.cmdStart->width() - 2);
    EXPECT_LT(area.bottom(), w.txtOutRate[0]->mapTo(&w, QPoint(0, 0)).y());

    // Getting the focus sets Edit|Instrument to the link's on-line state.
    CommLink().Online = true;
    w.mnuEditInstrument->setEnabled(false);
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(w.mnuEditInstrument->isEnabled());
    CommLink().Online = false;
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
}

TEST_F(MainWindowStart, HelpOpensTheHelpFileInTheProgramFolder) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    QList<QUrl> opened;
    const OpenDocumentResponder old = SetOpenDocumentResponder([&](const QUrl& u) {
        opened << u;
        return false;   // no viewer: the launcher's own failure path
    });
    const QString help = programDir.filePath(QStringLiteral("KDX740.hlp"));
    // No help file: nothing is opened, and the user is told which file is missing.
    w.mnuHelpHelp->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("The help file ") + help + QStringLiteral(" was not found."));
    // The file, but no viewer that opens it.
    WriteFile(help, "help");
    w.mnuHelpHelp->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), help);
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("No help viewer could open the help file ") + help + QStringLiteral("."));
    // A viewer that shows it: nothing more to say.
    SetOpenDocumentResponder([&](const QUrl& u) {
        opened << u;
        return true;
    });
    w.mnuHelpHelp->trigger();
    SetOpenDocumentResponder(old);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowStart, CommunicationsOpensOneSetupWindowAndAboutShowsTheBox) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    w.mnuEditComm->trigger();
    frmComm* form = CommSetupFormIfLoaded();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    w.mnuEditComm->trigger();
    EXPECT_EQ(CommSetupFormIfLoaded(), form);
    EXPECT_EQ(QApplication::topLevelWidgets().count(form), 1);
    const QPointer<frmComm> closed(form);
    form->cmdOK_Click();
    EXPECT_TRUE(WaitFor([&] { return closed.isNull(); }, 5000));   // the closed window is gone

    w.mnuHelpAbout->trigger();
    frmAbout* about = w.findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    about->close();
}

// The program's icon on the main window, and in the icon area of the About box it opens.
TEST_F(MainWindowStart, TheMainWindowAndItsAboutBoxShowTheProgramsIcon) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    ASSERT_FALSE(w.windowIcon().isNull());
    const QImage icon = AppIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(w.windowIcon().pixmap(32, 32).toImage(), icon);
    w.mnuHelpAbout->trigger();
    frmAbout* about = w.findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    ASSERT_FALSE(about->picIcon->pixmap().isNull());
    EXPECT_EQ(about->picIcon->pixmap().toImage(), icon);
    ASSERT_TRUE(about->grab().save(QDir(QStringLiteral(KDX_PROGRAM_DIR "/../artefacts")).filePath(QStringLiteral("about_box.png"))));
    about->close();
}

TEST_F(MainWindowStart, EditEntriesWithoutAnEditorLeaveTheWindowAlone) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.mnuEditDatabase->trigger();
    EXPECT_TRUE(w.isEnabled());

    int shown = 0;
    SetProcessEditorLauncher([&] { ++shown; });
    w.tmrUpdate->start();
    w.mnuEditDatabase->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(w.isEnabled());
    EXPECT_FALSE(w.tmrUpdate->isActive());
    EXPECT_EQ(EditSource(), 0);
    w.setEnabled(true);
    w.mnuEditInstrument->setEnabled(true);
    w.mnuEditInstrument->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(EditSource(), 1);
    SetProcessEditorLauncher(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Run buttons and codes

using RunButtons = MainWindowTest;

TEST_F(RunButtons, EachPhaseShowsItsButtonSet) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    // Visibility of Start, Abort, StartLayer, StopLayer, NextLayer, StartManLayer; list enabled;
    // AutoMan, ManAuto, sliders. 'u' = unchanged.
    struct Row {
        int phase;
        const char* six;
        bool list;
        bool autoMan, manAuto, sliders;
    };
    const Row rows[] = {
        {0, "101010", true, true, false, false},   {3, "010101", false, true, false, false},
        {5, "010100", false, true, false, false},  {13, "010100", false, true, false, false},
        {22, "010100", false, true, false, false}, {24, "010100", false, false, false, false},
        {25, "011010", false, true, false, false}, {26, "010100", false, false, true, true},
        {-1, "uuuuuu", false, true, false, false}, {1, "uuuuuu", false, true, false, false},
        {2, "uuuuuu", false, true, false, false},  {4, "uuuuuu", false, true, false, false},
        {23, "uuuuuu", false, true, false, false}, {27, "uuuuuu", false, true, false, false},
        {38, "uuuuuu", false, true, false, false}, {-5, "uuuuuu", false, true, false, false},
    };
    QPushButton* six[6] = {w.cmdStart, w.cmdAbort, w.cmdStartLayer, w.cmdStopLayer, w.cmdNextLayer, w.cmdStartManLayer};
    for (const Row& r : rows) {
        for (const bool before : {false, true}) {
            for (QPushButton* b : six) b->setVisible(before);
            w.setPhase(static_cast<int16_t>(r.phase));
            w.UpdateButtons();
            for (int i = 0; i < 6; ++i) {
                const bool expected = r.six[i] == 'u' ? before : r.six[i] == '1';
                EXPECT_EQ(!six[i]->isHidden(), expected) << "phase " << r.phase << " button " << i;
            }
            EXPECT_EQ(w.cboProcess->isEnabled(), r.list) << r.phase;
            EXPECT_EQ(!w.cmdAutoMan->isHidden(), r.autoMan) << r.phase;
            EXPECT_EQ(!w.cmdManAuto->isHidden(), r.manAuto) << r.phase;
            for (QSlider* s : w.sldManPwr) EXPECT_EQ(!s->isHidden(), r.sliders) << r.phase;
            EXPECT_FALSE(w.cmdZero->isHidden());
        }
    }
    // While Auto -> Manual is being sent in phases 0, 3 and 25, Manual -> Auto is shown instead.
    for (int p : {0, 3, 25}) {
        w.setPhase(static_cast<int16_t>(p));
        w.setPendingCommand(95);
        w.UpdateButtons();
        EXPECT_TRUE(w.cmdAutoMan->isHidden()) << p;
        EXPECT_FALSE(w.cmdManAuto->isHidden()) << p;
        w.setPendingCommand(-1);
        w.UpdateButtons();
        EXPECT_FALSE(w.cmdAutoMan->isHidden()) << p;
    }
    // The buttons' Enabled state is never touched by the phase.
    for (QPushButton* b : six) EXPECT_TRUE(b->isEnabled());
}

TEST_F(RunButtons, ClicksStoreTheirCodesAndALaterClickReplacesAnEarlierOne) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    w.setPhase(0);
    struct C {
        QPushButton* b;
        int code;
    };
    const C clicks[] = {{w.cmdStart, 0},     {w.cmdAbort, 1},  {w.cmdStartLayer, 0}, {w.cmdStopLayer, 3},
                        {w.cmdNextLayer, 4}, {w.cmdZero, 32},  {w.cmdAutoMan, 95},   {w.cmdManAuto, 90},
                        {w.cmdStartManLayer, 2}};
    for (const C& c : clicks) {
        c.b->setVisible(true);
        c.b->click();
        EXPECT_EQ(w.PendingCommand(), c.code) << c.b->objectName().toStdString();
    }
    // Start Layer outside Stopped starts the layer.
    w.setPhase(25);
    w.cmdStartLayer->setVisible(true);
    w.cmdStartLayer->click();
    EXPECT_EQ(w.PendingCommand(), 2);
    // A slider change stores 91 + its index; a selection stores 35.
    for (int k = 0; k < 4; ++k) {
        w.sldManPwr[static_cast<size_t>(k)]->setValue(10 + k);
        EXPECT_EQ(w.PendingCommand(), 91 + k);
    }
    w.cboProcess->addItems({"1. a", "2. b"});
    w.cboProcess->setCurrentIndex(1);
    EXPECT_EQ(w.PendingCommand(), 35);
}

// ---------------------------------------------------------------------------------------------
// Readings display and process list

using ReadingsDisplay = MainWindowTest;

TEST_F(ReadingsDisplay, ShowsTimeLayerFormatsColoursAndFollowsTheRunningProcess) {
    ScriptedInstrument inst;
    inst.layersOf = [](int n) { return n == 7 ? 3 : 0; };
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    ASSERT_EQ(GetRunStatus(), 0);   // brings the link on line
    w.LoadProcesses();
    ASSERT_EQ(w.cboProcess->count(), 99);
    ProcessList[7].Number_Layers = 3;
    inst.phase = 13;
    inst.runTime = 3725.4;
    inst.process = 7;
    inst.layer = 2;
    inst.rate = {1.5, 2.25, 3, 4};
    inst.dev = {-0.2, 0.05, 1, 2};
    inst.thick = {0.1234, 1.23456, 2, 3};
    inst.power = {45, 12.34, -1, 0};
    ASSERT_EQ(GetRunStatus(), 13);
    ASSERT_EQ(GetSensorReadings(), 0);
    ASSERT_EQ(GetOutputReadings(), 0);
    w.UpdateReadings(Readings);
    EXPECT_EQ(w.txtTime->text(), "1:02:05");
    EXPECT_EQ(w.cboProcess->currentIndex(), 6);
    EXPECT_EQ(w.PendingCommand(), 35);   // the program's own selection raises the event as well
    EXPECT_EQ(w.txtLayerNum->text(), "2");
    EXPECT_EQ(w.txtLayerTotal->text(), "3");
    EXPECT_EQ(w.txtOutRate[0]->text(), "1.50");
    EXPECT_EQ(w.txtOutDev[0]->text(), "-0.2");
    EXPECT_EQ(w.txtOutThick[0]->text(), "0.123");
    EXPECT_EQ(w.txtOutPower[0]->text(), "45.0");
    EXPECT_EQ(w.txtOutRate[1]->text(), "2.25");
    EXPECT_EQ(w.txtOutThick[1]->text(), "1.235");
    EXPECT_EQ(w.txtOutPower[1]->text(), "12.3");
    // Output 3 is inactive: zeros whatever it reports, and a white row.
    EXPECT_EQ(w.txtOutRate[2]->text(), "0.00");
    EXPECT_EQ(w.txtOutDev[2]->text(), "0.0");
    EXPECT_EQ(w.txtOutThick[2]->text(), "0.000");
    EXPECT_EQ(w.txtOutPower[2]->text(), "0.0");
    EXPECT_EQ(textColour(w.txtOutRate[0]), QColor(0, 255, 0));
    EXPECT_EQ(textColour(w.txtOutPower[1]), QColor(255, 255, 0));
    EXPECT_EQ(textColour(w.txtOutDev[2]), QColor(255, 255, 255));
    EXPECT_EQ(w.LblOutput[2]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(textColour(w.txtOutThick[3]), QColor(255, 0, 0));

    // Rows are recoloured only when the layer total changes: output 3 comes back but stays white.
    inst.power[2] = 10;
    ASSERT_EQ(GetOutputReadings(), 0);
    w.UpdateReadings(Readings);
    EXPECT_EQ(w.txtOutPower[2]->text(), "10.0");
    EXPECT_EQ(textColour(w.txtOutPower[2]), QColor(255, 255, 255));

    // A running process with no layers shows layer 0 of 0 and recolours: output 3 is blue now.
    inst.process = 8;
    ASSERT_EQ(GetRunStatus(), 13);
    w.UpdateReadings(Readings);
    EXPECT_EQ(w.cboProcess->currentIndex(), 7);
    EXPECT_EQ(w.txtLayerNum->text(), "0");
    EXPECT_EQ(w.txtLayerTotal->text(), "0");
    EXPECT_EQ(textColour(w.txtOutPower[2]), QColor(0, 0, 255));

    // A running-process number outside 1..99 keeps the last good one and indexes nothing.
    for (int bad : {0, 100, 32767, -3}) {
        inst.process = bad;
        ASSERT_EQ(GetRunStatus(), 13);
        w.UpdateReadings(Readings);
        EXPECT_EQ(w.cboProcess->currentIndex(), 7) << bad;
        EXPECT_EQ(w.txtLayerTotal->text(), "0") << bad;
    }
}

// The display shows the readings it is handed; the link's table (all zero here) is not looked at.
TEST_F(ReadingsDisplay, ShowsTheReadingsItIsHandedNotTheLinksTable) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    w.cboProcess->addItems({"1. a", "2. b", "3. c"});
    ProcessList[3].Number_Layers = 4;
    RunReadings given;
    given.RunTime = 61;
    given.RunProcessNum = 3;
    given.RunLayerNum = 2;
    given.OutRate = {1.5, 2, 3, 4};
    given.OutDev = {0.26, 0, 0, 0};
    given.OutThick = {0.5, 0, 0, 0};
    given.OutPower = {33.3, -1, 10, 20, 0};
    ASSERT_EQ(Readings.OutRate[0], 0);
    w.UpdateReadings(given);
    EXPECT_EQ(w.txtTime->text(), "0:01:01");
    EXPECT_EQ(w.cboProcess->currentIndex(), 2);
    EXPECT_EQ(w.txtLayerNum->text(), "2");
    EXPECT_EQ(w.txtLayerTotal->text(), "4");
    EXPECT_EQ(w.txtOutRate[0]->text(), "1.50");
    EXPECT_EQ(w.txtOutDev[0]->text(), "0.3");
    EXPECT_EQ(w.txtOutThick[0]->text(), "0.500");
    EXPECT_EQ(w.txtOutPower[0]->text(), "33.3");
    EXPECT_EQ(w.txtOutRate[1]->text(), "0.00");   // inactive in the value handed
    EXPECT_EQ(textColour(w.txtOutRate[1]), QColor(255, 255, 255));
    EXPECT_EQ(textColour(w.txtOutRate[2]), QColor(0, 0, 255));
}

TEST_F(ReadingsDisplay, SlidersFollowThePowerExceptTheOneTheOperatorHolds) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    w.activateWindow();
    w.setPhase(26);
    w.UpdateButtons();
    for (QSlider* s : w.sldManPwr) ASSERT_FALSE(s->isHidden());
    inst.power = {40.4, 55.5, -5, 130};
    ASSERT_EQ(GetOutputReadings(), 0);
    w.sldManPwr[1]->setFocus();
    ASSERT_EQ(w.focusWidget(), w.sldManPwr[1]);
    w.sldManPwr[1]->setValue(20);
    w.UpdateReadings(Readings);
    EXPECT_EQ(w.sldManPwr[0]->value(), 40);
    EXPECT_EQ(w.sldManPwr[1]->value(), 20);   // held by the operator
    EXPECT_EQ(w.sldManPwr[2]->value(), 0);    // a negative power puts the slider at its bottom
    EXPECT_EQ(w.sldManPwr[3]->value(), 100);
}

TEST_F(ReadingsDisplay, LoadProcessesListsEveryProcessAndSelectsTheRunningOne) {
    ScriptedInstrument inst;
    inst.badNames = {5, 99};
    inst.process = 42;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.show();
    ASSERT_EQ(GetRunStatus(), 0);

    // Watch the progress window while the names are read.
    QStringList seen;
    int valueAtLastName = -1, valueAtStatus = -1;
    QObject::connect(&inst.sim, &Simulator::commandReceived, &w, [&](const QString& c) {
        if (frmSplash* f = w.splash().form()) {
            if (c == "C1? 1")
                seen << f->windowTitle() << f->Label1->text() << f->Label2->text() << QString::number(f->isVisible());
            if (c == "C99? 1") valueAtLastName = f->prgLoadStat->value();
            if (c == "V") valueAtStatus = f->prgLoadStat->value();
        }
        if (c == "C50? 1") {
            EXPECT_FALSE(w.isEnabled());
            // The progress window is not disabled (and drawn greyed) with the main window.
            ASSERT_NE(w.splash().form(), nullptr);
            EXPECT_TRUE(w.splash().form()->isEnabled());
            EXPECT_TRUE(w.splash().form()->isVisible());
        }
    });
    w.fraOnLine->hide();
    w.LoadProcesses();
    EXPECT_EQ(seen, (QStringList{"Read Instrument", "Reading KDX-740 Processes:", "", "1"}));
    EXPECT_EQ(valueAtLastName, 99);   // set after process 98; process 99 brings it to 100
    EXPECT_EQ(valueAtStatus, 100);
    EXPECT_EQ(w.splash().form(), nullptr);   // unloaded at the end
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.fraOnLine->isHidden());
    ASSERT_EQ(w.cboProcess->count(), 99);
    EXPECT_EQ(w.cboProcess->itemText(0), QStringLiteral("1. ") + QStringLiteral("Recipe 1").leftJustified(16));
    EXPECT_EQ(w.cboProcess->itemText(4), "5. Process 5");
    EXPECT_EQ(w.cboProcess->itemText(98), "99. Process 99");
    EXPECT_EQ(ProcessList[1].Name.str(), "Recipe 1        ");
    EXPECT_EQ(w.cboProcess->currentIndex(), 41);
    EXPECT_EQ(w.PendingCommand(), 35);

    // Off line: only the run-status frame goes; the list stays.
    CommLink().Online = false;
    w.LoadProcesses();
    EXPECT_TRUE(w.fraOnLine->isHidden());
    EXPECT_EQ(w.cboProcess->count(), 99);
    EXPECT_TRUE(w.isEnabled());
}

TEST(ProgressWindow, LoadingResetsTheBarAndFirstLineAndUnloadStartsAfresh) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SplashWindow sp(&owner);
    EXPECT_EQ(sp.form(), nullptr);
    sp.setCaption(QStringLiteral("Open Database"));
    ASSERT_NE(sp.form(), nullptr);
    EXPECT_EQ(sp.form()->prgLoadStat->value(), 0);
    EXPECT_EQ(sp.form()->Label1->text(), "");
    EXPECT_EQ(sp.form()->windowTitle(), "Open Database");
    sp.setLabel1(QStringLiteral("Reading:"));
    sp.setLabel2(QStringLiteral("Film 3"));
    sp.setValue(55);
    sp.show();
    EXPECT_TRUE(sp.form()->isVisible());
    EXPECT_FALSE(sp.form()->isModal());
    EXPECT_EQ(sp.form()->Label2->text(), "Film 3");
    EXPECT_EQ(sp.form()->prgLoadStat->value(), 55);
    // The user cannot close it.
    sp.form()->close();
    EXPECT_TRUE(sp.form()->isVisible());
    sp.unload();
    EXPECT_EQ(sp.form(), nullptr);
    sp.setLabel2(QStringLiteral("x"));
    EXPECT_EQ(sp.form()->windowTitle(), "Loading");
    EXPECT_EQ(sp.form()->Label1->text(), "");
    EXPECT_EQ(sp.form()->prgLoadStat->value(), 0);
    sp.unload();
}

// Counts the paints a label receives and keeps the text it last painted.
struct PaintCounter : QObject {
    int paints = 0;
    QString painted;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted = static_cast<QLabel*>(o)->text();
        }
        return false;
    }
};

TEST(ProgressWindow, AStepAfterStepRunPaintsAboutOnceAFrameAndItsLastStateAtTheEnd) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SplashWindow sp(&owner);
    sp.setCaption(QStringLiteral("Open Database"));
    sp.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sp.form()->isVisible(); }, 2000));
    PaintCounter counter;
    sp.form()->Label2->installEventFilter(&counter);
    // A driver's run: each item sets both lines and the bar and lets window events run.
    QElapsedTimer run;
    run.start();
    constexpr int kItems = 200;
    for (int n = 1; n <= kItems; ++n) {
        sp.setLabel1(QStringLiteral("Reading Material %1:").arg(n));
        sp.setLabel2(QStringLiteral("Material %1").arg(n));
        sp.setValue(n * 100 / kItems);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const qint64 ms = run.elapsed();
    // At most a paint a frame (16 ms) however busy the machine, with one to spare at each end.
    EXPECT_LE(counter.paints, ms / 16 + 2) << ms << " ms";
    // The last item is painted (once its frame has passed, when it came within one), with no
    // further change to bring it.
    const QString last = QStringLiteral("Material %1").arg(kItems);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.painted == last; }, 2000)) << qPrintable(counter.painted);
    EXPECT_EQ(sp.form()->prgLoadStat->value(), 100);
    sp.form()->Label2->removeEventFilter(&counter);
    sp.unload();
}

TEST(ProgressWindow, AnUnloadedWindowComesBackAsNewOnTheSameNativeWindow) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SplashWindow sp(&owner);
    sp.setCaption(QStringLiteral("Save To Database"));
    sp.setLabel1(QStringLiteral("Saving Database:"));
    sp.setLabel2(QStringLiteral("Save Data"));
    sp.setValue(80);
    sp.show();
    const WId shownOn = sp.form()->winId();
    sp.unload();
    EXPECT_EQ(sp.form(), nullptr);
    // Hidden and put away: no window of it is left on screen.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<frmSplash*>(w) && w->isVisible());
    sp.show();
    ASSERT_NE(sp.form(), nullptr);
    EXPECT_EQ(sp.form()->winId(), shownOn);
    EXPECT_EQ(sp.form()->windowTitle(), "Loading");
    EXPECT_EQ(sp.form()->Label1->text(), "");
    EXPECT_EQ(sp.form()->Label2->text(), "");
    EXPECT_EQ(sp.form()->prgLoadStat->value(), 0);
    EXPECT_TRUE(sp.form()->isVisible());
    sp.unload();
}

// Every caption change goes to the display (and comes back from it): a use that brings its own
// caption shows only that one, never the design caption on the way, and a caption set again as
// it stands changes nothing.
TEST(ProgressWindow, AUseWithItsOwnCaptionChangesTheCaptionOnceAndItsPlaceOnlyWhenItMoves) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SplashWindow sp(&owner);
    sp.setCaption(QStringLiteral("Open Database"));
    sp.show();
    frmSplash* f = sp.form();
    const QPoint placed = f->pos();
    sp.unload();
    struct Changes : QObject {
        QStringList captions;
        int moves = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::WindowTitleChange) captions << static_cast<QWidget*>(o)->windowTitle();
            if (e->type() == QEvent::Move) ++moves;
            return false;
        }
    } changes;
    f->installEventFilter(&changes);
    for (const QString& caption : {QStringLiteral("Save To Database"), QStringLiteral("Save To Database")}) {
        sp.setCaption(caption);
        sp.setLabel1(QStringLiteral("Saving Database:"));
        sp.show();
        ASSERT_EQ(sp.form(), f);
        EXPECT_EQ(f->windowTitle(), caption);
        EXPECT_EQ(f->pos(), placed);
        sp.unload();
    }
    EXPECT_EQ(changes.captions, QStringList{QStringLiteral("Save To Database")});
    EXPECT_EQ(changes.moves, 0);
    // Its owner moved, it is placed over it again.
    owner.move(owner.pos() + QPoint(40, 30));
    QCoreApplication::processEvents();
    sp.setLabel2(QStringLiteral("x"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Loading"));
    sp.show();
    EXPECT_EQ(f->pos(), placed + QPoint(40, 30));
    sp.unload();
    f->removeEventFilter(&changes);
}

// ---------------------------------------------------------------------------------------------
// Polling decisions (in-process instrument; the timer is driven by hand)

using PollingTick = MainWindowTest;

TEST_F(PollingTick, SendsTheWaitingCommandThenReadsStatusAndReadings) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    ASSERT_EQ(GetRunStatus(), 0);
    w.setPhase(0);
    inst.clearLog();
    w.cmdZero->click();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"U 32", "V", "K2", "K1"}));
    EXPECT_EQ(w.PendingCommand(), -1);
    inst.clearLog();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "K2", "K1"}));

    // A selection while stopped: status read, select, the process read back.
    w.cboProcess->addItems({"1. a", "2. b", "3. c"});
    inst.clearLog();
    w.cboProcess->setCurrentIndex(2);
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "T 3", "C3? 1", "C3? 2", "C3? 3", "C3? 4", "V", "K2", "K1"}));
    // Not stopped: not sent.
    inst.phase = 13;
    w.tmrUpdate_Timer();
    inst.clearLog();
    w.cboProcess->setCurrentIndex(1);
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "V", "K2", "K1"}));
}

TEST_F(PollingTick, ManualPowerCommandsFollowTheSlidersAndTheChannelCount) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    ASSERT_EQ(GetRunStatus(), 0);
    w.setPhase(0);
    for (const int channels : {2, 4}) {
        CommLink().NumChannels = static_cast<int16_t>(channels);
        for (int k = 0; k < 4; ++k) w.sldManPwr[static_cast<size_t>(k)]->setValue(10 * (k + 1));
        inst.clearLog();
        w.cmdAutoMan->click();
        w.tmrUpdate_Timer();
        QStringList expected;
        for (int i = 1; i <= channels; ++i) expected << QStringLiteral("S%1 %2").arg(i).arg(100 * i);
        expected << "V" << "K2" << "K1";
        EXPECT_EQ(inst.log(), expected) << channels;
        // Manual -> Auto is shown while Stopped after Auto -> Manual was sent.
        EXPECT_FALSE(w.cmdManAuto->isHidden());
        EXPECT_TRUE(w.cmdAutoMan->isHidden());
    }
    // A slider change is sent only when it differs from the power shown.
    inst.power = {30, 0, 0, 0};
    ASSERT_EQ(GetOutputReadings(), 0);
    w.UpdateReadings(Readings);
    ASSERT_EQ(w.txtOutPower[0]->text(), "30.0");
    inst.clearLog();
    w.sldManPwr[0]->setValue(30);
    EXPECT_EQ(w.PendingCommand(), 91);
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "K2", "K1"}));
    inst.clearLog();
    w.sldManPwr[0]->setValue(64);
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"S1 640", "V", "K2", "K1"}));
    inst.clearLog();
    w.cmdManAuto->click();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"S0", "V", "K2", "K1"}));
    EXPECT_TRUE(w.cmdManAuto->isHidden());
}

TEST_F(PollingTick, BusyStatusWaitsAndAnErrorStatusDoesNotStopPolling) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    ASSERT_EQ(GetRunStatus(), 0);
    inst.clearLog();
    for (int busy : {9, 10}) {
        Comm_SetStatus(static_cast<int16_t>(busy));
        w.cmdZero->click();
        w.tmrUpdate_Timer();
        EXPECT_TRUE(inst.log().isEmpty()) << busy;
        EXPECT_EQ(Comm_GetStatus(), busy);
        EXPECT_EQ(w.PendingCommand(), 32);
    }
    // One corrupted reply leaves status 7: the next tick polls (and sends) as when idle.
    Comm_SetStatus(0);
    inst.sim.addFault(SimFault::BadCheck, 1, QStringLiteral("K1"));
    w.setPendingCommand(-1);
    w.tmrUpdate_Timer();
    EXPECT_EQ(Comm_GetStatus(), 7);
    inst.clearLog();
    w.cmdZero->click();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"U 32", "V", "K2", "K1"}));
    EXPECT_EQ(Comm_GetStatus(), 0);
    // An error letter ("Bad Data" on the readings) likewise.
    inst.sim.setStatusFor(QStringLiteral("K2"), 'D', 1);
    w.tmrUpdate_Timer();
    EXPECT_EQ(Comm_GetStatus(), 5);
    inst.clearLog();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "K2", "K1"}));
}

TEST_F(PollingTick, PhaseChangesShowTheTextAndUpdateTheButtons) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    ASSERT_EQ(GetRunStatus(), 0);
    const std::pair<int, const char*> steps[] = {{0, "Stopped"}, {13, "Deposit"}, {26, "Manual Power"},
                                                 {25, "Stop Layer"}, {0, "Stopped"}};
    for (const auto& [phase, text] : steps) {
        inst.phase = phase;
        w.tmrUpdate_Timer();
        EXPECT_EQ(w.Phase(), phase);
        EXPECT_EQ(w.txtPhase->text(), QString::fromLatin1(text));
    }
    EXPECT_FALSE(w.cmdStart->isHidden());
    EXPECT_TRUE(w.cmdAbort->isHidden());
    // A failed status read ends the tick before phase and readings.
    inst.sim.addFault(SimFault::BadCheck, 1, QStringLiteral("V"));
    inst.phase = 13;
    inst.clearLog();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V"}));
    EXPECT_EQ(w.Phase(), 0);
    // Outside the running phases the timer goes back to 500 ms.
    w.tmrUpdate->setInterval(250);
    inst.phase = 0;
    w.tmrUpdate_Timer();
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
}

TEST_F(PollingTick, OffLineAfterAnIdentificationNeverConnectsByItself) {
    ScriptedInstrument inst;
    inst.sim.setFirmware(QStringLiteral("6.20"));
    dialogs.boxAnswers = {vbOK, vbOK, vbOK};
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    w.mnuEditInstrument->setEnabled(true);
    w.tmrUpdate_Timer();   // off line, nothing identified yet: connect; the firmware is refused
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_FALSE(Comm_GetID().isEmpty());
    EXPECT_FALSE(w.mnuEditInstrument->isEnabled());
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [Off Line]");
    inst.clearLog();
    w.tmrUpdate_Timer();
    w.tmrUpdate_Timer();
    EXPECT_TRUE(inst.log().isEmpty());
}

TEST_F(PollingTick, PhaseChangesMarkTheRunBoundariesOfTheDataLog) {
    writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n[DataLog]\r\nType=2\r\nInterval=1\r\n"));
    frmMain& w = open();
    DataLog.LogFile = programDir.filePath(QStringLiteral("runs.txt"));
    auto count = [&](const char* what) { return ReadAll(DataLog.LogFile).count(what); };
    // The first status read of a stopped instrument already ends a (never started) run.
    w.setPhase(0);
    EXPECT_EQ(count("End:"), 1);
    EXPECT_EQ(count("Start:"), 0);
    // Stopped straight to Deposit: one start block.
    w.setPhase(13);
    EXPECT_EQ(count("Start:"), 1);
    // Crystal Fail back to a running phase is no new run; Stop Layer to a running phase is.
    w.setPhase(24);
    w.setPhase(13);
    EXPECT_EQ(count("Start:"), 1);
    w.setPhase(25);
    w.setPhase(7);
    EXPECT_EQ(count("Start:"), 2);
    // Any phase above 5 starts a run from 0..5, 23 and 27 included; the same phase twice is no change.
    w.setPhase(5);
    w.setPhase(23);
    EXPECT_EQ(count("Start:"), 3);
    w.setPhase(0);
    w.setPhase(0);
    EXPECT_EQ(count("End:"), 2);
    EXPECT_EQ(w.Phase(), 0);
}

TEST_F(PollingTick, ARunLoggedAtEveryReadingPollsAtTheMeasurementPeriodButNeverAtZero) {
    ScriptedInstrument inst;
    // The system query ("B") answers from the simulator's own parameter set.
    writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n[DataLog]\r\nType=1\r\nInterval=0\r\n"));
    frmMain& w = open();
    DataLog.LogFile = programDir.filePath(QStringLiteral("log.txt"));   // a log not yet made: set by hand
    ASSERT_EQ(GetRunStatus(), 0);
    struct Case {
        double periodHundredths;
        int interval;
    };
    for (const Case c : {Case{25, 250}, Case{60, 500}, Case{0, 500}, Case{-10, 500}}) {
        SimParamsOf(inst.sim).system[1] = c.periodHundredths;
        inst.phase = 0;
        w.tmrUpdate_Timer();
        ASSERT_EQ(w.tmrUpdate->interval(), 500);
        inst.phase = 13;
        w.tmrUpdate_Timer();
        EXPECT_EQ(w.tmrUpdate->interval(), c.interval) << c.periodHundredths;
    }
    inst.phase = 0;
    w.tmrUpdate_Timer();
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    EXPECT_TRUE(ReadAll(programDir.filePath(QStringLiteral("log.txt"))).contains("Start:"));
}

TEST_F(PollingTick, RunCommandsAndRunBoundariesRestartTheGraphs) {
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    // A graph run in progress: SampleIdx past slot 1, an origin no restart would leave.
    auto midRun = [] {
        LiveGraph.SampleIdx = 7;
        LiveGraph.GraphStartTime = -1;
    };
    auto restarted = [] { return LiveGraph.SampleIdx == 1 && LiveGraph.GraphStartTime >= 0; };
    // Storing Start Process (0) or a layer start (2) restarts at once; no other code does.
    for (const int code : {0, 1, 2, 3, 4, 32, 35, 90, 91, 94, 95, -1}) {
        midRun();
        w.setPendingCommand(static_cast<int16_t>(code));
        EXPECT_EQ(LiveGraph.SampleIdx == 1, code == 0 || code == 2) << code;
    }
    w.setPendingCommand(-1);
    // Phase changes: a run starts from 0..5 or 25 into any phase above 5; entering Deposit
    // restarts as well; a program started mid-run restarts only at Deposit.
    struct Case {
        int from, to;
        bool restart;
    };
    const Case cases[] = {
        {-1, 7, false}, {-1, 13, true}, {0, 6, true},   {5, 23, true},   {25, 7, true},   {24, 7, false},
        {7, 13, true},  {13, 14, false}, {26, 0, false}, {0, 3, false},  {3, 26, true},   {13, 13, false},
    };
    for (const Case& c : cases) {
        w.setPhase(static_cast<int16_t>(c.from));
        midRun();
        w.setPhase(static_cast<int16_t>(c.to));
        EXPECT_EQ(restarted(), c.restart) << c.from << " -> " << c.to;
        EXPECT_EQ(w.Phase(), c.to);
    }
}

TEST_F(PollingTick, AClickDuringTheCommandsExchangeWaitsForTheNextTick) {
    ScriptedInstrument inst;
    writeIni(QString::fromLatin1(kOffLineIni));
    frmMain& w = open();
    ASSERT_EQ(GetRunStatus(), 0);
    w.setPhase(0);
    // Reset Process pressed while "Zero Thickness" is still on its way.
    QObject::connect(&inst.sim, &Simulator::commandReceived, &w, [&](const QString& c) {
        if (c == "U 32") w.cmdAbort->click();
    });
    inst.clearLog();
    w.cmdZero->click();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"U 32", "V", "K2", "K1"}));
    EXPECT_EQ(w.PendingCommand(), 1);
    inst.clearLog();
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"U 1", "V", "K2", "K1"}));
    EXPECT_EQ(w.PendingCommand(), -1);
}

TEST_F(PollingTick, TicksDuringTheLogStartsQuestionDoNothingAndAskNoSecondTime) {
    ScriptedInstrument inst;
    const QString log = programDir.filePath(QStringLiteral("big.txt"));
    WriteFile(log, QByteArray(1000001, 'x'));
    writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n[DataLog]\r\nFile=%1\r\nType=2\r\nInterval=1\r\n").arg(log));
    frmMain& w = open();
    ASSERT_EQ(DataLog.LogFile, log);
    ASSERT_EQ(GetRunStatus(), 0);
    w.setPhase(0);
    // The operator takes a while to answer "Delete?" while the timer runs: the waiting tick holds
    // the timer, so no second tick takes the same phase change and stacks a second question.
    // "A while" is three periods of the polling timer, counted by a timer of the same period
    // (short, so that the test need not sit through three real half-seconds).
    constexpr int kPeriodMs = 10;
    w.tmrUpdate->setInterval(kPeriodMs);
    int boxes = 0;
    int commandsAtBox = -1, commandsAfterBox = -1;
    const MsgBoxResponder old = SetMsgBoxResponder([&](const MsgBoxCall& c) {
        ++boxes;
        EXPECT_TRUE(c.text.startsWith(QLatin1String("Log file size is "))) << c.text.toStdString();
        if (boxes == 1) {
            commandsAtBox = static_cast<int>(inst.log().size());
            int periods = 0;
            QTimer witness;
            QObject::connect(&witness, &QTimer::timeout, [&] { ++periods; });
            witness.start(kPeriodMs);
            EXPECT_TRUE(WaitFor([&] { return periods >= 3; }, 10000));
            commandsAfterBox = static_cast<int>(inst.log().size());
        }
        return static_cast<int>(vbNo);
    });
    inst.phase = 13;
    w.tmrUpdate->start();
    const bool answered = WaitFor([&] { return commandsAfterBox >= 0; }, 10000);
    w.tmrUpdate->stop();
    SetMsgBoxResponder(old);
    ASSERT_TRUE(answered);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(commandsAfterBox, commandsAtBox) << inst.log().mid(commandsAtBox).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(w.Phase(), 13);
    EXPECT_EQ(ReadAll(log).count("Start:"), 1);
    EXPECT_EQ(w.txtPhase->text(), "Deposit");
}

// ---------------------------------------------------------------------------------------------
// Shutdown

using Shutdown = MainWindowTest;

TEST_F(Shutdown, CloseSavesPlacementAndSettingsAndEndsTheProgram) {
    writeIni(QString::fromLatin1("[CommSettings]\r\nStart=0\r\nType=0\r\n"));
    frmMain& w = open();
    w.show();
    w.move(40, 50);
    w.resize(500, 400);
    CommSettings.CommType = 2;
    w.mnuFileExit->trigger();
    EXPECT_EQ(ExitCalls(), 1);
    EXPECT_FALSE(w.isVisible());
    const QString placement = GetSetting(kAppTitle, QStringLiteral("Form Positions"), QStringLiteral("frmMain"));
    EXPECT_TRUE(placement.startsWith(QLatin1String("L="))) << placement.toStdString();
    EXPECT_TRUE(placement.contains(QLatin1String("W=500;")));
    EXPECT_TRUE(ReadAll(iniPath()).contains("Type=2"));

    // The next start takes the saved placement.
    window.reset();
    frmMain& again = open();
    EXPECT_EQ(again.size(), QSize(500, 400));
}

TEST_F(Shutdown, TheProgramsEndRunsTheErrorHandlersEndOfRunCheckWhileItsBoxCanShow) {
    // The real end leaves the process, so it runs in a child of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeIni(QString::fromLatin1("[CommSettings]\r\nStart=0\r\n"));
    EXPECT_EXIT(
        {
            frmMain& w = open();
            SetMsgBoxResponder([this](const MsgBoxCall& c) {
                // The child ends without cleaning up: its folders go now.
                programDir.remove();
                configDir.remove();
                QString text = c.text;
                text.replace(QLatin1Char('\n'), QLatin1Char('|'));
                std::fprintf(stderr, "box shown with the application running=%d: %s\n",
                             QCoreApplication::instance() != nullptr, qPrintable(text));
                return static_cast<int>(vbOK);
            });
            SetProgramExit(nullptr);   // the program's own end
            ErrHandler().Push(QStringLiteral("frmTest_StillWaiting"));
            w.close();
            std::fprintf(stderr, "close returned\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0),
        "box shown with the application running=1: Non Fatal Error:\\|Error Trace Stack = 1 on "
        "Terminate\\.\\|Procedure: frmTest_StillWaiting");
}
