// The version check and upgrade of older parameter files: the decision table over files of
// versions 1.00, 1.05, 5.20, 6.20, the program's own and a newer one; backups, the tables poured,
// compaction and top-up, the Input Type repair, and failures that put the file back.
#include "params/DbTestKit.h"

#include "common/FileModes.h"
#include "common/NoModeOverride.h"

#include "params/QueryText.h"
#include "platform/AppInfo.h"
#include "platform/UserSettings.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>

using namespace dbtest;

namespace {

// The layout of files written by older program versions, as far as these tests need it.
const char* const kOldBase[] = {
    "CREATE TABLE Processes (Process_Number LONG, Process_Name TEXT(50), First_Layer SHORT, Number_Layers SHORT, "
    "Number_Act_Layers SHORT)",
    "CREATE TABLE Layers (Layer_Number LONG, Rate DOUBLE, Time_Setpoint DOUBLE, Final_Thick DOUBLE, Thick_Limit "
    "DOUBLE, Film_Number SHORT, Start_Mode SHORT, Next_Layer SHORT, CoDep_Layer SHORT, Sensor1 SHORT, Output_Number "
    "SHORT, Max_Power1 DOUBLE, Slew_Rate1 DOUBLE, Ramp1_Enabled YESNO, Ramp1_Start DOUBLE, Ramp1_Rate DOUBLE, "
    "Ramp1_Time DOUBLE)",
    "CREATE TABLE Films (Film_Number LONG, Film_Name TEXT(50), Pterm DOUBLE, Iterm DOUBLE, Dterm DOUBLE, "
    "Material_Index SHORT, Tooling SHORT)",
    "CREATE TABLE Materials (MatNum LONG, Material TEXT(50), Density DOUBLE, ZFactor DOUBLE)",
    "CREATE TABLE System (Period DOUBLE, \"Min Freq\" DOUBLE, \"Max Freq\" DOUBLE, Alpha DOUBLE)",
    "CREATE TABLE Inputs (InputNum LONG, \"Input Type\" LONG)",
    "CREATE TABLE Outputs (OutputNum LONG)",
    "INSERT INTO Processes VALUES (1, 'Old one', 1, 1, 2), (2, 'Old two', -1, 0, 0), (3, 'Old three', -1, 0, 0)",
    "INSERT INTO Layers VALUES (1, 12.5, 0, 1.5, 0, 2, 0, -1, 2, 1, 1, 40, 10, -1, 0.5, 3, 60), "
    "(2, 7.25, 30, 2.5, 0, 2, 1, -1, -1, 1, 2, 35, 5, 0, 0, 0, 0), "
    "(3, 1, 0, 0, 0, 1, 1, -1, -1, 1, 1, 25, 25, 0, 0, 0, 0)",
    "INSERT INTO Films VALUES (1, 'Gold', 10, 2, 0.5, 1, 95), (2, 'Chrome', 12, 3, 0, 2, 100)",
    "INSERT INTO Materials VALUES (1, 'Au', 19.3, 0.381), (2, 'Cr', 7.2, 0.305), (3, 'Al', 2.7, 1.08)",
    "INSERT INTO System VALUES (0.5, 5000000, 6000000, 0.8)",
    "INSERT INTO Inputs VALUES (1, 5), (2, 5), (3, 7), (4, 5)",
    "INSERT INTO Outputs VALUES (1), (2)",
};
// Tables that files from version 6 on hold.
const char* const kOldV6[] = {
    "CREATE TABLE InputsV9 (Number LONG, Name TEXT(50), Level LONG, Pin LONG, UsedBy LONG, NameMode LONG)",
    "CREATE TABLE RelaysV9 (Number LONG, Name TEXT(50), Type LONG, Pulses LONG, Width DOUBLE, Pin LONG, UsedBy "
    "LONG, NameMode LONG)",
    "CREATE TABLE Sensors (Number LONG, Tooling LONG, UseInputs TEXT(255), UseRelays TEXT(255))",
    "CREATE TABLE Sources (Number LONG, Voltage_Scale DOUBLE)",
    "CREATE TABLE Logic (Number LONG, Name TEXT(50), IF1 LONG, \"THEN\" LONG, Defined SHORT)",
    "INSERT INTO InputsV9 VALUES (1, 'Door', 1, 3, 1, 1), (2, 'Water', 0, 4, 0, 0)",
    "INSERT INTO RelaysV9 VALUES (1, 'Vent', 1, 0, 0.5, 2, 1, 1)",
    "INSERT INTO Sensors VALUES (1, 88, '1:2', '3:4'), (2, 90, '', '')",
    "INSERT INTO Sources VALUES (1, 7.5)",
    "INSERT INTO Logic VALUES (1, 'Interlock', 12, 40, 1), (2, 'Spare', 0, 0, 0)",
};

// An older parameter file; version empty: no "Version" property at all.
void makeOldFile(const QString& path, const QString& version, bool v6Tables, const QString& extraSql = QString()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        RawDb raw(path);
        for (const char* s : kOldBase) raw.exec(s);
        if (v6Tables)
            for (const char* s : kOldV6) raw.exec(s);
        if (!extraSql.isEmpty()) raw.exec(extraSql);
    }
    if (!version.isEmpty()) {
        auto db = DbOpenDatabase(path);
        db->setProperty("Version", version);
        db->close();
    }
}

