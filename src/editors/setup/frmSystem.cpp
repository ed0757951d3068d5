/*
 * Edits the global SystemParams block in place through a one-column grid and exchanges that block
 * with the instrument. The cell rules built by the helpers read the block and store into it
 * directly, so a committed entry is in SystemParams at once and OK has nothing left to write back.
 * The one copy, taken by InitForm, exists so that Cancel can undo edits and uploads alike. The
 * button handlers first refuse to run while the dialog is busy; all but Cancel then commit the
 * open cell, since a transfer or a close works on the block and not on the text being typed. An
 * upload changes the block behind the grid, so the grid is loaded again afterwards.
 */
#include "editors/setup/frmSystem.h"
#include "editors/setup/TransferBatch.h"

#include "editors/grid/ParamGrid.h"
#include "editors/setup/EditRows.h"
#include "link/CmdCommon.h"
#include "link/CmdSystem.h"
#include "link/Comm.h"
#include "params/ParamChecks.h"
#include "params/ParamColumns.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The values are grid row numbers: kRows in the header must equal their count, kPasswordRow must
// equal kPassword (7), and the captions in InitForm must stand in this same order.
enum Row { kPeriod, kSimulate, kTooling, kMinFreq, kMaxFreq, kDevGraph, kPassEnable, kPassword, kAlarm, kAlert, kAttn };

// The texts are also the source of the stored values, so an entry has to read as a number. It
// should keep the form periodText gives, or the cell would change its text at the next load.
const QStringList kPeriods = {QStringLiteral(".10"), QStringLiteral(".15"), QStringLiteral(".20"),
                              QStringLiteral(".25"), QStringLiteral(".30"), QStringLiteral(".40"),
                              QStringLiteral(".50"), QStringLiteral(".75"), QStringLiteral("1.00")};
const QStringList kOffOn = {QStringLiteral("Off"), QStringLiteral("On")};
const QStringList kDevLimits = {QStringLiteral("5.0"), QStringLiteral("10.0"), QStringLiteral("20.0"),
                                QStringLiteral("50.0")};

std::function<SystemBlock&()> systemBlock() {
    return []() -> SystemBlock& { return SystemParams; };
}

// "#.00": two decimals, no leading zero below 1 (".25", "1.00").
QString periodText(double seconds) {
    // 0.25 comes as "0.25" and loses its first character to give ".25"; -0.5 comes as "-0.50" and
    // loses the zero after the sign to give "-.50"; 1 stays "1.00".
    QString s = CellNumberText(seconds, 2);
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

// Each row's caption, typed range, message, zero text and tool tip are the member's editor row in
// the parameter catalogue; the lists' items are the editor's own.
template <typename T>
const EditRow& editRow(T SystemBlock::*member) {
    return SystemColumns().rowOf(member)->edit;
}

template <typename T>
CellRule numberRule(T SystemBlock::*member) {
    return RowNumberRule(Member(systemBlock(), member), editRow(member));
}

// 0 and 1 show "Off" and "On", any other value (from the instrument or a file) as its number.
CellRule offOnRule(int16_t SystemBlock::*member) {
    return RowListRule(Member(systemBlock(), member), editRow(member), kOffOn);
}

CellRule periodRule() {
    CellRule r;
    r.kind = CellKind::Custom;
    r.edit = EditKind::List;
    r.toolTip = RowText(editRow(&SystemBlock::Period).tip);
    r.items = kPeriods;
    r.member = Member(systemBlock(), &SystemBlock::Period);
    r.show = [] { return periodText(SystemParams.Period); };
    r.custom = [](const QString&, int pos) {
        CommitResult res;
        // A position outside the list leaves Period as it was and returns the untouched result.
        if (pos < 0 || pos >= kPeriods.size()) return res;
        // The picked text is converted, not its position: position 3 is ".25" and stores 0.25.
        SystemParams.Period = CellNumber(kPeriods.at(pos));
        res.stored = true;
        res.cellText = kPeriods.at(pos);
        return res;
    };
    return r;
}

// The password is never shown: the cell holds the mask whatever is stored or typed. An entry that
// reads as no number (nothing, letters, the mask itself) keeps the stored password.
CellRule passwordRule() {
    const EditRow& row = editRow(&SystemBlock::Password);
    CellRule r;
    r.kind = CellKind::Custom;
    r.edit = EditKind::Text;
    r.toolTip = RowText(row.tip);
    r.masked = true;
    r.member = Member(systemBlock(), &SystemBlock::Password);
    r.show = [] { return kPasswordMask; };
    // The capture refers to the catalogue's row itself, so that row has to outlive the rule.
    r.custom = [&row](const QString& text, int) {
        CommitResult res;
        res.cellText = kPasswordMask;
        const double v = CellNumber(text);
        // Text without a number reads as 0, so a typed 0 cannot be told from it and also keeps the
        // stored password.
        if (v == 0) return res;
        // The range is tested before the rounding and the cast, so infinity, NaN and values beyond
        // the row's limits never reach the 16-bit conversion.
        if (std::isfinite(v) && v >= row.minimum && v <= row.maximum) {
            SystemParams.Password = static_cast<int16_t>(std::nearbyint(v));
            res.stored = true;
            return res;
        }
        MsgBox(RowText(row.message), vbOKOnly);
        res.rejected = true;
        return res;
    };
    return r;
}

}  // namespace

