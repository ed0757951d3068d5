#include "monitor/frmMain.h"

#include "link/CmdProcess.h"
#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "link/frmComm.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"
#include "monitor/frmGraphSet.h"
#include "monitor/frmReadings.h"
#include "monitor/PhaseNames.h"
#include "monitor/PollingController.h"
#include "monitor/ReadingsFormat.h"
#include "monitor/frmSplash.h"
#include "params/Model.h"
#include "platform/AppPaths.h"
#include "platform/FileDialogs.h"
#include "platform/MsgBox.h"
#include "support/AboutBox.h"
#include "support/AppGlobals.h"
#include "support/AppIcon.h"
#include "support/ErrHandler.h"
#include "support/Numbers.h"
#include "support/ScreenReader.h"
#include "support/Shell.h"
#include "support/TextHelpers.h"
#include "support/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <utility>
#include <cstdio>
#include <cstdlib>

TransferSelection TransferChoice;

namespace {

// The design surface in twips; every control keeps its design rectangle scaled to the window.
constexpr int kDesignWidth = 6900;
constexpr int kDesignHeight = 5280;
constexpr int kTwipsPerPixel = 15;
// The design's twips were laid out for a smaller system font than this desktop's; the window
// opens half as large again so that every button caption fits.
constexpr double kOpenScale = 1.5;

void defaultExit(int code) {
    // The error handler's end-of-run check (procedure names left on its stack) shows its box while
    // the application still runs; then the process ends at once and no other window closes.
    try {
        ErrHandler().Terminate();
    } catch (...) {
        // The check is the program's last report; whatever it met, the program ends now.
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

ProgramExitFunction g_exit = &defaultExit;
std::function<void()> g_processEditor;
std::function<bool()> g_closeProcessEditor;
std::function<bool(std::function<void()>)> g_stopProcessEditorTransfer;
frmMain* g_mainForm = nullptr;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
// Row colours of outputs 1 to 4 once the readings display has run, and at design time.
const std::array<QColor, 4> kRowColours = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
const std::array<QColor, 4> kDesignRowColours = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(128, 128, 255),
                                                 QColor(255, 0, 0)};

void setTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void setBlackBackground(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kBlack);
    p.setColor(QPalette::Base, kBlack);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip,
                        const QString& colour) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // The caption as it reads, without its access-key mark and spacing (" S&top   Layer").
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')).simplified());
    b->setToolTip(tip);
    // Coloured only while it can be pressed: disabled (the window is while an editor is open) it
    // looks as every disabled button does.
    if (!colour.isEmpty())
        b->setStyleSheet(QStringLiteral("QPushButton:enabled { background-color: %1; color: black; }").arg(colour));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QString& tip = QString()) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (!tip.isEmpty()) l->setToolTip(tip);
    setTextColour(l, kWhite);
    return l;
}

// What the run-status labels show, as a screen reader names them.
const QString kLayerName = QStringLiteral("Layer");
const QString kLayerTotalName = QStringLiteral("Layers in Process");
const QString kPhaseName = QStringLiteral("Phase");
const QString kTimeName = QStringLiteral("Elapsed Time");

void showReading(QLabel* label, const QString& what, const QString& text) {
    // The elapsed time is given at every poll, mostly unchanged.
    if (label->text() == text && !label->accessibleName().isEmpty()) return;
    label->setText(text);
    label->setAccessibleName(ReadingName(what, text));
}

void setTextIfChanged(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

// A readings box is a read-only text the user reads, not a field to type into: a screen reader
// meets it as a text that shows a reading, named with what it shows ("Output 1 Rate: 1.50").
constexpr const char* kReadingBox = "kdxReadingBox";

class ReadingBoxAccessible final : public QAccessibleWidget {
public:
    explicit ReadingBoxAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QLineEdit*>(widget());
        if (t == QAccessible::Name) return ReadingName(box->accessibleName(), box->text());
        if (t == QAccessible::Value) return box->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = false;
        return s;
    }
};

QAccessibleInterface* ReadingBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QLineEdit") && object && object->property(kReadingBox).toBool())
        return new ReadingBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QLineEdit* makeReading(QWidget* parent, const QString& name, const QString& spoken, const QString& text,
                       const QString& tip, const QColor& colour) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&ReadingBoxFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* e = new QLineEdit(text, parent);
    e->setProperty(kReadingBox, true);
    e->setObjectName(name);
    e->setAccessibleName(spoken);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setToolTip(tip);
    e->setFocusPolicy(Qt::NoFocus);
    setBlackBackground(e);
    setTextColour(e, colour);
    return e;
}

}  // namespace

ProgramExitFunction SetProgramExit(ProgramExitFunction fn) {
    ProgramExitFunction old = g_exit;
    g_exit = fn ? fn : &defaultExit;
    return old;
}

void SetProcessEditorLauncher(std::function<void()> launcher) { g_processEditor = std::move(launcher); }
void SetProcessEditorCloser(std::function<bool()> closer) { g_closeProcessEditor = std::move(closer); }
void SetProcessEditorTransferStopper(std::function<bool(std::function<void()>)> stopper) {
    g_stopProcessEditorTransfer = std::move(stopper);
}

frmMain* MainForm() { return g_mainForm; }

