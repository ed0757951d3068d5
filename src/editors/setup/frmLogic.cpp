/*
 * Builds and runs the logic statement editor, where each numbered statement has a name, an IF
 * condition stored as a row of integer codes and one THEN action code. Form_Load copies the global
 * tables into a working set, the edits change that set, and OK writes it back. SetStatementNumber
 * is the common refresh: it makes a statement current, redraws it and, through IfString, recounts
 * ifCount_, on which Add, the operator buttons and Back rely. A download or upload locks the
 * controls, works on the same working set and ends by refreshing the lists and the statement
 * shown.
 */
#include "editors/setup/frmLogic.h"

#include "editors/setup/LogicCodes.h"
#include "editors/setup/SetupSteps.h"
#include "link/Comm.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/ScreenReader.h"
#include "support/TextHelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

namespace {

QString N(int n) { return QString::number(n); }

// The names box tells the window before it opens its list: a name typed into it is taken then.
class NamesBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    // May be left empty; showPopup tests it before the call.
    std::function<void()> beforeDropDown;
    // The hook has to run before the base class opens the list. It stores the typed name in the
    // current entry, so the list opens with the new name, and once the list is visible the
    // focus-out handler no longer takes it.
    void showPopup() override {
        if (beforeDropDown) beforeDropDown();
        QComboBox::showPopup();
    }
};


void SelectError(const QString& text) { MsgBox(text, vbOKOnly | vbExclamation, QStringLiteral("Select Error")); }