qlonglong rows(const QString& path, const QString& table) {
    return RawDb(path).count(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
}

class CriticalExitWatch {
public:
    CriticalExitWatch() {
        old_ = SetCriticalExitHook([this](const QString& t) {
            called = true;
            text = t;
            throw std::runtime_error("critical exit");
        });
    }
    ~CriticalExitWatch() { SetCriticalExitHook(std::move(old_)); }
    bool called = false;
    QString text;

private:
    CriticalExitHook old_;
};

QStringList entries(const QString& folder) {
    QStringList e = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    e.removeAll(QStringLiteral("ERRORS.TXT"));
    return e;
}

}  // namespace

TEST(DbUpgrade, DecisionTableOverFileVersions) {
    struct Case {
        const char* version;    // "" = no property
        bool v6Tables;
        bool upgraded;          // the file is poured into the template
        const char* backup;     // file name of the backup, "" = none
        bool toppedUp;          // compacted and topped up (1.00 only)
        bool v6Poured;
        const char* message;    // a refusal, "" = none
    };
    const Case cases[] = {
        {"", false, true, "coat_100.mdb", true, false, ""},
        {"0", false, true, "coat_0.mdb", true, false, ""},
        {"1.05", false, true, "coat_105.mdb", false, false, ""},
        {"5.20", false, true, "coat_520.mdb", false, false, ""},
        // An upgrade from 5.20 pours the seven base tables only: rows in the others would be lost.
        {"5.20", true, false, "", false, false,
         "Database %1 cannot be upgraded from version %2: its table InputsV9 holds rows that the upgrade would "
         "lose.\r\nThe file was left as it is."},
        // Nor does a file without a version (poured as 1.00) lose them.
        {"", true, false, "", false, false,
         "Database %1 cannot be upgraded from version 1.00: its table InputsV9 holds rows that the upgrade would "
         "lose.\r\nThe file was left as it is."},
        {"6.20", true, true, "coat_620.mdb", false, true, ""},
        {"6.43", true, false, "", false, false, ""},
        {"7.00", true, false, "", false, false,
         "Database %1 is version %2\r\nYour KDX-740 program is only version 6.43\r\nContact Quenvar for "
         "upgrade information."},
        // Texts that are no version number: a damaged file, refused as it is.
        {"banana", true, false, "", false, false,
         "Database %1 cannot be opened: its version \"%2\" is not a version number.\r\nThe file was left as it is."},
        {"nan", true, false, "", false, false,
         "Database %1 cannot be opened: its version \"%2\" is not a version number.\r\nThe file was left as it is."},
        {"-7", true, false, "", false, false,
         "Database %1 cannot be opened: its version \"%2\" is not a version number.\r\nThe file was left as it is."},
        {"6.43 x", true, false, "", false, false,
         "Database %1 cannot be opened: its version \"%2\" is not a version number.\r\nThe file was left as it is."},
        // Far beyond any single-precision number: newer all the same.
        {"1e300", true, false, "", false, false,
         "Database %1 is version %2\r\nYour KDX-740 program is only version 6.43\r\nContact Quenvar for "
         "upgrade information."},
    };
    for (const Case& c : cases) {
        Env env;
        CriticalExitWatch exitWatch;
        const QString file = env.path("coat.mdb");
        makeOldFile(file, QString::fromLatin1(c.version), c.v6Tables);
        const QByteArray before = fileBytes(file);
        const QStringList beforeEntries = entries(env.folder);

        const QString result = UpgradeDB(file);
        EXPECT_FALSE(exitWatch.called) << c.version;
        EXPECT_EQ(ErrHandler().StackPointer(), 0);
        if (*c.message) {
            EXPECT_EQ(result, QString()) << c.version;
            ASSERT_EQ(env.dialogs.boxes.size(), 1) << c.version;
            EXPECT_EQ(env.dialogs.boxes[0].text, QString::fromLatin1(c.message).arg(file, QString::fromLatin1(c.version)));
            EXPECT_EQ(env.dialogs.boxes[0].icon, vbCritical);
        } else {
            EXPECT_EQ(result, file) << c.version;
            EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << c.version << env.dialogs.boxTexts().join("|").toStdString();
        }
        if (!c.upgraded) {
            EXPECT_EQ(fileBytes(file), before) << c.version;
            EXPECT_EQ(entries(env.folder), beforeEntries) << c.version;
            continue;
        }
        // The backup holds the file as it was; nothing else is left beside it or in the current folder.
        EXPECT_EQ(fileBytes(env.path(c.backup)), before) << c.version;
        QStringList want = beforeEntries;
        want << QString::fromLatin1(c.backup);
        want.sort();
        EXPECT_EQ(entries(env.folder), want) << c.version;
        EXPECT_EQ(GetDBProperty(file, "Version"), QStringLiteral("6.43")) << c.version;
        RawDb raw(file);
        EXPECT_EQ(raw.value("SELECT Rate FROM Layers WHERE Layer_Number = 1").toDouble(), 12.5) << c.version;
        EXPECT_EQ(raw.value("SELECT FS_Rate FROM Layers WHERE Layer_Number = 1").toDouble(), 10.0) << c.version;
        EXPECT_EQ(raw.value("SELECT Process_Name FROM Processes WHERE Process_Number = 2").toString(),
                  QStringLiteral("Old two"));
        EXPECT_EQ(raw.value("SELECT \"Input Type\" FROM Inputs WHERE InputNum = 3").toInt(), 7) << c.version;
        EXPECT_EQ(raw.value("SELECT Density FROM Materials WHERE MatNum = 1").toDouble(), 19.3) << c.version;
        EXPECT_EQ(raw.count("SELECT count(*) FROM KdxQueries"), 12) << c.version;
        EXPECT_EQ(rows(file, "Processes"), c.toppedUp ? 99 : 3) << c.version;
        EXPECT_EQ(rows(file, "Layers"), c.toppedUp ? 999 : 3) << c.version;
        EXPECT_EQ(rows(file, "Inputs"), c.toppedUp ? 16 : 4) << c.version;
        EXPECT_EQ(rows(file, "Logic"), c.v6Poured ? 2 : (c.toppedUp ? 32 : 0)) << c.version;
        EXPECT_EQ(rows(file, "InputsV9"), c.v6Poured ? 2 : (c.toppedUp ? 16 : 0)) << c.version;
        if (c.v6Poured) {
            EXPECT_EQ(raw.value("SELECT Name FROM Logic WHERE Number = 1").toString(), QStringLiteral("Interlock"));
            EXPECT_EQ(raw.value("SELECT Tooling FROM Sensors WHERE Number = 1").toInt(), 88);
        }
        // The columns the older file lacked hold no value in its rows.
        for (const char* sql : {"SELECT count(*) FROM Layers WHERE Rate_Dev_Attn IS NOT NULL OR Min_Power1 IS NOT NULL "
                                "OR Power_Alarm_Time IS NOT NULL OR Rate_Dev_Alert IS NOT NULL OR Rate_Dev_Alarm IS NOT NULL",
                                "SELECT count(*) FROM Sensors WHERE Drive_Type IS NOT NULL",
                                "SELECT count(*) FROM Sources WHERE Drive_Type IS NOT NULL"})
            EXPECT_EQ(raw.count(sql), 0) << c.version << " " << sql;
        // The upgraded file loads; the members those columns hold keep what memory held, as the
        // older file's load left them.
        ResetModel();
        LayerPool[2].Rate_Dev_Attn = 12.5;
        LayerPool[2].Power_Alarm_Time = 7;
        SensorList[1].Drive_Type = 3;
        SourceList[1].Drive_Type = 2;
        EXPECT_TRUE(DBOpen(file)) << c.version << env.dialogs.boxTexts().join("|").toStdString();
        EXPECT_EQ(LayerPool[2].Rate, 7.25) << c.version;
        EXPECT_EQ(ProcessList[1].Name.str(), Name16("Old one")) << c.version;
        EXPECT_EQ(SystemParams.MaxFreq, 6.0) << c.version;
        EXPECT_EQ(LayerPool[2].Rate_Dev_Attn, 12.5) << c.version;
        EXPECT_EQ(LayerPool[2].Power_Alarm_Time, 7) << c.version;
        EXPECT_EQ(SensorList[1].Drive_Type, 3) << c.version;
        EXPECT_EQ(SourceList[1].Drive_Type, 2) << c.version;
    }
}