// ---------------------------------------------------------------------------------------------
// Construction and start-up

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setProperty("HelpContextID", kHelpContextID);
    setWindowIcon(AppIcon());
    splash_ = std::make_unique<SplashWindow>(this);
    buildControls();
    buildMenus();
    g_mainForm = this;
    RegisterMainWindowHooks(this);
    RegisterProgressWindow(splash_.get());
    answeringWatch_ = Comm_WatchAnswering(this, [this](LinkAnswering now) { showLinkAnswering(now); });
    Form_Load();
}

frmMain::~frmMain() {
    disconnect(answeringWatch_);
    polling_->clock().stop();
    if (Comm_SerialControl() == MSComm1) Comm_SetSerialControl(nullptr);
    if (Comm_SocketControl() == msWinsock) Comm_SetSocketControl(nullptr);
    if (&MainWindowSide() == static_cast<MainWindowHooks*>(this)) RegisterMainWindowHooks(nullptr);
    if (&Splash() == static_cast<ProgressWindow*>(splash_.get())) RegisterProgressWindow(nullptr);
    splash_->unload();
    if (g_mainForm == this) g_mainForm = nullptr;
}

void frmMain::buildControls() {
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("ReSize1"));
    // Where the focus rests when the button it was on hid and none may take it (settleFocus).
    area_->setAccessibleName(QStringLiteral("Run Controls"));
    setBlackBackground(area_);
    setCentralWidget(area_);
    area_->installEventFilter(this);

    // Run-status frame along the top.
    fraOnLine = new QFrame(area_);
    fraOnLine->setObjectName(QStringLiteral("fraOnLine"));
    fraOnLine->setFrameShape(QFrame::Box);
    setBlackBackground(fraOnLine);
    auto* row = new QHBoxLayout(fraOnLine);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    lblProcess = makeLabel(fraOnLine, QStringLiteral("lblProcess"), QStringLiteral("Run Process:"));
    cboProcess = new QComboBox(fraOnLine);
    cboProcess->setObjectName(QStringLiteral("cboProcess"));
    cboProcess->setAccessibleName(QStringLiteral("Run Process"));
    cboProcess->setToolTip(QStringLiteral("Select a deposition process to run."));
    cboProcess->setMaxVisibleItems(20);
    // On this desktop a screen reader takes a combo box's label from the label that names it.
    lblProcess->setBuddy(cboProcess);
    NameListAfterField(cboProcess);
    lblLayer = makeLabel(fraOnLine, QStringLiteral("lblLayer"), QStringLiteral("Layer:"));
    txtLayerNum = makeLabel(fraOnLine, QStringLiteral("txtLayerNum"), QString(), QStringLiteral("Current process layer."));
    Label1 = makeLabel(fraOnLine, QStringLiteral("Label1"), QStringLiteral("of"));
    txtLayerTotal =
        makeLabel(fraOnLine, QStringLiteral("txtLayerTotal"), QString(), QStringLiteral("Number of layers in process."));
    lblPhase = makeLabel(fraOnLine, QStringLiteral("lblPhase"), QStringLiteral("Phase:"));
    txtPhase = makeLabel(fraOnLine, QStringLiteral("txtPhase"), QString(), QStringLiteral("Deposition phase."));
    lblTime = makeLabel(fraOnLine, QStringLiteral("lblTime"), QStringLiteral("Time:"));
    txtTime = makeLabel(fraOnLine, QStringLiteral("txtTime"), QString(), QStringLiteral("Process elapsed time."));
    txtLayerNum->setMinimumWidth(20);
    txtLayerTotal->setMinimumWidth(20);
    txtPhase->setMinimumWidth(90);
    txtTime->setMinimumWidth(48);
    showReading(txtLayerNum, kLayerName, QString());
    showReading(txtLayerTotal, kLayerTotalName, QString());
    showReading(txtPhase, kPhaseName, QString());
    showReading(txtTime, kTimeName, QString());
    row->addWidget(lblProcess);
    row->addWidget(cboProcess, 3);
    row->addSpacing(6);
    row->addWidget(lblLayer);
    row->addWidget(txtLayerNum);
    row->addWidget(Label1);
    row->addWidget(txtLayerTotal);
    row->addSpacing(6);
    row->addWidget(lblPhase);
    row->addWidget(txtPhase, 2);
    row->addWidget(lblTime);
    row->addWidget(txtTime);
    placed_.push_back({fraOnLine, QRect(0, 0, kDesignWidth, 540)});

    // Run buttons: five places in a column at the left, two buttons sharing most places.
    const QString green = QStringLiteral("rgb(0, 255, 0)");
    const QString red = QStringLiteral("rgb(255, 0, 0)");
    cmdStart = makeButton(area_, "cmdStart", QStringLiteral("&Start Process"), QStringLiteral("Start the process."), green);
    cmdAbort = makeButton(area_, "cmdAbort", QStringLiteral("&Reset Process"), QStringLiteral("Abort the process."), red);
    cmdStartLayer = makeButton(area_, "cmdStartLayer", QStringLiteral("Start &Layer"), QStringLiteral("Start this layer."), green);
    cmdStopLayer = makeButton(area_, "cmdStopLayer", QStringLiteral(" S&top   Layer"), QStringLiteral("Stop this layer."), red);
    cmdNextLayer =
        makeButton(area_, "cmdNextLayer", QStringLiteral("&Next Layer"), QStringLiteral("Start the next layer."), green);
    cmdStartManLayer = makeButton(area_, "cmdStartManLayer", QStringLiteral("Start &Man Layer"),
                                  QStringLiteral("Start a manual start layer."), green);
    cmdZero = makeButton(area_, "cmdZero", QStringLiteral("&Zero Thickness"), QStringLiteral("Zero thickness of all outputs."),
                         QString());
    cmdAutoMan = makeButton(area_, "cmdAutoMan", QStringLiteral("&Auto -> Manual"),
                            QStringLiteral("Change from PID control to manual power mode."), QString());
    cmdManAuto = makeButton(area_, "cmdManAuto", QStringLiteral("&Manual -> Auto"),
                            QStringLiteral("Change from manual power mode to PID control."), QString());
    const int placeY[5] = {660, 1380, 2100, 2820, 3540};
    auto place = [&](QWidget* w, int p) { placed_.push_back({w, QRect(120, placeY[p], 1032, 648)}); };
    place(cmdStart, 0);
    place(cmdAbort, 0);
    place(cmdStartLayer, 1);
    place(cmdStopLayer, 1);
    place(cmdNextLayer, 2);
    place(cmdStartManLayer, 2);
    place(cmdZero, 3);
    place(cmdAutoMan, 4);
    place(cmdManAuto, 4);
    for (QPushButton* b : {cmdStart, cmdAbort, cmdStartLayer, cmdStopLayer, cmdNextLayer, cmdStartManLayer, cmdZero,
                           cmdAutoMan, cmdManAuto})
        b->setAutoDefault(false);
    cmdManAuto->hide();
    connect(cmdStart, &QPushButton::clicked, this, &frmMain::cmdStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmMain::cmdAbort_Click);
    connect(cmdStartLayer, &QPushButton::clicked, this, &frmMain::cmdStartLayer_Click);
    connect(cmdStopLayer, &QPushButton::clicked, this, &frmMain::cmdStopLayer_Click);
    connect(cmdNextLayer, &QPushButton::clicked, this, &frmMain::cmdNextLayer_Click);
    connect(cmdStartManLayer, &QPushButton::clicked, this, &frmMain::cmdStartManLayer_Click);
    connect(cmdZero, &QPushButton::clicked, this, &frmMain::cmdZero_Click);
    connect(cmdAutoMan, &QPushButton::clicked, this, &frmMain::cmdAutoMan_Click);
    connect(cmdManAuto, &QPushButton::clicked, this, &frmMain::cmdManAuto_Click);
    connect(cboProcess, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!fillingList_) cboProcess_Click();
    });

    // Output readings table at the bottom; each row's manual-power slider at its left.
    const int rowY[4] = {4260, 4500, 4740, 4980};
    const int colX[5] = {1200, 1900, 3100, 4300, 5500};
    const int colW[5] = {700, 1200, 1200, 1200, 1200};
    const QString headers[5] = {QStringLiteral("Output"), QStringLiteral("Rate (A/s)"), QStringLiteral("Dev. (%)"),
                                QStringLiteral("Thick. (kA)"), QStringLiteral("Power (%)")};
    for (int c = 0; c < 5; ++c) {
        LblData[c] = makeLabel(area_, QStringLiteral("LblData%1").arg(c), headers[c]);
        LblData[c]->setAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
        placed_.push_back({LblData[c], QRect(colX[c], 4020, colW[c], 240)});
    }
    for (int i = 0; i < 4; ++i) {
        const QColor& colour = kDesignRowColours[static_cast<size_t>(i)];
        LblOutput[i] = makeLabel(area_, QStringLiteral("LblOutput%1").arg(i), QString::number(i + 1));
        setTextColour(LblOutput[i], colour);
        const QString out = QStringLiteral("Output %1 ").arg(i + 1);
        txtOutRate[i] = makeReading(area_, QStringLiteral("txtOutRate%1").arg(i), out + QStringLiteral("Rate"),
                                    QStringLiteral("0.00"), QStringLiteral("Deposition rate of output."), colour);
        txtOutDev[i] = makeReading(area_, QStringLiteral("txtOutDev%1").arg(i), out + QStringLiteral("Deviation"),
                                   QStringLiteral("0.0"), QStringLiteral("Deviation from rate setpoint of output."), colour);
        txtOutThick[i] = makeReading(area_, QStringLiteral("txtOutThick%1").arg(i), out + QStringLiteral("Thickness"),
                                     QStringLiteral("0.000"), QStringLiteral("Thickness reading of output."), colour);
        txtOutPower[i] = makeReading(area_, QStringLiteral("txtOutPower%1").arg(i), out + QStringLiteral("Power"),
                                     QStringLiteral("0.0"), QStringLiteral("Power reading of output."), colour);
        placed_.push_back({LblOutput[i], QRect(colX[0], rowY[i], colW[0], 240)});
        placed_.push_back({txtOutRate[i], QRect(colX[1], rowY[i], colW[1], 240)});
        placed_.push_back({txtOutDev[i], QRect(colX[2], rowY[i], colW[2], 240)});
        placed_.push_back({txtOutThick[i], QRect(colX[3], rowY[i], colW[3], 240)});
        placed_.push_back({txtOutPower[i], QRect(colX[4], rowY[i], colW[4], 240)});

        auto* s = new QSlider(Qt::Horizontal, area_);
        s->setObjectName(QStringLiteral("sldManPwr%1").arg(i));
        s->setRange(0, 100);
        s->setToolTip(QStringLiteral("Adjust Output %1 power.").arg(i + 1));
        s->setAccessibleName(QStringLiteral("Output %1 Manual Power").arg(i + 1));
        s->hide();
        sldManPwr[static_cast<size_t>(i)] = s;
        placed_.push_back({s, QRect(120, rowY[i], 1032, 240)});
        connect(s, &QSlider::valueChanged, this, [this, i](int) { sldManPwr_Change(i); });
    }

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(kTimerPeriodMs);
    connect(tmrUpdate, &QTimer::timeout, this, &frmMain::tmrUpdate_Timer);
    timerClock_ = std::make_unique<TimerPollClock>(tmrUpdate);
    polling_ = std::make_unique<PollingController>(*this, *timerClock_, kTimerPeriodMs);

    MSComm1 = new SerialPortControl(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));
    msWinsock = new SocketControl(this);
    msWinsock->setObjectName(QStringLiteral("msWinsock"));

    const QSize openSize(static_cast<int>(kDesignWidth * kOpenScale / kTwipsPerPixel),
                         static_cast<int>(kDesignHeight * kOpenScale / kTwipsPerPixel) + menuBar()->sizeHint().height());
    resize(openSize);
}

