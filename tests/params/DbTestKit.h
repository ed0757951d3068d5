/*
 * Puts the program's global state into a known condition, fills its parameter tables with
 * recognisable numbers and reads the results back without the program's own code. An Env comes
 * first: while it lives, the current folder, program folder, error log and registered progress
 * window all belong to the test. The tables are global as well but Env leaves them alone, so a
 * test calls ResetModel or FillDistinct for those. After a save, RawDb and fileBytes look at the
 * file itself, and the progress recorder holds what was shown meanwhile.
 */
#pragma once
// Shared aids of the parameter-file tests and the database benchmark: a temporary program folder
// with a fresh blank template, a progress window that records what it is told, raw SQLite access
// to look into and change files behind the program's back, and a parameter set with distinct
// values in every stored member.
#include "common/ParamTables.h"
#include "params/Database.h"
#include "params/Model.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "support/ErrHandler.h"
#include "support/Faults.h"
#include "support/FileHelpers.h"
#include "support/MainWindowHooks.h"
#include "support/Numbers.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace dbtest {

// The number of the program fault f raises, 0 when it raises none.
inline int32_t faultNumber(const std::function<void()>& f) {
    // Only a Fault is turned into a number; an exception of another type passes through to the
    // test, so it cannot be mistaken for the expected fault.
    try {
        f();
    } catch (const Fault& e) {
        return e.number();
    }
    return 0;
}

// Records every call, in order, as text ("caption:Open Database", "value:40", "show", "unload").
class RecordingProgress : public ProgressWindow {
public:
    void setCaption(const QString& c) override { caption = c; log << QStringLiteral("caption:") + c; }
    void setLabel1(const QString& t) override { label1 = t; log << QStringLiteral("label1:") + t; }
    void setLabel2(const QString& t) override { label2 = t; log << QStringLiteral("label2:") + t; }
    void setValue(int v) override {
        value = v;
        values.push_back(v);
        log << QStringLiteral("value:") + QString::number(v);
    }
    void show() override {
        visible = true;
        log << QStringLiteral("show");
    }
    void unload() override {
        visible = false;
        log << QStringLiteral("unload");
    }
    // Forgets the history only: caption, labels, value and visible keep their last state, so a
    // test can clear between two steps and still ask what the window shows now.
    void clear() {
        log.clear();
        values.clear();
    }
    QString caption, label1, label2;
    // Stays at -1 until the first setValue, which tells "never reported" from a reported 0.
    int value = -1;
    bool visible = false;
    QStringList log;
    std::vector<int> values;
};

// A progress window that runs a step of the test when the save has its scratch file filled
// with the template and turns to the rows ("Save Data").
class ProgressWithStep : public RecordingProgress {
public:
    void setLabel2(const QString& t) override {
        // Recorded before the step runs, so the log already ends with this label if the step looks
        // at it or throws.
        RecordingProgress::setLabel2(t);
        // The step runs synchronously inside the caller's setLabel2, so the save waits until it
        // returns. The text must match exactly, and with no step set the class only records.
        if (t == QStringLiteral("Save Data") && atSaveData) atSaveData();
    }
    std::function<void()> atSaveData;
};

// The scratch files a save has in the folder.
inline QStringList scratchFiles(const QString& folder) {
    // Gives bare file names without the folder. Hidden files are asked for explicitly, because
    // QDir leaves them out otherwise and a leftover could go unnoticed.
    return QDir(folder).entryList({QStringLiteral("*.saving.*")}, QDir::Files | QDir::Hidden);
}

