// What a parameter file holds against what the program can send: hostile files are reported when
// they are opened (and still open) or refused; the column descriptions cover every column of
// the file and every member, and load and save use each one under the same name.
#include "params/HostileFiles.h"

#include "params/DbSchema.h"
#include "params/ParamChecks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <functional>
#include <limits>

using namespace dbtest;

namespace {

QString baseFile(Env& env) {
    MakeHostileBaseSet();
    const QString p = env.path("base.mdb");
    EXPECT_TRUE(DBSave(p));
    return p;
}

}  // namespace

TEST(ParamChecks, HostileFilesAreReportedAtOpeningOrRefused) {
    Env env;
    const QString base = baseFile(env);
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    ASSERT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(LastOpenFindings().empty());

    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        const QString p = env.path("hostile.mdb");
        QFile::remove(p);
        ASSERT_TRUE(QFile::copy(base, p));
        ApplyHostileChange(p, c.sql);
        env.dialogs.boxes.clear();
        ResetModel();
        const bool opened = DBOpen(p);
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_FALSE(texts.isEmpty());
        if (c.refused) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(CurrentDbPath, QString());
            EXPECT_EQ(texts.first(), QString::fromUtf8(c.line));
            EXPECT_TRUE(LastOpenFindings().empty());
            continue;
        }
        // The file opens, and one message names the file and, a line each, what it holds.
        EXPECT_TRUE(opened);
        EXPECT_EQ(CurrentDbPath, p);
        ASSERT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
        const QStringList lines = texts[0].split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("The file ") + p + QStringLiteral(" holds values that cannot be sent to the instrument:"));
        EXPECT_EQ(lines[1], QString::fromUtf8(c.line));
        EXPECT_EQ(lines.last(), QStringLiteral("The file is open: correct them in the editors before a download."));
        EXPECT_EQ(env.dialogs.boxes[0].icon, vbExclamation);
        ASSERT_FALSE(LastOpenFindings().empty());
        EXPECT_EQ(LastOpenFindings().front().message(), QString::fromUtf8(c.line));
        EXPECT_EQ(ErrHandler().StackPointer(), 0);
    }
}

TEST(ParamChecks, AChainWalkStopsAtItsFirstRepeatAndAtThePoolsEdge) {
    Env env;
    const QString base = baseFile(env);
    // Slot 1 leads to itself, its process counts 30000 layers.
    ApplyHostileChange(base, "UPDATE Layers SET Next_Layer = 1, Rate = 3.5 WHERE Layer_Number = 1; "
                             "UPDATE Processes SET Number_Act_Layers = 30000 WHERE Process_Number = 1");
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LayerPool[1].Rate, 3.5);
    EXPECT_EQ(LayerPool[1].Free, 0);
    EXPECT_EQ(LayerPool[2].Free, 1);  // never reached
    ASSERT_EQ(LastOpenFindings().size(), 2u);
    EXPECT_EQ(LastOpenFindings()[1].message(),
              QStringLiteral("Layers, Layer 1: Next_Layer = 1 (the chain of Process 1 comes back to a layer it has passed)"));

    // Saving writes what memory holds, the chain as far as it goes; the next opening tells the same.
    ASSERT_TRUE(DBSave(base));
    EXPECT_EQ(RawDb(base).value("SELECT Number_Act_Layers FROM Processes WHERE Process_Number = 1").toInt(), 30000);
    const ParamFindings first = LastOpenFindings();
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LastOpenFindings(), first);

    // A chain longer than its links: the open and the save stop where the links end.
    ApplyHostileChange(base, "UPDATE Layers SET Next_Layer = 2 WHERE Layer_Number = 1; "
                             "UPDATE Processes SET Number_Act_Layers = 6 WHERE Process_Number = 1");
    ResetModel();
    env.dialogs.boxes.clear();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LayerPool[2].Free, 0);
    ASSERT_EQ(LastOpenFindings().size(), 1u);
    EXPECT_EQ(LastOpenFindings()[0].record, 2);
    ASSERT_TRUE(DBSave(base));
    EXPECT_EQ(env.dialogs.boxes.size(), 1);  // the report of the opening, no save failure
}