void frmMain::buildMenus() {
    auto action = [](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileLog = action(mnuFile, "mnuFileLog", QStringLiteral("Data &Log..."));
    mnuFile->addSeparator();
    mnuFileExit = action(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));

    mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditInstrument = action(mnuEdit, "mnuEditInstrument", QStringLiteral("&Instrument..."));
    mnuEdit->addSeparator();
    mnuEditDatabase = action(mnuEdit, "mnuEditDatabase", QStringLiteral("&Database..."));
    mnuEdit->addSeparator();
    mnuEditGraph = action(mnuEdit, "mnuEditGraph", QStringLiteral("&Graphs..."));
    mnuEditComm = action(mnuEdit, "mnuEditComm", QStringLiteral("&Communications..."));

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    const QString graphs[4] = {QStringLiteral("Output &Rate Graph"), QStringLiteral("Output &Deviation Graph"),
                               QStringLiteral("Output &Power Graph"), QStringLiteral("&Sensor Rate Graph")};
    for (int i = 0; i < 4; ++i) {
        QAction* a = mnuView->addAction(graphs[i]);
        a->setObjectName(QStringLiteral("mnuViewGraph%1").arg(i));
        a->setCheckable(true);
        mnuViewGraph[static_cast<size_t>(i)] = a;
        connect(a, &QAction::triggered, this,
                [i] { Traced(QStringLiteral("frmMain_mnuViewGraph_Click"), [i](int32_t&) { mnuViewGraph_Click(i); }); });
    }
    mnuView->addSeparator();
    mnuViewSensorRdg = action(mnuView, "mnuViewSensorRdg", QStringLiteral("Se&nsor Readings"));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpHelp = action(mnuHelp, "mnuHelpHelp", QStringLiteral("&Help"));
    mnuHelp->addSeparator();
    mnuHelpAbout = action(mnuHelp, "mnuHelpAbout", QStringLiteral("&About"));

    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click);
    connect(mnuEditInstrument, &QAction::triggered, this, &frmMain::mnuEditInstrument_Click);
    connect(mnuEditDatabase, &QAction::triggered, this, &frmMain::mnuEditDatabase_Click);
    connect(mnuEditComm, &QAction::triggered, this, &frmMain::mnuEditComm_Click);
    connect(mnuHelpHelp, &QAction::triggered, this, &frmMain::mnuHelpHelp_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
    // The data-log window, the graph settings dialog and the sensor readings window, each shown
    // without blocking.
    connect(mnuFileLog, &QAction::triggered, this, [this] {
        Traced(QStringLiteral("frmMain_mnuFileLog_Click"), [this](int32_t&) { ShowDataLogWindow(this); });
    });
    connect(mnuEditGraph, &QAction::triggered, this, [this] {
        Traced(QStringLiteral("frmMain_mnuEditGraph_Click"), [this](int32_t&) { ShowGraphSetWindow(this); });
    });
    connect(mnuViewSensorRdg, &QAction::triggered, this, [this] {
        Traced(QStringLiteral("frmMain_mnuViewSensorRdg_Click"), [this](int32_t&) { ShowReadingsWindow(this); });
    });
}

