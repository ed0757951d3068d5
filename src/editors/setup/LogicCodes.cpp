/*
 * Turns the codes of logic statements into texts, and the same code ranges into the editor's pick
 * lists. IfText and ThenText try one range after another through Numbered, Listed and Indexed; an
 * empty result means that no range matched. Items depends on that empty result: it counts up from
 * a category's first code until the text runs out, so a change to a range also changes its list.
 * The statement texts use the same two functions and fall back on the bare number.
 */
#include "editors/setup/LogicCodes.h"

#include <array>

namespace {

QString N(int32_t k) { return QString::number(k); }

// "prefix" k "suffix" for first <= code <= last, k counted from 1.
bool Numbered(int32_t code, int32_t first, int32_t last, const char* prefix, const char* suffix, QString& out) {
    // On a miss `out` stays untouched, so the caller can pass the same string on to the next
    // range. With first 101, code 105 gives 105 - 101 + 1 = 5, hence "Input5".
    if (code < first || code > last) return false;
    out = QLatin1String(prefix) + N(code - first + 1) + QLatin1String(suffix);
    return true;
}

// A text from a list of consecutive codes starting at first.
template <size_t Size>
bool Listed(int32_t code, int32_t first, const std::array<const char*, Size>& texts, QString& out) {
    // The array's size sets the end of the range: seven operators from code 3 cover 3 to 9, and 10
    // misses.
    if (code < first || code >= first + static_cast<int32_t>(Size)) return false;
    out = QLatin1String(texts[static_cast<size_t>(code - first)]);
    return true;
}

const std::array<const char*, 7> kOperators = {"AND", "OR", "NOT", "(", ")", ">", "<"};

const std::array<const char*, 4> kSensorGroups = {"All_Fail", "All_Good", "Shutter_1/2", "Shutter_3/4"};

// A text's position fixes its code: "Deposit" at index 9 is 701 + 9 = 710. Inserting or reordering
// entries would change the meaning of stored statements.
const std::array<const char*, 24> kStates = {
    "Stopped",       "Crystal_Verify", "Init_Layer",     "Manual_Start",   "Rotate_Crystal", "Rotate_Pocket",
    "PreCondition",  "Soak_Hold",      "Shutter_Delay",  "Deposit",        "Timed_Power",    "Crystal_Switch",
    "Next_Crystal",  "Feed_Ramp",      "Idle_Ramp",      "Next_Layer",     "Crystal_Fail",   "Stop_Layer",
    "Sensor_Timeout", "Source_Timeout", "Sns_Fdback_Err", "Src_Fdback_Err", "Bad_Xtal_Pos",  "Bad_Pocket_Pos"};

const std::array<const char*, 15> kEvents = {
    "Simulate",      "Manual_Power",  "Interlocked",  "Last_Layer",  "Process_Hold",
    "Process_Active", "Process_Stop", "ShtrDelay Err.", "Thick_SetPt.", "Final_Thick.",
    "Time_SetPt.",   "Soak_Hold",     "Rate_Dev_Alm.", "MaxPwr_Alm.", "MaxRate_Alm"};

const std::array<const char*, 5> kGeneralActions = {"No_Action", "Manual", "Hold_State", "Exit_State", "Interlock"};
const std::array<const char*, 3> kAlarms = {"Sound_Alarm", "Sound_Alert", "Sound_Attention"};
const std::array<const char*, 2> kProcessActions = {"Start_Process", "Reset_Process"};
const std::array<const char*, 7> kLayerActions = {"Start_Layer",  "Next_Layer", "Stop_Layer", "Force_Final_Thk",
                                                  "Zero_Thickness", "Zero_Time", "Soak_Hold"};

// Sensor or source s (1 to 4) and position k (1 to 16), 16 codes per sensor or source.
bool Indexed(int32_t code, int32_t first, const char* prefix, const char* middle, QString& out) {
    if (code < first || code > first + 63) return false;
    const int32_t i = code - first;
    // Code 921 with first 901 gives i = 20: 20 / 16 + 1 = 2 and 20 % 16 + 1 = 5, so "Sens2_Xtal5".
    // The last code of the block is 964.
    out = QLatin1String(prefix) + N(i / 16 + 1) + QLatin1String(middle) + N(i % 16 + 1);
    return true;
}

// The walk ends at the first code without a text, so a category needs an unused code after its
// last item. Inputs stop at 117 after 16 items, while the sensor ranges from 501 to 520 join up
// into one list of 20.
QStringList Items(int32_t firstCode, QString (*text)(int32_t)) {
    QStringList items;
    for (int32_t c = firstCode;; ++c) {
        const QString t = text(c);
        if (t.isEmpty()) break;
        items << t;
    }
    return items;
}

}  // namespace

