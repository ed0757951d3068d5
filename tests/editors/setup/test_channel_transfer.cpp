// The sensor and source transfers as plain functions over the editor's copies, against the
// simulated instrument on 127.0.0.1: the exact command order, what lands in the instrument and in
// the copies, and every failure path with its messages.
#include "SetupEditorFixture.h"

using namespace setup_test;

namespace {

// The tests call ChannelDownload and ChannelUpload directly on a set of copies, without a window,
// and compare the simulator's command log with lists put together by the shared builders. A
// download first reads and saves the checked channels, then writes them, reading inputs and relays
// back after each step; if a write or its read-back fails, it writes the saved channels back. An
// upload just reads, and puts the copies back if a read fails. Results are judged by the return
// value, the message boxes, the instrument's parameters and the copies.
class ChannelTransfer : public SetupEditorTest {};

// Everything but the input and relay reads, to compare the channel steps of a long sequence.
QStringList WithoutIoReads(const QStringList& log) {
    // With four channels each channel step is followed by 32 input and relay reads, which would
    // bury the few channel commands. The order of the remaining commands is kept.
    QStringList l;
    for (const QString& c : log)
        if (!c.startsWith(QLatin1String("GA")) && !c.startsWith(QLatin1String("GB"))) l << c;
    return l;
}

}  // namespace

// The full good path of a download. All checked channels are saved before the first write, so a
// failure at any write finds a complete backup.
TEST_F(ChannelTransfer, ASensorDownloadOfChannelsOneAndTwoSavesWritesAndReadsAllIOBackAfterEveryChannel) {
    Simulator& s = serve(4);
    SimParamSet& inst = SimParamsOf(s);
    // Sensor 2 gets values unlike the edits below, so the backup can be told apart from the
    // written data. Item 4 carries the delay in thousandths: 1500 is 1.5.
    inst.sensors[2].v[1] = 120;
    inst.sensors[2].v[3] = 2;
    inst.sensors[2].v[4] = 1500;
    // A copy of the instrument's state, while `inst` is a reference that shows what the download
    // changes.
    const SimParamSet before = inst;

    SensorCopies book(SensorList);
    book.GetGlobalData();
    SetSensor(book.channels[1], 150, 1, 2.5, 4, 2, 1, 3, 4, 12);
    SetSensor(book.channels[2], 90, 0, 0.1, 16, 16, 3, 5, 2, 99);
    book.channels[3].Tooling = 333;  // not checked: never sent

    EXPECT_EQ(ChannelDownload(book, SensorTwin(), Checked({1, 2})), DownloadOutcome::Written);

    // The wire order differs from the order of SetSensor: positions are item 2, the shutter item 3
    // and the current position comes last as item 9. For channel 1 the delay 2.5 becomes 2500.
    // Slot 0 is a filler, so that the index equals the item number.
    const std::array<double, 10> one = {0, 150, 4, 1, 2500, 1, 3, 4, 12, 2};
    const std::array<double, 10> two = {0, 90, 16, 0, 100, 3, 5, 2, 99, 16};
    // Two saves and two writes, each with 32 reads after it, are 4 times 33 commands; the brackets
    // bring the log to 134.
    QStringList expected{QStringLiteral("XSTART")};
    expected << ChannelQuery(QStringLiteral("HA"), 1) << IoReads(16) << ChannelQuery(QStringLiteral("HA"), 2)
             << IoReads(16) << ChannelWrite(QStringLiteral("HA"), 1, one) << IoReads(16)
             << ChannelWrite(QStringLiteral("HA"), 2, two) << IoReads(16) << QStringLiteral("XSTOP");
    EXPECT_EQ(s.commandLog(), expected);

    // Starting from the old state and changing two channels also proves that sensor 3, the
    // sources, the inputs and the relays were left alone.
    SimParamSet want = before;
    want.sensors[1].v = one;
    want.sensors[2].v = two;
    EXPECT_TRUE(inst == want) << "the instrument holds exactly the two written channels";
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // The backup holds what the instrument had; the copies what was read back.
    EXPECT_EQ(book.backupChannels[2].Tooling, 120);
    // The 1500 set in the instrument comes back through the reverse scaling.
    EXPECT_EQ(book.backupChannels[2].Shutter_Delay, 1.5);
    // These names exist in the simulator and were never put into the copies by the test, so they
    // show that the read-back arrived, up to the last pair.
    EXPECT_EQ(book.inputs[7].Name.trimmed(), QStringLiteral("Input7"));
    EXPECT_EQ(book.relays[16].Name.trimmed(), QStringLiteral("Relay16"));
    EXPECT_EQ(SensorList[1].Tooling, 0) << "the program-wide table changes only on OK";
}