TEST(DbUpgrade, InputTypeRepairDependsOnVersionAndInstrument) {
    struct Case {
        const char* version;
        const char* id;
        int inputType;  // of old input 1 afterwards (it held 5)
    };
    const Case cases[] = {
        {"1.05", "KDX-740C 4.20", 46}, {"1.05", "KDX-740 4.13", 46}, {"1.01", "KDX-740 5.00", 46},
        {"1.08", "KDX-740 4.20", 46},  {"1.05", "KDX-740 4.12", 5},  {"1.05", "", 5},
        {"1.05", "4.2", 5},            {"1.09", "KDX-740 4.20", 5},  {"1.1", "KDX-740 4.20", 5},
        {"5.20", "KDX-740 4.20", 5},
    };
    for (const Case& c : cases) {
        Env env;
        const QString file = env.path("io.mdb");
        makeOldFile(file, QString::fromLatin1(c.version), false);
        SetInstrumentIdSource([&] { return QString::fromLatin1(c.id); });
        EXPECT_EQ(UpgradeDB(file), file) << c.version << " " << c.id;
        SetInstrumentIdSource(nullptr);
        RawDb raw(file);
        EXPECT_EQ(raw.value("SELECT \"Input Type\" FROM Inputs WHERE InputNum = 1").toInt(), c.inputType)
            << c.version << " " << c.id;
        EXPECT_EQ(raw.count(QString("SELECT count(*) FROM Inputs WHERE \"Input Type\" = %1").arg(c.inputType)),
                  c.inputType == 46 ? 4 : 3)
            << c.version << " " << c.id;
    }
}

