#include "editors/setup/frmIO.h"

#include "editors/grid/GridRules.h"
#include "editors/grid/ParamGrid.h"
#include "editors/setup/AnsweringNote.h"
#include "editors/setup/EditRows.h"
#include "editors/setup/IoPairs.h"
#include "editors/setup/SetupSteps.h"
#include "link/CmdIO.h"
#include "link/Comm.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/TextHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kOn(0, 255, 0);
const QColor kOff(255, 0, 0);
const QColor kBlack(0, 0, 0);
// A point whose state the last query did not bring: neither on nor off.
const QColor kUnknown(128, 128, 128);

const QStringList kOwners = {QStringLiteral("Unused"), QStringLiteral("Logic"), QStringLiteral("Comm"),
                             QStringLiteral("Sensor"), QStringLiteral("Source")};

QStringList pinItems() {
    QStringList items;
    for (int p = 0; p <= 16; ++p) items << QString::number(p);
    return items;
}

// The editor rows of the inputs' and relays' members: column header and tool tip.
template <class T>
const EditRow& inputRow(T InputRecord::*member) {
    return InputColumns().rowOf(member)->edit;
}
template <class T>
const EditRow& relayRow(T RelayRecord::*member) {
    return RelayColumns().rowOf(member)->edit;
}

// A number in the pulse-width format: one decimal, no digit before the point below 1
// (0.5 shows as ".5", one second as "1.0").
QString widthText(double seconds) {
    QString s = QLocale::c().toString(seconds, 'f', 1);
    if (s.startsWith(QLatin1String("-")) && QLocale::c().toDouble(s) == 0) s.remove(0, 1);
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

QStringList widthItems() {
    QStringList items;
    for (int p = 0; p <= 25; ++p) items << widthText(p / 10.0 + 0.5);
    return items;
}

// A point's name as the command set sends it (a zero byte of an unfilled record as a blank).
QString sentName(const InputRecord& r) { return InputWireName(r); }
QString sentName(const RelayRecord& r) { return RelayWireName(r); }

// A name as its cell shows it: without the blanks around it, each blank inside as "_". Only
// blanks are trimmed, as the reads trim them: a no-break space is part of the name.
QString shownName(const QString& sent) {
    return ReplaceChars(TrimBlanks(sent), QStringLiteral(" "), QStringLiteral("_"));
}

// The name cell: the typed text without leading and trailing blanks, blanks inside as "_", cut
// to 16 characters. The name mode records that the user renamed the point: it becomes 1 only
// when this commit changed this record's name.
template <class Rec>
CellRule nameRule(std::function<Rec&()> rec, const QString& tip) {
    CellRule r;
    r.kind = CellKind::Custom;
    r.edit = EditKind::Text;
    r.toolTip = tip;
    r.show = [rec] { return shownName(sentName(rec())); };
    r.custom = [rec](const QString& text, int) {
        const QString before = TrimBlanks(sentName(rec()));
        rec().Name = ReplaceChars(TrimBlanks(text), QStringLiteral(" "), QStringLiteral("_"));
        const QString stored = TrimBlanks(rec().Name.str());
        if (stored != before) rec().NameMode = 1;
        CommitResult res;
        res.stored = true;
        res.cellText = stored;
        return res;
    };
    return r;
}

// A list whose items stand for two states, off and on: 0 shows the first item and any other
// value the second, as the instrument takes any value but 0 for on (an input's Level, a relay's
// Type). The member keeps what it holds until the user picks the other state: picking the state
// it shows stores nothing new, so a 5 from the instrument or a file stays 5.
CellRule twoStateRule(MemberAccess member, const QStringList& items, const QString& tip) {
    CellRule r = ListRule(member, items, tip);
    r.positionOf = [](double stored) { return stored != 0 ? 1 : 0; };
    r.valueOf = [member](int position, const QString&) {
        const double stored = member.get();
        return (stored != 0) == (position == 1) ? stored : static_cast<double>(position);
    };
    return r;
}

// The owner the instrument assigned: shown, never edited; a code outside the list shows as its
// number.
CellRule ownerRule(std::function<int32_t&()> owner) {
    CellRule r;
    r.kind = CellKind::Custom;
    r.edit = EditKind::None;
    r.noToolTip = true;
    r.show = [owner] {
        const int32_t v = owner();
        return v >= 0 && v < kOwners.size() ? kOwners.at(v) : QString::number(v);
    };
    r.custom = [](const QString&, int) { return CommitResult{}; };
    return r;
}


}  // namespace

