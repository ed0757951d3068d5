#include "editors/grid/ParamGrid.h"

#include "support/ErrHandler.h"
#include "support/ScreenReader.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr int kNoPick = -1;
const char* const kPicked = "kdxPicked";

// The list editor: its popup opens with the editor, and closing the popup without a pick closes
// the editor without storing anything. Keys typed before the popup is up go to the list as
// those typed after it: they find an item, and Enter picks it.
class GridCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override {
        QComboBox::hidePopup();
        emit popupClosed();
    }
signals:
    void popupClosed();

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        if (!view()->isVisible() && !text.isEmpty() && text.at(0).isPrint()) {
            // The closed combo would pick the first match at once and close the cell.
            showPopup();
            if (view()->isVisible()) {
                QCoreApplication::sendEvent(view(), event);
                return;
            }
        }
        QComboBox::keyPressEvent(event);
    }
};
}  // namespace

// Opens the text and list editors and hands every finished entry to the grid's commit; it never
// writes the model itself.
class ParamGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ParamGridDelegate(ParamGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int row = index.row(), col = index.column() - 1;
        if (!grid_->validCell(row, col)) return nullptr;
        const ParamGrid::Cell& c = grid_->cell(row, col);
        if (c.kind == EditKind::List) {
            auto* combo = new GridCombo(parent);
            const QString title = grid_->cellTitle(row, col);
            combo->setAccessibleName(title);
            // On this desktop a screen reader speaks a combo box by the item it shows and takes
            // its label from the label that names it: the cell's title, never shown (the caption
            // and the header are).
            auto* label = new QLabel(title, parent);
            label->hide();
            label->setBuddy(combo);
            connect(combo, &QObject::destroyed, label, &QObject::deleteLater);
            // Its list, which takes the focus when it opens, is named after the cell too.
            NameListAfterField(combo);
            combo->setProperty(kPicked, kNoPick);
            combo->addItems(c.rule.listItems());
            combo->setFrame(false);
            QPointer<GridCombo> guard(combo);
            QPointer<ParamGrid> grid(grid_);
            auto* self = const_cast<ParamGridDelegate*>(this);
            connect(combo, qOverload<int>(&QComboBox::activated), self, [this, guard, grid, row, col](int pos) {
                if (!guard || !grid) return;
                guard->setProperty(kPicked, pos);
                emit grid->textEdited(row, col, guard->itemText(pos));
                emit const_cast<ParamGridDelegate*>(this)->commitData(guard);
                emit const_cast<ParamGridDelegate*>(this)->closeEditor(guard, QAbstractItemDelegate::NoHint);
            });
            connect(combo, &GridCombo::popupClosed, self, [this, self, guard, grid] {
                // Closed without a pick: nothing is stored. A pick closes the editor itself.
                QTimer::singleShot(0, self, [this, guard, grid] {
                    if (guard && grid && guard->property(kPicked).toInt() == kNoPick &&
                        grid->indexWidget(grid->currentIndex()) == guard)
                        emit const_cast<ParamGridDelegate*>(this)->closeEditor(guard, QAbstractItemDelegate::RevertModelCache);
                });
            });
            QTimer::singleShot(0, combo, [guard] {
                if (guard && guard->isVisible() && !guard->view()->isVisible()) guard->showPopup();
            });
            return combo;
        }
        auto* edit = new QLineEdit(parent);
        edit->setAccessibleName(grid_->cellTitle(row, col));
        edit->setFrame(false);
        if (c.rule.masked) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
        QPointer<ParamGrid> grid(grid_);
        connect(edit, &QLineEdit::textEdited, const_cast<ParamGridDelegate*>(this), [grid, row, col](const QString& text) {
            if (grid) emit grid->textEdited(row, col, text);
        });
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const int row = index.row(), col = index.column() - 1;
        if (!grid_->validCell(row, col)) return;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The list opens on the item the cell shows, or with nothing selected.
            const bool onValue = grid_->cell(row, col).rule.listOpensOnValue;
            combo->setCurrentIndex(onValue ? combo->findText(grid_->cellText(row, col)) : -1);
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // A secret's cell shows a mask, never the value: its editor starts empty.
            edit->setText(grid_->cell(row, col).rule.masked ? QString() : grid_->cellText(row, col));
            edit->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const int row = index.row(), col = index.column() - 1;
        if (!grid_->validCell(row, col)) return;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int pos = combo->property(kPicked).toInt();
            // A list that was closed without a pick stores nothing.
            if (pos == kNoPick) return;
            grid_->runCommit(row, col, combo->itemText(pos), pos, false);
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = edit->text();
            const bool untouched = grid_->cell(row, col).untouched && !edit->isModified();
            grid_->runCommit(row, col, text, kNoPick, untouched);
        }
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

