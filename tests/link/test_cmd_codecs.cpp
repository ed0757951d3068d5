// The codecs of the command set: every layer parameter, film code, system item and channel item
// to the wire and back, the documented examples, numbers outside the tables and malformed replies
// that leave their member as it was.
#include "test_cmd_fixture.h"

#include "link/CmdCommon.h"
#include "support/TextHelpers.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

// The record reads take a reply's "item,value" words in one pass; what they take must be what
// the delimited-word helpers give, word by word, also for replies a sound instrument never sends.
TEST(CmdReplyWords, OnePassGivesWhatTheWordHelpersGive) {
    // The list mixes sound pairs with empty texts, leading, trailing and doubled blanks, empty
    // items or values, a third field and bare words. These are the places where a one-pass split
    // could part from the word helpers.
    const QStringList replies = {QString(), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("1,2"),
                                 QStringLiteral("1,2 3,4"), QStringLiteral(",5"), QStringLiteral("7"),
                                 QStringLiteral("1,2,3"), QStringLiteral(" 1,2"), QStringLiteral("1,2 "),
                                 QStringLiteral("1,2  3,4"), QStringLiteral("1,,2"), QStringLiteral(","),
                                 QStringLiteral("a,b c"), QStringLiteral("12,-5 13,+6 14,1e3")};
    // The expected list is built by the helpers themselves, not written out by hand, so their
    // treatment of odd words is the standard. "1,2 3,4" gives "1|2" and "3|4", "1,2,3" gives "1|2"
    // because field 3 is not asked for, and a bare "7" gives "7|7" because field 2 cycles back to
    // field 1.
    for (const QString& reply : replies) {
        QStringList expected;
        for (const QString& w : DelimitedWords(reply, QStringLiteral(" ")))
            expected << GetDelimitedWord(w, 1, QStringLiteral(",")) + QLatin1Char('|') +
                            GetDelimitedWord(w, 2, QStringLiteral(","));
        QStringList taken;
        // The callback receives views, which own no text, so it copies both parts before keeping
        // them beyond the call.
        cmd::ForEachPair(reply, [&](QStringView item, QStringView value) {
            taken << item.toString() + QLatin1Char('|') + value.toString();
        });
        // Comparing whole lists also checks the number and order of the callbacks: a pair skipped,
        // doubled or delivered out of turn fails just as a wrong text does.
        EXPECT_EQ(taken, expected) << '"' << reply.toStdString() << '"';
    }
}

// One conversion to the wire: `set` fills a single member of a zeroed record, and `wire` is the
// number LayerParamToWire must give for `param`.
struct LayerCase {
    int param;
    std::function<void(LayerRecord&)> set;
    std::optional<int32_t> wire;   // nullopt: does not fit
};

TEST(CmdLayerCodec, EveryParameterToTheWire) {
    using L = LayerRecord;
    // The rows pin scale, rounding and range together. Rate goes out in tenths: 12.3 is 123,
    // 3276.7 is 32767 and still fits 16 bits, 3276.8 would be 32768 and does not. Thicknesses go
    // out in thousandths and 32 bits, so 3e6 becomes 3000000000 and is refused. Halves go to the
    // even neighbour, also for unscaled members: 90.5 gives 90 but 91.5 gives 92.
    const std::vector<LayerCase> cases = {
        {1, [](L& l) { l.Rate = 12.3; }, 123},
        {1, [](L& l) { l.Rate = 0.25; }, 2},    // halves to even
        {1, [](L& l) { l.Rate = 0.75; }, 8},
        {1, [](L& l) { l.Rate = 3276.7; }, 32767},
        {1, [](L& l) { l.Rate = -3276.8; }, -32768},
        {1, [](L& l) { l.Rate = 3276.8; }, std::nullopt},
        {2, [](L& l) { l.Final_Thick = 0.5; }, 500},
        {2, [](L& l) { l.Final_Thick = 3e6; }, std::nullopt},
        {3, [](L& l) { l.Time_Setpoint = 90.5; }, 90},
        {3, [](L& l) { l.Time_Setpoint = 91.5; }, 92},
        {4, [](L& l) { l.Thick_Limit = 0.25; }, 250},
        {5, [](L& l) { l.Start_Mode = 0; }, 0},
        {6, [](L& l) { l.Output_Number = 3; }, 3},
        {7, [](L& l) { l.Max_Power1 = 25; }, 250},
        {8, [](L& l) { l.Slew_Rate1 = 2.5; }, 25},
        {9, [](L& l) { l.Sensor1 = 1; }, 1},
        {10, [](L& l) { l.Sensor2 = 1; }, 1},
        {11, [](L& l) { l.Sensor3 = 0; }, 0},
        {12, [](L& l) { l.Sensor4 = 1; }, 1},
        {13, [](L& l) { l.Ramp1_Enabled = 1; }, 1},
        {14, [](L& l) { l.Ramp1_Start = 0.1; }, 100},
        {15, [](L& l) { l.Ramp1_Rate = 5.5; }, 55},
        {16, [](L& l) { l.Ramp1_Time = 30.5; }, 30},
        {17, [](L& l) { l.Ramp2_Enabled = 0.5; }, 0},
        {18, [](L& l) { l.Ramp2_Start = 2; }, 2000},
        {19, [](L& l) { l.Ramp2_Rate = 0.05; }, 0},
        {20, [](L& l) { l.Ramp2_Time = 90.7; }, 91},
        {21, [](L& l) { l.Film_Number = 4; }, 4},
        {22, [](L& l) { l.Next_Layer = 13; }, 13},
        {23, [](L& l) { l.CoDep_Layer = -1; }, -1},
        {24, [](L& l) { l.Free = 1; }, 1},
        {25, [](L& l) { l.Min_Power1 = 1.5; }, 15},
        {25, [](L& l) { l.Min_Power1 = 0.25; }, 2},
        {26, [](L& l) { l.Power_Alarm_Time = 10; }, 10},
        {27, [](L& l) { l.Rate_Dev_Attn = 1.5; }, 15},
        {27, [](L& l) { l.Rate_Dev_Attn = 0.1 + 0.2; }, 3},  // through its text "0.3"
        {28, [](L& l) { l.Rate_Dev_Alert = 2; }, 20},
        {29, [](L& l) { l.Rate_Dev_Alarm = 0.25; }, 2},
        {30, [](L& l) { l.Ramp3_Enabled = 1; }, 1},
        {31, [](L& l) { l.Ramp3_Start = 0.2; }, 200},
        {32, [](L& l) { l.Ramp3_Rate = 1; }, 10},
        {33, [](L& l) { l.Ramp3_Time = 20; }, 20},
        {34, [](L& l) { l.FS_Rate = 10; }, 100},
        {34, [](L& l) { l.FS_Rate = 4000; }, std::nullopt},
        {35, [](L& l) { l.FS_Thick = 4000; }, 40000},  // the one x10 parameter in 32 bits
        {36, [](L& l) { l.Ramp4_Enabled = 1; }, 1},
        {37, [](L& l) { l.Ramp4_Start = 0.3; }, 300},
        {38, [](L& l) { l.Ramp4_Rate = 2; }, 20},
        {39, [](L& l) { l.Ramp4_Time = 15; }, 15},
        {25, [](L& l) { l.Min_Power1 = std::numeric_limits<double>::quiet_NaN(); }, std::nullopt},
    };
    // A fresh zeroed record per row keeps one row's member from standing in for another's: a codec
    // that reads the wrong member sees 0, which fails wherever a nonzero number is expected.
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.param);
        LayerRecord l{};
        c.set(l);
        EXPECT_EQ(LayerParamToWire(l, c.param), c.wire);
    }
    LayerRecord l{};
    // The parameter numbers run from 1 to 39, so 0 and 40 are the first ones outside on either
    // side. They give no number at all, not a zero that could be sent.
    EXPECT_EQ(LayerParamToWire(l, 0), std::nullopt);
    EXPECT_EQ(LayerParamToWire(l, 40), std::nullopt);
    // The program-wide form: 0 for a parameter or slot outside the tables, or a value that does not fit.
    LayerPool[5].Rate = 12.3;
    // GetLayerParam works on the shared LayerPool and returns a plain number, so its caller cannot
    // tell a real 0 from a refusal. That differs from LayerParamToWire, where a refusal is
    // nullopt.
    EXPECT_EQ(GetLayerParam(5, 1), 123);
    EXPECT_EQ(GetLayerParam(5, 40), 0);
    EXPECT_EQ(GetLayerParam(1000, 1), 0);
    // In tenths 1e9 becomes 1e10, far outside 16 bits, and the plain form turns that refusal into
    // 0.
    LayerPool[5].Rate = 1e9;
    EXPECT_EQ(GetLayerParam(5, 1), 0);
    // LayerPool is program-wide state that outlives this test, so the slot is cleared again;
    // otherwise a later test could find a Rate of 1e9 in it.
    LayerPool[5] = LayerRecord{};
}