frmIO::frmIO(QWidget* owner) : EditorDialog(owner, QStringLiteral("frmIO"), QStringLiteral("Digital I/O Setup")) {
    buildControls();
    FollowLinkAnswering(*this);
}

frmIO::~frmIO() {
    if (tmrMonitor) tmrMonitor->stop();
}

void frmIO::buildControls() {
    auto* root = new QHBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto named = [](QWidget* w, const char* name, const QString& text, const QString& tip) {
        w->setObjectName(QString::fromLatin1(name));
        w->setAccessibleName(text);
        w->setToolTip(tip);
    };
    optIO[0] = new QRadioButton(QStringLiteral("Show Relays"), this);
    named(optIO[0], "optIO0", QStringLiteral("Show Relays"), QStringLiteral("Show relay definitions."));
    optIO[1] = new QRadioButton(QStringLiteral("Show Inputs"), this);
    named(optIO[1], "optIO1", QStringLiteral("Show Inputs"), QStringLiteral("Show input definitions."));
    optIO[0]->setChecked(true);
    chkMonitor = new QCheckBox(QStringLiteral("View Status"), this);
    named(chkMonitor, "chkMonitor", QStringLiteral("View Status"),
          QStringLiteral("Show on/off state (green/red) and Used By."));
    chkMonitor->setEnabled(false);
    top->addWidget(optIO[0]);
    top->addWidget(optIO[1]);
    top->addWidget(chkMonitor);
    top->addStretch(1);
    left->addLayout(top);

    grdRelays = new ParamGrid(this, QStringLiteral("Relay"));
    grdRelays->setObjectName(QStringLiteral("grdRelays"));
    grdInputs = new ParamGrid(this, QStringLiteral("Input"));
    grdInputs->setObjectName(QStringLiteral("grdInputs"));
    // Both grids lie at the same place; one is shown at a time.
    gridStack_ = new QStackedWidget(this);
    gridStack_->addWidget(grdRelays);
    gridStack_->addWidget(grdInputs);
    left->addWidget(gridStack_);
    root->addLayout(left);

    auto* right = new QVBoxLayout;
    auto button = [&](const char* name, const QString& text, const QString& tip, bool bold) {
        QPushButton* b = makeButton(QLatin1String(name), text, tip, bold);
        right->addWidget(b);
        return b;
    };
    cmdOK = button("cmdOK", QStringLiteral("&OK"), QStringLiteral("Close form and save changes to memory."), true);
    cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Close form and abandon changes."), true);
    right->addSpacing(fontMetrics().height());
    cmdDnLoad = button("cmdDnLoad", QStringLiteral("DnLoad ->"), QStringLiteral("Write Digital I/O setup to KDX-700."), false);
    cmdUpLoad = button("cmdUpLoad", QStringLiteral("<- UpLoad"), QStringLiteral("Read Digital I/O setup from KDX-700."), false);
    cmdDnLoad->setEnabled(false);
    cmdUpLoad->setEnabled(false);
    right->addStretch(1);
    root->addLayout(right);

    tmrMonitor = new QTimer(this);
    tmrMonitor->setObjectName(QStringLiteral("tmrMonitor"));
    tmrMonitor->setInterval(100);

    connect(optIO[0], &QRadioButton::toggled, this, [this](bool on) {
        if (on) optIO_Click(0);
    });
    connect(optIO[1], &QRadioButton::toggled, this, [this](bool on) {
        if (on) optIO_Click(1);
    });
    connect(chkMonitor, &QCheckBox::toggled, this, &frmIO::chkMonitor_Click);
    connect(tmrMonitor, &QTimer::timeout, this, &frmIO::tmrMonitor_Timer);
    connect(cmdOK, &QPushButton::clicked, this, &frmIO::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmIO::cmdCancel_Click);
    connect(cmdDnLoad, &QPushButton::clicked, this, &frmIO::cmdDnLoad_Click);
    connect(cmdUpLoad, &QPushButton::clicked, this, &frmIO::cmdUpLoad_Click);

    for (ParamGrid* g : {grdInputs, grdRelays}) {
        const bool inputs = g == grdInputs;
        // Every commit marks the window changed, whatever the column and whether or not anything
        // changed.
        connect(g, &ParamGrid::commitEnded, this, [this](int, int) { DataChanged = true; });
        connect(g, &ParamGrid::committed, this, [this, inputs](int row, int column) {
            if (!inputs && column == RePulse) setTimeCell(row);
        });
    }
}

