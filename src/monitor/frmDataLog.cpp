/*
 * Runs the window that edits the data log's settings in the shared DataLog object. A change is
 * stored as it is made, so closing the window has nothing left to save. The spinners hold the
 * numbers: a text typed into a box is checked when the box loses the focus and passed to its
 * spinner, whose valueChanged signal then updates both the box and the setting. The start and end
 * handlers move each other's spinners to keep the start from lying after the end; loading_ and
 * coupling_ hold back half-finished values while several spinners are being set.
 */
#include "monitor/frmDataLog.h"

#include "monitor/DataLog.h"
#include "platform/MsgBox.h"
#include "support/Dialogs.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"
#include "support/Shell.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

// ---- UpDown.

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    // Holding an arrow down sends clicked again and again, so the value runs on by one step for
    // each repeat.
    up_->setAutoRepeat(true);
    up_->setFixedSize(16, 11);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setAutoRepeat(true);
    down_->setFixedSize(16, 11);
    // The arrows take no focus, so a click on one leaves the cursor in the text box and triggers
    // no check of its text. The step starts from the value held here, not from digits still being
    // typed.
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    box->addWidget(up_);
    box->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(down_, &QToolButton::clicked, this, &UpDown::stepDown);
    setFocusPolicy(Qt::NoFocus);
}

// The arrows carry no text of their own, so a screen reader needs these names: "Start Minutes"
// becomes "Start Minutes Up" and "Start Minutes Down".
void UpDown::setFieldName(const QString& field) {
    up_->setAccessibleName(field + QStringLiteral(" Up"));
    down_->setAccessibleName(field + QStringLiteral(" Down"));
}

// The limits apply to steps alone. A value already held is not moved into the new range.
void UpDown::setRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = maximum;
}

// The value is taken as it is, even outside the range, so a stored setting is shown unaltered. An
// equal value emits nothing, and whoever relies on the signal must allow for that. The new value
// is stored before the signal goes out because the handlers read it back through value().
void UpDown::setValue(int v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged(v);
}

void UpDown::stepUp() { stepBy(step_); }
void UpDown::stepDown() { stepBy(-step_); }

// The sum is formed in a wider type so that it cannot overflow an int before it is clamped. With a
// range of 0 to 500, a step up from 500 gives 501, is clamped to 500 and emits nothing; a held 546
// goes to 500 with a step in either direction.
void UpDown::stepBy(int delta) {
    const long long v = static_cast<long long>(value_) + delta;
    setValue(static_cast<int>(std::clamp<long long>(v, min_, max_)));
}

// ---- frmDataLog.

namespace {

// The box starts with "0" because a spinner that is loaded with the value it already has sends no
// signal to fill the text. The spoken name is set apart from the caption, as one caption stands
// over both minutes and seconds.
QLineEdit* numberBox(QWidget* parent, const char* name, const QString& spoken, const QString& tip) {
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(spoken);
    box->setAlignment(Qt::AlignRight);
    box->setToolTip(tip);
    box->setFixedWidth(44);
    return box;
}

UpDown* spinner(QWidget* parent, const char* name, const QString& spoken, const QString& tip, int low, int high) {
    auto* s = new UpDown(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setFieldName(spoken);
    s->setToolTip(tip);
    s->setRange(low, high);
    s->setSingleStep(1);
    return s;
}

// A box and its spinner side by side. They stay the window's own children, beside the caption
// over them: a screen reader finds a box's label among the box's siblings only.
QHBoxLayout* pair(QLineEdit* box, UpDown* spin) {
    // The layout is made without a parent; the window's grid takes ownership of it in addLayout.
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    h->addWidget(box);
    h->addWidget(spin);
    return h;
}

QLabel* colon(QWidget* parent, const char* name) {
    auto* l = new QLabel(QStringLiteral(":"), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(18);
    l->setFont(f);
    return l;
}

}  // namespace

frmDataLog::frmDataLog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmDataLog"));
    setWindowTitle(QStringLiteral("Data Logging"));
    // Customizing the frame with the title hint alone asks for no close button or system menu. The
    // window is left by OK or by Escape, which both end in cmdForm_Click.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Closing destroys the window, so nothing may keep a plain pointer to it. ShowDataLogWindow
    // holds a guarded one for this reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", kHelpContextID);

    fraLog = new QGroupBox(QStringLiteral("Log File"), this);
    fraLog->setObjectName(QStringLiteral("fraLog"));
    const QString optText[3] = {QStringLiteral("None"), QStringLiteral("Overwrite"), QStringLiteral("Append")};
    const QString optTip[3] = {QStringLiteral("Do not log data."),
                               QStringLiteral("Overwrite the log file at start of each run."),
                               QStringLiteral("Append each run to the log file.")};
    auto* logLayout = new QGridLayout(fraLog);
    // The position of a button is the value stored in DataLog.LogType: 0 for None, 1 for
    // Overwrite, 2 for Append. Reordering the texts would change the meaning of saved settings.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(optText[i], fraLog);
        b->setObjectName(QStringLiteral("optLog") + QString::number(i));
        b->setToolTip(optTip[i]);
        b->setAccessibleName(optText[i]);
        optLog[static_cast<size_t>(i)] = b;
        logLayout->addWidget(b, i, 0);
        // The clicked signal is not sent by setChecked, so checking the stored mode in Form_Load
        // does not write the setting back.
        connect(b, &QRadioButton::clicked, this, [this, i] { optLog_Click(i); });
    }
    cmdNew = new QPushButton(QStringLiteral("&New"), fraLog);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdNew->setToolTip(QStringLiteral("Open a new log file."));
    cmdNew->setAccessibleName(QStringLiteral("New"));
    // Buttons in a dialog answer the Enter key by default. It is turned off for New, View and OK,
    // so Enter in a number box neither opens something nor closes the window.
    cmdNew->setAutoDefault(false);
    cmdView = new QPushButton(QStringLiteral("&View"), fraLog);
    cmdView->setObjectName(QStringLiteral("cmdView"));
    cmdView->setToolTip(QStringLiteral("View the log file."));
    cmdView->setAccessibleName(QStringLiteral("View"));
    cmdView->setAutoDefault(false);
    logLayout->addWidget(cmdNew, 0, 1);
    logLayout->addWidget(cmdView, 1, 1);
    connect(cmdNew, &QPushButton::clicked, this, &frmDataLog::cmdNew_Click);
    connect(cmdView, &QPushButton::clicked, this, &frmDataLog::cmdView_Click);

