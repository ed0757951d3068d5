// The whole parameter set written to the simulated instrument over TCP loopback, the tables
// cleared and read back: equal apart from the members that never travel or do not survive their
// wire form. The instrument's set also survives its own save and load.
#include "test_cmd_fixture.h"

#include "instrument/SimParamsWholeSet.h"
#include "params/ParamChecks.h"
#include "platform/SocketControl.h"

#include <QTemporaryDir>

namespace {

// Runs the command set through a real socket instead of the in-process transport of the other
// fixture. The communication settings and parameter tables are global, so this fixture saves the
// former, clears the latter, and leaves neither changed for the tests that follow.
class CmdRoundTrip : public ::testing::Test {
protected:
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<SocketControl> socket;
    int16_t savedType = 0;
    QString savedAddress, savedPort;

    void SetUp() override {
        Comm_ResetLink();
        sim = std::make_unique<Simulator>();
        sim->setCoDep(true);
        sim->setChannels(4);
        // Port 0 lets the system pick a free port; tcpPort() reports it for the settings below.
        // The simulator has to be listening before Comm_Connect is called.
        ASSERT_TRUE(sim->listenTcp(0));
        socket = std::make_unique<SocketControl>();
        Comm_SetSocketControl(socket.get());
        // With no in-process transport set, commands go out through the socket control registered
        // just above.
        Comm_UseTransport(nullptr);
        savedType = CommSettings.CommType;
        savedAddress = CommSettings.EAddress;
        savedPort = CommSettings.EPort;
        CommSettings.CommType = 2;
        CommSettings.EAddress = QStringLiteral("127.0.0.1");
        CommSettings.EPort = QString::number(sim->tcpPort());
        ASSERT_TRUE(Comm_Connect());
        // Both answers must match what the simulator was given, since the parameter set contains
        // co-deposition slots and is checked for four channels.
        ASSERT_EQ(Comm_GetChannels(), 4);
        ASSERT_TRUE(Comm_HasCoDep());
    }
    // The socket is closed and unregistered before the simulator stops listening, and the tables
    // are emptied so that no later test sees this set.
    void TearDown() override {
        socket->close();
        Comm_SetSocketControl(nullptr);
        CommSettings.CommType = savedType;
        CommSettings.EAddress = savedAddress;
        CommSettings.EPort = savedPort;
        sim->stopTcp();
        Comm_ResetLink();
        ClearWholeParameterSet();
    }
};

// Members that do not travel: the read-back keeps what the cleared tables hold.
void maskLossy(LayerRecord& back, const LayerRecord& cleared) {
    // Called for both the read-back and the expected record with the same cleared source, so these
    // four members cannot cause a difference.
    back.Ramp4_Enabled = cleared.Ramp4_Enabled;
    back.Ramp4_Start = cleared.Ramp4_Start;
    back.Ramp4_Rate = cleared.Ramp4_Rate;
    back.Ramp4_Time = cleared.Ramp4_Time;
}
// Here the originals are copied into the read-back, which makes these members equal by
// construction. A check on one of them therefore has to come before the call.
void maskLossy(FilmRecord& f, const FilmRecord& src) {
    f.Crystal_Fail = src.Crystal_Fail;
    f.Ramp3_Power = src.Ramp3_Power; f.Ramp3_Time = src.Ramp3_Time; f.Soak3_Time = src.Soak3_Time;
    f.Ramp4_Power = src.Ramp4_Power; f.Ramp4_Time = src.Ramp4_Time; f.Soak4_Time = src.Soak4_Time;
    f.Feed2_Power = src.Feed2_Power; f.Feed2_Ramp = src.Feed2_Ramp; f.Feed2_Time = src.Feed2_Time;
    f.Feed3_Power = src.Feed3_Power; f.Feed3_Ramp = src.Feed3_Ramp; f.Feed3_Time = src.Feed3_Time;
}
void maskLossy(SystemBlock& s, const SystemBlock& src) {
    // Same approach as for films: the values sent replace those read back, and the remaining
    // members are compared for real.
    s.Baud = src.Baud;
    s.Xtool1 = src.Xtool1; s.Xtool2 = src.Xtool2; s.Xtool3 = src.Xtool3; s.Xtool4 = src.Xtool4;
    s.PowerScale1 = src.PowerScale1; s.PowerScale2 = src.PowerScale2;
    s.PowerScale3 = src.PowerScale3; s.PowerScale4 = src.PowerScale4;
    s.Alpha = src.Alpha;
}

TEST_F(CmdRoundTrip, WholeSetDownUpOverLoopback) {
    FillWholeParameterSet();
    // These copies are the reference for the comparison at the end, because the global tables are
    // cleared between download and upload.
    const ProcessTable processes = ProcessList;
    const LayerTable layers = LayerPool;
    const FilmTable films = FilmList;
    const MaterialTable materials = MaterialList;
    const SystemBlock system = SystemParams;
    const SensorTable sensors = SensorList;
    const SourceTable sources = SourceList;
    const InputTable inputs = InputList;
    const RelayTable relays = RelayList;
    const LogicTable logic = LogicList;
    int chainSlots = 0, codepSlots = 0;
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        const ChainWalk w = WalkProcessChain(p);
        ASSERT_TRUE(w.complete);
        chainSlots += static_cast<int>(w.steps.size());
        // Adds 1 for each step that is a co-deposition member and 0 for a plain layer step.
        for (const ChainStep& s : w.steps) codepSlots += s.member > 0;
    }
    // Guards the test data itself: without enough co-deposition slots, the round trip would pass
    // while hardly using that path.
    EXPECT_GT(codepSlots, 30);
    // The set stands for a real one: the program's own download checks take every value of it,
    // so the editors' batches and the benchmarks send it rather than stopping at a finding.
    const ParamFindings findings = CheckDownloadGroups(WholeDownloadGroups(), 4);
    EXPECT_TRUE(findings.empty()) << str(FindingsList(findings, 40));