void frmMain::Form_Load() {
    ProcTrace trace(QStringLiteral("frmMain_Load"));
    try {
        trace.line = 1;
        loading_ = true;
        trace.line = 2;
        if (!RestoreFormPosition(this, false)) CenterFormScreen(this);
        trace.line = 3;
        AppName = QStringLiteral("KDX-740 Comm");
        setWindowTitle(AppName);
        trace.line = 4;
        fraOnLine->setFrameShape(QFrame::NoFrame);
        for (QLabel* l : {txtLayerNum, txtLayerTotal, txtPhase, txtTime}) {
            setBlackBackground(l);
            setTextColour(l, kWhite);
        }
        trace.line = 5;
        ReadINI();
        trace.line = 6;
        setPendingCommand(-1);
        setPhase(-1);
        UpdateButtons();
        trace.line = 7;
        Comm_SetSerialControl(MSComm1);
        Comm_SetSocketControl(msWinsock);
        trace.line = 8;
        if (CommSettings.SearchAtStart == 1) {
            polling_->clock().start();
        } else {
            setWindowTitle(AppName + QStringLiteral(" - [Off Line]"));
            mnuEditInstrument->setEnabled(false);
        }
        trace.line = 9;
        loading_ = false;
    } catch (...) {
        // The rest of the start-up is skipped; Loading stays set so resizing leaves the charts alone.
        trace.HandleCurrentFault();
    }
}

