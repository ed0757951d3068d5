// The reply receiver, byte by byte and without an event loop: every status letter, damaged
// frames, resynchronisation, zero bytes, skipped length bytes, bytes after a frame, runs of bytes;
// and what an exchange makes of its frames: the rules for the identification text and the on-line
// state.
#include "ReplyBytes.h"
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"

#include <QList>

#include <gtest/gtest.h>

namespace {
QByteArray reply(char status, const QByteArray& data) { return Comm_BuildReplyFrame(status, data); }

QByteArray withByte(QByteArray frame, qsizetype index, char value) {
    frame[index] = value;
    return frame;
}

struct RxCase {
    const char* name;
    QString command;        // the command the reply answers
    QByteArray bytes;
    int status;             // the status the frames give (9: no frame ended)
    QString reply;          // what the exchange returns
    bool online;
};

// What the receiver made of the bytes, as an exchange that takes every frame reads it: the last
// frame that ended decides the status (a good frame by its letter, a damaged one 7); any good
// frame puts the link on line.
struct Seen {
    int status = COMM_BUSY;
    QString reply;
    bool online = false;
    int frames = 0;
};

Seen feed(FrameReceiver& rx, const QByteArray& bytes) {
    Seen seen;
    for (const char c : bytes) {
        switch (rx.take(static_cast<uint8_t>(c))) {
        case FrameReceiver::Outcome::Pending: continue;
        case FrameReceiver::Outcome::Damaged: seen.status = COMM_RX_CRC_ERROR; break;
        case FrameReceiver::Outcome::Good:
            seen.status = Comm_StatusOfLetter(rx.letter());
            seen.reply = rx.data().trimmed();
            seen.online = true;
            break;
        }
        ++seen.frames;
    }
    if (seen.status != COMM_OK && seen.status != COMM_BAD_DATA) seen.reply.clear();
    return seen;
}

// One exchange over an in-process line whose far end answers every frame with `bytes`.
QString exchange(const QString& command, const QByteArray& bytes) {
    InProcessTransport line;
    line.setPeer([&line, bytes](const QByteArray&) { line.deliver(bytes); });
    Comm_UseTransport(&line);
    const QString got = Comm_SendCommand(command);
    Comm_UseTransport(nullptr);
    return got;
}
}  // namespace

TEST(Receiver, TableOfReplies) {
    const QByteArray good4 = reply('A', "4");
    const QByteArray wrongFirst = withByte(good4, good4.size() - 2, static_cast<char>(good4.at(good4.size() - 2) ^ 1));
    const QByteArray wrongSecond = withByte(good4, good4.size() - 1, static_cast<char>(good4.at(good4.size() - 1) ^ 1));
    const QByteArray good = reply('A', "12 34");
    const RxCase cases[] = {
        {"worked reply: A, data 4", "J", QByteArray::fromHex("212541347" "73D"), 0, "4", true},
        {"worked reply: A, no data", "XSTOP", QByteArray::fromHex("2124413597"), 0, "", true},
        {"A with data", "J", good4, 0, "4", true},
        {"A without data gives the empty reply", "XSTART", reply('A', {}), 0, "", true},
        {"B not ready", "V", reply('B', "x"), 3, "", true},
        {"C bad command", "V", reply('C', {}), 4, "", true},
        {"D bad data keeps its data", "I3 1,x", reply('D', "2"), 5, "2", true},
        {"E bad mode", "V", reply('E', {}), 6, "", true},
        {"F transmit CRC error", "V", reply('F', {}), 11, "", true},
        {"G message too long", "V", reply('G', {}), 12, "", true},
        {"letter outside A to G is bad data", "V", reply('Z', "7 8"), 5, "7 8", true},
        {"lower-case letter is bad data", "V", reply('a', "1"), 5, "1", true},
        {"blanks around the data go, inner ones stay", "V", reply('A', "  3 125.5 7 2  "), 0, "3 125.5 7 2", true},
        {"wrong first check character", "J", wrongFirst, 7, "", false},
        {"wrong second check character", "J", wrongSecond, 7, "", false},
        {"garbage before the frame", "V", QByteArray("xx\x7f#") + good, 0, "12 34", true},
        {"a second ! restarts the frame", "V", QByteArray("!%A1") + good, 0, "12 34", true},
        {"! inside the data restarts the frame", "V", good.left(4) + good, 0, "12 34", true},
        {"zero bytes are skipped", "V", SprinkleZeros(good), 0, "12 34", true},
        {"length byte 1 is skipped", "V", QByteArray("!\x01") + good.mid(1), 0, "12 34", true},
        {"length byte 2 is skipped", "V", QByteArray("!\x02\x01") + good.mid(1), 0, "12 34", true},
        {"bytes after a frame do not spoil it", "V", good + QByteArray("Zq\x7f"), 0, "12 34", true},
        {"two frames back to back: the last decides", "V", reply('B', {}) + good, 0, "12 34", true},
        {"too short a length byte is a damaged frame", "V", QByteArray("!\x10" "abc"), 7, "", false},
        {"a good frame after a damaged one", "V", QByteArray("!\x10") + good, 0, "12 34", true},
        {"no start character: nothing decided", "V", QByteArray("A12 34xy"), 9, "", false},
        {"incomplete frame: nothing decided", "V", good.left(good.size() - 1), 9, "", false},
        {"a bad frame, then a good one", "J", wrongFirst + good4, 0, "4", true},
    };
    for (const RxCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReceiver rx;
        const Seen seen = feed(rx, c.bytes);
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.reply, c.reply);
        EXPECT_EQ(seen.online, c.online);
    }
}