TEST(DbUpgrade, TheTemplateIsRefusedAndMustMatchTheProgram) {
    Env env;
    CriticalExitWatch exitWatch;
    for (const QString& name : {env.templatePath, env.path("elsewhere/643_blank.MDB")}) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        if (!QFile::exists(name)) QFile::copy(env.templatePath, name);
        env.dialogs.boxes.clear();
        EXPECT_EQ(UpgradeDB(name), QString());
        ASSERT_EQ(env.dialogs.boxes.size(), 1);
        EXPECT_EQ(env.dialogs.boxes[0].text, "File " + GetNamePart(name) +
                                                 " is a blank database reserved for upgrades.\r\nSelect another database.");
        EXPECT_EQ(env.dialogs.boxes[0].icon, vbExclamation);
        EXPECT_EQ(env.dialogs.boxes[0].title, kAppTitle);  // no title of its own
    }

    // An older file with a template of another version, or none: refused, nothing changed.
    const QString file = env.path("old.mdb");
    makeOldFile(file, "5.20", true);
    const QByteArray before = fileBytes(file);
    const QString mismatch =
        " A file needed to upgrade your database to Ver. 6.43 is not available\r\n\r\nContact Quenvar.\r\n";
    {
        auto t = DbOpenDatabase(env.templatePath);
        t->setProperty("Version", "6.42");
        t->close();
    }
    env.dialogs.boxes.clear();
    EXPECT_EQ(UpgradeDB(file), QString());
    EXPECT_EQ(env.dialogs.boxTexts(), QStringList{mismatch});
    QFile::remove(env.templatePath);
    env.dialogs.boxes.clear();
    EXPECT_EQ(UpgradeDB(file), QString());
    EXPECT_EQ(env.dialogs.boxTexts(), QStringList{mismatch});
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_FALSE(QFile::exists(env.path("old_520.mdb")));
    EXPECT_FALSE(exitWatch.called);

    // A load that the check refuses leaves the model as it was.
    FillDistinct();
    const LayerTable layers = LayerPool;
    CurrentDbPath = "x";
    EXPECT_FALSE(DBOpen(file));
    EXPECT_EQ(CurrentDbPath, QString());
    EXPECT_TRUE(LayerPool == layers);
    EXPECT_TRUE(env.progress.log.isEmpty());
}