// ---------------------------------------------------------------------------------------------
// Window events

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize) {
        placeControls();
        Form_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::placeControls() {
    const double sx = static_cast<double>(area_->width()) / kDesignWidth;
    const double sy = static_cast<double>(area_->height()) / kDesignHeight;
    auto scaled = [&](const QRect& r) {
        const int l = static_cast<int>(std::lround(r.left() * sx));
        const int t = static_cast<int>(std::lround(r.top() * sy));
        const int rr = static_cast<int>(std::lround((r.left() + r.width()) * sx));
        const int b = static_cast<int>(std::lround((r.top() + r.height()) * sy));
        return QRect(l, t, std::max(1, rr - l), std::max(1, b - t));
    };
    for (const Placed& p : placed_) p.widget->setGeometry(scaled(p.twips));
    if (graphArea_) graphArea_->setGeometry(scaled(QRect(1200, 540, 5652, 3492)));
}

void frmMain::Form_Resize() {
    if (loading_) return;
    Traced(QStringLiteral("frmMain_Form_Resize"), [this](int32_t&) {
        if (!GraphsCreated()) return;
        // The charts take their place inside the area from its layout; settle it first so the
        // wrappers get the rectangle the rate chart has now.
        if (graphArea_ && graphArea_->layout()) graphArea_->layout()->activate();
        CopyRateChartRectangle();
    });
}

void frmMain::changeEvent(QEvent* event) {
    // The caption says whether the instrument is on line, off line or not answering; it changes
    // on its own, and a screen reader is told (a window's name is its caption).
    if (event->type() == QEvent::WindowTitleChange) TellNameChanged(this);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Form_GotFocus: Edit|Instrument follows the link's on-line state.
        mnuEditInstrument->setEnabled(Comm_IsOnline());
    }
    QMainWindow::changeEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload. The close box and File|Exit end the link as a signal does (saveAndEnd);
    // closed while the link is busy (an exchange waits), the program ends as a signal ends it. A
    // transfer of the process editor ends first (its batch closed with "XSTOP"), and then the
    // close comes back and asks the editor's questions as a close without a transfer does.
    event->accept();
    if (closing_) return;
    if (g_stopProcessEditorTransfer && g_stopProcessEditorTransfer([w = QPointer<frmMain>(this)] {
            if (w) w->close();
        })) {
        event->ignore();
        return;
    }
    if (Comm_LinkBusy()) {
        EndProgram();
        return;
    }
    // While the process editor is open this window is disabled, but the window manager's close
    // still reaches it: the editor closes first, through its own close and its questions about
    // the data it holds. Cancelled (or refused while the editor is busy), everything stays open.
    if (g_closeProcessEditor && !g_closeProcessEditor()) {
        event->ignore();
        return;
    }
    if (closing_) return;   // a signal ended the program while the editor's question was up
    closing_ = true;
    polling_->clock().stop();
    saveAndEnd();
}

void frmMain::saveAndEnd() {
    // Every end of the program ends the link first: the exchange that waits is finished, an open
    // batch gets its "XSTOP", and nothing more goes to the instrument.
    try {
        Comm_Shutdown();
    } catch (...) {
        // The link passes over its own faults; nothing may keep the settings from being saved.
    }
    // A fault in one of the two is reported (on the road from outside the box answers itself and
    // its text goes to standard error) and the other is still saved; the program ends either way.
    Traced(QStringLiteral("frmMain_Form_Unload"), [this](int32_t& line) {
        line = 1;
        SaveFormPosition(this);
    });
    Traced(QStringLiteral("frmMain_Form_Unload"), [this](int32_t& line) {
        line = 2;
        WriteINI();
    });
    g_exit(0);
}

// ---------------------------------------------------------------------------------------------
// MainWindowHooks

void frmMain::setCaption(const QString& caption) { setWindowTitle(caption); }

void frmMain::setEditInstrumentEnabled(bool enabled) { mnuEditInstrument->setEnabled(enabled); }

void frmMain::setUpdateTimerEnabled(bool enabled) {
    PollClock& clock = polling_->clock();
    if (!enabled) clock.stop();
    else if (!clock.isRunning() && !closing_) clock.start();
}

