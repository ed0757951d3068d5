// The batch upload and download against the simulated instrument over TCP loopback: the batches
// and their commands, the whole round trip of a full parameter set, the model checks, time-outs
// in the middle of a group, a refused "XSTART", and the read-back, backup and save of the whole
// download.
#include "InstrumentSet.h"
#include "ProcessEditorFixture.h"

#include "editors/process/BatchTransfer.h"
#include "link/CmdSet.h"
#include "link/LinkAnswering.h"
#include "support/FileHelpers.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QPushButton>
#include <QTreeWidgetItem>

using namespace editor_test;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The letter groups each batch of groups 0..9 may use.
const QList<QSet<QString>> kUploadGroups = {
    {"C", "D"}, {}, {"A"}, {"F"}, {"GB"}, {"GA"}, {"HA", "HE"}, {"HB", "HF"}, {"I"}, {"B"},
};
const QList<QSet<QString>> kDownloadGroups = {
    {"C", "D"}, {}, {"A"}, {"F"}, {"GA", "GB"}, {"GA"}, {"HA", "HE"}, {"HB", "HF"}, {"I"}, {"B"},
};

class BatchTransfer : public EditorTest {};

}  // namespace

TEST_F(BatchTransfer, TheWholeUploadReadsEveryGroupInItsOwnBatch) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    // Counts the instrument sends are replaced by those of the chain.
    SimParamsOf(s).processes[1].items[2] = 9;
    SimParamsOf(s).processes[1].items[4] = 9;
    SimParamsOf(s).processes[7].items[3] = 0;

    frmProcess& f = newForm();
    EXPECT_TRUE(f.UploadAll());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit - [Instrument Upload]"));
    EXPECT_EQ(EditSource(), 1);
    EXPECT_TRUE(f.InstrumentDataUnsaved);

    QStringList outside;
    const std::vector<Batch> batches = Batches(s.commandLog(), &outside);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(" / ").toStdString();
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 10);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 10);
    ASSERT_EQ(batches.size(), 10u);
    for (int g = 0; g < 10; ++g) EXPECT_EQ(batches[static_cast<size_t>(g)].groups(), kUploadGroups[g]) << "group " << g;
    EXPECT_EQ(batches[0].count("C"), 99 * 4);
    EXPECT_EQ(batches[0].count("D"), 4 + 4 + 1 + 2);  // one read per chain record
    EXPECT_EQ(batches[0].commands.first(), QStringLiteral("C1? 1"));
    EXPECT_EQ(batches[2].count("A"), 50 * 5);
    EXPECT_EQ(batches[3].count("F"), 100 * 3);
    EXPECT_EQ(batches[4].count("GB"), 16);
    EXPECT_EQ(batches[5].count("GA"), 16);
    EXPECT_EQ(batches[6].commands.size(), 4 * 3);
    EXPECT_EQ(batches[8].count("I"), 32);
    EXPECT_EQ(batches[9].commands.size(), 1);

    EXPECT_EQ(ProcessList[1].First_Layer, 10);
    EXPECT_EQ(ProcessList[1].Number_Layers, 3);
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 4);
    EXPECT_EQ(ProcessList[2].Number_Layers, 1);
    EXPECT_EQ(ProcessList[2].Number_Act_Layers, 4);
    EXPECT_EQ(ProcessList[7].First_Layer, -1);
    EXPECT_EQ(ProcessList[7].Number_Act_Layers, 0);
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral("Recipe 3        "));
    EXPECT_EQ(LayerPool[12].CoDep_Layer, -1);
    EXPECT_EQ(LayerPool[12].Next_Layer, 13);
    EXPECT_EQ(FilmList[50].Name.trimmed(), QStringLiteral("Coat 50"));
    EXPECT_EQ(LogicList[1].Then, 101);
}