private:
    ParamGrid* grid_;
};

namespace {
// A cell of the grid that a screen reader names by its row and column (ParamGrid::cellName), not
// by the bare value it shows: "0.0" alone says nothing.
class NamedCell final : public QTableWidgetItem {
public:
    QVariant data(int role) const override {
        if (role == Qt::AccessibleTextRole)
            if (const auto* grid = qobject_cast<const ParamGrid*>(tableWidget()))
                return grid->cellName(row(), column() - 1);
        return QTableWidgetItem::data(role);
    }
    QTableWidgetItem* clone() const override { return new NamedCell(*this); }
};
}  // namespace

ParamGrid::ParamGrid(QWidget* parent, const QString& name) : QTableWidget(parent) {
    if (!name.isEmpty()) {
        setObjectName(name);
        setAccessibleName(name);
    }
    delegate_ = new ParamGridDelegate(this);
    setItemDelegate(delegate_);
    // The current cell says it holds the focus only while the grid (or its open cell) does: one
    // focused object in a window of several grids.
    KeepCurrentItemWhileUnfocused(this);
    // No "selected clicked" trigger: on the current cell it waits a double-click interval before
    // the editor opens, and keys typed meanwhile would land in the grid instead of the cell. The
    // click handler below opens every clicked cell at once.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setMouseTracking(true);
    // A click on a cell opens it, as the instrument's editors have always done.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (clickBlocked()) return;
        if (state() != QAbstractItemView::EditingState) startEdit(row, column - 1);
    });
}

ParamGrid::~ParamGrid() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void ParamGrid::setGridSize(int rows, int columns) {
    rows_ = std::max(0, rows);
    cols_ = std::max(0, columns);
    cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), Cell{});
    clear();
    setRowCount(rows_);
    setColumnCount(cols_ + 1);
    const QPalette pal = palette();
    for (int r = 0; r < rows_; ++r) {
        auto* cap = new NamedCell;
        cap->setFlags(Qt::ItemIsEnabled);
        cap->setBackground(pal.button());
        cap->setForeground(pal.buttonText());
        QFont f = cap->font();
        f.setBold(true);
        cap->setFont(f);
        setItem(r, 0, cap);
        for (int c = 0; c < cols_; ++c) {
            auto* it = new NamedCell;
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            setItem(r, c + 1, it);
        }
    }
    for (int c = 0; c <= cols_; ++c) setHorizontalHeaderItem(c, new QTableWidgetItem);
    // The cursor starts on the first value, never on a caption.
    if (rows_ > 0 && cols_ > 0) setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
    applyWidths();
}

void ParamGrid::setColumnPercents(const QList<int>& percents) {
    percents_ = percents;
    applyWidths();
}

void ParamGrid::applyWidths() {
    const int total = viewport()->width();
    if (total <= 0 || percents_.isEmpty()) return;
    int used = 0;
    for (int c = 0; c <= cols_; ++c) {
        int w;
        if (c == cols_) w = total - used;
        else w = total * (c < percents_.size() ? percents_.at(c) : 0) / 100;
        setColumnWidth(c, std::max(0, w));
        used += w;
    }
}

void ParamGrid::setCorner(const QString& text) {
    if (QTableWidgetItem* h = horizontalHeaderItem(0)) h->setText(text);
}

void ParamGrid::setHeader(int column, const QString& text) {
    if (column < 0 || column >= cols_) return;
    if (QTableWidgetItem* h = horizontalHeaderItem(column + 1)) h->setText(text);
}

QString ParamGrid::header(int column) const {
    const QTableWidgetItem* h = horizontalHeaderItem(column + 1);
    return h ? h->text() : QString();
}

void ParamGrid::setCaption(int row, const QString& text) {
    if (row < 0 || row >= rows_) return;
    item(row, 0)->setText(text);
}

QString ParamGrid::caption(int row) const {
    if (row < 0 || row >= rows_) return QString();
    return item(row, 0)->text();
}

void ParamGrid::setRowShown(int row, bool shown) {
    if (row < 0 || row >= rows_) return;
    setRowHidden(row, !shown);
}

bool ParamGrid::rowShown(int row) const { return row >= 0 && row < rows_ && !isRowHidden(row); }

void ParamGrid::fitHeight() {
    int shown = 0;
    for (int r = 0; r < rows_; ++r)
        if (!isRowHidden(r)) ++shown;
    setFixedHeight(kRowHeight * (shown + 1) + 2 * frameWidth());
}

void ParamGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    applyWidths();
}

// ---------------------------------------------------------------------------------------------
// Cells

bool ParamGrid::validCell(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < cols_;
}

ParamGrid::Cell& ParamGrid::cell(int row, int column) {
    return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(column)];
}

const ParamGrid::Cell& ParamGrid::cell(int row, int column) const {
    return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(column)];
}

QTableWidgetItem* ParamGrid::itemAt(int row, int column) const {
    return validCell(row, column) ? item(row, column + 1) : nullptr;
}

void ParamGrid::setRule(int row, int column, CellRule r) {
    if (!validCell(row, column)) return;
    Cell& c = cell(row, column);
    c.kind = r.edit;
    c.rule = std::move(r);
}

const CellRule& ParamGrid::rule(int row, int column) const {
    static const CellRule empty;
    return validCell(row, column) ? cell(row, column).rule : empty;
}

CellRule& ParamGrid::rule(int row, int column) {
    static CellRule scratch;
    if (!validCell(row, column)) {
        scratch = CellRule{};
        return scratch;
    }
    return cell(row, column).rule;
}

void ParamGrid::setCellKind(int row, int column, EditKind kind) {
    if (validCell(row, column)) cell(row, column).kind = kind;
}

EditKind ParamGrid::cellKind(int row, int column) const {
    return validCell(row, column) ? cell(row, column).kind : EditKind::None;
}

QString ParamGrid::cellText(int row, int column) const {
    const QTableWidgetItem* it = itemAt(row, column);
    return it ? it->text() : QString();
}

QString ParamGrid::cellName(int row, int column) const {
    const QString title = cellTitle(row, column);
    if (title.isEmpty() || column < 0) return title;
    // The value of a cell that does not apply is not shown (it is written in white): it is not
    // read either.
    if (!cellApplies(row, column)) return title + QStringLiteral(": not used");
    const QString shown = cellText(row, column).trimmed();
    return shown.isEmpty() ? title : title + QStringLiteral(": ") + shown;
}

QString ParamGrid::cellTitle(int row, int column) const {
    if (row < 0 || row >= rows_ || column < -1 || column >= cols_) return QString();
    const QString own = caption(row);
    QString title = own.trimmed();
    if (title.isEmpty()) return QString();
    bool number = false;
    title.toInt(&number);
    if (own.startsWith(QLatin1Char(' '))) {
        for (int r = row - 1; r >= 0; --r) {
            const QString up = caption(r);
            if (!up.trimmed().isEmpty() && !up.startsWith(QLatin1Char(' '))) {
                title = up.trimmed() + QStringLiteral(", ") + title;
                break;
            }
        }
    } else if (number) {
        const QTableWidgetItem* corner = horizontalHeaderItem(0);
        if (corner && !corner->text().trimmed().isEmpty()) title = corner->text().trimmed() + QLatin1Char(' ') + title;
    }
    if (column < 0) return title;
    const QString head = header(column).trimmed();
    if (!head.isEmpty() && (cols_ > 1 || head != QLatin1String("Value"))) title += QStringLiteral(", ") + head;
    return title;
}

void ParamGrid::setCellText(int row, int column, const QString& text) {
    QTableWidgetItem* it = itemAt(row, column);
    if (!it) return;
    it->setText(text);
    cell(row, column).untouched = true;
}

void ParamGrid::setCellColor(int row, int column, const QColor& text) {
    QTableWidgetItem* it = itemAt(row, column);
    if (!it) return;
    // The live monitor sets every name's colour on every tick: an unchanged one stays as it is,
    // without a change for the view to take in and repaint.
    const QVariant now = it->data(Qt::ForegroundRole);
    if (now.isValid() && now.value<QBrush>() == QBrush(text)) return;
    it->setForeground(text);
}

void ParamGrid::setCellDescription(int row, int column, const QString& text) {
    QTableWidgetItem* it = itemAt(row, column);
    if (!it || it->data(Qt::AccessibleDescriptionRole).toString() == text) return;
    it->setData(Qt::AccessibleDescriptionRole, text);
    if (QAccessible::isActive()) {
        // The cell as the grid's accessibility interface counts its children.
        if (QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this))
            if (QAccessibleTableInterface* table = grid->tableInterface())
                if (QAccessibleInterface* cell = table->cellAt(row, column + 1)) {
                    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
                    changed.setChild(grid->indexOfChild(cell));
                    QAccessible::updateAccessibility(&changed);
                }
    }
}

