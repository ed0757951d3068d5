// Replies 3, 5 and 30 s late, on TCP loopback and a pseudo-terminal: in a poll, in a batch group
// and in the film editor's all-films loop. A late reply is never another command's data: what
// memory holds afterwards is what the instrument holds, polling comes back by itself, a reply
// late by seconds costs its item, a link silent past the drop bound ends the transfer with one
// message, and no batch stays open: its "XSTOP" reaches the instrument once it answers again.
#include "RecoveryFixture.h"

#include "link/LinkLedger.h"

using namespace recovery;

namespace {

using LateCase = std::tuple<Carrier, int>;

std::string CaseName(const ::testing::TestParamInfo<LateCase>& info) {
    return std::string(CarrierName(std::get<0>(info.param))) + "_" + std::to_string(std::get<1>(info.param)) + "s";
}

int IndexOf(const QStringList& log, const QString& prefix) {
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log.at(i).startsWith(prefix)) return static_cast<int>(i);
    return -1;
}

}  // namespace

class LateReply : public RecoveryTest, public ::testing::WithParamInterface<LateCase> {
protected:
    Carrier carrierOf() const { return std::get<0>(GetParam()); }
    int lateMs() const { return LateMs(std::get<1>(GetParam())); }
    // Inside a batch the link probes until the instrument answers, for the drop bound (five
    // time-outs) after the time-out: a reply 3 or 5 s late comes within it, one 30 s late does not.
    bool linkDrops() const { return lateMs() > (1 + kDropAfterTimeouts) * kTimeoutMs; }
    // Once the instrument has sent everything it held back, the batch's "XSTOP" reaches it
    // within a few seconds (the program's five), and the batch is closed.
    void expectClosedOnceBack() {
        ASSERT_TRUE(heldBackRepliesGone());
        const qsizetype at = sim->commandLog().size();
        EXPECT_TRUE(withinClockMs([&] { return !Ledger().batchOpen() && !Ledger().stopOwed(); }, LateMs(5)))
            << sim->commandLog().mid(at).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(sim->countOf(QStringLiteral("XSTOP")), 1) << sim->commandLog().join(QLatin1Char(' ')).toStdString();
    }
};

TEST_P(LateReply, InAPollIsNeverTakenAndPollingResumesByItselfWithinTheDropBound) {
    Simulator& s = connectTo(carrierOf());
    const QString id = Comm_GetID();
    Polling poll(clock);
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= 2; }, kGuardMs));
    const qsizetype from = s.commandLog().size();
    s.addFault(SimFault::LateReply, 1, QStringLiteral("K1"), lateMs());
    ASSERT_TRUE(WaitUntil([&] { return s.commandLog().mid(from).contains(QStringLiteral("K1")); }, kGuardMs));
    // The late reply has gone out, and with it the replies held back behind it.
    ASSERT_TRUE(heldBackRepliesGone());
    const QString notFound = QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.");
    if (linkDrops()) {
        // Polling and batches have one patience: a reply owed past the drop bound gives the
        // instrument up, as any failed connect does; polling then waits for the user's Find.
        ASSERT_TRUE(WaitUntil([&] { return !Comm_IsOnline(); }, kGuardMs));
        EXPECT_EQ(dialogs.boxTexts(), QStringList{notFound});
        EXPECT_TRUE(mainWindow.events.contains(QStringLiteral("caption:KDX-740 Comm - [Off Line]")));
        EXPECT_GE(poll.view.editInstrumentDisabled, 1);
        EXPECT_FALSE(Ledger().replyOwed());
        s.clearLog();
        ASSERT_TRUE(Comm_Connect());
        EXPECT_EQ(s.commandLog().first(), QStringLiteral("@"));
    }
    // The polls come back and take their own replies.
    const int shown = poll.view.readingsShown;
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= shown + 3; }, kGuardMs));
    poll.stop();

    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(Comm_GetID(), id);
    EXPECT_EQ(Comm_GetChannels(), 4);
    ExpectReadingsOfTheReplies();
    if (!linkDrops()) {
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(mainWindow.events.contains(QStringLiteral("caption:KDX-740 Comm - [Off Line]")));
        EXPECT_EQ(poll.view.editInstrumentDisabled, 0);
        // The instrument got the poll's commands, the probes and the reconnect's channel count.
        const QStringList sent = s.commandLog().mid(from);
        for (const QString& c : sent)
            EXPECT_TRUE((QStringList{"V", "K2", "K1", "@", "J"}).contains(c)) << c.toStdString();
        EXPECT_GE(sent.count(QStringLiteral("@")), 1);
    }
    EXPECT_FALSE(Ledger().replyOwed());
}

