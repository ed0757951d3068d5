/*
 * Runs a dialog that edits the axis ranges, grid spacing and grid visibility of four charts.
 * Form_Load copies the charts' settings into the spinners and check boxes, which hold the working
 * values until OK writes them back or Cancel drops them. Each spinner announces its changes, and a
 * handler writes the new number into the box beside it; Up and Down pressed in a box travel the
 * other way, through eventFilter to the spinner. A property on each box also leads a screen reader
 * to that spinner. The boxes must be attached to their spinners before the settings are loaded.
 */
#include "monitor/frmGraphSet.h"

#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// A stored value as the whole number a spinner holds (halves to the even number). A value
// outside the spinner's range is held as it is, so opening and closing the dialog keeps it.
int whole(double v) {
    // NaN passes through clamp unchanged, and converting it to int is undefined, so it is caught
    // first.
    if (std::isnan(v)) return 0;
    // Rounding comes first, then the limits of int, because converting a double beyond them is
    // undefined. 2.5 gives 2, 3.5 gives 4 and 1e12 gives 2147483647.
    return static_cast<int>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// A value box is, to a screen reader, what the user works with: a value that Up, Down and the
// arrows step (a spin button, its value read and set through the spinner), not a text field one
// can type into, nor one that is read only.
constexpr const char* kStepBox = "kdxStepBox";   // the UpDown that steps the box (set on attaching)

// Gives null while the property still holds the null pointer set by valueBox, so callers check the
// result before using it.
UpDown* stepperOf(const QWidget* box) { return qobject_cast<UpDown*>(box->property(kStepBox).value<QObject*>()); }

// Presents a marked line edit as a spin button. It stores no spinner of its own but looks it up on
// each call, so an interface created before the box is attached still works afterwards.
class StepBoxAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepBoxAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::SpinBox) {}
    // The result travels as a void pointer, so it must already point at the value interface part
    // of the object. A plain "this" would carry the address of a different base class.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        // ValueText puts a space before numbers that are not negative; trimming turns " 5" into
        // "5" for the reader. The cast holds because the factory makes this class for line edits
        // alone.
        if (t == QAccessible::Value) return static_cast<const QLineEdit*>(widget())->text().trimmed();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The box is a read-only line edit underneath, and the base class reports it that way.
        // Both flags are cleared so that it is announced as a value that can be stepped.
        s.editable = false;
        s.readOnly = false;
        return s;
    }
    QVariant currentValue() const override {
        const UpDown* s = stepperOf(widget());
        return s ? QVariant(s->value()) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        // The spinner itself accepts values outside its range, so the limit is applied here: 150
        // sent to a 0 to 100 spinner becomes 100. The box text then follows through valueChanged,
        // as it does after an arrow click.
        if (UpDown* s = stepperOf(widget())) s->setValue(std::clamp(value.toInt(), s->minimum(), s->maximum()));
    }
    QVariant maximumValue() const override {
        const UpDown* s = stepperOf(widget());
        return s ? QVariant(s->maximum()) : QVariant();
    }
    QVariant minimumValue() const override {
        const UpDown* s = stepperOf(widget());
        return s ? QVariant(s->minimum()) : QVariant();
    }
    QVariant minimumStepSize() const override {
        const UpDown* s = stepperOf(widget());
        return s ? QVariant(s->singleStep()) : QVariant();
    }
};

// Qt offers objects to this factory by class name. A line edit without the property gets null,
// which leaves it to Qt's ordinary handling. The test is for a valid property, not for a spinner,
// so a box that holds a null pointer already counts.
QAccessibleInterface* StepBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QLineEdit") && object && object->property(kStepBox).isValid())
        return new StepBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// A bordered box with the value centred: it cannot be typed into, but it takes the focus, so a
// keyboard user reaches every value and a screen reader names it and reads it.
QLineEdit* valueBox(QWidget* parent, const QString& name, const QString& spoken, const QString& tip) {
    // A function-local static runs its initializer once, so the factory is installed before the
    // first box exists and not again for later boxes or dialogs.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&StepBoxFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* l = new QLineEdit(parent);
    // Marked before anything asks for its accessible interface; the spinner comes on attaching.
    l->setProperty(kStepBox, QVariant::fromValue<QObject*>(nullptr));
    l->setObjectName(name);
    l->setAccessibleName(spoken);
    l->setReadOnly(true);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(40);
    l->setMaximumWidth(56);
    l->setToolTip(tip);
    return l;
}