QString ParamGrid::cellDescription(int row, int column) const {
    const QTableWidgetItem* it = itemAt(row, column);
    return it ? it->data(Qt::AccessibleDescriptionRole).toString() : QString();
}

void ParamGrid::setCellApplies(int row, int column, bool applies) {
    if (!validCell(row, column)) return;
    Cell& c = cell(row, column);
    c.applies = applies;
    c.kind = applies ? c.rule.edit : EditKind::None;
    setCellColor(row, column, applies ? QColor(0, 0, 0) : QColor(255, 255, 255));
}

bool ParamGrid::cellApplies(int row, int column) const { return !validCell(row, column) || cell(row, column).applies; }

QColor ParamGrid::cellColor(int row, int column) const {
    const QTableWidgetItem* it = itemAt(row, column);
    return it ? it->foreground().color() : QColor();
}

void ParamGrid::load() {
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) loadCell(r, c);
}

void ParamGrid::loadCell(int row, int column) {
    if (!validCell(row, column)) return;
    const CellRule& r = cell(row, column).rule;
    if (r.kind == CellKind::Empty) return;
    setCellText(row, column, ShowText(r));
}

// ---------------------------------------------------------------------------------------------
// Editing

// The cell being edited or last chosen, also while the focus is elsewhere (the current cell is
// then put aside: KeepCurrentItemWhileUnfocused).
int ParamGrid::currentDataRow() const {
    const QModelIndex at = CurrentItemOf(this);
    return at.isValid() ? at.row() : -1;
}
int ParamGrid::currentDataColumn() const {
    const QModelIndex at = CurrentItemOf(this);
    return at.isValid() ? at.column() - 1 : -2;
}
bool ParamGrid::editing() const { return state() == QAbstractItemView::EditingState; }

void ParamGrid::startEdit(int row, int column) {
    if (!validCell(row, column) || isRowHidden(row)) return;
    setCurrentCell(row, column + 1);
    edit(model()->index(row, column + 1));
}

bool ParamGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const int row = index.row(), col = index.column() - 1;
    if (!validCell(row, col) || isRowHidden(row)) return false;
    if (state() == QAbstractItemView::EditingState) return QTableWidget::edit(index, trigger, event);
    const EditKind kind = cell(row, col).kind;
    if (kind == EditKind::None) return false;
    if (committing_ > 0) return false;
    bool ok = true;
    Traced(traceName(QStringLiteral("_BeforeEdit")), [&](int32_t&) {
        ok = false;
        emit beforeEdit(row, col);
        ok = true;
    });
    if (!ok) return false;
    return QTableWidget::edit(index, trigger, event);
}

QModelIndex ParamGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (rows_ == 0 || cols_ == 0) return QTableWidget::moveCursor(cursorAction, modifiers);
    int row = std::max(0, currentRow());
    int col = std::max(0, currentColumn() - 1);
    auto shown = [this](int r) { return r >= 0 && r < rows_ && !isRowHidden(r); };
    auto step = [&](int dr) {
        for (int r = row + dr; r >= 0 && r < rows_; r += dr)
            if (shown(r)) {
                row = r;
                return true;
            }
        return false;
    };
    switch (cursorAction) {
    case MoveNext:
        if (col + 1 < cols_) ++col;
        else if (step(1)) col = 0;
        break;
    case MovePrevious:
        if (col > 0) --col;
        else if (step(-1)) col = cols_ - 1;
        break;
    case MoveLeft:
        if (col > 0) --col;
        break;
    case MoveRight:
        if (col + 1 < cols_) ++col;
        break;
    case MoveUp:
        step(-1);
        break;
    case MoveDown:
        step(1);
        break;
    case MoveHome:
        col = 0;
        break;
    case MoveEnd:
        col = cols_ - 1;
        break;
    default:
        return QTableWidget::moveCursor(cursorAction, modifiers);
    }
    return model()->index(row, col + 1);
}

void ParamGrid::keyboardSearch(const QString&) {
    // A typed character never moves the cursor to another row by its text: it belongs to the
    // current cell (a text cell opens on it, a list cell takes it once its list is open).
}