// Both twins run the same upload code and differ in the command letters, the bracket and the scale
// of item 1.
TEST_F(ChannelTransfer, TheSensorUploadIsBracketedAndTheSourceUploadIsNot) {
    struct Case {
        const ChannelTwin* twin;
        QString letters;
        bool bracket;
    };
    for (const Case& c : {Case{&SensorTwin(), QStringLiteral("HA"), true}, Case{&SourceTwin(), QStringLiteral("HB"), false}}) {
        SCOPED_TRACE(c.twin->word.toStdString());
        Simulator& s = serve(4);
        SimParamSet& inst = SimParamsOf(s);
        inst.sensors[3].v[1] = 250;
        // The source's voltage travels in tenths, so -55 must arrive as -5.5, while the sensor's
        // 250 is taken as it is.
        inst.sources[3].v[1] = -55;
        inst.inputs[9].name = Name16(QStringLiteral("Door"));
        // An entry that is not zero equals its place in the list, such as 3 in third place. The
        // two lists use different places, so mixing up inputs and relays would be noticed.
        const QString ins = QStringLiteral("1:0:3:0:0:0:0:0:0:0:0:0:0:0:0:16");
        const QString outs = QStringLiteral("0:2:0:0:0:0:0:0:0:0:0:0:0:0:15:0");
        // A reference into the live instrument, so the assignments below change what the upload
        // reads.
        SimParamSet::Channel& ch = c.bracket ? inst.sensors[3] : inst.sources[3];
        ch.inputs = ins;
        ch.relays = outs;
        std::unique_ptr<ChannelBook> book = MakeChannelBook(*c.twin);
        book->GetGlobalData();

        // Channels 1 and 3 leave a gap, which shows that the selection counts and not a range up
        // to the highest channel.
        EXPECT_TRUE(ChannelUpload(*book, *c.twin, Checked({1, 3})));

        QStringList expected;
        if (c.bracket) expected << QStringLiteral("XSTART");
        expected << ChannelQuery(c.letters, 1) << ListReads(c.letters, 1) << IoReads(16) << ChannelQuery(c.letters, 3)
                 << ListReads(c.letters, 3) << IoReads(16);
        if (c.bracket) expected << QStringLiteral("XSTOP");
        EXPECT_EQ(s.commandLog(), expected);
        EXPECT_DOUBLE_EQ(book->Field(ChannelField::Value, 3).get(), c.bracket ? 250 : -5.5);
        EXPECT_DOUBLE_EQ(book->Field(ChannelField::NumPositions, 1).get(), 1);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        // Until this call the uploaded data sits in the book alone; it hands channels, inputs and
        // relays to the program-wide tables checked below.
        book->PutGlobalData();
        EXPECT_EQ(InputList[9].Name.trimmed(), QStringLiteral("Door"));
        // The lists come with the channel: what OK hands back is what the file then keeps.
        EXPECT_EQ(c.bracket ? SensorList[3].UseInputs : SourceList[3].UseInputs, ins);
        EXPECT_EQ(c.bracket ? SensorList[3].UseRelays : SourceList[3].UseRelays, outs);
        ResetTables();
    }
}

// An upload is all or nothing. Channel 1 has been read completely when channel 2 fails, and its
// data must be dropped as well.
TEST_F(ChannelTransfer, AFailedUploadPutsTheCopiesBackAndNamesTheChannelBeingRead) {
    Simulator& s = serve(4);
    SensorCopies book(SensorList);
    // These edits differ from the instrument's data, so a copy that was not put back would lose
    // them.
    book.channels[2].Tooling = 77;
    book.inputs[3].Name = QStringLiteral("Mine");
    const SensorTable channels = book.channels;
    const InputTable inputs = book.inputs;
    // A relay read of the read-back after channel 2 fails; channel 1 and its read-back passed.
    bool armed = false;
    // The read-back sends "GB3?" after each channel. Refusing it from the start would fail channel
    // 1, so the refusal is set when the read of channel 2 arrives.
    QObject::connect(&s, &Simulator::commandReceived, [&](const QString& cmd) {
        if (cmd.startsWith(QLatin1String("HA2?")) && !armed) {
            armed = true;
            s.setStatusFor(QStringLiteral("GB3?"), 'E', 1);
        }
    });

    EXPECT_FALSE(ChannelUpload(book, SensorTwin(), Checked({1, 2})));
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Sensor 2 upload error.  Original form data restored."});
    EXPECT_TRUE(book.channels == channels);
    EXPECT_TRUE(book.inputs == inputs);
    // The bracket is closed after a failure too.
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
}

