#pragma once
// A parameter-row page: a grid of one "Value" column whose rows an editor describes as a table
// of captions and cell rules (the layer editor's three grids, the film editor's three pages).
// The page lays the grid out from the table, sizes it to its captions and values, and loads it.
#include "editors/grid/GridRules.h"

#include <QString>

#include <vector>

class ParamGrid;

// One row of a page: its caption and what its value cell edits. A row without a caption is still
// there and loaded like the others, but takes no space and never opens: it carries a member the
// page passes through unchanged.
struct PageRow {
    QString caption;
    CellRule rule;
};

// How a page is laid out besides its rows.
struct PageLayout {
    QString corner;          // the page name over the captions
    int rowCount = 0;        // data rows; rows past the table stay empty and shown (0: the table's)
    int captionPercent = 50; // the caption column's share of the width; the value column has the rest
    // Width: the caption column fits every caption and captionAtLeast in the bold caption font, the
    // value column valueWidth pixels; each keeps pad pixels spare.
    QString captionAtLeast;
    int valueWidth = 0;
    int pad = 0;
};

// Lays the page out: its rows (captions, rules, the captionless rows hidden), the corner, the
// "Value" header, the column shares, a fixed width from the layout's rule and a height that shows
// the header and every shown row.
void SetUpPage(ParamGrid* grid, const PageLayout& layout, std::vector<PageRow> rows);

// Writes every row from its member. A list row whose stored value names no item of its list shows
// the value itself, never the text another record left in the cell.
void LoadPage(ParamGrid* grid);