TEST_F(BatchTransfer, AWholeDownloadLeavesTheInstrumentHoldingTheProgramsSet) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    const QString original = workDir.filePath(QStringLiteral("instrument_before.json"));
    ASSERT_TRUE(SaveSimParams(SimParamsOf(s), original));

    frmProcess& f = newForm();
    ASSERT_TRUE(f.UploadAll());
    const QString db = workDir.filePath(QStringLiteral("Coater.mdb"));
    saveFile(db);
    CurrentDbPath = db;
    f.InstrumentDataUnsaved = false;  // saved, as the editor's Save As leaves it

    // A wiped instrument gets the program's set.
    SimParamsOf(s) = SimParamSet{};
    s.clearLog();
    const auto memory = ParameterSnapshot::Take();
    EXPECT_TRUE(f.DownloadAll());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    QStringList outside;
    const std::vector<Batch> batches = Batches(s.commandLog(), &outside);
    ASSERT_EQ(batches.size(), 14u);  // ten groups, then the read-back of inputs, relays, sensors, sources
    for (int g = 0; g < 10; ++g) EXPECT_EQ(batches[static_cast<size_t>(g)].groups(), kDownloadGroups[g]) << "group " << g;
    EXPECT_EQ(batches[0].count("C"), 99 * 4);
    EXPECT_EQ(batches[0].count("D"), 2 * (4 + 4 + 1 + 2));  // two exchanges per record
    // Group 4: sixteen pairs of pin clearings before the first relay.
    for (int j = 1; j <= 16; ++j) {
        EXPECT_EQ(batches[4].commands[2 * j - 2], QStringLiteral("GA%1 3,0").arg(j));
        EXPECT_EQ(batches[4].commands[2 * j - 1], QStringLiteral("GB%1 5,0").arg(j));
    }
    EXPECT_EQ(batches[4].count("GB"), 32);
    EXPECT_EQ(batches[10].groups(), QSet<QString>{"GA"});
    EXPECT_EQ(batches[11].groups(), QSet<QString>{"GB"});
    EXPECT_EQ(batches[12].groups(), (QSet<QString>{"HA", "HE"}));
    EXPECT_EQ(batches[13].groups(), (QSet<QString>{"HB", "HF"}));
    // The rewrite of sensors and sources, channel by channel, outside any batch.
    ASSERT_EQ(outside.size(), 8);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_TRUE(outside[2 * c - 2].startsWith(QStringLiteral("HA%1 ").arg(c))) << outside[2 * c - 2].toStdString();
        EXPECT_TRUE(outside[2 * c - 1].startsWith(QStringLiteral("HB%1 ").arg(c))) << outside[2 * c - 1].toStdString();
    }

    // The instrument's saved state equals the set it was given, every item the program writes
    // among it.
    const QString after = workDir.filePath(QStringLiteral("instrument_after.json"));
    ASSERT_TRUE(SaveSimParams(SimParamsOf(s), after));
    SimParamSet expected, got;
    ASSERT_TRUE(LoadSimParams(expected, original));
    ASSERT_TRUE(LoadSimParams(got, after));
    for (int p = 1; p <= 99; ++p) EXPECT_EQ(got.processes[static_cast<size_t>(p)], expected.processes[static_cast<size_t>(p)]) << p;
    for (int l = 1; l <= 999; ++l) EXPECT_EQ(got.layers[static_cast<size_t>(l)], expected.layers[static_cast<size_t>(l)]) << l;
    for (int n = 1; n <= 50; ++n) EXPECT_EQ(got.films[static_cast<size_t>(n)], expected.films[static_cast<size_t>(n)]) << n;
    EXPECT_TRUE(got.materials == expected.materials);
    EXPECT_TRUE(got.system == expected.system);
    EXPECT_TRUE(got.sensors == expected.sensors);
    EXPECT_TRUE(got.sources == expected.sources);
    EXPECT_TRUE(got.inputs == expected.inputs);
    EXPECT_TRUE(got.relays == expected.relays);
    EXPECT_TRUE(got.logic == expected.logic);
    EXPECT_TRUE(got == expected);

    // Memory is unchanged (the read-back found what was written); the file was backed up once
    // and saved.
    EXPECT_TRUE(ProcessList == memory->processes);
    EXPECT_TRUE(LayerPool == memory->layers);
    EXPECT_TRUE(SensorList == memory->sensors);
    EXPECT_TRUE(RelayList == memory->relays);
    const QString backup = workDir.filePath(QStringLiteral("Coater_org.mdb"));
    EXPECT_TRUE(FileExists(backup));
    EXPECT_FALSE(f.InstrumentDataUnsaved);
    const QByteArray backupBytes = FileBytes(backup);

    // A second download into the same file makes no second backup.
    ProcessList[4].Name = "Changed";
    EXPECT_TRUE(f.DownloadAll());
    EXPECT_EQ(FileBytes(backup), backupBytes);
    ResetTables();
    ASSERT_TRUE(DBOpen(db));
    EXPECT_EQ(ProcessList[4].Name.trimmed(), QStringLiteral("Changed"));
}

TEST_F(BatchTransfer, ATwoChannelInstrumentRefusesAProcessThatUsesOutputThree) {
    Simulator& s = serve(2, true);
    MakeChain(4, "1 | 2");
    LayerPool[2].Output_Number = 3;
    frmProcess& f = newForm();

    EXPECT_EQ(f.DownloadGroup(0), 95);
    const QString message = QStringLiteral("Instrument Write Error: Process 4 requires four channel KDX-740.\r\n"
                                           "Process downloads aborted!\r\n4 Channels Required");
    EXPECT_EQ(dialogs.boxTexts(), QStringList{message});
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP"}));

    dialogs.boxes.clear();
    s.clearLog();
    EXPECT_FALSE(f.DownloadAll());
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{message, "Wrong instrument for this database.\r\nRemaining downloads aborted."}));
    for (const MsgBoxCall& b : dialogs.boxes) {
        EXPECT_EQ(b.buttons, vbOKOnly);
        EXPECT_EQ(b.icon, 0);
    }
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP"}));  // no write of any group

    // From the Download button with "ALL": the question, the refusal, the end of the download.
    dialogs.boxes.clear();
    s.clearLog();
    TransferChoice.UpDnAll = 1;
    dialogs.boxAnswers << vbNo;
    f.cmdDownLoad_Click();
    ASSERT_EQ(dialogs.boxTexts().size(), 3);
    EXPECT_EQ(dialogs.boxTexts().mid(1),
              (QStringList{message, "Wrong instrument for this database.\r\nRemaining downloads aborted."}));
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP"}));
    EXPECT_TRUE(f.cmdDownload->isEnabled());
}