    // Drops the commands logged while connecting, so the count below covers the download alone.
    sim->clearLog();
    const WholeSetTransfer down = DownloadWholeSet();
    ASSERT_EQ(down.status, 0) << str(down.failedAt);
    EXPECT_EQ(sim->countOf(QStringLiteral("XSTART")), 1);

    // What the download left in the instrument, through its own file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("instrument.json"));
    ASSERT_TRUE(SaveSimParams(SimParamsOf(*sim), file));
    SimParamSet reloaded;
    ASSERT_TRUE(LoadSimParams(reloaded, file));
    // Compares the reloaded file with the live instrument, so a member lost in saving or loading
    // fails here, before the upload is tried.
    EXPECT_TRUE(reloaded == SimParamsOf(*sim));
    EXPECT_EQ(str(SimParamsOf(*sim).processes[42].name), str(pad16("Proc_42")));
    EXPECT_EQ(SimParamsOf(*sim).layers[1][1], 11.0);  // Rate 1.1 A/s in tenths

    // Without clearing, an upload that stored nothing would still compare equal. The copies taken
    // next show what untouched slots and untransferred members must look like afterwards.
    ClearWholeParameterSet();
    const LayerTable clearedLayers = LayerPool;
    const FilmTable clearedFilms = FilmList;
    const SystemBlock clearedSystem = SystemParams;
    const WholeSetTransfer up = UploadWholeSet();
    ASSERT_EQ(up.status, 0) << str(up.failedAt);