bool ParamGrid::runCommit(int row, int column, const QString& text, int listPosition, bool untouched) {
    if (!validCell(row, column) || committing_ > 0) return true;
    ++committing_;
    lastRejected_ = false;
    const CellRule rule = cell(row, column).rule;  // a copy: a custom rule may rebuild the rules
    CommitResult r;
    // A fault inside a commit goes to the error handler under the grid's own procedure name and
    // ends that commit; the member keeps what it had.
    const bool ran = Traced(traceName(QStringLiteral("_AfterEdit")),
                            [&](int32_t&) { r = Commit(rule, text, listPosition, untouched); });
    if (!ran) {
        --committing_;
        emit commitEnded(row, column);
        return true;
    }
    if (QTableWidgetItem* it = itemAt(row, column)) {
        if (r.cellText) {
            it->setText(*r.cellText);
            // What the program wrote back is its own text; an accepted zero text counts as typed.
            cell(row, column).untouched = r.rejected || untouched;
        } else if (r.stored || (!r.rejected && rule.kind == CellKind::Number && !untouched)) {
            // An accepted entry stays in the cell as typed until the next load.
            it->setText(text);
            cell(row, column).untouched = false;
        }
    }
    --committing_;
    lastRejected_ = r.rejected;
    if (r.stored || (rule.kind == CellKind::Custom && !r.rejected)) emit committed(row, column);
    emit commitEnded(row, column);
    if (r.rejected) reopenLater(row, column);
    return !r.rejected;
}

QString ParamGrid::traceName(const QString& event) const {
    const QWidget* w = window();
    const QString owner = w && w != this ? w->objectName() : QString();
    return (owner.isEmpty() ? QString() : owner + QLatin1Char('_')) + objectName() + event;
}

namespace {
// The grid whose rejected entry opens again at the next event pass. The click that took the focus
// away (on another cell of this grid or on another grid) must not move the current cell or open
// a cell of its own: the cell drawn current is then the one that opens, and the keys typed next
// go there.
QPointer<ParamGrid> g_reopening;
}  // namespace

bool ParamGrid::clickBlocked() const { return g_reopening && g_reopening->window() == window(); }

void ParamGrid::mousePressEvent(QMouseEvent* event) {
    if (clickBlocked()) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void ParamGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (clickBlocked()) {
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void ParamGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (clickBlocked()) {
        event->accept();
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void ParamGrid::reopenLater(int row, int column) {
    QPointer<ParamGrid> self(this);
    g_reopening = this;
    QTimer::singleShot(0, this, [self, row, column] {
        if (g_reopening == self) g_reopening = nullptr;
        if (!self || !self->isVisible()) return;
        if (self->state() == QAbstractItemView::EditingState) return;
        self->setFocus(Qt::OtherFocusReason);
        self->startEdit(row, column);
    });
}

bool ParamGrid::commitCurrent() {
    if (committing_ > 0) return true;
    const int row = currentDataRow(), col = currentDataColumn();
    if (!validCell(row, col)) return true;
    if (state() == QAbstractItemView::EditingState) {
        QWidget* editor = indexWidget(currentIndex());
        if (!editor) return true;
        lastRejected_ = false;
        commitData(editor);
        const bool ok = !lastRejected_;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return ok;
    }
    return runCommit(row, col, cellText(row, col), kNoPick, cell(row, col).untouched);
}

bool ParamGrid::CommitAll(QWidget* window) {
    if (!window) return true;
    bool ok = true;
    for (ParamGrid* g : window->findChildren<ParamGrid*>()) {
        if (!g->isVisible()) continue;
        if (g->editing() || g->hasFocus())
            if (!g->commitCurrent()) ok = false;
    }
    return ok;
}

void ParamGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !editing()) {
        // Enter with no cell editor open changes nothing, and must not press a dialog button.
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void ParamGrid::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    // A message box or a menu taking the focus is not the user leaving the grid; nor is the
    // grid's own cell editor opening.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return;
    if (editing() || committing_ > 0) return;
    QWidget* now = QApplication::focusWidget();
    for (QWidget* w = now; w; w = w->parentWidget())
        if (w == this) return;
    commitCurrent();
}

void ParamGrid::cellOver(int row, int column) {
    if (row < 0 || row >= rows_) return;
    const int c = column < 0 ? 0 : column;
    if (!validCell(row, c)) return;
    const CellRule& r = cell(row, c).rule;
    if ((column < 0 && !captionTips_) || r.noToolTip) {
        tip_.clear();
        setToolTip(tip_);
    } else if (!r.toolTip.isEmpty()) {
        tip_ = r.toolTip;
        setToolTip(tip_);
    }
}

bool ParamGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex idx = indexAt(help->pos());
        if (idx.isValid()) cellOver(idx.row(), idx.column() - 1);
        if (!tip_.isEmpty()) QToolTip::showText(help->globalPos(), tip_, viewport());
        else QToolTip::hideText();
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

#include "ParamGrid.moc"
