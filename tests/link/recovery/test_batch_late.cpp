// The whole upload and the whole download against an instrument that answers one reply late in
// every batch, or the first "XSTOP" late or not at all, on TCP loopback and a pseudo-terminal.
// A reply 3 or 5 s late costs its item (and with it its group): every later group still runs.
// One 30 s late outlasts the drop bound: one message says the link dropped and names what was not
// read or written, and no later group is tried. In every case each "XSTART" the instrument got
// has its "XSTOP", within a few seconds of the instrument answering again.
#include "RecoveryFixture.h"

#include "link/LinkLedger.h"
#include "params/Database.h"
#include "params/DbSchema.h"
#include "platform/AppPaths.h"
#include "support/FileHelpers.h"

#include <vector>

using namespace recovery;

namespace {

// The commands the instrument received, each with the time it came on the link's clock.
struct Arrival {
    QString command;
    qint64 atMs;
};

class Arrivals {
public:
    Arrivals(Simulator& s, const LinkClock& clock) {
        QObject::connect(&s, &Simulator::commandReceived, &s,
                         [this, &clock](const QString& c) { list.push_back({c, clock.nowNs() / 1000000}); });
    }
    std::vector<Arrival> list;
};

// From now on the first command of every batch after its "XSTART" (no probe, never its "XSTOP")
// is answered lateMs late. The commands it made late are counted.
class LateInEveryBatch {
public:
    LateInEveryBatch(Simulator& s, int lateMs) {
        QObject::connect(&s, &Simulator::commandReceived, &s, [this, &s, lateMs](const QString& c) {
            if (c == QLatin1String("XSTART")) {
                inBatch_ = 0;
            } else if (c == QLatin1String("XSTOP")) {
                inBatch_ = -1;
            } else if (inBatch_ >= 0 && c != QLatin1String("@") && ++inBatch_ == 1) {
                s.addFault(SimFault::LateReply, 1, c, lateMs);   // applies to this very command
                made << c;
            }
        });
    }
    QStringList made;

private:
    int inBatch_ = -1;
};

const QString kAllUploadGroups =
    QStringLiteral("Films, Materials, Relays, Inputs, Sensors, Sources, Logic Statements, System Setup.");
const QString kAfterDownload =
    QStringLiteral(" Not done: the sensors and sources written once more, the inputs, relays, sensors and "
                   "sources read back, and the save of the database file.");
const QString kDropped = QStringLiteral("\r\nThe link to the instrument dropped.");

std::string Joined(const QStringList& l) { return l.join(QLatin1Char(' ')).toStdString(); }

}  // namespace

// The recovery fixture with a program folder, so that the whole download can save its file.
class LateBatchTest : public RecoveryTest {
protected:
    void SetUp() override {
        RecoveryTest::SetUp();
        ASSERT_TRUE(programDir.isValid());
        SetProgramFolder(programDir.path());
        CreateBlankTemplate(programDir.filePath(BlankTemplateName()));
        CurrentDbPath = dir.filePath(QStringLiteral("Line.mdb"));
    }
    void TearDown() override {
        CloseParameterDatabase();
        CurrentDbPath.clear();
        SetProgramFolder(QString());
        RecoveryTest::TearDown();
    }

