#pragma once
// The parameter grid every editor shows its parameters in: a caption column styled as a header
// on the left, a header row on top (the corner holds the page name), and data cells that open a
// text editor or a drop-down list according to their CellRule. A click opens the clicked cell at
// once, the current cell included, so what is typed next goes into it; no typed key moves the
// current cell. A finished entry is committed through the rules' engine on Enter, when the cell
// editor closes, and when the focus leaves the grid for another control of the window; a
// rejected entry shows its message once, puts the stored value back and opens the same cell
// again.
//
// Data cells are addressed as the editors count them: rows and columns from 0, the caption
// column being column -1.
#include "editors/grid/GridRules.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTableWidget>

#include <vector>

class ParamGridDelegate;

class ParamGrid : public QTableWidget {
    Q_OBJECT
public:
    // name: object name and accessible name (the editors use the corner text, e.g. "Setup").
    explicit ParamGrid(QWidget* parent = nullptr, const QString& name = QString());
    ~ParamGrid() override;

    // ---- Layout.
    // Data rows and columns (the caption column comes on top of these); clears every rule.
    void setGridSize(int rows, int columns);
    int dataRows() const { return rows_; }
    int dataColumns() const { return cols_; }
    // Column widths in percent of the grid's width, the caption column first; they add up to 100.
    void setColumnPercents(const QList<int>& percents);
    void setCorner(const QString& text);                 // the page name over the captions
    void setHeader(int column, const QString& text);     // "Value", "Sensor 1", ...
    void setCaption(int row, const QString& text);
    QString caption(int row) const;
    QString header(int column) const;
    // A hidden row takes no space (a row height of 0).
    void setRowShown(int row, bool shown);
    bool rowShown(int row) const;
    // Fixed height for the header and every shown row (24 px each) and the frame.
    void fitHeight();
    static constexpr int kRowHeight = 24;

    // ---- Cells.
    void setRule(int row, int column, CellRule rule);
    const CellRule& rule(int row, int column) const;
    CellRule& rule(int row, int column);
    // How a cell opens now (dependent cells lock and unlock): overrides the rule's edit kind.
    void setCellKind(int row, int column, EditKind kind);
    EditKind cellKind(int row, int column) const;
    QString cellText(int row, int column) const;
    // The program's own writes into a cell: they are not edits (no signal, untouched for a
    // focus-loss commit).
    void setCellText(int row, int column, const QString& text);
    void setCellColor(int row, int column, const QColor& text);       // text colour
    // A cell that does not apply (its channel has no shutter, its relay no pulses) keeps its
    // value, written in white, cannot be opened, and is read as not used; one that applies is
    // black and opens by its rule.
    void setCellApplies(int row, int column, bool applies);
    bool cellApplies(int row, int column) const;
    QColor cellColor(int row, int column) const;
    // What a screen reader is told of a cell besides its name, where its colour says something
    // (the live monitor's "on", "off", "unknown"); "" for nothing. A change is told to it.
    void setCellDescription(int row, int column, const QString& text);
    QString cellDescription(int row, int column) const;
    // A cell as a screen reader names it (column -1: the caption): the row's caption, an indented
    // caption after the caption it belongs to, a number after the page name ("Input 3"); a value
    // cell adds its column's header where the grid has several columns or a header other than
    // "Value", then the value it shows ("Rate (A/s): 12.5", "Tooling (%), Sensor 2: 100"), or
    // "not used" for a cell that does not apply. A row without a caption is blank and has no name.
    QString cellName(int row, int column) const;
    // The same without the value: the name of the cell's editor while it is open ("Tooling (%),
    // Sensor 2"), which holds the focus then.
    QString cellTitle(int row, int column) const;

    // Writes every cell (or one) from its member through its rule (loading).
    void load();
    void loadCell(int row, int column);

    // ---- Editing.
    int currentDataRow() const;
    int currentDataColumn() const;
    bool editing() const;
    // Opens the cell's editor (text or list) as a click would; a cell of kind None stays closed.
    void startEdit(int row, int column);
    // Commits the current cell as a focus loss does (the open editor's text, or the cell's text),
    // then closes the editor. Returns false when the entry was rejected (the cell opens again).
    bool commitCurrent();
    // The pointer rests on a cell (column -1: its caption): a cell with its own tool tip makes it
    // the grid's tool tip; one without leaves the previous tip standing.
    void cellOver(int row, int column);
    // Whether a caption shows its row's tool tip (parameter-row and channel grids) or none
    // (item-row grids, whose tips belong to the columns).
    void setCaptionToolTips(bool on) { captionTips_ = on; }
    // The tool tip the grid shows now.
    QString currentToolTip() const { return tip_; }

    using QTableWidget::edit;

    // No keyboard search: typing never moves the current cell.
    void keyboardSearch(const QString& search) override;

    // Commits the open or current cell of every ParamGrid inside `window`; false when one refused.
    static bool CommitAll(QWidget* window);

signals:
    // A commit stored a value (or ran its custom rule) in this cell.
    void committed(int row, int column);
    // Any commit of this cell ended (stored, rejected or nothing to store).
    void commitEnded(int row, int column);
    // The user changed the text of an open text editor, or picked a list item (before the commit).
    void textEdited(int row, int column, const QString& text);
    // A cell's editor is about to open (lists are filled from the rule just before).
    void beforeEdit(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // While a rejected entry waits to open again, a click on a grid of its window moves nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Keyboard moves stay on data cells: the caption column and hidden rows are skipped.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    friend class ParamGridDelegate;
    struct Cell {
        CellRule rule;
        EditKind kind = EditKind::None;
        bool untouched = true;  // the text is the program's own
        bool applies = true;    // false: written in white, closed, read as not used
    };
    Cell& cell(int row, int column);
    const Cell& cell(int row, int column) const;
    bool validCell(int row, int column) const;
    QTableWidgetItem* itemAt(int row, int column) const;
    void applyWidths();
    // One commit: runs the rule, writes the cell, re-opens it on a rejection. Returns false when
    // the entry was rejected.
    bool runCommit(int row, int column, const QString& text, int listPosition, bool untouched);
    void reopenLater(int row, int column);
    // The error handler's procedure name of a grid event: window, "_", grid, event.
    QString traceName(const QString& event) const;

    int rows_ = 0;
    int cols_ = 0;
    std::vector<Cell> cells_;
    QList<int> percents_;
    QString tip_;
    bool captionTips_ = true;
    int committing_ = 0;
    bool lastRejected_ = false;
    // True while a grid of this window has a rejected entry still to open again.
    bool clickBlocked() const;
    ParamGridDelegate* delegate_ = nullptr;
};
