/*
 * Checks the conversions between text, numbers and dates, mostly through tables of input and
 * expected result. LeadingNumber takes what it can from the start of a text, while the Strict
 * functions return an empty optional unless the whole text is a number that fits. Rounding to
 * integers sends ties to the even neighbour. The date test changes the time zone of the whole
 * process and puts it back at the end.
 */
#include "SupportTestEnv.h"

#include "support/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {
TEST(Numbers, LeadingNumberRule) {
    // Blanks are skipped even inside a number, so "1 2 3" is 123 and "1e 2" is 100. Reading stops
    // at the first character that cannot continue the number, and an exponent without digits is
    // dropped: "1e+" is 1. D marks an exponent just as E does.
    const std::pair<const char*, double> cases[] = {
        {"", 0},         {"abc", 0},      {"12abc", 12},      {"  -3.5x", -3.5}, {"1 2 3", 123},
        {"- 5", -5},     {"+.5", 0.5},    {"5.", 5},          {".", 0},          {"1.2.3", 1.2},
        {"2.5e3", 2500}, {"1E-2", 0.01},  {"1e", 1},          {"1e+", 1},        {"3D2", 300},
        {"7,8", 7},      {"0x10", 0},     {"\t 42 ;", 42},    {"-0", 0},         {"1e 2", 100},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), expected) << text;
    // Beyond a Double's range: too small is 0, too large is infinite (callers refuse it).
    EXPECT_EQ(LeadingNumber("1e-400"), 0.0);
    // This is -1e-324, less than half the smallest double above zero. Negative zero would pass as
    // well, since it compares equal to 0.0.
    EXPECT_EQ(LeadingNumber("-0.0001e-320"), 0.0);
    EXPECT_EQ(LeadingNumber("3e-330"), 0.0);
    EXPECT_EQ(LeadingNumber("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber("-12.5e399"), -std::numeric_limits<double>::infinity());
    // Digits and exponent count together: 1e400 times 1e-10 is 1e390, still too large.
    EXPECT_EQ(LeadingNumber("1" + QString(400, '0') + "e-10"), std::numeric_limits<double>::infinity());
    // The digits alone, 1e-401, would vanish to 0; with the exponent they make 1e-101.
    EXPECT_DOUBLE_EQ(LeadingNumber("0." + QString(400, '0') + "1e300"), 1e-101);
    // Plain whole numbers, the replies' usual fields, read exactly, sign of zero included.
    const std::pair<const char*, double> whole[] = {
        {"12", 12}, {"+7", 7}, {"-250", -250}, {"007", 7}, {"123456789012345", 123456789012345.0},
        {"1234567890123456", 1234567890123456.0}, {"99999999999999999999", 1e20},
    };
    for (const auto& [text, expected] : whole) EXPECT_EQ(LeadingNumber(text), expected) << text;
    // The sign bit is tested because -0.0 equals 0.0 in a comparison.
    EXPECT_TRUE(std::signbit(LeadingNumber("-0")));
    EXPECT_FALSE(std::signbit(LeadingNumber("0")));
}

TEST(Numbers, StrictConversionRefusesWhatIsNotWhollyANumber) {
    EXPECT_EQ(StrictDouble(" 6.25 "), 6.25);
    EXPECT_EQ(StrictDouble("-1e3"), -1000.0);
    EXPECT_EQ(StrictDouble(".5"), 0.5);
    for (const auto& [text, v] : {std::pair{" 12 ", 12.0}, {"-250", -250.0}, {"+7", 7.0}, {"007", 7.0},
                                  {"1234567890123456", 1234567890123456.0}})
        EXPECT_EQ(StrictDouble(text), v) << text;
    EXPECT_TRUE(std::signbit(*StrictDouble("-0")));
    // Several of these are numbers to LeadingNumber: "12abc" gives 12 there and "1e400" infinity.
    for (const char* bad : {"", " ", "abc", "12abc", "1,000", "1,5", "1e400", "nan", "inf", "0x10", "1 2"})
        EXPECT_FALSE(StrictDouble(bad).has_value()) << bad;
    EXPECT_EQ(StrictInt16("32767"), int16_t(32767));
    EXPECT_FALSE(StrictInt16("32768").has_value());
    // A fraction is rounded, not refused; the tie 2.5 goes to the even 2.
    EXPECT_EQ(StrictInt16("2.5"), int16_t(2));
    EXPECT_EQ(StrictInt32("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(StrictInt32("2147483648").has_value());
    EXPECT_FALSE(StrictInt32("1,000").has_value());
}

TEST(Numbers, RoundingGoesHalfToEven) {
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                                            {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.5, 0}};
    for (const auto& [v, expected] : cases) {
        EXPECT_EQ(RoundToInt16(v), int16_t(expected)) << v;
        EXPECT_EQ(RoundToInt32(v), expected) << v;
    }
    // The range is judged after rounding. 32767.5 ties to the even 32768 and is refused, while
    // -32768.5 ties to -32768 and fits.
    EXPECT_EQ(RoundToInt16(32767.4), int16_t(32767));
    EXPECT_FALSE(RoundToInt16(32767.5).has_value());
    EXPECT_EQ(RoundToInt16(-32768.5), int16_t(-32768));
    EXPECT_FALSE(RoundToInt16(std::nan("")).has_value());
    EXPECT_FALSE(RoundToInt32(2147483647.5).has_value());
    EXPECT_FALSE(RoundToInt32(std::numeric_limits<double>::infinity()).has_value());
}

TEST(Numbers, NumberTextAndName16) {
    // Fifteen significant digits are kept, so 0.30000000000000004 prints as 0.3. Values from 1E+15
    // up or below 0.0001 take an exponent of at least two digits.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},        {-0.0, "0"},       {6.1, "6.1"},       {-0.25, "-0.25"},  {1e20, "1E+20"},
        {100, "100"},    {0.0001, "0.0001"}, {0.00001, "1E-05"}, {1e15, "1E+15"},  {123456789012345, "123456789012345"},
        {0.1 + 0.2, "0.3"}, {-1.5e-7, "-1.5E-07"}, {2.5e300, "2.5E+300"},
        {std::numeric_limits<double>::infinity(), "Infinity"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(NumberText(v), QString(expected)) << v;
    // Shorter text is filled with blanks and longer text cut, to 16 characters.
    EXPECT_EQ(Name16("abc"), "abc             ");
    EXPECT_EQ(Name16("0123456789abcdefXYZ"), "0123456789abcdef");
    EXPECT_EQ(Name16("").size(), 16);
}

// OLE dates count wall-clock days, whatever the time zone's history or daylight saving.
TEST(Numbers, OleDatesIgnoreTheTimeZone) {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Amsterdam");
    // The C library picks up a changed TZ when tzset runs.
    tzset();
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(2024, 7, 1), QTime(12, 0))), 45474.5);
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(1900, 1, 1), QTime(6, 0))), 2.25);
    // Before day 0 the fraction still counts forward from midnight: 06:00 on day -1 is -1.25, not
    // -0.75.
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(FromOleDate(45474.5), QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
    EXPECT_EQ(FromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(FromOleDate(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // The value is 8.64 microseconds short of midnight, so rounding must carry into the date.
    EXPECT_EQ(FromOleDate(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));   // rounds to midnight
    EXPECT_FALSE(FromOleDate(1e300).isValid());
    EXPECT_FALSE(FromOleDate(std::nan("")).isValid());
    const QDateTime summer(QDate(2023, 3, 26), QTime(2, 30, 15));   // inside the spring-forward gap's day
    EXPECT_EQ(FromOleDate(ToOleDate(QDateTime(QDate(2023, 8, 1), QTime(23, 59, 59)))),
              QDateTime(QDate(2023, 8, 1), QTime(23, 59, 59)));
    EXPECT_NEAR(ToOleDate(summer) - std::floor(ToOleDate(summer)), (2 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
    // A TZ that was unset is removed again, not set to an empty text. The checks above go on after
    // a failure, so this point is reached.
    if (oldTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldTz);
    tzset();
}
}  // namespace