// The row of the selected item, -1 when none is selected.
int SelectedRow(const QListWidget* list) {
    // Asks for the selection and not the current row, because a list can have a current row with
    // nothing selected. The lists allow a single selection, so the first item is the whole answer.
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// Leaves the list with no current row and no selection, so the user has to pick an item afresh
// after each refill. The blocker keeps the refill from reaching the window's selection handlers.
void FillList(QListWidget* list, const QStringList& items) {
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(items);
    list->setCurrentItem(nullptr);
    list->clearSelection();
}

// Drops the mnemonic marks so that a width is measured on the characters actually drawn: "Cop&y"
// is measured as "Copy".
QString VisibleText(const QString& caption) {
    QString t = caption;
    return t.remove(QLatin1Char('&'));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building

frmLogic::frmLogic(QWidget* owner)
    : EditorDialog(owner, QStringLiteral("frmLogic"), QStringLiteral("Edit Logic Statements")) {
    // Only the controls exist after construction. The statements appear once Form_Load has run.
    buildControls();
}

frmLogic::~frmLogic() = default;

// Defines small factory lambdas first, then creates the controls frame by frame, lays them out,
// sizes the IF box and makes most of the connections last. Sizes come from font metrics, not fixed
// pixels, so the window scales with the desktop font.
void frmLogic::buildControls() {
    // Explicitly not bold, so that controls inside a bold frame do not inherit its weight.
    QFont plain = font();
    plain.setBold(false);
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics fm(plain);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Width of the longest text plus the scroll bar and four average characters, so a vertical
    // scroll bar that appears later does not cover the text.
    const auto listWidth = [&](const QStringList& texts) {
        int w = 0;
        for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
        return w + scrollBar + 4 * fm.averageCharWidth();
    };
    const int listHeight = 15 * fm.height();

    // The minimum width is measured in the plain font, with two average characters of room on each
    // side of the caption.
    const auto button = [&](const QString& name, const QString& caption, const QString& tip) {
        QPushButton* b = makeButton(name, caption, tip);
        b->setMinimumWidth(fm.horizontalAdvance(VisibleText(caption)) + 4 * fm.averageCharWidth());
        return b;
    };
    // Each list is named by the frame it stands in and the label over it ("IF Category").
    const auto list = [&](const QString& name, const QString& spoken, QWidget* parent, const QStringList& widest) {
        auto* l = new QListWidget(parent);
        l->setObjectName(name);
        l->setAccessibleName(spoken);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        // Its current entry says it holds the focus only while the list does.
        KeepCurrentItemWhileUnfocused(l);
        // A fixed width keeps the columns still when another category fills the list with shorter
        // or longer items.
        l->setFixedWidth(listWidth(widest));
        l->setMinimumHeight(listHeight);
        return l;
    };
    // The horizontal policy is Ignored so that a long text wraps inside the width it is given and
    // cannot widen the window. The minimum height is five text lines plus 6 pixels.
    const auto textLabel = [&](const QString& name, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        l->setFrameShape(QFrame::Box);
        l->setFrameShadow(QFrame::Plain);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setMinimumHeight(5 * fm.height() + 6);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return l;
    };
    // The bold font is meant for the frame's title, but child widgets inherit it, which is why
    // plainChildren runs on each of these frames afterwards.
    const auto frame = [&](const QString& name, const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(name);
        g->setFont(bold);
        return g;
    };
    const auto caption = [&](const QString& text, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setFont(plain);
        return l;
    };
    // Controls inside a bold frame keep the window's plain font.
    const auto plainChildren = [&](QWidget* parent) {
        // findChildren searches all levels but finds only widgets that are already children, so
        // this has to be called after the frame has been filled.
        for (QWidget* w : parent->findChildren<QWidget*>()) w->setFont(plain);
    };

    // ---- Top row: number, names, Copy, Paste, Clear, Clear All.
    lblNumber = new QLabel(QStringLiteral("32."), this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setFont(bold);
    lblNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves room for a two-digit number, so the names box does not shift when the number goes
    // from 9 to 10.
    lblNumber->setFixedWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("32.")) + fm.averageCharWidth());

    auto* names = new NamesBox(this);
    names->beforeDropDown = [this] { cboNames_DropDown(); };
    cboNames = names;
    cboNames->setObjectName(QStringLiteral("cboNames"));
    cboNames->setAccessibleName(QStringLiteral("Logic Statement"));
    QFont namesFont = plain;
    // Makes the names larger than the other text by a fixed ratio: a window font of 11 points
    // gives 13 points here.
    namesFont.setPointSizeF(plain.pointSizeF() * 9.75 / 8.25);
    cboNames->setFont(namesFont);
    cboNames->setEditable(true);
    // Enter would otherwise add the typed text as a new entry. The box must keep one entry per
    // statement, because an entry's index is taken as the statement number minus 1.
    cboNames->setInsertPolicy(QComboBox::NoInsert);
    // Automatic completion could turn a half-typed new name into an existing entry, and
    // renameFromTypedText treats an existing entry as nothing typed.
    cboNames->setCompleter(nullptr);
    cboNames->setMaxVisibleItems(16);
    cboNames->setToolTip(QStringLiteral("Select and name logic statements."));
    cboNames->setMinimumWidth(QFontMetrics(namesFont).horizontalAdvance(QString(18, QLatin1Char('M'))) * 3 / 4 + scrollBar);
    // The box and its edit field are separate widgets and either can lose the focus, so both are
    // watched.
    cboNames->installEventFilter(this);
    cboNames->lineEdit()->installEventFilter(this);
    // On this desktop a screen reader reads a combo box by the entry it shows and its label by
    // the label that names it (the statement's number).
    lblNumber->setBuddy(cboNames);
    NameListAfterField(cboNames);

    cmdCopy = button(QStringLiteral("cmdCopy"), QStringLiteral("Cop&y"), QStringLiteral("Copy the current logic statement."));
    cmdPaste = button(QStringLiteral("cmdPaste"), QStringLiteral("&Paste"),
                      QStringLiteral("Paste copied statement at current statement."));
    cmdClear[0] = button(QStringLiteral("cmdClear_0"), QStringLiteral("C&lear"), QStringLiteral("Clear logic statement IF and THEN."));
    cmdClear[1] = button(QStringLiteral("cmdClear_1"), QStringLiteral("Clear &All"), QStringLiteral("Clear all logic statements."));
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&OK"), QStringLiteral("Close form and save changes to memory."));
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"), QStringLiteral("Close form and abandon changes."));
    cmdSave->setFont(bold);
    cmdCancel->setFont(bold);
    // Paste keeps its place in the row while it is hidden.
    QSizePolicy keep = cmdPaste->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    cmdPaste->setSizePolicy(keep);
    cmdPaste->hide();

    // ---- IF frame.
    fraIf = frame(QStringLiteral("fraIf"), QStringLiteral("IF (Condition)"));
    // The IF text is a word-wrapping label in a box of one fixed size (fitIfBox): high enough for
    // 16 items of the longest names, scrolling for anything longer. The box, not the label, has
    // the border.
    scrIf = new QScrollArea(fraIf);
    scrIf->setObjectName(QStringLiteral("scrIf"));
    scrIf->setFrameShape(QFrame::Box);
    scrIf->setFrameShadow(QFrame::Plain);
    // Lets the scroll area give the label its own width, which the label needs in order to wrap;
    // the height may then exceed the box and scroll.
    scrIf->setWidgetResizable(true);
    scrIf->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrIf->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrIf->setFocusPolicy(Qt::NoFocus);  // a text to read, as the label was: not in the tab order
    // Its width comes from the lists below it, never from the text it shows.
    scrIf->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblIf = textLabel(QStringLiteral("lblIf"), fraIf);
    lblIf->setFrameShape(QFrame::NoFrame);
    lblIf->setMinimumHeight(0);
    lblIf->setMargin(2);
    lblIf->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scrIf->setWidget(lblIf);
    QStringList ifCategoryNames, thenCategoryNames;
    for (const LogicCategory& c : IfCategories()) ifCategoryNames << c.name;
    for (const LogicCategory& c : ThenCategories()) thenCategoryNames << c.name;
    lstIfCategory = list(QStringLiteral("lstIfCategory"), QStringLiteral("IF Category"), fraIf, ifCategoryNames);
    // The three names serve only to measure the column. The list itself is filled by
    // lstIfCategory_Click.
    lstIfSelect = list(QStringLiteral("lstIfSelect"), QStringLiteral("IF Condition"), fraIf,
                       {QStringLiteral("Bad_Pocket_Pos"), QStringLiteral("Sensor_Timeout"), QStringLiteral("Sens4_Xtal16")});
    // The list keeps its space while hidden, so the frame does not shrink when the narrower timer
    // box takes its place.
    QSizePolicy keepList = lstIfSelect->sizePolicy();
    keepList.setRetainSizeWhenHidden(true);
    lstIfSelect->setSizePolicy(keepList);
    lblIfSelect = caption(QStringLiteral("Condition:"), fraIf);
    lblIfSelect->setBuddy(lstIfSelect);
    spnValue = new QSpinBox(fraIf);
    spnValue->setObjectName(QStringLiteral("spnValue"));
    spnValue->setAccessibleName(QStringLiteral("Timer Value"));
    spnValue->setRange(kTimerValueMin, kTimerValueMax);
    spnValue->setValue(1);
    spnValue->setFixedWidth(fm.horizontalAdvance(QStringLiteral("888888")) + scrollBar + 2 * fm.averageCharWidth());
    spnValue->hide();
    cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("Add"), QStringLiteral("Add selected condition to IF string."));
    cmdBack = button(QStringLiteral("cmdBack"), QStringLiteral("Back"), QStringLiteral("Delete last condition from IF string."));
    // The position in this array is the operator's offset from kFirstOperatorCode, so captions,
    // tips and codes must stay in the same order. "Not" at position 2 sends kFirstOperatorCode +
    // 2.
    const char* opCaptions[kOperatorCount] = {"And", "Or", "Not", "(", ")", ">", "<"};
    const char* opTips[kOperatorCount] = {"Add AND condition to IF string.", "Add OR condition to IF string.",
                                          "Add NOT condition to IF string.", "Add open parenthesis to IF string.",
                                          "Add close parenthesis to IF string.",
                                          "Add greater than condition to IF string.",
                                          "Add less than condition to IF string."};
    for (int k = 0; k < kOperatorCount; ++k) {
        cmdOp[static_cast<size_t>(k)] = button(QStringLiteral("cmdOp_%1").arg(k), QLatin1String(opCaptions[k]),
                                               QLatin1String(opTips[k]));
        // k is captured by value, since the loop variable is gone by the time a button is clicked.
        connect(cmdOp[static_cast<size_t>(k)], &QPushButton::clicked, this, [this, k] { cmdOp_Click(k); });
    }
    {
        auto* g = new QGridLayout(fraIf);
        g->addWidget(scrIf, 0, 0, 1, 3);
        QLabel* category = caption(QStringLiteral("Category:"), fraIf);
        category->setBuddy(lstIfCategory);
        g->addWidget(category, 1, 0);
        g->addWidget(lblIfSelect, 1, 1);
        g->addWidget(lstIfCategory, 2, 0);
        g->addWidget(lstIfSelect, 2, 1);
        // Shares one grid cell with lstIfSelect. lstIfCategory_Click shows one of the two and
        // hides the other.
        g->addWidget(spnValue, 2, 1, Qt::AlignLeft | Qt::AlignTop);
        auto* ops = new QVBoxLayout;
        ops->addWidget(cmdAdd);
        ops->addWidget(cmdBack);
        ops->addSpacing(fm.height() / 2);
        for (QPushButton* b : cmdOp) {
            // Being a child of the frame puts the button within reach of the plainChildren call
            // below, which takes the frame's bold weight off it.
            b->setParent(fraIf);
            ops->addWidget(b);
        }
        cmdAdd->setParent(fraIf);
        cmdBack->setParent(fraIf);
        ops->addStretch(1);
        // Starts beside the column labels and spans down over the lists, so the buttons use the
        // full height of both rows.
        g->addLayout(ops, 1, 2, 2, 1);
        g->setRowStretch(2, 1);
    }
    plainChildren(fraIf);

    // ---- THEN frame.
    fraThen = frame(QStringLiteral("fraThen"), QStringLiteral("THEN (Action)"));
    lblThen = textLabel(QStringLiteral("lblThen"), fraThen);
    lblThen->setMargin(2);
    lstThenCategory = list(QStringLiteral("lstThenCategory"), QStringLiteral("THEN Category"), fraThen, thenCategoryNames);
    lstThenSelect = list(QStringLiteral("lstThenSelect"), QStringLiteral("THEN Action"), fraThen,
                         {QStringLiteral("Sound_Attention"), QStringLiteral("Force_Final_Thk"), QStringLiteral("Sens4_Next_Xtal")});
    {
        auto* g = new QGridLayout(fraThen);
        g->addWidget(lblThen, 0, 0, 1, 2);
        QLabel* category = caption(QStringLiteral("Category:"), fraThen);
        category->setBuddy(lstThenCategory);
        QLabel* action = caption(QStringLiteral("Action:"), fraThen);
        action->setBuddy(lstThenSelect);
        g->addWidget(category, 1, 0);
        g->addWidget(action, 1, 1);
        g->addWidget(lstThenCategory, 2, 0);
        g->addWidget(lstThenSelect, 2, 1);
        g->setRowStretch(2, 1);
    }
    plainChildren(fraThen);

    // ---- Transfer frame.
    fraTransfer = new QGroupBox(this);
    fraTransfer->setObjectName(QStringLiteral("fraTransfer"));
    cmdDnLoad[0] = button(QStringLiteral("cmdDnLoad_0"), QStringLiteral("DnLoad ->"), QString());
    cmdUpLoad[0] = button(QStringLiteral("cmdUpLoad_0"), QStringLiteral("<- UpLoad"), QStringLiteral("Read logic statement from KDX-700."));
    cmdDnLoad[1] = button(QStringLiteral("cmdDnLoad_1"), QStringLiteral("DnLoad All"), QString());
    cmdUpLoad[1] = button(QStringLiteral("cmdUpLoad_1"), QStringLiteral("UpLoad All"), QStringLiteral("Read logic statement from KDX-700."));
    prgStatus = new QProgressBar(fraTransfer);
    prgStatus->setObjectName(QStringLiteral("prgStatus"));
    prgStatus->setAccessibleName(QStringLiteral("Transfer Progress"));
    prgStatus->setRange(0, 100);
    prgStatus->setValue(0);
    prgStatus->setTextVisible(false);
    prgStatus->setFixedHeight(fm.height() * 2 / 3 + 2);
    // The bar's space stays reserved while it is hidden, so the transfer buttons do not jump when
    // a transfer starts or ends.
    QSizePolicy keepBar = prgStatus->sizePolicy();
    keepBar.setRetainSizeWhenHidden(true);
    prgStatus->setSizePolicy(keepBar);
    prgStatus->hide();
    {
        auto* v = new QVBoxLayout(fraTransfer);
        for (QPushButton* b : {cmdDnLoad[0], cmdUpLoad[0]}) {
            b->setParent(fraTransfer);
            v->addWidget(b);
        }
        v->addWidget(prgStatus);
        for (QPushButton* b : {cmdDnLoad[1], cmdUpLoad[1]}) {
            b->setParent(fraTransfer);
            v->addWidget(b);
        }
    }
    // They stay disabled until Form_Load has found out whether the link is on line.
    for (QPushButton* b : {cmdDnLoad[0], cmdDnLoad[1], cmdUpLoad[0], cmdUpLoad[1]}) b->setEnabled(false);

    // ---- The window.
    auto* top = new QHBoxLayout;
    top->addWidget(lblNumber);
    top->addWidget(cboNames, 1);
    for (QPushButton* b : {cmdCopy, cmdPaste, cmdClear[0], cmdClear[1]}) top->addWidget(b);
    auto* frames = new QHBoxLayout;
    frames->addWidget(fraIf);
    frames->addWidget(fraThen);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(frames, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(cmdSave);
    right->addWidget(cmdCancel);
    right->addSpacing(fm.height());
    right->addWidget(fraTransfer);
    right->addStretch(1);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left, 1);
    root->addLayout(right);
    // The window takes its size from the layout and the user cannot change it. Anything that
    // alters a size hint would therefore resize the window, hence the fixed widths and the
    // retained space of hidden controls.
    root->setSizeConstraint(QLayout::SetFixedSize);
    // Has to follow the layout code above, because it measures the width the layout gives the IF
    // box.
    fitIfBox();

    // ---- Events.
    connect(cboNames, qOverload<int>(&QComboBox::activated), this, &frmLogic::cboNames_Click);
    // The row passed by the signal is ignored; the handlers ask selectedFirstCode for the
    // category.
    connect(lstIfCategory, &QListWidget::currentRowChanged, this, [this](int) { lstIfCategory_Click(); });
    connect(lstThenCategory, &QListWidget::currentRowChanged, this, [this](int) { lstThenCategory_Click(); });
    // An action is chosen once an item is selected: a press on an item moves the current row
    // before it selects the item, so the current row alone is no choice. A click on the item
    // already selected chooses it again (for another statement); a click that leaves nothing
    // selected asks for an item.
    connect(lstThenSelect, &QListWidget::itemSelectionChanged, this, [this] {
        if (SelectedRow(lstThenSelect) >= 0) lstThenSelect_Click();
    });
    // A click on an item not yet selected runs the handler twice, once for the selection and once
    // here; the second run stores the same code again.
    connect(lstThenSelect, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { lstThenSelect_Click(); });
    // Mouse events of an item view arrive at its viewport, and a click on the empty area below the
    // items emits no itemClicked. The event filter catches that case.
    lstThenSelect->viewport()->installEventFilter(this);
    connect(cmdAdd, &QPushButton::clicked, this, &frmLogic::cmdAdd_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmLogic::cmdBack_Click);
    connect(cmdClear[0], &QPushButton::clicked, this, [this] { cmdClear_Click(0); });
    connect(cmdClear[1], &QPushButton::clicked, this, [this] { cmdClear_Click(1); });
    connect(cmdCopy, &QPushButton::clicked, this, &frmLogic::cmdCopy_Click);
    connect(cmdPaste, &QPushButton::clicked, this, &frmLogic::cmdPaste_Click);
    connect(cmdDnLoad[0], &QPushButton::clicked, this, [this] { cmdDnLoad_Click(0); });
    connect(cmdDnLoad[1], &QPushButton::clicked, this, [this] { cmdDnLoad_Click(1); });
    connect(cmdUpLoad[0], &QPushButton::clicked, this, [this] { cmdUpLoad_Click(0); });
    connect(cmdUpLoad[1], &QPushButton::clicked, this, [this] { cmdUpLoad_Click(1); });
    connect(cmdSave, &QPushButton::clicked, this, &frmLogic::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogic::cmdCancel_Click);
}