TEST(Receiver, ReplyDataNeverIncludesFrameBytes) {
    // A good reply without data gives the empty reply, not its own frame text, and a skipped
    // length byte does not shift the data.
    FrameReceiver rx;
    EXPECT_EQ(feed(rx, reply('A', {})).frames, 1);
    EXPECT_EQ(rx.data(), QString());
    feed(rx, QByteArray("!\x01\x02") + reply('A', "5 6").mid(1));
    EXPECT_EQ(rx.data(), QStringLiteral("5 6"));
}

TEST(Receiver, FrameStatePersistsAcrossCalls) {
    // A reply split over several feeds (one byte per pass of the wait) is still one frame.
    FrameReceiver rx;
    const QByteArray f = reply('A', "KDX");
    for (qsizetype i = 0; i + 1 < f.size(); ++i)
        EXPECT_EQ(rx.take(static_cast<uint8_t>(f.at(i))), FrameReceiver::Outcome::Pending) << "decided early at byte " << i;
    EXPECT_EQ(rx.take(static_cast<uint8_t>(f.back())), FrameReceiver::Outcome::Good);
    EXPECT_EQ(rx.letter(), 'A');
    EXPECT_EQ(rx.data(), QStringLiteral("KDX"));
}

TEST(Receiver, RunsOfBytesDecideAsSingleBytes) {
    // The wait hands over whole reads; every cut of a stream gives the frames byte by byte does.
    const QByteArray good = reply('A', "12 34");
    const QByteArray stream = QByteArray("x!\x10") + good + SprinkleZeros(reply('D', "7")) + good.left(4) + good + "Zq";
    FrameReceiver single;
    QList<int> expected;
    for (const char c : stream)
        if (const auto o = single.take(static_cast<uint8_t>(c)); o != FrameReceiver::Outcome::Pending)
            expected << static_cast<int>(o) * 256 + single.letter();
    ASSERT_EQ(expected.size(), 4);
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        FrameReceiver rx;
        QList<int> got;
        for (const QByteArray& part : {stream.left(cut), stream.mid(cut)})
            EXPECT_TRUE(rx.takeAll(part.constData(), part.constData() + part.size(), [&](FrameReceiver::Outcome o) {
                got << static_cast<int>(o) * 256 + rx.letter();
                return true;
            }));
        EXPECT_EQ(got, expected) << "cut at " << cut;
    }
}