// Direct SQLite access for checks and for damaging files on purpose.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        // With the CREATE flag a path that has no file opens as a new, empty database instead of
        // failing, so a mistyped path shows up later as a missing table.
        if (sqlite3_open_v2(path.toUtf8().constData(), &h_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open");
    }
    ~RawDb() { sqlite3_close(h_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const QString& sql) {
        char* err = nullptr;
        if (sqlite3_exec(h_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied before sqlite3_free, since err belongs to SQLite and is gone
            // afterwards.
            const std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in " + sql.toStdString());
        }
    }
    // The first column of every row.
    QVariantList column(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        // Only the first statement in sql is compiled and run; use exec for several separated by
        // semicolons.
        if (sqlite3_prepare_v2(h_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(h_)) + " in " + sql.toStdString());
        QVariantList out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The type follows how the value is stored in this row, not how the column is
            // declared: a stored 2 comes back as an integer and 2.0 as a double, so a test can see
            // the difference. NULL becomes an invalid QVariant, and text and blobs are both read
            // as UTF-8.
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER: out << QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, 0))); break;
            case SQLITE_FLOAT: out << QVariant(sqlite3_column_double(st, 0)); break;
            case SQLITE_NULL: out << QVariant(); break;
            default:
                out << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                                  sqlite3_column_bytes(st, 0)));
            }
        }
        // The statement has to be finalized before the destructor runs, because sqlite3_close
        // refuses to close a connection that still has one.
        sqlite3_finalize(st);
        return out;
    }
    QVariant value(const QString& sql) {
        const QVariantList c = column(sql);
        // No row and a NULL in the first row both give an invalid QVariant; count() turns either
        // into 0.
        return c.isEmpty() ? QVariant() : c.front();
    }
    qlonglong count(const QString& sql) { return value(sql).toLongLong(); }

private:
    sqlite3* h_ = nullptr;
};

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A marker instead of an empty array, so that a file that cannot be opened differs from one
    // that exists with no bytes. Two such files do compare equal.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// A temporary folder that is the program folder (with a fresh template) and the current folder.
class Env {
public:
    Env() {
        folder = dir.path();
        // Read before setCurrent, otherwise the destructor would go back to the temporary folder.
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(folder);
        SetProgramFolder(folder);
        templatePath = folder + QLatin1Char('/') + BlankTemplateName();
        CreateBlankTemplate(templatePath);
        oldLog_ = ErrHandler().Destination();
        ErrHandler().setDestination(folder + QStringLiteral("/ERRORS.TXT"));
        RegisterProgressWindow(&progress);
        // A database left open or a path left set by an earlier test would carry over, as these
        // are globals; each Env therefore starts with none open and no recorded errors.
        CloseParameterDatabase();
        CurrentDbPath.clear();
        DbDebugFlag = 0;
        ClearDbErrors();
    }
    ~Env() {
        // This body runs before the members are destroyed, so the database is closed and the
        // current folder moved away before dir deletes the folder; Windows would not delete it
        // otherwise. The progress window is likewise unregistered while it still exists. Since the
        // registration is dropped, not handed back to a previous owner, use one Env at a time.
        CloseParameterDatabase();
        RegisterProgressWindow(nullptr);
        ErrHandler().setDestination(oldLog_);
        SetProgramFolder(QString());
        QDir::setCurrent(oldCwd_);
        DbDebugFlag = 0;
        CurrentDbPath.clear();
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Declared first and so destroyed last, after the other members.
    QTemporaryDir dir;
    QString folder;
    QString templatePath;
    ScriptedDialogs dialogs;
    RecordingProgress progress;

private:
    QString oldCwd_;
    QString oldLog_;
};

// Every table back to its program-start state (zeros), then the defaults.
inline void ResetModel() {
    ResetParameterTables();
}

// Links slots into a process chain of groups (each group: head then co-deposited members).
inline void LinkChain(int process, const std::vector<std::vector<int>>& groups) {
    // Groups {{1, 2}, {3}} give slot 1 CoDep_Layer 2 and Next_Layer -1, slot 2 CoDep_Layer -1 and
    // Next_Layer 3, and slot 3 -1 in both. The process then has First_Layer 1, Number_Layers 2
    // (groups) and Number_Act_Layers 3 (slots). Each group needs at least one slot, because its
    // first is read as the head, and a slot used twice would have its links overwritten.
    ProcessRecord& p = ProcessList[process];
    int count = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        for (size_t i = 0; i < group.size(); ++i) {
            LayerRecord& l = LayerPool[group[i]];
            l.Free = 0;
            // A film already chosen, as by SetLayerValues, is kept; a slot still at zero gets film
            // 1.
            if (l.Film_Number < 1) l.Film_Number = 1;
            if (i + 1 < group.size()) {
                l.Next_Layer = -1;
                l.CoDep_Layer = static_cast<int16_t>(group[i + 1]);
            } else {
                l.CoDep_Layer = -1;
                // Only the last member of a group leads on to the next group's head; -1 ends the
                // chain.
                l.Next_Layer = g + 1 < groups.size() ? static_cast<int16_t>(groups[g + 1][0]) : int16_t(-1);
            }
            ++count;
        }
    }
    p.First_Layer = groups.empty() ? int16_t(-1) : static_cast<int16_t>(groups[0][0]);
    p.Number_Layers = static_cast<int16_t>(groups.size());
    p.Number_Act_Layers = static_cast<int16_t>(count);
}