TEST(ParamChecks, TheReportShowsTheFirstTenAndCountsTheRest) {
    Env env;
    const QString base = baseFile(env);
    ApplyHostileChange(base, "UPDATE Materials SET Density = 3e7 WHERE MatNum <= 25");
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    ASSERT_EQ(LastOpenFindings().size(), 25u);
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    const QStringList lines = env.dialogs.boxes[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 10 + 1 + 2);
    const QString why = QStringLiteral(" (does not fit its field: hundredths in 32 bits, -21474836.48 to 21474836.47)");
    EXPECT_EQ(lines[1], QStringLiteral("Materials, Material 1: Density = 30000000") + why);
    EXPECT_EQ(lines[10], QStringLiteral("Materials, Material 10: Density = 30000000") + why);
    EXPECT_EQ(lines[11], QStringLiteral("and 15 more."));
}

// Every column of every parameter table of the file is described once, under the spelling of the
// file's layout; the key columns are the loops' own. So a column the load reads under one name and
// the save writes under another has no place to hide: either name is missing from the layout.
TEST(ParamChecks, TheDescriptionsCoverEveryColumnOfTheFileOnce) {
    QHash<QString, QStringList> described;
    auto add = [&](const auto& table) {
        for (const auto& c : table.columns)
            if (c.stored()) described[QString::fromLatin1(table.table)] << c.column;
    };
    add(ProcessColumns());
    add(LayerColumns());
    add(FilmColumns());
    add(MaterialColumns());
    add(SystemColumns());
    add(LogicColumns());
    add(SensorColumns());
    add(SourceColumns());
    add(InputColumns());
    add(RelayColumns());
    for (const DbTableDef& t : ParameterTables()) {
        if (t.name == QLatin1String("Inputs") || t.name == QLatin1String("Outputs")) continue;  // neither read nor written
        SCOPED_TRACE(t.name.toStdString());
        QStringList layout;
        for (const DbColumnDef& c : t.columns)
            if (c.name != t.keyColumn) layout << c.name;
        QStringList mine = described.value(t.name);
        EXPECT_EQ(QSet<QString>(mine.begin(), mine.end()).size(), mine.size());
        layout.sort();
        mine.sort();
        EXPECT_EQ(mine, layout);
    }
}

namespace {

// One record of a table whose every loaded column (the chain links aside: the chains have tests
// of their own) is given a value of its own in the file.
template <class Rec>
struct Marked {
    const RecordTable<Rec>& table;
    QString where;  // the row: " WHERE Number = 5", empty for the system row
    Rec& memory;    // where the load puts it
    Rec want;       // what it must hold then

    bool skipped(const ParamColumn<Rec>& c) const {
        return !c.loaded() || c.column == QLatin1String("Next_Layer") || c.column == QLatin1String("CoDep_Layer") ||
               c.column == QLatin1String("First_Layer") || c.column == QLatin1String("Number_Act_Layers");
    }
    // The stored value of the k-th column, as SQL, and what the member holds after the load.
    QString mark(const ParamColumn<Rec>& c, int k) {
        const MemberRef m = c.ref(want);
        switch (c.kind) {
        case ColumnKind::Name:
            m.setText(QStringLiteral("Col%1").arg(k));
            return QStringLiteral("'Col%1'").arg(k);
        case ColumnKind::Text:
            m.setText(QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(k));
            return QStringLiteral("'%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0'").arg(k);
        case ColumnKind::YesNo:
            m.setNumber(k % 2);
            return k % 2 ? QStringLiteral("-1") : QStringLiteral("0");
        default:
            if (c.load == LoadRule::MegaHertz) {
                m.setNumber(k);
                return QString::number(k * 1000000);
            }
            m.setNumber(k + 0.5 * (c.kind == ColumnKind::Double));
            return QString::number(k + 0.5 * (c.kind == ColumnKind::Double));
        }
    }
    QString update() {
        QStringList sets;
        int k = 0;
        for (const ParamColumn<Rec>& c : table.columns) {
            k += 3;
            if (!skipped(c)) sets << QStringLiteral("\"%1\" = %2").arg(c.column, mark(c, k));
        }
        return QStringLiteral("UPDATE \"%1\" SET %2%3").arg(QString::fromLatin1(table.table), sets.join(", "), where);
    }
    // What the save wrote, column by column, against what the file held.
    int compare(RawDb& saved, RawDb& original) {
        int n = 0;
        for (const ParamColumn<Rec>& c : table.columns) {
            if (skipped(c)) continue;
            const QString sql = QStringLiteral("SELECT \"%1\" FROM \"%2\"%3").arg(c.column, QString::fromLatin1(table.table), where);
            QVariant before = original.value(sql);
            if (c.kind == ColumnKind::Name) before = Name16(before.toString());
            EXPECT_EQ(saved.value(sql).toString(), before.toString()) << table.table << "." << c.column.toStdString();
            ++n;
        }
        return n;
    }
};

template <class Rec>
Marked<Rec> marked(const RecordTable<Rec>& table, const QString& where, Rec& memory) {
    return Marked<Rec>{table, where, memory, memory};
}

}  // namespace