// One conversion from the wire: `text` is stored into parameter `param` of a zeroed record, and
// `get` picks out the member that must then hold `expected`, widened to double so that integer and
// Double members share one table.
struct FromCase {
    int param;
    const char* text;
    std::function<double(const LayerRecord&)> get;
    double expected;
};

TEST(CmdLayerCodec, EveryParameterFromTheWire) {
    using L = LayerRecord;
    // Rows that look alike round differently. Parameter 16 takes "30.5" as 30, while parameters 20
    // and 33 keep "90.7" and "20.5" as they come. Where a scale applies, rounding comes first:
    // parameter 28 takes "15.5" as 16 and then stores 16 * 0.1. Changing one conversion to match
    // its neighbour breaks its row here.
    const std::vector<FromCase> cases = {
        {1, "123", [](const L& l) { return l.Rate; }, 123 * 0.1},
        {1, "61", [](const L& l) { return l.Rate; }, 61 * 0.1},
        {2, "500", [](const L& l) { return l.Final_Thick; }, 500 * 0.001},
        {3, "90.7", [](const L& l) { return l.Time_Setpoint; }, 91},
        {4, "1234", [](const L& l) { return l.Thick_Limit; }, 1234 * 0.001},
        {5, "0", [](const L& l) { return l.Start_Mode; }, 0},
        {6, "2.5", [](const L& l) { return l.Output_Number; }, 2},
        {7, "250", [](const L& l) { return l.Max_Power1; }, 250 * 0.1},
        {8, "25", [](const L& l) { return l.Slew_Rate1; }, 25 * 0.1},
        {9, "1", [](const L& l) { return l.Sensor1; }, 1},
        {10, "1", [](const L& l) { return l.Sensor2; }, 1},
        {11, "1", [](const L& l) { return l.Sensor3; }, 1},
        {12, "1", [](const L& l) { return l.Sensor4; }, 1},
        {13, "0.5", [](const L& l) { return l.Ramp1_Enabled; }, 0.5},
        {14, "100", [](const L& l) { return l.Ramp1_Start; }, 100 * 0.001},
        {15, "55", [](const L& l) { return l.Ramp1_Rate; }, 55 * 0.1},
        {16, "30.5", [](const L& l) { return l.Ramp1_Time; }, 30},
        {17, "1", [](const L& l) { return l.Ramp2_Enabled; }, 1},
        {18, "2000", [](const L& l) { return l.Ramp2_Start; }, 2000 * 0.001},
        {19, "7", [](const L& l) { return l.Ramp2_Rate; }, 7 * 0.1},
        {20, "90.7", [](const L& l) { return l.Ramp2_Time; }, 90.7},
        {21, "50", [](const L& l) { return l.Film_Number; }, 50},
        {22, "999", [](const L& l) { return l.Next_Layer; }, 999},
        {23, "-1", [](const L& l) { return l.CoDep_Layer; }, -1},
        {24, "0", [](const L& l) { return l.Free; }, 0},
        {25, "15", [](const L& l) { return l.Min_Power1; }, 15 * 0.1},
        {26, "10.5", [](const L& l) { return l.Power_Alarm_Time; }, 10.5},
        {27, "15", [](const L& l) { return l.Rate_Dev_Attn; }, 15 * 0.1},
        {28, "15.5", [](const L& l) { return l.Rate_Dev_Alert; }, 16 * 0.1},
        {29, "33", [](const L& l) { return l.Rate_Dev_Alarm; }, 33 * 0.1},
        {30, "1", [](const L& l) { return l.Ramp3_Enabled; }, 1},
        {31, "200", [](const L& l) { return l.Ramp3_Start; }, 200 * 0.001},
        {32, "10", [](const L& l) { return l.Ramp3_Rate; }, 10 * 0.1},
        {33, "20.5", [](const L& l) { return l.Ramp3_Time; }, 20.5},
        {34, "100", [](const L& l) { return l.FS_Rate; }, 100 * 0.1},
        {35, "40000", [](const L& l) { return l.FS_Thick; }, 40000 * 0.1},
        {36, "1", [](const L& l) { return l.Ramp4_Enabled; }, 1},
        {37, "300", [](const L& l) { return l.Ramp4_Start; }, 300 * 0.001},
        {38, "20", [](const L& l) { return l.Ramp4_Rate; }, 20 * 0.1},
        {39, "15.25", [](const L& l) { return l.Ramp4_Time; }, 15.25},
    };
    for (const FromCase& c : cases) {
        SCOPED_TRACE(c.param);
        LayerRecord l{};
        EXPECT_TRUE(LayerParamFromWire(l, c.param, QString::fromLatin1(c.text)));
        // The comparison is exact, which is why the table writes expected values as products such
        // as 123 * 0.1: the same multiplication gives the same bits, where a typed decimal might
        // not.
        EXPECT_EQ(c.get(l), c.expected);
    }
    // The product of the wire number and the scale constant, not the decimal the user typed.
    LayerRecord l{};
    LayerParamFromWire(l, 1, QStringLiteral("61"));
    // In binary floating point 61 * 0.1 comes out one step above the double nearest to 6.1. Code
    // that compares a value read back with one typed in must allow for that difference.
    EXPECT_NE(l.Rate, 6.1);
}

TEST(CmdLayerCodec, MalformedValuesChangeNothing) {
    LayerRecord l{};
    // The members start out nonzero, so a failed conversion that stored 0 would show up in the
    // comparison with `before`.
    l.Max_Power1 = 25;
    l.Start_Mode = 1;
    l.Time_Setpoint = 7;
    const LayerRecord before = l;
    // Conversion here is strict: a leading number followed by anything else, as in "12abc" or
    // "1,2", is refused whole instead of being read as 12 or 1. Parameter 7 stands for the scaled
    // members and parameter 5 for the 16-bit ones.
    for (const char* t : {"abc", "", "  ", "12abc", "1,2", "--1", "nan", "inf"}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(LayerParamFromWire(l, 7, QString::fromLatin1(t)));
        EXPECT_FALSE(LayerParamFromWire(l, 5, QString::fromLatin1(t)));
    }
    EXPECT_FALSE(LayerParamFromWire(l, 5, QStringLiteral("70000")));   // int(t) outside 16 bits
    EXPECT_FALSE(LayerParamFromWire(l, 3, QStringLiteral("-2147483649")));  // a 32-bit member: outside 32 bits
    EXPECT_FALSE(LayerParamFromWire(l, 0, QStringLiteral("1")));
    EXPECT_FALSE(LayerParamFromWire(l, 40, QStringLiteral("1")));
    // One comparison covers the refused calls above; the accepted conversions below must come
    // after it, since they do change the record.
    EXPECT_EQ(l, before);
    // A member written in 32 bits reads back whole.
    EXPECT_TRUE(LayerParamFromWire(l, 3, QStringLiteral("-40000")));
    EXPECT_EQ(l.Time_Setpoint, -40000);
    EXPECT_TRUE(LayerParamFromWire(l, 27, QStringLiteral("40000")));
    EXPECT_EQ(l.Rate_Dev_Attn, 4000);
    // Blanks around the digits are allowed, although a text of blanks alone was refused above.
    EXPECT_TRUE(LayerParamFromWire(l, 7, QStringLiteral(" 250 ")));
    // The program-wide form ignores a slot outside the pool.
    SetLayerParam(1000, 1, QStringLiteral("5"));
    SetLayerParam(0, 1, QStringLiteral("5"));
    SetLayerParam(7, 1, QStringLiteral("5"));
    // Slot 7 is inside the pool and takes the value, in tenths. The calls for slots 1000 and 0
    // before it have no result to compare; they need only return without touching memory outside
    // the pool.
    EXPECT_EQ(LayerPool[7].Rate, 5 * 0.1);
    LayerPool[7] = LayerRecord{};
}