inline void SetLayerValues(int m) {
    // Every value is computed from the slot number, so a test can work out what to expect: slot 7
    // has Rate 7.125, Final_Thick 3.75, Thick_Limit 2.25 and Output_Number 4. The link members are
    // not touched; LinkChain sets those.
    LayerRecord& l = LayerPool[m];
    l.Rate = m + 0.125;
    l.Final_Thick = m * 0.5 + 0.25;
    l.Time_Setpoint = m + 2;
    l.Thick_Limit = m * 0.25 + 0.5;
    l.Output_Number = static_cast<int16_t>(m % 4 + 1);
    l.Max_Power1 = 10 + m % 50 + 0.5;
    l.Slew_Rate1 = 5 + m % 7 + 0.25;
    // The four sensor flags are the low four bits of m, so sixteen consecutive slots go through
    // every combination; slot 5 gives 1, 0, 1, 0.
    l.Sensor1 = static_cast<int16_t>(m & 1);
    l.Sensor2 = static_cast<int16_t>((m >> 1) & 1);
    l.Sensor3 = static_cast<int16_t>((m >> 2) & 1);
    l.Sensor4 = static_cast<int16_t>((m >> 3) & 1);
    // The four ramp flags repeat after 6, 2, 3 and 5 slots, so a mix-up between two of them shows
    // in some slot.
    l.Ramp1_Enabled = (m / 3) % 2;
    l.Ramp1_Start = m + 0.01;
    l.Ramp1_Rate = m + 0.02;
    l.Ramp1_Time = m + 3;
    l.Ramp2_Enabled = (m + 1) % 2;
    l.Ramp2_Start = m + 0.03;
    l.Ramp2_Rate = m + 0.04;
    l.Ramp2_Time = m + 4;
    l.Film_Number = static_cast<int16_t>(m % 50 + 1);
    l.Start_Mode = static_cast<int16_t>(m % 7);
    l.Ramp3_Enabled = m % 3 == 0;
    l.Ramp3_Start = m + 0.05;
    l.Ramp3_Rate = m + 0.06;
    l.Ramp3_Time = m + 5;
    l.FS_Rate = m + 0.07;
    l.FS_Thick = m + 0.08;
    l.Ramp4_Enabled = m % 5 == 0;
    l.Ramp4_Start = m + 0.09;
    l.Ramp4_Rate = m + 0.11;
    l.Ramp4_Time = m + 6;
    // The alarm limits, each a value of its own in every slot.
    l.Min_Power1 = m % 90 + 0.5;
    l.Power_Alarm_Time = m % 99;
    l.Rate_Dev_Attn = m % 90 + 1.5;
    l.Rate_Dev_Alert = m % 90 + 2.5;
    l.Rate_Dev_Alarm = m % 90 + 3.5;
}