void frmMain::setRunControlsEnabled(bool enabled) {
    cboProcess->setEnabled(enabled);
    for (QPushButton* b : {cmdNextLayer, cmdStartManLayer, cmdStartLayer, cmdStopLayer, cmdStart, cmdAbort, cmdAutoMan,
                           cmdManAuto, cmdZero})
        b->setEnabled(enabled);
    for (QSlider* s : sldManPwr) s->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Menus

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::openProcessEditor(int16_t source) {
    if (!g_processEditor) return;  // no editor in this build: leave the window as it is
    polling_->clock().stop();
    setEnabled(false);
    // Chosen while a poll waits for its reply, the editor opens once that poll is over: its
    // upload would otherwise run inside the poll's wait and find the link busy.
    whenLinkIdle([this, source] {
        setEnabled(false);
        const bool shown = Traced(QStringLiteral("frmMain_mnuEdit_Click"), [source](int32_t&) {
            SetEditSource(source);
            g_processEditor();
        });
        // An editor that could not be shown cannot give the window back: it comes back now, as
        // after the editor's close.
        if (!shown) {
            setEnabled(true);
            setUpdateTimerEnabled(Comm_IsOnline());
        }
    });
}

void frmMain::mnuEditInstrument_Click() { openProcessEditor(1); }
void frmMain::mnuEditDatabase_Click() { openProcessEditor(0); }

void frmMain::mnuEditComm_Click() {
    // The setup window's Find and Send talk to the instrument themselves.
    whenLinkIdle([] {
        try {
            ShowCommSetup();
        } catch (...) {
            // The setup window's loading passes over its faults (the link's convention); the
            // window shows what it could load.
        }
    });
}

bool frmMain::linkIdle() const {
    return !Comm_LinkBusy();   // a poll holds the link from its start to its end
}

void frmMain::whenLinkIdle(std::function<void()> action) {
    whenIdle_.push_back(std::move(action));
    runWhenIdle();
}

void frmMain::runWhenIdle() {
    if (whenIdle_.empty() || closing_) return;
    if (!linkIdle()) {
        // Looked at again shortly; the check may run inside a wait, and then waits once more.
        if (!idleCheck_) {
            idleCheck_ = new QTimer(this);
            idleCheck_->setSingleShot(true);
            idleCheck_->setInterval(20);
            connect(idleCheck_, &QTimer::timeout, this, &frmMain::runWhenIdle);
        }
        if (!idleCheck_->isActive()) idleCheck_->start();
        return;
    }
    auto actions = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& a : actions) a();
}

