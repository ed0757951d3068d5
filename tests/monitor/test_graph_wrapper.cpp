// The chart wrapper: axis limits and time window, grid spacings and styles, the appearance file
// name, point data with holes, the block move and batched updates, and the bounded grid.
#include "monitor/cGraph.h"

#include <QSignalSpy>
#include <QWidget>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(500, 300);
        chart = new QCustomPlot(host.get());
        chart->resize(500, 300);
        g.GraphControl(chart);
        ChartAppearance a;
        a.yTitle = QStringLiteral("Rate");
        g.DesignAppearance(a);
        host->show();
        g.Init();
    }
    std::unique_ptr<QWidget> host;
    QCustomPlot* chart = nullptr;
    cGraph g;
};

TEST_F(WrapperTest, TimeWindowFollowsItsLeftEndAndReInitMovesItBackToZero) {
    g.XMin(30);
    g.XWide(120);
    EXPECT_DOUBLE_EQ(g.XAxisMin(), 30);
    EXPECT_DOUBLE_EQ(g.XAxisMax(), 150);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, 30);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().upper, 150);
    g.ReInit();
    EXPECT_FLOAT_EQ(g.XMin(), 0);
    EXPECT_FLOAT_EQ(g.XWide(), 120);
    EXPECT_DOUBLE_EQ(g.XAxisMax(), 120);
    EXPECT_EQ(g.PointCount(1), 0);

    g.YMin(-5);
    g.YMax(15);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, -5);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 15);
    // Limits are passed as they are: a minimum above the maximum is kept, not "corrected".
    g.YMin(20);
    EXPECT_FLOAT_EQ(g.YMin(), 20);
    EXPECT_DOUBLE_EQ(g.YAxisMin(), 20);
    EXPECT_DOUBLE_EQ(g.YAxisMax(), 15);
}

TEST_F(WrapperTest, GridSpacingSetsLabelAndTickSpacing) {
    struct Case {
        double set;
        bool yAxis;
        double grid, label, tick;
    };
    const Case cases[] = {
        {-5, true, 5, 5, 0.5}, {0, true, 1, 1, 0.1}, {7, true, 7, 7, 0.7},
        {2.5, false, 2.5, 2.5, 0.25}, {0, false, 1, 1, 0.1}, {-3, false, 3, 3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.yAxis ? "Y " : "X ") << c.set);
        if (c.yAxis) {
            g.YDiv(static_cast<int16_t>(c.set));
            EXPECT_DOUBLE_EQ(g.YGridSpacing(), c.grid);
            EXPECT_DOUBLE_EQ(g.YLabelSpacing(), c.label);
            EXPECT_DOUBLE_EQ(g.YTickSpacing(), c.tick);
            EXPECT_EQ(g.YDiv(), static_cast<int16_t>(c.grid));
        } else {
            g.XDiv(static_cast<float>(c.set));
            EXPECT_DOUBLE_EQ(g.XGridSpacing(), c.grid);
            EXPECT_DOUBLE_EQ(g.XLabelSpacing(), c.label);
            EXPECT_DOUBLE_EQ(g.XTickSpacing(), c.tick);
            EXPECT_FLOAT_EQ(g.XDiv(), static_cast<float>(c.grid));
        }
    }
}

TEST_F(WrapperTest, FractionalYGridBecomesWholeAtInitHalvesToEven) {
    g.SetYGridSpacingRaw(2.5);
    g.Init();
    EXPECT_DOUBLE_EQ(g.YGridSpacing(), 2);
    g.SetYGridSpacingRaw(3.5);
    g.Init();
    EXPECT_DOUBLE_EQ(g.YGridSpacing(), 4);
    EXPECT_DOUBLE_EQ(g.YTickSpacing(), 0.4);
}

TEST_F(WrapperTest, GridEnableShowsOrHidesTheLines) {
    g.XGrid_Enable(2);
    EXPECT_EQ(g.XGrid_Enable(), 0);
    EXPECT_EQ(g.XGridStyle(), cGraph::kGridStyleHidden);
    EXPECT_FALSE(chart->xAxis->grid()->visible());
    g.XGrid_Enable(1);
    EXPECT_EQ(g.XGrid_Enable(), 1);
    EXPECT_EQ(g.XGridStyle(), cGraph::kGridStyleShown);
    EXPECT_TRUE(chart->xAxis->grid()->visible());
    g.YGrid_Enable(0);
    EXPECT_EQ(g.YGrid_Enable(), 0);
    EXPECT_FALSE(chart->yAxis->grid()->visible());
    g.YGrid_Enable(1);
    EXPECT_TRUE(chart->yAxis->grid()->visible());
}

TEST_F(WrapperTest, AppearanceFileNameGetsLowerCaseExtensionAndIsNotRead) {
    g.Cfg_Filename(QStringLiteral("CH_DEP.OC2"));
    EXPECT_EQ(g.Cfg_LoadName(), QStringLiteral("CH_DEP.oc2"));
    g.Cfg_Filename(QStringLiteral("AVG_DEP.OC2"));
    EXPECT_EQ(g.Cfg_LoadName(), QStringLiteral("AVG_DEP.oc2"));
    const double yMax = g.YAxisMax();
    EXPECT_FALSE(g.Cfg_Load());
    // The chart keeps its built-in appearance.
    EXPECT_DOUBLE_EQ(g.YAxisMax(), yMax);
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("Rate"));
}