// Every parameter, whatever its conversion: a text that is not a number, a number too large for a
// Double, and for the int(t) rows a whole number outside 16 bits (outside 32 bits for the rows
// written in 32 bits) leave the record as it was.
TEST(CmdLayerCodec, MalformedValuesChangeNothingForEveryParameter) {
    // These two sets decide which range limits a parameter is tried against. A parameter in
    // neither set gets just the texts that no conversion accepts, so a member whose width changes
    // must move between the sets.
    const std::set<int> intRows = {5, 6, 9, 10, 11, 12, 21, 22, 23, 24};
    const std::set<int> wideRows = {3, 16, 27, 28, 29};
    LayerRecord filled{};
    // Parameter p is filled from the wire number p + 1, for example 8 for parameter 7. No member
    // is left at zero, so clearing one by mistake cannot pass as leaving it alone.
    for (int p = 1; p <= NUM_LAYER_PARAMS; ++p) ASSERT_TRUE(LayerParamFromWire(filled, p, QString::number(p + 1)));
    for (int p = 1; p <= NUM_LAYER_PARAMS; ++p) {
        SCOPED_TRACE(p);
        QStringList bad = {QStringLiteral("abc"), QString(), QStringLiteral(" "), QStringLiteral("12abc"),
                           QStringLiteral("1e400"), QStringLiteral("-1e400"), QStringLiteral("nan"), QStringLiteral("1,5")};
        // The range is checked after rounding. 32767.5 goes to the even 32768 and is one too
        // large, while 32767.4 further down rounds to 32767 and is accepted.
        if (intRows.count(p)) bad << QStringLiteral("32767.5") << QStringLiteral("-32769");
        // The same edge for 32 bits: 2147483647.5 rounds to 2147483648, one past the largest
        // value, and -2147483649 lies one below the smallest.
        if (wideRows.count(p)) bad << QStringLiteral("2147483647.5") << QStringLiteral("-2147483649");
        for (const QString& t : bad) {
            // Every bad text works on its own copy of `filled`, so damage done by one text is not
            // reported again for the next.
            LayerRecord l = filled;
            EXPECT_FALSE(LayerParamFromWire(l, p, t)) << str(t);
            EXPECT_EQ(l, filled) << str(t);
        }
        // The ends of the range still convert.
        if (intRows.count(p)) {
            LayerRecord l = filled;
            EXPECT_TRUE(LayerParamFromWire(l, p, QStringLiteral("-32768")));
            EXPECT_TRUE(LayerParamFromWire(l, p, QStringLiteral("32767.4")));
        }
        if (wideRows.count(p)) {
            // Besides both ends of the 32-bit range, 40000 is tried because it is too large for 16
            // bits: it would fail if one of these rows were narrowed.
            LayerRecord l = filled;
            EXPECT_TRUE(LayerParamFromWire(l, p, QStringLiteral("-2147483648")));
            EXPECT_TRUE(LayerParamFromWire(l, p, QStringLiteral("2147483647.4")));
            EXPECT_TRUE(LayerParamFromWire(l, p, QStringLiteral("40000")));
        }
    }
}

// ---- replies through the real exchange ----

class CmdReplies : public CmdLinkTest {};

TEST_F(CmdReplies, LayerFullReadStoresPairsByTheirNumbers) {
    // A known value is put in first because the reply carries "7,abc": the 25 must survive that
    // malformed pair while the pairs around it are stored.
    LayerPool[12].Max_Power1 = 25;
    answer(QStringLiteral("D"), 'A',
           QStringLiteral("36,1 2,500 1,123 7,abc 40,5 27,15 3,90.7 20,90.7 99999,3 x 22"));
    // Item 0 asks for the whole layer. Pairs are placed by their own number, not by position, so
    // 36 may come first. Items 40 and 99999 match no parameter and "x" is no number; they are
    // passed over without failing the read.
    EXPECT_EQ(ReadLayer(12, 0), 0);
    // The reference stays on the pool's slot, so the checks after the later reads see what those
    // reads stored or left alone.
    const LayerRecord& l = LayerPool[12];
    EXPECT_EQ(l.Ramp4_Enabled, 1.0);
    EXPECT_EQ(l.Final_Thick, 0.5);
    EXPECT_EQ(l.Rate, 123 * 0.1);
    EXPECT_EQ(l.Max_Power1, 25.0);
    EXPECT_EQ(l.Rate_Dev_Attn, 1.5);
    EXPECT_EQ(l.Time_Setpoint, 91.0);
    EXPECT_EQ(l.Ramp2_Time, 90.7);
    // A word without a comma is its own value (its second field cycles back to it): "22" sets 22.
    EXPECT_EQ(l.Next_Layer, 22);
    answer(QStringLiteral("D"), 'A', QStringLiteral("7,300"));
    EXPECT_EQ(ReadLayer(12, 7), 0);
    EXPECT_EQ(l.Max_Power1, 30.0);
    // A failed read stores nothing.
    answer(QStringLiteral("D"), 'D', QStringLiteral("7,100"));
    // The reply text is well formed, but it comes with status 'D', which the read reports as 5.
    // The status is judged before the text, so the 100 in it must not reach the record.
    EXPECT_EQ(ReadLayer(12, 7), 5);
    EXPECT_EQ(l.Max_Power1, 30.0);
}

TEST_F(CmdReplies, ProcessItems) {
    // `check` takes no argument because the read stores into the shared ProcessList, and `status`
    // defaults to 0 so that just the failing row has to name its result.
    struct Case {
        int item;
        const char* reply;
        std::function<void()> check;
        int16_t status = 0;
    };
    // The rows run in order against the same record, and order matters: the 17 expected after
    // "99999" was stored by the row before it. Names are trimmed, then padded or cut to 16
    // characters. Numbers follow the leading-number rule, so "3abc" gives 3 and "abc" gives 0,
    // where the layer codec would refuse both.
    const std::vector<Case> cases = {
        {1, "  Gold Layer  ", [] { EXPECT_EQ(str(ProcessList[5].Name), str(pad16("Gold Layer"))); }},
        {1, "ABCDEFGHIJKLMNOPQRST", [] { EXPECT_EQ(str(ProcessList[5].Name), "ABCDEFGHIJKLMNOP"); }},
        {1, "                ", [] { EXPECT_EQ(str(ProcessList[5].Name), str(pad16(""))); }},  // a blank name
        {2, "3abc", [] { EXPECT_EQ(ProcessList[5].Number_Layers, 3); }},
        {2, "2.5", [] { EXPECT_EQ(ProcessList[5].Number_Layers, 2); }},
        {3, "17", [] { EXPECT_EQ(ProcessList[5].First_Layer, 17); }},
        // Too wide for the member: the read fails and the member keeps its value.
        {3, "99999", [] { EXPECT_EQ(ProcessList[5].First_Layer, 17); }, CMD_TOO_WIDE},
        {4, "abc", [] { EXPECT_EQ(ProcessList[5].Number_Act_Layers, 0); }},  // no number: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        answer(QStringLiteral("C"), 'A', QString::fromLatin1(c.reply));
        EXPECT_EQ(ReadProcess(5, c.item), c.status);
        c.check();
    }
    EXPECT_EQ(str(Cmd_ReadFaultText()), "");  // the last exchange was no too-wide read
}

