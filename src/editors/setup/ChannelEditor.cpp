/*
 * Shows four channels as grid columns and lets the user edit, transfer and keep them. The
 * constructor only builds the widgets; Form_Load must follow, since it fills the working copies,
 * lays out the grid and loads the cells. The cell rules are built on accessors into the book's
 * working copies, which the transfers read and write too. Dependent cells are shown or hidden by
 * LoadForm from the stored values, and by grid_TextChange from the list item while the user edits.
 * OK and both transfers do nothing while the window is busy, and stop if CommitAll refuses.
 */
#include "editors/setup/ChannelEditor.h"

#include "editors/grid/ParamGrid.h"
#include "editors/setup/EditRows.h"
#include "editors/setup/SetupSteps.h"
#include "link/Comm.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The grid's rows show the channel's members in the order of ChannelField.
enum Row { kValue, kShutter, kDelay, kPositions, kCurrent, kControl, kDrive, kFeedback, kIndexer };
// The cast holds only while Row and ChannelField keep the same nine entries in the same order.
// Rows 9 and 10 of the grid have no field and must not be passed in.
ChannelField fieldOf(int row) { return static_cast<ChannelField>(row); }

// The order matters: "Direct" must stay at position 1, because LoadForm tests the stored type for
// 1 and grid_TextChange tests the picked position for 1.
const QStringList kControlTypes = {QStringLiteral("Manual"), QStringLiteral("Direct"), QStringLiteral("BCD"),
                                   QStringLiteral("Indiv.")};
const QStringList kDriveTypes = {QStringLiteral("Up"),     QStringLiteral("Down"),   QStringLiteral("Fast"),
                                 QStringLiteral("Inline"), QStringLiteral("1 Step"), QStringLiteral("2 Step")};
const QStringList kFeedbackTypes = {QStringLiteral("None"), QStringLiteral("Indiv."), QStringLiteral("BCD"),
                                    QStringLiteral("Home"), QStringLiteral("Position")};
const int kPairedDual = 1;  // the shutter code of a dual sensor

QStringList numbers(int from, int to) {
    QStringList l;
    for (int i = from; i <= to; ++i) l << QString::number(i);
    return l;
}

// The list position a whole stored value stands at (value - offset), -1 outside the items.
std::function<int(double)> offsetPosition(int offset, int count) {
    return [offset, count](double v) {
        // With offset 1 and count 16, a stored 1 gives position 0 and 16 gives 15, while 0, 17 and
        // 2.5 all give -1.
        if (!std::isfinite(v) || v != std::floor(v)) return -1;
        // The range is tested while the value is still a double, so a huge number is turned away
        // before the cast to int.
        const double p = v - offset;
        return p >= 0 && p < count ? static_cast<int>(p) : -1;
    };
}


}  // namespace

// The twin is kept by reference and must outlive the window. SensorTwin and SourceTwin return
// static objects, which do.
frmChannels::frmChannels(const ChannelTwin& twin, QWidget* owner)
    : EditorDialog(owner, twin.formName, twin.caption), twin_(twin), book_(MakeChannelBook(twin)) {
    buildControls();
}

frmChannels::~frmChannels() = default;

void frmChannels::buildControls() {
    auto button = [&](const char* name, const QString& caption, const QString& tip, bool isBold, QWidget* parent) {
        return makeButton(QLatin1String(name), caption, tip, isBold, parent);
    };

    grid = new ParamGrid(this, twin_.gridName);
    // The grid is the window's content: a screen reader names it by the window's caption.
    grid->setAccessibleName(twin_.caption);
    cmdSave = button("cmdSave", QStringLiteral("&OK"), QStringLiteral("Close form and save changes to memory."), true, this);
    cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Close form and abandon changes."), true, this);
    fraSelect = new QGroupBox(this);
    fraSelect->setObjectName(QStringLiteral("fraSelect"));
    cmdDnLoad = button("cmdDnLoad", QStringLiteral("DnLoad ->"), twin_.dnLoadTip, false, fraSelect);
    cmdUpLoad = button("cmdUpLoad", QStringLiteral("<- UpLoad"), twin_.upLoadTip, false, fraSelect);
    // Both transfer buttons start disabled; Form_Load enables them only when the link is on line.
    cmdDnLoad->setEnabled(false);
    cmdUpLoad->setEnabled(false);

    auto* frame = new QVBoxLayout(fraSelect);
    frame->addWidget(cmdDnLoad);
    frame->addWidget(cmdUpLoad);
    // Element 0 of chkSelect stays null, so that the index is the channel number here and in
    // ChannelSelection.
    for (int i = 1; i <= 4; ++i) {
        const QString text = twin_.word + QLatin1Char(' ') + QString::number(i);
        auto* box = new QCheckBox(text, fraSelect);
        box->setObjectName(QStringLiteral("chkSelect%1").arg(i));
        box->setAccessibleName(text);
        box->setToolTip(twin_.selectTip);
        box->setEnabled(false);
        box->setChecked(false);
        frame->addWidget(box);
        chkSelect[static_cast<size_t>(i)] = box;
    }

    auto* side = new QVBoxLayout;
    side->addWidget(cmdSave);
    side->addWidget(cmdCancel);
    side->addSpacing(fontMetrics().height() / 2);
    side->addWidget(fraSelect);
    side->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grid, 0, Qt::AlignTop);
    layout->addLayout(side);
    // The window takes its size from the layout, so the fixed grid width worked out in InitForm
    // also decides how wide the window is.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdSave, &QPushButton::clicked, this, &frmChannels::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChannels::cmdCancel_Click);
    connect(cmdUpLoad, &QPushButton::clicked, this, &frmChannels::cmdUpLoad_Click);
    connect(cmdDnLoad, &QPushButton::clicked, this, &frmChannels::cmdDnLoad_Click);
    // Only the user's edits come here: the program's own writes into cells raise nothing.
    connect(grid, &ParamGrid::textEdited, this, &frmChannels::grid_TextChange);
    // Every commit marks the window changed, also one that stored the same value again.
    connect(grid, &ParamGrid::commitEnded, this, [this](int, int) { markChanged(); });
}