// Sizes the IF box once for the longest condition that can be built: it finds the widest item,
// lays out a full statement of such items in the label and takes the height this needs at the
// box's width.
void frmLogic::fitIfBox() {
    // The widest text any IF item can have, in the label's own font.
    const QFontMetrics fm(lblIf->font());
    QString widest;
    // Compares drawn width and not the number of characters, since a short text of wide letters
    // can take more room than a longer one.
    const auto consider = [&](const QString& t) {
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) widest = t;
    };
    for (const LogicCategory& c : IfCategories())
        for (const QString& t : IfCategoryItems(c.firstCode)) consider(t);
    for (int k = 0; k < kOperatorCount; ++k) consider(IfText(kFirstOperatorCode + k));
    // The largest timer value stands in for all the timer texts.
    consider(IfText(TimerValueCode(kTimerValueMax)));
    // A statement of 16 such items, as Add builds its text (a blank before every item).
    QString longest;
    for (int k = 0; k < NUM_IFTERMS; ++k) longest += QStringLiteral(" ") + widest;

    // The box's width is known once the window is laid out; its height then follows from that
    // width alone, so no statement shown later changes the window's size.
    ensurePolished();
    // Forces the pending layout now, first the window's and then the frame's, because the width of
    // the IF box is read a few lines below and would otherwise still be a default.
    layout()->activate();
    fraIf->layout()->activate();
    // heightForWidth works on the text the label holds, so the label borrows the long text for the
    // measurement and gets its own back afterwards.
    const QString shown = lblIf->text();
    lblIf->setText(longest);
    // (The box's viewport follows the box only once the window is shown: take its inner width.)
    const int textHeight = lblIf->heightForWidth(scrIf->width() - 2 * scrIf->frameWidth());
    lblIf->setText(shown);
    // Never lower than three text lines, plus the border at top and bottom: a text height of 130
    // with a frame width of 1 gives 132.
    const int boxHeight = std::max(textHeight, 3 * fm.height()) + 2 * scrIf->frameWidth();
    scrIf->setFixedHeight(boxHeight);
    // Equal heights keep the category lists of the two frames level with each other.
    lblThen->setFixedHeight(boxHeight);
    // Applies the new heights before the window is shown.
    layout()->activate();
}