TEST_F(WrapperTest, HundredsOfThousandsOfGridLinesAreDrawnAsAtMostAHundred) {
    g.XMin(0);
    g.XWide(100000);
    g.XDiv(1);
    g.YMin(-1000000);
    g.YMax(1000000);
    g.YDiv(1);
    chart->replot();
    // The wrapper keeps the spacing asked for; the chart draws whole multiples of it.
    EXPECT_FLOAT_EQ(g.XDiv(), 1);
    EXPECT_EQ(g.YDiv(), 1);
    EXPECT_DOUBLE_EQ(g.XDrawnGridSpacing(), 1000);
    EXPECT_DOUBLE_EQ(g.YDrawnGridSpacing(), 20000);
    EXPECT_LE(chart->xAxis->tickVector().size(), cGraph::kMaxGridLines + 1);
    EXPECT_LE(chart->yAxis->tickVector().size(), cGraph::kMaxGridLines + 1);
    EXPECT_GE(chart->xAxis->tickVector().size(), 50);
    // An ordinary spacing is drawn as it is.
    g.XWide(100);
    g.XDiv(10);
    chart->replot();
    EXPECT_DOUBLE_EQ(g.XDrawnGridSpacing(), 10);
    EXPECT_EQ(chart->xAxis->tickVector().size(), 11);
}

TEST_F(WrapperTest, PointsWithHoleValueLeaveGapsAndBlockMoveKeepsOrder) {
    EXPECT_EQ(g.ArrayCapacity(1), 500);
    for (int p = 0; p < 6; ++p) {
        g.X(p, p * 10.0);
        for (int s = 1; s <= 4; ++s) g.Y(s, p, p == 2 && s == 3 ? cGraph::HoleValue() : s * 100.0 + p);
    }
    g.DrawNewPoints(1, 6);
    ASSERT_EQ(g.PointCount(1), 6);
    ASSERT_EQ(chart->graph(2)->data()->size(), 6);
    EXPECT_TRUE(std::isnan(chart->graph(2)->data()->at(2)->value));
    EXPECT_DOUBLE_EQ(chart->graph(0)->data()->at(5)->value, 105);

    // The last three points to the front: as the rollover keeps the newest points.
    g.BatchedUpdate(true);
    g.MoveBlock(1, 3, 0, 3);
    g.PointCount(1, 3);
    g.BatchedUpdate(false);
    ASSERT_EQ(chart->graph(0)->data()->size(), 3);
    EXPECT_DOUBLE_EQ(g.X(0), 30);
    EXPECT_DOUBLE_EQ(g.X(2), 50);
    EXPECT_DOUBLE_EQ(chart->graph(3)->data()->at(2)->key, 50);
    EXPECT_DOUBLE_EQ(chart->graph(3)->data()->at(2)->value, 405);

    // Writes past the capacity are refused; the count never passes it.
    g.X(500, 1.0);
    g.DrawNewPoints(1, 1000);
    EXPECT_EQ(g.PointCount(1), 500);
}

TEST_F(WrapperTest, BatchedChangesAreDrawnOnceWhenSwitchedOff) {
    QSignalSpy replots(chart, &QCustomPlot::afterReplot);
    g.BatchedUpdate(true);
    g.YMax(50);
    g.YMin(-50);
    g.XWide(30);
    g.YDiv(10);
    EXPECT_EQ(replots.count(), 0);
    g.BatchedUpdate(false);
    EXPECT_EQ(replots.count(), 1);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 50);
}

// A poll's points redraw the lines alone: the axes, grid and legend keep their picture and the
// chart is not drawn whole; the lines shown are still the new ones. A moved axis draws it whole.
TEST_F(WrapperTest, NewPointsRedrawTheLinesAloneAndAMovedAxisTheWholeChart) {
    ChartAppearance a;
    a.seriesColours = {QColor(0, 255, 0), QColor(0, 255, 0), QColor(0, 255, 0), QColor(0, 255, 0)};
    g.DesignAppearance(a);
    g.XMin(0);
    g.XWide(100);
    g.YMin(0);
    g.YMax(10);
    const auto greenAt = [&](double x, double y) {
        const QImage shot = chart->grab().toImage();
        const QColor c = shot.pixelColor(qRound(chart->xAxis->coordToPixel(x)), qRound(chart->yAxis->coordToPixel(y)));
        return c.green() > 150 && c.red() < 100 && c.blue() < 100;
    };
    ASSERT_FALSE(greenAt(50, 5));

    QSignalSpy whole(chart, &QCustomPlot::afterReplot);
    g.X(0, 10);
    g.X(1, 90);
    for (int s = 1; s <= 4; ++s) {
        g.Y(s, 0, 5);
        g.Y(s, 1, 5);
    }
    g.DrawNewPoints(1, 2);
    EXPECT_EQ(whole.count(), 0);
    EXPECT_TRUE(greenAt(50, 5));
    g.PointCount(1, 0);
    EXPECT_EQ(whole.count(), 0);
    EXPECT_FALSE(greenAt(50, 5));

    // The time window moves: the whole chart, once for a batched change with points.
    g.BatchedUpdate(true);
    g.X(0, 60);
    g.X(1, 140);
    g.DrawNewPoints(1, 2);
    g.XMin(50);
    g.XWide(100);
    g.BatchedUpdate(false);
    EXPECT_EQ(whole.count(), 1);
    EXPECT_TRUE(greenAt(100, 5));
    // The same limits again move nothing and draw nothing.
    g.XMin(50);
    g.YMax(10);
    EXPECT_EQ(whole.count(), 1);
}

}  // namespace