TEST(DbUpgrade, AFailedUpgradePutsBackTheFileAsThisRunFoundIt) {
    Env env;
    const QString file = env.path("coat.mdb");
    // A column the program's layout does not know: the old file cannot be poured.
    makeOldFile(file, "1.05", false, "ALTER TABLE Processes ADD COLUMN Colour TEXT");
    // A backup left by an earlier upgrade, of other content.
    const QString backup = env.path("coat_105.mdb");
    makeOldFile(backup, "1.05", false, "DELETE FROM Layers");
    const QByteArray backupBytes = fileBytes(backup);
    const QByteArray before = fileBytes(file);
    const QStringList beforeEntries = entries(env.folder);

    EXPECT_EQ(UpgradeDB(file), QString());
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(fileBytes(backup), backupBytes);
    EXPECT_EQ(entries(env.folder), beforeEntries);  // no unfinished copy is left beside it
    const QStringList texts = env.dialogs.boxTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Pre V2.00 database can't be upgraded to version 6.43\r\nContact Quenvar.\r\n"));
    EXPECT_EQ(env.dialogs.boxes[0].icon, vbCritical);
    EXPECT_TRUE(texts[1].contains("UpgradeDB"));
    EXPECT_EQ(ErrHandler().StackPointer(), 0);

    // Any other engine error: one box per engine error with its number and description.
    const QString other = env.path("other.mdb");
    makeOldFile(other, "1.05", false);
    {
        RawDb raw(other);
        raw.exec("DROP TABLE Outputs");
        raw.exec("CREATE TABLE Outputs (OutputNum LONG PRIMARY KEY) WITHOUT ROWID");
    }
    const QByteArray otherBytes = fileBytes(other);
    env.dialogs.boxes.clear();
    EXPECT_EQ(UpgradeDB(other), QString());
    EXPECT_EQ(fileBytes(other), otherBytes);
    const QStringList t2 = env.dialogs.boxTexts();
    ASSERT_EQ(t2.size(), 2) << t2.join("|").toStdString();
    EXPECT_TRUE(t2[0].startsWith(QString("Error number: %1\r").arg(int(dbeEngine)))) << t2[0].toStdString();
    EXPECT_EQ(env.dialogs.boxes[0].buttons, vbOKOnly);
    // The backup made by this run stays.
    EXPECT_EQ(fileBytes(env.path("other_105.mdb")), otherBytes);
}

TEST(DbUpgrade, ASecondUpgradeKeepsTheFirstBackup) {
    Env env;
    const QString file = env.path("coat.mdb");
    makeOldFile(file, "1.05", false);
    const QByteArray first = fileBytes(file);
    ASSERT_EQ(UpgradeDB(file), file);
    QFile::remove(file);
    makeOldFile(file, "1.05", false, "UPDATE Layers SET Rate = 99");
    ASSERT_EQ(UpgradeDB(file), file);
    EXPECT_EQ(fileBytes(env.path("coat_105.mdb")), first);
    EXPECT_EQ(RawDb(file).value("SELECT Rate FROM Layers WHERE Layer_Number = 1").toDouble(), 99.0);
}

// The backup is a new file, with the mode any program gives one; the upgraded file keeps the
// mode its owner gave it, and a read-only one is opened as the load opens any read-only file:
// it stays read-only.
TEST(DbUpgrade, TheBackupGetsTheModeOfTheUmaskAndTheFileKeepsItsOwn) {
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        Env env;
        UmaskScope umask(mask);
        const QString file = env.path("coat.mdb");
        makeOldFile(file, "1.05", false);
        SetPermissionBits(file, 0640);
        ASSERT_EQ(UpgradeDB(file), file);
        EXPECT_EQ(PermissionBits(env.path("coat_105.mdb")), 0666 & ~mask) << "umask " << mask;
        EXPECT_EQ(PermissionBits(file), 0640) << "umask " << mask;

        // A read-only file is upgraded in memory only: it keeps its bytes and gets no backup.
        const QString locked = env.path("locked.mdb");
        makeOldFile(locked, "5.20", false);
        SetPermissionBits(locked, 0444);
        const QByteArray lockedBytes = fileBytes(locked);
        ASSERT_TRUE(DBOpen(locked)) << env.dialogs.boxTexts().join(" | ").toStdString();
        EXPECT_EQ(ProcessList[1].Name.trimmed(), QStringLiteral("Old one"));
        EXPECT_EQ(PermissionBits(locked), 0444) << "umask " << mask;
        EXPECT_EQ(fileBytes(locked), lockedBytes) << "umask " << mask;
        EXPECT_FALSE(QFile::exists(env.path("locked_520.mdb"))) << "umask " << mask;
        CloseParameterDatabase();
    }
}

