// The grid worked by hand: a click on a cell's rectangle and keys typed into whatever holds the
// focus, at once, after a short pause and after a long one, on a fresh cell, on the current cell
// after an accepted entry and on the current cell after a refused entry closed with Escape. The
// entry lands in the clicked cell's member and nowhere else, and no key moves the cursor.
#include "CellInput.h"

#include "editors/grid/EditorDialog.h"
#include "editors/grid/ParamGrid.h"
#include "platform/ScriptedDialogs.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <tuple>

using namespace cell_input;

namespace {

// Neighbours whose texts start with the characters typed into the cells under test ("1.500",
// "Hold"): a keyboard search would jump to them.
struct Rec {
    double rate = 12.5;
    double thick = 1.5;
    int16_t action = 0;
    int16_t other = 2;
    double time = 90;
};
Rec g_rec;
Rec& rec() { return g_rec; }

// The members that differ, by name.
QStringList Changed(const Rec& a, const Rec& b) {
    QStringList names;
    if (a.rate != b.rate) names << QStringLiteral("rate");
    if (a.thick != b.thick) names << QStringLiteral("thick");
    if (a.action != b.action) names << QStringLiteral("action");
    if (a.other != b.other) names << QStringLiteral("other");
    if (a.time != b.time) names << QStringLiteral("time");
    return names;
}

const QStringList kActions = {QStringLiteral("Ignore"), QStringLiteral("Stop"), QStringLiteral("Hold")};

class HandDialog : public EditorDialog {
public:
    HandDialog() : EditorDialog(nullptr, QStringLiteral("frmHand"), QStringLiteral("Hand")) {
        auto* lay = new QVBoxLayout(this);
        grid = new ParamGrid(this, QStringLiteral("Setup"));
        grid->setGridSize(5, 1);
        grid->setColumnPercents({60, 40});
        grid->setCorner(QStringLiteral("Setup"));
        grid->setHeader(0, QStringLiteral("Value"));
        grid->setCaption(0, QStringLiteral("Initial Rate"));
        grid->setRule(0, 0, NumberRule(Member<Rec>(rec, &Rec::rate), 1, 0, 999.9,
                                       QStringLiteral("Valid Rate values are 0.0 to 999.9"), 1, QString()));
        grid->setCaption(1, QStringLiteral("Final Thick."));
        grid->setRule(1, 0, NumberRule(Member<Rec>(rec, &Rec::thick), 3, 0, 999.99,
                                       QStringLiteral("Valid Thickness values are 0.0 to 999.99"), 3, QString()));
        grid->setCaption(2, QStringLiteral("Control Error"));
        grid->setRule(2, 0, ListRule(Member<Rec>(rec, &Rec::action), kActions, QString()));
        grid->setCaption(3, QStringLiteral("Next Error"));
        grid->setRule(3, 0, ListRule(Member<Rec>(rec, &Rec::other), kActions, QString()));
        grid->setCaption(4, QStringLiteral("Time SetPt"));
        grid->setRule(4, 0, TimeRule(Member<Rec>(rec, &Rec::time), QString()));
        grid->fitHeight();
        grid->setMinimumWidth(240);
        lay->addWidget(grid);
        other = new QPushButton(QStringLiteral("&OK"), this);
        lay->addWidget(other);
        grid->load();
    }
    ParamGrid* grid = nullptr;
    QPushButton* other = nullptr;
};

enum class Before { Fresh, Accepted, RefusedEscaped };
struct Target {
    const char* name;
    int row;
    const char* keys;     // the entry under test
    double expected;      // the member afterwards
    const char* earlier;  // an accepted entry made before it
    const char* refused;  // a refused entry (text rows); a list is closed with Escape instead
    double Rec::*dmember;
    int16_t Rec::*imember;
    double value() const { return dmember ? g_rec.*dmember : static_cast<double>(g_rec.*imember); }
};
const Target kTargets[] = {
    {"text", 0, "150", 150, "77", "5000", &Rec::rate, nullptr},
    {"list", 2, "Hold", 2, "Stop", nullptr, nullptr, &Rec::action},
};

class HandGrid : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Rec{};
        dlg = std::make_unique<HandDialog>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->other->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override { dlg.reset(); }

