// Every command text of the command set, exactly as it goes on the wire, and the number of
// commands each operation sends on its failure paths.
#include "test_cmd_fixture.h"

#include "platform/ScriptedDialogs.h"

#include <QString>

#include <cmath>
#include <memory>

namespace {

// One row of the wire-text table. The loop runs prepare after the defaults are restored and before
// the log is cleared, then compares everything run sent, in order, with expected. A row therefore
// fails on a missing, extra or reordered command as well as on a wrong character.
struct TextCase {
    const char* name;
    std::function<void()> prepare;  // sets the records the operation sends
    // The loop ignores the result, so a row can check the text of a command that the simulated
    // instrument may refuse.
    std::function<int()> run;
    // An operation that needs several exchanges has one entry for each, in sending order.
    QStringList expected;
};

// Puts a blank before each number, the first included, so the result can be appended straight to a
// query: seq(1, 3) gives " 1 2 3", and "D12?" becomes "D12? 1 2 3". With from above to it returns
// an empty string.
QString seq(int from, int to) {
    QString s;
    for (int i = from; i <= to; ++i) s += QLatin1Char(' ') + QString::number(i);
    return s;
}

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class CmdTexts : public CmdLinkTest {};

// All rows go through one loop, and each failure is traced by the row's name. The order of rows
// matters where a later row sends a local record filled by an earlier one, so moving or removing a
// row can change the text of another.
TEST_F(CmdTexts, EveryOperationSendsItsExactTexts) {
    // Static tables can be used in the lambdas without a capture. They are also out of reach of
    // InitDefaults, so their values stay from row to row: "write sensor item" sends 4,1500 because
    // "write sensor" left a shutter delay of 1.5 in sensors[1].
    static SensorTable sensors{};
    static SourceTable sources{};
    static InputTable inputs{};
    static RelayTable relays{};
    static LogicTable statements{};
    // These are ordinary locals, so the row that reads the live states is the one that has to
    // capture by reference.
    int16_t inState = 0, relState = 0;

    // Use lists are judged by length. Sixteen one-digit values with fifteen colons make 31
    // characters and go out unchanged, while the shorter lists here, the empty one included, are
    // replaced by sixteen zeros. A transfer with code 0 covers the whole record; another code
    // picks a single item, or for films a group and item, so 205 becomes item 5 of group A2.
    const std::vector<TextCase> cases = {
        // Run-time commands.
        {"run status", {}, [] { return GetRunStatus() < 0; }, {"V"}},
        {"output readings", {}, [] { return GetOutputReadings(); }, {"K1"}},
        {"sensor readings", {}, [] { return GetSensorReadings(); }, {"K2"}},
        {"select process", {}, [] { return SelectProcess(7); }, {"T 7", "C7? 1", "C7? 2", "C7? 3", "C7? 4"}},
        {"key start process", {}, [] { return SendKey(KEY_START_PROCESS); }, {"U 0"}},
        {"key reset", {}, [] { return SendKey(KEY_RESET_PROCESS); }, {"U 1"}},
        {"key start layer", {}, [] { return SendKey(KEY_START_LAYER); }, {"U 2"}},
        {"key stop layer", {}, [] { return SendKey(KEY_STOP_LAYER); }, {"U 3"}},
        {"key next layer", {}, [] { return SendKey(KEY_NEXT_LAYER); }, {"U 4"}},
        {"key zero", {}, [] { return SendKey(KEY_ZERO_THICKNESS); }, {"U 32"}},
        {"manual power half to even", {}, [] { return SetManualPower(2, 45.5); }, {"S2 455"}},
        {"manual power", {}, [] { return SetManualPower(1, 50); }, {"S1 500"}},
        {"manual power off", {}, [] { return SetManualPower(0, 37); }, {"S0"}},
        // Processes and layers.
        {"read process", {}, [] { return ReadProcess(5, 0); }, {"C5? 1", "C5? 2", "C5? 3", "C5? 4"}},
        {"read process item", {}, [] { return ReadProcess(5, 3); }, {"C5? 3"}},
        {"write process name", {}, [] { return WriteProcess(3, 1); }, {"C3 1,Process 3       "}},
        {"write process item", [] { ProcessList[5].Number_Layers = 3; }, [] { return WriteProcess(5, 2); }, {"C5 2,3"}},
        {"write process",
         [] {
             // The three counts take items 2, 3 and 4 unscaled, each in its own command. The name
             // is not set here, so the default "Process 3" goes out, padded to 16 characters.
             ProcessList[3].Number_Layers = 2;
             ProcessList[3].First_Layer = 17;
             ProcessList[3].Number_Act_Layers = 3;
         },
         [] { return WriteProcess(3, 0); },
         {"C3 1,Process 3       ", "C3 2,2", "C3 3,17", "C3 4,3"}},
        {"read layer", {}, [] { return ReadLayer(12, 0); },
         {QStringLiteral("D12?") + seq(1, 35)}},
        {"read layer param", {}, [] { return ReadLayer(12, 7); }, {"D12? 7"}},
        {"write layer param", {}, [] { return WriteLayer(12, 7); }, {"D12  7,250"}},
        {"write layer",
         [] {
             // The record is cleared first so that parameters not set below have known values: 11,
             // 12 and 17 to 20 go out as 0 whatever the defaults were.
             LayerRecord& l = LayerPool[12];
             l = LayerRecord{};
             // Each field has its own scale. The rate goes in tenths (12.3 becomes 123),
             // thicknesses in thousandths (0.5 becomes 500, 0.25 becomes 250), and the time
             // setpoint as it stands (90).
             l.Rate = 12.3; l.Final_Thick = 0.5; l.Time_Setpoint = 90; l.Thick_Limit = 0.25;
             l.Start_Mode = 1; l.Output_Number = 2; l.Max_Power1 = 25; l.Slew_Rate1 = 2.5;
             l.Sensor1 = 1; l.Sensor2 = 1; l.Ramp1_Enabled = 1; l.Ramp1_Start = 0.1; l.Ramp1_Rate = 5;
             // The -1 for the co-deposited layer must keep its sign on the wire, as 23,-1. The
             // numbers of the film and the next layer are sent unscaled as 21,4 and 22,13.
             l.Ramp1_Time = 30; l.Film_Number = 4; l.Next_Layer = 13; l.CoDep_Layer = -1; l.Free = 0;
             l.Min_Power1 = 1.5; l.Power_Alarm_Time = 10; l.Rate_Dev_Attn = 1.5; l.Rate_Dev_Alert = 2;
             // Ramp3_Enabled is parameter 30, where the text is split: parameters 1 to 29 fill the
             // first command, and 30 to 35 the second. Both repeat the "D12" with its two blanks.
             l.Rate_Dev_Alarm = 3; l.Ramp3_Enabled = 1; l.Ramp3_Start = 0.2; l.Ramp3_Rate = 1;
             l.Ramp3_Time = 20; l.FS_Rate = 10; l.FS_Thick = 10;
         },
         [] { return WriteLayer(12, 0); },
         {"D12  1,123 2,500 3,90 4,250 5,1 6,2 7,250 8,25 9,1 10,1 11,0 12,0 13,1 14,100 15,50 16,30 17,0 "
          "18,0 19,0 20,0 21,4 22,13 23,-1 24,0 25,15 26,10 27,15 28,20 29,30",
          "D12  30,1 31,200 32,10 33,20 34,100 35,100"}},
        // Films and materials.
        {"read film", {}, [] { return ReadFilm(3, 0); },
         {"A1 3?", "A2 3? 1 2 3 4 5 6 7 8 10 11", QStringLiteral("A3 3?") + seq(1, 11),
          QStringLiteral("A4 3?") + seq(1, 9), QStringLiteral("A5 3?") + seq(1, 16)}},
        {"read film two channels", [] { CommLink().NumChannels = 2; }, [] { return ReadFilm(3, 0); },
         {"A1 3?", "A2 3? 1 2 3 4 5 6 7 8 10 11", QStringLiteral("A3 3?") + seq(1, 11),
          QStringLiteral("A4 3?") + seq(1, 9), "A5 3? 1 2 3 4 5 6 7 8"}},
        {"read film parameter", {}, [] { return ReadFilm(3, 205); }, {"A2 3? 5"}},
        {"write film parameter", [] { FilmList[3].Pocket = 4; }, [] { return WriteFilm(3, 205); }, {"A2 3 5,4"}},
        {"write film name alone", [] { FilmList[3].Name = QStringLiteral(" Gold Alloy "); },
         [] { return WriteFilm(3, 101); }, {"A1 3 Gold Alloy"}},
        {"write film",
         [] {
             // Leading blanks are dropped and no padding is added, so the command ends right after
             // "Gold". This differs from process and material names, which are filled up to 16
             // characters.
             FilmRecord& f = FilmList[3];
             f.Name = QStringLiteral("  Gold");
             // The control delay goes last in group A4, as item 9, and not with the control terms
             // of group A2.
             f.Control_Delay = 2;
             // Each sensor takes four items of group A5 in the order fail, position, backup,
             // backup position: sensor 1 has items 1 to 4 and sensor 4 has items 13 to 16. The
             // values differ enough between sensors that swapped blocks would show in the text.
             f.Sens1_Fail = 1; f.Sens1_Pos = 2; f.Sens1_Back = 1; f.Sens1_BkPos = 3;
             f.Sens2_Fail = 0; f.Sens2_Pos = 1; f.Sens2_Back = 2; f.Sens2_BkPos = 1;
             f.Sens3_Fail = 5; f.Sens3_Pos = 4; f.Sens3_Back = 3; f.Sens3_BkPos = 16;
             f.Sens4_Fail = 2; f.Sens4_Pos = 1; f.Sens4_Back = 4; f.Sens4_BkPos = 1;
         },
         [] { return WriteFilm(3, 0); },
         {"A1 3 Gold", "A2 3 1,0 2,0 3,0 4,1 5,0 6,100 7,0 8,0 10,0 11,0",
          "A3 3 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0 10,0 11,0", "A4 3 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,2",
          "A5 3 1,1 2,2 3,1 4,3 5,0 6,1 7,2 8,1 9,5 10,4 11,3 12,16 13,2 14,1 15,4 16,1"}},
        {"write film defaults two channels",
         [] {
             // With two channels the write must leave out A5 items 9 to 16, since the instrument
             // refuses sensors 3 and 4 there. The loop sets the count back to 4 before the next
             // row.
             CommLink().NumChannels = 2;
             FilmRecord& f = FilmList[3];
             f.Control_Delay = 0;
             f.Sens1_Fail = f.Sens1_Pos = f.Sens1_Back = f.Sens1_BkPos = 0;
             f.Sens2_Fail = f.Sens2_Pos = f.Sens2_Back = f.Sens2_BkPos = 1;
             // These values pin the rounding to tenths with halves going to the even neighbour:
             // 1.25 gives 12.5 and is sent as 12, while 1.35 gives 13.5 and is sent as 14. The
             // ramp power 12.5 becomes 125 exactly.
             f.Pterm = 25; f.Iterm = 1.25; f.Dterm = 1.35; f.Ramp1_Power = 12.5; f.Ramp1_Time = 30;
             // The film's shutter delay keeps its fraction and goes out as 2.5, unlike the delay
             // of a sensor or source, which is sent in thousandths. Capture is sent in tenths, so
             // 0.5 becomes 5.
             f.Shutter_Delay = 2.5; f.Capture = 0.5;
         },
         [] { return WriteFilm(3, 0); },
         {"A1 3 Film 3", "A2 3 1,25 2,12 3,14 4,1 5,0 6,100 7,0 8,0 10,0 11,0",
          "A3 3 1,125 2,30 3,0 4,0 5,0 6,0 7,0 8,0 9,0 10,0 11,0", "A4 3 1,2.5 2,5 3,0 4,0 5,0 6,0 7,0 8,0 9,0",
          "A5 3 1,0 2,0 3,0 4,0 5,1 6,1 7,1 8,1"}},
        {"read material", {}, [] { return ReadMaterial(7, 0); }, {"F7? 1", "F7? 2", "F7? 3"}},
        {"read material item", {}, [] { return ReadMaterial(7, 2); }, {"F7? 2"}},
        {"write material item", [] { MaterialList[7].Density = 19.32; }, [] { return WriteMaterial(7, 2); },
         {"F7 2,1932"}},
        {"write material",
         [] {
             // Density goes in hundredths, 19.32 as 1932, and the Z factor in thousandths, 0.381
             // as 381. Both scaled products must be rounded, because neither decimal is exact in
             // binary.
             MaterialList[7].Density = 19.32;
             MaterialList[7].ZFactor = 0.381;
         },
         [] { return WriteMaterial(7, 0); }, {"F7 1,Material 7      ", "F7 2,1932", "F7 3,381"}},
        // System, sensors and sources.
        {"read system", {}, [] { return ReadSystem(0); }, {"B?  1 2 5 6 7 14 15 16 17 18 19"}},
        {"read system item", {}, [] { return ReadSystem(1); }, {"B?  1"}},
        {"write system",
         [] {
             // The fields set here and on the next line fill items 14 to 19. Items 1, 2, 5, 6 and
             // 7 come from the defaults, so a changed default also changes the expected text of
             // this row.
             SystemParams.AlarmSound = 1; SystemParams.AlertSound = 0; SystemParams.AttnSound = 1;
             SystemParams.DevGraph = 20; SystemParams.PassEnable = 1; SystemParams.Password = 1234;
         },
         [] { return WriteSystem(0); }, {"B 1,25 2,100 5,0 6,50 7,61 14,1 15,0 16,1 17,20 18,1 19,1234"}},
        {"write system item", {}, [] { return WriteSystem(5); }, {"B 5,0"}},
        {"read sensor", {}, [] { return ReadSensor(2, 0, sensors); }, {"HA2? 1 2 3 4 5 6 7 8 9"}},
        {"read sensor item", {}, [] { return ReadSensor(2, 4, sensors); }, {"HA2? 4"}},
        {"write sensor",
         [] {
             // The shutter delay is the one scaled sensor field, 1.5 as 1500; the others are sent
             // as they stand. The record stays filled for the later row that writes item 4 alone.
             SensorRecord& s = sensors[1];
             s.Tooling = 100; s.Num_Positions = 6; s.Shutter = 2; s.Shutter_Delay = 1.5; s.Control_Type = 1;
             s.Drive_Type = 0; s.Feedback_Type = 1; s.Indexer_Delay = 3; s.Current_Position = 2;
         },
         [] { return WriteSensor(1, 0, sensors); }, {"HA1 1,100 2,6 3,2 4,1500 5,1 6,0 7,1 8,3 9,2"}},
        {"write sensor item", {}, [] { return WriteSensor(1, 4, sensors); }, {"HA1 4,1500"}},
        {"write source",
         [] {
             // The voltage scale is sent in tenths, 5.0 as 50, and may be negative: a later row
             // sends -2.5 as -25.
             SourceRecord& s = sources[2];
             s.Voltage_Scale = 5.0; s.Num_Positions = 4; s.Shutter = 2; s.Shutter_Delay = 0.5;
             s.Control_Type = 2; s.Drive_Type = 4; s.Feedback_Type = 2; s.Indexer_Delay = 10; s.Current_Position = 1;
         },
         [] { return WriteSource(2, 0, sources); }, {"HB2 1,50 2,4 3,2 4,500 5,2 6,4 7,2 8,10 9,1"}},
        {"write source negative scale", [] { sources[2].Voltage_Scale = -2.5; },
         [] { return WriteSource(2, 1, sources); }, {"HB2 1,-25"}},
        {"read source", {}, [] { return ReadSource(3, 0, sources); }, {"HB3? 1 2 3 4 5 6 7 8 9"}},
        {"read source item", {}, [] { return ReadSource(3, 1, sources); }, {"HB3? 1"}},
        {"write source item", [] { sources[2].Shutter_Delay = 0.5; }, [] { return WriteSource(2, 4, sources); },
         {"HB2 4,500"}},
        {"read sensor inputs", {}, [] { return ReadSensorInputs(3, sensors); }, {"HE3? 1"}},
        {"read sensor relays", {}, [] { return ReadSensorRelays(3, sensors); }, {"HE3? 2"}},
        {"read source inputs", {}, [] { return ReadSourceInputs(1, sources); }, {"HF1? 1"}},
        {"read source relays", {}, [] { return ReadSourceRelays(1, sources); }, {"HF1? 2"}},
        {"write source relays empty", [] { sources[1].UseRelays.clear(); },
         [] { return WriteSourceRelays(1, sources); }, {"HF1 2,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"}},
        {"write sensor inputs", [] { sensors[2].UseInputs = QStringLiteral("1:2:0:0:0:0:0:0:0:0:0:0:0:0:0:3"); },
         [] { return WriteSensorInputs(2, sensors); }, {"HE2 1,1:2:0:0:0:0:0:0:0:0:0:0:0:0:0:3"}},
        {"write sensor relays short list", [] { sensors[2].UseRelays = QStringLiteral("1:2"); },
         [] { return WriteSensorRelays(2, sensors); }, {"HE2 2,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"}},
        {"write source inputs", [] { sources[1].UseInputs = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:9"); },
         [] { return WriteSourceInputs(1, sources); }, {"HF1 1,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:9"}},
        {"write source relays full list", [] { sources[1].UseRelays = QStringLiteral("1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:2"); },
         [] { return WriteSourceRelays(1, sources); }, {"HF1 2,1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:2"}},
        // 30 characters go out as zeros, 32 as they stand.
        {"write sensor relays 30 characters", [] { sensors[4].UseRelays = QStringLiteral("10:0:0:0:0:0:0:0:0:0:0:0:0:0:0"); },
         [] { return WriteSensorRelays(4, sensors); }, {"HE4 2,0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"}},
        {"write sensor relays 32 characters", [] { sensors[4].UseRelays = QStringLiteral("10:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"); },
         [] { return WriteSensorRelays(4, sensors); }, {"HE4 2,10:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"}},
        // Digital I/O and logic.
        {"read input", {}, [] { return ReadInput(1, 0, inputs); }, {"GA1? 1 2 3 4 5"}},
        {"read input item", {}, [] { return ReadInput(1, 3, inputs); }, {"GA1? 3"}},
        {"write input",
         [] {
             // The name is padded to 16 characters and followed by item 5, ahead of items 2, 3 and
             // 4. The pin is item 3 and the owner item 4. The row without the owner reuses this
             // record and ends its text after the pin.
             InputRecord& i = inputs[3];
             i.Name = QStringLiteral("Door"); i.NameMode = 1; i.Level = 1; i.Pin = 5; i.UsedBy = 2;
         },
         [] { return WriteInput(3, 0, inputs); }, {"GA3 1,Door             5,1 2,1 3,5 4,2"}},
        {"write input without owner", {}, [] { return WriteInput(3, IO_MODE_NO_OWNER, inputs); },
         {"GA3 1,Door             5,1 2,1 3,5"}},
        {"write input item", {}, [] { return WriteInput(3, 3, inputs); }, {"GA3 3,5"}},
        {"read relay", {}, [] { return ReadRelay(2, 0, relays); }, {"GB2? 1 2 3 4 5 6 7"}},
        {"read relay item", {}, [] { return ReadRelay(2, 4, relays); }, {"GB2? 4"}},
        {"write relay",
         [] {
             // As with inputs, the highest item, here 7, follows the name directly and the rest go
             // in rising order. The width is sent in thousandths, 0.5 as 500. The owner is item 6,
             // which the no-owner mode leaves off.
             RelayRecord& r = relays[2];
             r.Name = QStringLiteral("Valve"); r.NameMode = 1; r.Type = 1; r.Pulses = 2; r.Width = 0.5;
             // The relay's pin is item 5, whereas an input's pin is item 3. Freeing both pins of
             // number 3 therefore sends "GA3 3,0" and then "GB3 5,0".
             r.Pin = 3; r.UsedBy = 1;
         },
         [] { return WriteRelay(2, 0, relays); }, {"GB2 1,Valve            7,1 2,1 3,2 4,500 5,3 6,1"}},
        {"write relay without owner", {}, [] { return WriteRelay(2, IO_MODE_NO_OWNER, relays); },
         {"GB2 1,Valve            7,1 2,1 3,2 4,500 5,3"}},
        {"write relay item", {}, [] { return WriteRelay(2, 4, relays); }, {"GB2 4,500"}},
        {"free the pins of input and relay 3", {}, [] { return FreeIOPins(3); }, {"GA3 3,0", "GB3 5,0"}},
        {"read live states", {}, [&] { return ReadIOState(5, inState, relState); }, {"GC5? 1 2"}},
        {"read statement", {}, [] { return ReadLogic(4, statements); }, {"I4? 1 2 3 4 5 6"}},
        {"write statement",
         [] {
             // A statement is written as items 1, 2, 3 and 6. Items 4 and 5 are read but not sent.
             // Item 6 is 1 here and 0 for the empty statement in the next row.
             LogicRecord& s = statements[7];
             s.Name = QStringLiteral("Heater");
             // The local table outlives each row, so old terms are cleared before new ones are
             // set. Terms are counted from index 1.
             s.IfTerms.fill(0);
             s.IfTerms[1] = 12;  // not a valid IF code: the instrument refuses, the text is what counts
             s.IfTerms[2] = 15;
             s.Then = 40;
         },
         [] { return static_cast<int>(WriteLogic(7, statements)); }, {"I7 1,Heater           2,12:15 3,40 6,1"}},
        {"write empty statement",
         [] {
             // With no terms and no action, the IF list still needs a value, so it goes out as
             // "2,0" rather than as an empty field.
             LogicRecord& s = statements[8];
             // A comma divides an item number from its value on the wire, so it is removed from
             // the name. "A,B" goes out as "AB" and 13 blanks, one character shorter than a name
             // without a comma.
             s.Name = QStringLiteral("A,B");
             s.IfTerms.fill(0);
             s.Then = 0;
         },
         [] { return static_cast<int>(WriteLogic(8, statements)); }, {"I8 1,AB              2,0 3,0 6,0"}},
    };

    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The two-channel rows change the link itself, so the count is set again for each row;
        // otherwise later film rows would lose the items of sensors 3 and 4.
        CommLink().NumChannels = 4;
        // Restores the global records before prepare changes them, so a row that sets a process,
        // layer, film, material or system value does not pass it on to the next.
        InitDefaults();
        // Rows without preparation hold an empty std::function, and calling one would throw.
        if (c.prepare) c.prepare();
        // The log is cleared after prepare and directly before the operation, so it holds just
        // what run sends.
        clearLog();
        c.run();
        EXPECT_EQ(joined(sent()), joined(c.expected));
    }
}

// The name of an empty statement goes without its comma: 15 characters in all.
TEST_F(CmdTexts, LogicNameWithoutCommas) {
    // The helpers are called directly here, with no exchange, to pin the name and the IF list by
    // themselves.
    LogicRecord s{};
    s.Name = QStringLiteral("A,B");
    EXPECT_EQ(LogicWireName(s).toStdString(), "AB" + std::string(13, ' '));
    // The first zero ends the list, so the 9 behind it is not sent. A term placed after a gap is
    // lost on the wire.
    s.IfTerms[1] = 12; s.IfTerms[2] = 15; s.IfTerms[3] = 0; s.IfTerms[4] = 9;
    EXPECT_EQ(LogicIfList(s).toStdString(), "12:15");
    // A negative code ends the list just as zero does. Being the first term, it leaves nothing to
    // send, and an empty list is written as "0".
    s.IfTerms[1] = -3;
    EXPECT_EQ(LogicIfList(s).toStdString(), "0");
    // Fifteen separators mean sixteen codes, so a full table is sent with no term dropped from its
    // end.
    for (int k = 1; k <= NUM_IFTERMS; ++k) s.IfTerms[k] = 100 + k;
    EXPECT_EQ(LogicIfList(s).count(QLatin1Char(':')), 15);
}

// One row of the failure table: the first command that begins with failPrefix gets the letter, and
// the row then checks both the reported status and how far the operation went.
struct FailCase {
    const char* name;
    // The prefix must be narrow enough to hit the intended part. "D12  30," matches just the
    // second half of a layer write, while "D12  1," stops it at the first.
    const char* failPrefix;   // commands beginning with this get the letter
    // The letters map to statuses: B to 3, C to 4, D to 5, E to 6, F to 11 and G to 12. Two
    // operations report in their own way: GetRunStatus gives -1, and a statement write turns D
    // into 50 plus a part number.
    char letter;
    std::function<int()> run;
    int expectedStatus;
    // The refused command counts too. When "C7? 2" fails after a selection, "T 7", "C7? 1" and
    // "C7? 2" have gone out, which makes 3.
    int expectedCommands;
};

// A read stops at its first failed exchange; a write sends no later part after a failed one.
TEST_F(CmdTexts, FailurePathsSendNoMore) {
    static SensorTable sensors{};
    static InputTable inputs{};
    static LogicTable statements{};
    static RelayTable relays{};
    statements[3].Name = QStringLiteral("S3");
    inputs[1].Name = QStringLiteral("In1");
    relays[1].Name = QStringLiteral("Rly1");
    // Most multi-command rows stop at the refusal, so the count is the position of the refused
    // command: group A4 of a film write is the fourth. Freeing the pins is different, as it sends
    // both commands whichever is refused and still reports the failure.
    const std::vector<FailCase> cases = {
        {"process read, item 2 refused", "C5? 2", 'D', [] { return ReadProcess(5, 0); }, 5, 2},
        {"process write, item 3 refused", "C5 3,", 'B', [] { return WriteProcess(5, 0); }, 3, 3},
        {"layer write, first half refused", "D12  1,", 'D', [] { return WriteLayer(12, 0); }, 5, 1},
        {"layer write, second half refused", "D12  30,", 'E', [] { return WriteLayer(12, 0); }, 6, 2},
        {"layer read refused", "D12?", 'C', [] { return ReadLayer(12, 0); }, 4, 1},
        {"film read, name refused", "A1 3?", 'D', [] { return ReadFilm(3, 0); }, 5, 1},
        {"film read, group 3 refused", "A3 3?", 'B', [] { return ReadFilm(3, 0); }, 3, 3},
        {"film write, group 2 refused", "A2 3 ", 'D', [] { return WriteFilm(3, 0); }, 5, 2},
        {"film write, group 4 refused", "A4 3 ", 'D', [] { return WriteFilm(3, 0); }, 5, 4},
        {"material read, density refused", "F7? 2", 'G', [] { return ReadMaterial(7, 0); }, 12, 2},
        {"system write refused", "B ", 'F', [] { return WriteSystem(0); }, 11, 1},
        {"sensor read refused", "HA1?", 'D', [] { return ReadSensor(1, 0, sensors); }, 5, 1},
        {"input read refused", "GA1?", 'B', [] { return ReadInput(1, 0, inputs); }, 3, 1},
        // Freeing the pins is no write in parts: the relay's pin is freed even when the input's
        // refusal comes first.
        {"pin freeing, input refused", "GA2 3,0", 'D', [] { return FreeIOPins(2); }, 5, 2},
        {"pin freeing, relay refused", "GB2 5,0", 'B', [] { return FreeIOPins(2); }, 3, 2},
        {"statement write refused in THEN", "I3 ", 'D', [] { return static_cast<int>(WriteLogic(3, statements)); }, 50, 1},
        {"process write, name refused", "C5 1,", 'D', [] { return WriteProcess(5, 0); }, 5, 1},
        {"layer read of one parameter refused", "D12? 7", 'D', [] { return ReadLayer(12, 7); }, 5, 1},
        {"layer write of one parameter refused", "D12  7,", 'B', [] { return WriteLayer(12, 7); }, 3, 1},
        {"film read, group 5 refused", "A5 3?", 'B', [] { return ReadFilm(3, 0); }, 3, 5},
        {"film write, name refused", "A1 3 ", 'D', [] { return WriteFilm(3, 0); }, 5, 1},
        {"film write, group 3 refused", "A3 3 ", 'E', [] { return WriteFilm(3, 0); }, 6, 3},
        {"film write, group 5 refused", "A5 3 ", 'D', [] { return WriteFilm(3, 0); }, 5, 5},
        {"material read, name refused", "F7? 1", 'B', [] { return ReadMaterial(7, 0); }, 3, 1},
        {"system read refused", "B?", 'D', [] { return ReadSystem(0); }, 5, 1},
        {"source write refused", "HB1 ", 'D', [] { return WriteSource(1, 0, SourceList); }, 5, 1},
        {"sensor list read refused", "HE1?", 'B', [] { return ReadSensorInputs(1, sensors); }, 3, 1},
        {"source list write refused", "HF1 2,", 'D', [] { return WriteSourceRelays(1, SourceList); }, 5, 1},
        {"relay read refused", "GB1?", 'D', [] { return ReadRelay(1, 0, RelayList); }, 5, 1},
        {"relay write refused", "GB1 ", 'E', [] { return WriteRelay(1, 0, relays); }, 6, 1},
        {"input write refused", "GA1 ", 'D', [] { return WriteInput(1, 0, inputs); }, 5, 1},
        {"live states refused", "GC1?", 'D', [] { int16_t a = 0, b = 0; return ReadIOState(1, a, b); }, 5, 1},
        {"statement read refused", "I3?", 'D', [] { return ReadLogic(3, statements); }, 5, 1},
        {"run status refused", "V", 'B', [] { return static_cast<int>(GetRunStatus()); }, -1, 1},
        {"output readings refused", "K1", 'D', [] { return GetOutputReadings(); }, 5, 1},
        {"sensor readings refused", "K2", 'C', [] { return GetSensorReadings(); }, 4, 1},
        {"key refused", "U ", 'E', [] { return SendKey(KEY_NEXT_LAYER); }, 6, 1},
        {"manual power refused", "S1", 'D', [] { return SetManualPower(1, 10); }, 5, 1},
        {"select process, re-read refused", "C7? 2", 'D', [] { return SelectProcess(7); }, 5, 3},
    };
    // The instrument holds other names than the program's defaults, so a read that stored what
    // came before its failure would show.
    inst().processes[5].name = pad16("Instrument 5");
    inst().processes[7].name = pad16("Instrument 7");
    // Reads of a film pass through several groups before the later refusals, so the differing name
    // would show in FilmList if the record were stored piece by piece.
    inst().films[3].name = pad16("Instrument film");
    inst().materials[7].name = pad16("Instrument mat");
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitDefaults();
        // The refusal of the previous row must be gone first, or a film read meant to fail at
        // group 3 would still stop at its name.
        sim->clearFaults();
        sim->setStatusFor(QString::fromLatin1(c.failPrefix), c.letter);
        clearLog();
        // The copies are taken after the defaults are restored and before the operation runs. They
        // are compared for write rows as well, so a write that altered its own source record would
        // also fail.
        const auto processes = std::make_unique<ProcessTable>(ProcessList);
        const auto films = std::make_unique<FilmTable>(FilmList);
        const auto materials = std::make_unique<MaterialTable>(MaterialList);
        EXPECT_EQ(c.run(), c.expectedStatus);
        // The failure message lists the commands that were sent, which shows where an operation
        // went on too long or stopped too early.
        EXPECT_EQ(sent().size(), c.expectedCommands) << joined(sent());
        // A process, film or material whose read failed keeps its previous values.
        EXPECT_TRUE(*processes == ProcessList);
        EXPECT_TRUE(*films == FilmList);
        EXPECT_TRUE(*materials == MaterialList);
    }
}

