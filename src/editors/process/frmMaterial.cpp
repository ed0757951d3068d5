// The material editor window: the material list, the density and Z-factor boxes with their
// spinners, the range check, the rename and the close.
#include "editors/process/frmMaterial.h"

#include "editors/setup/EditRows.h"
#include "params/Model.h"
#include "params/ParamColumns.h"
#include "platform/MsgBox.h"
#include "support/TextHelpers.h"
#include "support/Numbers.h"
#include "support/ScreenReader.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>

namespace {

// The lengths leave room for two decimals: five characters hold "12.34", four hold "1.23".
// showValue may widen a box for a longer stored value, and the next accepted or stepped value sets
// the limit back.
constexpr int kDensityLength = 5;
constexpr int kZFactorLength = 4;

// The C locale gives a decimal point on every desktop, so 270 becomes "2.70". The handlers read
// this same text back with LeadingNumber.
QString Hundredths(int value) { return QLocale::c().toString(value / 100.0, 'f', 2); }

// The spinner value of a number: hundredths, rounded half to even.
int ToSpinner(double value) {
    // A value that is not finite has no step and becomes 0. The two limits below keep the cast
    // inside the range of int, since converting a larger double would be undefined.
    if (!std::isfinite(value)) return 0;
    const double r = std::nearbyint(value * 100);
    if (r > 1e9) return 1000000000;
    if (r < -1e9) return -1000000000;
    return static_cast<int>(r);
}

// Materials count from 1 and the index is used unchecked, so callers must pass 1 to NUM_MATERIALS,
// as materialNum does.
MaterialRecord& Material(int m) { return MaterialList[static_cast<size_t>(m)]; }

// Each box's caption, range, message and tool tip are the member's editor row in the parameter
// catalogue; the arrows step through the same range in hundredths.
const EditRow& densityRow() { return MaterialColumns().rowOf(&MaterialRecord::Density)->edit; }
const EditRow& zFactorRow() { return MaterialColumns().rowOf(&MaterialRecord::ZFactor)->edit; }

}  // namespace

// The spinner takes no focus, so a click on its arrows leaves the focus where it was and causes no
// FocusOut in the value box.
UpDownSpinner::UpDownSpinner(QWidget* parent) : QSpinBox(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The text field is never seen or typed into: the box beside the arrows shows the value.
    lineEdit()->setVisible(false);
    lineEdit()->setReadOnly(true);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
}

// Only the arrows need room, so the width ignores the text field. With an arrow 16 pixels wide and
// a font 18 high, it is max(16, 18) + 2 = 20. The height stays that of an ordinary spin box.
QSize UpDownSpinner::sizeHint() const {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
    const int w = std::max(up.width(), fontMetrics().height()) + 2;
    return QSize(w, QSpinBox::sizeHint().height());
}

frmMaterial::frmMaterial(QWidget* owner) : EditorDialog(owner, QStringLiteral("frmMaterial"), QStringLiteral("Materials")) {
    setProperty("HelpContextID", kHelpContextID);
    buildControls();
}

frmMaterial::~frmMaterial() = default;

