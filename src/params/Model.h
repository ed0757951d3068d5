#pragma once
// The instrument's complete parameter set held in memory: ten fixed, program-wide tables of plain
// records numbered from 1 (element k is record number k; element 0 is never used), the defaults
// set by InitDefaults, and the walker of the layer chains that the readers of the chains use.
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Record counts.
inline constexpr int NUM_PROCESSES = 99;
inline constexpr int NUM_LAYERS = 999;
inline constexpr int NUM_FILMS = 50;
inline constexpr int NUM_MATERIALS = 100;
inline constexpr int NUM_SENSORS = 4;
inline constexpr int NUM_SOURCES = 4;
inline constexpr int NUM_INPUTS = 16;
inline constexpr int NUM_RELAYS = 16;
inline constexpr int NUM_LOGIC = 32;
inline constexpr int NUM_IFTERMS = 16;
// Members of one co-deposition group at most (head included): one layer per output.
inline constexpr int MAX_CODEP_GROUP = 4;

// A fixed 16-character name. Assigning left-aligns the text, pads it with blanks or cuts it
// after 16 characters; reading always gives 16 characters, pad blanks included. A name that was
// never assigned holds 16 zero characters, as a zero-filled record does.
class Name16Text {
public:
    Name16Text();
    Name16Text(const QString& text);  // NOLINT(google-explicit-constructor): assignment semantics
    Name16Text& operator=(const QString& text);
    Name16Text& operator=(const char* text);
    operator QString() const { return m_text; }  // NOLINT(google-explicit-constructor)
    const QString& str() const { return m_text; }
    QString trimmed() const { return m_text.trimmed(); }
    bool operator==(const Name16Text& o) const { return m_text == o.m_text; }
    bool operator==(const QString& o) const { return m_text == o; }

private:
    QString m_text;
};

struct ProcessRecord {
    Name16Text Name;
    int16_t Number_Layers = 0;      // layer groups (a co-deposition group counts once)
    int16_t First_Layer = 0;        // first slot of the chain; -1 = no layers
    int16_t Number_Act_Layers = 0;  // slots in the chain (every group member counts)
    bool operator==(const ProcessRecord&) const = default;
};

struct LayerRecord {
    double Rate = 0;           // A/s
    double Final_Thick = 0;    // kA
    double Time_Setpoint = 0;  // s; 0 disables
    double Thick_Limit = 0;    // kA; 0 disables
    int16_t Output_Number = 0; // 1..4
    double Max_Power1 = 0;     // %
    double Slew_Rate1 = 0;     // %/s
    int16_t Sensor1 = 0;
    int16_t Sensor2 = 0;
    int16_t Sensor3 = 0;
    int16_t Sensor4 = 0;
    double Ramp1_Enabled = 0;
    double Ramp1_Start = 0;
    double Ramp1_Rate = 0;
    double Ramp1_Time = 0;
    double Ramp2_Enabled = 0;
    double Ramp2_Start = 0;
    double Ramp2_Rate = 0;
    double Ramp2_Time = 0;
    int16_t Film_Number = 0;   // 1..50; -1 = none
    int16_t Next_Layer = 0;    // -1 = none
    int16_t CoDep_Layer = 0;   // -1 = none
    int16_t Start_Mode = 0;    // 1 Auto, 0 Manual
    int16_t Free = 0;          // 1 = the slot belongs to no chain (not stored)
    double Min_Power1 = 0;        // not stored
    double Power_Alarm_Time = 0;  // not stored
    double Rate_Dev_Attn = 0;     // not stored
    double Rate_Dev_Alert = 0;    // not stored
    double Rate_Dev_Alarm = 0;    // not stored
    double Ramp3_Enabled = 0;
    double Ramp3_Start = 0;
    double Ramp3_Rate = 0;
    double Ramp3_Time = 0;
    double FS_Rate = 0;   // A/s for 10 V on the analog output
    double FS_Thick = 0;  // kA for 10 V on the analog output
    double Ramp4_Enabled = 0;
    double Ramp4_Start = 0;
    double Ramp4_Rate = 0;
    double Ramp4_Time = 0;
    bool operator==(const LayerRecord&) const = default;
};