// The instrument's reply to a refused statement names the part: 50 + that number.
TEST_F(CmdTexts, RefusedStatementGivesFiftyPlusThePart) {
    static LogicTable statements{};
    // The simulated instrument keeps every code and a blank name: refusals are its own.
    statements[1].Name = QStringLiteral("   ");
    // Codes 12 and 999 go through unrefused. The write below returns 0, which proves that the
    // refusals further down come from the scripted replies and not from the statement's contents.
    statements[1].IfTerms[1] = 12;
    statements[1].Then = 999;
    EXPECT_EQ(WriteLogic(1, statements), 0.0);
    // The instrument's refusal carries the part it refused: 0 the name, 1 the IF condition, 2 the
    // THEN action.
    for (int part : {0, 1, 2}) {
        SCOPED_TRACE(part);
        // The reply data carries the part number as text. With "1" as data and the letter D, the
        // write must return 51.
        answer(QStringLiteral("I"), 'D', QString::number(part));
        EXPECT_EQ(WriteLogic(1, statements), 50.0 + part);
    }
    // Another letter is not turned into a part number: B gives its plain status 3, even with no
    // data in the reply.
    answer(QStringLiteral("I"), 'B', QString());
    EXPECT_EQ(WriteLogic(1, statements), 3.0);
}

