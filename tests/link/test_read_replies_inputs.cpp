// Reply texts kept for the field parsing of the read commands, fed to the same check the fuzz
// target runs: texts cut at "\n", answered in turn; a leading "A" to "G" is the status letter.
#include "fuzz/ReadRepliesCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadRepliesInputs, EveryKeptInputLeavesTheLinkFreeAndAFailedReadStoresNothing) {
    const QList<QByteArray> inputs = {
        QByteArray(),                                              // every reply a frame without data
        "Name 1\n7\n3\n12",                                        // a process read answered in order
        "Good name\nD1,2",                                         // a failure after the name
        "1,30 2,12 3,x 4,99999999999 5,-1e308",                    // numbers that do not fit
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",      // commas without blanks
        "1,Name 2,3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:19:20 3,1e400 4,1 5,0 6,1",   // too many codes
        "-.5e1 1e999 70000 -70000\nB\nC\nE\nF\nG",                // out of range, error letters
        QByteArray(300, ' ') + "\n" + QByteArray(250, ','),       // blanks and separators alone
        "1,\n,1\n:\n1:\n" + QByteArray(219, ':'),
        "nan inf -inf 0x10 1e-400 .\n1,nan 2,inf",
        "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
    };
    fuzzcheck::ReadRepliesCheck check;
    for (const QByteArray& in : inputs) EXPECT_TRUE(check.holds(in)) << in.toStdString();
}

}  // namespace