TEST(DbUpgrade, WorkCopyNamesAndVersionTextsCannotHarmTheUsersFiles) {
    Env env;
    // The user's own file is called Work.mdb and lies in the current folder.
    const QString work = env.path("Work.mdb");
    makeOldFile(work, "1.05", false);
    const QByteArray original = fileBytes(work);
    ASSERT_EQ(UpgradeDB(work), work);
    ASSERT_TRUE(QFile::exists(work));
    EXPECT_EQ(GetDBProperty(work, "Version"), QStringLiteral("6.43"));
    EXPECT_EQ(RawDb(work).value("SELECT Rate FROM Layers WHERE Layer_Number = 1").toDouble(), 12.5);
    EXPECT_EQ(fileBytes(env.path("Work_105.mdb")), original);

    // An unrelated Work.mdb in the current folder is left alone by another file's upgrade.
    const QByteArray workNow = fileBytes(work);
    const QString coat = env.path("coat.mdb");
    makeOldFile(coat, "5.20", false);
    ASSERT_EQ(UpgradeDB(coat), coat);
    EXPECT_EQ(fileBytes(work), workNow);

    // A version text that names other folders is no version number: the file is refused and no
    // folder gains a file.
    const QString deep = env.path("a/b/deep.mdb");
    makeOldFile(deep, "1.0/../../../evil", false);
    const QStringList top = entries(env.folder);
    const QStringList mid = entries(env.path("a"));
    EXPECT_EQ(UpgradeDB(deep), QString());
    EXPECT_EQ(entries(env.folder), top);
    EXPECT_EQ(entries(env.path("a")), mid);
    EXPECT_EQ(entries(env.path("a/b")), (QStringList{"deep.mdb"}));
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    EXPECT_TRUE(env.dialogs.boxes[0].text.contains("is not a version number")) << env.dialogs.boxes[0].text.toStdString();
    env.dialogs.boxes.clear();

    // A file name shorter than four characters gets its backup beside it, not in another folder.
    const QString shortName = env.path("c/ab");
    makeOldFile(shortName, "5.20", false);
    const QByteArray shortBytes = fileBytes(shortName);
    const QStringList outside = entries(env.folder);
    ASSERT_EQ(UpgradeDB(shortName), shortName);
    EXPECT_EQ(entries(env.path("c")), (QStringList{"ab", "ab_520"}));
    EXPECT_EQ(fileBytes(env.path("c/ab_520")), shortBytes);
    EXPECT_EQ(entries(env.folder), outside);
    EXPECT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join("|").toStdString();
}

// With the maker's telephone number set, the contact line carries it in brackets.
TEST(DbUpgrade, TheContactLineCarriesTheMakersTelephoneNumberWhenSet) {
    SaveSetting(kAppTitle, QStringLiteral("Maker"), QStringLiteral("Phone"), QStringLiteral("+1 555 0100"));
    Env env;
    const QString file = env.path("coat.mdb");
    makeOldFile(file, QStringLiteral("7.00"), true);
    EXPECT_EQ(UpgradeDB(file), QString());
    DeleteSetting(kAppTitle, QStringLiteral("Maker"), QStringLiteral("Phone"));
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    EXPECT_EQ(env.dialogs.boxes[0].text,
              QStringLiteral("Database %1 is version 7.00\r\nYour KDX-740 program is only version 6.43\r\n"
                             "Contact Quenvar (+1 555 0100) for upgrade information.")
                  .arg(file));
}

// A "Version" that cannot be read is a damaged file, not an old one: it is refused as it is, with
// no backup, whether the index that finds the property is damaged or the value is no text.
TEST(DbUpgrade, AVersionThatCannotBeReadRefusesTheFileAsItIs) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        const char* cause;
    };
    const QString props = DbPropertyTableName();
    const Case cases[] = {
        {"a damaged index page",
         [&](const QString& p) {
             qlonglong page = 0, size = 0;
             {
                 RawDb raw(p);
                 page = raw.count(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1'")
                                      .arg(props));
                 size = raw.count("PRAGMA page_size");
             }
             ASSERT_GT(page, 1);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek((page - 1) * size));
             f.write(QByteArray(static_cast<int>(size), '\xff'));
         },
         "its version cannot be read (Unrecognized database format"},
        {"bytes that are no text",
         [&](const QString& p) {
             RawDb(p).exec(QStringLiteral("UPDATE \"%1\" SET Value = X'36C3FF2E' WHERE Name = 'Version'").arg(props));
         },
         "its version cannot be read (The value of property 'Version' cannot be read as text.)"},
        {"a text that is no UTF-8",
         [&](const QString& p) {
             RawDb(p).exec(
                 QStringLiteral("UPDATE \"%1\" SET Value = CAST(X'36C32E3433' AS TEXT) WHERE Name = 'Version'").arg(props));
         },
         "its version cannot be read (The value of property 'Version' cannot be read as text.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        FillDistinct();
        const QString file = env.path("coat.mdb");
        ASSERT_TRUE(DBSave(file));
        c.damage(file);
        const QByteArray before = fileBytes(file);
        const QStringList beforeEntries = entries(env.folder);
        env.dialogs.boxes.clear();
        CurrentDbPath = QStringLiteral("before");
        EXPECT_FALSE(DBOpen(file));
        EXPECT_EQ(CurrentDbPath, QString());
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(entries(env.folder), beforeEntries);
        ASSERT_EQ(env.dialogs.boxes.size(), 1) << env.dialogs.boxTexts().join(" | ").toStdString();
        EXPECT_TRUE(env.dialogs.boxes[0].text.startsWith(QStringLiteral("Database ") + file +
                                                         QStringLiteral(" cannot be opened: ") + QString::fromLatin1(c.cause)))
            << env.dialogs.boxes[0].text.toStdString();
        EXPECT_EQ(env.dialogs.boxes[0].icon, vbCritical);
        EXPECT_EQ(ErrHandler().StackPointer(), 0);
    }
}

