// The frame codec: the worked frames byte for byte, the limits of the length byte, the checksum
// switch and the range of the check characters.
#include "link/CommFrame.h"
#include "link/CommReceiver.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
// fromHex skips characters that are not hex digits instead of failing. Adjacent literals are
// joined before decoding, so "212541347" "73D" yields the bytes 21 25 41 34 77 3D.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The 14-bit checksum as the two check characters carry it.
int crc14(const QByteArray& frame) {
    // Each check character carries seven bits offset by 34, the low half first. For "@" they are
    // 4F and 37: 79 - 34 = 0x2D and 55 - 34 = 0x15, and 0x2D | (0x15 << 7) gives 0x0AAD. The frame
    // must hold at least two bytes.
    const int c1 = static_cast<uint8_t>(frame.at(frame.size() - 2)) - 34;
    const int c2 = static_cast<uint8_t>(frame.at(frame.size() - 1)) - 34;
    return c1 | (c2 << 7);
}

struct WorkedFrame {
    const char* name;
    QByteArray frame;
    QByteArray expected;
    int checksum;   // -1: none
};
}  // namespace

TEST(Frame, WorkedExamplesByteForByte) {
    // The length byte of a command is 34 plus the number of text bytes: "K1" gives 36, 0x24. In
    // the reply rows it is one higher for the same number of bytes between it and the check
    // characters, so 'A' with "4" gives 0x25.
    const WorkedFrame cases[] = {
        {"@", Comm_BuildFrame(QStringLiteral("@")), hex("2123404F37"), 0x0AAD},
        {"@ without checksum", Comm_BuildFrame(QStringLiteral("@"), false), hex("2123400000"), -1},
        {"J", Comm_BuildFrame(QStringLiteral("J")), hex("21234A4F38"), 0x0B2D},
        {"K1", Comm_BuildFrame(QStringLiteral("K1")), hex("21244B315D31"), 0x07BB},
        {"abc", Comm_BuildFrame(QStringLiteral("abc")), hex("2125616263A044"), 0x117E},
        {"XSTART", Comm_BuildFrame(QStringLiteral("XSTART")), hex("2128585354415254" "7F2E"), 0x065D},
        {"empty", Comm_BuildFrame(QString()), hex("2122A147"), 0x12FF},
        {"reply A 4", Comm_BuildReplyFrame('A', "4"), hex("212541347" "73D"), 0x0DD5},
        {"reply A no data", Comm_BuildReplyFrame('A', QByteArray()), hex("2124413597"), 0x3A93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame.toHex(' '), c.expected.toHex(' '));
        // With the checksum off both check characters are zero, which crc14 would turn into a
        // negative number, so that row is compared by its bytes alone.
        if (c.checksum >= 0) {
            EXPECT_EQ(crc14(c.frame), c.checksum);
            EXPECT_TRUE(Comm_FrameCheckOk(c.frame));
        }
    }
}

TEST(Frame, CheckSumOffChangesOnlyTheCheckCharacters) {
    const QByteArray with = Comm_BuildFrame(QStringLiteral("D12? 1 2 3"));
    const QByteArray without = Comm_BuildFrame(QStringLiteral("D12? 1 2 3"), false);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_EQ(with.left(with.size() - 2), without.left(without.size() - 2));
    EXPECT_EQ(without.right(2), QByteArray(2, '\0'));
}

TEST(Frame, LengthLimits) {
    const QString longest(kMaxCommandText, QLatin1Char('x'));
    const QByteArray f = Comm_BuildFrame(longest);
    // One start byte, one length byte, 221 characters and two check characters. The length byte is
    // then 34 + 221 = 255, the most a byte can hold, so one more character has to be refused.
    EXPECT_EQ(f.size(), 225);
    EXPECT_EQ(static_cast<uint8_t>(f.at(1)), 255);
    EXPECT_TRUE(Comm_FrameCheckOk(f));   // the checksum covers 222 bytes
    EXPECT_EQ(Comm_CheckCommandText(longest), FrameProblem::None);
    EXPECT_EQ(Comm_CheckCommandText(longest + QLatin1Char('x')), FrameProblem::TooLong);
}

