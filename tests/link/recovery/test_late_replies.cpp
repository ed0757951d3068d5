// Replies 3, 5 and 30 s late, on TCP loopback and a pseudo-terminal: in a poll, in a batch group
// and in the film editor's all-films loop. A late reply is never another command's data: what
// memory holds afterwards is what the instrument holds, polling comes back by itself, and no
// batch stays open.
#include "RecoveryFixture.h"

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
    // The probe sent right after the time-out waits one time-out more: a reply 3 s late comes
    // within it (and the probe's answer right behind it); one 5 or 30 s late does not.
    bool backWithinTheProbe() const { return lateMs() < 2 * kTimeoutMs; }
};

TEST_P(LateReply, InAPollIsNeverTakenAndPollingResumesByItself) {
    Simulator& s = connectTo(carrierOf());
    const QString id = Comm_GetID();
    Polling poll;
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= 2; }, kGuardMs));
    const qsizetype from = s.commandLog().size();
    s.addFault(SimFault::LateReply, 1, QStringLiteral("K1"), lateMs());
    ASSERT_TRUE(WaitUntil([&] { return s.commandLog().mid(from).contains(QStringLiteral("K1")); }, kGuardMs));
    // The late reply has gone out, and with it the replies held back behind it; then the polls
    // come back of themselves.
    ASSERT_TRUE(heldBackRepliesGone());
    const int shown = poll.view.readingsShown;
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= shown + 3; }, kGuardMs));
    poll.stop();

    EXPECT_TRUE(Comm_IsOnline());
    EXPECT_EQ(Comm_GetID(), id);
    EXPECT_EQ(Comm_GetChannels(), 4);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(mainWindow.events.contains(QStringLiteral("caption:KDX-740 Comm - [Off Line]")));
    EXPECT_EQ(poll.view.editInstrumentDisabled, 0);
    ExpectReadingsOfTheReplies();
    // The instrument got the poll's commands, the probes and the reconnect's channel count.
    const QStringList sent = s.commandLog().mid(from);
    for (const QString& c : sent)
        EXPECT_TRUE((QStringList{"V", "K2", "K1", "@", "J"}).contains(c)) << c.toStdString();
    EXPECT_GE(sent.count(QStringLiteral("@")), 1);
    EXPECT_FALSE(CommLink.ReplyOwed);
}

TEST_P(LateReply, InABatchGroupIsNeverTakenAndTheBatchIsClosed) {
    Simulator& s = connectTo(carrierOf());
    // Names of one word each: a material's name is read up to its first blank.
    for (int n = 1; n <= NUM_MATERIALS; ++n)
        SimParamsOf(s).materials[static_cast<size_t>(n)].name = QStringLiteral("Mat%1").arg(n).leftJustified(16);
    readFilmsThenHoldOthers();
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A2 5?"), lateMs());
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_EQ(runner.UploadGroup(2), COMM_TIMEOUT);
    // One message, naming the film and the cause; the films before it read, the rest as held.
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Instrument Read Error: Film 5\r\nTimeout")});
    expectFilms([](int n) { return n < 5; });
    QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    const int at = IndexOf(log, QStringLiteral("A2 5?"));
    ASSERT_GE(at, 0);
    if (backWithinTheProbe()) {
        // The probe's identification came back right behind the late reply: the batch closes.
        EXPECT_EQ(log.mid(at + 1), (QStringList{"@", "XSTOP"}));
        EXPECT_FALSE(CommLink.StopOwed);
    } else {
        // The probe went unanswered too: the link dropped, and the batch's "XSTOP" is owed.
        EXPECT_EQ(log.mid(at + 1), QStringList{QStringLiteral("@")});
        EXPECT_TRUE(CommLink.StopOwed);
    }

    // The instrument has answered all it owed; the next transfer first closes the batch, then
    // reads the materials, each into its own record.
    ASSERT_TRUE(heldBackRepliesGone());
    s.clearLog();
    EXPECT_EQ(runner.UploadGroup(3), 0);
    log = s.commandLog();
    if (backWithinTheProbe()) {
        EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    } else {
        EXPECT_EQ(log.mid(0, 3), (QStringList{"@", "XSTOP", "XSTART"}));
    }
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    for (int n = 1; n <= NUM_MATERIALS; ++n)
        EXPECT_EQ(MaterialList[static_cast<size_t>(n)].Name.str().trimmed(),
                  SimParamsOf(s).materials[static_cast<size_t>(n)].name.trimmed())
            << n;
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_FALSE(CommLink.StopOwed);
    EXPECT_FALSE(CommLink.BatchOpen);
}

TEST_P(LateReply, InTheAllFilmsLoopIsNeverTakenAndTheDownloadWritesWhatMemoryHolds) {
    Simulator& s = connectTo(carrierOf());
    readFilmsThenHoldOthers();
    // Film 3's second read answered late: the next film's name must not be that reply.
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A2 3?"), lateMs());
    EXPECT_EQ(UploadAllFilms(), COMM_TIMEOUT);
    const bool back = backWithinTheProbe();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Film 3 Upload Error: Timeout"));
    // With the link back the user may go on with film 4 (the scripted OK does); a dropped link
    // ends the loop with OK alone.
    EXPECT_EQ(dialogs.boxes[0].buttons, back ? vbOKCancel : vbOKOnly);
    expectFilms([back](int n) { return n != 3 && (back || n < 3); });
    EXPECT_EQ(s.commandLog().last(), back ? QStringLiteral("XSTOP") : QStringLiteral("@"));

    // Downloaded again, the films on the instrument are those in memory, film for film.
    ASSERT_TRUE(heldBackRepliesGone());
    s.clearLog();
    EXPECT_EQ(DownloadAllFilms(), 0);
    const QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), back ? QStringLiteral("XSTART") : QStringLiteral("@"));
    if (!back) {
        EXPECT_EQ(log.mid(1, 2), (QStringList{"XSTOP", "XSTART"}));
    }
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(dialogs.boxes.size(), 1);
    for (int n = 1; n <= NUM_FILMS; ++n) {
        const FilmRecord memory = FilmList[static_cast<size_t>(n)];
        ASSERT_EQ(ReadFilm(n, 0), 0) << n;
        EXPECT_TRUE(FilmList[static_cast<size_t>(n)] == memory) << "film " << n;
    }
    EXPECT_FALSE(CommLink.StopOwed);
}

INSTANTIATE_TEST_SUITE_P(Link, LateReply,
                         ::testing::Combine(::testing::Values(Carrier::Tcp, Carrier::Pty), ::testing::Values(3, 5, 30)),
                         CaseName);