// Every column holds a value of its own in the file: the load brings each into its own member,
// and the save puts each member back into its own column. A column read under one name and
// written under another, or read into another member, shows here.
TEST(ParamChecks, EveryColumnTravelsBothWaysUnderItsOwnName) {
    Env env;
    const QString p = baseFile(env);
    ResetModel();
    ASSERT_TRUE(DBOpen(p));  // the records as the clean file gives them
    auto process = marked(ProcessColumns(), " WHERE Process_Number = 1", ProcessList[1]);
    auto layer = marked(LayerColumns(), " WHERE Layer_Number = 2", LayerPool[2]);
    auto film = marked(FilmColumns(), " WHERE Film_Number = 3", FilmList[3]);
    auto material = marked(MaterialColumns(), " WHERE MatNum = 4", MaterialList[4]);
    auto system = marked(SystemColumns(), "", SystemParams);
    auto logic = marked(LogicColumns(), " WHERE Number = 5", LogicList[5]);
    auto sensor = marked(SensorColumns(), " WHERE Number = 2", SensorList[2]);
    auto source = marked(SourceColumns(), " WHERE Number = 3", SourceList[3]);
    auto input = marked(InputColumns(), " WHERE Number = 6", InputList[6]);
    auto relay = marked(RelayColumns(), " WHERE Number = 7", RelayList[7]);
    {
        RawDb raw(p);
        for (const QString& sql : {process.update(), layer.update(), film.update(), material.update(), system.update(),
                                   logic.update(), sensor.update(), source.update(), input.update(), relay.update()})
            raw.exec(sql);
    }
    ResetModel();
    ASSERT_TRUE(DBOpen(p));
    EXPECT_TRUE(ProcessList[1] == process.want);
    EXPECT_TRUE(LayerPool[2] == layer.want);
    EXPECT_TRUE(FilmList[3] == film.want);
    EXPECT_TRUE(MaterialList[4] == material.want);
    EXPECT_TRUE(SystemParams == system.want);
    EXPECT_TRUE(LogicList[5] == logic.want);
    EXPECT_TRUE(SensorList[2] == sensor.want);
    EXPECT_TRUE(SourceList[3] == source.want);
    EXPECT_TRUE(InputList[6] == input.want);
    EXPECT_TRUE(RelayList[7] == relay.want);

    const QString saved = env.path("saved.mdb");
    ASSERT_TRUE(DBSave(saved));
    RawDb out(saved), in(p);
    int columns = process.compare(out, in) + layer.compare(out, in) + film.compare(out, in) + material.compare(out, in) +
                  system.compare(out, in) + logic.compare(out, in) + sensor.compare(out, in) + source.compare(out, in) +
                  input.compare(out, in) + relay.compare(out, in);
    EXPECT_EQ(columns, 2 + 36 + 60 + 3 + 21 + 19 + 11 + 11 + 5 + 7);
    // The filter constant's second column carries the first one's value.
    EXPECT_EQ(out.value("SELECT Rate_FilterAlpha_TC FROM System").toDouble(), SystemParams.Alpha);
}

namespace {

// Whether the description of `member` lets record `rec` go out as it is.
template <class Rec>
bool Sendable(const RecordTable<Rec>& table, Rec rec, const char* member) {
    for (const ParamColumn<Rec>& c : table.columns)
        if (qstrcmp(c.member, member) == 0 && c.load != LoadRule::NotRead) return c.limit.holds(c.ref(rec));
    ADD_FAILURE() << "no member " << member;
    return false;
}

template <class Rec>
std::function<bool()> With(const RecordTable<Rec>& table, const char* member, std::function<void(Rec&)> set) {
    return [&table, member, set] {
        Rec r{};
        set(r);
        return Sendable(table, r, member);
    };
}

}  // namespace

