// The parameter model: defaults, fixed names and the layer chain walker.
#include "params/Model.h"

#include <gtest/gtest.h>

namespace {

QString padded(const char* s) { return QString::fromLatin1(s).leftJustified(16, QLatin1Char(' ')); }

TEST(ModelName16, AssignPadsAndCuts) {
    Name16Text n;
    EXPECT_EQ(n.str(), QString(16, QChar(0)));  // a zero-filled record holds 16 zero characters
    n = QStringLiteral("Gold");
    EXPECT_EQ(n.str(), padded("Gold"));
    n = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(n.str(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(n.trimmed(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    n = "";
    EXPECT_EQ(n.str(), QString(16, QLatin1Char(' ')));
    const QString asText = n;
    EXPECT_EQ(asText.size(), 16);
}

TEST(ModelTables, ZeroFilledRecords) {
    const InputRecord in{};
    EXPECT_EQ(in.Name.str(), QString(16, QChar(0)));
    EXPECT_EQ(in.Pin, 0);
    const LayerRecord l{};
    EXPECT_EQ(l.Film_Number, 0);
    EXPECT_EQ(l.Rate, 0.0);
    EXPECT_EQ(ProcessList.size(), static_cast<size_t>(NUM_PROCESSES + 1));
    EXPECT_EQ(LayerPool.size(), static_cast<size_t>(NUM_LAYERS + 1));
    EXPECT_EQ(FilmList.size(), 51u);
    EXPECT_EQ(MaterialList.size(), 101u);
    EXPECT_EQ(SensorList.size(), 5u);
    EXPECT_EQ(InputList.size(), 17u);
    EXPECT_EQ(LogicList.size(), 33u);
    EXPECT_EQ(LogicList[1].IfTerms.size(), 17u);
}

TEST(ModelInitDefaults, SetsTheNamedMembers) {
    InitDefaults();
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        EXPECT_EQ(ProcessList[n].First_Layer, -1);
        EXPECT_EQ(ProcessList[n].Number_Layers, 0);
        EXPECT_EQ(ProcessList[n].Number_Act_Layers, 0);
    }
    EXPECT_EQ(ProcessList[1].Name.str(), padded("Process 1"));
    EXPECT_EQ(ProcessList[99].Name.str(), padded("Process 99"));
    for (int n = 1; n <= NUM_LAYERS; ++n) {
        const LayerRecord& l = LayerPool[n];
        ASSERT_EQ(l.Free, 1) << n;
        ASSERT_EQ(l.Film_Number, -1) << n;
        ASSERT_EQ(l.Next_Layer, -1);
        ASSERT_EQ(l.CoDep_Layer, -1);
        ASSERT_EQ(l.Start_Mode, 1);
        ASSERT_EQ(l.Output_Number, 1);
        ASSERT_EQ(l.Max_Power1, 25.0);
        ASSERT_EQ(l.Slew_Rate1, 25.0);
        ASSERT_EQ(l.Sensor1, 1);
        ASSERT_EQ(l.Sensor2 + l.Sensor3 + l.Sensor4, 0);
        ASSERT_EQ(l.FS_Rate, 10.0);
        ASSERT_EQ(l.FS_Thick, 10.0);
        ASSERT_TRUE(IsLayerSlotUnused(l));
    }
    EXPECT_EQ(FilmList[50].Name.str(), padded("Film 50"));
    EXPECT_EQ(FilmList[7].Material_Index, 1);
    EXPECT_EQ(FilmList[7].Tooling, 100);
    EXPECT_EQ(MaterialList[100].Name.str(), padded("Material 100"));
    EXPECT_EQ(MaterialList[3].Density, 1.0);
    EXPECT_EQ(MaterialList[3].ZFactor, 1.0);
    EXPECT_EQ(SystemParams.Period, 0.25);
    EXPECT_EQ(SystemParams.SystemTooling, 100);
    EXPECT_EQ(SystemParams.MinFreq, 5.0);
    EXPECT_EQ(SystemParams.MaxFreq, 6.1);
    EXPECT_EQ(SystemParams.Xtool4, 100);
    EXPECT_EQ(SystemParams.PowerScale3, 5.0);
    EXPECT_EQ(SystemParams.Alpha, 1.0);
    EXPECT_EQ(LogicList[32].Name.str(), padded("<Empty>"));
    EXPECT_EQ(FindFreeLayer(), 1);
}

// Every member that the defaults do not name keeps what an upload or an edit left in it.
TEST(ModelInitDefaults, KeepsEveryOtherMember) {
    InitDefaults();
    LayerRecord& l = LayerPool[5];
    l.Rate = 12.3; l.Final_Thick = 0.5; l.Time_Setpoint = 90; l.Thick_Limit = 0.2;
    l.Ramp1_Enabled = 1; l.Ramp1_Start = 0.1; l.Ramp1_Rate = 2; l.Ramp1_Time = 3;
    l.Ramp2_Time = 4; l.Ramp3_Rate = 5; l.Ramp4_Start = 0.7;
    l.Min_Power1 = 1.5; l.Power_Alarm_Time = 9; l.Rate_Dev_Attn = 1; l.Rate_Dev_Alert = 2; l.Rate_Dev_Alarm = 3;
    l.Film_Number = 4; l.Next_Layer = 6; l.CoDep_Layer = 7; l.Free = 0; l.Max_Power1 = 80; l.FS_Thick = 3;
    const LayerRecord before = l;

    FilmRecord& f = FilmList[9];
    f.Sens1_Fail = 3; f.Sens2_Back = 2; f.Sens4_BkPos = 12; f.Control_Delay = 7;
    f.Pterm = 25; f.Ramp4_Power = 30; f.Feed3_Time = 9; f.Sample_Time = 5; f.Crystal_Fail = 1;
    SystemParams.DevGraph = 20; SystemParams.Baud = 3; SystemParams.PassEnable = 1;
    SystemParams.Password = 1234; SystemParams.AlarmSound = 1; SystemParams.AlertSound = 1;
    SystemParams.AttnSound = 1; SystemParams.Period = 2;
    LogicList[3].Defined = 1; LogicList[3].IfTerms[1] = 12; LogicList[3].IfTerms[16] = 4; LogicList[3].Then = 40;
    LogicList[3].Name = QStringLiteral("Heater");
    InputList[2].Name = QStringLiteral("Door_Sw"); InputList[2].Pin = 5; InputList[2].UsedBy = 2;
    RelayList[16].Width = 0.5;
    SensorList[1].Tooling = 90; SensorList[1].Drive_Type = 4; SensorList[1].UseInputs = QStringLiteral("1:2");
    SourceList[4].Voltage_Scale = -2.5; SourceList[4].Drive_Type = 5;
    ProcessList[8].Name = QStringLiteral("Gold"); ProcessList[8].First_Layer = 5;

    InitDefaults();

    EXPECT_EQ(l.Rate, before.Rate);
    EXPECT_EQ(l.Final_Thick, before.Final_Thick);
    EXPECT_EQ(l.Time_Setpoint, before.Time_Setpoint);
    EXPECT_EQ(l.Thick_Limit, before.Thick_Limit);
    EXPECT_EQ(l.Ramp1_Enabled, 1.0);
    EXPECT_EQ(l.Ramp1_Start, 0.1);
    EXPECT_EQ(l.Ramp1_Rate, 2.0);
    EXPECT_EQ(l.Ramp1_Time, 3.0);
    EXPECT_EQ(l.Ramp2_Time, 4.0);
    EXPECT_EQ(l.Ramp3_Rate, 5.0);
    EXPECT_EQ(l.Ramp4_Start, 0.7);
    EXPECT_EQ(l.Min_Power1, 1.5);
    EXPECT_EQ(l.Power_Alarm_Time, 9.0);
    EXPECT_EQ(l.Rate_Dev_Attn, 1.0);
    EXPECT_EQ(l.Rate_Dev_Alert, 2.0);
    EXPECT_EQ(l.Rate_Dev_Alarm, 3.0);
    // ... while the named members are reset.
    EXPECT_EQ(l.Film_Number, -1);
    EXPECT_EQ(l.Next_Layer, -1);
    EXPECT_EQ(l.CoDep_Layer, -1);
    EXPECT_EQ(l.Free, 1);
    EXPECT_EQ(l.Max_Power1, 25.0);
    EXPECT_EQ(l.FS_Thick, 10.0);

    EXPECT_EQ(f.Sens1_Fail, 3);
    EXPECT_EQ(f.Sens2_Back, 2);
    EXPECT_EQ(f.Sens4_BkPos, 12);
    EXPECT_EQ(f.Control_Delay, 7);
    EXPECT_EQ(f.Pterm, 0.0);
    EXPECT_EQ(f.Ramp4_Power, 0.0);
    EXPECT_EQ(f.Feed3_Time, 0.0);
    EXPECT_EQ(f.Sample_Time, 0);
    EXPECT_EQ(f.Crystal_Fail, 0);

    EXPECT_EQ(SystemParams.DevGraph, 20);
    EXPECT_EQ(SystemParams.Baud, 3);
    EXPECT_EQ(SystemParams.PassEnable, 1);
    EXPECT_EQ(SystemParams.Password, 1234);
    EXPECT_EQ(SystemParams.AlarmSound + SystemParams.AlertSound + SystemParams.AttnSound, 3);
    EXPECT_EQ(SystemParams.Period, 0.25);

    EXPECT_EQ(LogicList[3].Name.str(), padded("<Empty>"));
    EXPECT_EQ(LogicList[3].Defined, 1);
    EXPECT_EQ(LogicList[3].IfTerms[1], 12);
    EXPECT_EQ(LogicList[3].IfTerms[16], 4);
    EXPECT_EQ(LogicList[3].Then, 40);

    EXPECT_EQ(InputList[2].Name.str(), padded("Door_Sw"));
    EXPECT_EQ(InputList[2].Pin, 5);
    EXPECT_EQ(InputList[2].UsedBy, 2);
    EXPECT_EQ(RelayList[16].Width, 0.5);
    EXPECT_EQ(SensorList[1].Tooling, 90);
    EXPECT_EQ(SensorList[1].Drive_Type, 4);
    EXPECT_EQ(SensorList[1].UseInputs, QStringLiteral("1:2"));
    EXPECT_EQ(SourceList[4].Voltage_Scale, -2.5);
    EXPECT_EQ(SourceList[4].Drive_Type, 5);
    EXPECT_EQ(ProcessList[8].Name.str(), padded("Process 8"));
    EXPECT_EQ(ProcessList[8].First_Layer, -1);
    InitDefaults();
    SensorList = SensorTable{};
    SourceList = SourceTable{};
    InputList = InputTable{};
    RelayList = RelayTable{};
}

// A small pool built by hand for the walker.
class ModelChainWalk : public ::testing::Test {
protected:
    LayerTable pool{};
    void SetUp() override {
        for (auto& l : pool) l.Next_Layer = l.CoDep_Layer = l.Film_Number = -1;
    }
    void link(int slot, int next, int codep) {
        pool[slot].Next_Layer = static_cast<int16_t>(next);
        pool[slot].CoDep_Layer = static_cast<int16_t>(codep);
        pool[slot].Film_Number = 1;
    }
    static std::vector<int> slotsOf(const ChainWalk& w) {
        std::vector<int> s;
        for (const auto& st : w.steps) s.push_back(st.slot);
        return s;
    }
};

TEST_F(ModelChainWalk, CoDepositionGroupOfFour) {
    link(10, -1, 11);
    link(11, -1, 12);
    link(12, -1, 13);
    link(13, -1, -1);
    const ChainWalk w = WalkLayerChain(10, 4, pool);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(w.groups(), 1);
    EXPECT_EQ(w.steps[0].member, 0);
    EXPECT_EQ(w.steps[3].member, 3);
}

TEST_F(ModelChainWalk, GroupsAndSingleLayers) {
    link(3, 7, -1);    // group 1: a single layer
    link(7, -1, 2);    // group 2: head 7 with member 2
    link(2, 900, -1);  // the last member carries the group's next
    link(900, -1, -1);  // group 3
    const ChainWalk w = WalkLayerChain(3, 4, pool);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{3, 7, 2, 900}));
    EXPECT_EQ(w.groups(), 3);
    EXPECT_EQ(w.steps[2].group, 2);
    EXPECT_EQ(w.steps[2].member, 1);
    EXPECT_EQ(w.steps[3].member, 0);
}

TEST_F(ModelChainWalk, CountDecidesNotTheTerminator) {
    link(3, 4, -1);
    link(4, 5, -1);
    link(5, 6, -1);
    EXPECT_EQ(slotsOf(WalkLayerChain(3, 2, pool)), (std::vector<int>{3, 4}));
    EXPECT_TRUE(WalkLayerChain(3, 2, pool).complete);
    // A count of 0 visits nothing even with a first layer set.
    const ChainWalk none = WalkLayerChain(3, 0, pool);
    EXPECT_TRUE(none.steps.empty());
    EXPECT_TRUE(none.complete);
    EXPECT_TRUE(WalkLayerChain(-1, 0, pool).complete);
}

TEST_F(ModelChainWalk, DamagedChainsEndTheWalk) {
    // A loop from a damaged file: the walk stops at the first repeated slot.
    link(1, 2, -1);
    link(2, 1, -1);
    ChainWalk w = WalkLayerChain(1, 500, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{1, 2}));
    // A link outside the pool, or a chain shorter than its count.
    link(20, 1000, -1);
    w = WalkLayerChain(20, 3, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{20}));
    link(30, -1, -1);
    EXPECT_FALSE(WalkLayerChain(30, 2, pool).complete);
    EXPECT_FALSE(WalkLayerChain(0, 1, pool).complete);
    EXPECT_FALSE(WalkLayerChain(-5, 1, pool).complete);
    // A count beyond the pool is bounded.
    for (int s = 1; s < NUM_LAYERS; ++s) link(s, s + 1, -1);
    link(NUM_LAYERS, -1, -1);
    w = WalkLayerChain(1, 32767, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(w.steps.size(), static_cast<size_t>(NUM_LAYERS));
    EXPECT_TRUE(WalkLayerChain(1, NUM_LAYERS, pool).complete);
}

TEST_F(ModelChainWalk, ProcessChainAndFreeSlots) {
    ProcessTable procs{};
    procs[4].First_Layer = 8;
    procs[4].Number_Act_Layers = 2;
    link(8, -1, 9);
    link(9, -1, -1);
    EXPECT_EQ(slotsOf(WalkProcessChain(4, procs, pool)), (std::vector<int>{8, 9}));
    EXPECT_FALSE(WalkProcessChain(0, procs, pool).complete);
    EXPECT_FALSE(WalkProcessChain(100, procs, pool).complete);

    EXPECT_EQ(FindFreeLayer(pool), 1);
    for (int s = 1; s <= NUM_LAYERS; ++s) pool[s].Film_Number = 1;
    EXPECT_EQ(FindFreeLayer(pool), -1);
    ReleaseLayerSlot(pool[500]);
    EXPECT_EQ(FindFreeLayer(pool), 500);
    EXPECT_EQ(pool[500].Free, 1);
}

}  // namespace

namespace {

// An upload fills each slot, links included, before it follows them.
TEST(ModelChainCursor, FollowsLinksWrittenDuringTheWalk) {
    LayerTable pool{};
    for (auto& l : pool) l.Next_Layer = l.CoDep_Layer = -1;
    LayerChainCursor cursor(5, 3, pool);
    ChainStep step;
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 5);
    pool[5].CoDep_Layer = 9;  // read from the instrument just now
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 9);
    EXPECT_EQ(step.member, 1);
    pool[9].Next_Layer = 2;
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 2);
    EXPECT_EQ(step.group, 2);
    EXPECT_FALSE(cursor.next(step));
    EXPECT_TRUE(cursor.complete());
    // A link that was never filled ends the walk as damaged.
    static const LayerTable unfilled{};
    LayerChainCursor broken(5, 4, unfilled);
    EXPECT_TRUE(broken.next(step));
    EXPECT_FALSE(broken.next(step));
    EXPECT_FALSE(broken.complete());
}

}  // namespace