// ---- films ----

struct FilmCase {
    // The hundreds give the group and the rest the item within it, so 302 is item 2 of group 3.
    int code;
    std::function<void(FilmRecord&)> set;
    // Film values are compared as text, not as numbers, because some members travel as their own
    // decimal text, which may hold a fraction.
    const char* wire;
    std::function<double(const FilmRecord&)> get;  // the member the code reads into
    bool tenths = false;                            // comes back as the wire number x 0.1
};

TEST(CmdFilmCodec, EveryCodeToTheWireAndBack) {
    using F = FilmRecord;
// `#v` turns the value's own token into the expected wire text, so FILM_INT(206, Tooling, 95)
// expects "95". It works just for plain literals: an expression such as 90 + 5 would be expected
// as that very text.
#define FILM_INT(code, m, v) \
    {code, [](F& f) { f.m = v; }, #v, [](const F& f) { return double(f.m); }}
// The wire text is given apart from the value here, and the member comes back as it was set
// because these rows use whole numbers.
#define FILM_TEXT(code, m, v, w) \
    {code, [](F& f) { f.m = v; }, w, [](const F& f) { return f.m; }}
#define FILM_TENTHS(code, m, v, w) \
    {code, [](F& f) { f.m = v; }, w, [](const F& f) { return f.m; }, true}
    // A new film member needs its row here. Code 209 is left out because it has no member to set
    // or read.
    const std::vector<FilmCase> cases = {
        FILM_TEXT(201, Pterm, 25, "25"),
        FILM_TENTHS(202, Iterm, 1.25, "12"),
        FILM_TENTHS(203, Dterm, 1.35, "14"),
        FILM_INT(204, Material_Index, 7), FILM_INT(205, Pocket, 3), FILM_INT(206, Tooling, 95),
        FILM_INT(207, Quality_Dev, 5), FILM_INT(208, Stability_Single, 50),
        FILM_INT(210, Quality_Cts, 8), FILM_INT(211, Stability_Total, 400),
        FILM_TENTHS(301, Ramp1_Power, 12.5, "125"), FILM_TEXT(302, Ramp1_Time, 30, "30"),
        FILM_TEXT(303, Soak1_Time, 60, "60"), FILM_TENTHS(304, Ramp2_Power, 20, "200"),
        FILM_TEXT(305, Ramp2_Time, 31, "31"), FILM_TEXT(306, Soak2_Time, 61, "61"),
        FILM_TENTHS(307, Idle_Power, 5.5, "55"), FILM_TEXT(308, Idle_Ramp_Time, 12, "12"),
        FILM_TENTHS(309, Feed_Power, 7, "70"), FILM_TEXT(310, Feed_Ramp, 3, "3"), FILM_TEXT(311, Feed_Time, 4, "4"),
        FILM_TENTHS(312, Ramp3_Power, 1.5, "15"), FILM_TEXT(313, Ramp3_Time, 5, "5"), FILM_TEXT(314, Soak3_Time, 6, "6"),
        FILM_TENTHS(315, Ramp4_Power, 2.5, "25"), FILM_TEXT(316, Ramp4_Time, 7, "7"), FILM_TEXT(317, Soak4_Time, 8, "8"),
        FILM_TENTHS(318, Feed2_Power, 3.5, "35"), FILM_TEXT(319, Feed2_Ramp, 9, "9"), FILM_TEXT(320, Feed2_Time, 10, "10"),
        FILM_TENTHS(321, Feed3_Power, 4.5, "45"), FILM_TEXT(322, Feed3_Ramp, 11, "11"), FILM_TEXT(323, Feed3_Time, 12, "12"),
        FILM_TEXT(401, Shutter_Delay, 2, "2"), FILM_TENTHS(402, Capture, 0.5, "5"),
        FILM_INT(403, Control_Error, 2), FILM_TENTHS(404, Control_Error_Percent, 10, "100"),
        FILM_INT(405, Sampling, 1), FILM_TENTHS(406, Sample_Accuracy, 2.5, "25"),
        FILM_INT(407, Sample_Hold, 30), FILM_INT(408, Sample_Time, 20), FILM_INT(409, Control_Delay, 2),
        FILM_INT(501, Sens1_Fail, 5), FILM_INT(502, Sens1_Pos, 2), FILM_INT(503, Sens1_Back, 2), FILM_INT(504, Sens1_BkPos, 3),
        FILM_INT(505, Sens2_Fail, 4), FILM_INT(506, Sens2_Pos, 5), FILM_INT(507, Sens2_Back, 1), FILM_INT(508, Sens2_BkPos, 6),
        FILM_INT(509, Sens3_Fail, 3), FILM_INT(510, Sens3_Pos, 7), FILM_INT(511, Sens3_Back, 4), FILM_INT(512, Sens3_BkPos, 8),
        FILM_INT(513, Sens4_Fail, 2), FILM_INT(514, Sens4_Pos, 9), FILM_INT(515, Sens4_Back, 3), FILM_INT(516, Sens4_BkPos, 16),
    };
#undef FILM_INT
#undef FILM_TEXT
#undef FILM_TENTHS
    for (const FilmCase& c : cases) {
        SCOPED_TRACE(c.code);
        FilmRecord f{};
        c.set(f);
        const auto wire = FilmParamToWire(f, c.code);
        // This must be an ASSERT: the lines below dereference `wire`, which is undefined when the
        // optional is empty.
        ASSERT_TRUE(wire.has_value());
        EXPECT_EQ(str(*wire), c.wire);
        // The way back starts from a blank record, so a value found there can come only from the
        // wire text.
        FilmRecord back{};
        EXPECT_TRUE(FilmParamFromWire(back, c.code, *wire));
        // Tenths come back as the product of the wire number and 0.1.
        const double expected = c.tenths ? wire->toDouble() * 0.1 : c.get(f);
        // A tenths member need not return to what was set: 1.25 went out as "12" and so comes back
        // as 12 * 0.1. The other rows must return exactly.
        EXPECT_EQ(c.get(back), expected);
    }
}

TEST(CmdFilmCodec, ExamplesAndCodesWithoutMember) {
    FilmRecord f{};
    f.Name = QStringLiteral("Gold");
    EXPECT_EQ(str(FilmParamToWire(f, 101).value()), str(pad16("Gold")));
    f.Pterm = 25.5;
    EXPECT_EQ(str(FilmParamToWire(f, 201).value()), "25.5");  // its own text
    f.Iterm = 3276.8;
    // In tenths 3276.8 is 32768, one past 16 bits, and gives nullopt. A code without a member
    // gives an empty text instead, so the two outcomes can be told apart.
    EXPECT_EQ(FilmParamToWire(f, 202), std::nullopt);
    for (int code : {0, 100, 102, 200, 209, 212, 300, 324, 410, 500, 517, 601})
        EXPECT_EQ(str(FilmParamToWire(f, code).value()), "") << code;
    f.Crystal_Fail = 3;  // never reaches the instrument
    FilmRecord g = f;
    // Code 101, the name, can be turned into wire text but is refused here on the way in; a film's
    // name is stored by the film read itself. The other three codes have no member.
    for (int code : {101, 209, 600, 517}) EXPECT_FALSE(FilmParamFromWire(g, code, QStringLiteral("5"))) << code;
    EXPECT_TRUE(FilmParamFromWire(g, 201, QStringLiteral("25.5")));
    EXPECT_EQ(g.Pterm, 26.0);  // a Double that comes in rounded, halves to even
    EXPECT_TRUE(FilmParamFromWire(g, 201, QStringLiteral("24.5")));
    EXPECT_EQ(g.Pterm, 24.0);
    g.Pocket = 3;
    for (const char* t : {"abc", "", "40000", "3x"}) EXPECT_FALSE(FilmParamFromWire(g, 205, QString::fromLatin1(t))) << t;
    EXPECT_EQ(g.Pocket, 3);
    // Film 51 lies past the last film, and the program-wide form answers with an empty text, as it
    // does for a code without a member.
    EXPECT_EQ(str(GetFilmParam(51, 201)), "");
    SetFilmParam(0, 205, QStringLiteral("4"));  // outside the table: nothing
    FilmList[4] = FilmRecord{};
    SetFilmParam(4, 202, QStringLiteral("12"));
    EXPECT_EQ(FilmList[4].Iterm, 12 * 0.1);
    // The stored 12 * 0.1 is not exactly 1.2, yet scaling and rounding bring back "12", so reading
    // a film and writing it again does not shift its tenths.
    EXPECT_EQ(str(GetFilmParam(4, 202)), "12");
}

// Every film code: malformed texts change nothing, and int(t) numbers outside 16 bits neither;
// a member that travels as its own decimal text comes back whole, whatever its size.
TEST(CmdFilmCodec, MalformedValuesChangeNothingForEveryCode) {
    // The ranges are filled whole, so 209 is among the codes although it has no member; the loops
    // below have to cope with it.
    std::vector<int> codes;
    for (int code = 201; code <= 211; ++code) codes.push_back(code);
    for (int code = 301; code <= 323; ++code) codes.push_back(code);
    for (int code = 401; code <= 409; ++code) codes.push_back(code);
    for (int code = 501; code <= 516; ++code) codes.push_back(code);
    // The codes read as real(t) x 0.1; every other code reads int(t).
    const std::set<int> tenths = {202, 203, 301, 304, 307, 309, 312, 315, 318, 321, 402, 404, 406};
    // These members have no 16-bit limit on the wire. A code in neither this set nor `tenths` is
    // taken as a 16-bit whole number and is tried with numbers too wide for it.
    const std::set<int> decimalText = {201, 302, 303, 305, 306, 308, 310, 311, 313,
                                       314, 316, 317, 319, 320, 322, 323, 401};
    FilmRecord filled{};
    for (int code : codes) {
        // Code 209 would fail the ASSERT, so it is skipped while filling. The loop below keeps it,
        // since being refused for whatever text is just what is expected there.
        if (code == 209) continue;
        ASSERT_TRUE(FilmParamFromWire(filled, code, QString::number(code % 100 + 1))) << code;
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        FilmRecord f = filled;
        QStringList bad = {QStringLiteral("abc"), QString(), QStringLiteral("3x"), QStringLiteral("1e400"),
                           QStringLiteral("nan"), QStringLiteral("--2")};
        // -32768.6 rounds to -32769, one below the 16-bit range, so the limit is seen to apply
        // after rounding on the negative side too.
        if (!tenths.count(code) && !decimalText.count(code)) bad << QStringLiteral("40000") << QStringLiteral("-32768.6");
        for (const QString& t : bad) {
            EXPECT_FALSE(FilmParamFromWire(f, code, t)) << str(t);
            EXPECT_EQ(f, filled) << str(t);
        }
        if (decimalText.count(code)) {
            FilmRecord wide = filled;
            EXPECT_TRUE(FilmParamFromWire(wide, code, QStringLiteral("40000")));
            EXPECT_EQ(str(FilmParamToWire(wide, code).value()), "40000");
            // Reading rounds to a whole number even without a width limit, so "-32768.6" is stored
            // as -32769 and goes out again as that, not as the text that came in.
            EXPECT_TRUE(FilmParamFromWire(wide, code, QStringLiteral("-32768.6")));
            EXPECT_EQ(str(FilmParamToWire(wide, code).value()), "-32769");
        }
    }
    // A Double without a wire text is refused, not sent as text.
    FilmRecord f{};
    f.Pterm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FilmParamToWire(f, 201), std::nullopt);
    f.Shutter_Delay = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FilmParamToWire(f, 401), std::nullopt);
    f.Capture = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FilmParamToWire(f, 402), std::nullopt);
}