void frmIO::Form_Load() {
    setProperty("HelpContextID", kHelpContextID);
    GetGlobalData();
    DataChanged = false;
    online_ = Comm_IsOnline();
    chkMonitor->setEnabled(online_);
    updateTransferButtons();
    InitGridInputs();
    LoadGridInputs();
    InitGridRelays();
    LoadGridRelays();
    // Of the lists only the level list opens on the stored value; the others open with nothing
    // selected. The item numbers and the owner column show no tool tip.
    for (ParamGrid* g : {grdInputs, grdRelays}) {
        g->setCaptionToolTips(false);
        for (int row = 0; row < g->dataRows(); ++row)
            for (int column = 0; column < g->dataColumns(); ++column)
                if (g->rule(row, column).kind == CellKind::List && !(g == grdInputs && column == InLevel))
                    g->rule(row, column).listOpensOnValue = false;
    }
    fitGridWidths();
}

void frmIO::GetGlobalData() {
    Working.inputs = InputList;
    Working.relays = RelayList;
}

void frmIO::PutGlobalData() {
    InputList = Working.inputs;
    RelayList = Working.relays;
}

// ---------------------------------------------------------------------------------------------
// Grids

void frmIO::InitGridInputs() {
    Traced(QStringLiteral("frmIO_InitGridInputs"), [&](int32_t& line) {
        line = 1;
        ParamGrid& g = *grdInputs;
        g.setGridSize(NUM_INPUTS, 4);
        g.setColumnPercents({15, 30, 15, 15, 25});
        line = 2;
        g.setCorner(QStringLiteral("Input"));
        g.setHeader(InName, RowCaption(inputRow(&InputRecord::Name)));
        g.setHeader(InLevel, RowCaption(inputRow(&InputRecord::Level)));
        g.setHeader(InPin, RowCaption(inputRow(&InputRecord::Pin)));
        g.setHeader(InUsedBy, RowCaption(inputRow(&InputRecord::UsedBy)));
        line = 3;
        for (int row = 0; row < NUM_INPUTS; ++row) {
            const size_t n = static_cast<size_t>(row + 1);
            std::function<InputRecord&()> rec = [this, n]() -> InputRecord& { return Working.inputs[n]; };
            g.setCaption(row, QString::number(row + 1));
            g.setRule(row, InName,
                      nameRule(rec, RowText(inputRow(&InputRecord::Name).tip)));
            g.setRule(row, InLevel,
                      twoStateRule(Member(rec, &InputRecord::Level), {QStringLiteral("Low"), QStringLiteral("High")},
                                   RowText(inputRow(&InputRecord::Level).tip)));
            g.setRule(row, InPin, RowListRule(Member(rec, &InputRecord::Pin), inputRow(&InputRecord::Pin), pinItems()));
            g.setRule(row, InUsedBy, ownerRule([rec]() -> int32_t& { return rec().UsedBy; }));
        }
        line = 4;
        g.fitHeight();
    });
}