TEST_F(BatchTransfer, ACoDepositionProcessNeedsTheCoDepositionModel) {
    Simulator& s = serve(4, false);
    MakeChain(2, "1");
    MakeChain(6, "3+4");
    frmProcess& f = newForm();
    EXPECT_EQ(f.DownloadGroup(0), 96);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Instrument Write Error: Process 6 requires CoDep model KDX-740C.\r\n"
                                              "Process downloads aborted!\r\nCoDep Required"});
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP"}));
}

TEST_F(BatchTransfer, ATimeOutInTheMiddleOfTheDownloadIsReportedClosedAndLosesNothing) {
    Simulator& s = serve();
    MakeChain(1, "1 | 2+3");
    MakeChain(2, "4");
    LayerPool[3].Output_Number = 2;
    ProcessList[1].Name = "Mirror";
    // Both tries of the record's first exchange go unanswered.
    s.addFault(SimFault::NoReply, 2, QStringLiteral("D3 "));
    const auto before = ParameterSnapshot::Take();

    frmProcess& f = newForm();
    EXPECT_EQ(f.DownloadGroup(0), 1);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Instrument Write Error: Process 1  Layer: 2.2\r\nTimeout"});
    const QStringList log = s.commandLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    // The instrument is left with process 1 empty; process 2 is not written.
    EXPECT_TRUE(log.contains(QStringLiteral("C1 3,-1")));
    EXPECT_TRUE(log.contains(QStringLiteral("C1 4,0")));
    EXPECT_FALSE(log.contains(QStringLiteral("C2 1,Process 2       ")));
    EXPECT_EQ(SimParamsOf(s).processes[1].items[3], -1);
    // Memory keeps the whole chain.
    EXPECT_TRUE(ProcessList == before->processes);
    EXPECT_TRUE(LayerPool == before->layers);
}

TEST_F(BatchTransfer, ATimeOutInTheFilmsEndsOnlyThatGroupOfTheWholeUpload) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    s.addFault(SimFault::NoReply, 1, QStringLiteral("A1 7?"));
    frmProcess& f = newForm();
    EXPECT_FALSE(f.UploadAll());
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"Instrument Read Error: Film 7\r\nTimeout",
                                               "Not read: Films 7 to 50.\r\nThe editor holds no instrument values for "
                                               "them: a download leaves them out."}));
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(FilmList[static_cast<size_t>(n)].Name.trimmed(), QStringLiteral("Coat %1").arg(n));
    for (int n = 7; n <= 50; ++n) EXPECT_EQ(FilmList[static_cast<size_t>(n)].Name.trimmed(), QStringLiteral("Film %1").arg(n));
    const std::vector<Batch> batches = Batches(s.commandLog());
    ASSERT_EQ(batches.size(), 10u);
    // Closed right after the failure and the probe that found the instrument answering again.
    EXPECT_EQ(batches[2].commands.mid(batches[2].commands.size() - 2), (QStringList{"A1 7?", "@"}));
    EXPECT_EQ(batches[3].count("F"), 300);                          // the materials are still read
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 10);
    EXPECT_EQ(MaterialList[100].Name.trimmed(), QStringLiteral("Mat100"));
}

TEST_F(BatchTransfer, AFailingLayerReadEmptiesThatProcessAndEndsTheGroup) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    s.setStatusFor(QStringLiteral("D12?"), 'D', 1);
    frmProcess& f = newForm();
    EXPECT_EQ(f.UploadGroup(0), 5);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Upload error. Bad Data.\r\nProcess: 1  Layer: 12"});
    EXPECT_EQ(ProcessList[1].First_Layer, -1);
    EXPECT_EQ(ProcessList[1].Number_Layers, 0);
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 0);
    EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("Process 2"));  // not read
    EXPECT_EQ(s.commandLog().last(), QStringLiteral("XSTOP"));
}