// Four points of failure: a write, the read-back after a write, the saving, and the restore
// itself. They differ in messages, outcome and channel commands, but each ends with the instrument
// holding its old channels.
TEST_F(ChannelTransfer, EveryFailedDownloadShowsItsMessagesRestoresWhatWasSavedAndEndsWithXStop) {
    struct Case {
        const char* what;
        QString failPrefix;  // refused once the trigger command has been received
        QString trigger;     // empty: refused from the start
        // The number of matching commands to refuse. The write and the restore of channel 2 both
        // start with "HA2 ", so 1 fails the write alone and 2 fails the restore as well.
        int times;
        QStringList messages;
        DownloadOutcome outcome;
        QStringList channelSteps;  // the log without the I/O reads
    };
    const QString q1 = ChannelQuery(QStringLiteral("HA"), 1), q2 = ChannelQuery(QStringLiteral("HA"), 2);
    // In the order of the wire items. Old and new differ in item 1 alone, 100 to 150 and 120 to
    // 95, so the log tells an edit from a restore by that number.
    const std::array<double, 10> old1 = {0, 100, 1, 0, 0, 0, 0, 0, 0, 0}, old2 = {0, 120, 1, 2, 1500, 0, 0, 0, 0, 0};
    const std::array<double, 10> new1 = {0, 150, 1, 0, 0, 0, 0, 0, 0, 0}, new2 = {0, 95, 1, 2, 1500, 0, 0, 0, 0, 0};
    const QString w1 = ChannelWrite(QStringLiteral("HA"), 1, new1), w2 = ChannelWrite(QStringLiteral("HA"), 2, new2);
    const QString r1 = ChannelWrite(QStringLiteral("HA"), 1, old1), r2 = ChannelWrite(QStringLiteral("HA"), 2, old2);
    const QString x0 = QStringLiteral("XSTART"), x1 = QStringLiteral("XSTOP");
    const QString dnError2 = QStringLiteral("Sensor 2  download error.\r\nRestoring original KDX-740 data.");
    // A failed write restores both channels, even where channel 2 was refused and still holds its
    // old data. A failed save stops before the first write, so its log has no write and no
    // restore.
    const Case cases[] = {
        {"the second channel write refused", QStringLiteral("HA2 "), QString(), 1, {dnError2},
         DownloadOutcome::Restored, {x0, q1, q2, w1, w2, r1, r2, x1}},
        {"an input read after the second write fails", QStringLiteral("GA5?"), QStringLiteral("HA2 1,95"), 1,
         {dnError2}, DownloadOutcome::Restored, {x0, q1, q2, w1, w2, r1, r2, x1}},
        {"saving the second channel fails", QStringLiteral("HA2?"), QString(), 1,
         {QStringLiteral("Sensor 2 error saving existing KDX-740 data.")}, DownloadOutcome::SaveFailed,
         {x0, q1, q2, x1}},
        {"the restore of the second channel fails too", QStringLiteral("HA2 "), QString(), 2,
         {dnError2, QStringLiteral("Sensor 2 error restoring original KDX-740 data.")}, DownloadOutcome::RestoreFailed,
         {x0, q1, q2, w1, w2, r1, r2, x1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator& s = serve(4);
        SimParamSet& inst = SimParamsOf(s);
        // Just channel 2 is set, as `old1` equals what the simulator starts with.
        inst.sensors[2].v = old2;
        const SimParamSet before = inst;
        if (c.trigger.isEmpty()) {
            s.setStatusFor(c.failPrefix, 'D', c.times);
        } else {
            // The flag is shared with the handler because this block ends before the download
            // runs; a local variable would be gone when the first command arrives.
            auto armed = std::make_shared<bool>(false);
            QObject::connect(&s, &Simulator::commandReceived, [&s, armed, c](const QString& cmd) {
                // The trigger "HA2 1,95" fits the edited write alone: the restore starts "HA2
                // 1,120" and the reads of the saving step came earlier.
                if (!*armed && cmd.startsWith(c.trigger)) {
                    *armed = true;
                    s.setStatusFor(c.failPrefix, 'D', c.times);
                }
            });
        }
        SensorCopies book(SensorList);
        book.channels[1].Tooling = 150;
        book.channels[1].Num_Positions = 1;
        // A fresh record first, so that nothing but the nine values set on the next line differs
        // from the defaults.
        book.channels[2] = SensorRecord{};
        SetSensor(book.channels[2], 95, 2, 1.5, 1, 0, 0, 0, 0, 0);
        const SensorTable edited = book.channels;
        dialogs.boxes.clear();

        EXPECT_EQ(ChannelDownload(book, SensorTwin(), Checked({1, 2})), c.outcome);
        EXPECT_EQ(dialogs.boxTexts(), c.messages);
        for (const MsgBoxCall& b : dialogs.boxes) {
            EXPECT_EQ(b.buttons, vbOKOnly);
            EXPECT_EQ(b.icon, 0);
        }
        EXPECT_EQ(WithoutIoReads(s.commandLog()), c.channelSteps);
        EXPECT_EQ(s.commandLog().last(), x1);
        // True even when the restore of channel 2 is refused, because its write had been refused
        // before and 120 was never overwritten.
        EXPECT_TRUE(inst == before) << "the instrument holds its old channels again";
        // The restore concerns the instrument. The user's edits stay in the copies, so the
        // download can be tried again.
        EXPECT_TRUE(book.channels == edited) << "the working channels keep the edits";
        ResetTables();
    }
}

// A restore also reads inputs and relays, and those values belong in the working copies and not
// just in the backup.
TEST_F(ChannelTransfer, AfterARestoreTheWorkingInputsAndRelaysHoldWhatTheRestoreReadBack) {
    Simulator& s = serve(4);
    SimParamsOf(s).inputs[3].name = Name16(QStringLiteral("Water"));
    SimParamsOf(s).relays[4].v[5] = 7;  // pin
    // The first write is refused: nothing read the I/O into the working copies before the restore.
    s.setStatusFor(QStringLiteral("HA1 "), 'D', 1);
    SensorCopies book(SensorList);
    // Both values differ from the instrument's, so "Water" and 7 can come only from a read.
    book.inputs[3].Name = QStringLiteral("Stale");
    book.relays[4].Pin = 2;

    EXPECT_EQ(ChannelDownload(book, SensorTwin(), Checked({1})), DownloadOutcome::Restored);
    EXPECT_EQ(book.inputs[3].Name.trimmed(), QStringLiteral("Water"));
    EXPECT_EQ(book.relays[4].Pin, 7);
    // Nothing changed the instrument's inputs and relays between the saving and the restore, so
    // the two reads must agree.
    EXPECT_TRUE(book.inputs == book.backupInputs);
    EXPECT_TRUE(book.relays == book.backupRelays);
}

// The reported count is held between 0 and 4: -3 gives 0 and 9 gives 4. With 0 both transfers
// refuse before sending anything.
TEST_F(ChannelTransfer, TheChannelCountIsClampedAndNoChannelsRefusesBothTransfers) {
    struct Case {
        int16_t reported;
        int channels;  // the loops' count
    };
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{2, 2}, Case{9, 4}}) {
        SCOPED_TRACE(c.reported);
        Simulator& s = serve(4);
        // Overrides the count after the simulator has been served, which gives numbers it would
        // not report with its four channels.
        CommLink().NumChannels = c.reported;
        EXPECT_EQ(ChannelCount(), c.channels);
        SourceCopies book(SourceList);
        dialogs.boxes.clear();
        const bool up = ChannelUpload(book, SourceTwin(), Checked({1, 2, 3, 4}));
        const DownloadOutcome down = ChannelDownload(book, SourceTwin(), Checked({1, 2, 3, 4}));
        if (c.channels == 0) {
            EXPECT_FALSE(up);
            EXPECT_EQ(down, DownloadOutcome::Refused);
            // The same message twice, once from the upload and once from the download.
            EXPECT_EQ(dialogs.boxTexts(), QStringList(2, NoChannelsMessage(SourceTwin())));
            EXPECT_TRUE(s.commandLog().isEmpty()) << "nothing is sent without channels";
            continue;
        }
        EXPECT_TRUE(up);
        EXPECT_EQ(down, DownloadOutcome::Written);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        // Four pairs for each channel. With two channels there are 8 pairs and 17 commands for
        // each channel step; three passes over both channels give 102, the four list reads 4 more
        // and the download's brackets 2, so 108 in total.
        const int pairs = 4 * c.channels;
        // Upload, save and write each take every channel once, each followed by all the pairs; the
        // upload reads each channel's two lists too.
        EXPECT_EQ(s.commandLog().size(), 3 * c.channels * (1 + 2 * pairs) + 2 * c.channels + 2);
        // The lists of the last channel are read once, by the upload; the download does not ask
        // for them.
        EXPECT_EQ(s.countOf(QStringLiteral("HF%1? 1").arg(c.channels)), 1);
        EXPECT_EQ(s.countOf(QStringLiteral("HF%1? 2").arg(c.channels)), 1);
        EXPECT_EQ(s.countOf(QStringLiteral("GA%1? 1 2 3 4 5").arg(pairs)), 3 * c.channels);
        // One pair beyond the limit must never be asked for, just as no command may name the
        // channel after the last one, checked below.
        EXPECT_EQ(s.countOf(QStringLiteral("GA%1? 1 2 3 4 5").arg(pairs + 1)), 0);
        for (const QString& cmd : s.commandLog())
            EXPECT_FALSE(cmd.startsWith(QStringLiteral("HB%1").arg(c.channels + 1))) << cmd.toStdString();
    }
}