TEST_F(CmdReplies, FilmGroupReplies) {
    FilmList[3] = FilmRecord{};
    // Set beforehand so that the "9,5" in the group 2 reply would show if it were stored here.
    FilmList[3].Quality_Cts = 4;
    // A whole-film read sends a separate command for each of the five groups, so the reply is
    // chosen by the command's first two characters; whatever is not A1 to A4 gets the group 5
    // reply.
    answer(QStringLiteral("A"), [](const QString& c) {
        if (c.startsWith(QLatin1String("A1"))) return SimReply{'A', QStringLiteral("Gold Film")};
        if (c.startsWith(QLatin1String("A2"))) return SimReply{'A', QStringLiteral("1,25.5 2,12 9,5 4,7 102,3")};
        if (c.startsWith(QLatin1String("A3"))) return SimReply{'A', QStringLiteral("1,125 11,abc")};
        if (c.startsWith(QLatin1String("A4"))) return SimReply{'A', QStringLiteral("9,2 1,3")};
        return SimReply{'A', QStringLiteral("3,4 16,2")};
    });
    EXPECT_EQ(ReadFilm(3, 0), 0);
    const FilmRecord& f = FilmList[3];
    EXPECT_EQ(str(f.Name), str(pad16("Gold Film")));
    EXPECT_EQ(f.Pterm, 26.0);
    EXPECT_EQ(f.Iterm, 12 * 0.1);
    EXPECT_EQ(f.Material_Index, 7);
    EXPECT_EQ(f.Quality_Cts, 4);    // item 9 has no member in group 2
    EXPECT_EQ(f.Ramp1_Time, 3.0);   // the code is 100 x group + item: item 102 of group 2 is code 302
    EXPECT_EQ(f.Dterm, 0.0);
    EXPECT_EQ(f.Ramp1_Power, 125 * 0.1);
    EXPECT_EQ(f.Feed_Time, 0.0);    // "abc" changes nothing
    EXPECT_EQ(f.Control_Delay, 2);  // the A4 read never asks for item 9, but stores it
    EXPECT_EQ(f.Shutter_Delay, 3.0);
    EXPECT_EQ(f.Sens1_Back, 4);
    EXPECT_EQ(f.Sens4_BkPos, 2);
    answer(QStringLiteral("A"), 'A', QStringLiteral("1,250"));
    EXPECT_EQ(ReadFilm(3, 301), 0);  // single parameter: field 2 of the reply
    EXPECT_EQ(f.Ramp1_Power, 250 * 0.1);
    answer(QStringLiteral("A"), 'D', QStringLiteral("1,50"));
    EXPECT_EQ(ReadFilm(3, 301), 5);
    EXPECT_EQ(f.Ramp1_Power, 250 * 0.1);
}

// ---- system, sensors, sources ----

TEST(CmdSystemCodec, ItemsToTheWire) {
    // The members chosen show the three scales in use: Period and Alpha in hundredths, the
    // frequencies and power scale in tenths, tooling and password unscaled. Period 0.125 scales to
    // 12.5 and goes to the even 12.
    SystemBlock s{};
    s.Period = 0.125;
    s.Alpha = 1.0;
    s.MinFreq = 5.0;
    s.MaxFreq = 6.1;
    s.PowerScale3 = 5;
    s.Xtool3 = 90;
    s.Password = 4321;
    EXPECT_EQ(SystemParamToWire(s, 1), 12);   // halves to even
    EXPECT_EQ(SystemParamToWire(s, 20), 100);
    EXPECT_EQ(SystemParamToWire(s, 6), 50);
    EXPECT_EQ(SystemParamToWire(s, 7), 61);
    EXPECT_EQ(SystemParamToWire(s, 10), 50);
    EXPECT_EQ(SystemParamToWire(s, 12), 90);
    EXPECT_EQ(SystemParamToWire(s, 19), 4321);
    EXPECT_EQ(SystemParamToWire(s, 21), std::nullopt);
    EXPECT_EQ(SystemParamToWire(s, 0), std::nullopt);
    s.Period = 400;
    // In hundredths a Period of 400 becomes 40000, past the 16-bit limit of 32767.
    EXPECT_EQ(SystemParamToWire(s, 1), std::nullopt);
    SystemParams.Period = 0.125;
    EXPECT_EQ(GetSystemParam(1), 12);
    EXPECT_EQ(GetSystemParam(21), 0);
}