// A number the instrument holds beyond what its member takes fails that read like any failed read,
// and the message names the item and its value.
TEST_F(BatchTransfer, ANumberTooWideForItsMemberFailsTheReadAndIsNamed) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    SimParamsOf(s).layers[12][9] = 40000;  // a sensor number, read as a 16-bit whole number
    SimParamsOf(s).system[2] = 70000;
    frmProcess& f = newForm();
    EXPECT_EQ(f.UploadGroup(0), CMD_TOO_WIDE);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Upload error. Bad Data.\r\nProcess: 1  Layer: 12\r\n"
                                              "The reply's item 9 = 40000 does not fit the program's field."});
    EXPECT_EQ(ProcessList[1].Number_Act_Layers, 0);
    dialogs.boxes.clear();
    const SystemBlock kept = SystemParams;
    EXPECT_EQ(f.UploadGroup(9), CMD_TOO_WIDE);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Instrument Read Error: System Setup\r\nBad Data\r\n"
                                              "The reply's item 2 = 70000 does not fit the program's field."});
    EXPECT_TRUE(SystemParams == kept);
}

// A name the link cannot carry is not sent, and the message says so rather than reporting the
// instrument's "Bad Command", which would read as the instrument's refusal.
TEST_F(BatchTransfer, ANameThatCannotGoOnTheWireStopsItsGroupBeforeAnythingIsSent) {
    struct Case {
        int group;
        const char* line;
        std::function<void(const QString&)> name;
    };
    const QString bang = QStringLiteral("Bad!Name");
    const QString wide = QStringLiteral("Bad") + QChar(0x03A9);     // no Latin-1 byte
    const QString zero = QStringLiteral("Bad") + QChar(0) + QStringLiteral("x");
    // Once such a name went out as far as the link, after "XSTART"; the check before the download
    // now names it and sends nothing.
    const std::vector<std::pair<Case, QString>> cases = {
        {{0, "Processes, Process 2: Name = \"Bad!Name\" (cannot be sent: it holds \"!\")",
          [](const QString& t) { ProcessList[2].Name = t; }}, bang},
        {{2, "Films, Film 2: Name = \"Bad\u03a9\" (cannot be sent: it holds a character without a Latin-1 byte)",
          [](const QString& t) { FilmList[2].Name = t; }}, wide},
        {{3, "Materials, Material 2: Name = \"Bad\\x00x\" (cannot be sent: it holds a control character)",
          [](const QString& t) { MaterialList[2].Name = t; }}, zero},
        {{4, "RelaysV9, Relay 2: Name = \"Bad!Name\" (cannot be sent: it holds \"!\")",
          [](const QString& t) { RelayList[2].Name = t; }}, bang},
        {{5, "InputsV9, Input 2: Name = \"Bad\u03a9\" (cannot be sent: it holds a character without a Latin-1 byte)",
          [](const QString& t) { InputList[2].Name = t; }}, wide},
        {{8, "Logic, Statement 2: Name = \"Bad!Name\" (cannot be sent: it holds \"!\")",
          [](const QString& t) { LogicList[2].Name = t; }}, bang},
    };
    Simulator& s = serve();
    frmProcess& f = newForm();
    for (const auto& [c, text] : cases) {
        SCOPED_TRACE(c.line);
        ResetTables();
        c.name(text);
        s.clearLog();
        dialogs.boxes.clear();
        EXPECT_EQ(f.DownloadGroup(c.group), COMM_BAD_DATA);
        EXPECT_TRUE(s.commandLog().isEmpty()) << s.commandLog().join(" / ").toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                                                            "These values cannot be sent:\r\n") +
                                                 QString::fromUtf8(c.line));
    }
    // A refusal by the instrument itself still reads as one.
    ResetTables();
    s.setStatusFor(QStringLiteral("F2 1,"), 'C', 1);
    dialogs.boxes.clear();
    dialogs.boxAnswers.clear();
    dialogs.boxAnswers << vbNo;
    EXPECT_EQ(f.DownloadGroup(3), COMM_BAD_COMMAND);
    ASSERT_FALSE(dialogs.boxes.isEmpty());
    EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Instrument Write Error: Material 2\r\nBad Command"));
}

