// Keeping replies to their commands: the shapes the link checks ("@" answered by an
// identification, "J" by 2 or 4, a parameter read by its items or its number), the probe after a lost reply, and a connect while the
// instrument owes answers: it may still answer until the drop bound, then it is gone.
#include "LinkTestSupport.h"
#include "instrument/SimParams.h"
#include "link/CmdFilm.h"
#include "link/CmdIO.h"
#include "link/CmdProcess.h"
#include "params/Model.h"

#include <functional>

namespace {

constexpr int kTimeoutMs = 100;   // the link's reply time-out in these tests (the program's: 2000)

}  // namespace

class ReplyOwed : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        serve(Carrier::InProcess);
        CommLink().ReplyTimeoutMs = kTimeoutMs;
    }
    // The instrument sends `stale` (frames of earlier commands, still on their way) right ahead
    // of its answer to the next command of the group.
    void staleAheadOf(const QString& group, const QList<QByteArray>& stale) {
        staleGroup = group;
        pendingStale.clear();
        for (const QByteArray& f : stale) pendingStale += f;
        if (watching) return;
        watching = true;
        QObject::connect(sim.get(), &Simulator::commandReceived, sim.get(), [this](const QString& c) {
            if (Simulator::CommandGroup(c) != staleGroup || pendingStale.isEmpty()) return;
            inproc->deliver(pendingStale);
            pendingStale.clear();
        });
    }
    QString staleGroup;
    QByteArray pendingStale;
    bool watching = false;
};

TEST_F(ReplyOwed, TheIdentificationAndTheChannelCountTakeOnlyTheirOwnShape) {
    const QByteArray readings = Comm_BuildReplyFrame('A', "14 0.0 0.0 0.000 -1.0");
    const QByteArray pairs = Comm_BuildReplyFrame('A', "1,25 2,15 3,0 4,");
    const QByteArray empty = Comm_BuildReplyFrame('A', QByteArray());
    const QByteArray id = Comm_BuildReplyFrame('A', "KDX740  6.43");
    staleAheadOf(QStringLiteral("@"), {readings, pairs, empty});
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("@")), sim->identification().trimmed());
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(CommLink().InstrumentID, sim->identification());
    // Frames came that were not the awaited one's: the link is no longer sure whose the next is.
    EXPECT_TRUE(Ledger().replyOwed());
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "@", "J"}));

    staleAheadOf(QStringLiteral("J"), {id, pairs, empty, Comm_BuildReplyFrame('A', "3")});
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);

    // An error letter is the instrument's own answer, whatever it carries.
    sim->setStatusFor(QStringLiteral("J"), 'B', 1);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_NOT_READY);
}

TEST_F(ReplyOwed, AChannelCountOfAnotherShapeIsNeverTakenAndTheConnectKeepsTheCount) {
    CommLink().NumChannels = 2;
    sim->setChannels(3);
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_GetChannels(), 2);
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_TRUE(CommLink().Online);
}

TEST_F(ReplyOwed, TheProbeDropsEverythingAheadOfTheIdentificationItKnows) {
    ASSERT_TRUE(Comm_Connect());
    sim->setHandler(QStringLiteral("Q"), [](const QString& c) { return SimReply{'A', c.mid(1)}; });
    sim->addFault(SimFault::NoReply, 1, QStringLiteral("Q 1"));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q 1")), QString());
    EXPECT_TRUE(Ledger().replyOwed());
    // Ahead of the probe's answer: a name that reads like an identification, a reply of the
    // instrument's own kind with another firmware, and a damaged frame.
    QByteArray damaged = Comm_BuildReplyFrame('A', "KDX740  6.43");
    damaged[damaged.size() - 1] = static_cast<char>(damaged.at(damaged.size() - 1) ^ 1);
    staleAheadOf(QStringLiteral("@"),
                 {Comm_BuildReplyFrame('A', "Run 12          "), Comm_BuildReplyFrame('A', "KDX740  6.50"), damaged});
    sim->clearLog();
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q 2")), QStringLiteral("2"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "Q 2"}));
    EXPECT_EQ(CommLink().InstrumentID, sim->identification());
    EXPECT_FALSE(Ledger().replyOwed());
}