void frmChannels::Form_Load() {
    setProperty("HelpContextID", twin_.helpContext);
    // The working copies must be filled before LoadForm, which reads the cells and their
    // dependencies from them.
    book_->GetGlobalData();
    DataChanged = false;
    if (Comm_IsOnline()) {
        cmdUpLoad->setEnabled(true);
        cmdDnLoad->setEnabled(true);
        // Boxes above the installed count stay disabled and unchecked: with two channels, only
        // boxes 1 and 2 can take part in a transfer.
        for (int i = 1; i <= ChannelCount(); ++i) {
            chkSelect[static_cast<size_t>(i)]->setEnabled(true);
            chkSelect[static_cast<size_t>(i)]->setChecked(true);
        }
    }
    InitForm();
    LoadForm();
}

void frmChannels::InitForm() {
    Traced(twin_.formName + QStringLiteral("_InitForm"), [&](int32_t& line) {
        line = 1;
        grid->setGridSize(kRows, kColumns);
        // One caption column and four value columns make 100 percent. The width calculation below
        // divides by the same 28 and 18, so the numbers must be changed together.
        grid->setColumnPercents({28, 18, 18, 18, 18});
        for (int c = 0; c < kColumns; ++c) {
            grid->setHeader(c, twin_.word + QLatin1Char(' ') + QString::number(c + 1));
            const int channel = c + 1;
            // Both helpers refer to this pass's locals and are used only within it. The accessor
            // that Field builds captures the channel number by value, so it stays right after the
            // loop moves on.
            auto field = [&](int row) { return book_->Field(fieldOf(row), channel); };
            auto edit = [&](int row) -> const EditRow& { return book_->Edit(fieldOf(row)); };
            line = 2;
            grid->setRule(kValue, c, RowNumberRule(field(kValue), edit(kValue)));

            CellRule shutter = RowListRule(field(kShutter), edit(kShutter), twin_.shutterItems);
            const QList<int> codes = twin_.shutterCodes;
            const bool source = twin_.kind == ChannelKind::Source;
            // A list position is not always the stored code: for a source, "Yes" is position 1 but
            // stores 2. The codes are captured by value because the rule is used after this loop
            // has ended.
            shutter.valueOf = [codes](int pos, const QString&) { return static_cast<double>(codes.value(pos)); };
            shutter.positionOf = [codes, source](double v) {
                if (!std::isfinite(v) || v != std::floor(v)) return -1;
                const int code = static_cast<int>(v);
                // A source's stored dual code shows as "No".
                if (source && code == kPairedDual) return 0;
                // A code that is not in the list gives -1, the same answer as a value that is not
                // whole.
                return static_cast<int>(codes.indexOf(code));
            };
            grid->setRule(kShutter, c, shutter);

            grid->setRule(kDelay, c, RowNumberRule(field(kDelay), edit(kDelay)));

            // Both rows store numbers counted from 1 while list positions count from 0: item "5"
            // is position 4, stores 5, and a stored 5 leads back to position 4.
            for (const int row : {kPositions, kCurrent}) {
                CellRule r = RowListRule(field(row), edit(row), numbers(1, 16));
                r.valueOf = [](int pos, const QString&) { return static_cast<double>(pos + 1); };
                r.positionOf = offsetPosition(1, 16);
                grid->setRule(row, c, r);
            }
            grid->setRule(kControl, c, RowListRule(field(kControl), edit(kControl), kControlTypes));
            grid->setRule(kDrive, c, RowListRule(field(kDrive), edit(kDrive), kDriveTypes));
            grid->setRule(kFeedback, c, RowListRule(field(kFeedback), edit(kFeedback), kFeedbackTypes));
            // The numbers begin at 0, so an item's position equals its number and no offset is
            // needed.
            grid->setRule(kIndexer, c, RowListRule(field(kIndexer), edit(kIndexer), numbers(0, 99)));
            // The two rows below the last field belong to no channel member and get the empty rule
            // in each column.
            for (int r = kIndexer + 1; r < kRows; ++r) grid->setRule(r, c, EmptyRule());
        }
        line = 3;
        // A caption belongs to the member and not to the channel, so it is set once per row,
        // outside the column loop.
        for (int r = kValue; r <= kIndexer; ++r) grid->setCaption(r, RowCaption(book_->Edit(fieldOf(r))));
        grid->fitHeight();

        // Wide enough for every caption in its 28 percent and every header and list item in
        // each 18 percent column, in the grid's own fonts.
        line = 4;
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics plain(grid->font()), strong(bold);
        const int pad = plain.averageCharWidth() * 2;
        int captionWidth = 0, valueWidth = 0;
        for (int r = 0; r < kRows; ++r) captionWidth = std::max(captionWidth, strong.horizontalAdvance(grid->caption(r)));
        // The number lists are left out of the measuring, since their items have at most two
        // digits.
        QStringList values = kControlTypes + kDriveTypes + kFeedbackTypes + twin_.shutterItems;
        for (int c = 0; c < kColumns; ++c) values << grid->header(c);
        for (const QString& v : values) valueWidth = std::max(valueWidth, strong.horizontalAdvance(v));
        // A list cell's editor also shows its drop-down arrow.
        valueWidth += plain.height();
        // Each text width is scaled up to the grid width at which its share is big enough, and the
        // larger result wins. With a pad of 12, a caption of 128 needs 140 * 100 / 28 = 500 and a
        // value of 60 needs 72 * 100 / 18 = 400, so the grid gets 500.
        const int width = std::max((captionWidth + pad) * 100 / 28, (valueWidth + pad) * 100 / 18);
        grid->setFixedWidth(width + 2 * grid->frameWidth());
    });
}