// The 60 stored film members after the name, as (pointer to double, pointer to 16-bit) pairs.
struct FilmMember {
    // Exactly one of the two pointers is set in each entry; the other is null, and code walking
    // the list tests d to choose.
    double FilmRecord::*d;
    int16_t FilmRecord::*i;
};
inline const std::vector<FilmMember>& FilmMembers() {
    using F = FilmRecord;
    // Built once, on the first call. The position in this list decides the number FillDistinct
    // gives a member, so an entry put in the middle shifts the values of all those after it.
    static const std::vector<FilmMember> m = {
        {&F::Pterm, nullptr}, {&F::Iterm, nullptr}, {&F::Dterm, nullptr}, {nullptr, &F::Material_Index},
        {nullptr, &F::Pocket}, {nullptr, &F::Tooling}, {nullptr, &F::Quality_Dev}, {nullptr, &F::Quality_Cts},
        {nullptr, &F::Stability_Single}, {nullptr, &F::Stability_Total}, {nullptr, &F::Crystal_Fail},
        {&F::Ramp1_Power, nullptr}, {&F::Ramp1_Time, nullptr}, {&F::Soak1_Time, nullptr}, {&F::Idle_Power, nullptr},
        {&F::Idle_Ramp_Time, nullptr}, {&F::Feed_Power, nullptr}, {&F::Feed_Ramp, nullptr}, {&F::Feed_Time, nullptr},
        {&F::Shutter_Delay, nullptr}, {&F::Capture, nullptr}, {nullptr, &F::Control_Error},
        {&F::Control_Error_Percent, nullptr}, {nullptr, &F::Sampling}, {&F::Sample_Accuracy, nullptr},
        {nullptr, &F::Sample_Hold}, {nullptr, &F::Sample_Time}, {nullptr, &F::Sens1_Fail}, {nullptr, &F::Sens1_Pos},
        {nullptr, &F::Sens1_Back}, {nullptr, &F::Sens1_BkPos}, {nullptr, &F::Sens2_Fail}, {nullptr, &F::Sens2_Pos},
        {nullptr, &F::Sens2_Back}, {nullptr, &F::Sens2_BkPos}, {nullptr, &F::Sens3_Fail}, {nullptr, &F::Sens3_Pos},
        {nullptr, &F::Sens3_Back}, {nullptr, &F::Sens3_BkPos}, {nullptr, &F::Sens4_Fail}, {nullptr, &F::Sens4_Pos},
        {nullptr, &F::Sens4_Back}, {nullptr, &F::Sens4_BkPos}, {&F::Ramp2_Power, nullptr}, {&F::Ramp2_Time, nullptr},
        {&F::Soak2_Time, nullptr}, {&F::Ramp3_Power, nullptr}, {&F::Ramp3_Time, nullptr}, {&F::Soak3_Time, nullptr},
        {&F::Ramp4_Power, nullptr}, {&F::Ramp4_Time, nullptr}, {&F::Soak4_Time, nullptr}, {&F::Feed2_Power, nullptr},
        {&F::Feed2_Ramp, nullptr}, {&F::Feed2_Time, nullptr}, {&F::Feed3_Power, nullptr}, {&F::Feed3_Ramp, nullptr},
        {&F::Feed3_Time, nullptr}, {nullptr, &F::Control_Delay},
    };
    return m;
}

