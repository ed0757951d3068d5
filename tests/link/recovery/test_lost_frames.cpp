// Frames lost on the line and a line cut inside a batch, on TCP loopback and a pseudo-terminal:
// one lost frame costs its reply time-out and one probe, every tenth frame lost still lets the
// polls through with nothing but their own replies, and a batch cut short shows one message that
// says the link dropped and what was not moved, and is closed first thing once the instrument is
// back.
#include "RecoveryFixture.h"

#include "link/LinkLedger.h"

using namespace recovery;

class LostFrames : public RecoveryTest, public ::testing::WithParamInterface<Carrier> {};

TEST_P(LostFrames, OneLostFrameCostsItsTimeOutAndOneProbe) {
    Simulator& s = connectTo(GetParam());
    s.addFault(SimFault::Lost, 1, QStringLiteral("K2"));
    EXPECT_EQ(GetRunStatus(), 0);
    EXPECT_EQ(GetSensorReadings(), COMM_TIMEOUT);
    // The very next command goes out behind one probe and takes its own reply.
    EXPECT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(GetSensorReadings(), 0);
    EXPECT_EQ(s.lostCommands(), QStringList{QStringLiteral("K2")});
    EXPECT_EQ(s.commandLog(), (QStringList{"V", "@", "K1", "K2"}));
    ExpectReadingsOfTheReplies();
    EXPECT_FALSE(Ledger().replyOwed());
}

TEST_P(LostFrames, ALostProbeIsFollowedByAnotherWhoseAnswerIsTaken) {
    Simulator& s = connectTo(GetParam());
    s.addFault(SimFault::Lost, 1, QStringLiteral("K2"));
    s.addFault(SimFault::Lost, 1, QStringLiteral("@"));
    EXPECT_EQ(GetSensorReadings(), COMM_TIMEOUT);
    // Its probe is lost as well: the command stays unsent.
    EXPECT_EQ(GetOutputReadings(), COMM_TIMEOUT);
    // Two probes out, the first never to be answered: the second one's answer is taken.
    EXPECT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(GetSensorReadings(), 0);
    EXPECT_EQ(GetRunStatus(), 0);
    EXPECT_EQ(s.lostCommands(), (QStringList{"K2", "@"}));
    EXPECT_EQ(s.commandLog(), (QStringList{"@", "K1", "K2", "V"}));
    ExpectReadingsOfTheReplies();
    EXPECT_EQ(Ledger().probesOut(), 0);
}

TEST_P(LostFrames, EveryTenthFrameLostThePollsGoOnWithTheirOwnReplies) {
    Simulator& s = connectTo(GetParam());
    const QString id = Comm_GetID();
    s.setLoseEvery(10);
    Polling poll(clock);
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= 12; }, kGuardMs));
    poll.stop();
    s.setLoseEvery(0);
    EXPECT_GE(s.lostCommands().size(), 3);
    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(Comm_GetID(), id);
    EXPECT_EQ(Comm_GetChannels(), 4);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    ExpectReadingsOfTheReplies();
    for (const QString& c : s.commandLog())
        EXPECT_TRUE((QStringList{"V", "K2", "K1", "@", "J"}).contains(c)) << c.toStdString();
}

TEST_P(LostFrames, ACutInsideABatchUploadShowsOneMessageAndTheReconnectClosesTheBatchFirst) {
    Simulator& s = connectTo(GetParam());
    readFilmsThenHoldOthers();
    // "XSTART", film 1's five reads, then film 2's first three: the third is never answered.
    s.setCutAtCommand(s.commandsOnConnection() + 1 + 5 + 3);
    bool unsaved = false;
    BatchRunner runner(unsaved);
    runner.TransferChosen(true, false, true, true);   // films, then materials
    // The line is gone: no probe can go out, so the link has dropped at once. The one message
    // says so and names what was not read.
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Instrument Read Error: Film 2\r\nTimeout\r\n"
                                                             "The link to the instrument dropped. Not read: Films 2 to 50, Materials.")});
    expectFilms([](int n) { return n < 2; });
    // The materials were not tried, and the films' batch is owed its "XSTOP".
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 0);
    EXPECT_TRUE(Ledger().stopOwed());

    // The instrument is back (the terminal reopened under its name; TCP takes a new
    // connection): the reconnect identifies it and closes the batch before anything else.
    if (GetParam() == Carrier::Pty) reopenPty();
    s.clearLog();
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(s.commandLog(), (QStringList{"@", "XSTOP", "J"}));
    EXPECT_FALSE(Ledger().stopOwed());
    EXPECT_FALSE(Ledger().batchOpen());
    s.clearLog();
    runner.TransferChosen(true, false, true, false);
    expectFilms([](int) { return true; });
    EXPECT_EQ(s.commandLog().first(), QStringLiteral("XSTART"));
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(dialogs.boxes.size(), 1);
}

TEST_P(LostFrames, ACutInsideABatchDownloadLeavesTheInstrumentWithWhatWentOutBeforeIt) {
    Simulator& s = connectTo(GetParam());
    readFilmsThenHoldOthers();
    const auto before = SimParamsOf(s).films;
    // "XSTART", films 1 and 2 (five writes each), then film 3's first write.
    s.setCutAtCommand(s.commandsOnConnection() + 1 + 5 + 5 + 1);
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_EQ(runner.DownloadGroup(2), COMM_TIMEOUT);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Instrument Write Error: Film 3\r\nTimeout\r\n"
                                                             "The link to the instrument dropped. Not written: Films 3 to 50.")});
    const auto& held = SimParamsOf(s).films;
    for (int n = 1; n <= NUM_FILMS; ++n) {
        if (n <= 2) {
            EXPECT_EQ(held[static_cast<size_t>(n)].name.trimmed(), QStringLiteral("Held film %1").arg(n)) << n;
        } else {
            EXPECT_TRUE(held[static_cast<size_t>(n)] == before[static_cast<size_t>(n)]) << n;
        }
    }
    EXPECT_TRUE(Ledger().stopOwed());
    if (GetParam() == Carrier::Pty) reopenPty();
    s.clearLog();
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(s.commandLog(), (QStringList{"@", "XSTOP", "J"}));
}

INSTANTIATE_TEST_SUITE_P(Link, LostFrames, ::testing::Values(Carrier::Tcp, Carrier::Pty),
                         [](const auto& info) { return std::string(CarrierName(info.param)); });