// The checks refuse only what the program cannot send as it is and what breaks the set: each
// wire field takes the values at its ends and refuses one step past them (rounded as the command
// set rounds, halves to even); whole members always go; members that never travel are never
// refused; names that cannot be framed, lists of the wrong length and references outside the
// record counts are.
TEST(ParamChecks, TheChecksFollowEachMembersWireField) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Y = LayerRecord;
    using F = FilmRecord;
    using S = SystemBlock;
    const auto& L = LayerColumns();
    const auto& Fi = FilmColumns();
    const auto& Sy = SystemColumns();
    const QString zeros(16, QChar(0));
    const struct {
        const char* what;
        std::function<bool()> sendable;
        bool expect;
    } cases[] = {
        // r16 of tenths: -32768 to 32767 after rounding.
        {"rate 3276.7", With<Y>(L, "Rate", [](Y& r) { r.Rate = 3276.7; }), true},
        {"rate 3276.74", With<Y>(L, "Rate", [](Y& r) { r.Rate = 3276.74; }), true},
        {"rate 3276.8", With<Y>(L, "Rate", [](Y& r) { r.Rate = 3276.8; }), false},
        {"rate -3276.8", With<Y>(L, "Rate", [](Y& r) { r.Rate = -3276.8; }), true},
        {"rate -3276.9", With<Y>(L, "Rate", [](Y& r) { r.Rate = -3276.9; }), false},
        {"rate NaN", With<Y>(L, "Rate", [nan](Y& r) { r.Rate = nan; }), false},
        {"max power 100", With<Y>(L, "Max_Power1", [](Y& r) { r.Max_Power1 = 100; }), true},
        {"ramp enable 32767", With<Y>(L, "Ramp1_Enabled", [](Y& r) { r.Ramp1_Enabled = 32767; }), true},
        {"ramp enable 32768", With<Y>(L, "Ramp1_Enabled", [](Y& r) { r.Ramp1_Enabled = 32768; }), false},
        // r32 of thousandths, and of tenths for the full-scale thickness.
        {"thickness 2147483.647", With<Y>(L, "Final_Thick", [](Y& r) { r.Final_Thick = 2147483.647; }), true},
        {"thickness 2147483.648", With<Y>(L, "Final_Thick", [](Y& r) { r.Final_Thick = 2147483.648; }), false},
        {"thickness -2147483.648", With<Y>(L, "Thick_Limit", [](Y& r) { r.Thick_Limit = -2147483.648; }), true},
        {"thickness -2147483.649", With<Y>(L, "Thick_Limit", [](Y& r) { r.Thick_Limit = -2147483.649; }), false},
        {"full-scale thickness 214748364.7", With<Y>(L, "FS_Thick", [](Y& r) { r.FS_Thick = 214748364.7; }), true},
        {"full-scale thickness 214748364.8", With<Y>(L, "FS_Thick", [](Y& r) { r.FS_Thick = 214748364.8; }), false},
        {"full-scale rate 0", With<Y>(L, "FS_Rate", [](Y& r) { r.FS_Rate = 0; }), true},
        {"ramp time 2147483647", With<Y>(L, "Ramp2_Time", [](Y& r) { r.Ramp2_Time = 2147483647; }), true},
        {"ramp time 2147483648", With<Y>(L, "Ramp2_Time", [](Y& r) { r.Ramp2_Time = 2147483648.0; }), false},
        // t32: the decimal text read back, then rounded into 32 bits.
        {"time set point 7200", With<Y>(L, "Time_Setpoint", [](Y& r) { r.Time_Setpoint = 7200; }), true},
        {"time set point 2147483647.4", With<Y>(L, "Time_Setpoint", [](Y& r) { r.Time_Setpoint = 2147483647.4; }), true},
        {"time set point 2147483647.5", With<Y>(L, "Time_Setpoint", [](Y& r) { r.Time_Setpoint = 2147483647.5; }), false},
        {"minimum power 214748364.7", With<Y>(L, "Min_Power1", [](Y& r) { r.Min_Power1 = 214748364.7; }), true},
        {"minimum power 214748364.8", With<Y>(L, "Min_Power1", [](Y& r) { r.Min_Power1 = 214748364.8; }), false},
        {"deviation 214748364.7", With<Y>(L, "Rate_Dev_Alarm", [](Y& r) { r.Rate_Dev_Alarm = 214748364.7; }), true},
        {"deviation 214748364.8", With<Y>(L, "Rate_Dev_Alarm", [](Y& r) { r.Rate_Dev_Alarm = 214748364.8; }), false},
        // Whole members go as their digits; ramp 4 and the film's hidden steps never go.
        {"output -32768", With<Y>(L, "Output_Number", [](Y& r) { r.Output_Number = -32768; }), true},
        {"start mode 2", With<Y>(L, "Start_Mode", [](Y& r) { r.Start_Mode = 2; }), true},
        {"ramp 4 rate 1e9", With<Y>(L, "Ramp4_Rate", [](Y& r) { r.Ramp4_Rate = 1e9; }), true},
        {"film step 3 power NaN", With<F>(Fi, "Ramp3_Power", [nan](F& r) { r.Ramp3_Power = nan; }), true},
        {"crystal failure -1", With<F>(Fi, "Crystal_Fail", [](F& r) { r.Crystal_Fail = -1; }), true},
        {"film tooling 400", With<F>(Fi, "Tooling", [](F& r) { r.Tooling = 400; }), true},
        {"sensor failure action 9", With<F>(Fi, "Sens2_Fail", [](F& r) { r.Sens2_Fail = 9; }), true},
        {"I term 3276.7", With<F>(Fi, "Iterm", [](F& r) { r.Iterm = 3276.7; }), true},
        {"I term 3276.8", With<F>(Fi, "Iterm", [](F& r) { r.Iterm = 3276.8; }), false},
        // Decimal text: any finite number, the scale's product included.
        {"P term 1e300", With<F>(Fi, "Pterm", [](F& r) { r.Pterm = 1e300; }), true},
        {"P term infinite", With<F>(Fi, "Pterm", [inf](F& r) { r.Pterm = inf; }), false},
        {"film time -5", With<F>(Fi, "Soak1_Time", [](F& r) { r.Soak1_Time = -5; }), true},
        {"relay width 1e305", With<RelayRecord>(RelayColumns(), "Width", [](RelayRecord& r) { r.Width = 1e305; }), true},
        {"relay width 1e306 (ms past any double)",
         With<RelayRecord>(RelayColumns(), "Width", [](RelayRecord& r) { r.Width = 1e306; }), false},
        {"voltage scale NaN", With<SourceRecord>(SourceColumns(), "Voltage_Scale", [nan](SourceRecord& r) { r.Voltage_Scale = nan; }),
         false},
        {"shutter delay 10", With<SensorRecord>(SensorColumns(), "Shutter_Delay", [](SensorRecord& r) { r.Shutter_Delay = 10; }),
         true},
        // The system block: its set's fields; what never travels is never refused.
        {"period 327.67", With<S>(Sy, "Period", [](S& r) { r.Period = 327.67; }), true},
        {"period 327.68", With<S>(Sy, "Period", [](S& r) { r.Period = 327.68; }), false},
        {"frequency 3276.7", With<S>(Sy, "MaxFreq", [](S& r) { r.MaxFreq = 3276.7; }), true},
        {"frequency -3276.9", With<S>(Sy, "MinFreq", [](S& r) { r.MinFreq = -3276.9; }), false},
        {"password -1", With<S>(Sy, "Password", [](S& r) { r.Password = -1; }), true},
        {"filter constant NaN", With<S>(Sy, "Alpha", [nan](S& r) { r.Alpha = nan; }), true},
        {"power scale 1e9", With<S>(Sy, "PowerScale2", [](S& r) { r.PowerScale2 = 1e9; }), true},
        {"density 21474836.47", With<MaterialRecord>(MaterialColumns(), "Density", [](MaterialRecord& r) { r.Density = 21474836.47; }),
         true},
        {"density 21474836.48", With<MaterialRecord>(MaterialColumns(), "Density", [](MaterialRecord& r) { r.Density = 21474836.48; }),
         false},
        {"logic code 40", With<LogicRecord>(LogicColumns(), "Then", [](LogicRecord& r) { r.Then = 40; }), true},
        {"logic code -2147483648",
         With<LogicRecord>(LogicColumns(), "IF3", [](LogicRecord& r) { r.IfTerms[3] = std::numeric_limits<int32_t>::min(); }), true},
        // Names: 16 Latin-1 characters without "!" or a control character; the I/O's unset name.
        {"name with e acute", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("Caf\u00e9"); }), true},
        {"name with !", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("Go!"); }), false},
        {"name with a tab", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("A\tB"); }), false},
        {"name with DEL", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("A") + QChar(0x7F); }), false},
        {"name with a C1 control", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("A") + QChar(0x85); }), false},
        {"name with omega", With<F>(Fi, "Name", [](F& r) { r.Name = QStringLiteral("A") + QChar(0x03A9); }), false},
        {"film name of zeros", With<F>(Fi, "Name", [zeros](F& r) { r.Name = zeros; }), false},
        {"input name of zeros (unset)", With<InputRecord>(InputColumns(), "Name", [zeros](InputRecord& r) { r.Name = zeros; }), true},
        {"relay name of zeros (unset)", With<RelayRecord>(RelayColumns(), "Name", [zeros](RelayRecord& r) { r.Name = zeros; }), true},
        {"relay name padded with zeros",
         With<RelayRecord>(RelayColumns(), "Name", [](RelayRecord& r) { r.Name = QStringLiteral("Ab") + QString(14, QChar(0)); }),
         true},
        {"input name with one zero",
         With<InputRecord>(InputColumns(), "Name", [](InputRecord& r) { r.Name = QStringLiteral("Do") + QChar(0) + QStringLiteral("r"); }),
         false},
        // Lists: empty, or sixteen whole numbers.
        {"empty list", With<SensorRecord>(SensorColumns(), "UseInputs", [](SensorRecord& r) { r.UseInputs.clear(); }), true},
        {"list of 16", With<SensorRecord>(SensorColumns(), "UseInputs", [](SensorRecord& r) { r.UseInputs = kZeroIOList; }), true},
        {"list of 15",
         With<SensorRecord>(SensorColumns(), "UseRelays", [](SensorRecord& r) { r.UseRelays = kZeroIOList.mid(2); }), false},
        {"list with a letter",
         With<SensorRecord>(SensorColumns(), "UseRelays", [](SensorRecord& r) { r.UseRelays = QStringLiteral("x") + kZeroIOList.mid(1); }),
         false},
        // References and counts: the set's structure.
        {"film 50", With<Y>(L, "Film_Number", [](Y& r) { r.Film_Number = 50; }), true},
        {"film 51", With<Y>(L, "Film_Number", [](Y& r) { r.Film_Number = 51; }), false},
        {"film 0", With<Y>(L, "Film_Number", [](Y& r) { r.Film_Number = 0; }), false},
        {"material 100", With<F>(Fi, "Material_Index", [](F& r) { r.Material_Index = 100; }), true},
        {"material 101", With<F>(Fi, "Material_Index", [](F& r) { r.Material_Index = 101; }), false},
        {"next layer -1", With<Y>(L, "Next_Layer", [](Y& r) { r.Next_Layer = -1; }), true},
        {"next layer 1000", With<Y>(L, "Next_Layer", [](Y& r) { r.Next_Layer = 1000; }), false},
        {"co-deposition layer -2", With<Y>(L, "CoDep_Layer", [](Y& r) { r.CoDep_Layer = -2; }), false},
        {"first layer -1",
         With<ProcessRecord>(ProcessColumns(), "First_Layer", [](ProcessRecord& r) { r.First_Layer = -1; }), true},
        {"first layer 0",
         With<ProcessRecord>(ProcessColumns(), "First_Layer", [](ProcessRecord& r) { r.First_Layer = 0; }), false},
        {"layer count 1000",
         With<ProcessRecord>(ProcessColumns(), "Number_Layers", [](ProcessRecord& r) { r.Number_Layers = 1000; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.sendable(), c.expect) << c.what;

    // The message says which value cannot be sent and why, never that the instrument refuses it.
    ParamFindings out;
    LayerRecord l{};
    l.Film_Number = 1;
    l.Rate = 5000;
    l.Min_Power1 = 1e12;
    CheckRecord(out, l, 9);
    FilmRecord f{};
    f.Material_Index = 1;
    f.Name = QStringLiteral("X") + QChar(0x03A9);
    CheckRecord(out, f, 2);
    EXPECT_EQ(FindingsList(out).toStdString(),
              "Layers, Layer 9: Rate = 5000 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)\r\n"
              "Layers, Layer 9: Min_Power1 = 1000000000000 (does not fit its field: tenths in 32 bits, "
              "-214748364.8 to 214748364.7)\r\n"
              "Films, Film 2: Name = \"X\xce\xa9\" (cannot be sent: it holds a character without a Latin-1 byte)");
}
