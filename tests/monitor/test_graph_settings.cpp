// The charts' axis settings: the per-user settings text, the graph settings dialog (reading the
// wrappers, OK and Cancel, values outside a spinner's range) and the round trip through the store.
#include "test_graph_fixture.h"

#include "monitor/LiveGraphs.h"
#include "monitor/frmDataLog.h"
#include "monitor/frmGraphSet.h"
#include "platform/AppInfo.h"
#include "platform/UserSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QPointer>

namespace {

using graph_test::GraphTest;

// Reads the raw text kept for chart n (counted from 1, so chart 4 uses "Graph4Setup"). The round
// trip test can therefore check what was written to the store, and not merely what the wrappers
// still hold in memory.
QString storedText(int n) {
    return GetSetting(kAppTitle, QStringLiteral("Graph%1Setup").arg(n), QStringLiteral("frmMain"));
}

// Both texts are compared whole, so the item names, their order, the semicolon after the last item
// and the number format are all fixed by this test. Changing any of them also affects texts users
// already have stored.
TEST_F(GraphTest, SetupTextHoldsTheSevenItemsInShortestForm) {
    cGraph& g = Graphs(1);
    g.XWide(300);
    g.XDiv(30);
    g.XGrid_Enable(1);
    g.YMax(10);
    g.YMin(0);
    g.YDiv(2);
    g.YGrid_Enable(1);
    EXPECT_EQ(GraphSetupText(g), QStringLiteral("XMax=300;XDiv=30;XGrd=1;YMax=10;YMin=0;YDiv=2;YGrd=1;"));
    // Fractions show that numbers are written from their float value: 0.1f must come out as "0.1",
    // not as the longer digits it has once widened to double.
    g.XDiv(2.5f);
    // 2 switches a grid off, but the text holds the state as read back, so XGrd becomes 0 and not
    // 2.
    g.XGrid_Enable(2);
    g.YMax(0.1f);
    g.YMin(-12.75f);
    g.YGrid_Enable(2);
    EXPECT_EQ(GraphSetupText(g), QStringLiteral("XMax=300;XDiv=2.5;XGrd=0;YMax=0.1;YMin=-12.75;YDiv=2;YGrd=0;"));
}

TEST_F(GraphTest, SetupTextAppliesOnlyTheItemsItHolds) {
    cGraph& g = Graphs(2);
    // A left end other than 0 makes the two cases distinguishable: a text without XMax leaves it
    // at 20, while one with XMax moves it to 0.
    g.XMin(20);
    g.XWide(80);
    g.YMin(-3);
    g.YMax(3);
    ApplyGraphSetupText(g, QStringLiteral("YMax=50;"));
    EXPECT_FLOAT_EQ(g.YMax(), 50);
    EXPECT_FLOAT_EQ(g.YMin(), -3);
    EXPECT_FLOAT_EQ(g.XMin(), 20);
    EXPECT_FLOAT_EQ(g.XWide(), 80);
    // "XMax=" also puts the window's left end at 0; numbers are read with "." whatever follows.
    ApplyGraphSetupText(g, QStringLiteral("YGrd=0;XMax=45.5;junk;YDiv=-4;XGrd=1;"));
    // The right end follows from both values: 0 + 45.5 = 45.5. Had the left end stayed at 20, the
    // axis would end at 65.5.
    EXPECT_FLOAT_EQ(g.XMin(), 0);
    EXPECT_FLOAT_EQ(g.XWide(), 45.5f);
    EXPECT_DOUBLE_EQ(g.XAxisMax(), 45.5);
    // The sign of a spacing is dropped, so -4 is applied as 4. The items also come in another
    // order than the writer uses, and "junk", which has no "=", does not stop the ones after it.
    EXPECT_EQ(g.YDiv(), 4);
    EXPECT_EQ(g.YGrid_Enable(), 0);
    EXPECT_EQ(g.XGrid_Enable(), 1);
}

TEST_F(GraphTest, WithoutStoredTextTheLimitsComeFromTheChartsBuiltInAppearance) {
    CreateGraphs(host.get());
    // Nothing stored: each chart's own defaults (time 0..100 s, rate 0..10, deviation -20..20,
    // power 0..100), grids shown.
    EXPECT_FLOAT_EQ(Graphs(1).XWide(), 100);
    EXPECT_FLOAT_EQ(Graphs(1).YMax(), 10);
    EXPECT_FLOAT_EQ(Graphs(2).YMin(), -20);
    EXPECT_FLOAT_EQ(Graphs(3).YMax(), 100);
    EXPECT_EQ(Graphs(4).XGrid_Enable(), 1);
    EXPECT_EQ(Graphs(4).YGrid_Enable(), 1);
}

// Opens the dialog on charts with known settings. The dialog's control arrays count from 0 and
// Graphs() from 1, so spnYmax[3] belongs to Graphs(4). Tests end a dialog either with a real click
// or key press, or by calling the button's handler directly.
class GraphSetTest : public GraphTest {
protected:
    // The dialog deletes itself when closed (or goes with the host window).
    QPointer<frmGraphSet> open() { return new frmGraphSet(host.get()); }
    // Gives one chart a complete set of axis values, with its time window running from 0 to xWide.
    // For the grids 1 means shown and 2 hidden. The limits are passed on unchecked, so a test can
    // also set values no spinner could produce.
    void setChart(int n, float yMin, float yMax, int16_t yDiv, int16_t yGrid, float xWide, float xDiv, int16_t xGrid) {
        cGraph& g = Graphs(n);
        g.YMin(yMin);
        g.YMax(yMax);
        g.YDiv(yDiv);
        g.YGrid_Enable(yGrid);
        g.XMin(0);
        g.XWide(xWide);
        g.XDiv(xDiv);
        g.XGrid_Enable(xGrid);
    }
};

TEST_F(GraphSetTest, OpensWithEachChartsValuesAndTheTimeAxisOfTheSensorChart) {
    setChart(1, 0, 10, 2, 1, 100, 10, 1);
    setChart(2, -20, 20, 5, 2, 100, 10, 1);
    setChart(3, 0, 100, 10, 1, 100, 10, 1);
    // Only this chart has a 50 s window, a spacing of 5 and a hidden time grid. The time controls
    // expected below can therefore have come from no other chart.
    setChart(4, 0, 8, 1, 1, 50, 5, 2);
    auto dlg = open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Configure Graph"));
    EXPECT_EQ(dlg->property("HelpContextID").toInt(), 110);
    EXPECT_EQ(dlg->fraYAxis[3]->title(), QStringLiteral("Sensor Rates - Y Axis"));
    EXPECT_EQ(dlg->spnYMin[1]->value(), -20);
    EXPECT_EQ(dlg->lblYMin[1]->text(), QStringLiteral("-20"));
    EXPECT_EQ(dlg->spnYmax[2]->value(), 100);
    // Numbers that are not negative get a leading space in the labels, where negative ones have
    // their minus sign. Comparisons must include it.
    EXPECT_EQ(dlg->lblYMax[2]->text(), QStringLiteral(" 100"));
    EXPECT_EQ(dlg->lblYGrid[1]->text(), QStringLiteral(" 5"));
    EXPECT_TRUE(dlg->chkYDiv[0]->isChecked());
    EXPECT_FALSE(dlg->chkYDiv[1]->isChecked());
    EXPECT_EQ(dlg->spnInterval->value(), 50);
    EXPECT_EQ(dlg->lblInterval->text(), QStringLiteral(" 50"));
    EXPECT_EQ(dlg->spnXGrid->value(), 5);
    EXPECT_FALSE(dlg->chkXDiv->isChecked());
    // The controls are found by name.
    EXPECT_EQ(dlg->findChild<UpDown*>(QStringLiteral("spnYmax3")), dlg->spnYmax[3]);
    EXPECT_EQ(dlg->findChild<QCheckBox*>(QStringLiteral("chkXDiv")), dlg->chkXDiv);
}

TEST_F(GraphSetTest, OkWritesEveryChartAndTheCommonTimeAxis) {
    setChart(1, 0, 10, 2, 1, 100, 10, 1);
    setChart(2, -20, 20, 5, 1, 70, 10, 1);
    // A window that has already scrolled, 35 to 105. After OK with a width of 40 it must run from
    // 35 to 75, not jump back to 0.
    Graphs(2).XMin(35);
    auto dlg = open();
    dlg->spnYmax[0]->setValue(25);
    dlg->spnYMin[0]->setValue(-5);
    dlg->spnYGrid[0]->setValue(0);
    dlg->chkYDiv[0]->setChecked(false);
    dlg->spnInterval->setValue(40);
    dlg->spnXGrid->setValue(4);
    EXPECT_EQ(dlg->lblYMax[0]->text(), QStringLiteral(" 25"));
    // Nothing changes until OK.
    EXPECT_FLOAT_EQ(Graphs(1).YMax(), 10);
    QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Graphs(1).YMax(), 25);
    EXPECT_FLOAT_EQ(Graphs(1).YMin(), -5);
    EXPECT_EQ(Graphs(1).YDiv(), 1);           // a spacing of 0 becomes 1
    EXPECT_EQ(Graphs(1).YGrid_Enable(), 0);    // stored as 2, read back as 0
    EXPECT_EQ(Graphs(1).YGridStyle(), cGraph::kGridStyleHidden);
    EXPECT_TRUE(GraphSetupText(Graphs(1)).contains(QStringLiteral("YGrd=0;")));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FLOAT_EQ(Graphs(n).XWide(), 40) << n;
        EXPECT_FLOAT_EQ(Graphs(n).XDiv(), 4) << n;
    }
    // The time window keeps its left end and gets the new width.
    EXPECT_DOUBLE_EQ(Graphs(2).XAxisMin(), 35);
    EXPECT_DOUBLE_EQ(Graphs(2).XAxisMax(), 75);
    // Closing may delete the dialog at once or leave the deletion to the event loop, so a null
    // pointer and a hidden dialog both count as closed.
    EXPECT_TRUE(!dlg || !dlg->isVisible());
}