struct FilmRecord {
    Name16Text Name;
    double Pterm = 0;
    double Iterm = 0;
    double Dterm = 0;
    int16_t Material_Index = 0;
    int16_t Pocket = 0;
    int16_t Tooling = 0;
    int16_t Quality_Dev = 0;
    int16_t Quality_Cts = 0;
    int16_t Stability_Single = 0;
    int16_t Stability_Total = 0;
    int16_t Crystal_Fail = 0;
    double Ramp1_Power = 0;
    double Ramp1_Time = 0;
    double Soak1_Time = 0;
    double Idle_Power = 0;
    double Idle_Ramp_Time = 0;
    double Feed_Power = 0;
    double Feed_Ramp = 0;
    double Feed_Time = 0;
    double Shutter_Delay = 0;
    double Capture = 0;
    int16_t Control_Error = 0;
    double Control_Error_Percent = 0;
    int16_t Sampling = 0;
    double Sample_Accuracy = 0;
    int16_t Sample_Hold = 0;
    int16_t Sample_Time = 0;
    int16_t Sens1_Fail = 0;
    int16_t Sens1_Pos = 0;
    int16_t Sens1_Back = 0;
    int16_t Sens1_BkPos = 0;
    int16_t Sens2_Fail = 0;
    int16_t Sens2_Pos = 0;
    int16_t Sens2_Back = 0;
    int16_t Sens2_BkPos = 0;
    int16_t Sens3_Fail = 0;
    int16_t Sens3_Pos = 0;
    int16_t Sens3_Back = 0;
    int16_t Sens3_BkPos = 0;
    int16_t Sens4_Fail = 0;
    int16_t Sens4_Pos = 0;
    int16_t Sens4_Back = 0;
    int16_t Sens4_BkPos = 0;
    double Ramp2_Power = 0;
    double Ramp2_Time = 0;
    double Soak2_Time = 0;
    double Ramp3_Power = 0;
    double Ramp3_Time = 0;
    double Soak3_Time = 0;
    double Ramp4_Power = 0;
    double Ramp4_Time = 0;
    double Soak4_Time = 0;
    double Feed2_Power = 0;
    double Feed2_Ramp = 0;
    double Feed2_Time = 0;
    double Feed3_Power = 0;
    double Feed3_Ramp = 0;
    double Feed3_Time = 0;
    int16_t Control_Delay = 0;
    bool operator==(const FilmRecord&) const = default;
};

struct MaterialRecord {
    Name16Text Name;
    double Density = 0;  // g/cm3
    double ZFactor = 0;
    bool operator==(const MaterialRecord&) const = default;
};

struct SensorRecord {
    QString UseRelays;  // 16 item codes joined by ":" as the instrument reports them
    QString UseInputs;
    int32_t Tooling = 0;  // %
    int32_t Shutter = 0;  // 0 none, 1 dual sensor, 2 shutter
    double Shutter_Delay = 0;
    int32_t Num_Positions = 0;
    int32_t Current_Position = 0;
    int32_t Control_Type = 0;   // 0 Manual, 1 Direct, 2 BCD, 3 Indiv.
    int32_t Drive_Type = 0;     // 0 Up, 1 Down, 2 Fast, 3 Inline, 4 1 Step, 5 2 Step (not stored)
    int32_t Feedback_Type = 0;  // 0 None, 1 Indiv., 2 BCD, 3 Home, 4 Position
    int32_t Indexer_Delay = 0;
    bool operator==(const SensorRecord&) const = default;
};

struct SourceRecord {
    QString UseRelays;
    QString UseInputs;
    double Voltage_Scale = 0;  // V, -10..10
    int32_t Shutter = 0;       // 0 none, 2 shutter
    double Shutter_Delay = 0;
    int32_t Num_Positions = 0;
    int32_t Current_Position = 0;
    int32_t Control_Type = 0;
    int32_t Drive_Type = 0;  // not stored
    int32_t Feedback_Type = 0;
    int32_t Indexer_Delay = 0;
    bool operator==(const SourceRecord&) const = default;
};