    // Brings the target cell into the state the case starts from, by hand as well.
    void prepare(Before before, const Target& t) {
        ParamGrid* g = dlg->grid;
        if (before == Before::Accepted) {
            EnterByHand(g, t.row, QString::fromLatin1(t.earlier), 100);
            ASSERT_FALSE(g->editing());
        } else if (before == Before::RefusedEscaped) {
            const double stored = t.value();
            ClickCell(g, t.row);
            if (t.refused) {
                TypeKeys(QString::fromLatin1(t.refused));
                PressKey(Qt::Key_Return);
                // The refusal's message, then the same cell open again on the stored value.
                ASSERT_TRUE(test_common::RunEventsUntil([&] { return !dialogs.boxes.isEmpty() && g->editing(); }, 3000));
            } else {
                ASSERT_TRUE(test_common::RunEventsUntil([&] { return ListPopupShown(g); }, 3000));
            }
            PressKey(Qt::Key_Escape);
            ASSERT_TRUE(test_common::RunEventsUntil([&] { return !g->editing(); }, 3000));
            ASSERT_EQ(t.value(), stored);
            ASSERT_TRUE(dlg->isVisible());  // Escape closed the cell, not the window
        }
        if (before != Before::Fresh) {
            ASSERT_EQ(g->currentDataRow(), t.row);
            // A person looks at the cell before clicking it again: no double click.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
        }
        dialogs.boxes.clear();
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<HandDialog> dlg;
};

class GridByHand : public HandGrid, public ::testing::WithParamInterface<std::tuple<Before, int, int>> {};

TEST_P(GridByHand, TheEntryLandsInTheClickedCellAndNowhereElse) {
    const auto [before, which, pause] = GetParam();
    const Target& t = kTargets[which];
    prepare(before, t);
    if (HasFatalFailure()) return;
    const Rec was = g_rec;

    EnterByHand(dlg->grid, t.row, QString::fromLatin1(t.keys), pause);

    EXPECT_FALSE(dlg->grid->editing());
    EXPECT_EQ(t.value(), t.expected);
    QStringList changed = Changed(was, g_rec);
    EXPECT_EQ(changed.size(), 1) << changed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(dlg->grid->currentDataRow(), t.row);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

std::string CaseName(const ::testing::TestParamInfo<GridByHand::ParamType>& info) {
    const auto [before, which, pause] = info.param;
    const char* b = before == Before::Fresh ? "Fresh" : before == Before::Accepted ? "AfterAccepted" : "AfterRefusal";
    return std::string(b) + "_" + kTargets[which].name + "_" + (pause == 0 ? std::string("AtOnce") : std::to_string(pause) + "ms");
}

INSTANTIATE_TEST_SUITE_P(Cases, GridByHand,
                         ::testing::Combine(::testing::Values(Before::Fresh, Before::Accepted, Before::RefusedEscaped),
                                            ::testing::Values(0, 1), ::testing::Values(0, 100, 600)),
                         CaseName);

// Keys typed into the grid itself (no click, no editor open) go into the current cell: a text
// cell opens on them, a list cell opens its list on them; no key ever moves the cursor.
TEST_F(HandGrid, KeysTypedIntoTheGridGoIntoTheCurrentCell) {
    ParamGrid* g = dlg->grid;
    g->setCurrentCell(0, 1);
    g->setFocus(Qt::TabFocusReason);
    TypeKeys(QStringLiteral("1"));  // "1.500" below would be found by a search
    EXPECT_TRUE(g->editing());
    TypeKeys(QStringLiteral("42"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return !g->editing(); }, 3000));
    EXPECT_EQ(g_rec.rate, 142);
    EXPECT_EQ(g->currentDataRow(), 0);

    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Down);
    ASSERT_EQ(g->currentDataRow(), 2);
    TypeKeys(QStringLiteral("St"));
    EXPECT_TRUE(ListPopupShown(g));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return !g->editing() && !QApplication::activePopupWidget(); }, 3000));
    EXPECT_EQ(g_rec.action, 1);
    EXPECT_EQ(g->currentDataRow(), 2);
    EXPECT_EQ(g_rec.other, 2);
    EXPECT_EQ(g_rec.thick, 1.5);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

}  // namespace