void frmIO::InitGridRelays() {
    Traced(QStringLiteral("frmIO_InitGridRelays"), [&](int32_t& line) {
        line = 1;
        ParamGrid& g = *grdRelays;
        g.setGridSize(NUM_RELAYS, 6);
        g.setColumnPercents({11, 30, 10, 13, 10, 10, 16});
        line = 2;
        g.setCorner(QStringLiteral("Relay"));
        g.setHeader(ReName, RowCaption(relayRow(&RelayRecord::Name)));
        g.setHeader(ReType, RowCaption(relayRow(&RelayRecord::Type)));
        g.setHeader(RePulse, RowCaption(relayRow(&RelayRecord::Pulses)));
        g.setHeader(ReTime, RowCaption(relayRow(&RelayRecord::Width)));
        g.setHeader(RePin, RowCaption(relayRow(&RelayRecord::Pin)));
        g.setHeader(ReUsedBy, RowCaption(relayRow(&RelayRecord::UsedBy)));
        line = 3;
        const QStringList widths = widthItems();
        for (int row = 0; row < NUM_RELAYS; ++row) {
            const size_t n = static_cast<size_t>(row + 1);
            std::function<RelayRecord&()> rec = [this, n]() -> RelayRecord& { return Working.relays[n]; };
            g.setCaption(row, QString::number(row + 1));
            g.setRule(row, ReName,
                      nameRule(rec, RowText(relayRow(&RelayRecord::Name).tip)));
            g.setRule(row, ReType,
                      twoStateRule(Member(rec, &RelayRecord::Type), {QStringLiteral("NO"), QStringLiteral("NC")},
                                   RowText(relayRow(&RelayRecord::Type).tip)));
            // 0, 1 and 2 show their items, any other count as its number.
            g.setRule(row, RePulse,
                      RowListRule(Member(rec, &RelayRecord::Pulses), relayRow(&RelayRecord::Pulses),
                                  {QStringLiteral("None"), QStringLiteral("One"), QStringLiteral("Two")}));
            // The pulse width: picked from the list, shown in the pulse-width format whatever
            // value the instrument holds.
            CellRule time;
            time.kind = CellKind::Custom;
            time.edit = EditKind::List;
            time.toolTip = RowText(relayRow(&RelayRecord::Width).tip);
            time.items = widths;
            time.show = [rec] { return widthText(rec().Width); };
            time.custom = [rec, widths](const QString&, int position) {
                CommitResult res;
                if (position < 0 || position >= widths.size()) return res;
                rec().Width = position / 10.0 + 0.5;
                res.stored = true;
                res.cellText = widths.at(position);
                return res;
            };
            g.setRule(row, ReTime, time);
            g.setRule(row, RePin, RowListRule(Member(rec, &RelayRecord::Pin), relayRow(&RelayRecord::Pin), pinItems()));
            g.setRule(row, ReUsedBy, ownerRule([rec]() -> int32_t& { return rec().UsedBy; }));
        }
        line = 4;
        g.fitHeight();
    });
}

void frmIO::LoadGridInputs() {
    Traced(QStringLiteral("frmIO_LoadGridInputs"), [&](int32_t& line) {
        line = 1;
        for (int n = 1; n <= NUM_INPUTS; ++n) {
            // Leading blanks go; a name never loaded (zero bytes) is blanks.
            InputRecord& r = Working.inputs[static_cast<size_t>(n)];
            r.Name = TrimBlanks(sentName(r));
        }
        line = 2;
        grdInputs->load();
    });
}

void frmIO::LoadGridRelays() {
    Traced(QStringLiteral("frmIO_LoadGridRelays"), [&](int32_t& line) {
        line = 1;
        for (int n = 1; n <= NUM_RELAYS; ++n) {
            RelayRecord& r = Working.relays[static_cast<size_t>(n)];
            r.Name = TrimBlanks(sentName(r));
            setTimeCell(n - 1);
        }
        line = 2;
        grdRelays->load();
    });
}

void frmIO::setTimeCell(int row) {
    // A latched relay (no pulses) keeps its width but its Time cell is blank white, cannot be
    // opened and is read as not used.
    const bool pulsed = Working.relays[static_cast<size_t>(row + 1)].Pulses != 0;
    grdRelays->setCellApplies(row, ReTime, pulsed);
}