struct InputRecord {
    Name16Text Name;
    int32_t NameMode = 0;  // 1 once the user changed the name
    int32_t Level = 0;     // non-zero High, 0 Low
    int32_t Pin = 0;
    int32_t UsedBy = 0;    // 0 Unused, 1 Logic, 2 Comm, 3 Sensor, 4 Source
    bool operator==(const InputRecord&) const = default;
};

struct RelayRecord {
    Name16Text Name;
    int32_t NameMode = 0;
    int32_t Type = 0;    // 0 NO, non-zero NC
    int32_t Pulses = 0;  // 0 none, 1 one pulse, 2 two pulses
    double Width = 0;    // s
    int32_t Pin = 0;
    int32_t UsedBy = 0;
    bool operator==(const RelayRecord&) const = default;
};

struct LogicRecord {
    Name16Text Name;
    int16_t Defined = 0;
    std::array<int32_t, NUM_IFTERMS + 1> IfTerms{};  // IfTerms[1..16]; the list ends at the first code <= 0
    int32_t Then = 0;
    bool operator==(const LogicRecord&) const = default;
};

struct SystemBlock {
    double Period = 0;  // s
    int16_t Simulate = 0;
    int16_t SystemTooling = 0;
    double MinFreq = 0;  // MHz
    double MaxFreq = 0;  // MHz
    int16_t DevGraph = 0;
    int16_t Baud = 0;
    int16_t PassEnable = 0;
    int16_t Password = 0;
    int16_t AlarmSound = 0;
    int16_t AlertSound = 0;
    int16_t AttnSound = 0;
    int16_t Xtool1 = 0;
    int16_t Xtool2 = 0;
    int16_t Xtool3 = 0;
    int16_t Xtool4 = 0;
    double PowerScale1 = 0;
    double PowerScale2 = 0;
    double PowerScale3 = 0;
    double PowerScale4 = 0;
    double Alpha = 0;
    bool operator==(const SystemBlock&) const = default;
};

// Table types: element k is record k, element 0 is unused. Editors copy a whole table by value.
using ProcessTable = std::array<ProcessRecord, NUM_PROCESSES + 1>;
using LayerTable = std::array<LayerRecord, NUM_LAYERS + 1>;
using FilmTable = std::array<FilmRecord, NUM_FILMS + 1>;
using MaterialTable = std::array<MaterialRecord, NUM_MATERIALS + 1>;
using SensorTable = std::array<SensorRecord, NUM_SENSORS + 1>;
using SourceTable = std::array<SourceRecord, NUM_SOURCES + 1>;
using InputTable = std::array<InputRecord, NUM_INPUTS + 1>;
using RelayTable = std::array<RelayRecord, NUM_RELAYS + 1>;
using LogicTable = std::array<LogicRecord, NUM_LOGIC + 1>;

// The program-wide tables: zero-filled at program start, never freed.
extern ProcessTable ProcessList;
extern LayerTable LayerPool;
extern FilmTable FilmList;
extern MaterialTable MaterialList;
extern SensorTable SensorList;
extern SourceTable SourceList;
extern InputTable InputList;
extern RelayTable RelayList;
extern LogicTable LogicList;
extern SystemBlock SystemParams;

// Resets the members the defaults cover and keeps every other member of every table.
void InitDefaults();

// Range checks of reference numbers, for numbers that come from the instrument, a file or a user.
inline bool IsProcessNum(int n) { return n >= 1 && n <= NUM_PROCESSES; }
inline bool IsLayerNum(int n) { return n >= 1 && n <= NUM_LAYERS; }
inline bool IsFilmNum(int n) { return n >= 1 && n <= NUM_FILMS; }
inline bool IsMaterialNum(int n) { return n >= 1 && n <= NUM_MATERIALS; }
inline bool IsInputNum(int n) { return n >= 1 && n <= NUM_INPUTS; }
inline bool IsRelayNum(int n) { return n >= 1 && n <= NUM_RELAYS; }
inline bool IsLogicNum(int n) { return n >= 1 && n <= NUM_LOGIC; }

