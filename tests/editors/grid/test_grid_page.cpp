// A parameter-row page set up from its row table: captionless rows hidden, loaded and never
// opened, rows past the table empty and shown, the corner, header, shares, width and height; and
// the load that leaves a list cell alone when its stored value names no item.
#include "editors/grid/GridPage.h"
#include "editors/grid/ParamGrid.h"

#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

struct Rec {
    double power = 25;
    double passed = 120;  // a member the page carries without showing it
    int16_t action = 1;
};
Rec g_rec;
Rec& rec() { return g_rec; }

const QStringList kActions = {QStringLiteral("Ignore"), QStringLiteral("Stop"), QStringLiteral("Hold")};

std::vector<PageRow> Rows() {
    return {
        {QStringLiteral("Ramp1 Pwr"), NumberRule(Member<Rec>(rec, &Rec::power), 1, 0, 100,
                                                 QStringLiteral("Valid Power values are 0 to 100"), kPlainNumber,
                                                 QStringLiteral("Power level."))},
        {QString(), NumberRule(Member<Rec>(rec, &Rec::passed), 1, 0, 100, QString(), kPlainNumber, QString())},
        {QStringLiteral("Control Error"), ListRule(Member<Rec>(rec, &Rec::action), kActions, QString())},
    };
}

class GridPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Rec{};
        grid = new ParamGrid(&window, QStringLiteral("Pre/Post"));
    }
    PageLayout layout(int rowCount) const {
        PageLayout l;
        l.corner = QStringLiteral("Pre/Post");
        l.rowCount = rowCount;
        l.captionPercent = 55;
        l.captionAtLeast = QStringLiteral("Stability Single");
        l.valueWidth = 80;
        l.pad = 10;
        return l;
    }
    QWidget window;
    ParamGrid* grid = nullptr;
};

TEST_F(GridPageTest, TheTableLaysThePageOut) {
    SetUpPage(grid, layout(0), Rows());
    LoadPage(grid);
    EXPECT_EQ(grid->dataRows(), 3);
    EXPECT_EQ(grid->dataColumns(), 1);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Pre/Post");
    EXPECT_EQ(grid->header(0), "Value");
    EXPECT_EQ(grid->caption(2), "Control Error");
    // The captionless row: loaded like the others, hidden, never opened.
    EXPECT_FALSE(grid->rowShown(1));
    EXPECT_EQ(grid->cellKind(1, 0), EditKind::None);
    EXPECT_EQ(grid->cellText(1, 0), "120.0");
    grid->startEdit(1, 0);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(grid->cellText(0, 0), "25.0");
    EXPECT_EQ(grid->cellText(2, 0), "Stop");
    // The header and the two shown rows; the width from the wider of the two columns' needs.
    EXPECT_EQ(grid->height(), ParamGrid::kRowHeight * 3 + 2 * grid->frameWidth());
    QFont bold = grid->font();
    bold.setBold(true);
    const int captions = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Stability Single"));
    EXPECT_EQ(grid->width(), std::max((captions + 10) * 100 / 55, (80 + 10) * 100 / 45) + 2 * grid->frameWidth());

    // A page of more rows than its table: the rest stay empty and shown.
    SetUpPage(grid, layout(5), Rows());
    EXPECT_EQ(grid->dataRows(), 5);
    EXPECT_TRUE(grid->rowShown(4));
    EXPECT_EQ(grid->rule(4, 0).kind, CellKind::Empty);
    EXPECT_EQ(grid->cellKind(4, 0), EditKind::None);
    EXPECT_EQ(grid->height(), ParamGrid::kRowHeight * 5 + 2 * grid->frameWidth());
}

// A code the list has no item for (from the instrument or a file) shows as its number; the text
// the cell held before (another record's) would show a value the record does not hold.
TEST_F(GridPageTest, AStoredValueWithoutAnItemShowsTheValueItself) {
    SetUpPage(grid, layout(0), Rows());
    LoadPage(grid);
    ASSERT_EQ(grid->cellText(2, 0), "Stop");
    for (int16_t stored : {3, -1, 9}) {
        g_rec.action = stored;
        LoadPage(grid);
        EXPECT_EQ(grid->cellText(2, 0), QString::number(stored)) << stored;
    }
    g_rec.action = 2;
    g_rec.power = 100;
    LoadPage(grid);
    EXPECT_EQ(grid->cellText(2, 0), "Hold");
    EXPECT_EQ(grid->cellText(0, 0), "100.0");
}

}  // namespace