    for (int p = 1; p <= NUM_PROCESSES; ++p) EXPECT_EQ(ProcessList[p], processes[p]) << "process " << p;
    int compared = 0;
    for (int s = 1; s <= NUM_LAYERS; ++s) {
        LayerRecord back = LayerPool[s];
        // Uses the flag from the saved original, not the one read back, so a slot the upload
        // missed is still compared and fails.
        if (layers[s].Free == 0) {
            // Must come before maskLossy, which would overwrite this member and hide a value that
            // had travelled after all.
            EXPECT_EQ(back.Ramp4_Start, clearedLayers[s].Ramp4_Start) << "rate ramp 4 never travels";
            maskLossy(back, clearedLayers[s]);
            LayerRecord expected = layers[s];
            maskLossy(expected, clearedLayers[s]);
            EXPECT_EQ(back, expected) << "layer " << s;
            ++compared;
        } else {
            // A slot outside the set must still equal its cleared state, which shows that the
            // upload wrote nothing there.
            EXPECT_EQ(back, clearedLayers[s]) << "unused slot " << s;
        }
    }
    // Ties the slots in use to the steps of the process chains: a used slot in no chain, or one
    // shared by two chains, would make the counts differ.
    EXPECT_EQ(compared, chainSlots);
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord back = FilmList[n];
        // Checked against the cleared table first, since the mask then puts the original value in
        // its place.
        EXPECT_EQ(back.Crystal_Fail, clearedFilms[n].Crystal_Fail);
        maskLossy(back, films[n]);
        EXPECT_EQ(back, films[n]) << "film " << n;
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) EXPECT_EQ(MaterialList[n], materials[n]) << "material " << n;
    SystemBlock sys = SystemParams;
    EXPECT_EQ(sys.Alpha, clearedSystem.Alpha);
    maskLossy(sys, system);
    EXPECT_EQ(sys, system);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(SensorList[c], sensors[c]) << "sensor " << c;
        EXPECT_EQ(SourceList[c], sources[c]) << "source " << c;
    }
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        EXPECT_EQ(InputList[n], inputs[n]) << "input " << n;
        EXPECT_EQ(RelayList[n], relays[n]) << "relay " << n;
    }
    for (int n = 1; n <= NUM_LOGIC; ++n) EXPECT_EQ(LogicList[n], logic[n]) << "statement " << n;
}

// Names lose what their wire forms cannot carry; an input's name comes back at its 16
// characters, inner blanks included.
TEST_F(CmdRoundTrip, LossyNames) {
    // Each name loses something different: leading blanks for the film, everything after the first
    // word for the material, and the comma for the logic statement. The input name loses nothing.
    ClearWholeParameterSet();
    FilmList[1].Name = QStringLiteral("  Gold");
    MaterialList[1].Name = QStringLiteral("Gold Alloy");
    InputList[1].Name = QStringLiteral("Door Sw");
    LogicList[1].Name = QStringLiteral("A,B");
    LogicList[1].IfTerms[1] = 101;
    LogicList[1].Then = 1;
    InputList[1].Pin = 1;
    ASSERT_EQ(WriteFilm(1, 0), 0);
    ASSERT_EQ(WriteMaterial(1, 1), 0);
    ASSERT_EQ(WriteInput(1, 0, InputList), 0);
    ASSERT_EQ(WriteLogic(1, LogicList), 0.0);
    // Removes the names just written, so those checked below can come only from the instrument.
    ClearWholeParameterSet();
    ASSERT_EQ(ReadFilm(1, 0), 0);
    ASSERT_EQ(ReadMaterial(1, 1), 0);
    ASSERT_EQ(ReadInput(1, 0, InputList), 0);
    ASSERT_EQ(ReadLogic(1, LogicList), 0);
    // Names come back padded to 16 characters: "Gold" with twelve blanks, "Door Sw" with nine.
    EXPECT_EQ(str(FilmList[1].Name), str(pad16("Gold")));
    EXPECT_EQ(str(MaterialList[1].Name), str(pad16("Gold")));
    EXPECT_EQ(str(InputList[1].Name), str(pad16("Door Sw")));
    EXPECT_EQ(str(LogicList[1].Name), str(pad16("AB")));
    // The test never sets this member; reading back a stored statement marks it as defined.
    EXPECT_EQ(LogicList[1].Defined, 1);
}

}  // namespace