TEST_F(ReplyOwed, AQuietInstrumentThatOwesAnswersStaysOnLineUntilTheDropBoundThenIsNotFound) {
    ASSERT_TRUE(Comm_Connect());
    mainWindow.events.clear();
    sim->addFault(SimFault::NoReply, -1);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("K1")), QString());
    ASSERT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    QElapsedTimer owed;   // the reply has been owed from about now
    owed.start();
    // A reconnect gets no identification within the drop bound: the instrument may still answer
    // what it owes. The link stays on line with status 1, so the next poll connects again; no box.
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    EXPECT_TRUE(CommLink().Online);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_TRUE(mainWindow.events.isEmpty()) << mainWindow.events.join(QLatin1Char('|')).toStdString();
    // Reconnects until the reply has been owed for the drop bound (five reply time-outs, the
    // probes of the connects unanswered): then the connect gives it up, as any instrument that
    // does not answer, and no sooner.
    int reconnects = 1;
    while (Comm_Connect()) {
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
        ASSERT_LE(++reconnects, kDropAfterTimeouts + 1);
    }
    EXPECT_GE(owed.elapsed(), (kDropAfterTimeouts - 1) * CommLink().ReplyTimeoutMs);
    EXPECT_FALSE(CommLink().Online);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate."));
    // What it owed is forgotten: another instrument in its place is identified at once.
    EXPECT_FALSE(Ledger().replyOwed());
    sim->clearFaults();
    sim->setIdentification(QStringLiteral("KDX740C 6.50"));
    sim->clearLog();
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_GetID(), QStringLiteral("KDX740C 6.50"));
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "J"}));
}

// Each parameter read names the shape its reply takes: a query of several items takes
// "item,value" words naming an asked item, a query of one item one word, a single value no pair.
// A frame of another shape that comes ahead of the answer (a reading, a name, another query's
// items) is an earlier command's: it is dropped, and the read stores what the instrument holds.
TEST_F(ReplyOwed, EachReadTakesOnlyAReplyOfItsOwnShape) {
    const QByteArray readings = Comm_BuildReplyFrame('A', "14 0.0 0.0 0.000 -1.0");
    const QByteArray name = Comm_BuildReplyFrame('A', "Film 4          ");
    const QByteArray number = Comm_BuildReplyFrame('A', "12");
    const QByteArray onePair = Comm_BuildReplyFrame('A', "3,0");
    const QByteArray otherItems = Comm_BuildReplyFrame('A', "2,15 3,0 4,");
    SimParamSet& inst = SimParamsOf(*sim);
    inst.layers[1][1] = 123;
    inst.processes[1].items[2] = 7;
    inst.materials[1].density = 250;
    inst.relays[1].state = 1;
    inst.inputs[1].state = 0;
    struct Case {
        const char* what;
        QString group;
        QList<QByteArray> stale;
        std::function<int16_t()> read;
        std::function<bool()> holds;
    };
    int16_t inputState = -1, relayState = -1;
    const Case cases[] = {
        {"whole layer", "D", {readings, name}, [] { return ReadLayer(1, 0); },
         [] { return LayerPool[1].Rate == 12.3; }},
        {"one layer item", "D", {otherItems, readings}, [] { return ReadLayer(1, 1); },
         [] { return LayerPool[1].Rate == 12.3; }},
        {"process item", "C", {otherItems, onePair}, [] { return ReadProcess(1, 2); },
         [] { return ProcessList[1].Number_Layers == 7; }},
        {"material density", "F", {otherItems, onePair}, [] { return ReadMaterial(1, 2); },
         [] { return MaterialList[1].Density == 2.5; }},
        {"input and relay states", "GC", {readings, number, name},
         [&] { return ReadIOState(1, inputState, relayState); },
         [&] { return relayState == 1 && inputState == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPool[1].Rate = 0;
        ProcessList[1].Number_Layers = 0;
        MaterialList[1].Density = 0;
        staleAheadOf(c.group, c.stale);
        EXPECT_EQ(c.read(), 0);
        EXPECT_TRUE(c.holds());
        // Frames came that were not the read's: the next command is preceded by the probe.
        EXPECT_TRUE(Ledger().replyOwed());
        sim->clearLog();
        EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
        EXPECT_EQ(sim->commandLog(), (QStringList{"@", "J"}));
    }
}
