/*
 * Edits one slot of LayerPool, the one CurrentLayerNum picks, and moves that slot from or to the
 * instrument. Lists of member pointers become grid rows whose rules work on the record shownLayer
 * returns, so an accepted cell needs no separate save step. Form_Load copies the whole pool first,
 * then sets up the three grids and loads them. Cancel copies that backup back, while OK commits
 * the open cell and rewrites the texts of the tree node. The button handlers return at once while
 * Busy() is true, and a failed transfer is explained through LayerTransferErrorText.
 */
#include "editors/process/frmLayer.h"

#include "editors/grid/GridPage.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/CurrentRecords.h"
#include "editors/process/frmProcess.h"
#include "editors/setup/EditRows.h"
#include "editors/setup/TransferBatch.h"
#include "link/CmdCommon.h"
#include "link/CmdProcess.h"
#include "link/Comm.h"
#include "params/ParamChecks.h"
#include "params/ParamColumns.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/ScreenReader.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A slot that stands in when the layer number is not a slot of the pool, so that no grid ever
// writes outside the table.
LayerRecord g_noSlot;

// Looks the slot up from CurrentLayerNum at each call, so a change of that number redirects the
// next caller. The fallback record is set back to its defaults each time, so a value written into
// it does not survive to the next call.
LayerRecord& shownLayer() {
    if (!IsLayerNum(CurrentLayerNum)) {
        g_noSlot = LayerRecord{};
        return g_noSlot;
    }
    return LayerPool[static_cast<size_t>(CurrentLayerNum)];
}

// Hands over the function shownLayer, not the record it returns, so the row is not bound to one
// slot at the moment it is built.
template <typename T>
MemberAccess layerMember(T LayerRecord::*member) {
    return Member<LayerRecord>(shownLayer, member);
}

// The ramp page sets this height: three ramps of four rows each make 12. Setup has 10 rows and
// Control 9, which leaves 2 and 3 empty.
constexpr int kGridRows = 12;

// Each row's caption, decimals, typed range, message and tool tip are the member's editor row in
// the parameter catalogue; the lists' items are the editor's own.
template <typename T>
const EditRow& editRow(T LayerRecord::*member) {
    return LayerColumns().rowOf(member)->edit;
}

template <typename T>
PageRow numberRow(T LayerRecord::*member) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowNumberRule(layerMember(member), e)};
}

template <typename T>
PageRow timeRow(T LayerRecord::*member) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowTimeRule(layerMember(member), e)};
}

// The two-item lists: 0 and 1 show their items, any other value (from the instrument or a file)
// shows as its number.
template <typename T>
PageRow switchRow(T LayerRecord::*member, const QString& off, const QString& on) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowListRule(layerMember(member), e, {off, on})};
}

