// Loading and saving the whole parameter set: the round trip with the load's conversions, the
// progress shown, rows a file lacks, values a file must not hold, and saves that fail without
// touching the previous file.
#include "params/DbTestKit.h"

#include "common/FileModes.h"
#include "common/NoModeOverride.h"
#include "params/DbTables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <unistd.h>

using namespace dbtest;

namespace {

using Snapshot = ParamTablesImage;

// The slots some chain of the snapshot reaches.
std::vector<bool> reachedSlots(const Snapshot& s) {
    std::vector<bool> reached(NUM_LAYERS + 1, false);
    for (int p = 1; p <= NUM_PROCESSES; ++p)
        for (const ChainStep& step : WalkProcessChain(p, s.processes, s.layers).steps) reached[step.slot] = true;
    return reached;
}

// A saved file of the distinct parameter set.
QString savedFile(Env& env, const QString& name = "KDX740.mdb") {
    FillDistinct();
    const QString p = env.path(name);
    EXPECT_TRUE(DBSave(p));
    EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join(" | ").toStdString();
    return p;
}

QStringList folderEntries(const QString& folder) {
    // The error log the failure report appends to is not the save's business.
    QStringList e = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    e.removeAll(QStringLiteral("ERRORS.TXT"));
    return e;
}

QString n16(const QString& s) { return Name16(s); }

}  // namespace

TEST(DbLoadSave, RoundTripBringsBackEveryStoredMemberWithTheLoadsConversions) {
    Env env;
    FillDistinct();
    // Texts the load changes on the way back.
    ProcessList[5].Name = QStringLiteral("Ti, Au 5");
    FilmList[8].Name = QStringLiteral("Cr,,Ni");
    MaterialList[9].Name = QStringLiteral("Au, pure");
    LogicList[3].Name = QStringLiteral(" open valve");
    InputList[4].Name = QStringLiteral("Door Switch");
    RelayList[6].Name = QStringLiteral("Rough Pump On");
    SensorList[3].UseInputs.clear();   // stored as sixteen zeros, both lists
    SensorList[3].UseRelays = QStringLiteral("1:2:3");
    SourceList[2].UseRelays.clear();   // stored empty
    LayerPool[3].Ramp2_Enabled = 2.5;  // any non-zero member is stored as yes
    LayerPool[900].Rate = 77;          // on no chain: not saved
    const Snapshot before;
    const QString p = env.path("round.mdb");
    ASSERT_TRUE(DBSave(p));
    EXPECT_EQ(CurrentDbPath, QString());  // a save does not change it

    ResetModel();
    const Snapshot fresh;
    ASSERT_TRUE(DBOpen(p));
    // Distinct values in every column lie outside what the instrument takes in many of them: the
    // file opens all the same, with one message about them.
    ASSERT_EQ(env.dialogs.boxes.size(), 1) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(env.dialogs.boxes[0].text.startsWith(QStringLiteral("The file ") + p + QStringLiteral(" holds values")));
    EXPECT_EQ(CurrentDbPath, p);

    const std::vector<bool> reached = reachedSlots(before);
    int reachedCount = 0;
    for (int m = 1; m <= NUM_LAYERS; ++m) {
        LayerRecord want = fresh.layers[m];
        if (reached[m]) {
            ++reachedCount;
            want = before.layers[m];
            want.Free = 0;  // the alarm limits come back from their columns
            if (m == 3) want.Ramp2_Enabled = 1.0;
        }
        EXPECT_TRUE(LayerPool[m] == want) << "slot " << m;
        EXPECT_EQ(LayerPool[m].Free, reached[m] ? 0 : 1) << "slot " << m;
    }
    EXPECT_GT(reachedCount, 100);

    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        ProcessRecord want = before.processes[n];
        if (n == 5) want.Name = QStringLiteral("Ti Au 5");
        EXPECT_TRUE(ProcessList[n] == want) << "process " << n;
    }
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord want = before.films[n];
        if (n == 8) want.Name = QStringLiteral("CrNi");
        EXPECT_TRUE(FilmList[n] == want) << "film " << n;
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialRecord want = before.materials[n];
        if (n == 9) want.Name = QStringLiteral("Au pure");
        EXPECT_TRUE(MaterialList[n] == want) << "material " << n;
    }
    EXPECT_TRUE(SystemParams == before.system);
    EXPECT_EQ(SystemParams.MinFreq, 5.5);
    EXPECT_EQ(SystemParams.Password, 4321);
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        LogicRecord want = before.logic[n];
        if (n == 3) want.Name = QStringLiteral("open_valve");
        EXPECT_TRUE(LogicList[n] == want) << "statement " << n;
    }
    for (int n = 1; n <= NUM_SENSORS; ++n) {
        SensorRecord want = before.sensors[n];  // the drive type comes back from its column
        if (n == 3) want.UseInputs = want.UseRelays = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
        EXPECT_TRUE(SensorList[n] == want) << "sensor " << n;
        const SourceRecord& ws = before.sources[n];
        EXPECT_TRUE(SourceList[n] == ws) << "source " << n;
    }
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        InputRecord wi = before.inputs[n];
        if (n == 4) wi.Name = QStringLiteral("Door_Switch");
        EXPECT_TRUE(InputList[n] == wi) << "input " << n;
        RelayRecord wr = before.relays[n];
        if (n == 6) wr.Name = QStringLiteral("Rough_Pump_On");
        EXPECT_TRUE(RelayList[n] == wr) << "relay " << n;
    }

    // What the file holds: padded names, Hz, yes/no, the second filter column, the password.
    RawDb raw(p);
    EXPECT_EQ(raw.value("SELECT Film_Name FROM Films WHERE Film_Number = 8").toString(), n16("Cr,,Ni"));
    EXPECT_EQ(raw.value("SELECT Process_Name FROM Processes WHERE Process_Number = 5").toString(), n16("Ti, Au 5"));
    EXPECT_EQ(raw.value("SELECT \"Min Freq\" FROM System").toDouble(), 5500000.0);
    EXPECT_EQ(raw.value("SELECT \"Max Freq\" FROM System").toDouble(), 6250000.0);
    EXPECT_EQ(raw.value("SELECT Rate_FilterAlpha_TC FROM System").toDouble(), 0.75);
    EXPECT_EQ(raw.value("SELECT Password FROM System").toInt(), 4321);
    EXPECT_EQ(raw.value("SELECT Ramp2_Enabled FROM Layers WHERE Layer_Number = 3").toInt(), -1);
    EXPECT_EQ(raw.value("SELECT Rate FROM Layers WHERE Layer_Number = 900").toDouble(), 0.0);
    EXPECT_EQ(raw.value("SELECT UseRelays FROM Sensors WHERE Number = 3").toString(),
              QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"));
    EXPECT_EQ(raw.value("SELECT UseRelays FROM Sources WHERE Number = 2").toString(), QString());
    EXPECT_EQ(raw.value("SELECT Name FROM InputsV9 WHERE Number = 4").toString(), n16("Door Switch"));

    // Loading what was loaded and saving again gives the same set.
    const Snapshot loaded;
    ASSERT_TRUE(DBSave(p));
    ResetModel();
    ASSERT_TRUE(DBOpen(p));
    EXPECT_TRUE(LayerPool == loaded.layers);
    EXPECT_TRUE(FilmList == loaded.films);
    EXPECT_TRUE(LogicList == loaded.logic);
    EXPECT_TRUE(InputList == loaded.inputs);
}

