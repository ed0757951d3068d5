#include "editors/grid/GridPage.h"

#include "editors/grid/ParamGrid.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// The narrowest width that gives the caption column room for the widest caption and the value
// column room for the layout's value width, each in its share of the grid, plus the frame.
int PageWidth(const ParamGrid* grid, const PageLayout& layout) {
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics captions(bold);
    int captionWidth = captions.horizontalAdvance(layout.captionAtLeast);
    for (int r = 0; r < grid->dataRows(); ++r)
        captionWidth = std::max(captionWidth, captions.horizontalAdvance(grid->caption(r)));
    const int valuePercent = 100 - layout.captionPercent;
    const int width = std::max((captionWidth + layout.pad) * 100 / layout.captionPercent,
                               (layout.valueWidth + layout.pad) * 100 / valuePercent);
    return width + 2 * grid->frameWidth();
}

}  // namespace

void SetUpPage(ParamGrid* grid, const PageLayout& layout, std::vector<PageRow> rows) {
    const int tableRows = static_cast<int>(rows.size());
    grid->setGridSize(std::max(layout.rowCount, tableRows), 1);
    for (int r = 0; r < tableRows; ++r) {
        PageRow& row = rows[static_cast<size_t>(r)];
        const bool hidden = row.caption.isEmpty();
        grid->setCaption(r, row.caption);
        grid->setRule(r, 0, std::move(row.rule));
        if (hidden) {
            grid->setCellKind(r, 0, EditKind::None);
            grid->setRowShown(r, false);
        }
    }
    grid->setCorner(layout.corner);
    grid->setHeader(0, QStringLiteral("Value"));
    grid->setColumnPercents({layout.captionPercent, 100 - layout.captionPercent});
    grid->setFixedWidth(PageWidth(grid, layout));
    grid->fitHeight();
}

void LoadPage(ParamGrid* grid) {
    for (int r = 0; r < grid->dataRows(); ++r) grid->loadCell(r, 0);
}