// ---------------------------------------------------------------------------------------------
// Loading, data copies, showing a statement

void frmLogic::Form_Load() {
    Traced(QStringLiteral("frmLogic_Form_Load"), [&](int32_t& line) {
        // The counter is raised before each step, so it tells which step was reached if one of
        // them fails.
        line = 1;
        setProperty("HelpContextID", kHelpContextID);
        // Must come before the names box is filled and the first statement shown, since both read
        // the working copies.
        GetGlobalData();
        DataChanged = false;
        line = 2;
        // The answer is kept in online_, and setTransferring uses it to decide whether the
        // transfer buttons come back after a transfer.
        online_ = Comm_IsOnline();
        for (QPushButton* b : {cmdUpLoad[0], cmdUpLoad[1], cmdDnLoad[0], cmdDnLoad[1]}) b->setEnabled(online_);
        line = 3;
        InitCategories();
        line = 4;
        {
            const QSignalBlocker block(cboNames);
            cboNames->clear();
            // Statements count from 1 and entries from 0, so statement n stands at index n - 1.
            // cboNames_Click and SetStatementNumber rely on this.
            for (int n = 1; n <= NUM_LOGIC; ++n) cboNames->addItem(working.statements[static_cast<size_t>(n)].Name.str());
        }
        line = 5;
        // Besides showing statement 1, this sets ifCount_, without which the first Add would not
        // know where the condition ends.
        SetStatementNumber(1);
    });
}