// A record that carries both links: the transfers follow its co-deposition member first, then
// the next layer (a walk by the next layer first would skip slot 12).
TEST_F(BatchTransfer, TransfersFollowTheCoDepositionLinkBeforeTheNextLayer) {
    Simulator& s = serve();
    SimParamSet& inst = SimParamsOf(s);
    SimChain(inst, 4, QStringLiteral("10 | 11"), {1, 2});
    SimChain(inst, 6, QStringLiteral("12"), {3});   // fills slot 12; process 6 is then emptied
    inst.processes[6].items[2] = inst.processes[6].items[4] = 0;
    inst.processes[6].items[3] = -1;
    inst.layers[10][23] = 12;   // slot 10: next layer 11 and co-deposition member 12
    inst.layers[12][22] = 11;   // the member leads on to 11
    frmProcess& f = newForm();
    s.clearLog();
    EXPECT_EQ(f.UploadGroup(0), 0);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    QStringList reads;
    for (const QString& c : s.commandLog())
        if (c.startsWith(QLatin1Char('D')) && (c.startsWith(QStringLiteral("D10?")) || c.startsWith(QStringLiteral("D11?")) ||
                                               c.startsWith(QStringLiteral("D12?"))))
            reads << c.section(QLatin1Char('?'), 0, 0);
    EXPECT_EQ(reads, (QStringList{"D10", "D12", "D11"}));
    EXPECT_EQ(ProcessList[4].Number_Layers, 2);
    EXPECT_EQ(ProcessList[4].Number_Act_Layers, 3);

    // The download walks memory's chain in the same order; the record of group 2 fails.
    for (int p = 1; p <= NUM_PROCESSES; ++p)
        if (p != 4) ProcessList[static_cast<size_t>(p)].Number_Act_Layers = 0;
    s.clearLog();
    s.setStatusFor(QStringLiteral("D11 "), 'D', 1);
    EXPECT_EQ(f.DownloadGroup(0), 5);
    QStringList writes;
    for (const QString& c : s.commandLog())
        if (c.startsWith(QLatin1Char('D'))) writes << c.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(writes, (QStringList{"D10", "D10", "D12", "D12", "D11"}));
    ASSERT_FALSE(dialogs.boxes.isEmpty());
    EXPECT_EQ(dialogs.boxTexts().last(), QStringLiteral("Instrument Write Error: Process 4  Layer: 2.2\r\nBad Data"));
}

TEST_F(BatchTransfer, ARefusedXstartReturnsItsStatusAndStillUnlocks) {
    Simulator& s = serve();
    s.setStatusFor(QStringLiteral("XSTART"), 'B', 2);
    frmProcess& f = newForm();
    EXPECT_EQ(f.DownloadGroup(3), 3);
    EXPECT_EQ(f.UploadGroup(3), 3);
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"Error: Batch Download Lock", "Error: Batch Upload Lock"}));
    EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP", "XSTART", "XSTOP"}));
}

// A silent instrument: the group's "XSTART" times out and the probe after it too: the link has
// dropped, which is the group's one message. Its "XSTOP" is owed and goes out first once the
// instrument answers again, before the next batch opens.
namespace {

// The commands an instrument that never answers was sent: the "XSTART" and then only the
// link's probes, one at most every half time-out until the link counts as dropped (five
// time-outs) and then no more often.
void ExpectStartThenProbes(const QStringList& log) {
    ASSERT_GE(log.size(), 3);
    EXPECT_LE(log.size(), 16);
    EXPECT_EQ(log.first(), QStringLiteral("XSTART"));
    EXPECT_EQ(log.mid(1).count(QStringLiteral("@")), log.size() - 1);
}

}  // namespace

TEST_F(BatchTransfer, ASilentInstrumentCostsOneMessageAndItsBatchIsClosedOnceItAnswers) {
    Simulator& s = serve();
    s.addFault(SimFault::NoReply, -1);
    CommLink().ReplyTimeoutMs = 100;   // every exchange times out: no need to wait 2 s for each
    frmProcess& f = newForm();
    EXPECT_EQ(f.UploadGroup(3), 1);
    EXPECT_EQ(f.DownloadGroup(3), 1);
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{"Instrument Read Error: Materials\r\nTimeout\r\nThe link to the instrument dropped. Not read: Materials.",
                           "Instrument Write Error: Materials\r\nTimeout\r\nThe link to the instrument dropped. Not written: Materials."}));
    ExpectStartThenProbes(s.commandLog());
    s.clearFaults();
    s.clearLog();
    // The link goes on probing on its own: once the instrument answers, the batch is closed.
    EXPECT_TRUE(WaitUntil([&s] { return s.countOf(QStringLiteral("XSTOP")) == 1; }));
    EXPECT_EQ(f.DownloadGroup(9), 0);
    const QStringList log = s.commandLog();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.mid(0, 3), (QStringList{"@", "XSTOP", "XSTART"}));
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    EXPECT_EQ(dialogs.boxes.size(), 2);
}

TEST_F(BatchTransfer, AWholeUploadFromASilentInstrumentShowsOneMessageAndStops) {
    Simulator& s = serve();
    s.addFault(SimFault::NoReply, -1);
    CommLink().ReplyTimeoutMs = 100;   // every exchange times out: no need to wait 2 s for each
    frmProcess& f = newForm();
    EXPECT_FALSE(f.UploadAll());
    EXPECT_EQ(dialogs.boxTexts(),
              QStringList{"Instrument Read Error: Processes\r\nTimeout\r\nThe link to the instrument dropped. Not read: "
                          "Processes, Films, Materials, Relays, Inputs, Sensors, Sources, Logic Statements, System Setup."});
    ExpectStartThenProbes(s.commandLog());
}