TEST_P(LateReply, InABatchGroupCostsItsItemAndTheBatchIsClosed) {
    Simulator& s = connectTo(carrierOf());
    // Names of one word each: a material's name is read up to its first blank.
    for (int n = 1; n <= NUM_MATERIALS; ++n)
        SimParamsOf(s).materials[static_cast<size_t>(n)].name = QStringLiteral("Mat%1").arg(n).leftJustified(16);
    readFilmsThenHoldOthers();
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A2 5?"), lateMs());
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_EQ(runner.UploadGroup(2), COMM_TIMEOUT);
    // One message, naming the film and the cause (and, when the link dropped, what was not
    // read); the films before it read, the rest as held.
    const QString failure = QStringLiteral("Instrument Read Error: Film 5\r\nTimeout");
    EXPECT_EQ(dialogs.boxTexts(),
              QStringList{linkDrops() ? failure + QStringLiteral("\r\nThe link to the instrument dropped. Not read: Films 5 to 50.")
                                      : failure});
    expectFilms([](int n) { return n < 5; });
    QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    const int at = IndexOf(log, QStringLiteral("A2 5?"));
    ASSERT_GE(at, 0);
    // Behind the late reply nothing but probes, until the instrument answered one: then the
    // batch's "XSTOP". A link that dropped first owes it.
    QStringList after = log.mid(at + 1);
    if (!linkDrops()) {
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.takeLast(), QStringLiteral("XSTOP"));
        EXPECT_FALSE(Ledger().stopOwed());
    } else {
        EXPECT_TRUE(Ledger().stopOwed());
    }
    EXPECT_FALSE(after.isEmpty());
    EXPECT_EQ(after.count(QStringLiteral("@")), after.size()) << after.join(QLatin1Char(' ')).toStdString();

    // Once the instrument answers again, the batch is closed within a few seconds, by the link
    // on its own; the next transfer then reads the materials, each into its own record.
    ASSERT_NO_FATAL_FAILURE(expectClosedOnceBack());
    s.clearLog();
    EXPECT_EQ(runner.UploadGroup(3), 0);
    log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    for (int n = 1; n <= NUM_MATERIALS; ++n)
        EXPECT_EQ(MaterialList[static_cast<size_t>(n)].Name.str().trimmed(),
                  SimParamsOf(s).materials[static_cast<size_t>(n)].name.trimmed())
            << n;
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_FALSE(Ledger().stopOwed());
    EXPECT_FALSE(Ledger().batchOpen());
}

TEST_P(LateReply, InTheAllFilmsLoopIsNeverTakenAndTheDownloadWritesWhatMemoryHolds) {
    Simulator& s = connectTo(carrierOf());
    readFilmsThenHoldOthers();
    // Film 3's second read answered late: the next film's name must not be that reply.
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A2 3?"), lateMs());
    EXPECT_EQ(UploadAllFilms(), COMM_TIMEOUT);
    const bool back = !linkDrops();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    const QString failure = QStringLiteral("Film 3 Upload Error: Timeout");
    EXPECT_EQ(dialogs.boxes[0].text,
              back ? failure : failure + QStringLiteral("\r\nThe link to the instrument dropped. Not read: Films 3 to 50."));
    // With the link back the user may go on with film 4 (the scripted OK does); a dropped link
    // ends the loop with OK alone.
    EXPECT_EQ(dialogs.boxes[0].buttons, back ? vbOKCancel : vbOKOnly);
    expectFilms([back](int n) { return n != 3 && (back || n < 3); });
    EXPECT_EQ(s.commandLog().last(), back ? QStringLiteral("XSTOP") : QStringLiteral("@"));

    // Downloaded again, once the link has closed the batch, the films on the instrument are those
    // in memory, film for film.
    ASSERT_NO_FATAL_FAILURE(expectClosedOnceBack());
    s.clearLog();
    EXPECT_EQ(DownloadAllFilms(), 0);
    const QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(dialogs.boxes.size(), 1);
    for (int n = 1; n <= NUM_FILMS; ++n) {
        const FilmRecord memory = FilmList[static_cast<size_t>(n)];
        ASSERT_EQ(ReadFilm(n, 0), 0) << n;
        EXPECT_TRUE(FilmList[static_cast<size_t>(n)] == memory) << "film " << n;
    }
    EXPECT_FALSE(Ledger().stopOwed());
}

INSTANTIATE_TEST_SUITE_P(Link, LateReply,
                         ::testing::Combine(::testing::Values(Carrier::Tcp, Carrier::Pty), ::testing::Values(3, 5, 30)),
                         CaseName);