// What the exchange makes of an answer: the identification from an "A" reply to "@" only, and
// the on-line state, which a good frame sets and nothing the receiver meets takes away.
class ReceiverInExchange : public ::testing::Test {
protected:
    void SetUp() override {
        Comm_ResetLink();
        CommLink().ReplyTimeoutMs = 200;   // every case ends by a frame; none should wait
    }
    void TearDown() override { Comm_ResetLink(); }
};

TEST_F(ReceiverInExchange, IdentificationRules) {
    struct IdCase {
        const char* name;
        QString command;
        char letter;
        QByteArray data;
        QString id;       // InstrumentID afterwards
        bool coDep;
    };
    const IdCase cases[] = {
        {"@ sets the identification", "@", 'A', "KDX740  6.43", "KDX740  6.43", false},
        {"7th character C is the co-deposition model", "@", 'A', "KDX740C 6.43", "KDX740C 6.43", true},
        {"6 characters or fewer: no co-deposition", "@", 'A', "KDX74C", "KDX74C", false},
        {"lower-case c is not C", "@", 'A', "KDX740c 6.43", "KDX740c 6.43", false},
        {"a J reply leaves it", "J", 'A', "4", "earlieC 5.0", true},
        {"an @ reply with an error letter leaves it", "@", 'D', "KDX740  6.43", "earlieC 5.0", true},
        {"an @ reply with a bad checksum leaves it", "@", 'X', {}, "earlieC 5.0", true},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        Comm_ResetLink();
        CommLink().ReplyTimeoutMs = 200;
        // The identification the link holds from before (a co-deposition model's).
        exchange(QStringLiteral("@"), reply('A', "earlieC 5.0"));
        ASSERT_EQ(Comm_GetID(), QStringLiteral("earlieC 5.0"));
        ASSERT_TRUE(Comm_HasCoDep());
        QByteArray bytes = reply(c.letter == 'X' ? 'A' : c.letter, c.data);
        if (c.letter == 'X') bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 1);
        exchange(c.command, bytes);
        EXPECT_EQ(Comm_GetID(), c.id);
        EXPECT_EQ(Comm_HasCoDep(), c.coDep);
    }
}

TEST_F(ReceiverInExchange, OnlineOnlyEverBecomesTrue) {
    QByteArray bad = reply('A', "4");
    bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) ^ 1);
    exchange(QStringLiteral("J"), bad);
    EXPECT_EQ(Comm_GetStatus(), COMM_RX_CRC_ERROR);
    EXPECT_FALSE(Comm_IsOnline());
    EXPECT_EQ(exchange(QStringLiteral("J"), reply('B', {})), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_NOT_READY);
    EXPECT_TRUE(Comm_IsOnline());
    exchange(QStringLiteral("J"), bad);
    EXPECT_EQ(Comm_GetStatus(), COMM_RX_CRC_ERROR);
    EXPECT_TRUE(Comm_IsOnline());
}

TEST(StatusText, EveryCode) {
    const std::pair<int, const char*> table[] = {
        {0, ""}, {1, "Timeout"}, {2, "No Data"}, {3, "Not Ready"}, {4, "Bad Command"}, {5, "Bad Data"},
        {6, "Bad Mode"}, {7, "Receive CRC Error"}, {8, "Port Not Ready"}, {9, "Instrument Busy"},
        {10, "Unknown Error"}, {11, "Transmit CRC Error"}, {12, "Message Too Long"}, {13, "Unknown Error"},
        {95, "4 Channels Required"}, {96, "CoDep Required"}, {-1, "Unknown Error"}, {32767, "Unknown Error"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(Comm_ErrorText(code), QString::fromLatin1(text)) << code;
}

TEST(StatusText, Accessors) {
    Comm_ResetLink();
    Comm_SetStatus(7);
    EXPECT_EQ(Comm_GetStatus(), 7);
    CommLink().NumChannels = 2;
    CommLink().Online = true;
    EXPECT_EQ(Comm_GetChannels(), 2);
    EXPECT_TRUE(Comm_IsOnline());
    Comm_ResetLink();
}