std::vector<PageRow> setupRows() {
    using Y = LayerRecord;
    std::vector<PageRow> rows = {
        numberRow(&Y::Rate),
        numberRow(&Y::Final_Thick),
        timeRow(&Y::Time_Setpoint),
        numberRow(&Y::Thick_Limit),
        switchRow(&Y::Start_Mode, QStringLiteral("Manual"), QStringLiteral("Auto")),
    };
    // The four sensor switches are all int16_t members, so one loop over member pointers builds
    // their rows, in this order.
    for (int16_t Y::*sensor : {&Y::Sensor1, &Y::Sensor2, &Y::Sensor3, &Y::Sensor4})
        rows.push_back(switchRow(sensor, QStringLiteral("Off"), QStringLiteral("On")));
    const EditRow& e = editRow(&Y::Output_Number);
    CellRule source = RowListRule(layerMember(&Y::Output_Number), e,
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    // List positions start at 0 and the stored output at 1, so the two conversions must stay each
    // other's inverse: position 2 stores 3, and a stored 3 selects position 2. A stored 0 gives
    // -1, which is no position in the list.
    source.valueOf = [](int pos, const QString&) { return pos + 1; };
    source.positionOf = [](double v) { return static_cast<int>(v) - 1; };
    rows.push_back({RowCaption(e), source});
    return rows;
}

std::vector<PageRow> controlRows() {
    using Y = LayerRecord;
    return {numberRow(&Y::Slew_Rate1),    numberRow(&Y::Max_Power1),     numberRow(&Y::Min_Power1),
            numberRow(&Y::Power_Alarm_Time), numberRow(&Y::Rate_Dev_Attn), numberRow(&Y::Rate_Dev_Alert),
            numberRow(&Y::Rate_Dev_Alarm), numberRow(&Y::FS_Rate),        numberRow(&Y::FS_Thick)};
}

// Each ramp contributes the same four rows: its switch, start, rate and time. Only the time uses
// the time rule; the start and rate are plain numbers.
std::vector<PageRow> rampRows() {
    using Y = LayerRecord;
    const QString off = QStringLiteral("Disable"), on = QStringLiteral("Enable");
    return {switchRow(&Y::Ramp1_Enabled, off, on), numberRow(&Y::Ramp1_Start), numberRow(&Y::Ramp1_Rate),
            timeRow(&Y::Ramp1_Time),               switchRow(&Y::Ramp2_Enabled, off, on), numberRow(&Y::Ramp2_Start),
            numberRow(&Y::Ramp2_Rate),             timeRow(&Y::Ramp2_Time),  switchRow(&Y::Ramp3_Enabled, off, on),
            numberRow(&Y::Ramp3_Start),            numberRow(&Y::Ramp3_Rate), timeRow(&Y::Ramp3_Time)};
}

// A layer grid: 12 rows (those below its last parameter stay empty), one "Value" column of
// 60 % / 40 %, wide enough for the page name, the longest caption and the widest value.
void initGrid(ParamGrid* grid, const QString& corner, std::vector<PageRow> rows) {
    // Both samples are measured in the grid's own font, so the column follows the text size. If
    // the time sample took 60 pixels and the longer one 100, the width would be max(60, 100 * 3 /
    // 4) = 75.
    const QFontMetrics values(grid->font());
    PageLayout layout;
    layout.corner = corner;
    layout.rowCount = kGridRows;
    layout.captionPercent = 60;
    layout.captionAtLeast = corner;
    layout.valueWidth = std::max(values.horizontalAdvance(QStringLiteral("1:39:59 ")),
                                 values.horizontalAdvance(QStringLiteral("999.999 Disable")) * 3 / 4);
    layout.pad = 16;
    SetUpPage(grid, layout, std::move(rows));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Transfers

namespace {
// The batch is a named local, so it is destroyed only after the transfer has returned its status.
// Created as an unnamed temporary, it would end before the transfer began.
int16_t bracketed(int n, int16_t (*transfer)(int, int)) {
    // The instrument stays locked until "XSTOP", whatever the read or write gave.
    TransferBatch batch;
    // A number that is no layer never reaches the transfer function. It yields status 5, which the
    // error text handles like a refusal.
    return IsLayerNum(n) ? transfer(n, 0) : static_cast<int16_t>(5);
}
}  // namespace

int16_t UploadLayer(int n) { return bracketed(n, ReadLayer); }
int16_t DownloadLayer(int n) { return bracketed(n, WriteLayer); }

// Builds the message in three parts: the title, the layer with the link's reason, and the remedy.
// An upload of layer 12 that ends with status 3 has "Layer 12: " and the reason on its second
// line, and closes with "The layer keeps the values it had. The instrument was busy. Wait a
// moment, then press UpLoad again."
QString LayerTransferErrorText(bool upload, int n, int status) {
    // These words are the ones on the transfer buttons without their arrows, so a changed button
    // caption needs the same change here.
    const QString button = upload ? QStringLiteral("UpLoad") : QStringLiteral("DnLoad");
    QString text = upload ? QStringLiteral("Layer Upload Error") : QStringLiteral("Layer Download Error");
    text += QStringLiteral("\r\nLayer ") + QString::number(n) + QStringLiteral(": ") + Comm_ErrorText(status) +
            QLatin1Char('.');
    if (upload) text += Cmd_ReadFaultLine();
    const QString again = QStringLiteral(", then press ") + button + QStringLiteral(" again.");
    QString remedy;
    switch (status) {
    case 3:
    case 9: remedy = QStringLiteral("The instrument was busy. Wait a moment") + again; break;
    case 6:
        remedy = QStringLiteral("The instrument refused the command in its present mode. Stop the process") + again;
        break;
    case 4:
    case 5:
    // The same status calls for different advice by direction: a refused read points to the
    // connection, a refused write to the values that were sent.
    case CMD_REFUSED:
        remedy = upload ? QStringLiteral("The instrument refused the request. Verify the connection to the instrument") + again
                        : QStringLiteral("The instrument refused a value of the layer. Verify the layer's values") + again;
        break;
    case CMD_NO_FIELD:
    case CMD_TOO_WIDE:
        remedy = QStringLiteral("The instrument's reply could not be read. Verify the layer's values on the instrument") + again;
        break;
    default: remedy = QStringLiteral("Verify the connection to the instrument") + again; break;
    }
    if (upload) remedy = QStringLiteral("The layer keeps the values it had. ") + remedy;
    return text + QStringLiteral("\r\n") + remedy;
}

// ---------------------------------------------------------------------------------------------
// Window

frmLayer::frmLayer(QWidget* owner, QTreeWidgetItem* node)
    : EditorDialog(owner, QStringLiteral("frmLayer"), QStringLiteral("Layer Edit")), node_(node) {
    lblNumber = new QLabel(QStringLiteral("Film:"), this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    QFont bold = lblNumber->font();
    bold.setBold(true);
    lblNumber->setFont(bold);
    lblNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A list of the films that takes no typed text: what it shows is the film OK takes. Typing a
    // film's name picks that film, as a pick with the mouse does.
    cboFilms = new QComboBox(this);
    cboFilms->setObjectName(QStringLiteral("cboFilms"));
    cboFilms->setAccessibleName(QStringLiteral("Film"));
    cboFilms->setMinimumContentsLength(16);
    cboFilms->setMaxVisibleItems(20);
    // On this desktop a screen reader reads a combo box by the entry it shows and its label by
    // the label that names it.
    lblNumber->setBuddy(cboFilms);
    NameListAfterField(cboFilms);

    grdLayer1 = new ParamGrid(this, QStringLiteral("Setup"));
    grdLayer1->setObjectName(QStringLiteral("grdLayer1"));
    grdLayer3 = new ParamGrid(this, QStringLiteral("Rate Ramps"));
    grdLayer3->setObjectName(QStringLiteral("grdLayer3"));
    grdLayer2 = new ParamGrid(this, QStringLiteral("Control"));
    grdLayer2->setObjectName(QStringLiteral("grdLayer2"));

    cmdOK = makeButton(QStringLiteral("cmdOK"), QStringLiteral("&OK"), QString(), true);
    cmdCancel = makeButton(QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"),
                           QStringLiteral("Close form and abandon changes."), true);
    cmdCancel->hide();
    cmdDnLoad = makeButton(QStringLiteral("cmdDnLoad"), QStringLiteral("DnLoad ->"));
    cmdUpLoad = makeButton(QStringLiteral("cmdUpLoad"), QStringLiteral("<- UpLoad"));
    // Both transfer buttons stay disabled until Form_Load has asked whether the link is online.
    cmdDnLoad->setEnabled(false);
    cmdUpLoad->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(lblNumber);
    top->addWidget(cboFilms);
    top->addStretch(1);
    auto* grids = new QHBoxLayout;
    grids->setSpacing(6);
    grids->addWidget(grdLayer1, 0, Qt::AlignTop);
    grids->addWidget(grdLayer3, 0, Qt::AlignTop);
    grids->addWidget(grdLayer2, 0, Qt::AlignTop);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(grids);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(cmdOK->sizeHint().height());
    buttons->addWidget(cmdDnLoad);
    buttons->addWidget(cmdUpLoad);
    buttons->addStretch(1);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(buttons);
    // The window keeps to the size its layout asks for, so it follows the grids when Form_Load
    // sets them up after construction.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // The signal activated comes only from a pick by the user, not from setCurrentIndex. Filling
    // the list or restoring its entry therefore writes nothing into the slot.
    connect(cboFilms, qOverload<int>(&QComboBox::activated), this, &frmLayer::cboFilms_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmLayer::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLayer::cmdCancel_Click);
    connect(cmdUpLoad, &QPushButton::clicked, this, &frmLayer::cmdUpLoad_Click);
    connect(cmdDnLoad, &QPushButton::clicked, this, &frmLayer::cmdDnLoad_Click);
}

frmLayer::~frmLayer() = default;

void frmLayer::Form_Load() {
    Traced(QStringLiteral("frmLayer_Form_Load"), [&](int32_t&) {
        // The copy must come before anything can write to the pool, since Cancel can only go back
        // to what is held here. It covers all slots, not just the shown one.
        LayerBackup = std::make_unique<LayerTable>(LayerPool);
        const bool online = Comm_IsOnline();
        cmdUpLoad->setEnabled(online);
        cmdDnLoad->setEnabled(online);
        // The set-ups come first because LoadPage is given only the grid and relies on the rows
        // that SetUpPage put there.
        InitGridLayer1();
        InitGridLayer2();
        InitGridLayer3();
        LoadGridLayer1();
        LoadGridLayer2();
        LoadGridLayer3();
    });
}

// Film f stands at list position f - 1, so film 7 is shown by position 6. A film number outside
// the valid range selects -1, which leaves the field blank instead of showing a wrong film.
void frmLayer::fillFilms() {
    cboFilms->clear();
    for (int f = 1; f <= NUM_FILMS; ++f) cboFilms->addItem(FilmList[static_cast<size_t>(f)].Name.str());
    const int film = shownLayer().Film_Number;
    cboFilms->setCurrentIndex(IsFilmNum(film) ? film - 1 : -1);
}

void frmLayer::InitGridLayer1() {
    Traced(QStringLiteral("frmLayer_InitGridLayer1"), [&](int32_t&) {
        fillFilms();
        initGrid(grdLayer1, QStringLiteral("Setup"), setupRows());
    });
}

void frmLayer::InitGridLayer2() {
    Traced(QStringLiteral("frmLayer_InitGridLayer2"), [&](int32_t&) {
        initGrid(grdLayer2, QStringLiteral("Control"), controlRows());
    });
}

void frmLayer::InitGridLayer3() {
    Traced(QStringLiteral("frmLayer_InitGridLayer3"), [&](int32_t&) {
        initGrid(grdLayer3, QStringLiteral("Rate Ramps"), rampRows());
    });
}

void frmLayer::LoadGridLayer1() {
    Traced(QStringLiteral("frmLayer_LoadGridLayer1"), [&](int32_t&) { LoadPage(grdLayer1); });
}

void frmLayer::LoadGridLayer2() {
    Traced(QStringLiteral("frmLayer_LoadGridLayer"), [&](int32_t&) { LoadPage(grdLayer2); });
}

void frmLayer::LoadGridLayer3() {
    Traced(QStringLiteral("frmLayer_LoadGridLayer"), [&](int32_t&) { LoadPage(grdLayer3); });
}

// A valid pick goes into the slot at once, position 6 as film 7. For any other position the list
// is put back to the film the slot still holds.
void frmLayer::cboFilms_Click(int position) {
    LayerRecord& slot = shownLayer();
    if (position >= 0 && position < NUM_FILMS) {
        slot.Film_Number = static_cast<int16_t>(position + 1);
    } else {
        const int film = slot.Film_Number;
        cboFilms->setCurrentIndex(IsFilmNum(film) ? film - 1 : -1);
    }
}

void frmLayer::cmdOK_Click() {
    if (Busy()) return;
    // The grid that had the focus commits its cell first; a refused entry keeps the window open.
    if (!ParamGrid::CommitAll(this)) return;
    const LayerRecord& slot = shownLayer();
    if (node_) {
        QString text = node_->text(0);
        // The search starts at the second character, so a text without a dot after its first
        // character stays as it is. Otherwise the last character gives way to the output number:
        // "12.3" becomes "12.4" for output 4.
        if (text.indexOf(QLatin1Char('.'), 1) >= 1) {
            text.chop(1);
            node_->setText(0, text + QString::number(slot.Output_Number));
        }
        // With no film selected in the list, the number stored in the slot is used. If that is no
        // valid film either, the child node keeps its name and key.
        const int pos = cboFilms->currentIndex();
        const int film = pos >= 0 ? pos + 1 : slot.Film_Number;
        if (IsFilmNum(film) && node_->childCount() > 0) {
            QTreeWidgetItem* filmNode = node_->child(0);
            filmNode->setText(0, FilmList[static_cast<size_t>(film)].Name.str());
            // Film 7 in process 2 and layer 15 gives the key "F7,P2,L15". It is rebuilt together
            // with the node's text so that both name the same film. Without a process form the key
            // goes directly into the item's user data.
            const QString key = QStringLiteral("F%1,P%2,L%3").arg(film).arg(CurrentProcessNum).arg(CurrentLayerNum);
            if (frmProcess* pf = ProcessForm()) pf->SetNodeKey(filmNode, key);
            else filmNode->setData(0, Qt::UserRole, key);
        }
    }
    closeWindow(QDialog::Accepted);
}

void frmLayer::cmdCancel_Click() {
    if (Busy()) return;
    // This also undoes an upload made in this window, since uploaded values sit in the same pool.
    // Values already downloaded stay in the instrument.
    if (LayerBackup) LayerPool = *LayerBackup;
    closeWindow(QDialog::Rejected);
}

bool frmLayer::closeBoxPressed() {
    // Closing only: what was typed into an open cell is committed like any other entry.
    ParamGrid::CommitAll(this);
    return true;
}

void frmLayer::cmdUpLoad_Click() {
    if (Busy()) return;
    Transfer transfer(*this, true);
    // The number is taken once, so the transfer and its error message name the same layer.
    const int n = CurrentLayerNum;
    const int16_t status = UploadLayer(n);
    if (status != 0) MsgBox(LayerTransferErrorText(true, n, status), vbOKOnly);
    // The grids are reloaded after a failure too, so they show what the pool holds whatever the
    // status was.
    LoadGridLayer1();
    LoadGridLayer2();
    LoadGridLayer3();
}

void frmLayer::cmdDnLoad_Click() {
    if (Busy()) return;
    // An entry still open in a grid belongs to what is sent.
    ParamGrid::CommitAll(this);
    // A value the instrument refuses (one a file brought) stops the download before it starts.
    ParamFindings refused;
    // The number is checked before it indexes the pool. For a number that is no layer the record
    // check is skipped, and DownloadLayer answers 5 without calling WriteLayer.
    if (IsLayerNum(CurrentLayerNum)) CheckRecord(refused, LayerPool[CurrentLayerNum], CurrentLayerNum);
    if (!DownloadFindingsAccepted(refused)) return;
    Transfer transfer(*this, true);
    const int16_t status = DownloadLayer(CurrentLayerNum);
    if (status != 0) MsgBox(LayerTransferErrorText(false, CurrentLayerNum, status), vbOKOnly);
}

// Opens nothing when CurrentLayerNum is no layer. The tree item is only borrowed from the process
// form and must outlive the modal run, as OK writes to it. It stays null when there is no process
// form, and OK then skips the tree.
void ShowLayerEditor(QWidget* owner) {
    if (!IsLayerNum(CurrentLayerNum)) return;
    QTreeWidgetItem* node = nullptr;
    if (frmProcess* pf = ProcessForm()) node = pf->TV1->itemFromIndex(CurrentItemOf(pf->TV1));
    frmLayer form(owner, node);
    form.Form_Load();
    form.runModal();
}