// The table steps' clock of the progress window for the length of a scope: each reading a given
// step later than the one before.
class ProgressClock {
public:
    explicit ProgressClock(int64_t stepMs) {
        SetDbProgressClock([this, stepMs] { return t_ += stepMs; });
    }
    ~ProgressClock() { SetDbProgressClock({}); }
    ProgressClock(const ProgressClock&) = delete;
    ProgressClock& operator=(const ProgressClock&) = delete;

private:
    int64_t t_ = 0;
};

TEST(DbLoadSave, ProgressWindowTextsAndBarValues) {
    Env env;
    const ProgressClock slow(100);   // every record is due
    const QString p = savedFile(env, "progress.mdb");
    const QStringList& s = env.progress.log;
    ASSERT_GE(s.size(), 8);
    EXPECT_EQ(s.mid(0, 5), (QStringList{"caption:Save To Database", "show", "label1:Saving Database:",
                                        "label2:Create file progress.mdb", "value:0"}));
    EXPECT_TRUE(s.contains("label2:Save Data"));
    EXPECT_TRUE(s.contains("label1:Saving Process 99:"));
    EXPECT_TRUE(s.contains("label1:Saving Film 50:"));
    EXPECT_TRUE(s.contains("label2:" + ProcessList[42].Name.str()));
    EXPECT_EQ(s.back(), QStringLiteral("unload"));
    EXPECT_EQ(env.progress.values.size(), 250u);
    EXPECT_EQ(env.progress.label1, QStringLiteral("Saving Material 100:"));

    env.progress.clear();
    ASSERT_TRUE(DBOpen(p));
    const QStringList& o = env.progress.log;
    EXPECT_EQ(o.mid(0, 5), (QStringList{"caption:Open Database", "label1:Opening database:",
                                        "label2:progress.mdb", "value:0", "show"}));
    const std::vector<int>& v = env.progress.values;
    ASSERT_EQ(v.size(), 250u);  // the frame, 99 processes, 50 films, 100 materials
    const std::pair<size_t, int> expected[] = {{0, 0},    {1, 0},    {2, 0},    {3, 1},    {50, 20},  {99, 40},
                                               {100, 40}, {101, 40}, {102, 41}, {149, 60}, {150, 60}, {153, 60},
                                               {154, 61}, {249, 80}};
    for (const auto& [i, value] : expected) EXPECT_EQ(v[i], value) << "entry " << i;
    EXPECT_TRUE(o.contains("label1:Reading Process 99:"));
    EXPECT_TRUE(o.contains("label1:Reading Film 3:"));
    EXPECT_TRUE(o.contains("label2:" + FilmList[3].Name.str()));
    EXPECT_EQ(env.progress.label1, QStringLiteral("Reading Material 100:"));
    EXPECT_EQ(o.back(), QStringLiteral("unload"));
    EXPECT_FALSE(env.progress.visible);
}

// Records come faster than the eye follows: the window shows the first and the last record of
// each table and what falls due in between, a record at most every 100 ms.
TEST(DbLoadSave, TheProgressWindowShowsARecordAtMostEveryTenthOfASecond) {
    Env env;
    QString p;
    {
        const ProgressClock frozen(0);
        p = savedFile(env, "spaced.mdb");
        QStringList saving;
        for (const QString& e : env.progress.log)
            if (e.startsWith(QLatin1String("label1:Saving ")) && e != QLatin1String("label1:Saving Database:")) saving << e;
        EXPECT_EQ(saving, (QStringList{"label1:Saving Process 1:", "label1:Saving Process 99:", "label1:Saving Film 1:",
                                       "label1:Saving Film 50:", "label1:Saving Material 1:", "label1:Saving Material 100:"}));
        env.progress.clear();
        ASSERT_TRUE(DBOpen(p));
        EXPECT_EQ(env.progress.values, (std::vector<int>{0, 0, 40, 40, 60, 60, 80}));
        EXPECT_TRUE(env.progress.log.contains("label2:" + FilmList[50].Name.str()));
        EXPECT_EQ(env.progress.label1, QStringLiteral("Reading Material 100:"));
    }
    {
        // 40 ms a reading: every third record falls due, besides the first and the last.
        const ProgressClock brisk(40);
        env.progress.clear();
        ASSERT_TRUE(DBOpen(p));
        QStringList processes;
        for (const QString& e : env.progress.log)
            if (e.startsWith(QLatin1String("label1:Reading Process "))) processes << e.mid(23).chopped(1);
        ASSERT_GE(processes.size(), 3);
        EXPECT_EQ(processes.mid(0, 4), (QStringList{"1", "4", "7", "10"}));
        EXPECT_EQ(processes.back(), QStringLiteral("99"));
    }
}