// Inputs and relays are copied along with the statements because the transfers are handed the
// working set as a whole.
void frmLogic::GetGlobalData() {
    working.statements = LogicList;
    working.inputs = InputList;
    working.relays = RelayList;
}

// cmdSave_Click calls this just before it closes the window. cmdCancel_Click does not, so the
// edits still in the working set go with the window.
void frmLogic::PutGlobalData() {
    LogicList = working.statements;
    InputList = working.inputs;
    RelayList = working.relays;
}

// Holds one level only: a second save replaces the first. All three tables are covered.
void frmLogic::SaveFormData() { backup = working; }
void frmLogic::RestoreFormData() { working = backup; }

// Returns both category lists to their first row and empties the selections under them. It runs at
// load and again after each transfer.
void frmLogic::InitCategories() {
    {
        const QSignalBlocker a(lstIfCategory);
        const QSignalBlocker b(lstThenCategory);
        lstIfCategory->clear();
        lstThenCategory->clear();
        for (const LogicCategory& c : IfCategories()) {
            // Giving the list as parent also adds the item to it. The category's first code
            // travels with the item, and selectedFirstCode reads it back.
            auto* item = new QListWidgetItem(c.name, lstIfCategory);
            item->setData(Qt::UserRole, c.firstCode);
        }
        for (const LogicCategory& c : ThenCategories()) {
            auto* item = new QListWidgetItem(c.name, lstThenCategory);
            item->setData(Qt::UserRole, c.firstCode);
        }
        lstIfCategory->setCurrentRow(0);
        lstThenCategory->setCurrentRow(0);
    }
    // The row changes above were made with signals blocked, so the two item lists have to be
    // filled by direct calls.
    lstIfCategory_Click();
    lstThenCategory_Click();
}