    // Memory as the instrument holds it, read over the sound link, ready to be written back.
    void readEverything() {
        bool unsaved = false;
        BatchRunner runner(unsaved);
        ASSERT_TRUE(runner.UploadAll());
        ASSERT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());
        sim->clearLog();
    }

    // Every "XSTART" has its "XSTOP" before the next one, and the last one too; each "XSTOP" came
    // within `withinMs` of the command before it that was no probe (the instrument answered that
    // one at most `lateMs` after it came, so the "XSTOP" follows within a few seconds of the
    // instrument answering again). The number of batches.
    static int expectEveryBatchClosed(const std::vector<Arrival>& log, int lateMs) {
        const qint64 withinMs = lateMs + kTimeoutMs + LateMs(5);
        int batches = 0;
        bool open = false;
        qint64 lastCommandAt = 0;
        for (const Arrival& a : log) {
            if (a.command == QLatin1String("XSTART")) {
                EXPECT_FALSE(open) << "an XSTART inside a batch at " << a.atMs << " ms";
                open = true;
                ++batches;
            } else if (a.command == QLatin1String("XSTOP")) {
                EXPECT_TRUE(open) << "an XSTOP outside a batch at " << a.atMs << " ms";
                EXPECT_LE(a.atMs - lastCommandAt, withinMs) << "batch " << batches;
                open = false;
            }
            if (a.command != QLatin1String("@")) lastCommandAt = a.atMs;
        }
        EXPECT_FALSE(open) << "the last batch was left open";
        return batches;
    }

    // Once the instrument has sent everything it held back, the link has closed every batch.
    void expectNothingOwedOnceBack() {
        ASSERT_TRUE(heldBackRepliesGone());
        EXPECT_TRUE(withinClockMs([] { return !Ledger().batchOpen() && !Ledger().stopOwed() && !Ledger().replyOwed(); },
                                  LateMs(5)))
            << Joined(sim->commandLog().mid(sim->commandLog().size() - 8));
    }

    QTemporaryDir programDir;
};

// ---- One reply late in every batch ----------------------------------------------------------

using EveryBatchCase = std::tuple<Carrier, bool, int>;   // carrier, upload, seconds late

class LateInEachGroup : public LateBatchTest, public ::testing::WithParamInterface<EveryBatchCase> {
protected:
    Carrier carrierOf() const { return std::get<0>(GetParam()); }
    bool upload() const { return std::get<1>(GetParam()); }
    int lateMs() const { return LateMs(std::get<2>(GetParam())); }
    bool linkDrops() const { return lateMs() > (1 + kDropAfterTimeouts) * kTimeoutMs; }
};

std::string EveryBatchName(const ::testing::TestParamInfo<EveryBatchCase>& info) {
    return std::string(CarrierName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "_Upload_" : "_Download_") +
           std::to_string(std::get<2>(info.param)) + "s";
}

TEST_P(LateInEachGroup, CostsThatGroupAloneUnlessTheLinkDrops) {
    Simulator& s = connectTo(carrierOf());
    if (!upload()) {
        ASSERT_NO_FATAL_FAILURE(readEverything());
    }
    Arrivals arrivals(s, linkClock());
    LateInEveryBatch late(s, lateMs());
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_FALSE(upload() ? runner.UploadAll() : runner.DownloadAll());
    ASSERT_NO_FATAL_FAILURE(expectNothingOwedOnceBack());
    const QStringList boxes = dialogs.boxTexts();
    const QString error = upload() ? QStringLiteral("Instrument Read Error: ") : QStringLiteral("Instrument Write Error: ");
    const int batches = expectEveryBatchClosed(arrivals.list, lateMs());

    if (linkDrops()) {
        // The first group's late reply: one message, naming everything that was not done; no
        // later batch was begun, and behind the late reply only probes went out, then the "XSTOP".
        EXPECT_EQ(late.made.size(), 1) << Joined(late.made);
        EXPECT_EQ(batches, 1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(error)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("\r\nTimeout") + kDropped + (upload() ? QStringLiteral(" Not read: Processes")
                                                                                          : QStringLiteral(" Not written: Processes"))))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith(kAllUploadGroups + (upload() ? QString() : kAfterDownload))) << boxes[0].toStdString();
        QStringList after = s.commandLog();
        after = after.mid(after.indexOf(late.made.value(0)) + 1);
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.takeLast(), QStringLiteral("XSTOP"));
        EXPECT_EQ(after.count(QStringLiteral("@")), after.size()) << Joined(after);
        return;
    }
    // Every group ran in its own batch: the ten groups, and nothing after them (a download whose
    // groups failed reads nothing back and saves nothing). Each group whose item was answered
    // late has its one message about that item (the relays' late reply answered a pin release,
    // whose reply no one reads: it cost nothing), and none says the link dropped; a download then
    // names what it did not write and that the file was left as it was.
    EXPECT_EQ(batches, 10);
    EXPECT_EQ(late.made.size(), 9) << Joined(late.made);   // all but the group of nothing
    const QString t = QStringLiteral("\r\nTimeout");
    if (upload()) {
        EXPECT_EQ(boxes, (QStringList{
                             error + "Process 1" + t, error + "Film 1" + t, error + "Material 1" + t,
                             error + "Relay 1" + t, error + "Input 1" + t, error + "Sensor 1" + t,
                             error + "Source 1" + t, error + "Logic Statement 1" + t, error + "System Setup" + t,
                             QStringLiteral("Not read: Processes, Films, Materials, Relays, Inputs, Sensors, Sources, "
                                            "Logic Statements, System Setup.\r\nThe editor holds no instrument "
                                            "values for them: a download leaves them out.")}));
    } else {
        EXPECT_EQ(boxes, (QStringList{error + "Process 1" + t, error + "Film 1" + t,
                                      QStringLiteral("Material         material name download failed.  Retry?"),
                                      error + "Input 1" + t, error + "Sensor 1" + t, error + "Source 1" + t,
                                      error + "Logic Statement 1" + t, error + "System Setup" + t,
                                      QStringLiteral("Not written: Processes, Films, Inputs, Sensors, Sources, "
                                                     "Logic Statements, System Setup.\r\nNothing was read back, and the "
                                                     "database file Line.mdb was left as it was.")}));
        EXPECT_FALSE(FileExists(CurrentDbPath));
    }
}