TEST(Frame, CharactersTheFrameCannotCarry) {
    // '!' is 0x21, the byte that starts every frame in the table above, so it cannot appear within
    // the text.
    EXPECT_EQ(Comm_CheckCommandText(QStringLiteral("C1 1,a!b")), FrameProblem::BadCharacter);
    EXPECT_EQ(Comm_CheckCommandText(QString(QChar(0)) + QStringLiteral("J")), FrameProblem::BadCharacter);
    EXPECT_EQ(Comm_CheckCommandText(QStringLiteral("A1 5 \u20AC")), FrameProblem::BadCharacter);   // no Latin-1 byte
    EXPECT_EQ(Comm_CheckCommandText(QStringLiteral("A1 5 \u00E9")), FrameProblem::None);          // Latin-1 e acute
    EXPECT_EQ(Comm_BuildFrame(QStringLiteral("\u00E9")).at(2), '\xE9');
}

TEST(Frame, CheckCharactersStayInRangeAndSurviveTheTrip) {
    // The fixed seed repeats the same 2000 texts on each run, so a failure can be reproduced.
    QRandomGenerator rng(740);
    for (int n = 0; n < 2000; ++n) {
        QString text;
        // The upper bound of bounded is exclusive: the + 1 lets the longest text occur, and a
        // length of 0 tests the empty command.
        const int len = static_cast<int>(rng.bounded(0, kMaxCommandText + 1));
        for (int i = 0; i < len; ++i) {
            char c;
            // Draws from 1 to 255 and draws again on '!', leaving just the characters a command
            // text may carry.
            do c = static_cast<char>(rng.bounded(1, 256)); while (c == '!');
            text.append(QChar::fromLatin1(c));
        }
        const QByteArray f = Comm_BuildFrame(text);
        // The casts keep values above 127 positive where char is signed. Seven bits plus 34 span
        // 34 to 161, so a check character can never equal '!', which is 33.
        const auto c1 = static_cast<uint8_t>(f.at(f.size() - 2)), c2 = static_cast<uint8_t>(f.at(f.size() - 1));
        ASSERT_GE(c1, 34);
        ASSERT_LE(c1, 161);
        ASSERT_GE(c2, 34);
        ASSERT_LE(c2, 161);
        const auto parsed = Comm_ParseCommandFrame(f);
        // Must hold before parsed is dereferenced below.
        ASSERT_TRUE(parsed.has_value());
        ASSERT_EQ(parsed->text, text);
        ASSERT_TRUE(parsed->checksumOk);
    }
}

TEST(Frame, EitherWrongCheckCharacterSpoilsTheFrame) {
    QByteArray f = Comm_BuildReplyFrame('A', "4");
    QByteArray first = f, second = f;
    // Writing through operator[] detaches the copy, so f and the other copy keep their bytes. 0x77
    // becomes 0x78 here and 0x3D becomes 0x3E below, both still within the valid range, so only
    // the checksum comparison can reject them.
    first[first.size() - 2] = static_cast<char>(first.at(first.size() - 2) + 1);
    second[second.size() - 1] = static_cast<char>(second.at(second.size() - 1) + 1);
    EXPECT_FALSE(Comm_FrameCheckOk(first));
    EXPECT_FALSE(Comm_FrameCheckOk(second));
}

TEST(Frame, BitHelpers) {
    // The 16-bit pattern is read as unsigned: -1 is 0xFFFF, hence 65535.
    EXPECT_EQ(IntToLong(-1), 65535);
    EXPECT_EQ(IntToLong(-32768), 32768);
    EXPECT_EQ(IntToLong(1234), 1234);
    EXPECT_EQ(LoByte(0x1234), 0x34);
    EXPECT_EQ(Shri(-32768, 1), 0x4000);   // unsigned shift: no sign bits come in
    EXPECT_EQ(Shri(0x3FFF, 7), 0x7F);
    EXPECT_EQ(Shri(-1, 15), 1);
    EXPECT_EQ(Shri(-1, 16), 0);
    // A plain C++ shift by the operand's width or more is undefined, so the helper itself has to
    // give 0 for large counts.
    EXPECT_EQ(Shri(-1, 200), 0);
}