TEST_F(CmdReplies, SystemReplies) {
    // These three members are not in the first reply. Giving them values beforehand shows that a
    // whole read changes just the items the instrument sent.
    SystemParams.Xtool1 = 77;
    SystemParams.PowerScale1 = 7;
    SystemParams.Alpha = 3;
    answer(QStringLiteral("B"), 'A', QStringLiteral("1,25 2,100 5,0 6,50 7,61 14,1 15,1 16,0 17,2 18,0 19,0"));
    EXPECT_EQ(ReadSystem(0), 0);
    EXPECT_EQ(SystemParams.Period, 25 * 0.01);
    EXPECT_EQ(SystemParams.SystemTooling, 100);
    EXPECT_EQ(SystemParams.MinFreq, 50 * 0.1);
    EXPECT_EQ(SystemParams.MaxFreq, 61 * 0.1);
    EXPECT_EQ(SystemParams.AlarmSound, 1);
    EXPECT_EQ(SystemParams.DevGraph, 2);
    EXPECT_EQ(SystemParams.Xtool1, 77);
    EXPECT_EQ(SystemParams.PowerScale1, 7.0);
    EXPECT_EQ(SystemParams.Alpha, 3.0);
    // The requested item counts, not the number in the reply.
    answer(QStringLiteral("B"), 'A', QStringLiteral("9,50"));
    EXPECT_EQ(ReadSystem(1), 0);
    EXPECT_EQ(SystemParams.Period, 50 * 0.01);
    // Malformed pairs change nothing; items outside 1..20 neither.
    answer(QStringLiteral("B"), 'A', QStringLiteral("1,x x,5 21,3 20,250 3,12.5"));
    EXPECT_EQ(ReadSystem(0), 0);
    EXPECT_EQ(SystemParams.Period, 50 * 0.01);
    EXPECT_EQ(SystemParams.Alpha, 250 * 0.01);
    EXPECT_EQ(SystemParams.Xtool1, 12);  // int(t): 12.5 goes to the even 12
    // A number too wide for its 16-bit member fails the read: nothing of the block is stored.
    const SystemBlock before = SystemParams;
    answer(QStringLiteral("B"), 'A', QStringLiteral("1,25 2,40000 3,14"));
    EXPECT_EQ(ReadSystem(0), CMD_TOO_WIDE);
    // The misfit sits between two sound pairs, and neither the one before nor the one after it is
    // stored. A malformed pair is skipped on its own, but a number that is too wide rejects the
    // reply as a whole, so the block cannot end up half updated.
    EXPECT_EQ(SystemParams, before);
    EXPECT_EQ(str(Cmd_ReadFaultText()), "item 2 = 40000 does not fit the program's field");
}