void frmIO::fitGridWidths() {
    // Wide enough for a full 16-character name and the widest text of every column.
    const QFontMetrics fm = grdRelays->fontMetrics();
    const int pad = fm.horizontalAdvance(QLatin1Char('M')) + 8;
    auto widest = [&](const QStringList& texts) {
        int w = 0;
        for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
        return w + pad;
    };
    const int name = fm.horizontalAdvance(QStringLiteral("Relay_name_16_ch")) + pad;
    const QStringList owners = kOwners + QStringList{grdRelays->header(ReUsedBy), grdInputs->header(InUsedBy)};
    struct Need {
        int width;
        int percent;
    };
    const Need relays[] = {{widest({QStringLiteral("Relay"), QStringLiteral("16")}), 11},
                           {name, 30},
                           {widest({grdRelays->header(ReType), QStringLiteral("NC"), QStringLiteral("NO")}), 10},
                           {widest({grdRelays->header(RePulse), QStringLiteral("None"), QStringLiteral("Two")}), 13},
                           {widest({grdRelays->header(ReTime), QStringLiteral("3.0")}), 10},
                           {widest({grdRelays->header(RePin), QStringLiteral("16")}), 10},
                           {widest(owners), 16}};
    const Need inputs[] = {{widest({QStringLiteral("Input"), QStringLiteral("16")}), 15},
                           {name, 30},
                           {widest({grdInputs->header(InLevel), QStringLiteral("High")}), 15},
                           {widest({grdInputs->header(InPin), QStringLiteral("16")}), 15},
                           {widest(owners), 25}};
    int width = 0;
    for (const Need& n : relays) width = std::max(width, n.width * 100 / n.percent + 1);
    for (const Need& n : inputs) width = std::max(width, n.width * 100 / n.percent + 1);
    for (ParamGrid* g : {grdRelays, grdInputs}) g->setFixedWidth(width + 2 * g->frameWidth());
}

// ---------------------------------------------------------------------------------------------
// Window

void frmIO::optIO_Click(int index) {
    gridStack_->setCurrentWidget(index == 0 ? static_cast<QWidget*>(grdRelays) : grdInputs);
}

void frmIO::updateTransferButtons() {
    const bool on = transferAllowed();
    cmdDnLoad->setEnabled(on);
    cmdUpLoad->setEnabled(on);
}

void frmIO::setNameColours(const QColor& colour) {
    const int pairs = IoPairCount();
    for (int row = 0; row < pairs; ++row) {
        grdInputs->setCellColor(row, InName, colour);
        grdRelays->setCellColor(row, ReName, colour);
        // Not monitored: the colour says nothing, and neither do the words.
        grdInputs->setCellDescription(row, InName, QString());
        grdRelays->setCellDescription(row, ReName, QString());
    }
}

void frmIO::showPairState(int row, PointState input, PointState relay) {
    // The colour for the eye, the same in words for a screen reader.
    const auto show = [row](ParamGrid& g, int column, PointState state) {
        switch (state) {
        case PointState::On:
            g.setCellColor(row, column, kOn);
            g.setCellDescription(row, column, QStringLiteral("on"));
            break;
        case PointState::Off:
            g.setCellColor(row, column, kOff);
            g.setCellDescription(row, column, QStringLiteral("off"));
            break;
        case PointState::Unknown:
            g.setCellColor(row, column, kUnknown);
            g.setCellDescription(row, column, QStringLiteral("unknown"));
            break;
        }
    };
    show(*grdInputs, InName, input);
    show(*grdRelays, ReName, relay);
}

void frmIO::chkMonitor_Click() {
    if (chkMonitor->isChecked()) {
        tmrMonitor->start();
    } else {
        tmrMonitor->stop();
        setNameColours(kBlack);
    }
    updateTransferButtons();
}

bool frmIO::tmrMonitor_Timer() {
    // The reply wait lets the timer fire again: such a tick is skipped, never nested.
    if (tickRunning_) return false;
    tickRunning_ = true;
    updateTransferButtons();
    const int pairs = IoPairCount();
    // Clearing "View Status", OK, Cancel or the close box ends the tick at the next pair: the
    // transfer buttons and the window wait for one exchange at most, not for a whole round of
    // time-outs on an instrument that does not answer.
    for (int n = 1; n <= pairs && pending_ == Pending::None && chkMonitor->isChecked(); ++n) {
        int16_t input = 0, relay = 0;
        const int16_t status = ReadIOState(n, input, relay);
        // Refused because another exchange holds the link, the query never went out: the pair
        // shows what it showed. Any other failure (a time-out, an instrument that does not
        // answer, a bad reply) leaves its states unknown: a name must not keep the colour of a
        // state read before as if it were live.
        if (status == COMM_BUSY) continue;
        if (status != 0) {
            showPairState(n - 1, PointState::Unknown, PointState::Unknown);
            continue;
        }
        showPairState(n - 1, input != 0 ? PointState::On : PointState::Off,
                      relay != 0 ? PointState::On : PointState::Off);
    }
    if (!chkMonitor->isChecked()) setNameColours(kBlack);
    tickRunning_ = false;
    updateTransferButtons();
    runPending();
    return true;
}