// A number outside the valid range is ignored and leaves the current statement as it was. Call
// this after replacing a record in the working set, because the texts on screen and ifCount_ do
// not follow by themselves.
void frmLogic::SetStatementNumber(int n) {
    if (!IsLogicNum(n)) return;
    current_ = n;
    const LogicRecord& s = working.statements[static_cast<size_t>(n)];
    lblNumber->setText(N(n) + QStringLiteral("."));
    // The names box's text holds its focus (the window opens on it): the statement's name, which
    // typing renames.
    cboNames->lineEdit()->setAccessibleName(QStringLiteral("Logic Statement ") + N(n) + QStringLiteral(" Name"));
    {
        const QSignalBlocker block(cboNames);
        // Choosing the entry puts its listed text into the edit field. That text may be out of
        // date, so the entry and then the field are set from the stored name.
        cboNames->setCurrentIndex(n - 1);
        cboNames->setItemText(n - 1, s.Name.str());
        cboNames->setEditText(s.Name.str());
    }
    // More than a display step: IfString also sets ifCount_ for this statement.
    lblIf->setText(IfString(n));
    lblThen->setText(ThenShownText(s.Then));
}

QString frmLogic::IfString(int n) {
    if (!IsLogicNum(n)) return {};
    const LogicRecord& s = working.statements[static_cast<size_t>(n)];
    // Side effect of asking for the text: ifCount_ now belongs to statement n. It must match the
    // statement being edited, or appendIfCode and cmdBack_Click would write to the wrong place.
    ifCount_ = ::IfItemCount(s);
    return IfExpressionText(s);
}

// ---------------------------------------------------------------------------------------------
// Choosing and renaming statements

void frmLogic::cboNames_Click(int index) { SetStatementNumber(index + 1); }

// Opening the list and leaving the box both end the typing, so both store the name. It goes to the
// statement that is still current, before another can be chosen.
void frmLogic::cboNames_DropDown() { renameFromTypedText(); }
void frmLogic::cboNames_LostFocus() { renameFromTypedText(); }

bool frmLogic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstThenSelect->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // With no item under the mouse and none selected, the call can only end in the message
        // asking for an item. If an action is already selected, a click on the empty area does
        // nothing. A disabled list stays silent.
        if (mouse->button() == Qt::LeftButton && !lstThenSelect->itemAt(mouse->position().toPoint()) &&
            SelectedRow(lstThenSelect) < 0 && lstThenSelect->isEnabled())
            lstThenSelect_Click();
    }
    if ((watched == cboNames || watched == cboNames->lineEdit()) && event->type() == QEvent::FocusOut) {
        // Not while the names box's own list takes the focus: its opening has taken the name.
        if (!cboNames->view()->isVisible()) cboNames_LostFocus();
    }
    // The event is passed on in every case, so the widgets still do their own work.
    return EditorDialog::eventFilter(watched, event);
}

void frmLogic::renameFromTypedText() {
    // The message about a refused name takes the focus from the names box: no second rename.
    if (renaming_) return;
    const QScopedValueRollback<bool> guard(renaming_, true);
    const QString typed = cboNames->currentText();
    // The search is exact and respects case, so "pump" counts as a new name even when an entry
    // "Pump" exists.
    if (cboNames->findText(typed) >= 0) return;  // one of the entries: nothing was typed
    // Outer blanks are dropped and inner ones become underscores: " Open door " is stored as
    // "Open_door".
    const QString name = ReplaceChars(typed.trimmed(), QStringLiteral(" "), QStringLiteral("_"));
    if (!IsSendableName(name)) {
        MsgBox(QStringLiteral("Logic statement names may contain only printable ASCII characters other than \"!\"."),
               vbOKOnly);
        SetStatementNumber(current_);  // the stored name back in the box
        return;
    }
    {
        const QSignalBlocker block(cboNames);
        cboNames->setItemText(current_ - 1, name);
    }
    working.statements[static_cast<size_t>(current_)].Name = name;
    SetStatementNumber(current_);
}

// ---------------------------------------------------------------------------------------------
// Building the IF expression and choosing the action

int32_t frmLogic::selectedFirstCode(const QListWidget* categories) const {
    // The category chosen, also while the focus is in another list.
    const QListWidgetItem* item = categories->item(CurrentItemOf(categories).row());
    // Callers add a row number to this base code. It is 0 when the list has no such item.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void frmLogic::lstIfCategory_Click() {
    const int32_t first = selectedFirstCode(lstIfCategory);
    // "Condition:" names what stands under it: the timer value in place of the list.
    if (first == kTimerValueCategory) {
        lstIfSelect->hide();
        spnValue->show();
        lblIfSelect->setBuddy(spnValue);
    } else {
        // The refill clears the selection, so Add asks for an item until one is picked in the new
        // category.
        FillList(lstIfSelect, IfCategoryItems(first));
        spnValue->hide();
        lstIfSelect->show();
        lblIfSelect->setBuddy(lstIfSelect);
    }
}