void frmChannels::setCellShown(int row, int column, bool shown) {
    // A hidden cell keeps its value, written in white (kHidden), cannot be opened and is read as
    // not used; a shown one is black (kShown).
    grid->setCellApplies(row, column, shown);
}

void frmChannels::LoadForm() {
    Traced(twin_.formName + QStringLiteral("_LoadForm"), [&](int32_t& line) {
        for (int c = 0; c < kColumns; ++c) {
            const int channel = c + 1;
            auto value = [&](ChannelField f) { return book_->Field(f, channel).get(); };
            line = 1;
            for (int r = 0; r < kRows; ++r) grid->loadCell(r, c);
            line = 2;
            setCellShown(kDelay, c, value(ChannelField::Shutter) != 0);
            const double positions = value(ChannelField::NumPositions);
            // This loop covers the drive row too, so it must run before the control type is looked
            // at. With 4 positions and type 2 the row is shown here and hidden again below; with 1
            // position and type 1 it is hidden here and stays so.
            for (int r = kCurrent; r <= kIndexer; ++r) setCellShown(r, c, positions != 1);
            line = 3;
            const bool direct = value(ChannelField::ControlType) == 1;
            if (!direct) setCellShown(kDrive, c, false);
            else if (positions >= 2) setCellShown(kDrive, c, true);
            // Direct with fewer than two positions keeps the state the positions gave it.
        }
    });
}

