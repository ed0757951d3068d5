// Byte streams kept for the reply receiver, fed to the same check the fuzz target runs: the
// first byte picks the road (even: the receiver alone; odd: a whole exchange whose command text
// length is the next byte).
#include "fuzz/ReceiverCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceiverInputs, EveryKeptInputHoldsTheReceiverRules) {
    const QByteArray good = Comm_BuildReplyFrame('A', "6.43 4");
    const QList<QByteArray> inputs = {
        QByteArray(1, '\0') + "garbage" + good,                  // leading garbage
        QByteArray(1, '\2') + good.left(3),                      // a frame cut short
        QByteArray(1, '\0') + "!" + QByteArray(1, '\xff') + "A", // a length beyond the buffer
        QByteArray(1, '\0') + "!" + QByteArray(1, '\x20') + "!", // a length below the minimum
        QByteArray(1, '\2') + good + good,                       // two frames back to back
        QByteArray(1, '\2') + QByteArray(600, '!'),              // frame starts only
        QByteArray(1, '\0') + QByteArray(300, '\0'),             // NUL bytes
        QByteArray(1, '\1') + QByteArray(1, '\1') + "J" + good,  // an exchange with its reply
        QByteArray(1, '\3') + QByteArray(1, '\2') + "J!" + good, // a command that cannot be framed
        QByteArray(1, '\x1d') + QByteArray(1, '\xef') + QByteArray(239, 'K') + good,   // too long
        QByteArray(1, '\x05') + QByteArray(1, '\1') + "J" + QByteArray(1, '!') + QByteArray(1, '\x24') + "A\0b" + good,
        QByteArray(1, '\x07'),
        QByteArray(),
    };
    fuzzcheck::ReceiverCheck check;
    for (const QByteArray& in : inputs) EXPECT_TRUE(check.holds(in)) << in.toHex().toStdString();
}

}  // namespace