// Frames and reply texts are made in buffers taken again for the next one: what a caller still
// holds (a transport's record of frames written, a reply kept) stays as it was, whatever comes
// after it, and a buffer given up is filled anew to the next one's length.
TEST(Frame, AFrameOrReplyTextStillHeldIsNotWrittenOver) {
    const QByteArray longFrame = Comm_BuildFrame(QStringLiteral("D12? 1 2 3 4 5 6 7 8"));
    const QByteArray kept = longFrame;
    const QByteArray shortFrame = Comm_BuildFrame(QStringLiteral("J"));
    EXPECT_EQ(longFrame, kept);
    // Compares with a literal, so the result does not rest on kept, which shares its bytes with
    // longFrame through Qt's implicit sharing.
    EXPECT_EQ(Comm_ParseCommandFrame(longFrame)->text, QStringLiteral("D12? 1 2 3 4 5 6 7 8"));
    EXPECT_EQ(Comm_ParseCommandFrame(shortFrame)->text, QStringLiteral("J"));
    EXPECT_EQ(shortFrame.size(), 5);
    {
        // Let go, the buffer serves the next frame: a shorter text after a longer one.
        const QByteArray once = Comm_BuildFrame(QStringLiteral("XSTART"));
        EXPECT_EQ(Comm_ParseCommandFrame(once)->text, QStringLiteral("XSTART"));
    }
    const QByteArray after = Comm_BuildFrame(QStringLiteral("@"));
    // The ten bytes of the XSTART frame were released at the end of the block; this one must be
    // five long with nothing left over from it.
    EXPECT_EQ(after.size(), 5);
    EXPECT_TRUE(Comm_ParseCommandFrame(after)->checksumOk);
    EXPECT_EQ(Comm_ParseCommandFrame(after)->text, QStringLiteral("@"));

    FrameReceiver rx;
    // Feeds a whole frame in one call to the same receiver, which is not reset between replies.
    // The outcome starts as Pending, so a frame that does not complete cannot pass for Good.
    const auto take = [&rx](const QByteArray& frame) {
        FrameReceiver::Outcome outcome = FrameReceiver::Outcome::Pending;
        rx.take(frame.constData(), frame.constData() + frame.size(), outcome);
        return outcome;
    };
    ASSERT_EQ(take(Comm_BuildReplyFrame('A', "KDX-740 Ver 1.23")), FrameReceiver::Outcome::Good);
    // The text excludes the status character 'A'. This copy is held while the receiver goes on to
    // later replies.
    const QString first = rx.data();
    ASSERT_EQ(take(Comm_BuildReplyFrame('A', "4")), FrameReceiver::Outcome::Good);
    const QString second = rx.data();
    EXPECT_EQ(first, QStringLiteral("KDX-740 Ver 1.23"));
    EXPECT_EQ(second, QStringLiteral("4"));
    {
        ASSERT_EQ(take(Comm_BuildReplyFrame('A', "7,300 8,\xe9")), FrameReceiver::Outcome::Good);
        EXPECT_EQ(rx.data(), QString::fromLatin1("7,300 8,\xe9"));
    }
    // A reply without data must leave an empty text, not the one from the reply before.
    ASSERT_EQ(take(Comm_BuildReplyFrame('A', "")), FrameReceiver::Outcome::Good);
    EXPECT_TRUE(rx.data().isEmpty());
    EXPECT_EQ(first, QStringLiteral("KDX-740 Ver 1.23"));
    EXPECT_EQ(second, QStringLiteral("4"));
}
