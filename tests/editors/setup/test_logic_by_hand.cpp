// The logic editor driven as a person drives it, offscreen and off line: mouse clicks on the
// rectangles of the category and item lists and on the buttons. The first click on an action of
// a freshly filled list stores it; a condition picked by one click is what Add stores; a click
// that selects nothing asks for an item. The window keeps one size whatever statement it shows,
// and a statement of 16 items of the longest names is shown whole (screenshot).
#include "LogicEditorFixture.h"

#include "common/Artefacts.h"

#include <QApplication>

#include <ostream>

// Readable sizes in failure reports.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

using logic_test::Statement;

class LogicByHand : public logic_test::LogicTest {
protected:
    frmLogic& openShown() {
        frmLogic& f = openLogic();
        f.show();
        QApplication::setActiveWindow(&f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
    // A click on the middle of a list item, scrolled into view first as a user scrolls to it.
    static void clickItem(QListWidget* list, int row) {
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr) << list->objectName().toStdString() << " row " << row;
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
    }
    static void clickCategory(QListWidget* categories, const QString& name) {
        const auto items = categories->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        clickItem(categories, categories->row(items.first()));
    }
    static void clickButton(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

const LogicRecord& Working(frmLogic& f, int n) { return f.working.statements[static_cast<size_t>(n)]; }

// Every category of a list in turn, by their first codes and texts.
struct Category {
    QString name;
    int32_t first;
    QStringList items;
};
QList<Category> ThenList() {
    QList<Category> l;
    for (const LogicCategory& c : ThenCategories()) l.append({c.name, c.firstCode, ThenCategoryItems(c.firstCode)});
    return l;
}
QList<Category> IfList() {
    QList<Category> l;
    for (const LogicCategory& c : IfCategories())
        if (c.firstCode != kTimerValueCategory) l.append({c.name, c.firstCode, IfCategoryItems(c.firstCode)});
    return l;
}

}  // namespace

TEST_F(LogicByHand, TheFirstClickOnAnActionOfAFreshlyFilledListStoresIt) {
    frmLogic& f = openShown();
    // First items in one pass, last items in a second: every category click fills its list anew.
    for (bool last : {false, true}) {
        for (const Category& c : ThenList()) {
            SCOPED_TRACE(QStringLiteral("%1, %2 item").arg(c.name, last ? "last" : "first").toStdString());
            clickCategory(f.lstThenCategory, c.name);
            ASSERT_EQ(f.lstThenSelect->count(), c.items.size());
            ASSERT_TRUE(f.lstThenSelect->selectedItems().isEmpty()) << "a freshly filled list selects nothing";
            const int row = last ? static_cast<int>(c.items.size()) - 1 : 0;
            f.DataChanged = false;
            clickItem(f.lstThenSelect, row);
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
            dialogs.boxes.clear();
            EXPECT_EQ(Working(f, 1).Then, c.first + row);
            EXPECT_EQ(f.lblThen->text(), c.items.at(row));
            EXPECT_TRUE(f.DataChanged);
        }
    }
    // The action already selected, clicked for another statement, is chosen for that statement.
    f.cboNames_Click(4);
    ASSERT_TRUE(f.lblThen->text().isEmpty());
    clickItem(f.lstThenSelect, f.lstThenSelect->count() - 1);
    EXPECT_EQ(Working(f, 5).Then, 807);
    EXPECT_EQ(f.lblThen->text(), QStringLiteral("Soak_Hold"));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
}

TEST_F(LogicByHand, AClickThatSelectsNoActionAsksForOneAndStoresNothing) {
    LogicList[1] = Statement(QStringLiteral("Keep"), {101}, 3);
    frmLogic& f = openShown();
    clickCategory(f.lstThenCategory, QStringLiteral("Alarms"));
    // Three actions: the list's lower part is empty.
    const QRect lastItem = f.lstThenSelect->visualItemRect(f.lstThenSelect->item(2));
    const QPoint below(lastItem.center().x(), lastItem.bottom() + 3 * lastItem.height());
    ASSERT_TRUE(f.lstThenSelect->viewport()->rect().contains(below));
    QTest::mouseClick(f.lstThenSelect->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Pick an item in the THEN Select list."));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Select Error"));
    EXPECT_EQ(Working(f, 1).Then, 3);
    EXPECT_FALSE(f.DataChanged);
}

TEST_F(LogicByHand, AConditionPickedByOneClickOnAFreshlyFilledListIsWhatAddStores) {
    frmLogic& f = openShown();
    for (bool last : {false, true}) {
        for (const Category& c : IfList()) {
            SCOPED_TRACE(QStringLiteral("%1, %2 item").arg(c.name, last ? "last" : "first").toStdString());
            clickCategory(f.lstIfCategory, c.name);
            ASSERT_EQ(f.lstIfSelect->count(), c.items.size());
            ASSERT_TRUE(f.lstIfSelect->selectedItems().isEmpty()) << "a freshly filled list selects nothing";
            const int row = last ? static_cast<int>(c.items.size()) - 1 : 0;
            clickItem(f.lstIfSelect, row);
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
            clickButton(f.cmdAdd);
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
            dialogs.boxes.clear();
            EXPECT_EQ(f.IfItemCount(), 1);
            EXPECT_EQ(Working(f, 1).IfTerms[1], c.first + row);
            EXPECT_EQ(f.lblIf->text().trimmed(), c.items.at(row));
            clickButton(f.cmdBack);
            ASSERT_EQ(f.IfItemCount(), 0);
        }
    }
    // Add with nothing picked in a freshly filled list asks for an item.
    clickCategory(f.lstIfCategory, QStringLiteral("Inputs"));
    clickButton(f.cmdAdd);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Pick an item in the IF Select list."});
    EXPECT_EQ(f.IfItemCount(), 0);
}

TEST_F(LogicByHand, TheWindowKeepsOneSizeAndShowsSixteenItemsOfTheLongestNamesWhole) {
    // The widest IF texts there are, sixteen of them, beside short and empty statements.
    const QFontMetrics fm(QApplication::font());
    int32_t widest = 101;
    for (int32_t code = 1; code <= 1350; ++code)
        if (fm.horizontalAdvance(IfText(code)) > fm.horizontalAdvance(IfText(widest))) widest = code;
    std::vector<int32_t> sixteen(16, widest);
    sixteen[5] = 724;   // Bad_Pocket_Pos
    sixteen[9] = 719;   // Sensor_Timeout
    sixteen[12] = 808;  // ShtrDelay Err.
    LogicRecord longest = Statement(QStringLiteral("Longest_names_16"), {}, 503);
    for (size_t k = 0; k < 16; ++k) longest.IfTerms[k + 1] = sixteen[k];
    longest.Defined = 1;
    LogicList[1] = Statement(QStringLiteral("Short"), {101}, 1);
    LogicList[2] = longest;
    LogicList[3] = Statement(QStringLiteral("Operators"), {6, 101, 3, 5, 202, 7, 4, 1430}, 702);
    frmLogic& f = openShown();
    const QSize size = f.size();
    for (int n : {2, 3, 4, 2, 1}) {
        SCOPED_TRACE(n);
        f.cboNames_Click(n - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.size(), size);
    }
    // Other states of the window that show or hide controls: the timer value box, Paste.
    clickCategory(f.lstIfCategory, QStringLiteral("Timer Value"));
    clickButton(f.cmdCopy);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.size(), size);
    clickCategory(f.lstIfCategory, QStringLiteral("Inputs"));

    // The longest statement: all of its text within the box, no scrolling needed.
    f.cboNames_Click(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.size(), size);
    const QString text = f.lblIf->text();
    ASSERT_EQ(text.count(QLatin1Char(' ')), 15 + 1);  // 16 items, one of them with a blank inside
    // The whole text's height at the label's width is on the screen, not clipped by what holds it.
    const auto expectWhole = [&f] {
        EXPECT_LE(f.lblIf->heightForWidth(f.lblIf->width()), f.lblIf->visibleRegion().boundingRect().height());
    };
    expectWhole();
    // The same kind of statement built by hand (each Add puts a blank first) fits too.
    f.cboNames_Click(4);
    clickCategory(f.lstIfCategory, QStringLiteral("States"));
    for (int k = 0; k < 16; ++k) {
        clickItem(f.lstIfSelect, 23);  // Bad_Pocket_Pos
        clickButton(f.cmdAdd);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(f.IfItemCount(), 16);
    EXPECT_EQ(f.size(), size);
    expectWhole();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    f.cboNames_Click(1);
    f.lstIfSelect->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test_common::SaveScreenshot(f, QStringLiteral("logic_editor_16_items.png")));
}