void frmMaterial::buildControls() {
    auto named = [](QWidget* w, const char* name, const QString& accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
    };
    cboMaterials = new QComboBox(this);
    named(cboMaterials, "cboMaterials", QStringLiteral("Materials"));
    cboMaterials->setToolTip(QStringLiteral("Select a material to edit."));
    cboMaterials->setMaxVisibleItems(20);
    NameListAfterField(cboMaterials);
    cboMaterials->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("W").repeated(16)));

    lblMaterial[0] = new QLabel(RowCaption(densityRow()), this);
    named(lblMaterial[0], "lblMaterial0", RowCaption(densityRow()));
    lblMaterial[1] = new QLabel(RowCaption(zFactorRow()), this);
    named(lblMaterial[1], "lblMaterial1", RowCaption(zFactorRow()));

    // The box is passed as a reference to the member pointer, so the new widget lands in
    // txtDensity or txtZFactor directly. The event filter installed here is what brings Enter and
    // focus loss to this class.
    auto box = [&](QLineEdit*& b, const char* name, const QString& accessible, int length, const QString& tip) {
        b = new QLineEdit(this);
        named(b, name, accessible);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        b->setMaxLength(length);
        b->setToolTip(tip);
        b->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0")) * 7 + 8);
        b->installEventFilter(this);
    };
    box(txtDensity, "txtDensity", RowCaption(densityRow()), kDensityLength, RowText(densityRow().tip));
    box(txtZFactor, "txtZFactor", RowCaption(zFactorRow()), kZFactorLength, RowText(zFactorRow().tip));
    // Each caption names the box typed into below it; its arrows are named after it.
    lblMaterial[0]->setBuddy(txtDensity);
    lblMaterial[1]->setBuddy(txtZFactor);

    spnDensity = new UpDownSpinner(this);
    named(spnDensity, "spnDensity", RowCaption(densityRow()) + QStringLiteral(" arrows"));
    // The range is in hundredths like the spinner's value, so a minimum of 0.5 becomes 50 and one
    // step is 0.01.
    spnDensity->setRange(ToSpinner(densityRow().minimum), ToSpinner(densityRow().maximum));
    spnDensity->setSingleStep(1);
    spnZFactor = new UpDownSpinner(this);
    named(spnZFactor, "spnZFactor", RowCaption(zFactorRow()) + QStringLiteral(" arrows"));
    spnZFactor->setRange(ToSpinner(zFactorRow().minimum), ToSpinner(zFactorRow().maximum));
    spnZFactor->setSingleStep(1);

    QFont bold = font();
    bold.setBold(true);
    cmdClose = new QPushButton(QStringLiteral("&OK"), this);
    named(cmdClose, "cmdClose", QStringLiteral("OK"));
    cmdClose->setFont(bold);
    cmdEdit = new QPushButton(QStringLiteral("&Rename"), this);
    named(cmdEdit, "cmdEdit", QStringLiteral("Rename"));
    cmdEdit->setToolTip(QStringLiteral("Rename the selecetd material."));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    cmdClose->setAutoDefault(false);
    cmdEdit->setAutoDefault(false);

    auto* g = new QGridLayout(this);
    g->addWidget(cboMaterials, 0, 0, 1, 5);
    g->addWidget(lblMaterial[0], 1, 0, 1, 2);
    g->addWidget(lblMaterial[1], 1, 3, 1, 2);
    g->addWidget(txtDensity, 2, 0);
    g->addWidget(spnDensity, 2, 1);
    g->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * 2);
    g->addWidget(txtZFactor, 2, 3);
    g->addWidget(spnZFactor, 2, 4);
    g->addWidget(cmdClose, 0, 5);
    g->addWidget(cmdEdit, 2, 5);
    g->setHorizontalSpacing(2);
    g->setSizeConstraint(QLayout::SetFixedSize);

    // The signals are connected after the ranges are set. setRange can move a spinner's value and
    // emit valueChanged, and with the slots connected that would write into material 1, the number
    // materialNum gives while nothing is selected.
    connect(cboMaterials, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboMaterials_Click(); });
    connect(spnDensity, qOverload<int>(&QSpinBox::valueChanged), this, [this] { spnDensity_Change(); });
    connect(spnZFactor, qOverload<int>(&QSpinBox::valueChanged), this, [this] { spnZFactor_Change(); });
    connect(cmdEdit, &QPushButton::clicked, this, &frmMaterial::cmdEdit_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmMaterial::cmdClose_Click);
}

void frmMaterial::Form_Load() {
    {
        // Adding the first entry to an empty list selects it, so the index is set to -1 while
        // signals are blocked. The later change from -1 to 0 then emits the signal that fills the
        // boxes; without it the index would already be 0 and nothing would be shown.
        const QSignalBlocker block(cboMaterials);
        cboMaterials->clear();
        for (int m = 1; m <= NUM_MATERIALS; ++m) cboMaterials->addItem(Material(m).Name.str());
        cboMaterials->setCurrentIndex(-1);
    }
    // Selecting the first entry shows material 1.
    cboMaterials->setCurrentIndex(0);
}