TEST_F(GraphSetTest, CancelAndEscWriteNothing) {
    setChart(3, 0, 100, 10, 1, 100, 10, 1);
    // The second pass opens a new dialog on the same chart, so a value leaking through from the
    // Cancel pass would also show up here.
    for (bool useEsc : {false, true}) {
        auto dlg = open();
        dlg->show();
        dlg->spnYmax[2]->setValue(50);
        dlg->spnInterval->setValue(20);
        if (useEsc)
            QTest::keyClick(dlg.data(), Qt::Key_Escape);
        else
            QTest::mouseClick(dlg->cmdCancel, Qt::LeftButton);
        EXPECT_TRUE(!dlg || !dlg->isVisible());
        EXPECT_FLOAT_EQ(Graphs(3).YMax(), 100);
        EXPECT_FLOAT_EQ(Graphs(3).XWide(), 100);
    }
}

TEST_F(GraphSetTest, StoredValuesRoundToWholeNumbersHalvesToEven) {
    // Halves tell the rounding rules apart: to even gives 2 and -2, away from zero would give 3
    // and -3.
    setChart(1, -2.5f, 2.5f, 3, 1, 100, 10, 1);
    auto dlg = open();
    EXPECT_EQ(dlg->spnYmax[0]->value(), 2);
    EXPECT_EQ(dlg->spnYMin[0]->value(), -2);
    dlg->cmdOK_Click();
    // Pressing OK without touching anything still writes the rounded numbers, so the fraction in
    // the chart is lost.
    EXPECT_FLOAT_EQ(Graphs(1).YMax(), 2);
    EXPECT_FLOAT_EQ(Graphs(1).YMin(), -2);
}

