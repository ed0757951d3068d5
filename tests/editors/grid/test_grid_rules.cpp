// The grid's commit engine without widgets: the cell number rule, the show formats, half-to-even
// storing, and the commit of number, time and list cells with their messages.
#include "editors/grid/GridRules.h"
#include "platform/ScriptedDialogs.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Compared whole against the box that a refused time entry raises. Both ends of its range name the
// same limit: 1:39:59 is 3600 + 2340 + 59 = 5999 seconds.
const QString kTimeMessage = QStringLiteral(
    "Valid Time values are hh:mm:ss from 00:00:00 to 1:39:59, or 0 to 5999 seconds.");

// One floating member and one 16-bit member, so the same rules can be checked both where a value
// is kept exactly and where storing it has to round.
struct Rec {
    double value = 0;
    int16_t whole = 0;
};
// Shared by the tests below with no fixture to reset it: a test that depends on a starting value
// must set the member itself, or it sees what an earlier test left.
Rec g_rec;
Rec& rec() { return g_rec; }

MemberAccess valueMember() { return Member<Rec>(rec, &Rec::value); }
MemberAccess wholeMember() { return Member<Rec>(rec, &Rec::whole); }

TEST(GridRules, CellNumberFollowsTheLeadingNumberRule) {
    // Blanks, tabs and line ends are skipped even between digits, so "1 2" is 12. Reading stops at
    // the first character that cannot continue the number: "1.2.3" gives 1.2 and "1,5" gives 1. &H
    // and &O switch to hexadecimal and octal, and since 8 is no octal digit, "&O8" has no digits
    // left and gives 0.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1 2", 12},   {"12.5abc", 12.5}, {"abc", 0},  {"&H1F", 31}, {"&h1f", 31}, {"&O17", 15},
        {"1e2", 100},  {"1.2.3", 1.2},    {"1,5", 1},  {"+5", 5},    {".", 0},     {"", 0},
        {"-2.5", -2.5}, {" 7 ", 7},       {"&O8", 0},  {"&HZ", 0},   {"\t3\n4", 34},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CellNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(GridRules, ShowFormatsUseAPointWhateverTheLocale) {
    // German writes a decimal comma, so a formatter that followed the default locale would give
    // "12,5" and fail here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CellNumberText(12.5, 1), "12.5");
    EXPECT_EQ(CellNumberText(0, 3), "0.000");
    EXPECT_EQ(CellNumberText(25, kPlainNumber), "25");
    EXPECT_EQ(CellNumberText(2.5, kPlainNumber), "2.5");
    EXPECT_EQ(CellNumberText(999.95, 1), "1000.0");
    // The value rounds to zero at one decimal, and the minus sign must go with it: no "-0.0".
    EXPECT_EQ(CellNumberText(-0.01, 1), "0.0");
    EXPECT_EQ(CellTimeText(5999), "1:39:59");
    EXPECT_EQ(CellTimeText(0), "0:00:00");
    EXPECT_EQ(CellTimeText(5400), "1:30:00");
    // The default locale belongs to the whole process, so it must not stay German for the tests
    // that run after this one.
    QLocale::setDefault(QLocale::c());
}

TEST(GridRules, IntegerMembersStoreHalvesToTheEvenNeighbour) {
    const MemberAccess m = wholeMember();
    // Only exact halves go to the even side: 2.5 gives 2 where rounding up would give 3, while 3.5
    // gives 4. 2.4999 and 399.4 simply go to the nearest whole number.
    const struct {
        double in;
        int16_t stored;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {0.5, 0}, {1.5, 2}, {399.4, 399}};
    for (const auto& c : cases) {
        m.set(c.in);
        EXPECT_EQ(g_rec.whole, c.stored) << c.in;
    }
}

TEST(GridRules, NumberCellsStoreInRangeAndPutTheStoredValueBackOtherwise) {
    ScriptedDialogs dialogs;
    const CellRule r = NumberRule(valueMember(), 1, 0, 999.9, QStringLiteral("Valid Rate values are 0.0 to 999.9"),
                                  1, QStringLiteral("tip"));
    const struct {
        const char* typed;
        bool stored;
        double value;          // the member afterwards
        // A stored zero comes back as a plain "0", even with a one-decimal show format; other
        // accepted entries leave the typed text alone.
        const char* cellText;  // nullptr: the cell keeps the text as typed
    } cases[] = {
        {"999.9", true, 999.9, nullptr},
        {"0", true, 0, "0"},
        {"", true, 0, "0"},
        {"abc", true, 0, "0"},
        {"12.5abc", true, 12.5, nullptr},
        {"1000", false, 12.5, "12.5"},
        {"999.91", false, 12.5, "12.5"},
        {"-0.01", false, 12.5, "12.5"},
        {"&H10", true, 16, nullptr},
    };
    for (const auto& c : cases) {
        // The refused cases run in order from this value. The two after "1000" rely on each
        // refusal leaving 12.5 in place. "999.91" is among them because the limit judges the typed
        // value, not its one-decimal form 999.9.
        if (QString::fromLatin1(c.typed) == QLatin1String("1000")) g_rec.value = 12.5;
        dialogs.boxes.clear();
        const CommitResult res = Commit(r, QString::fromLatin1(c.typed), -1);
        EXPECT_EQ(res.stored, c.stored) << c.typed;
        EXPECT_EQ(res.rejected, !c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(g_rec.value, c.value) << c.typed;
        if (c.cellText) {
            // Stops the test here, as reading an empty optional on the next line would be
            // undefined; the size check before boxes[0] serves the same end.
            ASSERT_TRUE(res.cellText.has_value()) << c.typed;
            EXPECT_EQ(*res.cellText, QString::fromLatin1(c.cellText)) << c.typed;
        } else {
            EXPECT_FALSE(res.cellText.has_value()) << c.typed;
        }
        if (c.stored) {
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << c.typed;
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1) << c.typed;
            EXPECT_EQ(dialogs.boxes[0].text, "Valid Rate values are 0.0 to 999.9");
            EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
            EXPECT_EQ(dialogs.boxes[0].icon, 0);
            EXPECT_EQ(dialogs.boxes[0].title, "KDX740 Comm");
        }
    }
}

TEST(GridRules, ARangeStartingAboveZeroRefusesTheZeroText) {
    ScriptedDialogs dialogs;
    g_rec.value = 10;
    const CellRule r = NumberRule(valueMember(), 1, 1, 999.9, QStringLiteral("Valid Rate values are 1.0 to 999.9"),
                                  1, QString());
    // Empty text counts as 0, which is below the minimum of 1, so clearing the cell is refused and
    // the stored 10 comes back as "10.0".
    const CommitResult res = Commit(r, QString(), -1);
    EXPECT_TRUE(res.rejected);
    EXPECT_EQ(g_rec.value, 10);
    EXPECT_EQ(res.cellText.value_or(QString()), "10.0");
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Valid Rate values are 1.0 to 999.9"});
}

TEST(GridRules, AnExtraConditionRefusesWithTheRowMessage) {
    ScriptedDialogs dialogs;
    CellRule r = NumberRule(wholeMember(), kPlainNumber, 0, 9999, QStringLiteral("bad"), kPlainNumber, QString());
    // The condition judges the value as typed; the member then takes it rounded.
    r.accept = [](double v) { return v < 1 || v > 24; };
    g_rec.whole = 100;
    // 24 lies within 0 to 9999 but fails the extra condition. 24.3 passes it and is then rounded
    // to 24, so the member can end up holding a number that is refused when typed.
    EXPECT_TRUE(Commit(r, QStringLiteral("24"), -1).rejected);
    EXPECT_EQ(g_rec.whole, 100);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"bad"});
    EXPECT_TRUE(Commit(r, QStringLiteral("24.3"), -1).stored);
    EXPECT_EQ(g_rec.whole, 24);
}