// Makes a stepper that moves by one and is not yet tied to a box; attach in the constructor makes
// that link.
UpDown* spinner(QWidget* parent, const QString& name, const QString& spoken, const QString& tip, int low, int high) {
    auto* s = new UpDown(parent);
    s->setObjectName(name);
    s->setFieldName(spoken);
    s->setToolTip(tip);
    s->setRange(low, high);
    s->setSingleStep(1);
    return s;
}

// Lays out one captioned field: the caption spans both grid columns, with the box and its spinner
// side by side below. Adding them to this layout moves both from the frame they were created in to
// the new widget.
QWidget* column(QWidget* parent, const QString& caption, QLineEdit* box, UpDown* spin) {
    auto* w = new QWidget(parent);
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(1);
    auto* label = new QLabel(caption, w);
    g->addWidget(label, 0, 0, 1, 2, Qt::AlignCenter);
    g->addWidget(box, 1, 0);
    // The caption over the box is its label to a screen reader as well (the box's sibling here).
    label->setBuddy(box);
    g->addWidget(spin, 1, 1);
    return w;
}

}  // namespace

QString frmGraphSet::ValueText(int v) {
    // The space stands where a minus sign would be: 5 gives " 5" and -5 gives "-5". The text is
    // for display; values are read from the spinners, not parsed back from it.
    return v >= 0 ? QStringLiteral(" ") + QString::number(v) : QString::number(v);
}