// A channel write answered late, on a shortened reply time-out (200 ms for the program's 2.0 s):
// half a second late it costs the write, the link waits for its answer and the restore goes out
// as after any failed write; three seconds late (past the drop bound of five time-outs) the link
// has dropped: one message says so and that nothing was restored, and the batch's "XSTOP" reaches
// the instrument once it answers again.
TEST_F(ChannelTransfer, ALateWriteIsRestoredAndADroppedLinkShowsOneMessageAndClosesTheBatchOnceBack) {
    for (const int lateMs : {500, 3000}) {
        SCOPED_TRACE(lateMs);
        Simulator& s = serve(4);
        // The short time-out keeps the test quick and has to be set before the download starts.
        CommLink().ReplyTimeoutMs = 200;
        SimParamSet& inst = SimParamsOf(s);
        const SimParamSet before = inst;
        // One late answer to the write of channel 2; the space in the prefix leaves the reads
        // "HA2?" alone.
        s.addFault(SimFault::LateReply, 1, QStringLiteral("HA2 "), lateMs);
        SensorCopies book(SensorList);
        SetSensor(book.channels[1], 150, 1, 2.5, 4, 2, 1, 3, 4, 12);
        SetSensor(book.channels[2], 90, 0, 0.1, 16, 16, 3, 5, 2, 99);
        dialogs.boxes.clear();
        // Six time-outs are 1200 ms, so 500 lies well below the bound and 3000 well above it.
        const bool drops = lateMs > 6 * CommLink().ReplyTimeoutMs;
        EXPECT_EQ(ChannelDownload(book, SensorTwin(), Checked({1, 2})),
                  drops ? DownloadOutcome::RestoreFailed : DownloadOutcome::Restored);
        EXPECT_EQ(dialogs.boxTexts(),
                  QStringList{drops ? QStringLiteral("Sensor 2  download error.\r\nThe link to the instrument dropped. "
                                                     "The original KDX-740 data was not restored.")
                                    : QStringLiteral("Sensor 2  download error.\r\nRestoring original KDX-740 data.")});
        // The simulator may still be holding the late answer when the download returns. Waiting
        // for it first means the log is judged after the instrument answers again.
        ASSERT_TRUE(WaitUntil([&s] { return s.repliesHeldBack() == 0; }, lateMs + 2000));
        // After a dropped link the closing command arrives some time after the function has
        // returned, so the log is polled for up to a second.
        EXPECT_TRUE(WaitUntil([&s] { return !s.commandLog().isEmpty() && s.commandLog().last() == QLatin1String("XSTOP"); }, 1000))
            << s.commandLog().mid(s.commandLog().size() - 6).join(QLatin1Char(' ')).toStdString();
        // One bracket on each side, so neither the delay nor the drop made the batch start or
        // close twice.
        EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
        EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 1);
        // Compared only when the restore went out. After a drop nothing was restored, so the old
        // state is not expected.
        if (!drops) {
            EXPECT_TRUE(inst == before) << "the instrument holds its old channels again";
        }
        ResetTables();
    }
}