// Changes only what the list offers. The statement keeps its stored action until an item is
// chosen.
void frmLogic::lstThenCategory_Click() { FillList(lstThenSelect, ThenCategoryItems(selectedFirstCode(lstThenCategory))); }

void frmLogic::lstThenSelect_Click() {
    const int row = SelectedRow(lstThenSelect);
    if (row < 0) {
        SelectError(QStringLiteral("Pick an item in the THEN Select list."));
        return;
    }
    LogicRecord& s = working.statements[static_cast<size_t>(current_)];
    // An action's code is its category's first code plus its row, so the items must be listed in
    // code order. If a category began at 200, its fourth item, row 3, would be 203.
    s.Then = selectedFirstCode(lstThenCategory) + row;
    lblThen->setText(ThenShownText(s.Then));
    markChanged();
}

bool frmLogic::appendIfCode(int32_t code) {
    // Tested here as well as in cmdAdd_Click, because the operator buttons come straight to this
    // method.
    if (ifCount_ >= NUM_IFTERMS) {
        SelectError(QStringLiteral("Too many IF conditions."));
        return false;
    }
    LogicRecord& s = working.statements[static_cast<size_t>(current_)];
    // Terms are stored from index 1, so ifCount_ is both the number of terms and the index of the
    // last one. With two terms stored, the new code goes to index 3 and the loop below clears from
    // index 4 on.
    ++ifCount_;
    s.IfTerms[static_cast<size_t>(ifCount_)] = code;
    // Nothing may stay behind the new last item: an old code after a 0 would come back into the
    // condition unseen once the gap is filled.
    for (int k = ifCount_ + 1; k <= NUM_IFTERMS; ++k) s.IfTerms[static_cast<size_t>(k)] = 0;
    lblIf->setText(lblIf->text() + QStringLiteral(" ") + IfText(code));
    markChanged();
    return true;
}

void frmLogic::cmdAdd_Click() {
    // Comes before the checks on the selection, so a full statement is reported as full even when
    // no item is picked.
    if (ifCount_ >= NUM_IFTERMS) {
        SelectError(QStringLiteral("Too many IF conditions."));
        return;
    }
    const int32_t first = selectedFirstCode(lstIfCategory);
    if (first == kTimerValueCategory) {
        // Takes over digits still being typed in the box, so that value() returns what the user
        // sees.
        spnValue->interpretText();
        appendIfCode(TimerValueCode(spnValue->value()));
        return;
    }
    const int row = SelectedRow(lstIfSelect);
    if (row < 0) {
        SelectError(QStringLiteral("Pick an item in the IF Select list."));
        return;
    }
    // The same rule as for actions: the category's first code plus the row.
    appendIfCode(first + row);
}

void frmLogic::cmdOp_Click(int k) {
    if (k < 0 || k >= kOperatorCount) return;
    appendIfCode(kFirstOperatorCode + k);
}

void frmLogic::cmdBack_Click() {
    // Nothing to remove. Without this test the count would fall below zero.
    if (ifCount_ == 0) return;
    working.statements[static_cast<size_t>(current_)].IfTerms[static_cast<size_t>(ifCount_)] = 0;
    --ifCount_;
    // Rebuilt from the stored terms instead of cutting the shown text, since items differ in
    // length. IfString counts the terms again as it does so.
    lblIf->setText(IfString(current_));
    markChanged();
}

// While a download runs, its result decides DataChanged, so an ordinary edit leaves the flag
// alone. Clear, Clear All and Paste pass true and set it regardless.
void frmLogic::markChanged(bool evenWhileDownloading) {
    if (!Downloading || evenWhileDownloading) DataChanged = true;
}

// ---------------------------------------------------------------------------------------------
// Clear, Clear All, Copy, Paste

void frmLogic::clearStatement(LogicRecord& s) {
    // A cleared statement keeps its place and number; only its contents are reset, and this text
    // stands in for the name.
    s.Name = QStringLiteral("<Empty>");
    s.IfTerms.fill(0);
    s.Then = 0;
    s.Defined = 0;
}

// Index 0 clears the current statement without asking. The other button clears all of them, but
// only after a Yes.
void frmLogic::cmdClear_Click(int index) {
    if (index == 0) {
        markChanged(true);
        clearStatement(working.statements[static_cast<size_t>(current_)]);
        // This path does not go through SetStatementNumber, so the count has to be reset by hand.
        // An old count would make the next Add write behind a gap of zeros.
        ifCount_ = 0;
        lblIf->clear();
        lblThen->clear();
    } else if (MsgBox(QStringLiteral("Clear all logic statements?"), vbYesNo | vbQuestion,
                      QStringLiteral("Clear All Logic Statements")) == vbYes) {
        markChanged(true);
        for (int n = 1; n <= NUM_LOGIC; ++n) clearStatement(working.statements[static_cast<size_t>(n)]);
        ifCount_ = 0;
        lblIf->clear();
        lblThen->clear();
    }
    const QSignalBlocker block(cboNames);
    cboNames->setEditText(working.statements[static_cast<size_t>(current_)].Name.str());
}