TEST(DbLoadSave, TheLoadConvertsStoredValues) {
    Env env;
    const QString p = savedFile(env, "conv.mdb");
    {
        RawDb raw(p);
        raw.exec("UPDATE Processes SET Process_Name = 'Ti, Au 5' WHERE Process_Number = 2");
        raw.exec("UPDATE Processes SET Process_Name = 'ABCDEFGHIJKLMNOPQRST' WHERE Process_Number = 3");
        raw.exec("UPDATE Processes SET Process_Name = '   lead' WHERE Process_Number = 6");
        // Slots 1 and 2 form the chain of process 1.
        raw.exec("UPDATE Layers SET Film_Number = 0, Output_Number = 0, Max_Power1 = 0, Slew_Rate1 = 0.5, "
                 "Ramp1_Enabled = NULL, Ramp2_Enabled = -1, Sensor1 = 2.5, Sensor2 = 3.5 WHERE Layer_Number = 1");
        raw.exec("UPDATE Layers SET Film_Number = -1, Output_Number = -7, Max_Power1 = 0.0, Slew_Rate1 = 0 "
                 "WHERE Layer_Number = 2");
        const std::pair<int, const char*> index[] = {{1, "0"}, {2, "-3"}, {3, "0.5"}, {4, "2.5"}, {5, "3.5"}, {6, "'7'"}};
        for (const auto& [film, v] : index)
            raw.exec(QString("UPDATE Films SET Material_Index = %1 WHERE Film_Number = %2").arg(v).arg(film));
        raw.exec("UPDATE System SET Alpha = 0.5, Rate_FilterAlpha_TC = 0.9");
        raw.exec("UPDATE Logic SET Name = '  a b  c ' WHERE Number = 1");
        raw.exec("UPDATE Logic SET Name = 'abcdefghij klmnopqrst' WHERE Number = 2");
        raw.exec("INSERT INTO Logic (Number, Name) VALUES (3, 'second row')");
        raw.exec("UPDATE Sensors SET UseInputs = '  1:2:3  ', UseRelays = ' 4:5 ' WHERE Number = 1");
        raw.exec("UPDATE InputsV9 SET Name = ' Door Switch ' WHERE Number = 2");
        // A cell without a value in a column older files lack: the member keeps what it held.
        raw.exec("UPDATE Sensors SET Drive_Type = NULL WHERE Number = 2");
        raw.exec("UPDATE Layers SET Rate_Dev_Attn = NULL WHERE Layer_Number = 2");
        raw.exec("UPDATE RelaysV9 SET Name = 'Vent,Valve' WHERE Number = 2");
    }
    ResetModel();
    SensorList[2].Drive_Type = 4;
    LayerPool[2].Rate_Dev_Attn = 77.7;
    ASSERT_TRUE(DBOpen(p)) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_EQ(ProcessList[2].Name.str(), n16("Ti Au 5"));
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(ProcessList[6].Name.str(), n16("   lead"));
    const LayerRecord& a = LayerPool[1];
    EXPECT_EQ(a.Film_Number, 1);
    EXPECT_EQ(a.Output_Number, 1);
    EXPECT_EQ(a.Max_Power1, 25.0);
    EXPECT_EQ(a.Slew_Rate1, 0.5);
    EXPECT_EQ(a.Ramp1_Enabled, 0.0);
    EXPECT_EQ(a.Ramp2_Enabled, 1.0);
    EXPECT_EQ(a.Sensor1, 2);
    EXPECT_EQ(a.Sensor2, 4);
    EXPECT_EQ(LayerPool[2].Film_Number, 1);
    EXPECT_EQ(LayerPool[2].Output_Number, 1);
    EXPECT_EQ(LayerPool[2].Max_Power1, 25.0);
    EXPECT_EQ(LayerPool[2].Slew_Rate1, 25.0);
    const int16_t wantIndex[] = {1, 1, 1, 2, 4, 7};
    for (int f = 1; f <= 6; ++f) EXPECT_EQ(FilmList[f].Material_Index, wantIndex[f - 1]) << "film " << f;
    EXPECT_EQ(SystemParams.Alpha, 0.5);
    EXPECT_EQ(LogicList[1].Name.str(), n16("a_b__c"));
    EXPECT_EQ(LogicList[2].Name.str(), QStringLiteral("abcdefghij_klmno"));
    EXPECT_EQ(LogicList[3].Name.str(), n16("Stmt_3"));  // the first row of the two
    EXPECT_EQ(SensorList[1].UseInputs, QStringLiteral("1:2:3"));
    EXPECT_EQ(SensorList[1].UseRelays, QStringLiteral("4:5"));
    EXPECT_EQ(SensorList[2].Drive_Type, 4);
    EXPECT_EQ(LayerPool[2].Rate_Dev_Attn, 77.7);
    EXPECT_EQ(InputList[2].Name.str(), n16("Door_Switch"));
    EXPECT_EQ(RelayList[2].Name.str(), n16("Vent,Valve"));

    // A Material_Index of 0 held in memory is stored as 0 and loads back as 1.
    FilmList[1].Material_Index = 0;
    ASSERT_TRUE(DBSave(p));
    EXPECT_EQ(RawDb(p).value("SELECT Material_Index FROM Films WHERE Film_Number = 1").toInt(), 0);
}

// A file made before the alarm limits and the drive types had columns: its load leaves those
// members as memory held them, and every other member comes from the file as before. Saved again,
// the file gains the columns and carries them.
TEST(DbLoadSave, AFileWithoutTheNewerColumnsLeavesTheirMembersAsTheyWere) {
    Env env;
    const QString p = savedFile(env, "older.mdb");
    const LayerTable layers = LayerPool;
    const SensorTable sensors = SensorList;
    const SourceTable sources = SourceList;
    {
        RawDb raw(p);
        for (const char* c : {"Min_Power1", "Power_Alarm_Time", "Rate_Dev_Attn", "Rate_Dev_Alert", "Rate_Dev_Alarm"})
            raw.exec(QString("ALTER TABLE Layers DROP COLUMN %1").arg(c));
        raw.exec("ALTER TABLE Sensors DROP COLUMN Drive_Type");
        raw.exec("ALTER TABLE Sources DROP COLUMN Drive_Type");
    }
    ResetModel();
    const auto held = [](int slot, LayerRecord& l) {
        l.Min_Power1 = slot % 90 + 0.25;
        l.Power_Alarm_Time = slot % 50 + 3;
        l.Rate_Dev_Attn = slot % 90 + 1.25;
        l.Rate_Dev_Alert = slot % 90 + 2.25;
        l.Rate_Dev_Alarm = slot % 90 + 3.25;
    };
    for (int slot = 1; slot <= NUM_LAYERS; ++slot) held(slot, LayerPool[slot]);
    for (int c = 1; c <= 4; ++c) {
        SensorList[c].Drive_Type = 10 + c;
        SourceList[c].Drive_Type = 20 + c;
    }
    ASSERT_TRUE(DBOpen(p)) << env.dialogs.boxTexts().join(" | ").toStdString();
    for (int slot = 1; slot <= NUM_LAYERS; ++slot) {
        LayerRecord want = layers[slot];
        held(slot, want);
        ASSERT_EQ(LayerPool[slot], want) << slot;
    }
    for (int c = 1; c <= 4; ++c) {
        SensorRecord sensor = sensors[c];
        sensor.Drive_Type = 10 + c;
        EXPECT_EQ(SensorList[c], sensor) << c;
        SourceRecord source = sources[c];
        source.Drive_Type = 20 + c;
        EXPECT_EQ(SourceList[c], source) << c;
    }
    ASSERT_TRUE(DBSave(p));
    {
        RawDb raw(p);
        EXPECT_EQ(raw.value("SELECT Rate_Dev_Attn FROM Layers WHERE Layer_Number = 7").toDouble(), 8.25);
        EXPECT_EQ(raw.value("SELECT Drive_Type FROM Sources WHERE Number = 3").toInt(), 23);
    }
    ResetModel();
    ASSERT_TRUE(DBOpen(p));
    EXPECT_EQ(LayerPool[7].Rate_Dev_Attn, 8.25);
    EXPECT_EQ(LayerPool[7].Power_Alarm_Time, 10);
    EXPECT_EQ(SensorList[4].Drive_Type, 14);
}