// List position i is material i + 1. With no selection the answer is 1, so the result can be used
// as an index without a further check.
int frmMaterial::materialNum() const {
    const int i = cboMaterials->currentIndex();
    return i >= 0 && i < NUM_MATERIALS ? i + 1 : 1;
}

// Shows a stored value: with two decimals when it is a whole number of hundredths inside the
// spinner's range, else exactly as stored (a Z-factor in thousandths, a value from a file), so
// what the box shows is what the record holds. The spinner stands at the nearest step.
void frmMaterial::showValue(QLineEdit* box, UpDownSpinner* spin, double value, int maxLength) {
    const int steps = ToSpinner(value);
    {
        // With its signal on, the spinner would store its rounded step as the record's value. A
        // Z-factor of 0.529 sits at step 53, so merely showing it would change it to 0.53.
        const QSignalBlocker block(spin);
        spin->setValue(steps);
    }
    // 2.70 is 270 steps and counts as exact if the range includes it. 0.529 is 52.9 against 53 and
    // does not. The tolerance of 1e-9 absorbs the error of the multiplication by 100.
    const bool exact = std::isfinite(value) && std::fabs(value * 100 - steps) < 1e-9 && steps >= spin->minimum() &&
                       steps <= spin->maximum();
    const QString text = exact ? Hundredths(steps) : NumberText(value);
    // QLineEdit cuts a text that exceeds its limit, so the limit is raised before the text is set.
    box->setMaxLength(std::max(maxLength, static_cast<int>(text.size())));
    box->setText(text);
    box->setModified(false);
}

// Uses the blocked path of showValue for both boxes, so changing the selection only reads the
// record and never writes it.
void frmMaterial::cboMaterials_Click() {
    const MaterialRecord& mat = Material(materialNum());
    showValue(txtDensity, spnDensity, mat.Density, kDensityLength);
    showValue(txtZFactor, spnZFactor, mat.ZFactor, kZFactorLength);
}

// Runs when the arrows change the value, as the other places that set the spinner block its
// signal. The text is written first and the record is filled from it, so box and record agree on
// the two decimals.
void frmMaterial::spnDensity_Change() {
    txtDensity->setMaxLength(kDensityLength);
    txtDensity->setText(Hundredths(spnDensity->value()));
    txtDensity->setModified(false);
    Material(materialNum()).Density = LeadingNumber(txtDensity->text());
}

void frmMaterial::spnZFactor_Change() {
    txtZFactor->setMaxLength(kZFactorLength);
    txtZFactor->setText(Hundredths(spnZFactor->value()));
    txtZFactor->setModified(false);
    Material(materialNum()).ZFactor = LeadingNumber(txtZFactor->text());
}

// Judges the number read from the text, with both limits allowed. On a refusal the text stays as
// typed, so the user can correct it after the message.
bool frmMaterial::CheckRange(QLineEdit* box, const EditRow& row) {
    const double v = LeadingNumber(box->text());
    if (v >= row.minimum && v <= row.maximum) return true;
    MsgBox(RowText(row.message), vbOKOnly);
    // Giving the focus back is no user leaving the other box: that box checks nothing now, so
    // two refused boxes can never hand the focus and the message back and forth.
    refocusing_ = true;
    box->setFocus(Qt::OtherFocusReason);
    refocusing_ = false;
    return false;
}

// Takes a typed value into the record and returns false only when it is out of range. An in-range
// 0.529 moves the spinner to 53, and the box and the record both become 0.53.
bool frmMaterial::acceptTyped(QLineEdit* box) {
    // An untouched box is accepted without a check. A stored value that is finer than hundredths
    // or out of range is therefore not rounded or refused just because the focus passes through
    // its box.
    if (!box->isModified()) return true;
    UpDownSpinner* spin = box == txtDensity ? spnDensity : spnZFactor;
    if (!CheckRange(box, box == txtDensity ? densityRow() : zFactorRow())) return false;
    {
        // The spinner's change handler would write the box and the record itself, so it is kept
        // silent while this method does both.
        const QSignalBlocker block(spin);
        spin->setValue(ToSpinner(LeadingNumber(box->text())));
    }
    box->setMaxLength(box == txtDensity ? kDensityLength : kZFactorLength);
    box->setText(Hundredths(spin->value()));
    box->setModified(false);
    MaterialRecord& mat = Material(materialNum());
    (box == txtDensity ? mat.Density : mat.ZFactor) = LeadingNumber(box->text());
    return true;
}