TEST_F(BatchTransfer, TheCaptionSaysWhenTheInstrumentStopsAnsweringInTheUploadThenOffLineThenAnsweringAgain) {
    Simulator& s = serve();
    CommLink().ReplyTimeoutMs = 100;   // the drop bound half a second
    // The instrument falls silent at the fifth process read, and stays silent.
    QObject::connect(&s, &Simulator::commandReceived, &s, [&s](const QString& c) {
        if (c.startsWith(QLatin1String("C5?"))) s.addFault(SimFault::NoReply, -1);
    });
    TransferChoice.UpDnAll = 1;   // ALL, as the settings file left it
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();   // no database file: the open dialog is cancelled
    QStringList captions;
    QObject::connect(&f, &QWidget::windowTitleChanged, &f, [&](const QString& c) { captions << c; });
    ASSERT_TRUE(f.chkAll->isChecked());
    ASSERT_TRUE(f.cmdUpload->isEnabled());
    QTest::mouseClick(f.cmdUpload, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxTexts().first().contains(QStringLiteral("The link to the instrument dropped.")))
        << dialogs.boxTexts().first().toStdString();
    // Not answering from the first read that did not come, off line once the drop bound has
    // passed; the caption the upload gives the window at its end comes with the note after it.
    const QString upload = QStringLiteral("Edit - [Instrument Upload]");
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Edit - [] - [Instrument Not Answering]"),
                                     QStringLiteral("Edit - [] - [Off Line]"), upload + QStringLiteral(" - [Off Line]")}));
    EXPECT_EQ(f.windowTitle(), upload + QStringLiteral(" - [Off Line]"));
    captions.clear();
    // The instrument answers again: the link's own probing finds it, with no exchange of the
    // editor's, and the note goes.
    s.clearFaults();
    EXPECT_TRUE(WaitUntil([&] { return f.windowTitle() == upload; })) << f.windowTitle().toStdString();
    EXPECT_EQ(captions, QStringList{upload});
    EXPECT_EQ(Comm_Answering(), LinkAnswering::Answering);
}

TEST_F(BatchTransfer, AReadBackWhoseBatchCannotOpenLeavesTheFileUnsaved) {
    Simulator& s = serve();
    for (int n = 1; n <= 16; ++n) {
        InputList[static_cast<size_t>(n)].Name = QStringLiteral("In%1").arg(n);
        RelayList[static_cast<size_t>(n)].Name = QStringLiteral("Out%1").arg(n);
    }
    const QString db = workDir.filePath(QStringLiteral("Line.mdb"));
    saveFile(db);
    CurrentDbPath = db;
    const QByteArray fileBefore = FileBytes(db);
    // The eleventh "XSTART" (the read-back of the inputs) is refused.
    int starts = 0;
    s.setHandler(QStringLiteral("XSTART"), [&starts](const QString&) { return SimReply{++starts == 11 ? 'B' : 'A', {}}; });
    frmProcess& f = newForm();
    f.InstrumentDataUnsaved = true;
    EXPECT_FALSE(f.DownloadAll());
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"Error: Batch Upload Lock",
                                               "Not read back: Inputs, Relays, Sensors, Sources.\r\nNothing was saved: "
                                               "the editor keeps the set that was sent."}));
    EXPECT_FALSE(FileExists(workDir.filePath(QStringLiteral("Line_org.mdb"))));
    EXPECT_EQ(FileBytes(db), fileBefore);
    EXPECT_TRUE(f.InstrumentDataUnsaved);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 11);
    EXPECT_EQ(s.countOf(QStringLiteral("XSTOP")), 11);
}

TEST_F(BatchTransfer, OffLineEveryGroupSaysSoAndSendsNothing) {
    frmProcess& f = newForm();
    EXPECT_EQ(f.UploadGroup(2), 1);
    EXPECT_EQ(f.DownloadGroup(2), 1);
    EXPECT_EQ(dialogs.boxTexts(), (QStringList{"Instrument Read Error: Instrument not online.\r\nTimeout",
                                               "Instrument Write Error: Instrument not online.\r\nTimeout"}));
}