void frmLogic::cmdCopy_Click() {
    // A separate copy of the whole record, name included. Later edits to the statement do not
    // change it, and the next Copy replaces it.
    copyBuffer_ = std::make_unique<LogicRecord>(working.statements[static_cast<size_t>(current_)]);
    cmdPaste->show();
}

void frmLogic::cmdPaste_Click() {
    if (!copyBuffer_) return;
    markChanged(true);
    // Overwrites name, condition and action together. The buffer is kept, so the same copy can be
    // pasted into several statements.
    working.statements[static_cast<size_t>(current_)] = *copyBuffer_;
    // The pasted condition may have another length, so ifCount_ must be counted anew along with
    // the redraw.
    SetStatementNumber(current_);
}

// ---------------------------------------------------------------------------------------------
// Transfers

void frmLogic::setTransferring(bool on) {
    // Unlike the other controls, the transfer buttons come back only if the link was on line at
    // load.
    for (QPushButton* b : {cmdUpLoad[0], cmdUpLoad[1], cmdDnLoad[0], cmdDnLoad[1]}) b->setEnabled(!on && online_);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdSave, cmdCancel, cboNames, cmdCopy, cmdPaste, cmdClear[0],
                                                      cmdClear[1], lstIfCategory, lstIfSelect, spnValue, cmdAdd,
                                                      cmdBack, lstThenCategory, lstThenSelect})
        w->setEnabled(!on);
    for (QPushButton* b : cmdOp) b->setEnabled(!on);
}

void frmLogic::cmdDnLoad_Click(int index) {
    // Index 0 transfers the current statement and 1 all of them. A request made while the window
    // is busy is dropped.
    if (Busy() || (index != 0 && index != 1)) return;
    const bool all = index == 1;
    Traced(QStringLiteral("frmLogic_cmdDnLoad_Click"), [&](int32_t&) {
        const Transfer guard(*this);
        // The download works on the statement shown when it started, whatever is picked meanwhile.
        const int statement = current_;
        setTransferring(true);
        // Set before the transfer starts and cleared after the final redraw; markChanged reads it.
        Downloading = true;
        const auto progress = [this](int percent) {
            // The bar first appears with the first progress report, so a download that ends before
            // reporting never shows it.
            prgStatus->setValue(percent);
            prgStatus->show();
        };
        switch (LogicDownload(all, statement, working, backup, progress)) {
        // In these two cases DataChanged keeps its value, so edits not yet written still count as
        // such.
        case LogicDownloadResult::Refused:
        case LogicDownloadResult::SaveFailed: break;
        case LogicDownloadResult::Written:
        case LogicDownloadResult::Restored: DataChanged = false; break;
        // A failed restore counts as a change, so a later OK passes the flag on to
        // AskToWriteBeforeClose.
        case LogicDownloadResult::RestoreFailed: DataChanged = true; break;
        }
        // The transfer was given the working set to work with, so everything shown is drawn again
        // from it.
        InitCategories();
        SetStatementNumber(current_);
        prgStatus->hide();
        setTransferring(false);
        Downloading = false;
    });
}

void frmLogic::cmdUpLoad_Click(int index) {
    if (Busy() || (index != 0 && index != 1)) return;
    const bool all = index == 1;
    Traced(QStringLiteral("frmLogic_cmdUpLoad_Click"), [&](int32_t&) {
        const Transfer guard(*this);
        // Taken before the transfer starts, so the upload keeps to this statement.
        const int statement = current_;
        setTransferring(true);
        const auto progress = [this](int percent) {
            prgStatus->setValue(percent);
            prgStatus->show();
        };
        // Success clears the flag and failure sets it, even if nothing had been edited before.
        DataChanged = !LogicUpload(all, statement, working, backup, progress);
        InitCategories();
        SetStatementNumber(current_);
        prgStatus->hide();
        setTransferring(false);
    });
}

// ---------------------------------------------------------------------------------------------
// OK and Cancel

void frmLogic::cmdSave_Click() {
    if (Busy()) return;
    // The write offered here is the full download, index 1. It can start because cmdSave_Click
    // holds no transfer guard of its own, so the Busy test in cmdDnLoad_Click lets it through.
    const CloseStep step = AskToWriteBeforeClose(
        DataChanged, QStringLiteral("Logic changes must be written to KDX-740, so that I/O can be configured."),
        QStringLiteral("Save Sensor"), QStringLiteral("Save Sensor"), [this] { cmdDnLoad_Click(1); });
    if (step == CloseStep::StayOpen) return;
    // Closes as Cancel does, without copying the working set to the program's tables.
    if (step == CloseStep::Abandon) {
        closeWindow(QDialog::Rejected);
        return;
    }
    // Done before the window closes, so whoever waits for the modal window finds the tables
    // already updated.
    PutGlobalData();
    closeWindow(QDialog::Accepted);
}

void frmLogic::cmdCancel_Click() {
    // The window must not close under a running transfer, which still uses its controls and
    // working set.
    if (Busy()) return;
    closeWindow(QDialog::Rejected);
}

bool frmLogic::closeBoxPressed() { return true; }

void ShowLogicEditor(QWidget* owner) {
    // The window lives on the stack for the length of the modal run, and its working copies,
    // backup and copy buffer end with it.
    frmLogic form(owner);
    form.Form_Load();
    form.runModal();
}