// Old files held MHz, a minimum below 10; the program stores Hz, where the frequencies the
// instrument holds are 0 or at least 100000 either side of 0. A row is read as MHz only when its
// minimum lies below 10 and its maximum is no frequency in Hz, so a minimum of 0 Hz beside a
// maximum in Hz opens as saved, and an old file's maximum above 10 MHz still reads as MHz.
TEST(DbLoadSave, FrequencyRuleTakesMhzOnlyWhenTheMinimumIsBelowTenAndTheMaximumIsNoHz) {
    Env env;
    const QString p = savedFile(env, "freq.mdb");
    struct Case {
        double minStored, maxStored, minFreq, maxFreq;
    };
    const Case cases[] = {
        {5, 6.1, 5.0, 6.1},
        {5000000, 6500000, 5.0, 6.5},
        {9.99, 6.1, 9.99, 6.1},
        {10, 6100000, 0.00001, 6.1},
        {0, 6.1, 0, 6.1},                // an old file's minimum of 0 MHz
        {0, 6100000, 0, 6.1},            // this program's minimum of 0 Hz
        {0, 0, 0, 0},
        {-100000, 6100000, -0.1, 6.1},   // a minimum below 0, as the instrument may hold it
        {-3276800000.0, -100000, -3276.8, -0.1},
        {5000000, 0, 5.0, 0},
        {5, 12.5, 5.0, 12.5},            // an old file's maximum above 10 MHz
        {0, 3276.7, 0, 3276.7},
        {0, 100000, 0, 0.1},             // the smallest frequency the instrument holds, in Hz
        {0, -100000, 0, -0.1},
    };
    for (const Case& c : cases) {
        RawDb(p).exec(QString("UPDATE System SET \"Min Freq\" = %1, \"Max Freq\" = %2")
                          .arg(NumberText(c.minStored), NumberText(c.maxStored)));
        ASSERT_TRUE(DBOpen(p));
        EXPECT_DOUBLE_EQ(SystemParams.MinFreq, c.minFreq) << c.minStored;
        EXPECT_DOUBLE_EQ(SystemParams.MaxFreq, c.maxFreq) << c.minStored;
    }
    SystemParams.MinFreq = 5.0;
    SystemParams.MaxFreq = 6.1;
    ASSERT_TRUE(DBSave(p));
    {
        RawDb raw(p);
        EXPECT_DOUBLE_EQ(raw.value("SELECT \"Min Freq\" FROM System").toDouble(), 5000000.0);
        EXPECT_DOUBLE_EQ(raw.value("SELECT \"Max Freq\" FROM System").toDouble(), 6100000.0);
    }
    // Every pair of frequencies the instrument can hold (tenths of a MHz in 16 bits) opens as
    // this program saved it: the download then sends the same tenths.
    const std::pair<int, int> tenths[] = {{0, 61}, {0, 0}, {50, 0}, {-1, 61}, {-1, 0}, {-32768, 32767}, {32767, -32768},
                                          {1, 2}, {-1, -1}, {50, 65}};
    for (const auto& [lo, hi] : tenths) {
        SystemParams.MinFreq = lo * 0.1;
        SystemParams.MaxFreq = hi * 0.1;
        ASSERT_TRUE(DBSave(p));
        SystemParams.MinFreq = SystemParams.MaxFreq = 99;
        ASSERT_TRUE(DBOpen(p));
        EXPECT_EQ(RoundToInt16(SystemParams.MinFreq * 10), lo) << lo << " " << hi;
        EXPECT_EQ(RoundToInt16(SystemParams.MaxFreq * 10), hi) << lo << " " << hi;
    }
}

