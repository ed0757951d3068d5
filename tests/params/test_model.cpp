// The parameter model: defaults, fixed names and the layer chain walker.
#include "params/Model.h"

#include <gtest/gtest.h>

namespace {

// leftJustified pads but does not cut, so this gives a valid expected name only for text of at
// most 16 characters: "Gold" gets 12 blanks behind it.
QString padded(const char* s) { return QString::fromLatin1(s).leftJustified(16, QLatin1Char(' ')); }

// Assigning to the name keeps its length at 16 whatever comes in: four letters are filled up with
// blanks, and of twenty letters the first sixteen stay and QRST is dropped.
TEST(ModelName16, AssignPadsAndCuts) {
    Name16Text n;
    EXPECT_EQ(n.str(), QString(16, QLatin1Char(' ')));  // an unset name is 16 blanks, so it can be sent
    n = QStringLiteral("Gold");
    EXPECT_EQ(n.str(), padded("Gold"));
    n = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(n.str(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(n.trimmed(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    n = "";
    EXPECT_EQ(n.str(), QString(16, QLatin1Char(' ')));
    // The conversion to QString hands out the padded text, so code that wants the bare name has to
    // call trimmed().
    const QString asText = n;
    EXPECT_EQ(asText.size(), 16);
}

TEST(ModelTables, ZeroFilledRecords) {
    const InputRecord in{};
    EXPECT_EQ(in.Name.str(), QString(16, QLatin1Char(' ')));
    EXPECT_EQ(in.Pin, 0);
    // A value-initialised layer has film number 0, not the -1 that InitDefaults writes, so a
    // zero-filled pool is not the same thing as a pool of unused slots.
    const LayerRecord l{};
    EXPECT_EQ(l.Film_Number, 0);
    EXPECT_EQ(l.Rate, 0.0);
    // Each table has one element more than it has records, because records are addressed by their
    // number from 1: films 1 to 50 need 51 elements. The terms of a logic statement follow the
    // same rule, with 1 to 16 in an array of 17.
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
        // ASSERT ends the test at the first wrong slot, where EXPECT would repeat the same failure
        // for the whole pool. The streamed n tells which slot it was.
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
    // With every slot back at its defaults the search returns the lowest usable number, which is 1
    // because slot 0 is never handed out.
    EXPECT_EQ(FindFreeLayer(), 1);
}

// Every member that the defaults do not name keeps what an upload or an edit left in it.
TEST(ModelInitDefaults, KeepsEveryOtherMember) {
    // The tables are globals shared by all tests of the program, so a first reset gives the named
    // members a known start before single members are changed.
    InitDefaults();
    // A reference into the pool, so the checks after the second InitDefaults read the reset
    // record. The copy taken as "before" further down keeps the edited values to compare with.
    LayerRecord& l = LayerPool[5];
    l.Rate = 12.3; l.Final_Thick = 0.5; l.Time_Setpoint = 90; l.Thick_Limit = 0.2;
    l.Ramp1_Enabled = 1; l.Ramp1_Start = 0.1; l.Ramp1_Rate = 2; l.Ramp1_Time = 3;
    l.Ramp2_Time = 4; l.Ramp3_Rate = 5; l.Ramp4_Start = 0.7;
    l.Min_Power1 = 1.5; l.Power_Alarm_Time = 9; l.Rate_Dev_Attn = 1; l.Rate_Dev_Alert = 2; l.Rate_Dev_Alarm = 3;
    // Unlike the members set above, these are ones the defaults do name. Each gets a value other
    // than its default, since a reset could not be seen otherwise.
    l.Film_Number = 4; l.Next_Layer = 6; l.CoDep_Layer = 7; l.Free = 0; l.Max_Power1 = 80; l.FS_Thick = 3;
    const LayerRecord before = l;

    FilmRecord& f = FilmList[9];
    // These four film members have to survive the reset, while those on the next line go back to
    // 0. Both sorts sit in one record, so clearing the whole record would fail the test.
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

    // Sensor positions and the control delay are kept, but the control terms, ramps, feeds and
    // sampling values of the same film return to 0.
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
    // Each of the three sound flags was set to 1, so a sum of 3 means that none was cleared.
    EXPECT_EQ(SystemParams.AlarmSound + SystemParams.AlertSound + SystemParams.AttnSound, 3);
    EXPECT_EQ(SystemParams.Period, 0.25);

    // Only the name of a statement is reset. It reads "<Empty>" afterwards although its Defined
    // flag, its terms and its Then value are still there, so the name alone does not tell whether
    // a statement holds logic.
    EXPECT_EQ(LogicList[3].Name.str(), padded("<Empty>"));
    EXPECT_EQ(LogicList[3].Defined, 1);
    EXPECT_EQ(LogicList[3].IfTerms[1], 12);
    EXPECT_EQ(LogicList[3].IfTerms[16], 4);
    EXPECT_EQ(LogicList[3].Then, 40);

    // Inputs, relays, sensors and sources are left alone entirely, names included: "Door_Sw"
    // stays, whereas process 8 loses "Gold" for its numbered name.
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
    // InitDefaults does not touch these four tables, so the values set above would stay for later
    // tests unless the tables are replaced here.
    SensorList = SensorTable{};
    SourceList = SourceTable{};
    InputList = InputTable{};
    RelayList = RelayTable{};
}

// A small pool built by hand for the walker.
class ModelChainWalk : public ::testing::Test {
protected:
    LayerTable pool{};
    // Runs before each test on a new fixture object. The value -1 means "no link" and "no film",
    // whereas the zeros of a value-initialised pool would read as links to slot 0, which is not a
    // usable slot.
    void SetUp() override {
        for (auto& l : pool) l.Next_Layer = l.CoDep_Layer = l.Film_Number = -1;
    }
    // Sets both links of a slot, the next group first and the co-deposition member second, with -1
    // for none. Film number 1 makes the slot count as used. The casts narrow to the stored 16-bit
    // type, so test numbers must fit in it.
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

// All four layers hang together by co-deposition links alone, so they form one group. Groups are
// counted from 1, members within a group from 0, which makes the fourth layer member 3.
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

// Traced: slot 3 has no member, so its next link opens group 2 at slot 7. Slot 7 leads to its
// member 2, and the next link of slot 2 opens group 3 at 900. The member number starts again at 0
// with each group.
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

// Slot 4 still links to 5, yet a count of 2 ends the walk there and it is complete. The -1 at the
// end of a chain is therefore not needed for a walk that has delivered its count.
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
    // This is the state InitDefaults gives a process, first layer -1 and count 0. It must pass as
    // a complete, empty chain and not as a damaged one.
    EXPECT_TRUE(WalkLayerChain(-1, 0, pool).complete);
}

TEST_F(ModelChainWalk, DamagedChainsEndTheWalk) {
    // A loop from a damaged file: the walk stops at the first repeated slot.
    link(1, 2, -1);
    link(2, 1, -1);
    // After 1 and 2 the link leads back to 1, which was already visited, so two steps come out of
    // the 500 asked for. The steps found before the damage stay in the result.
    ChainWalk w = WalkLayerChain(1, 500, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{1, 2}));
    // A link outside the pool, or a chain shorter than its count.
    link(20, 1000, -1);
    w = WalkLayerChain(20, 3, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(slotsOf(w), (std::vector<int>{20}));
    link(30, -1, -1);
    // The chain ends after slot 30 while the count asks for two layers. A chain that runs out
    // early is incomplete even though its links are all valid.
    EXPECT_FALSE(WalkLayerChain(30, 2, pool).complete);
    // Slot 0 exists in the array but is no layer, so it is refused as a start just like a negative
    // number.
    EXPECT_FALSE(WalkLayerChain(0, 1, pool).complete);
    EXPECT_FALSE(WalkLayerChain(-5, 1, pool).complete);
    // A count beyond the pool is bounded.
    for (int s = 1; s < NUM_LAYERS; ++s) link(s, s + 1, -1);
    link(NUM_LAYERS, -1, -1);
    // 32767 is the largest count a 16-bit field can hold. The chain visits each slot once and then
    // runs out, so there are NUM_LAYERS steps but no completion, while the next check shows that a
    // chain filling the whole pool exactly is valid.
    w = WalkLayerChain(1, 32767, pool);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(w.steps.size(), static_cast<size_t>(NUM_LAYERS));
    EXPECT_TRUE(WalkLayerChain(1, NUM_LAYERS, pool).complete);
}

TEST_F(ModelChainWalk, ProcessChainAndFreeSlots) {
    ProcessTable procs{};
    procs[4].First_Layer = 8;
    // The walk takes its length from Number_Act_Layers. Number_Layers is not set here, and both
    // layers are still visited.
    procs[4].Number_Act_Layers = 2;
    link(8, -1, 9);
    link(9, -1, -1);
    EXPECT_EQ(slotsOf(WalkProcessChain(4, procs, pool)), (std::vector<int>{8, 9}));
    // The process number itself is checked. Process 0 has a count of 0 in this table, and a count
    // of 0 would otherwise give a complete walk, so false can only come from the number being out
    // of range.
    EXPECT_FALSE(WalkProcessChain(0, procs, pool).complete);
    EXPECT_FALSE(WalkProcessChain(100, procs, pool).complete);

    // Slots 8 and 9 are in use and slot 1 is not. The Free flag is 0 in the whole pool at this
    // point, so the search goes by the film number and not by that flag.
    EXPECT_EQ(FindFreeLayer(pool), 1);
    for (int s = 1; s <= NUM_LAYERS; ++s) pool[s].Film_Number = 1;
    EXPECT_EQ(FindFreeLayer(pool), -1);
    // Releasing has to undo the film number as well as set Free. With every other slot taken, 500
    // is the only answer the search can give.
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
    // The cursor is made while all links are still -1, so it can only find the later ones by
    // looking into the pool at each step. A cursor that copied the pool or collected the chain in
    // advance would stop after slot 5.
    LayerChainCursor cursor(5, 3, pool);
    ChainStep step;
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 5);
    // The link must be written after the step that delivers slot 5 and before the following call,
    // because that call is the one that reads it.
    pool[5].CoDep_Layer = 9;  // read from the instrument just now
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 9);
    EXPECT_EQ(step.member, 1);
    pool[9].Next_Layer = 2;
    ASSERT_TRUE(cursor.next(step));
    EXPECT_EQ(step.slot, 2);
    EXPECT_EQ(step.group, 2);
    // The count of 3 is used up, so the fourth call delivers nothing and the walk is complete. A
    // false return alone does not mean damage, and complete() tells the two cases apart.
    EXPECT_FALSE(cursor.next(step));
    EXPECT_TRUE(cursor.complete());
    // A link that was never filled ends the walk as damaged.
    static const LayerTable unfilled{};
    // The links in this pool are 0, which is neither the -1 for no link nor a usable slot. One of
    // the four layers asked for is delivered, then the walk ends.
    LayerChainCursor broken(5, 4, unfilled);
    EXPECT_TRUE(broken.next(step));
    EXPECT_FALSE(broken.next(step));
    EXPECT_FALSE(broken.complete());
}

}  // namespace

namespace {

// Every member of every table set to its own distinctive value, none of them a default.
struct Filler {
    // Steps of 1.25 from 1000 are exact in binary, so copies can be compared with == and no
    // tolerance. The first value handed out is 1001.25.
    double d = 1000.0;
    // One counter serves I, L and T, so the numbers keep rising across tables. The first process
    // becomes "P201", 202, 203, 204 and the second begins at "P205".
    int i = 200;
    double D() { return d += 1.25; }
    // The counter must stay at or below 32767, or the narrowing cast no longer keeps its value and
    // the fill could meet a default such as -1.
    int16_t I() { return static_cast<int16_t>(++i); }
    int32_t L() { return ++i * 7; }
    QString T(const char* prefix) { return QString::fromLatin1(prefix) + QString::number(++i); }
};

// Members are listed by hand, so a member added to LayerRecord has to be added here too. Left out,
// it might already hold its default, and a wrong reset of it would go unseen.
void fillLayer(LayerRecord& l, Filler& f) {
    l.Rate = f.D(); l.Final_Thick = f.D(); l.Time_Setpoint = f.D(); l.Thick_Limit = f.D();
    l.Output_Number = f.I(); l.Max_Power1 = f.D(); l.Slew_Rate1 = f.D();
    l.Sensor1 = f.I(); l.Sensor2 = f.I(); l.Sensor3 = f.I(); l.Sensor4 = f.I();
    l.Ramp1_Enabled = f.D(); l.Ramp1_Start = f.D(); l.Ramp1_Rate = f.D(); l.Ramp1_Time = f.D();
    l.Ramp2_Enabled = f.D(); l.Ramp2_Start = f.D(); l.Ramp2_Rate = f.D(); l.Ramp2_Time = f.D();
    l.Film_Number = f.I(); l.Next_Layer = f.I(); l.CoDep_Layer = f.I(); l.Start_Mode = f.I(); l.Free = f.I();
    l.Min_Power1 = f.D(); l.Power_Alarm_Time = f.D();
    l.Rate_Dev_Attn = f.D(); l.Rate_Dev_Alert = f.D(); l.Rate_Dev_Alarm = f.D();
    l.Ramp3_Enabled = f.D(); l.Ramp3_Start = f.D(); l.Ramp3_Rate = f.D(); l.Ramp3_Time = f.D();
    l.FS_Rate = f.D(); l.FS_Thick = f.D();
    l.Ramp4_Enabled = f.D(); l.Ramp4_Start = f.D(); l.Ramp4_Rate = f.D(); l.Ramp4_Time = f.D();
}

void fillFilm(FilmRecord& m, Filler& f) {
    m.Name = f.T("F");
    m.Pterm = f.D(); m.Iterm = f.D(); m.Dterm = f.D();
    m.Material_Index = f.I(); m.Pocket = f.I(); m.Tooling = f.I(); m.Quality_Dev = f.I(); m.Quality_Cts = f.I();
    m.Stability_Single = f.I(); m.Stability_Total = f.I(); m.Crystal_Fail = f.I();
    m.Ramp1_Power = f.D(); m.Ramp1_Time = f.D(); m.Soak1_Time = f.D(); m.Idle_Power = f.D(); m.Idle_Ramp_Time = f.D();
    m.Feed_Power = f.D(); m.Feed_Ramp = f.D(); m.Feed_Time = f.D(); m.Shutter_Delay = f.D(); m.Capture = f.D();
    m.Control_Error = f.I(); m.Control_Error_Percent = f.D(); m.Sampling = f.I(); m.Sample_Accuracy = f.D();
    m.Sample_Hold = f.I(); m.Sample_Time = f.I();
    // Going through addresses works because all sixteen members have the type int16_t. A member of
    // another type would not compile in this list.
    for (int16_t* s : {&m.Sens1_Fail, &m.Sens1_Pos, &m.Sens1_Back, &m.Sens1_BkPos, &m.Sens2_Fail, &m.Sens2_Pos,
                       &m.Sens2_Back, &m.Sens2_BkPos, &m.Sens3_Fail, &m.Sens3_Pos, &m.Sens3_Back, &m.Sens3_BkPos,
                       &m.Sens4_Fail, &m.Sens4_Pos, &m.Sens4_Back, &m.Sens4_BkPos})
        *s = f.I();
    for (double* d : {&m.Ramp2_Power, &m.Ramp2_Time, &m.Soak2_Time, &m.Ramp3_Power, &m.Ramp3_Time, &m.Soak3_Time,
                      &m.Ramp4_Power, &m.Ramp4_Time, &m.Soak4_Time, &m.Feed2_Power, &m.Feed2_Ramp, &m.Feed2_Time,
                      &m.Feed3_Power, &m.Feed3_Ramp, &m.Feed3_Time})
        *d = f.D();
    m.Control_Delay = f.I();
}

void fillEverything(Filler& f) {
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        ProcessList[n].Name = f.T("P");
        ProcessList[n].Number_Layers = f.I();
        ProcessList[n].First_Layer = f.I();
        ProcessList[n].Number_Act_Layers = f.I();
    }
    for (int n = 1; n <= NUM_LAYERS; ++n) fillLayer(LayerPool[n], f);
    for (int n = 1; n <= NUM_FILMS; ++n) fillFilm(FilmList[n], f);
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialList[n].Name = f.T("M");
        MaterialList[n].Density = f.D();
        MaterialList[n].ZFactor = f.D();
    }
    // One loop fills sensors and sources, which relies on both tables having NUM_SENSORS records.
    // Inputs and relays share NUM_INPUTS in the same way.
    for (int n = 1; n <= NUM_SENSORS; ++n) {
        SensorRecord& s = SensorList[n];
        s.UseRelays = f.T("r"); s.UseInputs = f.T("i"); s.Tooling = f.L(); s.Shutter = f.L(); s.Shutter_Delay = f.D();
        s.Num_Positions = f.L(); s.Current_Position = f.L(); s.Control_Type = f.L(); s.Drive_Type = f.L();
        s.Feedback_Type = f.L(); s.Indexer_Delay = f.L();
        SourceRecord& o = SourceList[n];
        o.UseRelays = f.T("r"); o.UseInputs = f.T("i"); o.Voltage_Scale = f.D(); o.Shutter = f.L(); o.Shutter_Delay = f.D();
        o.Num_Positions = f.L(); o.Current_Position = f.L(); o.Control_Type = f.L(); o.Drive_Type = f.L();
        o.Feedback_Type = f.L(); o.Indexer_Delay = f.L();
    }
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        InputRecord& i = InputList[n];
        i.Name = f.T("I"); i.NameMode = f.L(); i.Level = f.L(); i.Pin = f.L(); i.UsedBy = f.L();
        RelayRecord& r = RelayList[n];
        r.Name = f.T("R"); r.NameMode = f.L(); r.Type = f.L(); r.Pulses = f.L(); r.Width = f.D(); r.Pin = f.L();
        r.UsedBy = f.L();
    }
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        LogicRecord& s = LogicList[n];
        s.Name = f.T("S");
        s.Defined = f.I();
        for (int k = 1; k <= NUM_IFTERMS; ++k) s.IfTerms[k] = f.L();
        s.Then = f.L();
    }
    SystemBlock& s = SystemParams;
    s.Period = f.D(); s.Simulate = f.I(); s.SystemTooling = f.I(); s.MinFreq = f.D(); s.MaxFreq = f.D();
    s.DevGraph = f.I(); s.Baud = f.I(); s.PassEnable = f.I(); s.Password = f.I();
    s.AlarmSound = f.I(); s.AlertSound = f.I(); s.AttnSound = f.I();
    s.Xtool1 = f.I(); s.Xtool2 = f.I(); s.Xtool3 = f.I(); s.Xtool4 = f.I();
    s.PowerScale1 = f.D(); s.PowerScale2 = f.D(); s.PowerScale3 = f.D(); s.PowerScale4 = f.D(); s.Alpha = f.D();
}