// Density is checked first, and the loop stops at the first refusal, so at most one message
// appears and the focus lands on that box.
bool frmMaterial::acceptPending() {
    for (QLineEdit* box : {txtDensity, txtZFactor})
        if (box->isModified() && !acceptTyped(box)) return false;
    return true;
}

void frmMaterial::txtDensity_KeyPress(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) acceptTyped(txtDensity);
}

void frmMaterial::txtZFactor_KeyPress(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) acceptTyped(txtZFactor);
}

void frmMaterial::txtDensity_LostFocus() { acceptTyped(txtDensity); }
void frmMaterial::txtZFactor_LostFocus() { acceptTyped(txtZFactor); }

// Enter and a true loss of focus both end in acceptTyped. Enter is consumed here, while FocusOut
// goes on to the base class so that the box still handles it.
bool frmMaterial::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtDensity || watched == txtZFactor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (watched == txtDensity) txtDensity_KeyPress(key);
                else txtZFactor_KeyPress(key);
                return true;  // never a dialog button
            }
        } else if (event->type() == QEvent::FocusOut && !refocusing_) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A message box, a menu or a list popup taking the focus is not the user leaving.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason) {
                if (watched == txtDensity) txtDensity_LostFocus();
                else txtZFactor_LostFocus();
            }
        }
    }
    return EditorDialog::eventFilter(watched, event);
}

// Asks again until the name is accepted, or until the answer is empty or differs from the present
// name only in case, which ends it without a change. Each new prompt starts from the name still in
// the list, not from the refused one.
void frmMaterial::RenameMaterial() {
    const int m = materialNum();
    MaterialRecord& mat = Material(m);
    for (;;) {
        QString answer = InputBox(QStringLiteral("Enter new name:"), QStringLiteral("Edit Material"),
                                  cboMaterials->itemText(m - 1).trimmed());
        answer = answer.size() > 16 ? answer.left(16) : answer.trimmed();
        if (answer.isEmpty() || answer.toUpper() == mat.Name.trimmed().toUpper()) return;
        if (!IsSendableName(answer)) {
            MsgBox(QStringLiteral("Material names may contain only printable ASCII characters other than \"!\"."),
                   vbOKOnly);
            continue;
        }
        int duplicate = 0;
        // The comparison ignores case and covers all materials. The one being renamed cannot match
        // here, as an answer equal to its own name has already returned.
        for (int i = 1; i <= NUM_MATERIALS && duplicate == 0; ++i)
            if (answer.toUpper() == Material(i).Name.trimmed().toUpper()) duplicate = i;
        if (duplicate != 0) {
            MsgBox(QStringLiteral("Duplicate Name @ Material #") + QString::number(duplicate) + QStringLiteral("."),
                   vbOKOnly);
            continue;
        }
        // The record and the list entry are changed together, because the list holds its own copy
        // of the name. The selection stays on the same material, and its signal is blocked so the
        // value boxes are not reloaded.
        mat.Name = answer;
        const QSignalBlocker block(cboMaterials);
        cboMaterials->setItemText(m - 1, answer);
        cboMaterials->setCurrentIndex(m - 1);
        return;
    }
}

void frmMaterial::cmdEdit_Click() { RenameMaterial(); }

void frmMaterial::cmdClose_Click() {
    // A typed value still waiting is taken (or refused, keeping the window open on it) first.
    if (!acceptPending()) return;
    closeWindow(QDialog::Accepted);
}

// The close box follows the same rule as OK: a refused value keeps the window open. There is no
// backup in this window, so accepted values stay in MaterialList however it is closed.
bool frmMaterial::closeBoxPressed() { return acceptPending(); }

// Form_Load must run before the window is shown, since the constructor leaves the material list
// and both boxes empty.
void ShowMaterialEditor(QWidget* owner) {
    frmMaterial form(owner);
    form.Form_Load();
    form.runModal();
}