bool SystemUpload() {
    TransferBatch batch;   // the brackets' replies are not examined
    const bool ok = ReadSystem(0) == 0;
    // The fault line is fetched right after the read, because the next parameter read forgets the
    // item that did not fit.
    if (!ok) batch.fail(QStringLiteral("System Upload Error") + Cmd_ReadFaultLine());
    return ok;
}

bool SystemDownload() {
    ParamFindings refused;
    CheckRecord(refused, SystemParams);
    // The findings are settled before anything is written; when they are not accepted, the
    // function returns false without its own error message.
    if (!DownloadFindingsAccepted(refused)) return false;
    const bool ok = WriteSystem(0) == 0;
    if (!ok) MsgBox(QStringLiteral("System Download Error"), vbOKOnly);
    return ok;
}

frmSystem::frmSystem(QWidget* owner) : EditorDialog(owner, QStringLiteral("frmSystem"), QStringLiteral("System Setup")) {
    buildControls();
}

frmSystem::~frmSystem() = default;

void frmSystem::buildControls() {
    auto button = [&](const char* name, const QString& caption, const QString& tip, bool isBold) {
        return makeButton(QLatin1String(name), caption, tip, isBold);
    };
    grdSystem = new ParamGrid(this, QStringLiteral("grdSystem"));
    // The grid is the window's content: a screen reader names it by the window's caption.
    grdSystem->setAccessibleName(windowTitle());
    cmdOK = button("cmdOK", QStringLiteral("&OK"), QString(), true);
    cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Close form and abandon changes."), true);
    cmdDnLoad = button("cmdDnLoad", QStringLiteral("DnLoad ->"), QStringLiteral("Write system parameters to KDX-700."), false);
    cmdUpLoad = button("cmdUpLoad", QStringLiteral("<- UpLoad"), QStringLiteral("Read system parameters from KDX-700."), false);
    // Both transfer buttons start disabled, and Form_Load enables them only when the link is on
    // line.
    cmdDnLoad->setEnabled(false);
    cmdUpLoad->setEnabled(false);

    auto* side = new QVBoxLayout;
    side->addWidget(cmdOK);
    side->addWidget(cmdCancel);
    side->addSpacing(fontMetrics().height() / 2);
    side->addWidget(cmdDnLoad);
    side->addWidget(cmdUpLoad);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grdSystem, 0, Qt::AlignTop);
    layout->addLayout(side);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmSystem::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSystem::cmdCancel_Click);
    connect(cmdUpLoad, &QPushButton::clicked, this, &frmSystem::cmdUpLoad_Click);
    connect(cmdDnLoad, &QPushButton::clicked, this, &frmSystem::cmdDnLoad_Click);
}

void frmSystem::Form_Load() {
    setProperty("HelpContextID", kHelpContextID);
    if (Comm_IsOnline()) setTransferButtonsEnabled(true);
    // InitForm has to come first: it sets the rules through which LoadForm fills the cells.
    InitForm();
    LoadForm();
}