void frmChannels::grid_TextChange(int row, int column, const QString& text) {
    Traced(twin_.formName + QStringLiteral("_") + twin_.gridName + QStringLiteral("_TextChange"), [&](int32_t&) {
        // Marking comes before the row test, so an edit in a row without dependents counts as a
        // change as well.
        markChanged();
        if (row != kShutter && row != kPositions && row != kControl) return;
        if (column < 0 || column >= kColumns) return;
        // The item is found by its text. Text that matches no item, such as a half-typed one,
        // gives -1 and leaves the dependent cells as they are.
        const int pos = static_cast<int>(grid->rule(row, column).listItems().indexOf(text));
        if (pos < 0) return;
        if (row == kShutter) {
            // Position 0 is "No" in both twins' shutter lists.
            setCellShown(kDelay, column, pos != 0);
            // Sensors 1 and 2, and 3 and 4, can be one dual sensor on one shutter: the second of
            // the pair then follows the first.
            if (twin_.shutterPairs && (column == 0 || column == 2)) {
                const int partner = column + 1;
                const bool dual = twin_.shutterCodes.value(pos) == kPairedDual;
                // Picking "Dual" for sensor 1 gives sensor 2 the text "Dual", a cell without an
                // editor and the stored code 1. Picking "No" or "Yes" gives sensor 2 the text
                // "No", its list again and the stored code 0.
                const int partnerPos = dual ? static_cast<int>(twin_.shutterCodes.indexOf(kPairedDual)) : 0;
                grid->setCellText(kShutter, partner, twin_.shutterItems.value(partnerPos));
                grid->setCellKind(kShutter, partner, dual ? EditKind::None : EditKind::List);
                // Writing the cell's text raises no edit signal, so the partner's code is stored
                // here directly. Columns count from 0 and channels from 1, hence the added 1.
                book_->Field(ChannelField::Shutter, partner + 1).set(dual ? kPairedDual : 0);
            }
        } else if (row == kPositions) {
            // Item "1" is at position 0, so a position other than 0 means more than one position.
            for (int r = kCurrent; r <= kIndexer; ++r) setCellShown(r, column, pos != 0);
        } else {
            setCellShown(kDrive, column, pos == 1);
        }
    });
}

void frmChannels::markChanged() {
    DataChanged = true;
    // A transfer clears this flag before its first exchange and, when it succeeds, copies it into
    // DataChanged.
    if (Busy()) editedInTransfer_ = true;
}

ChannelSelection frmChannels::checkedChannels() const {
    ChannelSelection s{};
    for (int i = 1; i <= 4; ++i) s[static_cast<size_t>(i)] = chkSelect[static_cast<size_t>(i)]->isChecked();
    return s;
}

void frmChannels::setTransferButtonsEnabled(bool enabled) {
    cmdUpLoad->setEnabled(enabled);
    cmdDnLoad->setEnabled(enabled);
}

void frmChannels::cmdUpLoad_Click() {
    // A click can arrive while another transfer waits for a reply, so this is tested before
    // anything is committed.
    if (Busy()) return;
    if (!ParamGrid::CommitAll(this)) return;
    // The object lives until the method returns, so refilling the grid still happens inside the
    // transfer.
    Transfer transfer(*this, true);
    setTransferButtonsEnabled(false);
    editedInTransfer_ = false;
    // Success leaves the window unchanged unless the user edited during the reads. A failed upload
    // leaves DataChanged as it was, because the old working copies are back.
    if (ChannelUpload(*book_, twin_, checkedChannels())) DataChanged = editedInTransfer_;
    // The grid is refilled after a failure too, so that it shows the restored copies.
    LoadForm();
    setTransferButtonsEnabled(true);
}

void frmChannels::cmdDnLoad_Click() {
    if (Busy()) return;
    if (!ParamGrid::CommitAll(this)) return;
    Transfer transfer(*this, true);
    setTransferButtonsEnabled(false);
    editedInTransfer_ = false;
    // An edit made while the channels were being written may not have reached the instrument.
    if (ChannelDownload(*book_, twin_, checkedChannels()) == DownloadOutcome::Written) DataChanged = editedInTransfer_;
    // The grid is not refilled: the working channel copy holds what was written.
    setTransferButtonsEnabled(true);
}

void frmChannels::cmdSave_Click() {
    if (Busy()) return;
    // Committing comes first because the commit itself can set DataChanged, which is passed on
    // below.
    if (!ParamGrid::CommitAll(this)) return;
    // The instrument configures its I/O from the channels: they go there first, and the edits
    // are kept whatever the download's outcome.
    const CloseStep step = AskToWriteBeforeClose(DataChanged, twin_.saveMessage, twin_.saveTitle, twin_.saveTitle,
                                                 [this] { cmdDnLoad_Click(); });
    if (step == CloseStep::StayOpen) return;
    // The program-wide tables change on Keep alone; a result that is neither StayOpen nor Keep
    // closes the window without storing the copies.
    if (step == CloseStep::Keep) book_->PutGlobalData();
    closeWindow(QDialog::Accepted);
}

void frmChannels::cmdCancel_Click() {
    // A running transfer still uses the book and the window's controls, so the request is ignored
    // until it has ended.
    if (Busy()) return;
    closeWindow(QDialog::Rejected);
}

// The window lives on the stack and takes its working copies with it when runModal returns.
// Form_Load has to run first, or the grid would open without rules or data.
void ShowSensorEditor(QWidget* owner) {
    frmChannels form(SensorTwin(), owner);
    form.Form_Load();
    form.runModal();
}

void ShowSourceEditor(QWidget* owner) {
    frmChannels form(SourceTwin(), owner);
    form.Form_Load();
    form.runModal();
}