INSTANTIATE_TEST_SUITE_P(Link, LateInEachGroup,
                         ::testing::Combine(::testing::Values(Carrier::Tcp, Carrier::Pty), ::testing::Bool(),
                                            ::testing::Values(3, 5, 30)),
                         EveryBatchName);

// ---- The first "XSTOP" late or lost ----------------------------------------------------------

using FirstStopCase = std::tuple<Carrier, bool, int>;   // carrier, upload, seconds late (0: lost)

class FirstStop : public LateBatchTest, public ::testing::WithParamInterface<FirstStopCase> {
protected:
    Carrier carrierOf() const { return std::get<0>(GetParam()); }
    bool upload() const { return std::get<1>(GetParam()); }
    bool lost() const { return std::get<2>(GetParam()) == 0; }
    int lateMs() const { return LateMs(std::get<2>(GetParam())); }
    bool linkDrops() const { return lateMs() > (1 + kDropAfterTimeouts) * kTimeoutMs; }
};

std::string FirstStopName(const ::testing::TestParamInfo<FirstStopCase>& info) {
    const int late = std::get<2>(info.param);
    return std::string(CarrierName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "_Upload_" : "_Download_") +
           (late == 0 ? std::string("Lost") : std::to_string(late) + "s");
}

TEST_P(FirstStop, LateOrLostCostsAtMostTheUnlockMessage) {
    Simulator& s = connectTo(carrierOf());
    if (!upload()) {
        ASSERT_NO_FATAL_FAILURE(readEverything());
    }
    Arrivals arrivals(s, linkClock());
    if (lost()) s.addFault(SimFault::Lost, 1, QStringLiteral("XSTOP"));
    else s.addFault(SimFault::LateReply, 1, QStringLiteral("XSTOP"), lateMs());
    bool unsaved = false;
    BatchRunner runner(unsaved);
    const bool complete = upload() ? runner.UploadAll() : runner.DownloadAll();
    ASSERT_NO_FATAL_FAILURE(expectNothingOwedOnceBack());
    const QString unlock = upload() ? QStringLiteral("Error: Batch Upload Unlock") : QStringLiteral("Error: Batch Download Unlock");
    const int batches = expectEveryBatchClosed(arrivals.list, lost() ? 0 : lateMs());
    // The instrument got one "XSTOP" for each "XSTART": a late reply closes its batch when it
    // comes, a lost "XSTOP" goes out once more.
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), s.countOf(QStringLiteral("XSTART"))) << Joined(s.commandLog());

    if (linkDrops()) {
        // The processes were done; the group of nothing and every named group after it were not.
        EXPECT_FALSE(complete);
        EXPECT_EQ(batches, 1);
        EXPECT_EQ(dialogs.boxTexts(),
                  QStringList{unlock + QStringLiteral("\r\nTimeout") + kDropped + (upload() ? QStringLiteral(" Not read: ") : QStringLiteral(" Not written: ")) +
                              kAllUploadGroups + (upload() ? QString() : kAfterDownload)});
        return;
    }
    // The unlock's one message, and every later group in its own batch, the download's
    // read-back of inputs, relays, sensors and sources too.
    EXPECT_EQ(dialogs.boxTexts(), QStringList{unlock});
    EXPECT_EQ(batches, upload() ? 10 : 14);
    if (!upload()) {
        EXPECT_TRUE(FileExists(CurrentDbPath));
    }
}