TEST(DbLoadSave, AFileThatLacksRowsGainsExactlyTheRowsTheLoadMakes) {
    Env env;
    const QString p = savedFile(env, "lacking.mdb");
    {
        RawDb raw(p);
        raw.exec("DELETE FROM Processes WHERE Process_Number = 41");  // a process without layers
        raw.exec("DELETE FROM Layers WHERE Layer_Number = 2");        // on the chain of process 1
        raw.exec("DELETE FROM Layers WHERE Layer_Number BETWEEN 500 AND 509");
        raw.exec("DELETE FROM Films WHERE Film_Number = 7");
        raw.exec("DELETE FROM Materials WHERE MatNum = 12");
        raw.exec("DELETE FROM System");
        raw.exec("DELETE FROM Logic WHERE Number = 7");
        raw.exec("DELETE FROM Sensors WHERE Number IN (3, 4)");
        raw.exec("DELETE FROM InputsV9 WHERE Number = 5");
        raw.exec("DELETE FROM RelaysV9 WHERE Number = 16");
        raw.exec("INSERT INTO Inputs (InputNum, \"Input Type\") VALUES (99, 77)");
        raw.exec("DELETE FROM Outputs WHERE OutputNum > 2");
    }
    ResetModel();
    ASSERT_TRUE(DBOpen(p)) << env.dialogs.boxTexts().join(" | ").toStdString();
    RawDb raw(p);
    const std::map<QString, qlonglong> counts = {{"Processes", 99}, {"Layers", 999}, {"Films", 50},
                                                 {"Materials", 100}, {"System", 1},   {"Logic", 32},
                                                 {"Sensors", 4},     {"Sources", 4},  {"InputsV9", 16},
                                                 {"RelaysV9", 16},   {"Inputs", 17},  {"Outputs", 2}};
    for (const auto& [t, n] : counts) EXPECT_EQ(raw.count(QString("SELECT count(*) FROM \"%1\"").arg(t)), n) << t.toStdString();
    // The rows added last, in the order the load made them.
    QVariantList layerTail = raw.column("SELECT Layer_Number FROM Layers ORDER BY rowid DESC LIMIT 11");
    std::reverse(layerTail.begin(), layerTail.end());
    EXPECT_EQ(layerTail, (QVariantList{2, 500, 501, 502, 503, 504, 505, 506, 507, 508, 509}));
    EXPECT_EQ(raw.value("SELECT Process_Number FROM Processes ORDER BY rowid DESC LIMIT 1").toInt(), 41);
    EXPECT_EQ(raw.value("SELECT First_Layer FROM Processes WHERE Process_Number = 41").toInt(), -1);
    EXPECT_EQ(raw.value("SELECT Film_Name FROM Films WHERE Film_Number = 7").toString(), QStringLiteral("Film 7"));
    EXPECT_EQ(raw.value("SELECT Material FROM Materials WHERE MatNum = 12").toString(), QString());
    EXPECT_EQ(raw.value("SELECT Name FROM Logic WHERE Number = 7").toString(), QStringLiteral("<Empty>"));
    EXPECT_EQ(raw.value("SELECT IF16 + \"THEN\" FROM Logic WHERE Number = 7").toInt(), 0);
    EXPECT_EQ(raw.value("SELECT Name FROM InputsV9 WHERE Number = 5").toString(), QStringLiteral("Input 5"));
    EXPECT_EQ(raw.value("SELECT Name FROM RelaysV9 WHERE Number = 16").toString(), QStringLiteral("Relay 16"));
    EXPECT_EQ(raw.value("SELECT \"Input Type\" FROM Inputs WHERE InputNum = 99").toInt(), 77);

    // What the created rows load as: the file's column defaults, with the load's replacements.
    EXPECT_EQ(ProcessList[41].Name.str(), QString(16, QLatin1Char(' ')));
    EXPECT_EQ(ProcessList[41].First_Layer, -1);
    const LayerRecord& made = LayerPool[2];
    EXPECT_EQ(made.Free, 0);
    EXPECT_EQ(made.Film_Number, 1);
    EXPECT_EQ(made.Max_Power1, 25.0);
    EXPECT_EQ(made.Rate, 0.0);
    EXPECT_EQ(FilmList[7].Name.str(), n16("Film 7"));
    EXPECT_EQ(FilmList[7].Tooling, 100);
    EXPECT_EQ(MaterialList[12].Density, 1.0);
    EXPECT_EQ(SystemParams.Period, 0.25);
    EXPECT_EQ(SystemParams.MinFreq, 5.0);
    EXPECT_EQ(LogicList[7].Name.str(), n16("<Empty>"));
    EXPECT_EQ(LogicList[7].Defined, 0);
    EXPECT_EQ(SensorList[3].Tooling, 100);
    EXPECT_EQ(SensorList[3].UseInputs, QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"));
    EXPECT_EQ(InputList[5].Name.str(), n16("Input_5"));
    EXPECT_EQ(RelayList[16].Name.str(), n16("Relay_16"));

    // A file whose processes have no layers reads no layer row and still gets every layer row.
    {
        RawDb w(p);
        w.exec("UPDATE Processes SET First_Layer = -1, Number_Act_Layers = 0, Number_Layers = 0");
        w.exec("DELETE FROM Layers WHERE Layer_Number > 10");
    }
    ASSERT_TRUE(DBOpen(p));
    for (int m = 1; m <= NUM_LAYERS; ++m) ASSERT_EQ(LayerPool[m].Free, 1) << m;
    EXPECT_EQ(RawDb(p).count("SELECT count(DISTINCT Layer_Number) FROM Layers"), 999);
}

TEST(DbLoadSave, BadValuesStopTheLoadNamingTheItem) {
    Env env;
    const QString good = savedFile(env, "good.mdb");
    // Process 4's chain is slots 3 to 7: groups [3], [4 5], [6 7].
    ASSERT_EQ(ProcessList[4].First_Layer, 3);
    ASSERT_EQ(ProcessList[4].Number_Act_Layers, 5);
    struct Case {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE Layers SET Next_Layer = 1000 WHERE Layer_Number = 7", ""},  // the walk ends before it
        {"UPDATE Processes SET Process_Name = NULL WHERE Process_Number = 7", "Error opening Process 7"},
        {"UPDATE Processes SET First_Layer = 'x' WHERE Process_Number = 8", "Error opening Process 8"},
        {"UPDATE Layers SET Rate = NULL WHERE Layer_Number = 4", "Error opening Process 4 Layer 4"},
        {"UPDATE Layers SET Start_Mode = 40000 WHERE Layer_Number = 5", "Error opening Process 4 Layer 5"},
        {"UPDATE Layers SET Rate = NULL WHERE Layer_Number = 950", ""},  // reached by no chain
        {"UPDATE Films SET Pterm = 'abc' WHERE Film_Number = 4", "Error opening Film 4"},
        {"UPDATE Films SET Tooling = 32768 WHERE Film_Number = 2", "Error opening Film 2"},
        {"UPDATE Films SET Film_Name = NULL WHERE Film_Number = 9", "Error opening Film 9"},
        {"UPDATE Materials SET Density = NULL WHERE MatNum = 12", "Error opening Material 12"},
        {"UPDATE System SET Period = 'x'", "Error opening System"},
        {"UPDATE Logic SET IF3 = NULL WHERE Number = 12", "Error opening Statement 12"},
        {"UPDATE Sensors SET Tooling = NULL WHERE Number = 2", "Error opening Sensor 2"},
        {"UPDATE Sources SET Indexer_Delay = 3000000000 WHERE Number = 3", "Error opening Source 3"},
        {"UPDATE InputsV9 SET Level = 'high' WHERE Number = 8", "Error opening Input 8"},
        {"UPDATE RelaysV9 SET Width = 'abc' WHERE Number = 16", "Error opening Relay 16"},
        {"ALTER TABLE Materials RENAME TO Stuff", "Error opening Material 1"},
    };
    for (const Case& c : cases) {
        const QString p = env.path("bad.mdb");
        QFile::remove(p);
        ASSERT_TRUE(QFile::copy(good, p));
        RawDb(p).exec(c.sql);
        env.dialogs.boxes.clear();
        env.progress.clear();
        CurrentDbPath = QStringLiteral("before");
        const bool ok = DBOpen(p);
        const QStringList texts = env.dialogs.boxTexts();
        if (!*c.message) {
            // It opens (the distinct values bring their report of values the instrument refuses).
            EXPECT_TRUE(ok) << c.sql;
            EXPECT_TRUE(texts.filter(QStringLiteral("Error opening")).isEmpty()) << c.sql;
            continue;
        }
        EXPECT_FALSE(ok) << c.sql;
        EXPECT_EQ(CurrentDbPath, QString()) << c.sql;
        EXPECT_TRUE(texts.contains(QString::fromLatin1(c.message))) << c.sql << " gave " << texts.join(" | ").toStdString();
        // The error handler's report follows the message.
        const int at = static_cast<int>(texts.indexOf(QString::fromLatin1(c.message)));
        ASSERT_LT(at + 1, texts.size()) << c.sql;
        EXPECT_TRUE(texts[at + 1].contains("modDatabase_DBOpen")) << c.sql;
        EXPECT_FALSE(env.progress.visible) << c.sql;
        EXPECT_EQ(env.progress.log.back(), QStringLiteral("unload")) << c.sql;
        EXPECT_EQ(ErrHandler().StackPointer(), 0);
    }
}

TEST(DbLoadSave, AFailedLoadKeepsWhatWasReadBeforeTheFailingItem) {
    Env env;
    const QString p = savedFile(env, "partial.mdb");
    const Snapshot saved;
    RawDb(p).exec("UPDATE Films SET Sampling = 'x' WHERE Film_Number = 4");
    ResetModel();
    const Snapshot fresh;
    EXPECT_FALSE(DBOpen(p));
    EXPECT_TRUE(ProcessList == saved.processes);
    EXPECT_TRUE(FilmList[3] == saved.films[3]);
    EXPECT_EQ(FilmList[4].Pterm, saved.films[4].Pterm);       // read before the failing column
    EXPECT_EQ(FilmList[4].Sample_Time, fresh.films[4].Sample_Time);  // after it
    EXPECT_TRUE(FilmList[5] == fresh.films[5]);
    EXPECT_TRUE(MaterialList == fresh.materials);
}

// A read-only file (its owner's write bit clear, whoever runs the program) opens as it is, for a
// user its mode binds as for one it does not: its mode and its bytes stay, the rows the load has
// to make for it (films 21-50 and layers 501-999 here) serve that load only, in memory, with what
// the same load of the file made writable gives them, and a later Save onto it is refused as
// Save As onto a read-only file is. The same file writable gets those rows stored, as before. A
// file of someone else's that the user may not write opens the same way.
TEST(DbLoadSave, AReadOnlyFileOpensAsItIsAndASaveOntoItIsRefused) {
    for (const bool bound : {false, true}) {
        for (const bool lacksRows : {false, true}) {
            SCOPED_TRACE(std::string(bound ? "modes bind, " : "as the tests run, ") +
                         (lacksRows ? "films 21-50 and layers 501-999 missing" : "every row there"));
            Env env;
            const QString p = savedFile(env, "ro.mdb");
            const Snapshot saved;
            if (lacksRows) {
                RawDb raw(p);
                raw.exec("DELETE FROM Films WHERE Film_Number > 20");
                raw.exec("DELETE FROM Layers WHERE Layer_Number > 500");
            }
            const QString writable = env.path("rw.mdb");
            ASSERT_TRUE(QFile::copy(p, writable));
            SetPermissionBits(writable, 0644);
            SetPermissionBits(p, 0444);
            std::optional<test_common::ModesBindScope> modesBind;
            if (bound) {
                modesBind.emplace();
                ASSERT_TRUE(modesBind->active()) << "the capabilities to override file modes could not be dropped";
            }

            // The file writable: the load stores the rows it makes.
            ResetModel();
            env.dialogs.boxes.clear();
            ASSERT_TRUE(DBOpen(writable)) << env.dialogs.boxTexts().join(" | ").toStdString();
            // (The distinct set's films 21 and on hold values the instrument cannot be sent: the
            // open tells of them.)
            const QStringList findings = env.dialogs.boxTexts().replaceInStrings(writable, p);
            EXPECT_EQ(findings.isEmpty(), lacksRows) << findings.join(" | ").toStdString();
            const Snapshot fromWritable;
            CloseParameterDatabase();
            EXPECT_EQ(RawDb(writable).count("SELECT count(*) FROM Films"), NUM_FILMS);
            EXPECT_EQ(RawDb(writable).count("SELECT count(*) FROM Layers"), NUM_LAYERS);

            const QByteArray bytes = fileBytes(p);
            const QStringList entries = folderEntries(env.folder);
            ResetModel();
            env.dialogs.boxes.clear();
            const bool opened = DBOpen(p);
            EXPECT_EQ(PermissionBits(p), mode_t(0444));
            EXPECT_EQ(fileBytes(p), bytes);
            EXPECT_EQ(folderEntries(env.folder).join("|"), entries.join("|"));
            ASSERT_TRUE(opened) << env.dialogs.boxTexts().join(" | ").toStdString();
            EXPECT_EQ(env.dialogs.boxTexts(), findings);
            EXPECT_EQ(CurrentDbPath, p);
            EXPECT_TRUE(Snapshot() == fromWritable);
            EXPECT_TRUE(ProcessList == saved.processes);
            EXPECT_TRUE(FilmList[20] == saved.films[20]);
            if (lacksRows) {
                EXPECT_EQ(FilmList[21].Name.str(), n16("Film 21"));
                EXPECT_EQ(FilmList[50].Name.str(), n16("Film 50"));
            } else {
                EXPECT_TRUE(FilmList[50] == saved.films[50]);
            }

            // File > Save: the open file is read-only, so the save is refused and the file stays.
            ProcessList[2].Name = n16("Not to be saved");
            env.dialogs.boxes.clear();
            EXPECT_FALSE(DBSave(CurrentDbPath));
            const QStringList texts = env.dialogs.boxTexts();
            ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Error saving '")) &&
                        texts[0].contains(QStringLiteral("The file is read-only.")))
                << texts[0].toStdString();
            EXPECT_TRUE(texts[1].contains("modDatabase_DBSave") && texts[1].contains("is read-only"))
                << texts[1].toStdString();
            EXPECT_EQ(fileBytes(p), bytes);
            EXPECT_EQ(PermissionBits(p), mode_t(0444));
            EXPECT_EQ(folderEntries(env.folder).join("|"), entries.join("|"));

            // Someone else's file, writable for its owner only: the user may not write it either.
            if (!bound) continue;
            const QString theirs = env.path("theirs.mdb");
            modesBind.reset();   // the file is made, and given away, with the test's own rights
            ASSERT_TRUE(QFile::copy(writable, theirs));
            RawDb(theirs).exec("DELETE FROM Films WHERE Film_Number > 20");
            SetPermissionBits(theirs, 0644);
            if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) != 0) continue;  // not root: no other owner
            modesBind.emplace();
            const QByteArray theirBytes = fileBytes(theirs);
            ResetModel();
            env.dialogs.boxes.clear();
            EXPECT_TRUE(DBOpen(theirs)) << env.dialogs.boxTexts().join(" | ").toStdString();
            EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join(" | ").toStdString();
            EXPECT_EQ(FilmList[21].Name.str(), n16("Film 21"));
            EXPECT_TRUE(ProcessList == saved.processes);
            CloseParameterDatabase();
            EXPECT_EQ(fileBytes(theirs), theirBytes);
            EXPECT_EQ(PermissionBits(theirs), mode_t(0644));
        }
    }
}

