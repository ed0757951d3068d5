// The texts of the logic statements' IF and THEN codes, their category lists and the timer-value
// mapping.
#include "editors/setup/LogicCodes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One expected pair: a code and the exact text it must give. An empty text means the code has
// none, so the same table covers both valid codes and the gaps between ranges.
struct CodeText {
    int32_t code;
    const char* text;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as CodeText. Without it a failing parameter would be reported as raw bytes instead of
// something like 705 -> "Rotate_Crystal".
void PrintTo(const CodeText& c, std::ostream* os) { *os << c.code << " -> \"" << c.text << '"'; }

// IF and THEN codes need separate suites because the same number means different things on each
// side: 101 is Input1 in a condition but Sens1_XtalSw as an action.
class IfCodes : public ::testing::TestWithParam<CodeText> {};
class ThenCodes : public ::testing::TestWithParam<CodeText> {};

TEST_P(IfCodes, HaveTheirText) { EXPECT_EQ(IfText(GetParam().code), QString::fromUtf8(GetParam().text)); }
TEST_P(ThenCodes, HaveTheirText) { EXPECT_EQ(ThenText(GetParam().code), QString::fromUtf8(GetParam().text)); }

// The first and last code of every range, a few inside, and the codes around the ranges, which
// have no text.
INSTANTIATE_TEST_SUITE_P(
    EveryRange, IfCodes,
    ::testing::Values(
        CodeText{3, "AND"}, CodeText{4, "OR"}, CodeText{5, "NOT"}, CodeText{6, "("}, CodeText{7, ")"}, CodeText{8, ">"},
        CodeText{9, "<"}, CodeText{101, "Input1"}, CodeText{116, "Input16"}, CodeText{201, "Relay1"},
        CodeText{216, "Relay16"}, CodeText{301, "SoftNode1"}, CodeText{308, "SoftNode8"}, CodeText{401, "Timer1"},
        CodeText{408, "Timer8"}, CodeText{501, "Sens1_Enabled"}, CodeText{504, "Sens4_Enabled"},
        CodeText{505, "Sens1_Shutter"}, CodeText{508, "Sens4_Shutter"}, CodeText{509, "Sens1_Fail"},
        CodeText{512, "Sens4_Fail"}, CodeText{513, "All_Fail"}, CodeText{514, "All_Good"},
        CodeText{515, "Shutter_1/2"}, CodeText{516, "Shutter_3/4"}, CodeText{517, "Sens1_Timeout"},
        CodeText{520, "Sens4_Timeout"}, CodeText{601, "Src1_Enabled"}, CodeText{604, "Src4_Enabled"},
        CodeText{605, "Src1_Shutter"}, CodeText{608, "Src4_Shutter"}, CodeText{609, "Src1_Timeout"},
        CodeText{612, "Src4_Timeout"}, CodeText{701, "Stopped"}, CodeText{705, "Rotate_Crystal"},
        CodeText{708, "Soak_Hold"}, CodeText{724, "Bad_Pocket_Pos"}, CodeText{801, "Simulate"},
        CodeText{808, "ShtrDelay Err."}, CodeText{812, "Soak_Hold"}, CodeText{815, "MaxRate_Alm"},
        CodeText{901, "Sens1_Xtal1"}, CodeText{916, "Sens1_Xtal16"}, CodeText{917, "Sens2_Xtal1"},
        CodeText{948, "Sens3_Xtal16"}, CodeText{964, "Sens4_Xtal16"}, CodeText{1001, "Src1_Pckt1"},
        CodeText{1017, "Src2_Pckt1"}, CodeText{1064, "Src4_Pckt16"}, CodeText{1101, "Process1"},
        CodeText{1199, "Process99"}, CodeText{1201, "Layer1"}, CodeText{1299, "Layer99"}, CodeText{1301, "Film1"},
        CodeText{1350, "Film50"}, CodeText{1401, "1"}, CodeText{1425, "25"}, CodeText{65535, "64135"},
        // No text.
        CodeText{-1, ""}, CodeText{0, ""}, CodeText{1, ""}, CodeText{2, ""}, CodeText{10, ""}, CodeText{100, ""},
        CodeText{117, ""}, CodeText{200, ""}, CodeText{217, ""}, CodeText{309, ""}, CodeText{409, ""},
        CodeText{521, ""}, CodeText{613, ""}, CodeText{725, ""}, CodeText{816, ""}, CodeText{965, ""},
        CodeText{1065, ""}, CodeText{1200, ""}, CodeText{1300, ""}, CodeText{1351, ""}, CodeText{1400, ""},
        CodeText{65536, ""}));

// The Process range holds two commands before the numbered processes, so Process1 is 603 and
// Process100 is 603 + 99 = 702. That makes 703 the first code past the range.
INSTANTIATE_TEST_SUITE_P(
    EveryRange, ThenCodes,
    ::testing::Values(
        CodeText{1, "No_Action"}, CodeText{2, "Manual"}, CodeText{3, "Hold_State"}, CodeText{4, "Exit_State"},
        CodeText{5, "Interlock"}, CodeText{101, "Sens1_XtalSw"}, CodeText{104, "Sens4_XtalSw"},
        CodeText{105, "Sens1_Next_Xtal"}, CodeText{108, "Sens4_Next_Xtal"}, CodeText{109, "Src1_Next_Pkt"},
        CodeText{112, "Src4_Next_Pkt"}, CodeText{201, "Relay1"}, CodeText{216, "Relay16"},
        CodeText{301, "SoftNode1"}, CodeText{308, "SoftNode8"}, CodeText{401, "Start_Timer1"},
        CodeText{408, "Start_Timer8"}, CodeText{501, "Sound_Alarm"}, CodeText{502, "Sound_Alert"},
        CodeText{503, "Sound_Attention"}, CodeText{601, "Start_Process"}, CodeText{602, "Reset_Process"},
        CodeText{603, "Process1"}, CodeText{702, "Process100"}, CodeText{801, "Start_Layer"},
        CodeText{802, "Next_Layer"}, CodeText{804, "Force_Final_Thk"}, CodeText{807, "Soak_Hold"},
        // No text; 0 stands for no action.
        CodeText{-1, ""}, CodeText{0, ""}, CodeText{6, ""}, CodeText{100, ""}, CodeText{113, ""}, CodeText{200, ""},
        CodeText{217, ""}, CodeText{309, ""}, CodeText{409, ""}, CodeText{504, ""}, CodeText{600, ""},
        CodeText{703, ""}, CodeText{800, ""}, CodeText{808, ""}));

// What one category must look like. For a category without items, size is 0 and the last text is
// not looked at.
struct CategoryList {
    const char* name;
    int32_t firstCode;
    int size;
    const char* last;  // the text of the last item
};

// Shared by the IF and THEN tests, which pass their own item and text functions. It returns void
// because the ASSERT macros leave the function with a plain return. A failed ASSERT ends the whole
// comparison, so later categories are then not checked.
void CheckCategories(const std::vector<LogicCategory>& categories, const std::vector<CategoryList>& expected,
                     QStringList (*items)(int32_t), QString (*text)(int32_t)) {
    // Has to stop here on a mismatch, since the loop indexes both vectors by the expected size.
    ASSERT_EQ(categories.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(categories[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(categories[i].firstCode, expected[i].firstCode);
        const QStringList list = items(categories[i].firstCode);
        ASSERT_EQ(list.size(), expected[i].size);
        // Timer Value has no item list, its values being typed in, and last() must not be called
        // on an empty list.
        if (list.isEmpty()) continue;
        EXPECT_EQ(list.last(), QString::fromUtf8(expected[i].last));
        // An item's position is its code minus the category's first code.
        for (int k = 0; k < list.size(); ++k) EXPECT_EQ(list[k], text(categories[i].firstCode + k));
    }
}

// The order is the order shown, not the order of the codes: Timer Value stands right after Timers
// although its first code, 1401, is the highest. The size fixes the last code of a category;
// Crystal Index, for example, runs from 901 to 901 + 63 = 964, which is Sens4_Xtal16.
TEST(LogicCategories, IfCategoriesInOrderWithTheirFirstCodesAndListSizes) {
    CheckCategories(IfCategories(),
                    {{"Inputs", 101, 16, "Input16"},
                     {"Relays", 201, 16, "Relay16"},
                     {"SoftNodes", 301, 8, "SoftNode8"},
                     {"Timers", 401, 8, "Timer8"},
                     {"Timer Value", 1401, 0, ""},
                     {"Sensors", 501, 20, "Sens4_Timeout"},
                     {"Sources", 601, 12, "Src4_Timeout"},
                     {"States", 701, 24, "Bad_Pocket_Pos"},
                     {"Events", 801, 15, "MaxRate_Alm"},
                     {"Crystal Index", 901, 64, "Sens4_Xtal16"},
                     {"Pocket Index", 1001, 64, "Src4_Pckt16"},
                     {"Processes", 1101, 99, "Process99"},
                     {"Layers", 1201, 99, "Layer99"},
                     {"Films", 1301, 50, "Film50"}},
                    &IfCategoryItems, &IfText);
}

// Process has 102 items: Start_Process at 601, Reset_Process at 602, then Process1 to Process100
// at 603 to 702.
TEST(LogicCategories, ThenCategoriesInOrderWithTheirFirstCodesAndListSizes) {
    CheckCategories(ThenCategories(),
                    {{"General", 1, 5, "Interlock"},
                     {"Sens & Srcs", 101, 12, "Src4_Next_Pkt"},
                     {"Relays", 201, 16, "Relay16"},
                     {"SoftNodes", 301, 8, "SoftNode8"},
                     {"Timers", 401, 8, "Start_Timer8"},
                     {"Alarms", 501, 3, "Sound_Attention"},
                     {"Process", 601, 102, "Process100"},
                     {"Layer", 801, 7, "Soak_Hold"}},
                    &ThenCategoryItems, &ThenText);
}

// Positions count from 0, so the fifth state is at position 4 and its code is 701 + 4. The list
// and the text function are checked separately so that neither can shift by one unnoticed.
TEST(LogicCategories, TheFifthStateIsCode705) {
    EXPECT_EQ(IfCategoryItems(701).at(4), QStringLiteral("Rotate_Crystal"));
    EXPECT_EQ(IfText(701 + 4), QStringLiteral("Rotate_Crystal"));
}

// Builds a statement from its codes alone. Terms are numbered from 1, so the first code goes to
// IfTerms[1]; terms beyond the list keep what a new LogicRecord holds. The index is not checked,
// so a list may have at most 16 codes.
LogicRecord Statement(std::initializer_list<int32_t> codes) {
    LogicRecord s;
    size_t k = 1;
    for (int32_t c : codes) s.IfTerms[k++] = c;
    return s;
}

// Count and text must stop at the same term. In {6, 109, 4, 1430, 7, 0, 202} the 0 in sixth place
// ends the condition: five items count, 1430 reads as 30, and the 202 behind the 0 never appears.
TEST(LogicExpression, TextAndCountEndAtTheFirstCodeOfZeroOrLessAndAtSixteen) {
    struct Case {
        LogicRecord statement;
        int count;
        const char* text;
    };
    LogicRecord full;
    // Odd terms are Input1 and even ones AND, so no term is 0 and only the limit of 16 can end the
    // count. The text therefore ends in a dangling AND: it is written out term by term without a
    // check that the condition makes sense.
    for (size_t k = 1; k <= 16; ++k) full.IfTerms[k] = k % 2 ? 101 : 3;
    const Case cases[] = {
        {Statement({101, 3, 5, 202}), 4, "Input1 AND NOT Relay2"},
        {Statement({}), 0, ""},
        {Statement({0, 101, 3}), 0, ""},
        {Statement({-5, 101}), 0, ""},
        {Statement({6, 109, 4, 1430, 7, 0, 202}), 5, "( Input9 OR 30 )"},
        {full, 16, "Input1 AND Input1 AND Input1 AND Input1 AND Input1 AND Input1 AND Input1 AND Input1 AND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IfItemCount(c.statement), c.count);
        EXPECT_EQ(IfExpressionText(c.statement), QString::fromUtf8(c.text));
    }
}

// The upper limit follows from the 16 bits: 65535 - 1400 = 64135.
TEST(TimerValues, AValueIsItsCodeMinus1400BothWaysOverTheWholeRange) {
    EXPECT_EQ(kTimerValueMin, 1);
    EXPECT_EQ(kTimerValueMax, 64135);
    // Both ends of the range with their neighbours, and values on either side of 1000, whose text
    // must have no thousands separator because QString::number writes none.
    for (int v : {1, 2, 30, 999, 1000, 64134, 64135}) {
        SCOPED_TRACE(v);
        const int32_t code = TimerValueCode(v);
        EXPECT_EQ(code, 1400 + v);
        EXPECT_TRUE(IsTimerValueCode(code));
        EXPECT_EQ(TimerValueOf(code), v);
        // The text shows the value entered, not one less.
        EXPECT_EQ(IfText(code), QString::number(v));
        EXPECT_LE(code, 65535);  // fits the instrument's 16 bits
    }
    // The codes just outside the range: 1400 would be the value 0 and 65536 the value 64136.
    EXPECT_FALSE(IsTimerValueCode(1400));
    EXPECT_FALSE(IsTimerValueCode(65536));
}

}  // namespace
