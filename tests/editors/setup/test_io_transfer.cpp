// The digital I/O transfers against the simulated instrument on 127.0.0.1: the exact command
// order of a download (save, pin release, writes), the restore after a refused write, a failed
// save that writes nothing, an upload that fails part-way, names never loaded, and the pair
// count of instruments with more channels than the tables hold.
#include "IoTestSupport.h"

#include "editors/setup/IoPairs.h"
#include "link/Comm.h"

#include <QRegularExpression>

using namespace editor_test;
using namespace io_test;

namespace {

class IoTransfer : public EditorTest {};

}  // namespace

TEST_F(IoTransfer, ADownloadSavesReleasesEveryPinThenWritesEachPairWithoutTheOwner) {
    Simulator& s = serve(2);
    const SimParamSet before = SimParamsOf(s);
    const IoTables edited = EditedTables();
    IoTables saved;
    EXPECT_EQ(DownloadIO(edited, saved), IoTransferResult::Done);

    QStringList expected;
    expected << QStringLiteral("XSTART") << ReadPass(8) << WritePass(edited, 8) << QStringLiteral("XSTOP");
    EXPECT_EQ(s.commandLog(), expected);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    const SimParamSet& after = SimParamsOf(s);
    for (int n = 1; n <= 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        if (n <= 8) {
            ExpectPointHolds(after.inputs[i], edited.inputs[i], n);
            ExpectPointHolds(after.relays[i], edited.relays[i], n);
            // The owner is the instrument's: never written.
            EXPECT_EQ(after.inputs[i].v[4], before.inputs[i].v[4]);
            EXPECT_EQ(after.relays[i].v[6], before.relays[i].v[6]);
            // The saved copy holds what the instrument had.
            EXPECT_EQ(saved.inputs[i].Name.trimmed(), before.inputs[i].name.trimmed());
            EXPECT_EQ(saved.relays[i].Pin, before.relays[i].v[5]);
        } else {
            EXPECT_EQ(after.inputs[i], before.inputs[i]) << "input " << n << " is not installed";
            EXPECT_EQ(after.relays[i], before.relays[i]) << "relay " << n << " is not installed";
        }
    }
}