// The limits are what a person may type: a cell nobody typed into keeps its member exactly, also
// one outside them (from the instrument or a file), with no message; typed, the same value is
// refused.
TEST(GridRules, AnUntouchedCellKeepsItsExactValueWhateverTheLimits) {
    ScriptedDialogs dialogs;
    const CellRule r = NumberRule(valueMember(), 1, 0, 99.9, QStringLiteral("bad"), kPlainNumber, QString());
    const CellRule t = TimeRule(valueMember(), QString());
    for (const double stored : {12.345 /* shown as "12.3" */, 120.0, -4.0}) {
        g_rec.value = stored;
        // The last argument marks the cell as untouched. Were the shown text read back instead,
        // 12.345 would be stored as 12.3. Neither stored nor rejected is set: nothing happened.
        const CommitResult res = Commit(r, ShowText(r), -1, true);
        EXPECT_FALSE(res.stored) << stored;
        EXPECT_FALSE(res.rejected) << stored;
        EXPECT_FALSE(res.cellText.has_value()) << stored;
        EXPECT_EQ(g_rec.value, stored);
    }
    g_rec.value = 7200;  // a time the cell would not take typed ("2:00:00")
    EXPECT_FALSE(Commit(t, ShowText(t), -1, true).rejected);
    EXPECT_EQ(g_rec.value, 7200);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    g_rec.value = 120;
    const CommitResult typed = Commit(r, QStringLiteral("120.0"), -1);
    EXPECT_TRUE(typed.rejected);
    // The text put back after a refusal uses the rule's second format, here the plain one, so it
    // reads "120" although the cell shows this value as "120.0".
    EXPECT_EQ(typed.cellText.value_or(QString()), "120");
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"bad"});
}