void frmMain::EndProgram() {
    if (closing_) return;
    closing_ = true;
    polling_->clock().stop();
    // Whatever runs from here on (a transfer told that the link is gone, the error handler's
    // end-of-run check) takes its default answer unseen: the program is ending and nobody may be
    // there to click. The texts still go to standard error.
    SetMsgBoxResponder([](const MsgBoxCall& box) {
        std::fprintf(stderr, "kdx740comm: %s\n", qPrintable(QString(box.text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return box.defaultResult();
    });
    SetInputBoxResponder([](const InputBoxCall&) { return std::optional<QString>(); });
    SetFileDialogResponder([](const FileDialogCall&) { return std::optional<QString>(); });
    saveAndEnd();
}

void frmMain::mnuHelpHelp_Click() {
    // No help engine here: the file goes to the desktop's viewer. Neither reports a missing file
    // or viewer to the user, so the window tells which file it could not show.
    setCursor(Qt::WaitCursor);
    const QString file = ProgramFolder() + QStringLiteral("/KDX740.hlp");
    int32_t result = -1;
    try {
        cShellExecute shell;
        result = shell.LaunchDocument(QApplication::activeWindow() ? QApplication::activeWindow() : this, file,
                                      QString(), 10);
    } catch (...) {
        // Launching passes over its faults; the user is told below that no viewer opened it.
        result = 0;
    }
    unsetCursor();
    if (result == -1) return;
    const bool missing = !QFileInfo::exists(file);
    MsgBox(missing ? QStringLiteral("The help file ") + file + QStringLiteral(" was not found.")
                   : QStringLiteral("No help viewer could open the help file ") + file + QStringLiteral("."),
           vbOKOnly);
}

void frmMain::mnuHelpAbout_Click() {
    Traced(QStringLiteral("frmMain_mnuHelpAbout_Click"), [this](int32_t&) {
        auto* about = new frmAbout(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    });
}

// ---------------------------------------------------------------------------------------------
// Run commands: each handler only stores its code for the next tick.

void frmMain::setPendingCommand(int16_t code) { polling_->setPendingCommand(code); }
int16_t frmMain::PendingCommand() const { return polling_->pendingCommand(); }
int16_t frmMain::Phase() const { return polling_->phase(); }
void frmMain::setPhase(int16_t p) { polling_->setPhase(p); }

void frmMain::cmdStart_Click() { setPendingCommand(PendingStartProcess); }
void frmMain::cmdAbort_Click() { setPendingCommand(PendingResetProcess); }
void frmMain::cmdStartLayer_Click() { setPendingCommand(Phase() == 0 ? PendingStartProcess : PendingStartLayer); }
void frmMain::cmdStopLayer_Click() { setPendingCommand(PendingStopLayer); }
void frmMain::cmdNextLayer_Click() { setPendingCommand(PendingNextLayer); }
void frmMain::cmdStartManLayer_Click() { setPendingCommand(PendingStartLayer); }
void frmMain::cmdZero_Click() { setPendingCommand(PendingZeroThickness); }
void frmMain::cmdAutoMan_Click() { setPendingCommand(PendingAutoToManual); }
void frmMain::cmdManAuto_Click() { setPendingCommand(PendingManualToAuto); }
void frmMain::cboProcess_Click() { setPendingCommand(PendingSelectProcess); }
void frmMain::sldManPwr_Change(int index) {
    if (index >= 0 && index < 4) setPendingCommand(static_cast<int16_t>(PendingManualPower1 + index));
}

// ---------------------------------------------------------------------------------------------
// Run buttons

void frmMain::UpdateButtons() {
    QWidget* const before = focusWidget();
    const int p = Phase();
    auto autoManByPending = [this] {
        const bool manual = PendingCommand() == PendingAutoToManual;
        cmdManAuto->setVisible(manual);
        cmdAutoMan->setVisible(!manual);
    };
    auto six = [this](bool start, bool abort, bool startLayer, bool stopLayer, bool nextLayer, bool manLayer) {
        cmdStart->setVisible(start);
        cmdAbort->setVisible(abort);
        cmdStartLayer->setVisible(startLayer);
        cmdStopLayer->setVisible(stopLayer);
        cmdNextLayer->setVisible(nextLayer);
        cmdStartManLayer->setVisible(manLayer);
    };
    auto sliders = [this](bool shown) {
        for (QSlider* s : sldManPwr) s->setVisible(shown);
    };
    if (p == 0) {
        six(true, false, true, false, true, false);
        cboProcess->setEnabled(true);
        autoManByPending();
        sliders(false);
    } else if (p == 3) {
        six(false, true, false, true, false, true);
        cboProcess->setEnabled(false);
        autoManByPending();
        sliders(false);
    } else if (p >= 5 && p <= 22) {
        six(false, true, false, true, false, false);
        cboProcess->setEnabled(false);
        cmdAutoMan->setVisible(true);
        cmdManAuto->setVisible(false);
        sliders(false);
    } else if (p == 24) {
        six(false, true, false, true, false, false);
        cboProcess->setEnabled(false);
        cmdAutoMan->setVisible(false);
        cmdManAuto->setVisible(false);
        sliders(false);
    } else if (p == 25) {
        six(false, true, true, false, true, false);
        cboProcess->setEnabled(false);
        autoManByPending();
        sliders(false);
    } else if (p == 26) {
        six(false, true, false, true, false, false);
        cboProcess->setEnabled(false);
        cmdAutoMan->setVisible(false);
        cmdManAuto->setVisible(true);
        sliders(true);
    } else {
        // Phases without their own set (-1, 1, 2, 4, 23, 27 and above, unknown numbers): the six
        // phase-dependent buttons stay as they are.
        cboProcess->setEnabled(false);
        cmdAutoMan->setVisible(true);
        cmdManAuto->setVisible(false);
        sliders(false);
    }
    settleFocus(before);
}

void frmMain::settleFocus(QWidget* before) {
    if (!before || before == area_ || before->isVisibleTo(this)) return;
    // The buttons that share a place; the first of each pair starts, the second stops, except
    // the Auto/Manual pair, which switches the power control both ways.
    const std::pair<QPushButton*, QPushButton*> places[] = {
        {cmdStart, cmdAbort}, {cmdStartLayer, cmdStopLayer}, {cmdNextLayer, cmdStartManLayer}, {cmdAutoMan, cmdManAuto}};
    auto stops = [this](const QWidget* w) { return w == cmdAbort || w == cmdStopLayer; };
    QPushButton* mate = nullptr;
    for (const auto& [a, b] : places) {
        if (before == a) mate = b;
        else if (before == b) mate = a;
    }
    if (mate && mate->isVisibleTo(this) && mate->isEnabled() && !stops(mate))
        mate->setFocus(Qt::OtherFocusReason);
    else
        area_->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Polling loop

void frmMain::tmrUpdate_Timer() { polling_->tick(); }

// ---- PollingView

bool frmMain::pollingClosing() const { return closing_; }
void frmMain::disableEditInstrument() { mnuEditInstrument->setEnabled(false); }
void frmMain::showPhase(const QString& name) { showReading(txtPhase, kPhaseName, name); }
void frmMain::updateButtons() { UpdateButtons(); }
int frmMain::selectedProcessPosition() const { return cboProcess->currentIndex(); }
QString frmMain::shownPower(int output) const { return txtOutPower[static_cast<size_t>(output)]->text(); }
int frmMain::sliderValue(int output) const { return sldManPwr[static_cast<size_t>(output)]->value(); }
void frmMain::updateReadings(const RunReadings& readings) { UpdateReadings(readings); }

void frmMain::showAnswering(bool answering) {
    if (!answering) {
        // Whatever the fields show came with an earlier poll: none of it is shown as current.
        // The caption says why (showLinkAnswering).
        for (const auto& [label, what] : {std::pair{txtLayerNum, kLayerName}, std::pair{txtLayerTotal, kLayerTotalName},
                                          std::pair{txtPhase, kPhaseName}, std::pair{txtTime, kTimeName}})
            showReading(label, what, QString());
        for (int i = 0; i < 4; ++i) {
            for (QLineEdit* box : {txtOutRate[i], txtOutDev[i], txtOutThick[i], txtOutPower[i]}) setTextIfChanged(box, QString());
            // The next readings fill every row again.
            shownRows_[static_cast<size_t>(i)].fill(std::numeric_limits<double>::quiet_NaN());
        }
        return;
    }
    showPhase(PhaseName(Phase()));
}

void frmMain::showLinkAnswering(LinkAnswering now) {
    setWindowTitle(AppName + QStringLiteral(" - [") + Comm_AnsweringWords(now) + QStringLiteral("]"));
    polling_->linkAnsweringChanged();
}

// ---------------------------------------------------------------------------------------------
// Readings display

void frmMain::colourRows(const RunReadings& readings) {
    for (int i = 0; i < 4; ++i) {
        const QColor c = readings.OutPower[i] >= 0 ? kRowColours[static_cast<size_t>(i)] : kWhite;
        for (QWidget* w : {static_cast<QWidget*>(LblOutput[i]), static_cast<QWidget*>(txtOutRate[i]),
                           static_cast<QWidget*>(txtOutDev[i]), static_cast<QWidget*>(txtOutThick[i]),
                           static_cast<QWidget*>(txtOutPower[i])})
            setTextColour(w, c);
    }
}

void frmMain::UpdateReadings(const RunReadings& readings) {
    // 1. Elapsed time.
    const double t = std::nearbyint(readings.RunTime);
    showReading(txtTime, kTimeName, SecondsToHMS(t >= 0 && t < 2147483647.0 ? static_cast<int32_t>(t) : 0));

    // 2. The running process in the list (a number outside 1..99 keeps the last good one).
    if (IsProcessNum(readings.RunProcessNum)) lastRunProcess_ = readings.RunProcessNum;
    const int proc = lastRunProcess_;
    if (proc > 0 && !IsComboBoxDropped(cboProcess) && cboProcess->currentIndex() != proc - 1 &&
        proc - 1 < cboProcess->count())
        cboProcess->setCurrentIndex(proc - 1);

    // 3. and 4. Layer n of m; the rows are recoloured when the total changes.
    const int layers = proc > 0 ? ProcessList[static_cast<size_t>(proc)].Number_Layers : 0;
    if (layers < 1) {
        showReading(txtLayerNum, kLayerName, QStringLiteral("0"));
    } else {
        const QString n = QString::number(readings.RunLayerNum);
        if (txtLayerNum->text() != n) showReading(txtLayerNum, kLayerName, n);
    }
    const QString total = QString::number(layers);
    if (txtLayerTotal->text() != total) {
        showReading(txtLayerTotal, kLayerTotalName, total);
        colourRows(readings);
    }

    // 5. The readings and the manual-power sliders the operator is not holding. A row is
    // formatted again only when one of its readings changed, and a box is given only a text that
    // differs from the one it shows: a box given a text lays it out and repaints, same or not.
    QWidget* active = focusWidget();
    for (int i = 0; i < 4; ++i) {
        const std::array<double, 4> row = {readings.OutRate[i], readings.OutDev[i], readings.OutThick[i],
                                           readings.OutPower[i]};
        std::array<double, 4>& shown = shownRows_[static_cast<size_t>(i)];
        if (row != shown) {
            shown = row;
            const OutputRowTexts r = OutputRow(row[0], row[1], row[2], row[3]);
            setTextIfChanged(txtOutRate[i], r.rate);
            setTextIfChanged(txtOutDev[i], r.dev);
            setTextIfChanged(txtOutThick[i], r.thick);
            setTextIfChanged(txtOutPower[i], r.power);
        }
        QSlider* s = sldManPwr[static_cast<size_t>(i)];
        if (!s->isHidden() && s != active && !s->isSliderDown()) {
            const auto v = RoundToInt32(readings.OutPower[i]);
            if (v) s->setValue(std::clamp<int>(*v, s->minimum(), s->maximum()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Process list

void frmMain::LoadProcesses() {
    setEnabled(false);
    try {
        if (Comm_IsOnline()) {
            ProgressWindow& sp = Splash();
            sp.setCaption(QStringLiteral("Read Instrument"));
            sp.setLabel1(QStringLiteral("Reading KDX-740 Processes:"));
            sp.setLabel2(QString());
            sp.setValue(0);
            sp.show();
            fraOnLine->show();
            QCoreApplication::processEvents();
            fillingList_ = true;
            cboProcess->clear();
            fillingList_ = false;
            for (int n = 1; n <= NUM_PROCESSES; ++n) {
                const int16_t st = ReadProcess(static_cast<int16_t>(n), 1);
                const QString name = st == 0 ? ProcessList[static_cast<size_t>(n)].Name.str()
                                             : QStringLiteral("Process %1").arg(n);
                fillingList_ = true;
                cboProcess->addItem(QStringLiteral("%1. %2").arg(n).arg(name));
                // The list keeps no selection while it fills, as the operator left none.
                cboProcess->setCurrentIndex(-1);
                fillingList_ = false;
                sp.setValue(static_cast<int>(std::lround(n * 100.0 / NUM_PROCESSES)));
            }
            GetRunStatus();
            if (IsProcessNum(RunProcessNum())) lastRunProcess_ = RunProcessNum();
            if (lastRunProcess_ > 0 && lastRunProcess_ - 1 < cboProcess->count())
                cboProcess->setCurrentIndex(lastRunProcess_ - 1);
            sp.unload();
        } else {
            fraOnLine->hide();
        }
    } catch (...) {
        fillingList_ = false;
        Splash().unload();
        // The list keeps what was read so far; the fault is the program's, the user is told.
        ProcTrace trace(QStringLiteral("frmMain_LoadProcesses"));
        trace.HandleCurrentFault();
    }
    setEnabled(true);
}