TEST(DbLoadSave, FailedSavesLeaveThePreviousFileByteForByte) {
    struct Case {
        const char* what;
        std::function<QString(Env&, const QString& previous)> prepare;  // returns the target path
        std::function<QString(Env&, const QString& target)> message;
    };
    const Case cases[] = {
        {"template missing",
         [](Env& env, const QString& previous) {
             QFile::remove(env.templatePath);
             return previous;
         },
         [](Env& env, const QString& target) {
             return QStringLiteral("Error saving '%1'\r\nThe blank database a save starts from is missing: Could not "
                                   "find file '%2'. Put the blank database back beside the program (building or "
                                   "installing the program places it there).\r\nThe file keeps what it held before.")
                 .arg(target, env.templatePath);
         }},
        {"target folder is a file",
         [](Env& env, const QString&) {
             QFile f(env.path("plain.txt"));
             f.open(QIODevice::WriteOnly);
             f.write("x");
             return env.path("plain.txt/KDX740.mdb");
         },
         [](Env&, const QString& target) {
             return QStringLiteral("Error saving '%1'\r\nIts folder does not exist. Save into an existing folder with "
                                   "File, Save As.\r\nNo file was made.")
                 .arg(target);
         }},
        {"a list too long for its column",
         [](Env&, const QString& previous) {
             SensorList[2].UseInputs = QString(300, QLatin1Char('7'));
             return previous;
         },
         [](Env&, const QString&) { return QStringLiteral("Error saving Sensor 2"); }},
        {"a rate that is not a number",
         [](Env&, const QString& previous) {
             LayerPool[6].Rate = std::numeric_limits<double>::quiet_NaN();
             return previous;
         },
         [](Env&, const QString&) { return QStringLiteral("Error saving Process 4 Layer 6"); }},
    };
    for (const Case& c : cases) {
        Env env;
        const QString previous = savedFile(env, "KDX740.mdb");
        ASSERT_TRUE(DBOpen(previous));
        const QByteArray bytes = fileBytes(previous);
        const QString target = c.prepare(env, previous);
        const QStringList entries = folderEntries(env.folder);
        env.dialogs.boxes.clear();
        env.progress.clear();
        CurrentDbPath = previous;
        EXPECT_FALSE(DBSave(target)) << c.what;
        EXPECT_EQ(fileBytes(previous), bytes) << c.what;
        EXPECT_EQ(folderEntries(env.folder).join("|"), entries.join("|")) << c.what;  // no scratch file is left
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_FALSE(texts.isEmpty()) << c.what;
        EXPECT_TRUE(texts.contains(c.message(env, target))) << c.what << ": " << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.back().contains("modDatabase_DBSave")) << c.what;
        EXPECT_FALSE(env.progress.visible) << c.what;
        EXPECT_EQ(env.progress.log.back(), QStringLiteral("unload")) << c.what;
        EXPECT_EQ(CurrentDbPath, previous) << c.what;
        EXPECT_EQ(ErrHandler().StackPointer(), 0) << c.what;
    }
}