INSTANTIATE_TEST_SUITE_P(Link, FirstStop,
                         ::testing::Combine(::testing::Values(Carrier::Tcp, Carrier::Pty), ::testing::Bool(),
                                            ::testing::Values(0, 3, 5, 30)),
                         FirstStopName);

// ---- The dropped-link message left up ---------------------------------------------------------

// The user leaves the dropped-link message up while the instrument comes back: the batch's
// "XSTOP" reaches the instrument then, not only once the message is closed, and the transfer's
// own close of the batch afterwards sends no second one. The whole upload (a material read)
// and the film editor's All Films (a film read), each answered far past the drop bound.
class DroppedMessageLeftUp : public LateBatchTest, public ::testing::WithParamInterface<Carrier> {};

TEST_P(DroppedMessageLeftUp, TheBatchIsClosedOnceTheInstrumentAnswersAgain) {
    const struct {
        const char* name;
        const char* lateRead;
        std::function<void()> transfer;
    } routes[] = {
        {"whole upload", "F7? 1", [] {
             bool unsaved = false;
             EXPECT_FALSE(BatchRunner(unsaved).UploadAll());
         }},
        {"All Films", "A2 3?", [] { EXPECT_EQ(UploadAllFilms(), COMM_TIMEOUT); }},
    };
    Simulator& s = connectTo(GetParam());
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        s.clearLog();
        dialogs.boxes.clear();
        s.addFault(SimFault::LateReply, 1, QString::fromLatin1(route.lateRead), LateMs(30));
        // The message stays up until the instrument has answered everything and got its "XSTOP".
        bool closedWhileUp = false;
        MsgBoxResponder scripted = SetMsgBoxResponder([&](const MsgBoxCall& c) {
            dialogs.boxes.append(c);
            closedWhileUp = WaitUntil(
                [&] {
                    return s.repliesHeldBack() == 0 && s.countOf(QStringLiteral("XSTOP")) == s.countOf(QStringLiteral("XSTART"));
                },
                kGuardMs);
            return c.defaultResult();
        });
        route.transfer();
        SetMsgBoxResponder(std::move(scripted));
        ASSERT_EQ(dialogs.boxes.size(), 1) << Joined(dialogs.boxTexts());
        EXPECT_TRUE(dialogs.boxes[0].text.contains(kDropped)) << dialogs.boxes[0].text.toStdString();
        EXPECT_TRUE(closedWhileUp) << Joined(s.commandLog().mid(s.commandLog().size() - 8));
        ASSERT_NO_FATAL_FAILURE(expectNothingOwedOnceBack());
        EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), s.countOf(QStringLiteral("XSTART"))) << Joined(s.commandLog());
        EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
    }
}

INSTANTIATE_TEST_SUITE_P(Link, DroppedMessageLeftUp, ::testing::Values(Carrier::Tcp, Carrier::Pty),
                         [](const auto& info) { return std::string(CarrierName(info.param)); });

// ---- At the program's own times ---------------------------------------------------------------

// The program's reply time-out (2.0 s), probe gap and drop bound, with replies 5 and 30 s late.
class AtProgramTimes : public LateBatchTest {
protected:
    bool atProgramTimes() const override { return true; }
    Simulator& connectAtProgramTimes(Carrier c) {
        Simulator& s = connectTo(c);
        CommLink().ReplyTimeoutMs = kReplyTimeoutMs;
        CommLink().EthernetConnectWaitMs = kEthernetConnectWaitMs;
        return s;
    }
    // Until the instrument has sent what it held back, and the link has closed the batch.
    void expectClosedOnceBack(int lateMs) {
        ASSERT_TRUE(WaitUntil([this] { return sim->repliesHeldBack() == 0; }, lateMs + 5000));
        EXPECT_TRUE(WaitUntil([] { return !Ledger().batchOpen() && !Ledger().stopOwed() && !Ledger().replyOwed(); }, 5000));
    }
};