TEST_F(CmdReplies, SensorAndSourceReplies) {
    // The reads fill the table handed to them, not the program's own, so a caller can read into a
    // scratch table first.
    SensorTable sensors{};
    SourceTable sources{};
    answer(QStringLiteral("HA"), 'A', QStringLiteral("1,100 2,6 3,2 4,1500 5,1 6,0 7,1 8,3 9,2"));
    EXPECT_EQ(ReadSensor(1, 0, sensors), 0);
    // The reference keeps pointing at sensor 1, so the checks after each later read show both what
    // changed and what was left.
    const SensorRecord& s = sensors[1];
    EXPECT_EQ(s.Tooling, 100);
    EXPECT_EQ(s.Num_Positions, 6);
    EXPECT_EQ(s.Shutter, 2);
    EXPECT_EQ(s.Shutter_Delay, 1.5);
    EXPECT_EQ(s.Control_Type, 1);
    EXPECT_EQ(s.Drive_Type, 0);
    EXPECT_EQ(s.Feedback_Type, 1);
    EXPECT_EQ(s.Indexer_Delay, 3);
    EXPECT_EQ(s.Current_Position, 2);
    EXPECT_EQ(sensors[2], SensorRecord{});
    EXPECT_EQ(SensorList[1], SensorRecord{});  // only the table passed in
    // An item outside 1..9 takes nothing more: its value joins the next item number ("5 3" is
    // read as 53, "1 8" as 18), and the last number alone is item 4 with an empty value.
    answer(QStringLiteral("HA"), 'A', QStringLiteral("10,5 3,1 8,4"));
    EXPECT_EQ(ReadSensor(1, 0, sensors), 0);
    EXPECT_EQ(s.Shutter, 2);
    EXPECT_EQ(s.Indexer_Delay, 3);
    // The closing 4 is taken as item 4 with nothing behind it, and an empty value counts as 0
    // here. The delay therefore drops from 1.5 to 0, while Shutter and Indexer_Delay keep the
    // values of the first reply.
    EXPECT_EQ(s.Shutter_Delay, 0.0);
    answer(QStringLiteral("HA"), 'A', QStringLiteral("4,250"));
    EXPECT_EQ(ReadSensor(1, 4, sensors), 0);
    EXPECT_EQ(s.Shutter_Delay, 0.25);
    answer(QStringLiteral("HB"), 'A', QStringLiteral("1,-25 4,500"));
    EXPECT_EQ(ReadSource(2, 0, sources), 0);
    // The voltage scale arrives in tenths and may be negative, and the shutter delay arrives in
    // thousandths: -25 gives -2.5 and 500 gives 0.5.
    EXPECT_EQ(sources[2].Voltage_Scale, -2.5);
    EXPECT_EQ(sources[2].Shutter_Delay, 0.5);
    // A number too wide for 32 bits fails the read; the record keeps what it held.
    answer(QStringLiteral("HB"), 'A', QStringLiteral("1,50 4,100 2,99999999999"));
    EXPECT_EQ(ReadSource(2, 0, sources), CMD_TOO_WIDE);
    EXPECT_EQ(sources[2].Voltage_Scale, -2.5);
    EXPECT_EQ(sources[2].Num_Positions, 0);
    answer(QStringLiteral("HE"), 'A', QStringLiteral("1,1:2:0:0:0:0:0:0:0:0:0:0:0:0:0:0"));
    EXPECT_EQ(ReadSensorInputs(3, sensors), 0);
    EXPECT_EQ(str(sensors[3].UseInputs), "1:2:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
    answer(QStringLiteral("HF"), 'A', QStringLiteral("2"));
    // The old text "x" tells clearing from leaving alone: a good reply without the list behind a
    // comma empties the field.
    sources[1].UseRelays = QStringLiteral("x");
    EXPECT_EQ(ReadSourceRelays(1, sources), 0);
    EXPECT_EQ(str(sources[1].UseRelays), "");
    // A time-out leaves the record as it was.
    answer(QStringLiteral("HA"), 'B', QString());
    const SensorRecord before = s;
    EXPECT_EQ(ReadSensor(1, 0, sensors), 3);
    EXPECT_EQ(s, before);
}

// ---- inputs, relays, logic ----

TEST_F(CmdReplies, InputRelayAndStateReplies) {
    InputTable inputs{};
    RelayTable relays{};
    // The name takes up its full 16 characters with a blank behind it before the next pair starts.
    // The relay reply below carries its name unpadded, and both are stored padded to 16.
    answer(QStringLiteral("GA"), 'A', QStringLiteral("1,Door_Sw          2,1 3,5 4,2 5,1"));
    EXPECT_EQ(ReadInput(1, 0, inputs), 0);
    EXPECT_EQ(str(inputs[1].Name), str(pad16("Door_Sw")));
    EXPECT_EQ(inputs[1].Level, 1);
    EXPECT_EQ(inputs[1].Pin, 5);
    EXPECT_EQ(inputs[1].UsedBy, 2);
    EXPECT_EQ(inputs[1].NameMode, 1);
    answer(QStringLiteral("GA"), 'A', QStringLiteral("5,x 3,6"));  // NameMode is read strictly
    EXPECT_EQ(ReadInput(1, 0, inputs), 0);
    EXPECT_EQ(inputs[1].NameMode, 1);
    // The bad NameMode costs just itself: the pin that follows it in the same reply is still
    // stored.
    EXPECT_EQ(inputs[1].Pin, 6);
    answer(QStringLiteral("GB"), 'A', QStringLiteral("1,Valve 2,1 3,2 4,250 5,3 6,1 7,1"));
    EXPECT_EQ(ReadRelay(2, 0, relays), 0);
    EXPECT_EQ(str(relays[2].Name), str(pad16("Valve")));
    EXPECT_EQ(relays[2].Width, 0.25);
    EXPECT_EQ(relays[2].Pulses, 2);
    EXPECT_EQ(relays[2].NameMode, 1);
    // Both start at 7, a value the reply does not contain, so a state that was not written would
    // be noticed.
    int16_t in = 7, rel = 7;
    answer(QStringLiteral("GC"), 'A', QStringLiteral("1,1 2,0"));
    EXPECT_EQ(ReadIOState(5, in, rel), 0);
    // The reply's order is the reverse of the argument order: item 1 is the relay's state and item
    // 2 the input's, while the call takes the input first. Swapping them would compile without
    // complaint, as both have the same type.
    EXPECT_EQ(rel, 1);
    EXPECT_EQ(in, 0);
    answer(QStringLiteral("GC"), 'D', QStringLiteral("1,0 2,1"));
    // The failed reply carries the opposite states, 0 and 1, so storing it by mistake would flip
    // both values.
    EXPECT_EQ(ReadIOState(5, in, rel), 5);
    EXPECT_EQ(rel, 1);
    EXPECT_EQ(in, 0);
}

TEST_F(CmdReplies, LogicReplies) {
    LogicTable st{};
    // Slot 5 holds a leftover term, and the reply brings just three. Without clearing first, the
    // old 99 would stay on as a condition of the new statement.
    st[4].IfTerms[5] = 99;
    answer(QStringLiteral("I"), 'A', QStringLiteral("1,Heater_On        2,3:9:21 3,40 4,1 5,0 6,1"));
    EXPECT_EQ(ReadLogic(4, st), 0);
    EXPECT_EQ(str(st[4].Name), str(pad16("Heater_On")));
    EXPECT_EQ(st[4].IfTerms[1], 3);
    EXPECT_EQ(st[4].IfTerms[2], 9);
    EXPECT_EQ(st[4].IfTerms[3], 21);
    EXPECT_EQ(st[4].IfTerms[5], 0);  // every slot cleared first
    EXPECT_EQ(st[4].Then, 40);
    EXPECT_EQ(st[4].Defined, 1);
    answer(QStringLiteral("I"), 'A', QStringLiteral("1,<Empty>          2,0 3,0 4,1 5,0 6,0"));
    EXPECT_EQ(ReadLogic(4, st), 0);
    for (int k = 1; k <= NUM_IFTERMS; ++k) EXPECT_EQ(st[4].IfTerms[k], 0);
    // Defined follows item 6 of the reply, not the name or the terms, and drops from 1 to 0 here.
    EXPECT_EQ(st[4].Defined, 0);
    // Codes past the sixteenth have no slot.
    QString list;
    // This builds "101:102:" and so on up to 118, two codes more than there are slots, so the
    // sixteenth slot must end up with 116.
    for (int k = 1; k <= 18; ++k) list += (k > 1 ? QStringLiteral(":") : QString()) + QString::number(100 + k);
    answer(QStringLiteral("I"), 'A', QStringLiteral("1,Long             2,") + list + QStringLiteral(" 3,1 4,1 5,0 6,x"));
    EXPECT_EQ(ReadLogic(4, st), 0);
    EXPECT_EQ(st[4].IfTerms[16], 116);
    // The surplus terms do not upset the rest of the reply: item 3 behind the long list is still
    // found and stored.
    EXPECT_EQ(st[4].Then, 1);
    EXPECT_EQ(st[4].Defined, 0);  // "x" does not convert: kept
}

// A single-item reply without its "item," part: field 2 split at "," cycles back to field 1.
TEST_F(CmdReplies, SingleRepliesWithoutACommaUseTheirOnlyField) {
    // The request already names the parameter, so a bare value is enough: "300" is taken as the
    // value for parameter 7, not as an item number.
    answer(QStringLiteral("D"), 'A', QStringLiteral("300"));
    EXPECT_EQ(ReadLayer(12, 7), 0);
    EXPECT_EQ(LayerPool[12].Max_Power1, 300 * 0.1);
    answer(QStringLiteral("B"), 'A', QStringLiteral("50"));
    EXPECT_EQ(ReadSystem(1), 0);
    EXPECT_EQ(SystemParams.Period, 50 * 0.01);
    answer(QStringLiteral("A"), 'A', QStringLiteral("125"));
    EXPECT_EQ(ReadFilm(3, 301), 0);
    EXPECT_EQ(FilmList[3].Ramp1_Power, 125 * 0.1);
    // In the set reply a bare word is its own item number and value: "2" sets item 2 to 2.
    answer(QStringLiteral("B"), 'A', QStringLiteral("2"));
    EXPECT_EQ(ReadSystem(0), 0);
    EXPECT_EQ(SystemParams.SystemTooling, 2);
}

// Numbers too large for a Double (the leading-number rule gives infinity): a parameter read
// fails and its record keeps what it held; the readings keep their previous values.
TEST_F(CmdReplies, NumbersBeyondADoubleFailParameterReads) {
    SourceTable sources{};
    sources[1].Voltage_Scale = 5;
    sources[1].Shutter_Delay = 0.5;
    answer(QStringLiteral("HB"), 'A', QStringLiteral("2,3 1,1e400 4,-1e999"));
    EXPECT_EQ(ReadSource(1, 0, sources), CMD_TOO_WIDE);
    EXPECT_EQ(sources[1].Voltage_Scale, 5.0);
    EXPECT_EQ(sources[1].Shutter_Delay, 0.5);
    // The sound pair "2,3" stands ahead of the oversized numbers, yet it is not stored either,
    // which shows that the record is replaced whole or not at all.
    EXPECT_EQ(sources[1].Num_Positions, 0);
    RelayTable relays{};
    relays[1].Width = 0.25;
    answer(QStringLiteral("GB"), 'A', QStringLiteral("3,2 4,1e400"));
    EXPECT_EQ(ReadRelay(1, 0, relays), CMD_TOO_WIDE);
    EXPECT_EQ(relays[1].Width, 0.25);
    EXPECT_EQ(relays[1].Pulses, 0);
    answer(QStringLiteral("V"), 'A', QStringLiteral("3 12.5 7 2"));
    EXPECT_EQ(GetRunStatus(), 3);
    answer(QStringLiteral("V"), 'A', QStringLiteral("4 1e400 8 3"));
    EXPECT_EQ(GetRunStatus(), 4);
    // The run status is taken field by field: the oversized time keeps the 12.5 of the reply
    // before, while phase and process number move on to 4 and 8.
    EXPECT_EQ(RunTime(), 12.5);
    EXPECT_EQ(RunProcessNum(), 8);
    answer(QStringLiteral("K"), 'A', QStringLiteral("0 1e400 2 3 -1e400 5"));
    EXPECT_EQ(GetOutputReadings(), 0);
    // An oversized reading leaves its place at the earlier 0.0 and does not shift the fields
    // behind it: 2 still lands in OutDev[0] and 5 in OutRate[1].
    EXPECT_EQ(Readings.OutRate[0], 0.0);
    EXPECT_EQ(Readings.OutDev[0], 2.0);
    EXPECT_EQ(Readings.OutPower[0], 0.0);
    EXPECT_EQ(Readings.OutRate[1], 5.0);
    answer(QStringLiteral("K"), 'A', QStringLiteral("0 1.5 1e400 6"));
    EXPECT_EQ(GetSensorReadings(), 0);
    EXPECT_EQ(Readings.SensRate[0], 1.5);
    EXPECT_EQ(Readings.SensThick[0], 0.0);
    EXPECT_EQ(Readings.SensFreq[0], 6.0);
}

// ---- readings and run status ----

TEST_F(CmdReplies, RunStatusAndReadings) {
    answer(QStringLiteral("V"), 'A', QStringLiteral("3 125.5 7 2"));
    EXPECT_EQ(GetRunStatus(), 3);
    EXPECT_EQ(RunTime(), 125.5);
    EXPECT_EQ(RunProcessNum(), 7);
    EXPECT_EQ(RunLayerNum(), 2);
    answer(QStringLiteral("V"), 'A', QStringLiteral("13 9.5"));
    EXPECT_EQ(GetRunStatus(), 13);
    EXPECT_EQ(RunTime(), 9.5);
    // A short reply is good as long as the phase is there. The process and layer numbers it leaves
    // out keep their values from the reply before.
    EXPECT_EQ(RunProcessNum(), 7);
    EXPECT_EQ(RunLayerNum(), 2);
    answer(QStringLiteral("V"), 'A', QString());
    EXPECT_EQ(GetRunStatus(), -1);  // a good frame without the phase is a failed read
    answer(QStringLiteral("V"), 'A', QStringLiteral("0 1 99999 4"));
    EXPECT_EQ(GetRunStatus(), 0);
    EXPECT_EQ(RunProcessNum(), 7);  // does not fit 16 bits: kept
    // The process number that does not fit is passed over alone; the layer number behind it is
    // still taken.
    EXPECT_EQ(RunLayerNum(), 4);
    answer(QStringLiteral("V"), 'B', QString());
    // A failed exchange gives -1 here and not the exchange's own status, since the return value
    // otherwise carries the phase.
    EXPECT_EQ(GetRunStatus(), -1);
    EXPECT_EQ(RunLayerNum(), 4);

    // Field 1 is skipped, then four numbers belong to one output: rate, deviation, thickness,
    // power. With 1 to 16 sent, output index n gets 4n + 1 to 4n + 4, so index 3 ends with power
    // 16 and index 4 is not reached.
    QStringList k1{QStringLiteral("9")};
    for (int i = 1; i <= 16; ++i) k1 << QString::number(i);
    answer(QStringLiteral("K"), 'A', k1.join(QLatin1Char(' ')));
    EXPECT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(Readings.OutRate[0], 1.0);
    EXPECT_EQ(Readings.OutDev[0], 2.0);
    EXPECT_EQ(Readings.OutThick[0], 3.0);
    EXPECT_EQ(Readings.OutPower[0], 4.0);
    EXPECT_EQ(Readings.OutPower[3], 16.0);
    EXPECT_EQ(Readings.OutPower[4], 0.0);
    // Eight numbers reach just the first two outputs, and the negative values tell them from what
    // the longer reply left in the others.
    answer(QStringLiteral("K"), 'A', QStringLiteral("0 -1 -2 -3 -4 -5 -6 -7 -8"));
    EXPECT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(Readings.OutRate[1], -5.0);
    EXPECT_EQ(Readings.OutPower[1], -8.0);
    EXPECT_EQ(Readings.OutRate[2], 9.0);  // outputs 3 and 4 unchanged
    EXPECT_EQ(Readings.OutPower[3], 16.0);
    answer(QStringLiteral("K"), 'B', QString());
    EXPECT_EQ(GetOutputReadings(), 3);
    EXPECT_EQ(Readings.OutRate[0], -1.0);

    QStringList k2{QStringLiteral("55")};  // field 1 is not used
    // Sensors take three numbers each: rate, thickness, frequency. The twelfth number, 12 * 1.5 =
    // 18, is therefore the frequency of sensor index 3.
    for (int i = 1; i <= 12; ++i) k2 << QString::number(i * 1.5);
    answer(QStringLiteral("K"), 'A', k2.join(QLatin1Char(' ')));
    EXPECT_EQ(GetSensorReadings(), 0);
    EXPECT_EQ(Readings.SensRate[0], 1.5);
    EXPECT_EQ(Readings.SensThick[0], 3.0);
    EXPECT_EQ(Readings.SensFreq[0], 4.5);
    EXPECT_EQ(Readings.SensFreq[3], 18.0);
    // The sensor read shares the Readings block with the output read and must stay out of the
    // output fields.
    EXPECT_EQ(Readings.OutPower[4], 0.0);
}

// The run status read asks whether the phase field starts with a number, reading the field as if
// its blanks, tabs, carriage returns and line feeds were taken out: a sign, then a point, then a
// digit. The named cases, then every text of up to four characters over the characters that
// matter, against that rule spelt out the long way (blanks removed first).
bool leadingNumberTheLongWay(const QString& t) {
    // Just these four characters are taken out. A vertical tab or a no-break space stays in the
    // text and so blocks the number behind it.
    QString s;
    for (QChar c : t)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') s += c;
    // Sign and point may each occur once at most and in this order, so "+-5" and "..5" stop at
    // their second character. Checking the index against the size first keeps empty texts and
    // texts such as "-" from being read past their end.
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    if (i < s.size() && s[i] == u'.') ++i;
    // The digits are compared as a plain range from 0 to 9, because QChar's own digit test also
    // accepts digits of other scripts.
    return i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

TEST(CmdLeadingNumber, SignPointDigitWithBlanksAnywhere) {
    // With its blanks removed, "\t-\r\n.\n7" is "-.7" and counts as a number; "5abc" counts too,
    // since nothing behind the first digit matters.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("13"), true},        {QStringLiteral(" 13"), true},     {QStringLiteral("-5"), true},
        {QStringLiteral("- 5"), true},       {QStringLiteral("+.5"), true},     {QStringLiteral(".5"), true},
        {QStringLiteral("\t-\r\n.\n7"), true}, {QStringLiteral("5abc"), true},  {QStringLiteral(""), false},
        {QStringLiteral("   "), false},      {QStringLiteral("-"), false},      {QStringLiteral("-."), false},
        {QStringLiteral("..5"), false},      {QStringLiteral("+-5"), false},    {QStringLiteral("a5"), false},
        {QStringLiteral("\v5"), false},      {QString(QChar(0xA0)) + QStringLiteral("5"), false},
        {QString(QChar(0x0663)), false},     // an Arabic-Indic three is no digit of the rule
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(cmd::HasLeadingNumber(text), expected) << text.toStdString();

    // Eleven characters: the four that are skipped, both signs, the point, the lowest and highest
    // digit, and a letter and a vertical tab as characters that fit no part of the rule.
    const QString alphabet = QStringLiteral(" \t\r\n+-.09a\v");
    std::vector<QString> texts{QString()};
    for (int len = 1; len <= 4; ++len) {
        std::vector<QString> longer;
        // Just the texts of the previous length are extended; extending the shorter ones again
        // would produce duplicates. With the empty text this makes 1 + 11 + 121 + 1331 + 14641 =
        // 16105 texts.
        for (const QString& t : texts)
            if (t.size() == len - 1)
                for (QChar c : alphabet) longer.push_back(t + c);
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    // Differences are counted and checked once at the end, so a broken rule gives one failure with
    // a total instead of thousands of messages.
    int wrong = 0;
    for (const QString& t : texts)
        if (cmd::HasLeadingNumber(t) != leadingNumberTheLongWay(t)) ++wrong;
    EXPECT_EQ(wrong, 0) << "of " << texts.size() << " texts";
}

}  // namespace