// Values that do not fit their wire form, and numbers outside their tables, send nothing.
TEST_F(CmdTexts, RefusedValuesAndNumbersSendNothing) {
    // The local tables keep their bad values from row to row, since InitDefaults resets the global
    // records alone. A row added after these should use an untouched record or set each field it
    // depends on.
    static SensorTable sensors{};
    static SourceTable sources{};
    static InputTable inputs{};
    static RelayTable relays{};
    static LogicTable statements{};
    int16_t a = 0, b = 0;
    // Limits apply to the scaled number: a rate of 3276.8 becomes 32768, one past the largest
    // 16-bit value, and a density of 3e7 becomes 3e9, past 32 bits. The whole record is checked
    // before anything goes out, so a bad value in the second half of a layer or in film group A4
    // also holds back the good parts ahead of it.
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"rate over 16 bits", [] { LayerPool[12].Rate = 3276.8; return WriteLayer(12, 0); }},
        {"second half over 32 bits", [] { LayerPool[12].FS_Thick = 3e8; return WriteLayer(12, 0); }},
        {"single parameter over 16 bits", [] { LayerPool[12].Max_Power1 = 1e6; return WriteLayer(12, 7); }},
        {"film Iterm over 16 bits", [] { FilmList[3].Iterm = 3276.8; return WriteFilm(3, 0); }},
        {"film sensor group value", [] { FilmList[3].Capture = -4000; return WriteFilm(3, 0); }},
        {"period over 16 bits", [] { SystemParams.Period = 400; return WriteSystem(0); }},
        {"density over 32 bits", [] { MaterialList[4].Density = 3e7; return WriteMaterial(4, 2); }},
        {"film Pterm not a number", [] { FilmList[3].Pterm = std::nan(""); return WriteFilm(3, 0); }},
        {"film shutter delay infinite", [] { FilmList[3].Shutter_Delay = HUGE_VAL; return WriteFilm(3, 401); }},
        {"source scale not a number", [] { sources[1].Voltage_Scale = std::nan(""); return WriteSource(1, 0, sources); }},
        {"sensor shutter delay infinite", [] { sensors[1].Shutter_Delay = -HUGE_VAL; return WriteSensor(1, 4, sensors); }},
        {"relay width not a number", [] {
             // The name is valid, so the width is the field that gets this write refused. It also
             // stays in place for the next row, which writes the width alone.
             relays[1].Name = QStringLiteral("R1");
             // A NaN compares false with both ends of a range, so a test that merely looks for
             // values above or below the limits would let it through. It needs its own check
             // before the conversion to an integer.
             relays[1].Width = std::nan("");
             return WriteRelay(1, IO_MODE_NO_OWNER, relays);
         }},
        {"relay width alone infinite", [] { relays[1].Width = HUGE_VAL; return WriteRelay(1, 4, relays); }},
        {"manual power not a number", [] { return SetManualPower(1, std::nan("")); }},
        {"manual power over 32 bits", [] { return SetManualPower(1, 1e9); }},
        {"manual power channel 5", [] { return SetManualPower(5, 10); }},
        {"process 0", [] { return ReadProcess(0, 0); }},
        {"process 100", [] { return WriteProcess(100, 0); }},
        {"process item 5", [] { return ReadProcess(1, 5); }},
        {"select process 100", [] { return SelectProcess(100); }},
        {"layer 1000", [] { return ReadLayer(1000, 0); }},
        {"layer 0", [] { return WriteLayer(0, 0); }},
        {"layer param 36", [] { return ReadLayer(5, 36); }},
        {"film 51", [] { return ReadFilm(51, 0); }},
        {"film code 101 read", [] { return ReadFilm(3, 101); }},
        {"film code 600", [] { return ReadFilm(3, 600); }},
        {"film code 209 write", [] { return WriteFilm(3, 209); }},
        {"material 101", [] { return ReadMaterial(101, 0); }},
        {"material item 4", [] { return WriteMaterial(1, 4); }},
        {"system item 20", [] { return ReadSystem(20); }},
        {"sensor 5", [] { return ReadSensor(5, 0, sensors); }},
        {"source 0", [] { return WriteSource(0, 0, sources); }},
        {"sensor item 10", [] { return WriteSensor(1, 10, sensors); }},
        {"source list 5", [] { return ReadSourceInputs(5, sources); }},
        {"input 17", [] { return ReadInput(17, 0, inputs); }},
        {"input mode 6", [] { return WriteInput(1, 6, inputs); }},
        {"relay 0", [] { return WriteRelay(0, 0, relays); }},
        {"relay item 8", [] { return ReadRelay(1, 8, relays); }},
        {"live state 17", [&] { return ReadIOState(17, a, b); }},
        {"statement 33", [] { return ReadLogic(33, statements); }},
        {"statement 0", [] { return static_cast<int>(WriteLogic(0, statements)); }},
        {"check process 100", [] { return CheckProcessChannels(100); }},
        {"check film 0", [] { return CheckFilmChannels(0); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // Without this, the excessive rate of the first row would still be in layer 12 and would
        // get the second row refused for the wrong reason.
        InitDefaults();
        clearLog();
        // The result must be CMD_REFUSED and not a link status, since the call is turned down
        // before any exchange starts.
        EXPECT_EQ(run(), CMD_REFUSED);
        EXPECT_TRUE(sent().isEmpty()) << joined(sent());
    }
}