void frmIO::runPending() {
    const Pending p = pending_;
    pending_ = Pending::None;
    if (p == Pending::OK) okNow();
    else if (p == Pending::Cancel) cancelNow();
}

void frmIO::cmdOK_Click() {
    if (Busy()) return;
    ParamGrid::CommitAll(this);
    if (tickRunning_) {
        // Stop the monitor and let the running tick end first; OK then acts.
        tmrMonitor->stop();
        pending_ = Pending::OK;
        return;
    }
    okNow();
}

void frmIO::okNow() {
    const CloseStep step = AskToWriteBeforeClose(
        DataChanged, QStringLiteral("IO changes must be written to KDX-740, to verify configuration."),
        QStringLiteral("Save IO"), QStringLiteral("Save Sensor"), [this] {
            // No tick may run under the download. (None runs now: the question's own event loop
            // returned only after any tick in it.)
            tmrMonitor->stop();
            runDownload();
        });
    if (step == CloseStep::StayOpen) {
        if (chkMonitor->isChecked() && !tmrMonitor->isActive()) tmrMonitor->start();
        return;
    }
    // The window closes either way: no tick may run after the close.
    tmrMonitor->stop();
    if (step == CloseStep::Abandon) {
        closeWindow(QDialog::Rejected);
        return;
    }
    PutGlobalData();
    closeWindow(QDialog::Accepted);
}

void frmIO::cmdCancel_Click() {
    if (Busy()) return;
    if (tickRunning_) {
        tmrMonitor->stop();
        pending_ = Pending::Cancel;
        return;
    }
    cancelNow();
}

void frmIO::cancelNow() {
    tmrMonitor->stop();
    closeWindow(QDialog::Rejected);
}

void frmIO::escapePressed() { cmdCancel_Click(); }

bool frmIO::closeBoxPressed() {
    // The close box abandons the edits as Cancel does; during a tick it waits for the tick.
    tmrMonitor->stop();
    if (tickRunning_) {
        pending_ = Pending::Cancel;
        return false;
    }
    return true;
}

bool frmIO::transferAllowed() const { return online_ && !Busy() && !tickRunning_ && !chkMonitor->isChecked(); }

void frmIO::cmdDnLoad_Click() {
    if (!transferAllowed()) return;
    ParamGrid::CommitAll(this);
    runDownload();
}

void frmIO::setGridsEditable(bool on) {
    // The reply waits let window events run: while a transfer runs the grids take no edit, so
    // nothing the user enters can be missed by a download or overwritten by an upload.
    gridStack_->setEnabled(on);
}

void frmIO::runDownload() {
    {
        Transfer transfer(*this, true);
        updateTransferButtons();
        setGridsEditable(false);
        // Nothing is read back afterwards: the grids and the owners keep what they show.
        if (DownloadIO(Working, Backup) == IoTransferResult::Done) DataChanged = false;
        setGridsEditable(true);
    }
    updateTransferButtons();
}

void frmIO::cmdUpLoad_Click() {
    if (!transferAllowed()) return;
    {
        Transfer transfer(*this, true);
        updateTransferButtons();
        setGridsEditable(false);
        if (UploadIOTables(Working, Backup) == IoTransferResult::Done) DataChanged = false;
        LoadGridInputs();
        LoadGridRelays();
        setGridsEditable(true);
    }
    updateTransferButtons();
}

void ShowIOEditor(QWidget* owner) {
    frmIO form(owner);
    form.Form_Load();
    form.runModal();
}
