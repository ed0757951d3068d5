// The simulated instrument's own behaviour behind the command set: refused values, unknown
// commands, the run that the operator keys drive with readings that move, the statement check,
// and its save and load.
#include "test_cmd_fixture.h"

#include "common/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class CmdSimulator : public CmdLinkTest {
protected:
    QString send(const QString& c) { return Comm_SendCommand(c); }
    int16_t status() const { return Comm_GetStatus(); }
};

TEST_F(CmdSimulator, RefusesBadValuesAndUnknownCommands) {
    struct Case {
        const char* command;
        int16_t status;
    };
    const std::vector<Case> cases = {
        {"D12  6,32768", COMM_BAD_DATA},      // past the 16-bit field
        {"D12  2,2147483648", COMM_BAD_DATA}, // past the 32-bit field
        {"D12  5,1.5", COMM_BAD_DATA},        // a wire number is whole
        {"D12  40,1", COMM_BAD_DATA},         // no such parameter
        {"D12  1,x", COMM_BAD_DATA},
        {"D1000? 1", COMM_BAD_DATA},
        {"D12? 36", COMM_BAD_DATA},
        {"C100? 1", COMM_BAD_DATA},
        {"C5 3,32768", COMM_BAD_DATA},
        {"C5? 5", COMM_BAD_DATA},
        {"A2 3 9,1", COMM_BAD_DATA},          // group 2 has no item 9
        {"A2 3 4,-32769", COMM_BAD_DATA},     // past the 16-bit field
        {"A6 3? 1", COMM_BAD_DATA},
        {"A1 51?", COMM_BAD_DATA},
        {"F7 2,2.5", COMM_BAD_DATA},          // hundredths are whole
        {"B 5,40000", COMM_BAD_DATA},
        {"B? 21", COMM_BAD_DATA},
        {"HA5? 1", COMM_BAD_DATA},
        {"HE1 1,1:2:3", COMM_BAD_DATA},       // not 16 values
        {"GA17? 1", COMM_BAD_DATA},
        {"GB1 8,1", COMM_BAD_DATA},
        {"I33? 1", COMM_BAD_DATA},
        {"T 100", COMM_BAD_DATA},
        {"U 7", COMM_BAD_DATA},
        {"S5 100", COMM_BAD_DATA},
        {"ZZ9", COMM_BAD_COMMAND},
        {"Q", COMM_BAD_COMMAND},
        {"D12  6,4", COMM_OK},
        // The instrument keeps whatever its fields carry, whatever the editors offer.
        {"D12  21,51", COMM_OK},
        {"D12  22,1000", COMM_OK},
        {"D12  3,2147483647", COMM_OK},
        {"C5 3,-32768", COMM_OK},
        {"A2 3 4,0", COMM_OK},
        {"F7 2,30", COMM_OK},
        {"F7 3,10000", COMM_OK},
        {"B 5,2", COMM_OK},
        {"I5 1,                 2,3:9:21 3,40 6,1", COMM_OK},
        {"D12  6,4", COMM_OK},
        {"XSTART", COMM_OK},
        {"XSTOP", COMM_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        send(QString::fromLatin1(c.command));
        EXPECT_EQ(status(), c.status);
    }
    // A refused write changes nothing, not even its good pairs.
    inst().layers[12][1] = 77;
    send(QStringLiteral("D12  1,50 6,40000"));
    EXPECT_EQ(inst().layers[12][1], 77.0);
    EXPECT_EQ(inst().layers[12][6], 4.0);
    // Sensors 3 and 4 of a film exist on a four-channel instrument only.
    sim->setChannels(2);
    send(QStringLiteral("A5 3? 9"));
    EXPECT_EQ(status(), COMM_BAD_DATA);
    send(QStringLiteral("HA3? 1"));
    EXPECT_EQ(status(), COMM_BAD_DATA);
}

// The instrument reads its command texts strictly: each form is accepted as it stands, and the
// same text with one blank too many (or too few, or a field in another form) is refused with its
// error letter, changing nothing. A program sending a wrong blank count fails here.
TEST_F(CmdSimulator, CommandTextsAreReadAsStrictlyAsTheInstrumentDoes) {
    struct Case {
        const char* good;
        std::vector<const char*> refused;
    };
    const std::vector<Case> cases = {
        {"C5? 1", {"C5?  1", "C5?1", "C5? 1 ", " C5? 1"}},
        {"C5 2,3", {"C5  2,3", "C5 2, 3", "C5 2 ,3", "C5 2,3 ", "C5 2,+3"}},
        {"D12? 1 2 3", {"D12?  1 2 3", "D12? 1  2 3", "D12? 1 2 3 ", "D12?1 2 3"}},
        {"D12  7,250", {"D12 7,250", "D12   7,250", "D12  7, 250"}},
        {"D12  1,50 6,2", {"D12  1,50  6,2", "D12 1,50 6,2", "D12  1,50 6,2 "}},
        {"A1 3?", {"A1 3? ", "A1  3?"}},
        {"A1 3 Gold", {"A1 3  Gold", "A1 3 Gold "}},
        {"A2 3? 1 2", {"A2 3?  1 2", "A2 3? 1  2", "A2  3? 1 2"}},
        {"A2 3 1,0 2,0", {"A2 3  1,0 2,0", "A2 3 1,0  2,0"}},
        {"F7? 2", {"F7?  2", "F7? 2 "}},
        {"F7 2,1932", {"F7  2,1932", "F7 2,1932.5x"}},
        {"B?  1 20", {"B? 1 20", "B?   1 20", "B?  1  20"}},
        {"B 5,0", {"B  5,0", "B 5,0 ", "B 5,0  6,50"}},
        {"HA2? 1 2 3", {"HA2?  1 2 3", "HA2? 1 2  3"}},
        {"HA2 1,100", {"HA2  1,100", "HA2 1,1e"}},
        {"HE1? 1", {"HE1?  1", "HE1? 1 "}},
        {"HE1 1,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0", {"HE1  1,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0",
                                                  "HE1 1,0:0:0:0:0:0:0: 0:0:0:0:0:0:0:0:0"}},
        {"GA3? 1 3", {"GA3?  1 3", "GA3? 1  3"}},
        {"GA3 3,4", {"GA3  3,4", "GA3 3,4 "}},
        {"GA3 1,Door             5,1 2,1", {"GA3  1,Door             5,1 2,1", "GA3 1,Door             5,1  2,1",
                                           "GA3 1,Door              5,1 2,1"}},
        {"GC4? 1 2", {"GC4?  1 2", "GC4? 1  2", "GC4? 1"}},
        {"I2? 1 2 3", {"I2?  1 2 3", "I2? 1 2  3"}},
        {"I2 1,Interlock        2,101 3,5 6,1", {"I2  1,Interlock        2,101 3,5 6,1",
                                                "I2 1,Interlock        2,101  3,5 6,1",
                                                "I2 1,Interlock        2,101 3,5 6,1 "}},
        {"T 5", {"T  5", "T 5 ", "T5"}},
        {"U 32", {"U  32", "U 32 "}},
        {"S2 455", {"S2  455", "S2 455 ", "S 2 455"}},
        {"S0", {"S0 ", "S00"}},
        {"V", {"V ", "V 1"}},
        {"J", {"J "}},
        {"XSTART", {"XSTART "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.good);
        for (const char* text : c.refused) {
            SCOPED_TRACE(std::string("refused: [") + text + "]");
            const SimParamSet before = inst();
            send(QString::fromLatin1(text));
            EXPECT_NE(status(), COMM_OK);
            EXPECT_TRUE(inst() == before) << "a refused text changed the set";
        }
        send(QString::fromLatin1(c.good));
        EXPECT_EQ(status(), COMM_OK);
    }
}

TEST_F(CmdSimulator, WritesChangeTheSetAndQueriesAnswerIt) {
    LayerPool[12].Rate = 12.3;
    ASSERT_EQ(WriteLayer(12, 1), 0);
    EXPECT_EQ(inst().layers[12][1], 123.0);
    EXPECT_EQ(send(QStringLiteral("D12? 1 6")).toStdString(), "1,123 6,1");
    FilmList[2].Name = QStringLiteral("Gold");
    ASSERT_EQ(WriteFilm(2, 0), 0);
    EXPECT_EQ(str(inst().films[2].name), "Gold");
    EXPECT_EQ(str(send(QStringLiteral("A1 2?"))), "Gold");
    EXPECT_EQ(str(send(QStringLiteral("F3? 2"))), "100");
    EXPECT_EQ(str(send(QStringLiteral("B?  1 20"))), "1,25 20,100");
    EXPECT_EQ(str(send(QStringLiteral("HE1? 1"))), "1,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
    EXPECT_EQ(str(send(QStringLiteral("GA3? 1 3"))), "1,Input3           3,3");
    inst().relays[4].state = 1;
    int16_t in = -1, rel = -1;
    ASSERT_EQ(ReadIOState(4, in, rel), 0);
    EXPECT_EQ(rel, 1);
    EXPECT_EQ(in, 0);
    // A reply longer than a frame can carry is "Message Too Long".
    for (int k = 1; k <= 35; ++k) inst().layers[5][k] = -1000000;
    EXPECT_EQ(ReadLayer(5, 0), COMM_TOO_LONG);
}

TEST_F(CmdSimulator, StatementCheck) {
    LogicTable st{};
    st[2].Name = QStringLiteral("Interlock");
    st[2].IfTerms[1] = 6;    // (
    st[2].IfTerms[2] = 101;  // Input1
    st[2].IfTerms[3] = 4;    // OR
    st[2].IfTerms[4] = 5;    // NOT
    st[2].IfTerms[5] = 202;  // Relay2
    st[2].IfTerms[6] = 7;    // )
    st[2].Then = 5;
    ASSERT_EQ(WriteLogic(2, st), 0.0);
    EXPECT_EQ(str(send(QStringLiteral("I2? 4"))), "4,1");
    st[2].IfTerms[6] = 3;    // AND at the end, no closing parenthesis
    ASSERT_EQ(WriteLogic(2, st), 0.0);
    EXPECT_EQ(str(send(QStringLiteral("I2? 4"))), "4,0");
    LogicTable back{};
    ASSERT_EQ(ReadLogic(2, back), 0);
    EXPECT_EQ(str(back[2].Name), str(pad16("Interlock")));
    EXPECT_EQ(back[2].IfTerms, st[2].IfTerms);
    EXPECT_EQ(back[2].Then, 5);
    EXPECT_EQ(back[2].Defined, 1);
}

// The run's clock is the test's alone: however long the wall clock runs between exchanges, the
// phases change exactly at their boundaries and the run time is the time the test gave.
TEST_F(CmdSimulator, TheRunMovesOnlyWithTheTestsClock) {
    auto& p = inst();
    p.processes[2].items[2] = 1;
    p.processes[2].items[3] = 10;
    p.processes[2].items[4] = 1;
    p.layers[10][1] = 200;
    p.layers[10][2] = 1000;
    p.layers[10][22] = -1;
    ASSERT_EQ(SelectProcess(2), 0);
    ASSERT_EQ(SendKey(KEY_START_PROCESS), 0);
    const auto letWallTimePass = [] { test_common::RunEventsUntil([] { return false; }, 30); };
    letWallTimePass();
    EXPECT_EQ(GetRunStatus(), 6);
    EXPECT_EQ(RunTime(), 0.0);
    SimAdvance(*sim, 0.999);
    letWallTimePass();
    EXPECT_EQ(GetRunStatus(), 6);   // one millisecond before the pre-conditioning ends
    SimAdvance(*sim, 0.001);
    EXPECT_EQ(GetRunStatus(), 12);
    SimAdvance(*sim, 0.5);
    letWallTimePass();
    EXPECT_EQ(GetRunStatus(), 13);
    EXPECT_EQ(RunTime(), 1.5);
    SimAdvance(*sim, 10);
    ASSERT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(Readings.OutThick[0], 0.2);    // 20 A/s for exactly 10 s
}

TEST_F(CmdSimulator, OperatorKeysDriveARunWithMovingReadings) {
    // Process 2: one layer of 1.0 kA at 20 A/s on output 1, then a manual-start layer on output 2.
    auto& p = inst();
    p.processes[2].items[2] = 2;
    p.processes[2].items[3] = 10;
    p.processes[2].items[4] = 2;
    p.layers[10][1] = 200;   // 20.0 A/s
    p.layers[10][2] = 1000;  // 1.0 kA
    p.layers[10][6] = 1;
    p.layers[10][22] = 11;
    p.layers[11][1] = 50;
    p.layers[11][2] = 0;     // no final thickness: deposits until stopped
    p.layers[11][5] = 0;     // manual start
    p.layers[11][6] = 2;

    EXPECT_EQ(GetRunStatus(), 0);
    EXPECT_EQ(SendKey(KEY_STOP_LAYER), COMM_BAD_MODE);  // nothing runs
    ASSERT_EQ(SelectProcess(2), 0);
    EXPECT_EQ(SendKey(KEY_START_PROCESS), 0);
    EXPECT_EQ(GetRunStatus(), 6);
    EXPECT_EQ(RunProcessNum(), 2);
    EXPECT_EQ(RunLayerNum(), 10);
    EXPECT_EQ(SelectProcess(3), 0);                    // "T" refused while running; the re-read works
    EXPECT_EQ(RunProcessNum(), 2);
    SimAdvance(*sim, 1.0);
    EXPECT_EQ(GetRunStatus(), 12);
    SimAdvance(*sim, 0.5);
    EXPECT_EQ(GetRunStatus(), 13);
    SimAdvance(*sim, 10);
    ASSERT_EQ(GetOutputReadings(), 0);
    ASSERT_EQ(GetSensorReadings(), 0);
    EXPECT_NEAR(Readings.OutRate[0], 20.0, 0.5);
    EXPECT_NEAR(Readings.OutThick[0], 0.2, 0.01);
    EXPECT_GT(Readings.OutPower[0], 0.0);
    EXPECT_LT(Readings.OutPower[1], 0.0);     // output 2 inactive
    EXPECT_NEAR(Readings.SensThick[0], 0.2, 0.01);
    EXPECT_GT(Readings.SensFreq[0], 5.0e6);
    const double thick = Readings.OutThick[0];
    SimAdvance(*sim, 5);
    ASSERT_EQ(GetOutputReadings(), 0);
    EXPECT_GT(Readings.OutThick[0], thick);   // the readings move
    EXPECT_EQ(GetRunStatus(), 13);
    EXPECT_GT(RunTime(), 10.0);
    // Manual power and back.
    EXPECT_EQ(SetManualPower(1, 45.5), 0);
    EXPECT_EQ(GetRunStatus(), 26);
    ASSERT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(Readings.OutPower[0], 45.5);
    EXPECT_EQ(SetManualPower(0, 0), 0);
    EXPECT_EQ(GetRunStatus(), 13);
    // The first layer reaches its final thickness: the second waits for a manual start.
    SimAdvance(*sim, 60);
    EXPECT_EQ(GetRunStatus(), 3);
    EXPECT_EQ(RunLayerNum(), 11);
    EXPECT_EQ(SendKey(KEY_START_LAYER), 0);
    EXPECT_EQ(GetRunStatus(), 6);
    SimAdvance(*sim, 2);
    EXPECT_EQ(GetRunStatus(), 13);
    EXPECT_EQ(SendKey(KEY_STOP_LAYER), 0);
    EXPECT_EQ(GetRunStatus(), 25);
    EXPECT_EQ(SendKey(KEY_ZERO_THICKNESS), 0);
    ASSERT_EQ(GetOutputReadings(), 0);
    EXPECT_EQ(Readings.OutThick[1], 0.0);
    EXPECT_EQ(SendKey(KEY_NEXT_LAYER), 0);  // past the last layer: the process ends
    EXPECT_EQ(GetRunStatus(), 0);
    EXPECT_EQ(SendKey(KEY_START_PROCESS), 0);
    EXPECT_EQ(SendKey(KEY_RESET_PROCESS), 0);
    EXPECT_EQ(GetRunStatus(), 0);
    // A process without layers cannot start.
    ASSERT_EQ(SelectProcess(4), 0);
    EXPECT_EQ(SendKey(KEY_START_PROCESS), COMM_BAD_MODE);
}

TEST_F(CmdSimulator, SaveAndLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    inst().layers[7][3] = 90;
    inst().films[4].name = QStringLiteral("Alu");
    inst().logic[3].ifTerms = {101, 3, 202};
    const QString file = dir.filePath(QStringLiteral("sim.json"));
    ASSERT_TRUE(SaveSimParams(inst(), file));
    SimParamSet other;
    EXPECT_FALSE(other == inst());
    ASSERT_TRUE(LoadSimParams(other, file));
    EXPECT_TRUE(other == inst());
    EXPECT_FALSE(LoadSimParams(other, dir.filePath(QStringLiteral("missing.json"))));
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"processes\": []}");
    bad.close();
    EXPECT_FALSE(LoadSimParams(other, bad.fileName()));
    EXPECT_TRUE(other == inst());  // a failed load leaves the set as it was
}

}  // namespace