void frmSystem::InitForm() {
    Traced(QStringLiteral("frmSystem_InitForm"), [&](int32_t& line) {
        line = 1;
        // Taken before the grid has any rule, so no edit can already be in the copy. Running
        // InitForm again would make the current values the ones Cancel returns to.
        cancelCopy_ = SystemParams;
        grdSystem->setGridSize(kRows, 1);
        grdSystem->setColumnPercents({75, 25});
        grdSystem->setHeader(0, QStringLiteral("Value"));
        line = 2;
        const auto sys = systemBlock();
        grdSystem->setRule(kPeriod, 0, periodRule());
        grdSystem->setRule(kSimulate, 0, offOnRule(&SystemBlock::Simulate));
        grdSystem->setRule(kTooling, 0, numberRule(&SystemBlock::SystemTooling));
        grdSystem->setRule(kMinFreq, 0, numberRule(&SystemBlock::MinFreq));
        grdSystem->setRule(kMaxFreq, 0, numberRule(&SystemBlock::MaxFreq));
        CellRule dev = RowListRule(Member(sys, &SystemBlock::DevGraph), editRow(&SystemBlock::DevGraph), kDevLimits);
        // The number in the item is stored instead of its place in the list: "20.0" gives 20,
        // though its position is 2.
        dev.valueOf = [](int, const QString& item) { return CellNumber(item); };
        dev.positionOf = [](double) { return -1; };  // shown as the plain number ("5", not "5.0")
        grdSystem->setRule(kDevGraph, 0, dev);
        grdSystem->setRule(kPassEnable, 0, offOnRule(&SystemBlock::PassEnable));
        grdSystem->setRule(kPassword, 0, passwordRule());
        grdSystem->setRule(kAlarm, 0, offOnRule(&SystemBlock::AlarmSound));
        grdSystem->setRule(kAlert, 0, offOnRule(&SystemBlock::AlertSound));
        grdSystem->setRule(kAttn, 0, offOnRule(&SystemBlock::AttnSound));
        line = 3;
        using S = SystemBlock;
        const QStringList captions = {
            RowCaption(editRow(&S::Period)),     RowCaption(editRow(&S::Simulate)),   RowCaption(editRow(&S::SystemTooling)),
            RowCaption(editRow(&S::MinFreq)),    RowCaption(editRow(&S::MaxFreq)),    RowCaption(editRow(&S::DevGraph)),
            RowCaption(editRow(&S::PassEnable)), RowCaption(editRow(&S::Password)),   RowCaption(editRow(&S::AlarmSound)),
            RowCaption(editRow(&S::AlertSound)), RowCaption(editRow(&S::AttnSound))};
        // Captions are matched to rows by index alone, so a caption out of order would label
        // another member's value.
        for (int r = 0; r < kRows; ++r) grdSystem->setCaption(r, captions.at(r));
        grdSystem->fitHeight();

        // Wide enough for every caption in its 75 percent and every value in the 25 percent.
        line = 4;
        QFont bold = grdSystem->font();
        bold.setBold(true);
        const QFontMetrics plain(grdSystem->font()), strong(bold);
        const int pad = plain.averageCharWidth() * 2;
        int captionWidth = 0, valueWidth = 0;
        for (const QString& c : captions) captionWidth = std::max(captionWidth, strong.horizontalAdvance(c));
        for (const QString& v : kPeriods + kOffOn + kDevLimits + QStringList{QStringLiteral("Value"), QStringLiteral("6.55")})
            valueWidth = std::max(valueWidth, strong.horizontalAdvance(v));
        valueWidth += plain.height();  // a list cell's drop-down arrow
        // Each column's need is scaled up to a whole grid width and the larger wins. With 150
        // pixels for captions and 40 for values the results are 200 and 160; at 200 the columns
        // get 150 and 50. The divisors must match the 75 and 25 given to setColumnPercents.
        const int width = std::max((captionWidth + pad) * 100 / 75, (valueWidth + pad) * 100 / 25);
        grdSystem->setFixedWidth(width + 2 * grdSystem->frameWidth());
    });
}

void frmSystem::LoadForm() {
    Traced(QStringLiteral("frmSystem_LoadForm"), [&](int32_t&) { grdSystem->load(); });
}

void frmSystem::setTransferButtonsEnabled(bool enabled) {
    cmdUpLoad->setEnabled(enabled);
    cmdDnLoad->setEnabled(enabled);
}

void frmSystem::cmdUpLoad_Click() {
    if (Busy()) return;
    // Committing before the read keeps a half-typed entry from being stored later over an uploaded
    // value; a refused entry stops the upload.
    if (!ParamGrid::CommitAll(this)) return;
    // Lives until the handler returns, so it spans the reload of the grid as well as the exchange.
    Transfer transfer(*this);
    setTransferButtonsEnabled(false);
    SystemUpload();
    // Runs whether or not the upload passed, so the cells show what the block holds now.
    LoadForm();
    setTransferButtonsEnabled(true);
}

void frmSystem::cmdDnLoad_Click() {
    if (Busy()) return;
    // The download sends SystemParams, so the open cell's text must be stored first or the
    // instrument would get the old value.
    if (!ParamGrid::CommitAll(this)) return;
    Transfer transfer(*this);
    setTransferButtonsEnabled(false);
    SystemDownload();
    setTransferButtonsEnabled(true);
}

void frmSystem::cmdOK_Click() {
    if (Busy()) return;
    if (!ParamGrid::CommitAll(this)) return;
    closeWindow(QDialog::Accepted);
}

// Nothing is committed here, so an entry that would be refused cannot keep the user from
// cancelling.
void frmSystem::cmdCancel_Click() {
    if (Busy()) return;
    // Every member goes back, those the grid does not show included; an upload made meanwhile
    // is undone in memory too. After the close, so that a cell editor closing with the window
    // cannot store into the restored block.
    if (closeWindow(QDialog::Rejected)) SystemParams = cancelCopy_;
}

// The outcome of the commit is the answer to the close request, so a refused entry answers false.
bool frmSystem::closeBoxPressed() { return ParamGrid::CommitAll(this); }

void ShowSystemEditor(QWidget* owner) {
    frmSystem form(owner);
    form.Form_Load();
    form.runModal();
}