// The whole tables before and after: every record equals its filled self with exactly the
// members the defaults name set to their defaults, so a member reset by mistake shows.
TEST(ModelInitDefaults, ResetsExactlyTheNamedMembers) {
    Filler f;
    fillEverything(f);
    // The copies have to be taken between the fill and InitDefaults. Those that are not const are
    // then patched with the expected defaults and serve as the expected tables, while the four
    // const ones must match unchanged.
    ProcessTable processes = ProcessList;
    LayerTable layers = LayerPool;
    FilmTable films = FilmList;
    MaterialTable materials = MaterialList;
    const SensorTable sensors = SensorList;
    const SourceTable sources = SourceList;
    const InputTable inputs = InputList;
    const RelayTable relays = RelayList;
    LogicTable logic = LogicList;
    SystemBlock system = SystemParams;

    InitDefaults();

    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        ProcessRecord& p = processes[n];
        p.Name = QStringLiteral("Process ") + QString::number(n);
        p.First_Layer = -1;
        p.Number_Layers = 0;
        p.Number_Act_Layers = 0;
        ASSERT_EQ(ProcessList[n], p) << "process " << n;
    }
    for (int n = 1; n <= NUM_LAYERS; ++n) {
        LayerRecord& l = layers[n];
        // These fourteen members are all that a reset changes in a layer. Rate, thickness, ramps,
        // minimum power and deviation limits keep their filled values in the copy, so the
        // comparison of whole records fails if one of them is cleared.
        l.Free = 1; l.Film_Number = -1; l.Start_Mode = 1; l.Next_Layer = -1; l.CoDep_Layer = -1;
        l.Max_Power1 = 25.0; l.Slew_Rate1 = 25.0; l.Output_Number = 1;
        l.Sensor1 = 1; l.Sensor2 = 0; l.Sensor3 = 0; l.Sensor4 = 0; l.FS_Rate = 10.0; l.FS_Thick = 10.0;
        ASSERT_EQ(LayerPool[n], l) << "layer " << n;
    }
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord& m = films[n];
        m.Name = QStringLiteral("Film ") + QString::number(n);
        m.Material_Index = 1;
        m.Tooling = 100;
        m.Pterm = m.Iterm = m.Dterm = 0;
        m.Pocket = m.Quality_Dev = m.Quality_Cts = m.Stability_Single = m.Stability_Total = m.Crystal_Fail = 0;
        // Lists the film's remaining double members, all of which go to 0. The Sens members and
        // Control_Delay are absent from this block on purpose of the comparison: the copy keeps
        // their filled values.
        for (double* d : {&m.Ramp1_Power, &m.Ramp1_Time, &m.Soak1_Time, &m.Ramp2_Power, &m.Ramp2_Time, &m.Soak2_Time,
                          &m.Ramp3_Power, &m.Ramp3_Time, &m.Soak3_Time, &m.Ramp4_Power, &m.Ramp4_Time, &m.Soak4_Time,
                          &m.Idle_Power, &m.Idle_Ramp_Time, &m.Feed_Power, &m.Feed_Ramp, &m.Feed_Time,
                          &m.Feed2_Power, &m.Feed2_Ramp, &m.Feed2_Time, &m.Feed3_Power, &m.Feed3_Ramp, &m.Feed3_Time,
                          &m.Shutter_Delay, &m.Capture, &m.Control_Error_Percent, &m.Sample_Accuracy})
            *d = 0;
        m.Control_Error = m.Sampling = m.Sample_Hold = m.Sample_Time = 0;
        ASSERT_EQ(FilmList[n], m) << "film " << n;
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialRecord& m = materials[n];
        m.Name = QStringLiteral("Material ") + QString::number(n);
        m.Density = 1.0;
        m.ZFactor = 1.0;
        ASSERT_EQ(MaterialList[n], m) << "material " << n;
    }
    // DevGraph, Baud, PassEnable, Password and the three sounds are not patched, so they must come
    // through the reset with their filled values.
    system.Period = 0.25; system.Simulate = 0; system.SystemTooling = 100; system.MinFreq = 5.0; system.MaxFreq = 6.1;
    system.Xtool1 = system.Xtool2 = system.Xtool3 = system.Xtool4 = 100;
    system.PowerScale1 = system.PowerScale2 = system.PowerScale3 = system.PowerScale4 = 5.0;
    system.Alpha = 1.0;
    EXPECT_EQ(SystemParams, system);
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        logic[n].Name = QStringLiteral("<Empty>");
        ASSERT_EQ(LogicList[n], logic[n]) << "statement " << n;
    }
    // Comparing whole tables inside EXPECT_TRUE reports a difference without printing the records,
    // so a failure names the table but not the record.
    EXPECT_TRUE(SensorList == sensors);
    EXPECT_TRUE(SourceList == sources);
    EXPECT_TRUE(InputList == inputs);
    EXPECT_TRUE(RelayList == relays);

    // Clears what the fill left in members the defaults do not name. InitDefaults must come last,
    // since replacing the tables after it would wipe the defaults again. Processes and materials
    // need no clearing, because the defaults set every member filled in them.
    SensorList = SensorTable{};
    SourceList = SourceTable{};
    InputList = InputTable{};
    RelayList = RelayTable{};
    LayerPool = LayerTable{};
    FilmList = FilmTable{};
    LogicList = LogicTable{};
    SystemParams = SystemBlock{};
    InitDefaults();
}

}  // namespace