// Distinct values in every stored member of every table; chains over the given slots. With
// fullPool every one of the 99 processes has a chain and together they use all 999 slots.
inline void FillDistinct(bool fullPool = false) {
    ResetModel();
    int slot = 1;
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        ProcessList[p].Name = QStringLiteral("Proc-%1 #%2").arg(p).arg(p * 7);
        if (!fullPool && p % 3 != 1) continue;  // every third process has layers
        // In a full pool each process but the last takes 10 slots and the last takes the
        // remainder: 999 - 10 * 98 = 19. Otherwise the size runs with p, so process 1 has 2 layers
        // and process 4 has 5.
        const int size = fullPool ? (p < NUM_PROCESSES ? 10 : NUM_LAYERS - 10 * (NUM_PROCESSES - 1)) : 1 + p % 6;
        std::vector<std::vector<int>> groups;
        int left = size;
        int g = 0;
        while (left > 0) {
            // Capped by what is left, so the groups add up to size exactly. Process 4 with its 5
            // layers gets groups of 1, 2 and 2: the third would be 3 but only 2 remain.
            const int members = std::min(left, 1 + (g + p) % 4);  // groups of one to four layers
            std::vector<int> group;
            for (int i = 0; i < members; ++i) {
                SetLayerValues(slot);
                // The slot number runs on across processes, so no two chains share a slot.
                group.push_back(slot++);
            }
            groups.push_back(group);
            left -= members;
            ++g;
        }
        LinkChain(p, groups);
    }
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord& f = FilmList[n];
        f.Name = QStringLiteral("Film-%1 x").arg(n);
        int k = 0;
        for (const FilmMember& m : FilmMembers()) {
            ++k;
            if (m.d)
                f.*m.d = n * 100 + k + 0.5;
            else
                f.*m.i = static_cast<int16_t>(n * 100 + k);
        }
        // Overwrites the patterned number from the loop, 204 for film 2, with an index from 1 to
        // 100, here 3.
        f.Material_Index = static_cast<int16_t>(n % 100 + 1);
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialList[n].Name = QStringLiteral("Mat %1").arg(n);
        MaterialList[n].Density = n + 0.75;
        MaterialList[n].ZFactor = n * 0.001 + 0.25;
    }
    SystemBlock& s = SystemParams;
    s.Period = 0.5;
    // Flags too hold values of their own, so that no two columns could be mixed up unseen.
    s.Simulate = 1;
    s.SystemTooling = 97;
    s.MinFreq = 5.5;
    s.MaxFreq = 6.25;
    s.DevGraph = 12;
    s.Baud = 9;
    s.PassEnable = 2;
    s.Password = 4321;
    s.AlarmSound = 3;
    s.AlertSound = 4;
    s.AttnSound = 5;
    s.Xtool1 = 101;
    s.Xtool2 = 102;
    s.Xtool3 = 103;
    s.Xtool4 = 104;
    s.PowerScale1 = 1.25;
    s.PowerScale2 = 2.25;
    s.PowerScale3 = 3.25;
    s.PowerScale4 = 4.25;
    s.Alpha = 0.75;
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        LogicRecord& g = LogicList[n];
        g.Name = QStringLiteral("Stmt_%1").arg(n);
        g.Defined = static_cast<int16_t>(n % 2);
        // Terms count from 1. Statement 3 has terms 3001, 3002 and so on, and 3099 as its Then,
        // which stays distinct while there are fewer than 99 terms.
        for (int i = 1; i <= NUM_IFTERMS; ++i) g.IfTerms[static_cast<size_t>(i)] = n * 1000 + i;
        g.Then = n * 1000 + 99;
    }
    for (int n = 1; n <= NUM_SENSORS; ++n) {
        SensorRecord& c = SensorList[n];
        c.Tooling = 90 + n;
        c.Shutter = n % 3;
        c.Shutter_Delay = n + 0.5;
        c.Num_Positions = n + 4;
        c.Current_Position = n + 20;
        c.Control_Type = n % 4;
        c.Drive_Type = 5 - n;
        c.Feedback_Type = n % 5;
        c.Indexer_Delay = n * 11;
        // arg() replaces both %1 marks with the same number, so the first and last fields are
        // filled and a list that is cut short or shifted is noticed.
        c.UseInputs = QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:%1").arg(n);
        c.UseRelays = QStringLiteral("0:%1:0:0:0:0:0:0:0:0:0:0:0:0:%1:0").arg(n + 4);
        // Sources are filled in the sensors' loop with different formulas, so a sensor row stored
        // as a source would show: for n = 1 Drive_Type is 4 in the sensor and 1 in the source.
        SourceRecord& o = SourceList[n];
        // Starts at -2.5 and passes through 0 at n = 2, so negative and zero scales are covered
        // too.
        o.Voltage_Scale = n * 2.5 - 5;
        o.Shutter = 2;
        o.Shutter_Delay = n + 1.5;
        o.Num_Positions = n + 8;
        o.Current_Position = n + 1;
        o.Control_Type = (n + 1) % 4;
        o.Drive_Type = n;
        o.Feedback_Type = (n + 2) % 5;
        o.Indexer_Delay = n * 13;
        o.UseInputs = QStringLiteral("0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(n + 8);
        o.UseRelays = QStringLiteral("0:0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0").arg(n + 12);
    }
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        InputRecord& in = InputList[n];
        in.Name = QStringLiteral("In_%1_name").arg(n);
        in.NameMode = n % 2;
        in.Level = (n + 1) % 2;
        // Input pins run down from 16 and relay pins up from 1, so input n and relay n never have
        // the same pin.
        in.Pin = 17 - n;
        in.UsedBy = n % 5;
        // Relays share this loop, so they are filled up to NUM_INPUTS.
        RelayRecord& r = RelayList[n];
        r.Name = QStringLiteral("Rly_%1").arg(n);
        r.NameMode = (n + 1) % 2;
        r.Type = n % 2;
        r.Pulses = n % 3;
        r.Width = n * 0.25;
        r.Pin = n;
        r.UsedBy = (n + 2) % 5;
    }
}

}  // namespace dbtest