// Read-only is the owner's write bit, looked at whoever runs the program (root may write to any
// file): a save onto such a file fails as a failed save does and leaves the file whole, mode too.
TEST(DbLoadSave, ASaveOntoAReadOnlyFileFailsAndLeavesItAsItWas) {
    struct Case {
        const char* what;
        const char* name;   // a bare name lies in the current folder
        mode_t mode;        // given to the file before the save, or while it runs
        bool open;          // the file is the one open (Save) rather than another one (Save As)
        bool whileSaving;
    };
    const Case cases[] = {
        {"Save As onto a read-only file", "Other.mdb", 0444, false, false},
        {"Save As onto a file only its owner may not write", "Shared.mdb", 0464, false, false},
        {"Save onto the open file, made read-only since it was opened", "KDX740.mdb", 0400, true, false},
        {"the download's scratch file", "TempDB", 0444, false, false},
        {"a file made read-only while the save runs", "Late.mdb", 0444, false, true},
    };
    for (const Case& c : cases) {
        Env env;
        ProgressWithStep progress;
        RegisterProgressWindow(&progress);
        const QString file = env.path(QString::fromLatin1(c.name));
        FillDistinct();
        ASSERT_TRUE(DBSave(file)) << c.what;
        if (c.open) {
            ASSERT_TRUE(DBOpen(file)) << c.what;
        }
        if (c.whileSaving)
            progress.atSaveData = [&] { SetPermissionBits(file, c.mode); };
        else
            SetPermissionBits(file, c.mode);
        ASSERT_TRUE(IsReadOnlyFile(file) || c.whileSaving) << c.what;
        const QByteArray bytes = fileBytes(file);
        const QStringList entries = folderEntries(env.folder);
        ProcessList[2].Name = n16("Not to be saved");
        env.dialogs.boxes.clear();
        progress.clear();
        CurrentDbPath = QString::fromLatin1(c.name);   // as Save As sets it before the save
        EXPECT_FALSE(DBSave(CurrentDbPath)) << c.what;
        EXPECT_EQ(fileBytes(file), bytes) << c.what;
        EXPECT_EQ(PermissionBits(file), c.mode) << c.what;
        EXPECT_EQ(folderEntries(env.folder).join("|"), entries.join("|")) << c.what;   // no scratch file left
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_EQ(texts.size(), 2) << c.what << ": " << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[0], QStringLiteral("Error saving '%1'\r\nThe file is read-only. Make the file writable and "
                                           "save again, or save under another name with File, Save As.\r\nThe file "
                                           "keeps what it held before.")
                                .arg(file))
            << c.what;
        EXPECT_TRUE(texts[1].contains("modDatabase_DBSave") && texts[1].contains("is read-only")) << c.what;
        EXPECT_FALSE(progress.visible) << c.what;
        EXPECT_EQ(CurrentDbPath, QString::fromLatin1(c.name)) << c.what;
        EXPECT_EQ(ErrHandler().StackPointer(), 0) << c.what;
        RegisterProgressWindow(&env.progress);
    }
}

// Files a save makes get the mode any program gives a new file; a file it replaces keeps the
// mode its owner gave it. The set, the instrument's password with it, is never in a file others
// may read while the save fills it.
TEST(DbLoadSave, ANewFileGetsTheModeOfTheUmaskAndAReplacedFileKeepsItsOwn) {
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        Env env;
        UmaskScope umask(mask);
        ProgressWithStep progress;
        RegisterProgressWindow(&progress);
        QStringList scratchModes;
        progress.atSaveData = [&] {
            for (const QString& name : scratchFiles(env.folder))
                scratchModes << QString::number(PermissionBits(env.path(name)), 8);
        };
        FillDistinct();
        for (const QString& name : {env.path("New.mdb"), QStringLiteral("TempDB")}) {
            ASSERT_TRUE(DBSave(name)) << name.toStdString();
            EXPECT_EQ(PermissionBits(name), 0666 & ~mask) << name.toStdString() << " umask " << mask;
        }
        for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0666), mode_t(0644)}) {
            SetPermissionBits(env.path("New.mdb"), mode);
            ASSERT_TRUE(DBSave(env.path("New.mdb")));
            EXPECT_EQ(PermissionBits(env.path("New.mdb")), mode) << "umask " << mask;
        }
        EXPECT_EQ(scratchModes, QStringList(6, QStringLiteral("600")));
        EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join(" | ").toStdString();
        RegisterProgressWindow(&env.progress);
    }
}

TEST(DbLoadSave, SavingReplacesTheWholeFileAndRefusesTheTemplatesName) {
    Env env;
    const QString p = savedFile(env, "whole.mdb");
    {
        RawDb raw(p);
        raw.exec("INSERT INTO KdxQueries (Name, SQL) VALUES ('Mine', 'SELECT * FROM Films')");
        raw.exec("INSERT INTO KdxProperties (Name, Value) VALUES ('Owner', 'lab 3')");
        raw.exec("INSERT INTO Inputs (InputNum) VALUES (17), (18)");
        raw.exec("CREATE TABLE Extra (x)");
    }
    ASSERT_TRUE(DBSave(p));
    {
        RawDb raw(p);
        EXPECT_EQ(raw.count("SELECT count(*) FROM KdxQueries"), 12);
        EXPECT_EQ(raw.count("SELECT count(*) FROM KdxProperties WHERE Name = 'Owner'"), 0);
        EXPECT_EQ(raw.count("SELECT count(*) FROM Inputs"), 16);
        EXPECT_EQ(raw.count("SELECT count(*) FROM sqlite_master WHERE name = 'Extra'"), 0);
    }
    // The data controls stay bound to the saved file.
    ASSERT_TRUE(CurrentDbHandle());
    EXPECT_EQ(CurrentDbHandle()->path(), p);
    EXPECT_TRUE(datRelaysV9.Recordset);

    // A name as long as the folder allows is saved under that name: the scratch name stays short.
    const QString longName = env.path(QString(251, QLatin1Char('n')) + ".mdb");
    ASSERT_TRUE(DBSave(longName)) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_EQ(RawDb(longName).count("SELECT count(*) FROM Layers"), 999);

    const QByteArray templ = fileBytes(env.templatePath);
    env.dialogs.boxes.clear();
    for (const QString& name : {env.templatePath, env.path("sub/643_BLANK.MDB")}) {
        EXPECT_FALSE(DBSave(name));
        EXPECT_EQ(env.dialogs.boxes.back().text,
                  "File " + GetNamePart(name) + " is a blank database reserved for upgrades.\r\nSelect another database.");
        EXPECT_EQ(env.dialogs.boxes.back().icon, vbExclamation);
    }
    EXPECT_EQ(fileBytes(env.templatePath), templ);
    EXPECT_FALSE(QFile::exists(env.path("sub/643_BLANK.MDB")));
}