// The ranges don't overlap, so the order of the tests doesn't affect the result. A new range must
// keep clear of the others and of the timer values, which take every code from 1401 to 65535.
QString IfText(int32_t code) {
    QString t;
    if (Listed(code, kFirstOperatorCode, kOperators, t)) return t;
    if (Numbered(code, 101, 116, "Input", "", t)) return t;
    if (Numbered(code, 201, 216, "Relay", "", t)) return t;
    if (Numbered(code, 301, 308, "SoftNode", "", t)) return t;
    if (Numbered(code, 401, 408, "Timer", "", t)) return t;
    if (Numbered(code, 501, 504, "Sens", "_Enabled", t)) return t;
    if (Numbered(code, 505, 508, "Sens", "_Shutter", t)) return t;
    if (Numbered(code, 509, 512, "Sens", "_Fail", t)) return t;
    if (Listed(code, 513, kSensorGroups, t)) return t;
    if (Numbered(code, 517, 520, "Sens", "_Timeout", t)) return t;
    if (Numbered(code, 601, 604, "Src", "_Enabled", t)) return t;
    if (Numbered(code, 605, 608, "Src", "_Shutter", t)) return t;
    if (Numbered(code, 609, 612, "Src", "_Timeout", t)) return t;
    if (Listed(code, 701, kStates, t)) return t;
    if (Listed(code, 801, kEvents, t)) return t;
    if (Indexed(code, 901, "Sens", "_Xtal", t)) return t;
    if (Indexed(code, 1001, "Src", "_Pckt", t)) return t;
    if (Numbered(code, 1101, 1199, "Process", "", t)) return t;
    if (Numbered(code, 1201, 1299, "Layer", "", t)) return t;
    if (Numbered(code, 1301, 1350, "Film", "", t)) return t;
    if (IsTimerValueCode(code)) return N(TimerValueOf(code));
    return {};
}

QString ThenText(int32_t code) {
    QString t;
    if (Listed(code, 1, kGeneralActions, t)) return t;
    if (Numbered(code, 101, 104, "Sens", "_XtalSw", t)) return t;
    if (Numbered(code, 105, 108, "Sens", "_Next_Xtal", t)) return t;
    if (Numbered(code, 109, 112, "Src", "_Next_Pkt", t)) return t;
    if (Numbered(code, 201, 216, "Relay", "", t)) return t;
    if (Numbered(code, 301, 308, "SoftNode", "", t)) return t;
    if (Numbered(code, 401, 408, "Start_Timer", "", t)) return t;
    if (Listed(code, 501, kAlarms, t)) return t;
    if (Listed(code, 601, kProcessActions, t)) return t;
    // Starts right behind the two process actions at 601 and 602, so the "Process" category lists
    // 102 items without a gap: code 603 is "Process1", 702 is "Process100".
    if (Numbered(code, 603, 702, "Process", "", t)) return t;
    if (Listed(code, 801, kLayerActions, t)) return t;
    return {};
}

// Neither conversion checks its range: value 0 would become 1400, which IsTimerValueCode rejects,
// so test the value or code first.
int32_t TimerValueCode(int value) { return kTimerValueBase + value; }
bool IsTimerValueCode(int32_t code) { return code >= kTimerValueBase + kTimerValueMin && code <= 65535; }
int TimerValueOf(int32_t code) { return code - kTimerValueBase; }

// Built on the first call and kept from then on, so the returned reference stays valid. Each
// firstCode must be the start of a range above, since the item lists count from it.
const std::vector<LogicCategory>& IfCategories() {
    static const std::vector<LogicCategory> list = {
        {QStringLiteral("Inputs"), 101},         {QStringLiteral("Relays"), 201},
        {QStringLiteral("SoftNodes"), 301},      {QStringLiteral("Timers"), 401},
        {QStringLiteral("Timer Value"), kTimerValueCategory},
        {QStringLiteral("Sensors"), 501},        {QStringLiteral("Sources"), 601},
        {QStringLiteral("States"), 701},         {QStringLiteral("Events"), 801},
        {QStringLiteral("Crystal Index"), 901},  {QStringLiteral("Pocket Index"), 1001},
        {QStringLiteral("Processes"), 1101},     {QStringLiteral("Layers"), 1201},
        {QStringLiteral("Films"), 1301}};
    return list;
}

const std::vector<LogicCategory>& ThenCategories() {
    static const std::vector<LogicCategory> list = {
        {QStringLiteral("General"), 1},   {QStringLiteral("Sens & Srcs"), 101}, {QStringLiteral("Relays"), 201},
        {QStringLiteral("SoftNodes"), 301}, {QStringLiteral("Timers"), 401},  {QStringLiteral("Alarms"), 501},
        {QStringLiteral("Process"), 601}, {QStringLiteral("Layer"), 801}};
    return list;
}

QStringList IfCategoryItems(int32_t firstCode) {
    // Every code from 1401 up to 65535 has a text, so without this exit Items would build a list
    // of 64135 numbers.
    if (firstCode == kTimerValueCategory) return {};
    return Items(firstCode, &IfText);
}

QStringList ThenCategoryItems(int32_t firstCode) { return Items(firstCode, &ThenText); }

int IfItemCount(const LogicRecord& statement) {
    // Terms are stored from index 1. The count is tested before the element is read, which keeps
    // the index within NUM_IFTERMS; anything behind the first empty term is ignored.
    int count = 0;
    while (count < NUM_IFTERMS && statement.IfTerms[static_cast<size_t>(count + 1)] > 0) ++count;
    return count;
}

// Terms 101, 3, 102, 0 give "Input1 AND Input2".
QString IfExpressionText(const LogicRecord& statement) {
    QStringList texts;
    const int count = IfItemCount(statement);
    for (int k = 1; k <= count; ++k) {
        // A code without a text (from the instrument or a file) shows as its number.
        const int32_t code = statement.IfTerms[static_cast<size_t>(k)];
        const QString t = IfText(code);
        texts << (t.isEmpty() ? N(code) : t);
    }
    return texts.join(QLatin1Char(' '));
}

// Code 6 has no THEN text and shows as "6"; only 0 stays blank.
QString ThenShownText(int32_t code) {
    const QString t = ThenText(code);
    return t.isEmpty() && code != 0 ? N(code) : t;
}
