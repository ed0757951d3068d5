#pragma once
// The codes of the instrument's logic statements: the texts of the IF items (conditions,
// operators, timer values) and of the THEN actions, the categories under which the logic editor
// offers them and the item list of each category. Plain functions, no widgets.
#include "params/Model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The text of an IF code ("Input3", "AND", "Sens2_Xtal5", a timer value ...); empty when the
// code has none.
QString IfText(int32_t code);
// The text of a THEN code ("Sound_Alarm", "Process100" ...); empty when the code has none (0,
// no action, included).
QString ThenText(int32_t code);

// The operator buttons store these codes: And, Or, Not, "(", ")", ">", "<".
inline constexpr int32_t kFirstOperatorCode = 3;
inline constexpr int kOperatorCount = 7;

// Timer values: the value v (kTimerValueMin to kTimerValueMax) is the IF code
// kTimerValueBase + v, so every code fits the instrument's 16 bits, and a code c above the base
// shows as c - kTimerValueBase.
inline constexpr int32_t kTimerValueBase = 1400;
inline constexpr int kTimerValueMin = 1;
inline constexpr int kTimerValueMax = 65535 - kTimerValueBase;
int32_t TimerValueCode(int value);
bool IsTimerValueCode(int32_t code);
int TimerValueOf(int32_t code);

// One entry of a category list: its text and its first code.
struct LogicCategory {
    QString name;
    int32_t firstCode = 0;
};
// "Inputs" 101 ... "Films" 1301, in the order the editor lists them ("Timer Value" included).
const std::vector<LogicCategory>& IfCategories();
// "General" 1 ... "Layer" 801.
const std::vector<LogicCategory>& ThenCategories();
// The category whose items are timer values typed in a value box, not picked from a list.
inline constexpr int32_t kTimerValueCategory = kTimerValueBase + 1;

// The item list of a category: the texts of its first code and of each next code for as long as
// the next code has a text; an item's position is its code minus the first code. "Timer Value"
// has no list.
QStringList IfCategoryItems(int32_t firstCode);
QStringList ThenCategoryItems(int32_t firstCode);

// IF items of a statement: the codes from the first up to the first code of 0 or less, at most
// 16.
int IfItemCount(const LogicRecord& statement);
// Their texts joined by single blanks ("" for no items); a code without a text shows as its number.
QString IfExpressionText(const LogicRecord& statement);
// What the editor shows for a THEN code: its text, or its number for a code without one (0, no
// action, shows nothing).
QString ThenShownText(int32_t code);