TEST_F(BatchTransfer, AnUploadFollowsTheLinksItReadsAndMarksEveryChainSlotInUse) {
    Simulator& s = serve();
    SimParamSet& inst = SimParamsOf(s);
    // Two single layers around a co-deposition group of three; the instrument's own flag
    // (parameter 24) says free for all of them.
    SimChain(inst, 3, QStringLiteral("50 | 51+52+53 | 54"), {1, 1, 2, 3, 4});
    for (int slot = 50; slot <= 54; ++slot) inst.layers[static_cast<size_t>(slot)][24] = 1;
    // Memory holds a stale chain over some of those slots: a walk over memory's links would read
    // slot 60 and stop after two records.
    MakeChain(3, "50 | 60");
    LayerPool[61].Free = 1;

    frmProcess& f = newForm();
    EXPECT_EQ(f.UploadGroup(0), 0);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    const ProcessRecord& pr = ProcessList[3];
    EXPECT_EQ(pr.First_Layer, 50);
    EXPECT_EQ(pr.Number_Layers, 3);
    EXPECT_EQ(pr.Number_Act_Layers, 5);
    const int next[] = {51, -1, -1, 54, -1};
    const int codep[] = {-1, 52, 53, -1, -1};
    for (int slot = 50; slot <= 54; ++slot) {
        const LayerRecord& l = LayerPool[static_cast<size_t>(slot)];
        EXPECT_EQ(l.Next_Layer, next[slot - 50]) << slot;
        EXPECT_EQ(l.CoDep_Layer, codep[slot - 50]) << slot;
        EXPECT_EQ(l.Free, 0) << slot;
        EXPECT_EQ(l.Film_Number, slot % 50 + 1) << slot;
    }
    for (int slot = 50; slot <= 54; ++slot)
        EXPECT_EQ(s.commandLog().filter(QStringLiteral("D%1? ").arg(slot)).size(), 1) << slot;
    EXPECT_TRUE(s.commandLog().filter(QStringLiteral("D60?")).isEmpty());
    // Slots outside the chains read keep what they held.
    EXPECT_EQ(LayerPool[60].Free, 0);
    EXPECT_EQ(LayerPool[60].Film_Number, 1);
    EXPECT_EQ(LayerPool[61].Free, 1);

    // The tree shows the group as read.
    f.UpdateTreeView();
    QStringList texts;
    for (int i = 0; i < f.Node(3)->childCount(); ++i) texts << f.Node(3)->child(i)->text(0);
    EXPECT_EQ(texts, (QStringList{"Layer 1", "Layer 2.1", "->Layer 2.2", "->Layer 2.3", "Layer 3"}));
}

TEST_F(BatchTransfer, AFailedRewriteOfTheSensorsAndSourcesIsToldAndNothingIsSaved) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    frmProcess& f = newForm();
    ASSERT_TRUE(f.UploadAll());
    const QString db = workDir.filePath(QStringLiteral("Line.mdb"));
    saveFile(db);
    CurrentDbPath = db;
    const QByteArray fileBefore = FileBytes(db);
    f.InstrumentDataUnsaved = true;
    s.clearLog();
    // Once the ten groups are closed, the rewrite of source 1 is refused.
    int stops = 0;
    QObject::connect(&s, &Simulator::commandReceived, &s, [&](const QString& c) {
        if (c == QLatin1String("XSTOP") && ++stops == 10) s.setStatusFor(QStringLiteral("HB1 "), 'E', 1);
    });

    EXPECT_FALSE(f.DownloadAll());
    EXPECT_EQ(dialogs.boxTexts(),
              (QStringList{"Instrument Write Error: Source 1\r\nBad Mode",
                           "Not done: the inputs, relays, sensors and sources read back.\r\nNothing "
                           "was saved: the editor keeps the set that was sent."}));
    QStringList outside;
    const std::vector<Batch> batches = Batches(s.commandLog(), &outside);
    EXPECT_EQ(batches.size(), 10u);  // no read-back
    ASSERT_EQ(outside.size(), 2);    // sensor 1, source 1; channels 2 to 4 are not written
    EXPECT_TRUE(outside[0].startsWith(QStringLiteral("HA1 ")));
    EXPECT_TRUE(outside[1].startsWith(QStringLiteral("HB1 ")));
    EXPECT_FALSE(FileExists(workDir.filePath(QStringLiteral("Line_org.mdb"))));
    EXPECT_EQ(FileBytes(db), fileBefore);
    EXPECT_TRUE(f.InstrumentDataUnsaved);
}

TEST_F(BatchTransfer, InputsAndRelaysNeverReadOrLoadedStillGoOut) {
    Simulator& s = serve(2, true);
    frmProcess& f = newForm();
    EXPECT_EQ(f.DownloadGroup(4), 0);
    EXPECT_EQ(f.DownloadGroup(5), 0);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(s.commandLog().filter(QRegularExpression(QStringLiteral("^GB\\d+ 1,"))).size(), 8);
    EXPECT_EQ(s.commandLog().filter(QRegularExpression(QStringLiteral("^GA\\d+ 1,"))).size(), 8);
    EXPECT_EQ(SimParamsOf(s).relays[1].name, QString(16, QLatin1Char(' ')));
}

// ---------------------------------------------------------------------------------------------
// The runner on its own, without the process editor.

namespace {

// The progress window's calls, one text each.
class RecordingProgress final : public ProgressWindow {
public:
    QStringList calls;
    void setCaption(const QString& t) override { calls << QStringLiteral("caption ") + t; }
    void setLabel1(const QString& t) override { calls << QStringLiteral("label1 ") + t; }
    void setLabel2(const QString& t) override { calls << QStringLiteral("label2 ") + t; }
    void setValue(int v) override { calls << QStringLiteral("value %1").arg(v); }
    void show() override { calls << QStringLiteral("show"); }
    void unload() override { calls << QStringLiteral("unload"); }
};

QStringList Bracketed(const QStringList& commands) {
    return QStringList{"XSTART"} + commands + QStringList{"XSTOP"};
}

}  // namespace