TEST_F(IoTransfer, FailuresRestoreTheSavedDataOrWriteNothingAndAlwaysUnlock) {
    struct Case {
        const char* what;
        const char* refused;  // commands the instrument refuses ("D")
        int times;
        IoTransferResult result;
        QStringList messages;
        bool wrote;      // a writing pass ran
        bool restored;   // the saved data went back
    };
    const Case cases[] = {
        {"a refused write at pair 2", "GB2 1,", 1, IoTransferResult::Restored,
         {QStringLiteral("Input/Relay 2  download error.\r\nRestoring original KDX-740 data.")}, true, true},
        {"the restore refused too", "GB2 1,", 2, IoTransferResult::RestoreFailed,
         {QStringLiteral("Input/Relay 2  download error.\r\nRestoring original KDX-740 data."),
          QStringLiteral("Input/Relay 2 error restoring original KDX-740 data.")},
         true, false},
        {"a failed save at pair 3", "GA3?", 1, IoTransferResult::SaveFailed,
         {QStringLiteral("Input/Relay 3 error saving existing KDX-740 data.")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        Simulator& s = serve(2);
        const SimParamSet before = SimParamsOf(s);
        s.setStatusFor(QString::fromLatin1(c.refused), 'D', c.times);
        const IoTables edited = EditedTables();
        IoTables saved;
        EXPECT_EQ(DownloadIO(edited, saved), c.result);
        EXPECT_EQ(dialogs.boxTexts(), c.messages);
        for (const MsgBoxCall& b : dialogs.boxes) {
            EXPECT_EQ(b.buttons, vbOKOnly);
            EXPECT_EQ(b.icon, 0);
        }
        const QStringList log = s.commandLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
        EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
        const auto releases = log.filter(QRegularExpression(QStringLiteral("^G[AB]\\d+ [35],0$"))).size();
        if (!c.wrote) {
            QStringList expected;
            expected << QStringLiteral("XSTART") << ReadPass(3, 3) << QStringLiteral("XSTOP");
            EXPECT_EQ(log, expected);
            EXPECT_EQ(SimParamsOf(s), before);
            continue;
        }
        // The first pass stops at pair 2; then the pins are released again and the saved data
        // written from pair 1.
        QStringList expected;
        expected << QStringLiteral("XSTART") << ReadPass(8);
        QStringList first = WritePass(edited, 8);
        expected << first.mid(0, 16 + 4);  // the releases, pair 1, input 2 and the refused relay 2
        if (c.restored) {
            expected << WritePass(saved, 8);
        } else {
            expected << WritePass(saved, 8).mid(0, 16 + 4);
        }
        expected << QStringLiteral("XSTOP");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(releases, 32);
        if (c.restored) {
            for (int n = 1; n <= 8; ++n) {
                const size_t i = static_cast<size_t>(n);
                EXPECT_EQ(SimParamsOf(s).inputs[i], before.inputs[i]) << "input " << n;
                EXPECT_EQ(SimParamsOf(s).relays[i], before.relays[i]) << "relay " << n;
            }
        }
    }
}

TEST_F(IoTransfer, AnUploadThatFailsPartWayPutsTheWorkingCopiesBackUntouched) {
    Simulator& s = serve(2);
    s.setStatusFor(QStringLiteral("GB5?"), 'D');
    IoTables working = EditedTables();
    const IoTables original = working;
    IoTables saved;
    EXPECT_EQ(UploadIOTables(working, saved), IoTransferResult::UploadFailed);
    EXPECT_EQ(working, original);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Input/Relay 5 upload error.  Original form data restored.")});
    QStringList expected;
    expected << QStringLiteral("XSTART") << ReadPass(5) << QStringLiteral("XSTOP");
    EXPECT_EQ(s.commandLog(), expected);

    // Without the fault: the instrument's points, rows 9 to 16 as they were, the old set saved.
    s.clearFaults();
    dialogs.boxes.clear();
    EXPECT_EQ(UploadIOTables(working, saved), IoTransferResult::Done);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(saved, original);
    EXPECT_EQ(working.inputs[3].Name.trimmed(), QStringLiteral("Input3"));
    EXPECT_EQ(working.relays[8].Pin, 8);
    EXPECT_EQ(working.inputs[9], original.inputs[9]);
    EXPECT_EQ(working.relays[16], original.relays[16]);
}

TEST_F(IoTransfer, NamesNeverLoadedGoOutAsBlanksNotZeroBytes) {
    Simulator& s = serve(2);
    IoTables t = EditedTables();
    t.inputs[1].Name = QString(16, QChar(0));
    t.relays[2].Name = QStringLiteral("Ab") + QString(14, QChar(0));
    IoTables saved;
    EXPECT_EQ(DownloadIO(t, saved), IoTransferResult::Done);
    for (const QString& c : s.commandLog()) EXPECT_FALSE(c.contains(QChar(0))) << c.toStdString();
    EXPECT_EQ(SimParamsOf(s).inputs[1].name, QString(16, QLatin1Char(' ')));
    EXPECT_EQ(SimParamsOf(s).relays[2].name, Name16(QStringLiteral("Ab")));
}

TEST_F(IoTransfer, MoreChannelsThanTheTablesHoldStillMeansSixteenPairs) {
    // The link takes only 2 or 4 from "J" (any other answer is another command's): a larger count
    // is one the link state was left with.
    Simulator& s = serve(4);
    s.setChannels(6);
    CommLink().NumChannels = 6;
    ASSERT_EQ(Comm_GetChannels(), 6);
    EXPECT_EQ(IoPairCount(), 16);
    const IoTables edited = EditedTables();
    IoTables saved;
    EXPECT_EQ(DownloadIO(edited, saved), IoTransferResult::Done);
    QStringList expected;
    expected << QStringLiteral("XSTART") << ReadPass(16) << WritePass(edited, 16) << QStringLiteral("XSTOP");
    EXPECT_EQ(s.commandLog(), expected);
}