namespace {
// Every row of every table of a file, in the file's order, as text.
QStringList fileRows(const QString& path) {
    RawDb raw(path);
    QStringList out;
    for (const DbTableDef& t : ParameterTables()) {
        QStringList cols;
        for (const DbColumnDef& c : t.columns) cols << QString("quote(\"%1\")").arg(c.name);
        for (const QVariant& row : raw.column(QString("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(cols.join(" || '|' || "), t.name)))
            out << t.name + ": " + row.toString();
    }
    return out;
}
}  // namespace

TEST(DbLoadSave, EveryTableHoldsEachOfItsRowsOnceInTheOrderOfTheirNumbers) {
    // A chain that reaches slots against the order of their numbers, slots no chain reaches, and
    // a slot two chains reach (the save writes it twice).
    auto fill = [] {
        FillDistinct();
        SetLayerValues(998);
        SetLayerValues(900);
        SetLayerValues(901);
        LinkChain(2, {{998}, {900, 901}});
        ProcessList[3].First_Layer = 900;
        ProcessList[3].Number_Layers = 1;
        ProcessList[3].Number_Act_Layers = 1;
    };
    Env env;
    fill();
    const QString fromBlank = env.path("blank.mdb");
    ASSERT_TRUE(DBSave(fromBlank)) << env.dialogs.boxTexts().join(" | ").toStdString();
    {
        RawDb raw(fromBlank);
        for (const DbTableDef& t : ParameterTables()) {
            EXPECT_EQ(raw.count(QString("SELECT count(*) FROM \"%1\"").arg(t.name)), t.rows) << t.name.toStdString();
            if (t.keyColumn.isEmpty()) continue;
            QVariantList numbers;
            for (int n = 1; n <= t.rows; ++n) numbers << n;
            EXPECT_EQ(raw.column(QString("SELECT \"%1\" FROM \"%2\" ORDER BY rowid").arg(t.keyColumn, t.name)), numbers)
                << t.name.toStdString();
        }
        EXPECT_EQ(raw.value("SELECT Rate FROM Layers WHERE Layer_Number = 998").toDouble(), LayerPool[998].Rate);
        EXPECT_EQ(raw.value("SELECT Rate FROM Layers WHERE Layer_Number = 997").toDouble(), 0.0);
        EXPECT_EQ(raw.value("SELECT Rate FROM Layers WHERE Layer_Number = 900").toDouble(), LayerPool[900].Rate);
    }
    // Both chains come back with the shared slot.
    const Snapshot saved;
    ASSERT_TRUE(DBOpen(fromBlank));
    for (int p : {2, 3}) EXPECT_TRUE(ProcessList[p] == saved.processes[p]) << "process " << p;
    for (int m : {998, 900, 901}) EXPECT_EQ(LayerPool[m].Rate, saved.layers[m].Rate) << "slot " << m;
    // A template whose tables hold rows already gets them topped up and written over, and ends
    // as the blank template's copy does.
    {
        RawDb templ(env.templatePath);
        templ.exec("INSERT INTO Films (Film_Number, Film_Name, Pterm) VALUES (1, 'old', 9), (2, 'old', 9)");
        templ.exec("INSERT INTO Layers (Layer_Number, Rate) VALUES (1, 77)");
    }
    fill();
    const QString fromFilled = env.path("filled.mdb");
    ASSERT_TRUE(DBSave(fromFilled)) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_EQ(fileRows(fromFilled), fileRows(fromBlank));
}

TEST(DbLoadSave, NoSecondLoadOrSaveStartsWhileOneRuns) {
    Env env;
    const QString p = savedFile(env, "busy.mdb");
    int inner = -1;
    bool innerOpen = true;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(DbBusy());
        inner = DBSave(env.path("other.mdb")) ? 1 : 0;
        innerOpen = DBOpen(p);
    });
    ASSERT_TRUE(DBOpen(p));
    EXPECT_EQ(inner, 0);
    EXPECT_FALSE(innerOpen);
    EXPECT_FALSE(QFile::exists(env.path("other.mdb")));
    EXPECT_FALSE(DbBusy());
}

TEST(DbLoadSave, MissingForeignAndPlantedFilesGiveEngineErrorsAndChangeNothing) {
    Env env;
    const QString good = savedFile(env, "good.mdb");
    const QString planted = env.path("planted.mdb");
    ASSERT_TRUE(QFile::copy(good, planted));
    RawDb(planted).exec("UPDATE KdxQueries SET SQL = 'DELETE FROM Layers' WHERE Name = 'Layer Query'");
    const QString text = env.path("text.mdb");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("not a parameter file\n").repeated(100));
    }
    struct Case {
        QString path;
        int32_t engineError;
        QString firstBox;
    };
    const Case cases[] = {
        {env.path("missing.mdb"), dbeFileNotFound, QString("Error number: %1\r").arg(int(dbeFileNotFound))},
        {text, dbeNotDatabase, QString("Error number: %1\r").arg(int(dbeNotDatabase))},
        {planted, dbeQueryRefused, QString()},
    };
    for (const Case& c : cases) {
        FillDistinct();
        const LayerTable layers = LayerPool;
        const QByteArray bytes = fileBytes(c.path);
        env.dialogs.boxes.clear();
        CurrentDbPath = QStringLiteral("before");
        EXPECT_FALSE(DBOpen(c.path)) << c.path.toStdString();
        EXPECT_EQ(CurrentDbPath, QString());
        EXPECT_EQ(fileBytes(c.path), bytes) << c.path.toStdString();
        ASSERT_FALSE(DbErrors().isEmpty());
        EXPECT_EQ(DbErrors()[0].Number, c.engineError) << c.path.toStdString();
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_FALSE(texts.isEmpty());
        if (!c.firstBox.isEmpty()) {
            // Refused by the version check: the model is untouched.
            EXPECT_TRUE(texts[0].startsWith(c.firstBox)) << texts[0].toStdString();
            EXPECT_TRUE(LayerPool == layers);
        } else {
            // The planted query is reported and refused; the load stops at the first layer it needs.
            EXPECT_TRUE(texts[0].contains("modDatabase_InitDBPointers")) << texts[0].toStdString();
            EXPECT_TRUE(texts.contains("Error opening Process 1 Layer 1")) << texts.join(" | ").toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(env.path("missing.mdb")));
    EXPECT_EQ(RawDb(planted).count("SELECT count(*) FROM Layers"), 999);
}

// An open that fails leaves the file byte for byte as it was: the rows the load makes for what
// the file lacks, and the queries it stores, are kept only by a load that reaches its end. The
// files here lack rows before the item that stops the load, so that it has made some.
TEST(DbLoadSave, AFailedOpenLeavesTheFileByteForByte) {
    struct Case {
        const char* what;
        std::vector<const char*> sql;
        const char* message;
    };
    const Case cases[] = {
        {"every numeric column without a value, keys included", {}, "Error opening System"},
        {"the films an FTS5 virtual table without rows",
         {"DROP TABLE Films", "CREATE VIRTUAL TABLE Films USING fts5(Film_Number, Film_Name, Pterm)"},
         "Error opening Film 1"},
        {"rows missing before a value the load cannot read",
         {"DELETE FROM Processes WHERE Process_Number > 50", "DELETE FROM Layers WHERE Layer_Number > 400",
          "DELETE FROM Films WHERE Film_Number > 30", "DELETE FROM KdxQueries WHERE Name = 'Material Query'",
          "UPDATE System SET Period = NULL"},
         "Error opening System"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        const QString p = savedFile(env, "user.mdb");
        {
            RawDb raw(p);
            if (c.sql.empty()) {
                for (const QVariant& t : raw.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                                    "LIKE 'Kdx%' AND name NOT LIKE 'sqlite%'")) {
                    const QString table = t.toString();
                    for (const QVariant& col : raw.column(QString("SELECT name FROM pragma_table_info('%1') WHERE "
                                                                  "type NOT LIKE 'TEXT%'")
                                                              .arg(table)))
                        raw.exec(QString("UPDATE \"%1\" SET \"%2\" = NULL").arg(table, col.toString()));
                }
            }
            for (const char* s : c.sql) raw.exec(QString::fromLatin1(s));
        }
        const QByteArray bytes = fileBytes(p);
        const QStringList entries = folderEntries(env.folder);
        ResetModel();
        env.dialogs.boxes.clear();
        EXPECT_FALSE(DBOpen(p));
        EXPECT_TRUE(env.dialogs.boxTexts().contains(QString::fromLatin1(c.message)))
            << env.dialogs.boxTexts().join(" | ").toStdString();
        EXPECT_TRUE(fileBytes(p) == bytes) << "the file changed";
        CloseParameterDatabase();
        EXPECT_TRUE(fileBytes(p) == bytes) << "the file changed";
        EXPECT_EQ(folderEntries(env.folder).join("|"), entries.join("|"));
        // And again: a second failed open finds the same file and fails the same way.
        env.dialogs.boxes.clear();
        EXPECT_FALSE(DBOpen(p));
        EXPECT_TRUE(env.dialogs.boxTexts().contains(QString::fromLatin1(c.message)))
            << env.dialogs.boxTexts().join(" | ").toStdString();
        CloseParameterDatabase();
        EXPECT_TRUE(fileBytes(p) == bytes) << "the file changed";
    }
}