frmGraphSet::frmGraphSet(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmGraphSet"));
    setWindowTitle(QStringLiteral("Configure Graph"));
    // Naming the hints one by one leaves out the title bar's close button, so the dialog is left
    // through its buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Closing destroys the dialog, which is what resets the guarded pointer in ShowGraphSetWindow.
    setAttribute(Qt::WA_DeleteOnClose);

    const QString captions[4] = {QStringLiteral("Rate - Y Axis"), QStringLiteral("Deviation - Y Axis"),
                                 QStringLiteral("Power - Y Axis"), QStringLiteral("Sensor Rates - Y Axis")};
    // Every frame holds the same captions: a screen reader names each control with its frame.
    const QString spokenAxis[4] = {QStringLiteral("Rate Y Axis "), QStringLiteral("Deviation Y Axis "),
                                   QStringLiteral("Power Y Axis "), QStringLiteral("Sensor Rates Y Axis ")};
    const QString tipMax = QStringLiteral("Set graph Y axis maximum.");
    const QString tipMin = QStringLiteral("Set graph Y axis minimum.");
    const QString tipGrid = QStringLiteral("Set graph Y axis grid spacing.");
    auto* grid = new QGridLayout(this);
    // Call this after a frame has been filled: the search goes through nested widgets but finds
    // only those that already exist, and later ones would inherit the bold font.
    auto boldFrame = [](QGroupBox* f) {
        QFont font = f->font();
        font.setBold(true);
        f->setFont(font);
        // The controls inside keep the ordinary weight.
        for (QWidget* child : f->findChildren<QWidget*>()) {
            QFont cf = child->font();
            cf.setBold(false);
            child->setFont(cf);
        }
    };
    // Index 0 to 3 picks the array slot, the object name suffix and the grid row. Row 4 is left
    // for the X axis frame and row 5 for the buttons.
    for (int i = 0; i < 4; ++i) {
        const size_t k = static_cast<size_t>(i);
        const QString n = QString::number(i);
        auto* f = new QGroupBox(captions[i], this);
        f->setObjectName(QStringLiteral("fraYAxis") + n);
        fraYAxis[k] = f;
        const QString& axis = spokenAxis[i];
        lblYMax[k] = valueBox(f, QStringLiteral("lblYMax") + n, axis + QStringLiteral("Maximum"), tipMax);
        spnYmax[k] = spinner(f, QStringLiteral("spnYmax") + n, axis + QStringLiteral("Maximum"), tipMax, 0, 100);
        lblYMin[k] = valueBox(f, QStringLiteral("lblYMin") + n, axis + QStringLiteral("Minimum"), tipMin);
        spnYMin[k] = spinner(f, QStringLiteral("spnYMin") + n, axis + QStringLiteral("Minimum"), tipMin, -100, 100);
        lblYGrid[k] = valueBox(f, QStringLiteral("lblYGrid") + n, axis + QStringLiteral("Grid Spacing"), tipGrid);
        spnYGrid[k] = spinner(f, QStringLiteral("spnYGrid") + n, axis + QStringLiteral("Grid Spacing"), tipGrid, 0, 100);
        chkYDiv[k] = new QCheckBox(QStringLiteral("Grid Visible"), f);
        chkYDiv[k]->setObjectName(QStringLiteral("chkYDiv") + n);
        chkYDiv[k]->setAccessibleName(axis + QStringLiteral("Grid Visible"));
        chkYDiv[k]->setToolTip(QStringLiteral("Show Y grid lines."));
        auto* h = new QHBoxLayout(f);
        h->addWidget(column(f, QStringLiteral("Maximium"), lblYMax[k], spnYmax[k]));
        h->addWidget(column(f, QStringLiteral("Minimum"), lblYMin[k], spnYMin[k]));
        h->addWidget(column(f, QStringLiteral("Grid Spacing"), lblYGrid[k], spnYGrid[k]));
        h->addWidget(chkYDiv[k], 0, Qt::AlignBottom);
        boldFrame(f);
        grid->addWidget(f, i, 0, 1, 2);
    }
    fraXAxis = new QGroupBox(QStringLiteral("All Graphs - X Axis"), this);
    fraXAxis->setObjectName(QStringLiteral("fraXAxis"));
    const QString tipInterval = QStringLiteral("Set graph X axis (time) interval.");
    const QString tipXGrid = QStringLiteral("Set graph X axis grid spacing.");
    const QString xAxis = QStringLiteral("X Axis ");
    lblInterval = valueBox(fraXAxis, QStringLiteral("lblInterval"), xAxis + QStringLiteral("Interval"), tipInterval);
    spnInterval = spinner(fraXAxis, QStringLiteral("spnInterval"), xAxis + QStringLiteral("Interval"), tipInterval, 0, 100);
    lblXGrid = valueBox(fraXAxis, QStringLiteral("lblXGrid"), xAxis + QStringLiteral("Grid Spacing"), tipXGrid);
    spnXGrid = spinner(fraXAxis, QStringLiteral("spnXGrid"), xAxis + QStringLiteral("Grid Spacing"), tipXGrid, 0, 20);
    chkXDiv = new QCheckBox(QStringLiteral("Grid Visible"), fraXAxis);
    chkXDiv->setObjectName(QStringLiteral("chkXDiv"));
    chkXDiv->setAccessibleName(xAxis + QStringLiteral("Grid Visible"));
    chkXDiv->setToolTip(QStringLiteral("Show X grid lines."));
    auto* hx = new QHBoxLayout(fraXAxis);
    hx->addWidget(column(fraXAxis, QStringLiteral("Interval"), lblInterval, spnInterval));
    hx->addWidget(column(fraXAxis, QStringLiteral("Grid Spacing"), lblXGrid, spnXGrid));
    hx->addWidget(chkXDiv, 0, Qt::AlignBottom);
    boldFrame(fraXAxis);
    grid->addWidget(fraXAxis, 4, 0, 1, 2);

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Close form and save values."));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a value box
    // would then press one and close the dialog.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Close form and abandon changes."));
    cmdCancel->setAccessibleName(QStringLiteral("Cancel"));
    cmdCancel->setAutoDefault(false);
    grid->addWidget(cmdOK, 5, 0);
    grid->addWidget(cmdCancel, 5, 1);
    // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(cmdOK, &QPushButton::clicked, this, &frmGraphSet::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGraphSet::cmdCancel_Click);

    // Every spinner change shows the new value in its value box.
    auto attach = [this](UpDown* s, QLineEdit* box) {
        // From here on stepperOf finds the spinner for this box.
        box->setProperty(kStepBox, QVariant::fromValue<QObject*>(s));
        // The box is the context object, so the connection ends with it and the handler cannot run
        // on a destroyed box.
        connect(s, &UpDown::valueChanged, box, [box](int v) {
            box->setText(ValueText(v));
            // Tells assistive tools about the new number itself, in keeping with the spin button
            // role.
            QAccessibleValueChangeEvent changed(box, v);
            QAccessible::updateAccessibility(&changed);
        });
        // valueChanged fires only on a change, so a spinner at 0 that is loaded with 0 would
        // otherwise leave its box empty.
        box->setText(ValueText(s->value()));
        box->installEventFilter(this);
        spinnerOf_.push_back({box, s});
    };
    for (size_t k = 0; k < 4; ++k) {
        attach(spnYmax[k], lblYMax[k]);
        attach(spnYMin[k], lblYMin[k]);
        attach(spnYGrid[k], lblYGrid[k]);
    }
    attach(spnInterval, lblInterval);
    attach(spnXGrid, lblXGrid);

    // Runs after attaching, so the loaded values reach the boxes through valueChanged.
    Form_Load();
    // The first field; the arrows beside it take no focus.
    lblYMax[0]->setFocus(Qt::OtherFocusReason);
}