// Everything a failed read could store, taken whole before and after.
struct Stored {
    // The member initializers copy the live tables whenever an object is made, so constructing a
    // Stored is itself the snapshot. One made before the read and a fresh one made after it can be
    // compared directly.
    ProcessTable processes = ProcessList;
    LayerTable layers = LayerPool;
    FilmTable films = FilmList;
    MaterialTable materials = MaterialList;
    SystemBlock system = SystemParams;
    std::array<double, 4> outRate = Readings.OutRate;
    std::array<double, 5> outPower = Readings.OutPower;
    std::array<double, 4> sensFreq = Readings.SensFreq;
    // The run time, process and layer are available through functions, so their values are copied
    // here like the tables.
    double runTime = RunTime();
    int16_t runProcess = RunProcessNum(), runLayer = RunLayerNum();
    // The default comparison goes through each member in turn, so a new member is included without
    // further code. A NaN in a floating-point member would make two equal snapshots differ.
    bool operator==(const Stored&) const = default;
};

// The instrument's "Bad Data" still carries its data to the program; a read stores none of it.
TEST_F(CmdTexts, FailedReadsStoreNothing) {
    static SensorTable sensors{};
    static SourceTable sources{};
    static InputTable inputs{};
    static RelayTable relays{};
    static LogicTable statements{};
    // The value 7 differs from the 1 that the refused reply carries for both states, so an output
    // written in spite of the failure would show.
    int16_t in = 7, rel = 7;
    struct ReadCase {
        const char* name;
        // The beginning of the commands that get the scripted reply. It covers the whole group, so
        // the first exchange of a read is the one that fails.
        const char* group;
        // Data with values other than the stored ones, so that a read which parsed it before
        // looking at the status would leave a trace.
        const char* data;
        std::function<int()> run;
    };
    // Builds the two readings replies: a leading 9 followed by 1 to 16 for "K1", and by 1 to 12
    // for "K2".
    QStringList k1{QStringLiteral("9")}, k2{QStringLiteral("9")};
    for (int i = 1; i <= 16; ++i) k1 << QString::number(i);
    for (int i = 1; i <= 12; ++i) k2 << QString::number(i);
    // The rows below keep bare pointers into these byte arrays, so the arrays must be named
    // variables that live until the loop ends; a temporary would leave the pointers dangling.
    const QByteArray k1Text = k1.join(QLatin1Char(' ')).toLatin1(), k2Text = k2.join(QLatin1Char(' ')).toLatin1();
    // GetRunStatus reports any failure as -1, so its row translates that to 5, the value of
    // COMM_BAD_DATA, to fit the common check.
    const std::vector<ReadCase> cases = {
        {"process name", "C", "Gold", [] { return ReadProcess(5, 0); }},
        {"process item", "C", "7", [] { return ReadProcess(5, 3); }},
        {"layer", "D", "1,123 2,500 22,7 36,1", [] { return ReadLayer(12, 0); }},
        {"layer parameter", "D", "7,300", [] { return ReadLayer(12, 7); }},
        {"film", "A", "1,30 2,12", [] { return ReadFilm(3, 0); }},
        {"film parameter", "A", "1,30", [] { return ReadFilm(3, 201); }},
        {"material name", "F", "Gold", [] { return ReadMaterial(7, 1); }},
        {"material density", "F", "1932", [] { return ReadMaterial(7, 2); }},
        {"system", "B", "1,50 2,90 5,1", [] { return ReadSystem(0); }},
        {"system item", "B", "1,50", [] { return ReadSystem(1); }},
        {"sensor", "HA", "1,50 2,3 4,250", [] { return ReadSensor(1, 0, sensors); }},
        {"source", "HB", "1,50 4,250", [] { return ReadSource(2, 0, sources); }},
        {"sensor inputs", "HE", "1,1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1", [] { return ReadSensorInputs(1, sensors); }},
        {"source relays", "HF", "2,1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1", [] { return ReadSourceRelays(1, sources); }},
        {"input", "GA", "1,Door 2,1 3,5 4,2 5,1", [] { return ReadInput(1, 0, inputs); }},
        {"relay", "GB", "1,Valve 4,250 7,1", [] { return ReadRelay(1, 0, relays); }},
        {"live states", "GC", "1,1 2,1", [&] { return ReadIOState(1, in, rel); }},
        {"statement", "I", "1,Heater_On        2,3:9:21 3,40 4,1 5,0 6,1", [] { return ReadLogic(1, statements); }},
        {"run status", "V", "3 12.5 7 2", [] { return GetRunStatus() == -1 ? 5 : 0; }},
        {"output readings", "K", k1Text.constData(), [] { return GetOutputReadings(); }},
        {"sensor readings", "K", k2Text.constData(), [] { return GetSensorReadings(); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitDefaults();
        // A new object for each row keeps a dialog shown by one read from being counted against
        // the next.
        ScriptedDialogs dialogs;  // a material value must not even lead to its question
        answer(QString::fromLatin1(c.group), 'D', QString::fromLatin1(c.data));
        // Taken after the defaults are restored and just before the read, so any difference found
        // later belongs to the read.
        const Stored before;
        // The tables passed as arguments are local to this test and not part of Stored, so they
        // are copied one by one.
        const SensorTable sensorsBefore = sensors;
        const SourceTable sourcesBefore = sources;
        const InputTable inputsBefore = inputs;
        const RelayTable relaysBefore = relays;
        const LogicTable statementsBefore = statements;
        clearLog();
        EXPECT_EQ(c.run(), COMM_BAD_DATA);
        // Reads made of several commands must stop at the first refusal: a process read would
        // otherwise send four commands and a film read five.
        EXPECT_EQ(sent().size(), 1) << joined(sent());
        // The temporary takes a second snapshot at this moment, after the read, and compares it
        // with the first.
        EXPECT_TRUE(Stored{} == before);
        EXPECT_TRUE(sensors == sensorsBefore);
        EXPECT_TRUE(sources == sourcesBefore);
        EXPECT_TRUE(inputs == inputsBefore);
        EXPECT_TRUE(relays == relaysBefore);
        EXPECT_TRUE(statements == statementsBefore);
        EXPECT_EQ(in, 7);
        EXPECT_EQ(rel, 7);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
    }
}

// A name the frame cannot carry is refused by the exchange; the transfer reports its status.
TEST_F(CmdTexts, UnframeableNamesReportTheExchangeStatus) {
    // The exclamation mark cannot be framed. This is found by the exchange and not by the range
    // checks, so the result is COMM_BAD_COMMAND rather than CMD_REFUSED.
    ProcessList[2].Name = QStringLiteral("Gold!");
    // Cleared once for all three refusals: the log has to stay empty until the write from the
    // fresh table at the end.
    clearLog();
    EXPECT_EQ(WriteProcess(2, 0), COMM_BAD_COMMAND);
    EXPECT_TRUE(sent().isEmpty());
    // The euro sign lies outside Latin-1, so it has no single-byte form to send. The name is the
    // first command of a film write, so none of the groups follow it.
    FilmList[2].Name = QString(QChar(0x20AC)) + QStringLiteral("uro");
    EXPECT_EQ(WriteFilm(2, 0), COMM_BAD_COMMAND);
    EXPECT_TRUE(sent().isEmpty());
    static InputTable inputs{};
    // The zero character is built from a QChar so that it really is part of the string, at its
    // front. A name must not be cut off or sent as blank because of it.
    inputs[1].Name = QString(QChar(0)) + QStringLiteral("In");
    EXPECT_EQ(WriteInput(1, 0, inputs), COMM_BAD_COMMAND);
    EXPECT_TRUE(sent().isEmpty());
    // Inputs never loaded or read have blank names, which can be sent.
    static InputTable fresh{};
    EXPECT_EQ(WriteInput(1, 0, fresh), COMM_OK);
    // The log held nothing before this write, so what it contains now comes from the blank-named
    // input alone.
    EXPECT_FALSE(sent().isEmpty());
}

// While another exchange waits, every operation gets 9 at once and sends nothing.
TEST_F(CmdTexts, BusyLinkSendsNothing) {
    static SensorTable sensors{};
    static LogicTable statements{};
    // Setting the status by hand stands in for an exchange in progress, so no second caller or
    // event loop is needed.
    CommLink().CommStatus = COMM_BUSY;
    EXPECT_EQ(ReadProcess(1, 0), COMM_BUSY);
    EXPECT_EQ(WriteLayer(1, 0), COMM_BUSY);
    EXPECT_EQ(ReadFilm(1, 0), COMM_BUSY);
    EXPECT_EQ(ReadSensor(1, 0, sensors), COMM_BUSY);
    // WriteLogic returns a floating-point number, so the busy status appears as 9.0. It is passed
    // on plainly and not mixed with the 50-and-up codes of a refused part.
    EXPECT_EQ(WriteLogic(1, statements), 9.0);
    // The run status has no room for a link code: busy is reported as -1, the same as a refusal.
    EXPECT_EQ(GetRunStatus(), -1);
    EXPECT_EQ(GetOutputReadings(), COMM_BUSY);
    // One check covers all seven calls above, since a command sent by any of them would still be
    // in the log.
    EXPECT_TRUE(sent().isEmpty());
    // The link must not stay marked busy, or the next exchange on it would be turned down as well.
    CommLink().CommStatus = COMM_OK;
}

// One time-out costs the exchange 2 s; the process keeps what it held before the read.
TEST_F(CmdTexts, ProcessReadStopsAtATimeOut) {
    // The name query gets "Gold" and the other items get "7". Both differ from the values set
    // below, so a partly stored read can be told from an untouched record.
    answer(QStringLiteral("C"), [](const QString& c) {
        return c == QLatin1String("C5? 1") ? SimReply{'A', QStringLiteral("Gold")} : SimReply{'A', QStringLiteral("7")};
    });
    // The fault hits the second query, after the name has already been answered properly. That is
    // the case where a read storing item by item would leave a mixed record.
    sim->addFault(SimFault::NoReply, 1, QStringLiteral("C5? 2"));
    ProcessList[5].Name = QStringLiteral("Before");
    ProcessList[5].Number_Layers = 3;
    ProcessList[5].First_Layer = 8;
    clearLog();
    EXPECT_EQ(ReadProcess(5, 0), COMM_TIMEOUT);
    // Queries 3 and 4 are not sent after the time-out, which spares the caller a further wait for
    // each.
    EXPECT_EQ(joined(sent()), "C5? 1|C5? 2");
    // A process whose read failed keeps what it held, also the name read before the failure.
    EXPECT_EQ(ProcessList[5].Name.str().toStdString(), pad16("Before").toStdString());
    EXPECT_EQ(ProcessList[5].Number_Layers, 3);
    EXPECT_EQ(ProcessList[5].First_Layer, 8);
    // This field was not set above and must still have its starting value; a stored reply would
    // have made it 7.
    EXPECT_EQ(ProcessList[5].Number_Act_Layers, 0);
}

// The re-read after "T" goes ahead even when the selection itself is not answered (after the
// probe that tells the link the instrument answers again).
TEST_F(CmdTexts, SelectProcessRereadsAfterATimeOut) {
    // The prefix is "T" with its blank, so the fault applies to the selection and leaves the "C5?"
    // queries to be answered.
    sim->addFault(SimFault::NoReply, 1, QStringLiteral("T "));
    // Gives the instrument a name other than the program's default, so the last check can tell a
    // real re-read from an unchanged record.
    inst().processes[5].name = pad16("Alu");
    clearLog();
    // The result is that of the re-read: the time-out of the selection is not reported, so 0 here
    // does not prove that the instrument took the new process.
    EXPECT_EQ(SelectProcess(5), 0);
    // The "@" is the link's probe after the time-out. It goes out once, between the unanswered
    // selection and the first query.
    EXPECT_EQ(joined(sent()), "T 5|@|C5? 1|C5? 2|C5? 3|C5? 4");
    EXPECT_EQ(ProcessList[5].Name.str().toStdString(), pad16("Alu").toStdString());
}

}  // namespace