TEST_F(AtProgramTimes, TcpAMaterialRead5sLateCostsTheMaterialsAloneInTheWholeUpload) {
    Simulator& s = connectAtProgramTimes(Carrier::Tcp);
    Arrivals arrivals(s, linkClock());
    s.addFault(SimFault::LateReply, 1, QStringLiteral("F7?"), 5000);
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_FALSE(runner.UploadAll());
    ASSERT_NO_FATAL_FAILURE(expectClosedOnceBack(5000));
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{QStringLiteral("Instrument Read Error: Material 7\r\nTimeout"),
                           QStringLiteral("Not read: Materials 7 to 100.\r\nThe editor holds no "
                                          "instrument values for them: a download leaves them out.")}));
    EXPECT_EQ(expectEveryBatchClosed(arrivals.list, 5000 - kTimeoutMs + kReplyTimeoutMs), 10);
    // Between the late read and the "XSTOP" of its batch nothing but probes, a second apart.
    const QStringList log = s.commandLog();
    const qsizetype at = log.indexOf(QStringLiteral("F7? 1"));
    ASSERT_GE(at, 0);
    const qsizetype stop = log.indexOf(QStringLiteral("XSTOP"), at);
    ASSERT_GT(stop, at);
    const QStringList between = log.mid(at + 1, stop - at - 1);
    EXPECT_GE(between.size(), 1);
    EXPECT_LE(between.size(), 4) << Joined(between);
    EXPECT_EQ(between.count(QStringLiteral("@")), between.size()) << Joined(between);
}

TEST_F(AtProgramTimes, PtyTheFirstXstop5sLateCostsTheUnlockMessageAloneInTheWholeDownload) {
    Simulator& s = connectAtProgramTimes(Carrier::Pty);
    ASSERT_NO_FATAL_FAILURE(readEverything());
    Arrivals arrivals(s, linkClock());
    s.addFault(SimFault::LateReply, 1, QStringLiteral("XSTOP"), 5000);
    bool unsaved = false;
    BatchRunner runner(unsaved);
    runner.DownloadAll();
    ASSERT_NO_FATAL_FAILURE(expectClosedOnceBack(5000));
    EXPECT_EQ(dialogs.boxTexts(), QStringList{QStringLiteral("Error: Batch Download Unlock")});
    EXPECT_EQ(expectEveryBatchClosed(arrivals.list, 5000 - kTimeoutMs + kReplyTimeoutMs), 14);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), s.countOf(QStringLiteral("XSTART")));
    EXPECT_TRUE(FileExists(CurrentDbPath));
}

TEST_F(AtProgramTimes, TcpAMaterialWrite30sLateDropsTheLinkAndTheBatchIsClosedOnceItAnswers) {
    Simulator& s = connectAtProgramTimes(Carrier::Tcp);
    Arrivals arrivals(s, linkClock());
    s.addFault(SimFault::LateReply, 1, QStringLiteral("F3 "), 30000);
    dialogs.boxAnswers << vbNo;   // the name's write is not tried again
    bool unsaved = false;
    BatchRunner runner(unsaved);
    EXPECT_EQ(runner.DownloadGroup(3), COMM_TIMEOUT);
    // The group ended by the drop bound (ten seconds), not by the late answer: the instrument
    // still holds it back.
    EXPECT_GT(s.repliesHeldBack(), 0);
    const QStringList boxes = dialogs.boxTexts();
    ASSERT_EQ(boxes.size(), 2) << Joined(boxes);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(" material name download failed.  Retry?"))) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("Instrument Write Error: Material 3\r\nTimeout") + kDropped +
                            QStringLiteral(" Not written: Materials 3 to 100."));
    ASSERT_NO_FATAL_FAILURE(expectClosedOnceBack(30000));
    EXPECT_EQ(expectEveryBatchClosed(arrivals.list, 30000 - kTimeoutMs + kReplyTimeoutMs), 1);
}
