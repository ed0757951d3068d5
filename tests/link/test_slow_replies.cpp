// A slow instrument: a reply that came in time while a message box was held open is taken, a
// reply that comes after its command's time-out is let go by rather than taken as the next
// command's answer, and a read that fails keeps the record whole. The link's reply time-out is
// shortened, and every delay and box is the same share of it as on the program's 2.0 s.
#include "LinkTestSupport.h"

#include "instrument/SimParams.h"
#include "link/CmdFilm.h"
#include "params/Model.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The user keeps a message box open for holdMs (its nested event loop runs meanwhile), then
// answers it with OK. Installed over the fixture's scripted boxes and taken away again.
class HeldBoxes {
public:
    explicit HeldBoxes(int holdMs)
        : old_(SetMsgBoxResponder([this, holdMs](const MsgBoxCall& box) {
              texts << box.text;
              QEventLoop held;
              QTimer::singleShot(holdMs, &held, &QEventLoop::quit);
              held.exec();
              return static_cast<int>(vbOK);
          })) {}
    ~HeldBoxes() { SetMsgBoxResponder(old_); }
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;
    QStringList texts;

private:
    MsgBoxResponder old_;
};

constexpr int kTimeoutMs = 1000;   // the link's reply time-out in these tests (the program's: 2000)
// A reply 1.5 s late on 2.0 s, a box held 5 s.
constexpr int kInTimeMs = kTimeoutMs * 3 / 4;
constexpr int kBoxHeldMs = kTimeoutMs * 5 / 2;

}  // namespace

class SlowReplies : public LinkTest, public ::testing::WithParamInterface<Carrier> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        serve(GetParam());
        ASSERT_TRUE(openTransport());
        CommLink().ReplyTimeoutMs = kTimeoutMs;
    }
};

TEST_P(SlowReplies, AReplyThatCameInTimeIsTakenWhileABoxIsHeldOpenPastTheTimeOut) {
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("J"), kInTimeMs);
    HeldBoxes boxes(kBoxHeldMs);
    // A window event inside the wait: a box that the user leaves open well past the time-out.
    QTimer::singleShot(kTimeoutMs / 8, [] { MsgBox(QStringLiteral("Log file size is 1000001. Delete?"), vbOKOnly); });
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(boxes.texts.size(), 1);
    // The reply arrived while the box was open; the link goes on without a time-out to recover.
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(sim->commandLog(), (QStringList{"J", "J"}));
}

TEST_P(SlowReplies, AConnectWhoseChannelReplyComesDuringAHeldBoxCountsTheChannels) {
    sim->setChannels(2);
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("J"), kInTimeMs);
    HeldBoxes boxes(kBoxHeldMs);
    // The process list read ends just before "J" goes out; a box comes up during its wait.
    mainWindow.onLoadProcesses = [] {
        QTimer::singleShot(kTimeoutMs / 8, [] { MsgBox(QStringLiteral("Held open"), vbOKOnly); });
    };
    ASSERT_TRUE(Comm_Connect());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Held open")});
    EXPECT_EQ(Comm_GetChannels(), 2);
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "J"}));
}

TEST_P(SlowReplies, AReplyAfterItsTimeOutIsNeverTheNextCommandsAnswer) {
    // Every command is answered slowly, in the order it came; the instrument owes the first
    // command's answer past its time-out, and the second command goes out the moment the first
    // has timed out (an error box answered at once), after the probe: its identification comes
    // back behind the late answer, which is dropped.
    sim->setHandler(QStringLiteral("Q"), [](const QString& c) { return SimReply{'A', c.mid(1)}; });
    sim->addFault(SimFault::LateReply, 1, QStringLiteral("Q first"), kTimeoutMs * 5 / 4);
    sim->addFault(SimFault::LateReply, -1, QStringLiteral("Q"), kTimeoutMs / 2);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q first")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    MsgBox(QStringLiteral("Upload Error: Timeout"), vbOKOnly);   // answered at once
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q second")), QStringLiteral("second"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q third")), QStringLiteral("third"));
    EXPECT_EQ(sim->commandLog(), (QStringList{"Q first", "@", "Q second", "Q third"}));
}

INSTANTIATE_TEST_SUITE_P(Link, SlowReplies, ::testing::Values(Carrier::InProcess, Carrier::Tcp, Carrier::Pty),
                         [](const auto& info) { return std::string(CarrierName(info.param)); });

// An "All Films" upload on a slow link, as the film editor runs it: each film read in turn, an
// error box for a film that failed, answered at once.
TEST_F(LinkTest, AFilmAnsweredLateLeavesTheNextFilmItsOwnNameAndKeepsItsOwn) {
    Simulator& s = serve(Carrier::Tcp);
    ASSERT_TRUE(openTransport());
    CommLink().ReplyTimeoutMs = kTimeoutMs;
    CommLink().NumChannels = 4;
    InitDefaults();
    SimParamSet& set = SimParamsOf(s);
    for (int n = 2; n <= 4; ++n) set.films[n].name = QStringLiteral("Sim film %1").arg(n).leftJustified(16);
    for (int n = 2; n <= 4; ++n) FilmList[n].Name = QStringLiteral("Held film %1").arg(n);
    const FilmRecord film3 = FilmList[3];
    // Film 3's name is answered 2.5 s late (on 2.0 s); the next film's name, which goes out the
    // moment film 3 has timed out, 1 s late (a slow instrument answers in turn).
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A1 3?"), kTimeoutMs * 5 / 4);
    s.addFault(SimFault::LateReply, 1, QStringLiteral("A1 4?"), kTimeoutMs / 2);
    QList<int> results;
    for (int n = 2; n <= 4; ++n) {
        results << ReadFilm(n, 0);
        if (results.last() != 0) MsgBox(QStringLiteral("Film %1 Upload Error: ").arg(n) + Comm_ErrorText(results.last()));
    }
    EXPECT_EQ(results, (QList<int>{0, COMM_TIMEOUT, 0}));
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Film 3 Upload Error: Timeout")});
    EXPECT_EQ(FilmList[2].Name.str(), set.films[2].name);
    EXPECT_TRUE(FilmList[3] == film3) << FilmList[3].Name.str().toStdString();
    EXPECT_EQ(FilmList[4].Name.str(), set.films[4].name);
    EXPECT_EQ(s.countOf(QStringLiteral("A1 4?")), 1);
}