bool frmGraphSet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With Shift, Ctrl or Alt held, the key goes on to the box as usual.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            for (const auto& [box, spin] : spinnerOf_) {
                if (box != watched) continue;
                if (key->key() == Qt::Key_Up) spin->stepUp();
                else spin->stepDown();
                // Consumes the key, so neither the box nor the dialog acts on it a second time.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmGraphSet::Form_Load() {
    setProperty("HelpContextID", kHelpContextID);
    for (int i = 0; i < 4; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Charts are numbered from 1 while the control arrays start at 0, so slot 0 shows chart 1.
        cGraph& g = Graphs(i + 1);
        spnYMin[k]->setValue(whole(g.YMin()));
        spnYmax[k]->setValue(whole(g.YMax()));
        spnYGrid[k]->setValue(g.YDiv());
        // 1 means the grid is shown; any other value leaves the box unticked, and cmdOK_Click
        // writes 2 for that.
        chkYDiv[k]->setChecked(g.YGrid_Enable() == 1);
        // The time controls are set from every chart in turn and so show the sensor rate chart's.
        spnInterval->setValue(whole(g.XWide()));
        spnXGrid->setValue(whole(g.XDiv()));
        chkXDiv->setChecked(g.XGrid_Enable() == 1);
    }
}

// Copies the controls to the charts. The single set of X axis values goes to all four, so they
// share one time axis afterwards, even if their settings differed before.
void frmGraphSet::cmdOK_Click() {
    for (int i = 0; i < 4; ++i) {
        const size_t k = static_cast<size_t>(i);
        cGraph& g = Graphs(i + 1);
        g.YMin(static_cast<float>(spnYMin[k]->value()));
        g.YMax(static_cast<float>(spnYmax[k]->value()));
        // A spinner can hold a number outside its range, so it is limited before narrowing to 16
        // bits: 40000 is stored as 32767 and does not wrap to a negative number.
        g.YDiv(static_cast<int16_t>(std::clamp(spnYGrid[k]->value(), -32768, 32767)));
        g.YGrid_Enable(chkYDiv[k]->isChecked() ? 1 : 2);
        g.XWide(static_cast<float>(spnInterval->value()));
        g.XDiv(static_cast<float>(spnXGrid->value()));
        g.XGrid_Enable(chkXDiv->isChecked() ? 1 : 2);
    }
    done(QDialog::Accepted);
}

// Nothing needs undoing, because stepping changes the spinners and not the charts.
void frmGraphSet::cmdCancel_Click() { done(QDialog::Rejected); }

// QDialog calls this on Esc. Going through done, which does not call reject, avoids a loop.
void frmGraphSet::reject() { cmdCancel_Click(); }

frmGraphSet* ShowGraphSetWindow(QWidget* owner) {
    // Becomes null by itself when the closed dialog is deleted, so the next call builds a new one
    // with freshly loaded settings. While a dialog is open it is reused and the owner argument is
    // ignored. Callers should not keep the returned pointer past closing.
    static QPointer<frmGraphSet> window;
    if (!window) window = new frmGraphSet(owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window.data();
}