TEST_F(GraphSetTest, SpinnersStopAtTheirRanges) {
    auto dlg = open();
    dlg->spnYmax[0]->setValue(1);
    // The first step goes from 1 to 0 and the second must stay there, without wrapping round or
    // going negative.
    dlg->spnYmax[0]->stepDown();
    dlg->spnYmax[0]->stepDown();
    EXPECT_EQ(dlg->spnYmax[0]->value(), 0);
    dlg->spnYMin[0]->setValue(-99);
    // Clicks on the arrow button take the path a user does: -99 goes to -100 and the two further
    // clicks change nothing.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(dlg->spnYMin[0]->downButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->spnYMin[0]->value(), -100);
    EXPECT_EQ(dlg->lblYMin[0]->text(), QStringLiteral("-100"));
    dlg->spnXGrid->setValue(19);
    for (int i = 0; i < 3; ++i) dlg->spnXGrid->stepUp();
    EXPECT_EQ(dlg->spnXGrid->value(), 20);
}

TEST_F(GraphSetTest, ValuesOutsideTheSpinnerRangesSurviveOpeningAndOk) {
    // Possible only through the stored settings: a 300 s window, a Y maximum of 1000.
    for (int n = 1; n <= 4; ++n) setChart(n, -500, 1000, 250, 1, 300, 60, 1);
    auto dlg = open();
    EXPECT_EQ(dlg->lblInterval->text(), QStringLiteral(" 300"));
    EXPECT_EQ(dlg->lblYMax[0]->text(), QStringLiteral(" 1000"));
    EXPECT_EQ(dlg->lblYMin[1]->text(), QStringLiteral("-500"));
    EXPECT_EQ(dlg->lblXGrid->text(), QStringLiteral(" 60"));
    // Brings just chart 4's maximum back into range. The other three must keep 1000, which shows
    // that each spinner holds its own out-of-range value.
    dlg->spnYmax[3]->setValue(9);   // one value the user did change
    dlg->cmdOK_Click();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FLOAT_EQ(Graphs(n).XWide(), 300) << n;
        EXPECT_FLOAT_EQ(Graphs(n).XDiv(), 60) << n;
        EXPECT_FLOAT_EQ(Graphs(n).YMin(), -500) << n;
        EXPECT_EQ(Graphs(n).YDiv(), 250) << n;
        EXPECT_FLOAT_EQ(Graphs(n).YMax(), n == 4 ? 9 : 1000) << n;
    }
    // Stepping a spinner that holds an out-of-range value brings it into the range.
    auto again = open();
    // One step down from 300 lands on 100, the top of the range, rather than on 299.
    again->spnInterval->stepDown();
    EXPECT_EQ(again->spnInterval->value(), 100);
}

