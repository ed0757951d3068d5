// Replies that are good frames but lack the field a read stores, or hold no value there: every
// read of the command set stores nothing at all and reports a failure, never a value of 0 or an
// empty name.
#include "test_cmd_fixture.h"

#include "common/ParamTables.h"
#include "link/CmdRuntime.h"

namespace {

// Everything a read can change: the whole parameter model, the run status and the readings.
struct ModelImage {
    ParamTablesImage tables;
    double runTime = RunTime();
    int16_t runProcess = RunProcessNum();
    int16_t runLayer = RunLayerNum();
    std::array<double, 4> outRate = Readings.OutRate, outDev = Readings.OutDev, outThick = Readings.OutThick;
    std::array<double, 5> outPower = Readings.OutPower;
    std::array<double, 4> sensRate = Readings.SensRate, sensThick = Readings.SensThick, sensFreq = Readings.SensFreq;
    bool operator==(const ModelImage&) const = default;
};

struct MissingFieldCase {
    const char* what;
    const char* group;   // the simulator's letter group answering
    const char* data;    // the reply data of a good frame ("A")
    std::function<int(void)> read;
    int expected;        // -1 for the run status, 5 ("Bad Data") for every other read
};

int16_t g_inputState = 7, g_relayState = 8;

class CmdMissingFields : public CmdLinkTest {
protected:
    // Values that differ from every default, so a read storing 0 or "" shows.
    void fillModel() {
        ProcessList[3].Name = QStringLiteral("Optics");
        ProcessList[3].Number_Layers = 2;
        ProcessList[3].First_Layer = 12;
        ProcessList[3].Number_Act_Layers = 2;
        LayerPool[12].Rate = 4.5;
        LayerPool[12].Next_Layer = 13;
        FilmList[4].Name = QStringLiteral("Gold");
        FilmList[4].Pterm = 33;
        SystemParams.Period = 0.25;
        SensorList[2].Tooling = 97;
        SensorList[2].UseInputs = QStringLiteral("1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
        SourceList[2].Shutter = 2;
        InputList[5].Name = QStringLiteral("Door");
        InputList[5].Pin = 4;
        RelayList[5].Name = QStringLiteral("Valve");
        RelayList[5].Pulses = 3;
        LogicList[6].Name = QStringLiteral("Interlock");
        LogicList[6].IfTerms[1] = 17;
        LogicList[6].Then = 4;
        answer(QStringLiteral("V"), 'A', QStringLiteral("7 125.5 3 2"));
        ASSERT_EQ(GetRunStatus(), 7);
        QStringList k1{QStringLiteral("0")};
        for (int i = 1; i <= 16; ++i) k1 << QString::number(i);
        answer(QStringLiteral("K"), 'A', k1.join(QLatin1Char(' ')));
        ASSERT_EQ(GetOutputReadings(), 0);
        ASSERT_EQ(GetSensorReadings(), 0);
    }
};

TEST_F(CmdMissingFields, EveryReadStoresNothingAndFails) {
    const std::vector<MissingFieldCase> cases = {
        {"run status, no data", "V", "", [] { return GetRunStatus(); }, -1},
        {"run status, blanks only", "V", "   ", [] { return GetRunStatus(); }, -1},
        {"run status, phase not a number", "V", "x 125.5 9 9", [] { return GetRunStatus(); }, -1},
        {"run status, phase field a mark", "V", "? 9 9 9", [] { return GetRunStatus(); }, -1},
        {"run status, a sign alone", "V", "- 9 9 9", [] { return GetRunStatus(); }, -1},
        {"output readings, no data", "K", "", [] { return GetOutputReadings(); }, CMD_NO_FIELD},
        {"output readings, field 1 only", "K", "0", [] { return GetOutputReadings(); }, CMD_NO_FIELD},
        {"sensor readings, no data", "K", "", [] { return GetSensorReadings(); }, CMD_NO_FIELD},
        {"process name, no data", "C", "", [] { return ReadProcess(3, 1); }, CMD_NO_FIELD},
        {"process first layer, no data", "C", "", [] { return ReadProcess(3, 3); }, CMD_NO_FIELD},
        {"whole process, no data", "C", "", [] { return ReadProcess(3, 0); }, CMD_NO_FIELD},
        {"select process, no data", "C", "", [] { return SelectProcess(3); }, CMD_NO_FIELD},
        {"layer parameter, no data", "D", "", [] { return ReadLayer(12, 1); }, CMD_NO_FIELD},
        {"layer parameter, blanks only", "D", "  ", [] { return ReadLayer(12, 1); }, CMD_NO_FIELD},
        {"whole layer, no data", "D", "", [] { return ReadLayer(12, 0); }, CMD_NO_FIELD},
        {"film name, no data", "A", "", [] { return ReadFilm(4, 0); }, CMD_NO_FIELD},
        {"film parameter, no data", "A", "", [] { return ReadFilm(4, 201); }, CMD_NO_FIELD},
        {"system item, no data", "B", "", [] { return ReadSystem(1); }, CMD_NO_FIELD},
        {"whole system block, no data", "B", "", [] { return ReadSystem(0); }, CMD_NO_FIELD},
        {"sensor, no data", "HA", "", [] { return ReadSensor(2, 0, SensorList); }, CMD_NO_FIELD},
        {"source, no data", "HB", "", [] { return ReadSource(2, 0, SourceList); }, CMD_NO_FIELD},
        {"sensor inputs, no data", "HE", "", [] { return ReadSensorInputs(2, SensorList); }, CMD_NO_FIELD},
        {"input, no data", "GA", "", [] { return ReadInput(5, 0, InputList); }, CMD_NO_FIELD},
        {"relay, no data", "GB", "", [] { return ReadRelay(5, 0, RelayList); }, CMD_NO_FIELD},
        {"input and relay state, no data", "GC", "",
         [] { return ReadIOState(5, g_inputState, g_relayState); }, CMD_NO_FIELD},
        {"logic statement, no data", "I", "", [] { return ReadLogic(6, LogicList); }, CMD_NO_FIELD},
    };
    for (const MissingFieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        fillModel();
        g_inputState = 7;
        g_relayState = 8;
        const ModelImage before;
        const QString data = QString::fromLatin1(c.data);
        // A film or process read asks several items; the one under test answers without its
        // field, and so does every other of the group.
        answer(QString::fromLatin1(c.group), 'A', data);
        EXPECT_EQ(c.read(), c.expected);
        // The run status read fails as -1; every other read's outcome shows as "Bad Data".
        if (c.expected != -1) {
            EXPECT_EQ(str(Comm_ErrorText(c.expected)), "Bad Data");
        }
        EXPECT_TRUE(ModelImage{} == before) << "the read stored something";
        EXPECT_EQ(g_inputState, 7);
        EXPECT_EQ(g_relayState, 8);
    }
}

// A film whose name comes back but one group of its parameters does not: the read fails there.
TEST_F(CmdMissingFields, FilmGroupWithoutDataFailsTheWholeRead) {
    answer(QStringLiteral("A"), [](const QString& command) {
        if (command.startsWith(QStringLiteral("A1 "))) return SimReply{'A', QStringLiteral("Gold")};
        return SimReply{'A', QString()};
    });
    EXPECT_EQ(ReadFilm(4, 0), CMD_NO_FIELD);
}

// The good replies next to the failed ones still read as before: the rule takes only replies
// without a value.
TEST_F(CmdMissingFields, RepliesWithTheirFieldsStillRead) {
    answer(QStringLiteral("V"), 'A', QStringLiteral("0"));
    EXPECT_EQ(GetRunStatus(), 0);
    answer(QStringLiteral("V"), 'A', QStringLiteral("-.5e1 1"));
    EXPECT_EQ(GetRunStatus(), -5);  // lead("-.5e1") is -5: a number, not a missing field
    answer(QStringLiteral("V"), 'A', QStringLiteral("12abc 3"));
    EXPECT_EQ(GetRunStatus(), 12);  // the leading-number rule
    answer(QStringLiteral("C"), 'A', QStringLiteral("-1"));
    EXPECT_EQ(ReadProcess(3, 3), 0);
    EXPECT_EQ(ProcessList[3].First_Layer, -1);
    answer(QStringLiteral("C"), 'A', QStringLiteral("  Optics  "));
    EXPECT_EQ(ReadProcess(3, 1), 0);
    EXPECT_EQ(str(ProcessList[3].Name.str()), str(pad16("Optics")));
    answer(QStringLiteral("HE"), 'A', QStringLiteral("1,"));
    SensorList[2].UseInputs = QStringLiteral("x");
    EXPECT_EQ(ReadSensorInputs(2, SensorList), 0);  // an empty list is a list
    EXPECT_EQ(SensorList[2].UseInputs, QString());
}

// A name of blanks is the instrument's name: every table stores it blank, and the pairs after a
// blank name of 16 characters keep their own items.
TEST_F(CmdMissingFields, BlankNamesAreNames) {
    const QString blanks(16, QLatin1Char(' '));
    fillModel();
    answer(QStringLiteral("C"), 'A', blanks);
    EXPECT_EQ(ReadProcess(3, 1), 0);
    EXPECT_EQ(ProcessList[3].Name, blanks);
    answer(QStringLiteral("A"), [&](const QString& command) {
        if (command.startsWith(QStringLiteral("A1 "))) return SimReply{'A', blanks};
        return SimReply{'A', QStringLiteral("1,25")};
    });
    EXPECT_EQ(ReadFilm(4, 0), 0);
    EXPECT_EQ(FilmList[4].Name, blanks);
    answer(QStringLiteral("F"), 'A', blanks);
    EXPECT_EQ(ReadMaterial(7, 1), 0);
    EXPECT_EQ(MaterialList[7].Name, blanks);
    answer(QStringLiteral("GA"), 'A', QStringLiteral("1,") + blanks + QStringLiteral(" 2,1 3,5 4,2 5,1"));
    EXPECT_EQ(ReadInput(5, 0, InputList), 0);
    EXPECT_EQ(InputList[5].Name, blanks);
    EXPECT_EQ(InputList[5].Level, 1);
    EXPECT_EQ(InputList[5].Pin, 5);
    EXPECT_EQ(InputList[5].NameMode, 1);
    answer(QStringLiteral("GB"), 'A', QStringLiteral("1,") + blanks + QStringLiteral(" 2,1 3,2 4,500 5,6 6,0 7,1"));
    EXPECT_EQ(ReadRelay(5, 0, RelayList), 0);
    EXPECT_EQ(RelayList[5].Name, blanks);
    EXPECT_EQ(RelayList[5].Type, 1);
    EXPECT_EQ(RelayList[5].Width, 0.5);
    // A name with inner blanks is read at its width too.
    answer(QStringLiteral("GB"), 'A', QStringLiteral("1,Door  Switch     2,0 3,1"));
    EXPECT_EQ(ReadRelay(5, 0, RelayList), 0);
    EXPECT_EQ(RelayList[5].Name, QStringLiteral("Door  Switch    "));
    EXPECT_EQ(RelayList[5].Pulses, 1);
    answer(QStringLiteral("I"), 'A', QStringLiteral("1,") + blanks + QStringLiteral(" 2,1216:807 3,1 4,1 5,0 6,1"));
    EXPECT_EQ(ReadLogic(6, LogicList), 0);
    EXPECT_EQ(LogicList[6].Name, blanks);
    EXPECT_EQ(LogicList[6].IfTerms[1], 1216);
    EXPECT_EQ(LogicList[6].IfTerms[2], 807);
    EXPECT_EQ(LogicList[6].IfTerms[3], 0);
    EXPECT_EQ(LogicList[6].Then, 1);
    EXPECT_EQ(LogicList[6].Defined, 1);
}

// A number too wide for its member fails the read of the whole record, which keeps what it held,
// and names the item; nothing is kept from an earlier file and later saved as the instrument's.
TEST_F(CmdMissingFields, NumbersTooWideFailTheWholeRecord) {
    const std::vector<MissingFieldCase> cases = {
        {"process first layer", "C", "40000", [] { return ReadProcess(3, 0); }, CMD_TOO_WIDE},
        {"layer time set point", "D", "1,45 3,99999999999 16,7", [] { return ReadLayer(12, 0); }, CMD_TOO_WIDE},
        {"layer parameter", "D", "3,99999999999", [] { return ReadLayer(12, 3); }, CMD_TOO_WIDE},
        {"layer start mode", "D", "1,45 5,40000 16,7", [] { return ReadLayer(12, 0); }, CMD_TOO_WIDE},
        {"film tooling", "A", "1,25 6,40000", [] { return ReadFilm(4, 0); }, CMD_TOO_WIDE},
        {"system tooling", "B", "1,25 2,40000", [] { return ReadSystem(0); }, CMD_TOO_WIDE},
        {"sensor tooling", "HA", "2,3 1,99999999999", [] { return ReadSensor(2, 0, SensorList); }, CMD_TOO_WIDE},
        {"input pin", "GA", "2,1 3,99999999999", [] { return ReadInput(5, 0, InputList); }, CMD_TOO_WIDE},
        {"relay width", "GB", "3,1 4,1e400", [] { return ReadRelay(5, 0, RelayList); }, CMD_TOO_WIDE},
        {"logic code", "I", "1,Interlock        2,17:99999999999 3,4 4,1 5,0 6,1",
         [] { return ReadLogic(6, LogicList); }, CMD_TOO_WIDE},
    };
    for (const MissingFieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        fillModel();
        const ModelImage before;
        answer(QString::fromLatin1(c.group), [&](const QString& command) {
            // The film's name and the process's name read as names; the item under test is wide.
            if (command.startsWith(QStringLiteral("A1 ")) || command.endsWith(QStringLiteral("? 1")))
                return SimReply{'A', QStringLiteral("Name")};
            return SimReply{'A', QString::fromLatin1(c.data)};
        });
        EXPECT_EQ(c.read(), c.expected);
        EXPECT_EQ(str(Comm_ErrorText(c.expected)), "Bad Data");
        EXPECT_TRUE(ModelImage{} == before) << "the read stored something";
        EXPECT_TRUE(Cmd_ReadFaultText().contains(QStringLiteral("does not fit"))) << str(Cmd_ReadFaultText());
    }
}

}  // namespace