// A slot in the unused state: film, next and co-deposition links all -1.
bool IsLayerSlotUnused(const LayerRecord& slot);
// The lowest-numbered unused slot of the pool, or -1 when no slot is free.
int FindFreeLayer(const LayerTable& pool = LayerPool);
// Puts a slot back into the unused state (Free 1; film, next and co-deposition -1).
void ReleaseLayerSlot(LayerRecord& slot);

// One step of a layer chain walk.
struct ChainStep {
    int slot = 0;          // layer slot number, 1..999
    int group = 0;         // group number within the process, from 1
    int member = 0;        // position inside the group: 0 = head, 1..3 = co-deposited members
};

// The result of a walk: the slots in chain order, and whether the walk visited every slot the
// count asked for. A walk stops early (complete = false) at a link outside 1..999, at a slot it
// has already visited (a looped chain) or after 999 steps.
struct ChainWalk {
    std::vector<ChainStep> steps;
    bool complete = true;
    int groups() const { return steps.empty() ? 0 : steps.back().group; }
};

// The chain walker, step by step, for a caller that fills each slot before it moves on (an upload
// reads a slot, links included, from the instrument and then follows its links): the successor
// is taken from the pool when the next step is asked for. Same bounds as WalkLayerChain.
class LayerChainCursor {
public:
    // Which link of a slot leads on: the model's rule (Next_Layer when above 0, else
    // CoDep_Layer), or the transfers' rule (CoDep_Layer when 1 or more, else Next_Layer), which
    // differ only for a slot that carries both links.
    enum class Order { NextFirst, CoDepFirst };
    // Why a walk stopped before its count.
    enum class Stop { None, OutsidePool, Repeated, CountBeyondPool };

    LayerChainCursor(int firstLayer, int count, const LayerTable& pool = LayerPool, Order order = Order::NextFirst);
    // The cursor keeps a reference to the pool: a temporary pool would be gone before next().
    LayerChainCursor(int firstLayer, int count, LayerTable&& pool, Order order = Order::NextFirst) = delete;
    // The next step; false at the end of the walk or at a damaged link.
    bool next(ChainStep& step);
    // False once the walk has stopped early (a link outside 1..999, a repeated slot, a count
    // beyond the pool).
    bool complete() const { return complete_; }
    // What stopped the walk early, the link that did it, and the slot that holds that link (0
    // when it is the process's First_Layer).
    Stop stop() const { return stop_; }
    int stopLink() const { return stopLink_; }
    int stopFrom() const { return ended_ ? prev_ : 0; }
    // Whether the link that led to the last slot (or that stopped the walk) was a co-deposition
    // link.
    bool viaCoDep() const { return viaCoDep_; }

private:
    const LayerTable& pool_;
    std::array<bool, NUM_LAYERS + 1> seen_{};
    int first_;
    int steps_;
    Order order_;
    int taken_ = 0;
    int prev_ = 0;
    int group_ = 1;
    int member_ = 0;
    int stopLink_ = 0;
    Stop stop_ = Stop::None;
    bool viaCoDep_ = false;
    bool complete_ = true;
    bool ended_ = false;
};

// The chain walker: starts at firstLayer and takes count steps; the successor of a slot is its
// Next_Layer when that is greater than 0, otherwise its CoDep_Layer. A count of 0 or less visits
// nothing, whatever firstLayer holds.
ChainWalk WalkLayerChain(int firstLayer, int count, const LayerTable& pool = LayerPool);
// The chain of process p (First_Layer, Number_Act_Layers); an invalid p gives an incomplete,
// empty walk.
ChainWalk WalkProcessChain(int p, const ProcessTable& processes = ProcessList,
                           const LayerTable& pool = LayerPool);