// Values read from the instrument in tenths pass through a binary scaling: 61 tenths is
// 6.1000000000000005, which must still count as the range's end of 6.1.
TEST(GridRules, AScaledValueAtARangeEndStillPasses) {
    ScriptedDialogs dialogs;
    const CellRule r = NumberRule(valueMember(), kPlainNumber, 1, 6.1, QStringLiteral("bad"), kPlainNumber, QString());
    g_rec.value = 61 * 0.1;
    // Guards the premise: if the product were not above 6.1, the next check would prove nothing.
    ASSERT_GT(g_rec.value, 6.1);
    EXPECT_FALSE(Commit(r, QStringLiteral("6.1"), -1, true).rejected);
    EXPECT_EQ(g_rec.value, 61 * 0.1);
    // Typed values one ten-millionth outside either end are still refused, so any slack at the
    // ends must be smaller than that.
    EXPECT_TRUE(Commit(r, QStringLiteral("6.1000001"), -1).rejected);
    EXPECT_TRUE(Commit(r, QStringLiteral("0.9999999"), -1).rejected);
    EXPECT_TRUE(dialogs.boxes.size() == 2);
}

TEST(GridRules, TimeCellsReadTimesOfDayAndSeconds) {
    ScriptedDialogs dialogs;
    const CellRule r = TimeRule(valueMember(), QString());
    // Text with a colon is hours first, so "1:30" is 5400 seconds, while a bare number is seconds
    // and is rounded to a whole one. 6000 is the first whole second past the limit.
    const struct {
        const char* typed;
        bool rejected;
        double seconds;
        const char* shown;
    } cases[] = {
        {"1:30", false, 5400, "1:30:00"}, {"90", false, 90, "0:01:30"},     {"1:39:59", false, 5999, "1:39:59"},
        {"0", false, 0, "0:00:00"},       {"6000", true, 0, "0:00:00"},      {"2:00:00", true, 0, "0:00:00"},
        {"abc", false, 0, "0:00:00"},     {"89.5", false, 90, "0:01:30"},
    };
    for (const auto& c : cases) {
        // Accepted cases start from -1, so that storing 0 for "0" or "abc" shows as a change.
        // Refused ones start from 0, the value that must survive.
        g_rec.value = c.rejected ? 0 : -1;
        dialogs.boxes.clear();
        const CommitResult res = Commit(r, QString::fromLatin1(c.typed), -1);
        EXPECT_EQ(res.rejected, c.rejected) << c.typed;
        EXPECT_EQ(g_rec.value, c.seconds) << c.typed;
        // Unlike a number cell, a time cell rewrites accepted text too: "90" becomes "0:01:30".
        EXPECT_EQ(res.cellText.value_or(QString()), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(dialogs.boxTexts(), c.rejected ? QStringList{kTimeMessage} : QStringList{}) << c.typed;
    }
}

TEST(GridRules, ListCellsMapPositionsAndShowUnknownCodesAsNumbers) {
    CellRule r = ListRule(wholeMember(), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
                          QString());
    // The two mappings must undo each other: positions 0 to 3 stand for codes 1 to 4. Code 9 maps
    // to position 8, which has no item, so the number itself is shown.
    r.valueOf = [](int pos, const QString&) { return pos + 1; };
    r.positionOf = [](double v) { return static_cast<int>(v) - 1; };
    g_rec.whole = 1;
    EXPECT_FALSE(Commit(r, QString(), -1).stored);  // nothing picked
    EXPECT_EQ(g_rec.whole, 1);
    // The position decides what is stored, since valueOf ignores the text: position 2 gives code
    // 3.
    const CommitResult res = Commit(r, QStringLiteral("3"), 2);
    EXPECT_TRUE(res.stored);
    EXPECT_EQ(g_rec.whole, 3);
    EXPECT_EQ(ShowText(r), "3");
    g_rec.whole = 9;
    EXPECT_EQ(ShowText(r), "9");

    // A two-item list shows its items for 0 and 1, any other value as its number.
    CellRule onOff = ListRule(wholeMember(), {QStringLiteral("Off"), QStringLiteral("On")}, QString());
    g_rec.whole = 1;
    EXPECT_EQ(ShowText(onOff), "On");
    g_rec.whole = 2;
    EXPECT_EQ(ShowText(onOff), "2");
    EXPECT_FALSE(Commit(onOff, QString(), 5).stored);  // a position outside the items
}

TEST(GridRules, EmptyRowsStoreNothing) {
    ScriptedDialogs dialogs;
    // "12" would be a valid number elsewhere; with an empty rule it is neither stored nor refused,
    // and no message appears.
    const CommitResult res = Commit(EmptyRule(), QStringLiteral("12"), -1);
    EXPECT_FALSE(res.stored);
    EXPECT_FALSE(res.rejected);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

}  // namespace