// A file of this program's own layout whose "Version" is gone is refused, not poured as 1.00:
// its statements, sensors, sources, inputs and relays would be lost.
TEST(DbUpgrade, AFileOfTodaysLayoutWithoutItsVersionIsRefusedNamingTheTable) {
    Env env;
    FillDistinct();
    const QString file = env.path("coat.mdb");
    ASSERT_TRUE(DBSave(file));
    RawDb(file).exec(QStringLiteral("DELETE FROM \"%1\" WHERE Name = 'Version'").arg(DbPropertyTableName()));
    const QByteArray before = fileBytes(file);
    const QStringList beforeEntries = entries(env.folder);
    env.dialogs.boxes.clear();
    EXPECT_FALSE(DBOpen(file));
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(entries(env.folder), beforeEntries);
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    EXPECT_EQ(env.dialogs.boxes[0].text,
              QStringLiteral("Database %1 cannot be upgraded from version 1.00: its table Logic holds rows that the "
                             "upgrade would lose.\r\nThe file was left as it is.")
                  .arg(file));
}

// A file of an older version that the user may not write (a read-only file, a folder they may not
// write) is upgraded in memory only: it opens with the upgraded set, a box names the file's
// version, the folder or the file and the system's reason, and the file stays byte for byte with
// nothing made beside it. Save As then keeps the upgraded set in a file of its own.
TEST(DbUpgrade, AnOlderFileTheUserMayNotWriteOpensUpgradedInMemoryAndStaysAsItIs) {
    struct Case {
        const char* what;
        const char* version;
        bool v6Tables;
        bool folderLocked;  // else the file is read-only
        bool bound;         // run as a user whom file modes bind
        const char* cause;
    };
    const Case cases[] = {
        {"6.20 in a read-only folder", "6.20", true, true, true,
         "its folder %1 cannot be written to (Permission denied)"},
        {"5.20 in a read-only folder", "5.20", false, true, true,
         "its folder %1 cannot be written to (Permission denied)"},
        {"no version (compacted and topped up) in a read-only folder", "", false, true, true,
         "its folder %1 cannot be written to (Permission denied)"},
        {"a read-only 6.20 file", "6.20", true, false, false, "the file is read-only"},
        {"a read-only 6.20 file, modes binding", "6.20", true, false, true, "the file is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        const QString folder = env.path("shared");
        const QString file = folder + QStringLiteral("/user.mdb");
        makeOldFile(file, QString::fromLatin1(c.version), c.v6Tables);
        if (c.folderLocked) SetPermissionBits(folder, 0555);
        else SetPermissionBits(file, 0444);
        const QByteArray before = fileBytes(file);
        const QStringList beforeEntries = entries(folder);
        std::optional<test_common::ModesBindScope> modesBind;
        if (c.bound) {
            modesBind.emplace();
            ASSERT_TRUE(modesBind->active()) << "the capabilities to override file modes could not be dropped";
        }
        ResetModel();
        CurrentDbPath.clear();
        const bool opened = DBOpen(file);
        const QStringList texts = env.dialogs.boxTexts();
        EXPECT_TRUE(opened) << texts.join(" | ").toStdString();
        ASSERT_FALSE(texts.isEmpty());
        // (After it, only the report of the old file's values the instrument cannot be sent.)
        for (const QString& t : texts.mid(1))
            EXPECT_TRUE(t.startsWith(QStringLiteral("The file %1 holds values that cannot be sent").arg(file)))
                << t.toStdString();
        const QString version = *c.version ? QString::fromLatin1(c.version) : QStringLiteral("1.00");
        EXPECT_EQ(texts[0],
                  QStringLiteral("Database %1 is version %2 and was upgraded to version 6.43 in memory only: "
                                 "%3.\r\nThe file was left as it is. Save the set under another name to keep "
                                 "the upgrade.")
                      .arg(file, version, QString::fromLatin1(c.cause).replace(QStringLiteral("%1"), folder)));
        EXPECT_EQ(env.dialogs.boxes[0].icon, vbInformation);
        EXPECT_EQ(CurrentDbPath, file);
        EXPECT_EQ(ProcessList[1].Name.str(), Name16("Old one"));
        EXPECT_EQ(LayerPool[2].Rate, 7.25);
        EXPECT_EQ(MaterialList[3].Density, 2.7);
        if (c.v6Tables) {
            EXPECT_EQ(LogicList[1].Name.trimmed(), QStringLiteral("Interlock"));
        }
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(entries(folder), beforeEntries);

        // Save As into a folder of the user's own keeps the upgraded set.
        const QString copy = env.path("mine.mdb");
        env.dialogs.boxes.clear();
        modesBind.reset();
        ASSERT_TRUE(DBSave(copy)) << env.dialogs.boxTexts().join(" | ").toStdString();
        EXPECT_EQ(GetDBProperty(copy, "Version"), QStringLiteral("6.43"));
        EXPECT_EQ(RawDb(copy).value("SELECT Process_Name FROM Processes WHERE Process_Number = 1").toString().trimmed(),
                  QStringLiteral("Old one"));
        CloseParameterDatabase();
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(entries(folder), beforeEntries);
        SetPermissionBits(folder, 0755);
        SetPermissionBits(file, 0644);
    }
}

// A box that quotes what a file holds quotes it to a readable length, however long it is there:
// a version text of half a million digits, newer or older, and a table name as long.
TEST(DbUpgrade, TextsFromTheFileAreQuotedToAReadableLength) {
    const QString digits9 = QStringLiteral("6.") + QString(500000, QLatin1Char('9'));
    const QString digits0 = QStringLiteral("6.") + QString(500000, QLatin1Char('0'));
    const QString longTable = QStringLiteral("T") + QString(100000, QLatin1Char('x'));
    struct Case {
        const char* what;
        QString version;
        bool v6Tables;
        QString extraSql;
        QString firstBox;  // its start
    };
    const Case cases[] = {
        {"a newer version of half a million digits", digits9, true, QString(),
         QStringLiteral("Database %1 is version 6.9999")},
        {"an older version of half a million digits", digits0, true, QString(),
         QStringLiteral("Error: 75. Path/File access error")},
        {"a table with a long name the upgrade would lose", QStringLiteral("5.20"), false,
         QStringLiteral("CREATE TABLE \"%1\" (x); INSERT INTO \"%1\" VALUES (1)").arg(longTable),
         QStringLiteral("Database %1 cannot be upgraded from version 5.20: its table Txxxx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        const QString file = env.path("user.mdb");
        makeOldFile(file, c.version, c.v6Tables, c.extraSql);
        const QByteArray before = fileBytes(file);
        const QStringList beforeEntries = entries(env.folder);
        EXPECT_FALSE(DBOpen(file));
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_FALSE(texts.isEmpty());
        const QString first = c.firstBox.contains(QStringLiteral("%1")) ? c.firstBox.arg(file) : c.firstBox;
        EXPECT_TRUE(texts[0].startsWith(first)) << texts[0].left(300).toStdString();
        for (const QString& t : texts) EXPECT_LT(t.size(), 1200) << t.left(300).toStdString();
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(entries(env.folder), beforeEntries);
    }
}

// An older file whose load fails after the upgrade stays as it was: the upgraded copy takes its
// place, and the backup is made, only when the load of it succeeds.
TEST(DbUpgrade, AnOlderFileWhoseLoadFailsIsLeftAsItWasWithoutABackup) {
    Env env;
    const QString file = env.path("coat.mdb");
    makeOldFile(file, "6.20", true, "UPDATE Layers SET Rate = NULL WHERE Layer_Number = 2");
    const QByteArray before = fileBytes(file);
    const QStringList beforeEntries = entries(env.folder);
    EXPECT_FALSE(DBOpen(file));
    EXPECT_TRUE(env.dialogs.boxTexts().contains(QStringLiteral("Error opening Process 1 Layer 2")))
        << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_EQ(CurrentDbPath, QString());
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(entries(env.folder), beforeEntries);

    // Put right, it opens: upgraded in its place, with the backup of what it was.
    RawDb(file).exec("UPDATE Layers SET Rate = 7.25 WHERE Layer_Number = 2");
    const QByteArray mended = fileBytes(file);
    env.dialogs.boxes.clear();
    ASSERT_TRUE(DBOpen(file)) << env.dialogs.boxTexts().join(" | ").toStdString();
    // (Only the report of the old file's values the instrument cannot be sent.)
    for (const QString& t : env.dialogs.boxTexts())
        EXPECT_TRUE(t.startsWith(QStringLiteral("The file %1 holds values that cannot be sent").arg(file)))
            << t.toStdString();
    EXPECT_EQ(CurrentDbPath, file);
    EXPECT_EQ(LayerPool[2].Rate, 7.25);
    CloseParameterDatabase();
    EXPECT_EQ(fileBytes(env.path("coat_620.mdb")), mended);
    EXPECT_EQ(GetDBProperty(file, "Version"), QStringLiteral("6.43"));
    QStringList want = beforeEntries;
    want << QStringLiteral("coat_620.mdb");
    want.sort();
    EXPECT_EQ(entries(env.folder), want);
    // The rows the load made for the upgraded set are in the file.
    EXPECT_EQ(rows(file, "Processes"), 99);
    EXPECT_EQ(rows(file, "Layers"), 999);
}
