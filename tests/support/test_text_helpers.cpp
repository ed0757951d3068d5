/*
 * Checks the helpers for delimited text, times, waiting, critical errors and combo boxes against
 * fixed inputs with exact results. Message boxes are read from the boxes list of a ScriptedDialogs
 * object, so a test can require that none was raised or look at the text, icon and title of one
 * that was. Tests that change state outliving them, the edit source and the critical exit hook,
 * put the old value back before they end.
 */
#include "SupportTestEnv.h"

#include "platform/AppInfo.h"
#include "platform/ScriptedDialogs.h"
#include "support/TextHelpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
TEST(TextHelpers, CountAndGetDelimitedWord) {
    ScriptedDialogs dialogs;
    // Empty text still counts as one field, and each delimiter adds another: "a  b" holds two
    // spaces, so its fields are "a", "" and "b".
    EXPECT_EQ(CountDelimitedWords("", " "), 1);
    EXPECT_EQ(CountDelimitedWords("a  b", " "), 3);
    EXPECT_EQ(CountDelimitedWords("5,123", ","), 2);
    EXPECT_EQ(CountDelimitedWords("a,", ","), 2);

    struct Case {
        const char* text;
        int32_t n;
        const char* delim;
        const char* expected;
    };
    // A number past the last field wraps round: field 4 of "a b c" is (4 - 1) mod 3 + 1 = 1, so
    // "a". Zero and negative numbers give the first field. Text that opens with the delimiter is
    // special: field 1 of " a b" is the whole text, not "", and so is field 4, which wraps to it.
    const Case cases[] = {
        {"a b c", 1, " ", "a"},   {"a b c", 2, " ", "b"},   {"a b c", 3, " ", "c"},
        {"a b c", 4, " ", "a"},   {"a b c", 5, " ", "b"},   {"a b c", 0, " ", "a"},
        {"a b c", -7, " ", "a"},  {"5,123", 2, ",", "123"}, {"5", 2, ",", "5"},
        {"5", 1000000, ",", "5"}, {"", 1, ",", ""},         {"", 3, ",", ""},
        {"a,,b", 2, ",", ""},     {"a,,b", 3, ",", "b"},    {"a,b,", 3, ",", ""},
        {"a,b,", 4, ",", "a"},    {" a b", 1, " ", " a b"}, {" a b", 2, " ", "a"},
        {" a b", 4, " ", " a b"}, {"A,b", 1, "a", "A,b"},   // case matters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDelimitedWord(c.text, c.n, c.delim), QString(c.expected))
            << '"' << c.text << "\" " << c.n << " \"" << c.delim << '"';
    }
    // A large field number cycles exactly like a small one: ((n - 1) mod 3) + 1.
    EXPECT_EQ(GetDelimitedWord("x y z", 2000000001, " "), "z");
    // 1999999999 mod 3 is 1, which makes this field 2; the number above leaves 2 and lands on
    // field 3.
    EXPECT_EQ(GetDelimitedWord("x y z", 2000000000, " "), "y");
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// The one-pass split gives every field exactly as the field-by-field walk does.
TEST(TextHelpers, DelimitedWordsAgreeWithGetDelimitedWord) {
    ScriptedDialogs dialogs;
    const char* texts[] = {"", " ", "  ", "a", "a b c", "a  b", " a b", "a b ", "1,5 2,6 3,7", ",x", "x,", ",,",
                           "a,,b", "a,b,", "A,b", "ab", "1,2,3 4"};
    for (const char* t : texts)
        for (const char* d : {" ", ",", "a", "ab"}) {
            const QString text = QString::fromLatin1(t), delim = QString::fromLatin1(d);
            const QStringList words = DelimitedWords(text, delim);
            // The counts must agree before the fields are compared: GetDelimitedWord wraps past
            // the last field, so a list that is too long could still match it.
            ASSERT_EQ(words.size(), CountDelimitedWords(text, delim)) << '"' << t << "\" \"" << d << '"';
            for (int j = 1; j <= words.size(); ++j)
                EXPECT_EQ(words.at(j - 1), GetDelimitedWord(text, j, delim)) << '"' << t << "\" " << j << " \"" << d << '"';
        }
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// Only the space character is a blank: a no-break space, a tab and other white space at the ends
// of a name are part of it.
TEST(TextHelpers, TrimBlanksTakesSpacesOnly) {
    const QChar nb(0xA0);
    EXPECT_EQ(TrimBlanks(QStringLiteral("  Gold  ")), QStringLiteral("Gold"));
    // The inner spaces stay because a no-break space stands outside them; trimming stops at the
    // first character that is not a space.
    EXPECT_EQ(TrimBlanks(QString(nb) + QStringLiteral("Gold ") + nb + QStringLiteral("  ")),
              QString(nb) + QStringLiteral("Gold ") + nb);
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \tGold\t ")), QStringLiteral("\tGold\t"));
    // QString compares null and empty as equal, so this does not settle which of the two comes
    // back.
    EXPECT_EQ(TrimBlanks(QStringLiteral("    ")), QString());
    EXPECT_EQ(TrimBlanks(QString()), QString());
}

TEST(TextHelpers, GetFirstWordReplaceAndStrip) {
    QString rest = "unchanged";
    // Blanks go from both ends of the text and from the front of the rest, but the one before the
    // delimiter stays: "ab " and "cd".
    EXPECT_EQ(GetFirstWord("  ab , cd  ", rest, ","), "ab ");
    EXPECT_EQ(rest, "cd");
    // Without a delimiter the whole trimmed text is the word and the rest becomes empty, which is
    // what ends the loop below.
    EXPECT_EQ(GetFirstWord("  word  ", rest, ","), "word");
    EXPECT_EQ(rest, "");

    // One variable as text and rest consumes a list field by field.
    QString list = "1, 2 ,3";
    QStringList fields;
    while (!list.isEmpty()) fields << GetFirstWord(list, list, ",");
    EXPECT_EQ(fields, QStringList({"1", "2 ", "3"}));

    EXPECT_EQ(ReplaceChars("Input 1 Name", " ", "_"), "Input_1_Name");
    EXPECT_EQ(ReplaceChars("a.b", ".", "<>"), "a<>b");
    EXPECT_EQ(ReplaceChars("a.b", ".", ""), "ab");
    EXPECT_EQ(ReplaceChars("a..b", "..", "x"), "a..b");   // more than one character never matches
    EXPECT_EQ(StripChars("6.4.3", "."), "643");
    EXPECT_EQ(StripChars("a,b", ""), "a,b");
    EXPECT_EQ(StripChars("", "."), "");
}

TEST(TextHelpers, EditSourceAndSecondsToHMS) {
    // Expects the starting value 0, so a test that runs earlier in the same process must not leave
    // another value behind.
    EXPECT_EQ(EditSource(), 0);
    SetEditSource(1);
    EXPECT_EQ(EditSource(), 1);
    SetEditSource(0);

    // Hours are neither padded nor wrapped at 24, so 360000 gives 100. The result for -1 reads as
    // -1 hour plus 3599 seconds, which is 59:59.
    const std::pair<int32_t, const char*> cases[] = {
        {3725, "1:02:05"}, {0, "0:00:00"}, {360000, "100:00:00"}, {59, "0:00:59"}, {600, "0:10:00"},
        {86399, "23:59:59"}, {-1, "-1:59:59"},
    };
    for (const auto& [s, expected] : cases) EXPECT_EQ(SecondsToHMS(s), QString(expected)) << s;
}

TEST(TextHelpers, ParseTimeSeconds) {
    ScriptedDialogs dialogs;
    const QString message = "Valid Time values are hh:mm:ss from 00:00:00 to 1:39:59, or 0 to 5999 seconds.";
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Two parts are hours and minutes, so "1:30" is 5400. Halves round to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4. Text without a leading number counts as 0, and "12abc" keeps its
    // 12.
    const Case ok[] = {{"1:39:59", 5999}, {"0:00:00", 0}, {"00:00:00", 0}, {"1:30", 5400}, {"90", 90},
                       {"", 0},           {"abc", 0},     {"5999", 5999},  {"2.5", 2},    {"3.5", 4},
                       {"12:05 AM", 300}, {" 0:01:40 ", 100}, {"12abc", 12}};
    for (const Case& c : ok) EXPECT_EQ(ParseTimeSeconds(c.text), c.expected) << c.text;
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // "1:40:00" and "6000" are one second past the top. "99999999999" does not fit an int32_t, yet
    // it must end in the same message as the others.
    const char* refused[] = {"1:40:00", "6000", "-1", "25:00", "1:60", "1:2:3:4", "a:b", "13:00 PM",
                             "1e10", "99999999999", "-5999.6"};
    for (const char* text : refused) {
        // Cleared for each text, so that a size of 1 below means exactly one box for this text.
        dialogs.boxes.clear();
        EXPECT_EQ(ParseTimeSeconds(text), -1) << text;
        ASSERT_EQ(dialogs.boxes.size(), 1) << text;
        EXPECT_EQ(dialogs.boxes.first().text, message);
        EXPECT_EQ(dialogs.boxes.first().buttons, vbOKOnly);
        EXPECT_EQ(dialogs.boxes.first().icon, 0);
        EXPECT_EQ(dialogs.boxes.first().title, kAppTitle);
    }
}

TEST(TextHelpers, WaitLetsTimersRun) {
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    // The timeout is delivered by the event loop, so the count stays 0 if Wait blocks the thread
    // without processing events.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    Wait(1);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(clock.elapsed(), 990);   // it waits at least the time asked for
    // Zero and negative times must simply return; nothing is compared here.
    Wait(0);
    Wait(-3);
}

TEST(TextHelpers, CriticalErrorShowsTheBoxThenEnds) {
    ScriptedDialogs dialogs;
    struct Ended {
        QString text;
    };
    // The hook throws to get control back out of CriticalError without ending the test process. It
    // receives the bare message, while the box adds the prefix and the closing line.
    CriticalExitHook old = SetCriticalExitHook([](const QString& text) { throw Ended{text}; });
    try {
        CriticalError("Database x is version 9");
        ADD_FAILURE() << "CriticalError returned";
    } catch (const Ended& e) {
        EXPECT_EQ(e.text, "Database x is version 9");
    }
    // The old hook goes back before the ASSERT below, which leaves the test at once when it fails.
    SetCriticalExitHook(std::move(old));
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().text, "Critical Error: Database x is version 9\r\nApplication must close!");
    EXPECT_EQ(dialogs.boxes.first().icon, vbCritical);
}

TEST(TextHelpers, ComboBoxQueries) {
    ScriptedDialogs dialogs;
    QComboBox combo;
    // "Ethernet" stands before "ether" so the two modes differ: a whole match skips index 2 and
    // finds 3, a prefix match stops at 2. Both ignore case.
    combo.addItems({"19200", "38400", "Ethernet", "ether"});
    EXPECT_EQ(FindStringComboBox(&combo, "38400", true), 1);
    EXPECT_EQ(FindStringComboBox(&combo, "ETHER", true), 3);
    EXPECT_EQ(FindStringComboBox(&combo, "eTh", false), 2);
    EXPECT_EQ(FindStringComboBox(&combo, "384", true), -1);
    EXPECT_EQ(FindStringComboBox(&combo, "9600", false), -1);

    combo.show();
    EXPECT_FALSE(IsComboBoxDropped(&combo));
    combo.showPopup();
    EXPECT_TRUE(IsComboBoxDropped(&combo));
    combo.hidePopup();
    EXPECT_FALSE(IsComboBoxDropped(&combo));
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // A missing combo box: the utility box titled with the helper's name and its neutral result.
    EXPECT_EQ(FindStringComboBox(nullptr, "x", true), 0);
    EXPECT_FALSE(IsComboBoxDropped(nullptr));
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes.at(0).title, "FindStringComboBox");
    EXPECT_EQ(dialogs.boxes.at(0).text, "Error: 91. Object variable or With block variable not set");
    EXPECT_EQ(dialogs.boxes.at(0).icon, 0);
    EXPECT_EQ(dialogs.boxes.at(1).title, "IsComboBoxDropped");
}
}  // namespace