TEST_F(GraphSetTest, DifferentTimeWindowsAreAllReplacedByTheOneShown) {
    setChart(1, 0, 10, 2, 1, 30, 10, 1);
    setChart(2, 0, 10, 2, 1, 45, 10, 1);
    setChart(3, 0, 10, 2, 1, 60, 10, 1);
    // The dialog has a single time axis and fills it from this chart, so OK gives all four charts
    // 90 and 15, and the widths 30, 45 and 60 are lost even though nothing was edited.
    setChart(4, 0, 10, 2, 1, 90, 15, 1);
    auto dlg = open();
    dlg->cmdOK_Click();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FLOAT_EQ(Graphs(n).XWide(), 90) << n;
        EXPECT_FLOAT_EQ(Graphs(n).XDiv(), 15) << n;
    }
}

TEST_F(GraphSetTest, SettingsRoundTripThroughThePerUserStore) {
    auto dlg = open();
    const int yMax[4] = {12, 5, 80, 7};
    const int yMin[4] = {0, -5, 10, -1};
    // The 0 for the last chart covers the spacing that changes on the way: it is stored as YDiv=1
    // and shown as 1 when the dialog is reopened.
    const int yGrid[4] = {3, 1, 20, 0};
    for (size_t k = 0; k < 4; ++k) {
        dlg->spnYmax[k]->setValue(yMax[k]);
        dlg->spnYMin[k]->setValue(yMin[k]);
        dlg->spnYGrid[k]->setValue(yGrid[k]);
        // Charts 1 and 3 get a visible Y grid, charts 2 and 4 a hidden one, so mixed-up indexes
        // would be noticed.
        dlg->chkYDiv[k]->setChecked(k % 2 == 0);
    }
    dlg->spnInterval->setValue(75);
    dlg->spnXGrid->setValue(15);
    dlg->chkXDiv->setChecked(false);
    dlg->cmdOK_Click();
    // Must come before the charts are created again below, because the new ones take their limits
    // from the stored text.
    SaveGraphSetups();   // the settings writer at shutdown
    EXPECT_EQ(storedText(1), QStringLiteral("XMax=75;XDiv=15;XGrd=0;YMax=12;YMin=0;YDiv=3;YGrd=1;"));
    EXPECT_EQ(storedText(4), QStringLiteral("XMax=75;XDiv=15;XGrd=0;YMax=7;YMin=-1;YDiv=1;YGrd=0;"));

    // The next start: new charts and wrappers read the store; the dialog shows the same values.
    CreateGraphs(host.get());
    InitGraph(Readings);
    auto reopened = open();
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reopened->spnYmax[k]->value(), yMax[k]);
        EXPECT_EQ(reopened->spnYMin[k]->value(), yMin[k]);
        EXPECT_EQ(reopened->spnYGrid[k]->value(), yGrid[k] == 0 ? 1 : yGrid[k]);
        EXPECT_EQ(reopened->chkYDiv[k]->isChecked(), k % 2 == 0);
        EXPECT_EQ(Graphs(static_cast<int>(k) + 1).YGrid_Enable(), k % 2 == 0 ? 1 : 0);
    }
    EXPECT_EQ(reopened->spnInterval->value(), 75);
    EXPECT_EQ(reopened->spnXGrid->value(), 15);
    EXPECT_FALSE(reopened->chkXDiv->isChecked());
    // The last two checks look at the chart axes themselves, beyond what the dialog's controls
    // show.
    EXPECT_DOUBLE_EQ(Graphs(3).XAxisMax(), 75);
    EXPECT_DOUBLE_EQ(Graphs(3).YAxisMin(), 10);
}

TEST_F(GraphSetTest, ShowingTwiceKeepsOneDialog) {
    frmGraphSet* first = ShowGraphSetWindow(host.get());
    frmGraphSet* second = ShowGraphSetWindow(host.get());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isVisible());
    first->cmdCancel_Click();
    // A deletion put off with deleteLater waits for an event loop, and none is running here.
    // Handling those events now removes the closed dialog before the next test; neither pointer
    // may be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
