// The blank template the build makes, the stored queries bound to the data controls and the
// top-up of a file to its fixed row counts.
#include "params/DbTestKit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace dbtest;

namespace {

// The columns files made before them lack: the layers' alarm limits, the channels' drive type.
// They have no default, so that a row an upgrade pours from an older file holds no value there.
const std::map<QString, QStringList>& newerColumns() {
    // checkTemplate uses these lists twice: they are added to the expected columns, and they must
    // equal the columns whose default is NULL. That second comparison is unsorted, so the names
    // have to stand here in the order the table declares them.
    static const std::map<QString, QStringList> cols = {
        {"Layers", {"Min_Power1", "Power_Alarm_Time", "Rate_Dev_Attn", "Rate_Dev_Alert", "Rate_Dev_Alarm"}},
        {"Sensors", {"Drive_Type"}},
        {"Sources", {"Drive_Type"}},
    };
    return cols;
}

// The columns each table must hold, as the parameter file's layout names them.
const std::map<QString, QStringList>& expectedColumns() {
    // Filled once, on the first call. A table missing from this map is not looked at by
    // checkTemplate, since its loop runs over these keys.
    static const std::map<QString, QStringList> cols = [] {
        std::map<QString, QStringList> m;
        m["Processes"] = {"Process_Number", "Process_Name", "First_Layer", "Number_Layers", "Number_Act_Layers"};
        QStringList layers = {"Layer_Number", "Rate", "Time_Setpoint", "Final_Thick", "Thick_Limit", "Film_Number",
                              "Start_Mode", "Next_Layer", "CoDep_Layer", "Sensor1", "Sensor2", "Sensor3", "Sensor4",
                              "Output_Number", "Max_Power1", "Slew_Rate1", "FS_Rate", "FS_Thick"};
        // Gives 16 names, from Ramp1_Enabled, Ramp1_Start, Ramp1_Rate and Ramp1_Time up to
        // Ramp4_Time.
        for (const char* r : {"Ramp1", "Ramp2", "Ramp3", "Ramp4"})
            for (const char* s : {"_Enabled", "_Start", "_Rate", "_Time"}) layers << QString(r) + s;
        m["Layers"] = layers + newerColumns().at("Layers");
        QStringList films = {"Film_Number", "Film_Name", "Pterm", "Iterm", "Dterm", "Material_Index", "Feed_Power",
                             "Feed_Ramp", "Feed_Time", "Feed2_Power", "Feed2_Ramp", "Feed2_Time", "Feed3_Power",
                             "Feed3_Ramp", "Feed3_Time", "Idle_Power", "Idle_Ramp_Time", "Pocket", "Tooling",
                             "Crystal_Fail", "Quality_Dev", "Quality_Cts", "Stability_Single", "Stability_Total",
                             "Shutter_Delay", "Capture", "Control_Error", "Control_Error_Percent", "Sampling",
                             "Sample_Accuracy", "Sample_Time", "Control_Delay", "Sample_Hold"};
        // Seven names for each i, 28 in all. For i = 2 they are Ramp2_Power, Ramp2_Time,
        // Soak2_Time, Sens2_Fail, Sens2_Pos, Sens2_Back and Sens2_BkPos.
        for (int i = 1; i <= 4; ++i) {
            films << QString("Ramp%1_Power").arg(i) << QString("Ramp%1_Time").arg(i) << QString("Soak%1_Time").arg(i);
            for (const char* s : {"_Fail", "_Pos", "_Back", "_BkPos"}) films << QString("Sens%1").arg(i) + s;
        }
        m["Films"] = films;
        m["Materials"] = {"MatNum", "Material", "Density", "ZFactor"};
        m["System"] = {"Period", "Simulate Mode", "System Tooling", "Min Freq", "Max Freq", "Dev Graph", "Alpha",
                       "Baud", "Pass Enable", "Password", "Alarm Sound", "Alert Sound", "Attn Sound", "Xtool1",
                       "Xtool2", "Xtool3", "Xtool4", "Power Scale 1", "Power Scale 2", "Power Scale 3",
                       "Power Scale 4", "Rate_FilterAlpha_TC"};
        QStringList logic = {"Number", "Name", "THEN", "Defined"};
        for (int i = 1; i <= 16; ++i) logic << QString("IF%1").arg(i);
        m["Logic"] = logic;
        // Sensors and Sources share these ten columns. They differ only in the one added below,
        // Tooling against Voltage_Scale, so a change here alters what both tables must hold.
        const QStringList channel = {"Number", "Shutter", "Shutter_Delay", "Num_Positions", "Current_Position",
                                     "Control_Type", "Feedback_Type", "Indexer_Delay", "UseInputs", "UseRelays"};
        m["Sensors"] = channel + QStringList{"Tooling"} + newerColumns().at("Sensors");
        m["Sources"] = channel + QStringList{"Voltage_Scale"} + newerColumns().at("Sources");
        m["InputsV9"] = {"Number", "Name", "Level", "Pin", "UsedBy", "NameMode"};
        m["RelaysV9"] = {"Number", "Name", "Type", "Pulses", "Width", "Pin", "UsedBy", "NameMode"};
        m["Inputs"] = {"InputNum", "Input Type"};
        m["Outputs"] = {"OutputNum"};
        return m;
    }();
    return cols;
}

void checkTemplate(const QString& path) {
    RawDb raw(path);
    for (const auto& [table, cols] : expectedColumns()) {
        QStringList have;
        for (const QVariant& v : raw.column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            have << v.toString();
        QStringList want = cols;
        // Both sides are sorted, so the column order is free here, but a column that is missing,
        // extra or misspelt makes the lists differ.
        want.sort();
        have.sort();
        EXPECT_EQ(have, want) << table.toStdString();
        // SQLite reports a NULL dflt_value only when a column has no DEFAULT clause at all. One
        // declared DEFAULT NULL reports the text 'NULL', so the newer columns pass this check and
        // are picked out by the next one.
        EXPECT_EQ(raw.count(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE dflt_value IS NULL")
                               .arg(table)),
                  0)
            << table.toStdString() << " has a column without a default";
        QStringList noDefault;
        for (const QVariant& v :
             raw.column(QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE dflt_value = 'NULL'").arg(table)))
            noDefault << v.toString();
        const auto newer = newerColumns().find(table);
        // A table without newer columns must give an empty list. For the others the match is
        // exact, so a newer column given a real default fails just as an older one left at NULL
        // does.
        EXPECT_EQ(noDefault, newer == newerColumns().end() ? QStringList() : newer->second) << table.toStdString();
        EXPECT_EQ(raw.count(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)), 0) << table.toStdString();
    }
    QStringList names;
    // Sorting by rowid makes the order in which the queries were stored part of the check, not
    // only their names.
    for (const QVariant& v : raw.column("SELECT Name FROM KdxQueries ORDER BY rowid")) names << v.toString();
    EXPECT_EQ(names, (QStringList{"Process Query", "Layer Query", "Film Query", "Material Query", "System Query",
                                  "Input Query", "Output Query", "Logic Query", "Sensor Query", "Source Query",
                                  "InputV9 Query", "RelayV9 Query"}));
    // The text is compared to the letter, including the missing space after the semicolon. The
    // partial-file test below relies on that spacing to tell a kept query from a newly made one.
    EXPECT_EQ(raw.value("SELECT SQL FROM KdxQueries WHERE Name = 'Layer Query'").toString(),
              QStringLiteral("PARAMETERS intLayrNum Integer;SELECT * FROM Layers WHERE Layer_Number=intLayrNum"));
    EXPECT_EQ(raw.value("SELECT SQL FROM KdxQueries WHERE Name = 'System Query'").toString(),
              QStringLiteral("SELECT * FROM System"));
    EXPECT_EQ(GetDBProperty(path, "Version"), QStringLiteral("6.43"));
}

}  // namespace

TEST(DbTemplate, TheBuildPutsTheBlankTemplateBesideTheExecutable) {
    const QString built = QStringLiteral(KDX_PROGRAM_DIR "/643_Blank.mdb");
    ASSERT_TRUE(QFileInfo::exists(built)) << built.toStdString();
    EXPECT_EQ(BlankTemplateName(), QStringLiteral("643_Blank.mdb"));
    EXPECT_EQ(ProgramVersionText(), QStringLiteral("6.43"));
    // Kept read-only between upgrades.
    EXPECT_FALSE(QFileInfo(built).permissions() & QFileDevice::WriteOwner);
    checkTemplate(built);
}

TEST(DbTemplate, InitDBPointersCreatesMissingQueriesOnceAndBindsEveryDataControl) {
    Env env;
    const QString p = env.path("noqueries.mdb");
    ASSERT_TRUE(QFile::copy(env.templatePath, p));
    {
        // The template has no rows, so the tables are filled first; otherwise the bound record
        // sets would be empty and the counts of 1 below would fail. The database is closed before
        // the raw connection changes the file.
        auto db = DbOpenDatabase(p);
        FillDBTables(*db);
        db->close();
        RawDb raw(p);
        raw.exec("DELETE FROM KdxQueries");
        raw.exec("UPDATE Processes SET Process_Name = 'first' WHERE Process_Number = 1");
    }
    InitDBPointers(p);
    EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join("|").toStdString();
    EXPECT_EQ(RawDb(p).count("SELECT count(*) FROM KdxQueries"), 12);
    // Every control must stand on exactly one record. Layer Query gets there by its parameter,
    // which picks 1 of 999 layers; System Query takes no parameter and relies on its table having
    // a single row.
    for (int k = 0; k < 12; ++k) {
        // An ASSERT, because the next line dereferences the record set.
        ASSERT_TRUE(DataControlFor(k).Recordset) << k;
        EXPECT_EQ(DataControlFor(k).Recordset->recordCount(), 1) << k;
        ASSERT_TRUE(QueryRef(k)) << k;
    }
    EXPECT_EQ(datProcess.Recordset->field("Process_Name").toString(), QStringLiteral("first"));
    EXPECT_EQ(datRelaysV9.Recordset->field("Name").toString(), QStringLiteral("Relay 1"));
    EXPECT_EQ(QueryRef(qryLayer)->parameter("intLayrNum"), 1);

    // Opening again reuses them; the data controls are run again with the new queries.
    CloseParameterDatabase();
    // The count must stay at 12 after this second run: queries already stored are found by name
    // and not added again.
    InitDBPointers(p);
    EXPECT_EQ(RawDb(p).count("SELECT count(*) FROM KdxQueries"), 12);
    EXPECT_TRUE(env.dialogs.boxes.isEmpty());
}

TEST(DbTemplate, AQueryPresentIsReusedAndOneNamedInAnotherCaseCountsAsMissing) {
    Env env;
    const QString p = env.path("partial.mdb");
    ASSERT_TRUE(QFile::copy(env.templatePath, p));
    {
        RawDb raw(p);
        // Leaves one query of the twelve, so the run has to add the other eleven around it.
        raw.exec("DELETE FROM KdxQueries WHERE Name <> 'Process Query'");
        // An equivalent text of its own: kept, not replaced.
        raw.exec("UPDATE KdxQueries SET SQL = 'PARAMETERS intProcNum Integer; SELECT * FROM Processes WHERE "
                 "Process_Number = intProcNum' WHERE Name = 'Process Query'");
    }
    InitDBPointers(p);
    {
        RawDb raw(p);
        EXPECT_EQ(raw.count("SELECT count(*) FROM KdxQueries"), 12);
        // The space after the semicolon exists only in the text written above, so finding it shows
        // that the stored row was left alone.
        EXPECT_TRUE(raw.value("SELECT SQL FROM KdxQueries WHERE Name = 'Process Query'").toString().contains("; SELECT"));
    }
    EXPECT_TRUE(datLayer.Recordset);
    EXPECT_TRUE(env.dialogs.boxes.isEmpty());

    CloseParameterDatabase();
    {
        RawDb raw(p);
        // The lookup by exact name misses this row, yet creating "Process Query" collides with it,
        // because stored names are unique regardless of case. The result is the dbeObjectExists
        // error rather than a second query.
        raw.exec("UPDATE KdxQueries SET Name = 'process query' WHERE Name = 'Process Query'");
    }
    InitDBPointers(p);
    // No box had been shown up to here, so this one comes from the second run alone. It must carry
    // both the routine's name and the error number.
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    EXPECT_TRUE(env.dialogs.boxes[0].text.contains("modDatabase_InitDBPointers"));
    EXPECT_TRUE(env.dialogs.boxes[0].text.contains(QString::number(dbeObjectExists)));
    // After the failure the first control and its query stay unset, so nothing is left bound from
    // the earlier successful run.
    EXPECT_FALSE(datProcess.Recordset);
    EXPECT_FALSE(QueryRef(qryProcess));
    // The error path must leave the handler's stack as empty as a normal return does.
    EXPECT_EQ(ErrHandler().StackPointer(), 0);
}

TEST(DbTemplate, FillDBTablesTopsEveryTableUpToItsCount) {
    Env env;
    const QString p = env.path("fill.mdb");
    ASSERT_TRUE(QFile::copy(env.templatePath, p));
    {
        RawDb raw(p);
        // Three films already exist, so the fill has 47 to add to reach 50, while Logic starts
        // with 40 rows, more than its share. The two cover a table that is partly filled and one
        // that is overfull.
        raw.exec("INSERT INTO Films (Film_Number, Film_Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        for (int i = 1; i <= 40; ++i) raw.exec(QString("INSERT INTO Logic (Number) VALUES (%1)").arg(i));
    }
    auto db = DbOpenDatabase(p);
    FillDBTables(*db);
    db->close();
    RawDb raw(p);
    const std::map<QString, int> counts = {{"Processes", 99}, {"Layers", 999}, {"Films", 50}, {"Materials", 100},
                                           {"System", 1},     {"Outputs", 16}, {"Inputs", 16}, {"Logic", 40},
                                           {"Sensors", 4},    {"Sources", 4},  {"InputsV9", 16}, {"RelaysV9", 16}};
    for (const auto& [table, n] : counts)
        EXPECT_EQ(raw.count(QString("SELECT count(*) FROM \"%1\"").arg(table)), n) << table.toStdString();
    // New rows carry on the numbering after those present: 1 to 3 are the rows inserted above, 4
    // and 5 come from the fill.
    EXPECT_EQ(raw.column("SELECT Film_Number FROM Films ORDER BY rowid LIMIT 5"), (QVariantList{1, 2, 3, 4, 5}));
    // An added film has no name in the file, unlike materials, inputs and relays, which get a
    // numbered one. A NULL and an empty text both pass, as QString compares them equal.
    EXPECT_EQ(raw.value("SELECT Film_Name FROM Films WHERE Film_Number = 4").toString(), QString());
    EXPECT_EQ(raw.value("SELECT First_Layer FROM Processes WHERE Process_Number = 99").toInt(), -1);
    EXPECT_EQ(raw.value("SELECT Material FROM Materials WHERE MatNum = 100").toString(), QStringLiteral("Material 100"));
    EXPECT_EQ(raw.value("SELECT Name FROM InputsV9 WHERE Number = 16").toString(), QStringLiteral("Input 16"));
    EXPECT_EQ(raw.value("SELECT Name FROM RelaysV9 WHERE Number = 3").toString(), QStringLiteral("Relay 3"));
    // Rows 33 to 40 are the 8 counted here: the fill only adds rows and never trims a table that
    // holds more.
    EXPECT_EQ(raw.count("SELECT count(*) FROM Logic WHERE Number > 32"), 8);
}