    lblDatStart = new QLabel(QStringLiteral("Start Time"), this);
    lblDatStart->setObjectName(QStringLiteral("lblDatStart"));
    txtStartMin = numberBox(this, "txtStartMin", QStringLiteral("Start Minutes"), QStringLiteral("Start minutes."));
    spnStartMin = spinner(this, "spnStartMin", QStringLiteral("Start Minutes"), QStringLiteral("Start minutes."), 0, 500);
    lblColon[0] = colon(this, "lblColon0");
    txtStartSec = numberBox(this, "txtStartSec", QStringLiteral("Start Seconds"), QStringLiteral("Start seconds."));
    // The arrows reach 60 seconds. A start of 1 minute and 60 seconds is stored as 120 and appears
    // as 2 and 0 when the window is next opened.
    spnStartSec = spinner(this, "spnStartSec", QStringLiteral("Start Seconds"), QStringLiteral("Start seconds."), 0, 60);
    lblEnd = new QLabel(QStringLiteral("End Time"), this);
    lblEnd->setObjectName(QStringLiteral("lblEnd"));
    txtEndMin = numberBox(this, "txtEndMin", QStringLiteral("End Minutes"), QStringLiteral("End minutes."));
    spnEndMin = spinner(this, "spnEndMin", QStringLiteral("End Minutes"), QStringLiteral("End minutes."), 0, 500);
    lblColon[1] = colon(this, "lblColon1");
    txtEndSec = numberBox(this, "txtEndSec", QStringLiteral("End Seconds"), QStringLiteral("End seconds."));
    spnEndSec = spinner(this, "spnEndSec", QStringLiteral("End Seconds"), QStringLiteral("End seconds."), 0, 60);
    Label1 = new QLabel(QStringLiteral("Log Interval"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    const QString intervalTip = QStringLiteral("Time between log entries in seconds, 0 for every reading.");
    txtInterval = numberBox(this, "txtInterval", QStringLiteral("Log Interval Seconds"), intervalTip);
    spnInterval = spinner(this, "spnInterval", QStringLiteral("Log Interval Seconds"), intervalTip, 0, 60);
    cmdForm = new QPushButton(QStringLiteral("&OK"), this);
    cmdForm->setObjectName(QStringLiteral("cmdForm"));
    cmdForm->setAccessibleName(QStringLiteral("OK"));
    QFont bold = cmdForm->font();
    bold.setBold(true);
    cmdForm->setFont(bold);
    cmdForm->setAutoDefault(false);
    connect(cmdForm, &QPushButton::clicked, this, &frmDataLog::cmdForm_Click);

    auto* grid = new QGridLayout(this);
    grid->addWidget(fraLog, 0, 0, 1, 4);
    grid->addWidget(lblDatStart, 1, 0, 1, 3, Qt::AlignLeft);
    grid->addLayout(pair(txtStartMin, spnStartMin), 2, 0);
    grid->addWidget(lblColon[0], 2, 1);
    grid->addLayout(pair(txtStartSec, spnStartSec), 2, 2);
    grid->addWidget(lblEnd, 3, 0, 1, 3, Qt::AlignLeft);
    grid->addLayout(pair(txtEndMin, spnEndMin), 4, 0);
    grid->addWidget(lblColon[1], 4, 1);
    grid->addLayout(pair(txtEndSec, spnEndSec), 4, 2);
    grid->addWidget(Label1, 1, 3, Qt::AlignLeft);
    grid->addLayout(pair(txtInterval, spnInterval), 2, 3);
    grid->addWidget(cmdForm, 4, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // A caption over two boxes names the first, the minutes; each box has its own name.
    lblDatStart->setBuddy(txtStartMin);
    lblEnd->setBuddy(txtEndMin);
    Label1->setBuddy(txtInterval);

    // Each text box shows its spinner's value.
    const std::pair<UpDown*, QLineEdit*> attached[] = {{spnStartMin, txtStartMin}, {spnStartSec, txtStartSec},
                                                       {spnEndMin, txtEndMin},     {spnEndSec, txtEndSec},
                                                       {spnInterval, txtInterval}};
    // The lambda keeps its own copy of the box pointer, since the loop's names are gone when the
    // signal comes. The event filter is what brings the boxes' loss of focus to this window.
    for (const auto& [spin, box] : attached) {
        connect(spin, &UpDown::valueChanged, box, [target = box](int v) { target->setText(QString::number(v)); });
        box->installEventFilter(this);
    }
    // Minutes and seconds share one handler because they form a single setting in seconds; a
    // change of either needs both to be read.
    connect(spnStartMin, &UpDown::valueChanged, this, &frmDataLog::startChanged);
    connect(spnStartSec, &UpDown::valueChanged, this, &frmDataLog::startChanged);
    connect(spnEndMin, &UpDown::valueChanged, this, &frmDataLog::endChanged);
    connect(spnEndSec, &UpDown::valueChanged, this, &frmDataLog::endChanged);
    // The interval has no partner to be kept in step with, so it is stored directly. While
    // loading, this merely writes back the value just read.
    connect(spnInterval, &UpDown::valueChanged, this, [](int v) { DataLog.LogInterval = static_cast<int16_t>(v); });

    // Loading comes after the connections, because the text boxes get their numbers through the
    // spinners' signals.
    Form_Load();
}

void frmDataLog::Form_Load() {
    // While this is set, the handlers do not store the time. Otherwise a stored end of 150 would
    // be lost: setting the seconds to 30 first would store an end without its minutes, and the
    // next line would divide that. The ordering of start and end is still enforced, so a stored
    // start later than the end is evened out during loading.
    loading_ = true;
    setProperty("HelpContextID", kHelpContextID);
    // A mode outside 0..2 (only by editing the settings file) checks no button.
    if (DataLog.LogType >= 0 && DataLog.LogType <= 2) optLog[static_cast<size_t>(DataLog.LogType)]->setChecked(true);
    spnEndSec->setValue(DataLog.LogEnd % 60);
    spnEndMin->setValue(DataLog.LogEnd / 60);
    spnStartSec->setValue(DataLog.LogStart % 60);
    spnStartMin->setValue(DataLog.LogStart / 60);
    spnInterval->setValue(DataLog.LogInterval);
    setWindowTitle(QStringLiteral("Data Log - [ ") + GetNamePart(DataLog.LogFile) + QStringLiteral(" ]"));
    // The first field: the log mode, at the button of the mode in use.
    const bool known = DataLog.LogType >= 0 && DataLog.LogType <= 2;
    // An unknown mode puts the focus on None but leaves it unchecked, and the setting keeps its
    // value until a button is clicked.
    optLog[known ? static_cast<size_t>(DataLog.LogType) : 0]->setFocus(Qt::OtherFocusReason);
    loading_ = false;
}

namespace {
// Minutes and seconds as a setting. A spinner holding a stored value beyond its range (up to 546
// minutes) can pass the 16 bits of the setting by a step of the other spinner: the setting then
// stops at the largest time it can hold instead of turning negative.
int16_t secondsOf(const UpDown* minutes, const UpDown* seconds) {
    // The normal ranges give at most 500 * 60 + 60 = 30060, which fits. With 546 minutes, 7
    // seconds make 32767, the last value that fits, and 8 seconds are held at that same value.
    const long long total = static_cast<long long>(minutes->value()) * 60 + seconds->value();
    return static_cast<int16_t>(std::clamp<long long>(total, INT16_MIN, INT16_MAX));
}
}  // namespace

void frmDataLog::startChanged() {
    // The call comes from endChanged, which has already stored both times; reading the spinners
    // now would catch new minutes with old seconds.
    if (coupling_) return;
    if (!loading_) DataLog.LogStart = secondsOf(spnStartMin, spnStartSec);
    // A start that reaches or passes the end takes the end along. With an end of 1:45, raising the
    // start from 1:30 to 2:30 stores 150 for both.
    if (DataLog.LogStart >= DataLog.LogEnd) {
        DataLog.LogEnd = DataLog.LogStart;
        // Without the flag, setting the end's minutes to 2 would call endChanged with the old 45
        // seconds still in place and store 165 instead of 150. The flag silences the two handlers
        // only; the text boxes still follow their spinners.
        coupling_ = true;
        spnEndMin->setValue(DataLog.LogEnd / 60);
        spnEndSec->setValue(DataLog.LogEnd % 60);
        coupling_ = false;
    }
}

// The mirror of startChanged: here the end leads and the start gives way. Lowering the end from
// 2:00 to 1:00 with a start of 1:30 stores 60 for both.
void frmDataLog::endChanged() {
    if (coupling_) return;
    if (!loading_) DataLog.LogEnd = secondsOf(spnEndMin, spnEndSec);
    if (DataLog.LogStart >= DataLog.LogEnd) {
        DataLog.LogStart = DataLog.LogEnd;
        coupling_ = true;
        spnStartMin->setValue(DataLog.LogStart / 60);
        spnStartSec->setValue(DataLog.LogStart % 60);
        coupling_ = false;
    }
}

void frmDataLog::optLog_Click(int index) {
    // Checking the button keeps the window and the setting together when the call does not come
    // from a click, and it cannot call this method again.
    if (index >= 0 && index <= 2) optLog[static_cast<size_t>(index)]->setChecked(true);
    DataLog.LogType = static_cast<int16_t>(index);
}

void frmDataLog::lostFocus(QLineEdit* box, UpDown* spin, int low, int high, const QString& message) {
    const double v = LeadingNumber(box->text());
    // Seconds are refused from 60 on, but 59.6 passes and rounds to 60 (the spinner's top).
    const bool bad = v < low || (high == 59 ? v >= 60 : v > high);
    if (bad) {
        MsgBox(message);
    } else {
        // In the usual rounding mode halves go to the even number, so 2.5 becomes 2 and 3.5
        // becomes 4. Storing the setting is left to the spinner's signal.
        spin->setValue(static_cast<int>(std::nearbyint(v)));
    }
    // The text is rewritten in both cases. A refused entry returns to the last value held, and
    // "12.2" over a spinner already at 12 becomes "12", which no signal would do.
    box->setText(QString::number(spin->value()));
}

void frmDataLog::txtStartMin_LostFocus() {
    lostFocus(txtStartMin, spnStartMin, 0, 500, QStringLiteral("Valid values are 0 to 500 minutes."));
}
void frmDataLog::txtStartSec_LostFocus() {
    // The 59 also tells lostFocus that this is a seconds box, which selects the limit below 60;
    // another number here would be compared as a plain maximum.
    lostFocus(txtStartSec, spnStartSec, 0, 59, QStringLiteral("Valid values are 0 to 59 seconds."));
}
void frmDataLog::txtEndMin_LostFocus() {
    lostFocus(txtEndMin, spnEndMin, 0, 500, QStringLiteral("Valid values are 0 to 500 minutes."));
}
void frmDataLog::txtEndSec_LostFocus() {
    lostFocus(txtEndSec, spnEndSec, 0, 59, QStringLiteral("Valid values are 0 to 59 seconds."));
}
void frmDataLog::txtInterval_LostFocus() {
    lostFocus(txtInterval, spnInterval, 0, 60, QStringLiteral("Valid values are 0 to 60 seconds."));
}

bool frmDataLog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a box for another control of the window checks it; switching to another window
    // (or the message box the check itself shows) does not.
    const auto reason = event->type() == QEvent::FocusOut ? static_cast<QFocusEvent*>(event)->reason()
                                                          : Qt::OtherFocusReason;
    if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        // The filter runs before the box handles the event, so a typed value is settled before the
        // control that takes the focus can be used.
        if (watched == txtStartMin) txtStartMin_LostFocus();
        else if (watched == txtStartSec) txtStartSec_LostFocus();
        else if (watched == txtEndMin) txtEndMin_LostFocus();
        else if (watched == txtEndSec) txtEndSec_LostFocus();
        else if (watched == txtInterval) txtInterval_LostFocus();
    }
    // The event is passed on whether or not a check ran, so the box still does its own work on
    // losing the focus.
    return QDialog::eventFilter(watched, event);
}

void frmDataLog::cmdNew_Click() {
    cFileDialog dlg;
    dlg.setDialogTitle(QStringLiteral("New Log File"));
    dlg.setDefaultExt(QStringLiteral("txt"));
    dlg.setFilter(QStringLiteral("Data Files (*.txt)|*.txt"));
    dlg.setFilterIndex(1);
    dlg.setFlags(cFileDialog::ofnOverwritePrompt | cFileDialog::ofnHideReadOnly);
    dlg.sethWndParent(this);
    QString name = DataLog.LogFile;
    // A bare name such as "run7" is offered as "run7.txt"; an empty name or one with a dot is
    // offered unchanged.
    if (!name.isEmpty() && !name.contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
    dlg.setFileName(name);
    // Without a true result the old name stays. Choosing a name only changes the setting and
    // title; no log is written here.
    if (dlg.Show(true)) {
        DataLog.LogFile = dlg.FileName();
        setWindowTitle(QStringLiteral("Data Log - [") + GetNamePart(DataLog.LogFile) + QStringLiteral("]"));
    }
}

// An empty result means that the log can be viewed. The name and mode come in as arguments, so the
// answer does not depend on an open window.
QString LogViewProblemText(const QString& logFile, int logType) {
    const QString expanded = ExpandEnvironmentStrings(logFile);
    if (expanded.trimmed().isEmpty()) return QStringLiteral("No log file is named.\n\nChoose a log file with New.");
    const QFileInfo fi(expanded);
    // The absolute path is shown so that a relative name reveals which folder it was looked for
    // in.
    const QString shown = QStringLiteral("\"") + QDir::toNativeSeparators(fi.absoluteFilePath()) + QStringLiteral("\"");
    if (!fi.exists()) {
        // Only these two modes write a log at the next run. Any other value, an unknown one
        // included, gets the advice to choose a mode first.
        if (logType == 1 || logType == 2)
            return QStringLiteral("The data log ") + shown +
                   QStringLiteral(" does not exist yet: it is written when the next run starts.\n\nView it once a "
                                  "run has started, or choose another log file with New.");
        return QStringLiteral("The data log ") + shown +
               QStringLiteral(" does not exist yet, and nothing is logged while None is chosen.\n\nChoose Overwrite "
                              "or Append: the next run writes the file.");
    }
    // A folder would fail the regular file test below as well; asking first gives it its own
    // message.
    if (fi.isDir())
        return QStringLiteral("The data log ") + shown +
               QStringLiteral(" cannot be viewed: it is a folder.\n\nChoose a log file with New.");
    if (!fi.isFile())
        return QStringLiteral("The data log ") + shown +
               QStringLiteral(" cannot be viewed: it is not a regular file.\n\nChoose another log file with New.");
    return QString();
}

void frmDataLog::cmdView_Click() {
    // A log that is not there yet (or is no file) is said so, with what makes it; the launcher
    // hands an existing file to the desktop's handler as a file URL: no shell ever reads the
    // name. Its result is not examined.
    const QString problem = LogViewProblemText(DataLog.LogFile, DataLog.LogType);
    if (!problem.isEmpty()) {
        MsgBox(problem, vbOKOnly);
        return;
    }
    try {
        cShellExecute shell;
        shell.LaunchDocument(this, DataLog.LogFile, QString(), 10);
    } catch (...) {
        // A fault of the launch is passed over; the desktop's viewer reports its own failures.
    }
}

void frmDataLog::cmdForm_Click() { done(QDialog::Accepted); }

// Escape arrives here and is treated like OK, as there are no earlier values to go back to.
void frmDataLog::reject() { cmdForm_Click(); }

frmDataLog* ShowDataLogWindow(QWidget* owner) {
    // The guarded pointer turns null once the closed window is destroyed, so the next call builds
    // a new one that reads the settings afresh. While a window exists it is brought to the front
    // as it stands, and the owner passed in is not used.
    static QPointer<frmDataLog> window;
    if (!window) window = new frmDataLog(owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window.data();
}