TEST_F(BatchTransfer, TheRunnerAloneSendsEachGroupInItsOwnBatchAndOrder) {
    Simulator& s = serve(2, true);
    bool unsaved = false;
    BatchRunner run(unsaved);
    SetEditSource(0);

    QStringList inputs, statements, pins;
    for (int n = 1; n <= 8; ++n) inputs << QStringLiteral("GA%1? 1 2 3 4 5").arg(n);
    for (int n = 1; n <= 32; ++n) statements << QStringLiteral("I%1? 1 2 3 4 5 6").arg(n);
    for (int j = 1; j <= 8; ++j) pins << QStringLiteral("GA%1 3,0").arg(j) << QStringLiteral("GB%1 5,0").arg(j);

    EXPECT_EQ(run.UploadGroup(5), 0);
    EXPECT_EQ(s.commandLog(), Bracketed(inputs));
    EXPECT_TRUE(unsaved);
    EXPECT_EQ(EditSource(), 1);
    s.clearLog();
    EXPECT_EQ(run.UploadGroup(8), 0);
    EXPECT_EQ(s.commandLog(), Bracketed(statements));
    // Group 1 and any other number: the brackets alone.
    for (int g : {1, 12, -1}) {
        s.clearLog();
        EXPECT_EQ(run.UploadGroup(g), 0) << g;
        EXPECT_EQ(run.DownloadGroup(g), 0) << g;
        EXPECT_EQ(s.commandLog(), (QStringList{"XSTART", "XSTOP", "XSTART", "XSTOP"})) << g;
    }
    // Relays: every pin of the installed channels is cleared, input then relay, before relay 1.
    s.clearLog();
    EXPECT_EQ(run.DownloadGroup(4), 0);
    const QStringList log = s.commandLog();
    ASSERT_EQ(log.size(), 2 + 16 + 8);
    EXPECT_EQ(log.mid(0, 17), QStringList{"XSTART"} + pins);
    for (int n = 1; n <= 8; ++n) EXPECT_TRUE(log[16 + n].startsWith(QStringLiteral("GB%1 1,").arg(n))) << log[16 + n].toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("XSTOP"));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    // A value its field cannot carry stops the download before its "XSTART".
    s.clearLog();
    MaterialList[3].Density = 3e7;
    EXPECT_EQ(run.DownloadGroup(3), COMM_BAD_DATA);
    EXPECT_TRUE(s.commandLog().isEmpty()) << s.commandLog().join(" / ").toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(QStringLiteral("Download stopped: nothing was written to the instrument.")));
    EXPECT_FALSE(run.DownloadAll());
    EXPECT_TRUE(s.commandLog().isEmpty()) << s.commandLog().join(" / ").toStdString();
}

// The progress window is brought up to date at the first and the last item of a group and, in
// between, once the throttle's clock has moved on by a tenth of a second; a single item (the
// system block) empties Label2 and leaves the bar alone.
TEST_F(BatchTransfer, TheRunnersProgressFollowsItsClock) {
    serve(2, true);
    RecordingProgress progress;
    RegisterProgressWindow(&progress);
    int64_t clock = 0;
    bool unsaved = false;
    BatchRunner run(unsaved, [&clock] { return clock; });

    // The bar rounds a half to the even neighbour (12.5 to 12).
    EXPECT_EQ(run.UploadGroup(5), 0);  // the clock stands still: first and last only
    EXPECT_EQ(progress.calls,
              (QStringList{"label1 Reading Inputs:", "label2 Input 1", "value 12", "label2 Input 8", "value 100"}));

    progress.calls.clear();
    QObject::connect(sim.get(), &Simulator::commandReceived, sim.get(), [&clock](const QString&) { clock += 50; });
    EXPECT_EQ(run.UploadGroup(5), 0);  // every exchange moves it on by 50 ms: every second item
    EXPECT_EQ(progress.calls, (QStringList{"label1 Reading Inputs:", "label2 Input 1", "value 12", "label2 Input 3", "value 38",
                                           "label2 Input 5", "value 62", "label2 Input 7", "value 88", "label2 Input 8",
                                           "value 100"}));

    progress.calls.clear();
    EXPECT_EQ(run.DownloadGroup(9), 0);
    EXPECT_EQ(progress.calls, (QStringList{"label1 Writing System:", "label2 "}));

    progress.calls.clear();
    EXPECT_TRUE(run.UploadAll());
    EXPECT_EQ(progress.calls.mid(0, 3), (QStringList{"caption Read Instrument", "value 0", "show"}));
    EXPECT_EQ(progress.calls.last(), QStringLiteral("unload"));
    RegisterProgressWindow(nullptr);
}
