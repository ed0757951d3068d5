// The engine layer over SQLite: opening, the accepted query forms, recordsets and their value
// conversions, properties, the upgrade's INSERT ... IN, compaction and the workspace.
#include "params/DbTestKit.h"

#include "params/DbEngine.h"
#include "params/DbSchema.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

#include <sys/stat.h>

using namespace dbtest;

namespace {

// A template copy with every table topped up.
QString filledCopy(Env& env, const QString& name) {
    // The callers open this path through the engine or through RawDb, so the engine's own handle
    // is closed before the path is returned and the filled tables are already in the file.
    const QString p = env.path(name);
    EXPECT_TRUE(QFile::copy(env.templatePath, p));
    // QFile::copy carries the template's permissions over to the copy. If the template is
    // read-only, FillDBTables could not write to it, so the owner's write bit is added to whatever
    // is set already.
    QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner);
    auto db = DbOpenDatabase(p);
    FillDBTables(*db);
    db->close();
    return p;
}

}  // namespace

// Each refused open is paired with a look at the disk: a missing file must not appear, a text file
// must keep its bytes, an empty file must stay empty. SQLite left to its defaults creates a
// missing file and takes an empty one for a new database, so the engine has to tell these cases
// apart itself.
TEST(DbEngine, OpenRefusesMissingAndForeignFilesAndChangesNothing) {
    Env env;
    const QString missing = env.path("nothing.mdb");
    EXPECT_EQ(faultNumber([&] { DbOpenDatabase(missing); }), dbeFileNotFound);
    // One failed open leaves exactly one entry in the error list, with the same number that was
    // thrown. The later opens look at back() instead, for the entry of the latest failure.
    ASSERT_EQ(DbErrors().size(), 1);
    EXPECT_EQ(DbErrors()[0].Number, dbeFileNotFound);
    EXPECT_FALSE(QFile::exists(missing));

    const QString text = env.path("notes.mdb");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line is 50 bytes long, so 200 of them make 10,000 bytes, far more than SQLite's
        // 100-byte header. The refusal therefore rests on what the file holds and not on it being
        // too short to read.
        f.write(QByteArray("This is not a parameter database, just some text.\n").repeated(200));
    }
    const QByteArray before = fileBytes(text);
    EXPECT_EQ(faultNumber([&] { DbOpenDatabase(text); }), dbeNotDatabase);
    EXPECT_EQ(fileBytes(text), before);

    const QString empty = env.path("empty.mdb");
    // The temporary QFile creates the file and closes it at the end of the statement, which leaves
    // zero bytes on disk. The size is checked again after the refusal, because a header written by
    // the open would show there.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(faultNumber([&] { DbOpenDatabase(empty); }), dbeNotDatabase);
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    // A folder or a named pipe is there but is no file a database can be read from: the engine
    // says what it is, not that nothing was found.
    EXPECT_EQ(faultNumber([&] { DbOpenDatabase(env.folder); }), dbeCannotOpen);
    EXPECT_EQ(DbErrors().back().Description,
              QStringLiteral("'%1' is a folder, not a database file. Choose a database file.").arg(env.folder));
    const QString fifo = env.path("pipe.mdb");
    // A blocking open of a pipe for reading waits until somebody opens it for writing, and nobody
    // does here. An engine that opened the path before looking at its kind would hang this test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(faultNumber([&] { DbOpenDatabase(fifo); }), dbeCannotOpen);
    EXPECT_EQ(DbErrors().back().Description,
              QStringLiteral("'%1' is not a regular file but a named pipe, socket or device. Choose a database file.")
                  .arg(fifo));
}

TEST(DbEngine, AcceptsOnlyTheQueryFormsTheProgramUses) {
    // An empty key belongs to an accepted query without a WHERE, which reads the whole table. For
    // refused texts table and key are left empty here and are not compared, so nothing is promised
    // about what parse leaves in its outputs after returning false.
    struct Case {
        const char* sql;
        bool accepted;
        const char* table;
        const char* key;
    };
    // The second case shows how much freedom an accepted text has: keywords in lower case, extra
    // blanks, a bracketed table name that comes back as plain Layers, and a parameter declared as
    // x but used as X. The refused cases each step outside the form in one way, such as a second
    // statement, a column list, a longer condition, an undeclared parameter or a trailing comment.
    const Case cases[] = {
        {"PARAMETERS intProcNum Integer;SELECT * FROM Processes WHERE Process_Number=intProcNum", true, "Processes",
         "Process_Number"},
        {"parameters  x integer ;  select * from [Layers] where Layer_Number = X ;", true, "Layers", "Layer_Number"},
        {"SELECT * FROM System", true, "System", ""},
        {"SELECT * FROM System;", true, "System", ""},
        {"DELETE FROM Processes", false, "", ""},
        {"SELECT * FROM Processes; DELETE FROM Layers", false, "", ""},
        {"DROP TABLE Layers", false, "", ""},
        {"SELECT Process_Name FROM Processes", false, "", ""},
        {"SELECT * FROM Processes WHERE 1=1", false, "", ""},
        {"PARAMETERS x Integer;SELECT * FROM Processes WHERE Process_Number=y", false, "", ""},
        {"PARAMETERS x Integer;SELECT * FROM Processes WHERE Process_Number=x OR 1=1", false, "", ""},
        {"PARAMETERS x Text;SELECT * FROM Processes WHERE Process_Number=x", false, "", ""},
        {"SELECT * FROM \"Processes\"", false, "", ""},
        {"SELECT * FROM [Processes]; --", false, "", ""},
        {"INSERT INTO Processes SELECT * FROM Processes IN 'Work.mdb'", false, "", ""},
        {"", false, "", ""},
        // The engine's own tables and SQLite's catalogue are no table of a stored query.
        {"SELECT * FROM KdxQueries", false, "", ""},
        {"SELECT * FROM [kdxproperties]", false, "", ""},
        {"SELECT * FROM sqlite_master", false, "", ""},
        {"PARAMETERS x Integer;SELECT * FROM SQLITE_SEQUENCE WHERE seq=x", false, "", ""},
        {"PARAMETERS x Integer;SELECT * FROM KdxQueries WHERE Name=x", false, "", ""},
    };
    for (const Case& c : cases) {
        QString table, key, param;
        EXPECT_EQ(DbQueryDef::parse(QString::fromLatin1(c.sql), table, key, param), c.accepted) << c.sql;
        if (c.accepted) {
            EXPECT_EQ(table, QLatin1String(c.table)) << c.sql;
            EXPECT_EQ(key, QLatin1String(c.key)) << c.sql;
        }
    }
    // Every stored query of the program is one of the accepted forms.
    for (const StoredQueryDef& q : StoredQueries()) {
        // A stored query added to the program in a form that parse does not know fails here by
        // name, before queryDef would refuse it at run time.
        QString table, key, param;
        EXPECT_TRUE(DbQueryDef::parse(q.sql, table, key, param)) << q.name.toStdString();
    }
}

TEST(DbEngine, PlantedQueriesAndStatementsAreRefusedAndRunNothing) {
    Env env;
    const QString p = filledCopy(env, "planted.mdb");
    {
        // RawDb writes to the file without the engine, so these texts get past the check that
        // createQueryDef makes. What is tested is that queryDef judges a text again when it reads
        // it from the file, both for a name the program uses and for one it does not know.
        RawDb raw(p);
        raw.exec("UPDATE KdxQueries SET SQL = 'DELETE FROM Processes' WHERE Name = 'Process Query'");
        raw.exec("INSERT INTO KdxQueries (Name, SQL) VALUES ('Cleanup', 'DROP TABLE Layers')");
    }
    auto db = DbOpenDatabase(p);
    EXPECT_EQ(faultNumber([&] { db->queryDef("Process Query"); }), dbeQueryRefused);
    EXPECT_EQ(faultNumber([&] { db->queryDef("Cleanup"); }), dbeQueryRefused);
    // The same check stands on the way in: a text that is not an accepted form is refused when the
    // query is created, before anything could run it.
    EXPECT_EQ(faultNumber([&] { db->createQueryDef("Mine", "UPDATE Layers SET Rate = 0"); }), dbeQueryRefused);
    // The INSERT ... IN form has limits of its own. The next two statements have its shape but are
    // refused, one because it names two different tables, the other because its table is the
    // engine's own. The fault expected is the refused query and not a missing x.mdb.
    EXPECT_EQ(faultNumber([&] { db->execute("DELETE FROM Layers"); }), dbeQueryRefused);
    EXPECT_EQ(faultNumber([&] { db->execute(" INSERT INTO Processes SELECT * FROM Layers IN 'x.mdb'"); }),
              dbeQueryRefused);
    EXPECT_EQ(faultNumber([&] { db->execute(" INSERT INTO KdxQueries SELECT * FROM KdxQueries IN 'x.mdb'"); }),
              dbeQueryRefused);
    // A query that reads the stored queries themselves is refused like any other foreign text.
    {
        RawDb raw(p);
        raw.exec("UPDATE KdxQueries SET SQL = 'SELECT * FROM KdxQueries' WHERE Name = 'System Query'");
    }
    EXPECT_EQ(faultNumber([&] { db->queryDef("System Query"); }), dbeQueryRefused);
    EXPECT_EQ(DbErrors()[0].Number, dbeQueryRefused);
    db->close();
    RawDb raw(p);
    // These are the row counts of a filled copy. Any of the planted or passed DELETE statements,
    // had it run, would have emptied one of the two tables, and the DROP would have made the
    // second count fail.
    EXPECT_EQ(raw.count("SELECT count(*) FROM Processes"), 99);
    EXPECT_EQ(raw.count("SELECT count(*) FROM Layers"), 999);
}

TEST(DbEngine, TriggersPlantedInAFileDoNotRun) {
    Env env;
    const QString p = filledCopy(env, "trigger.mdb");
    {
        RawDb raw(p);
        // One trigger waits for an insert and one for an update, and each empties a different
        // table, so the two counts at the end tell which of them ran. The added row would fire the
        // first and the edit of the first row the second.
        raw.exec("CREATE TRIGGER wipe AFTER INSERT ON Processes BEGIN DELETE FROM Layers; END");
        raw.exec("CREATE TRIGGER wipe2 AFTER UPDATE ON Processes BEGIN DELETE FROM Films; END");
    }
    auto db = DbOpenDatabase(p);
    auto rs = db->openTable("Processes");
    rs->addNew();
    rs->setField("Process_Number", 100);
    rs->update();
    rs->moveFirst();
    rs->edit();
    rs->setField("Process_Name", "changed");
    rs->update();
    db->close();
    RawDb raw(p);
    EXPECT_EQ(raw.count("SELECT count(*) FROM Layers"), 999);
    EXPECT_EQ(raw.count("SELECT count(*) FROM Films"), 50);
}

TEST(DbEngine, RecordsetsFindFieldsWithoutRegardToCaseAndConvertValues) {
    Env env;
    const QString p = filledCopy(env, "rs.mdb");
    auto db = DbOpenDatabase(p);
    // The lookup ignores case, yet name() gives the spelling stored in the file. Parameters and
    // fields are found in the same way, which the calls below check with names in all capitals and
    // all small letters.
    auto q = db->queryDef("layer query");
    EXPECT_EQ(q->name(), QStringLiteral("Layer Query"));
    q->setParameter("INTLAYRNUM", 7);
    auto rs = q->openRecordset();
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("layer_number").toInt(), 7);
    EXPECT_EQ(rs->field("CODEP_LAYER"), rs->field("CoDep_Layer"));
    EXPECT_EQ(faultNumber([&] { rs->field("No_Such_Column"); }), dbeItemNotFound);
    EXPECT_EQ(faultNumber([&] { q->setParameter("intProcNum", 1); }), dbeItemNotFound);
    // Values can be set only between edit or addNew and update. At this point the recordset has a
    // current row but no edit has begun, so both the set and the update are refused.
    EXPECT_EQ(faultNumber([&] { rs->setField("Rate", 1.0); }), dbeUpdateWithoutEdit);
    EXPECT_EQ(faultNumber([&] { rs->update(); }), dbeUpdateWithoutEdit);

    struct Conv {
        const char* column;
        QVariant value;
        // Zero means that the value is accepted and stored. With any other number the value is
        // refused with that fault, and the stored field is left unused.
        int32_t fault;
        QVariant stored;
    };
    // Halves go to the even neighbour: 2.5 is stored as 2 and 3.5 as 4, where rounding up would
    // give 3 and 4 and cutting off 2 and 3. A whole number is checked against its column's range,
    // so 40000 is too large where 32767 is the highest, and 3000000000 is above 2147483647. A
    // yes/no column stores -1 for any value but zero, so 2 becomes -1 as well.
    const Conv conv[] = {
        {"Film_Number", 2.5, 0, 2LL},
        {"Film_Number", 3.5, 0, 4LL},
        {"Film_Number", QStringLiteral("12"), 0, 12LL},
        {"Film_Number", 40000, dbeNumericOverflow, QVariant()},
        {"Film_Number", QStringLiteral("abc"), dbeConversion, QVariant()},
        {"Layer_Number", 3000000000.0, dbeNumericOverflow, QVariant()},
        {"Rate", std::numeric_limits<double>::quiet_NaN(), dbeNumericOverflow, QVariant()},
        {"Rate", std::numeric_limits<double>::infinity(), dbeNumericOverflow, QVariant()},
        {"Rate", 0.1, 0, 0.1},
        {"Ramp1_Enabled", true, 0, -1LL},
        {"Ramp1_Enabled", 0.0, 0, 0LL},
        {"Ramp1_Enabled", 2, 0, -1LL},
    };
    for (const Conv& c : conv) {
        // Each case starts from a fresh run of the query on layer 7 and ends with update or
        // cancelUpdate, so no open edit or refused value reaches the next case. The result is read
        // through RawDb, which shows what is in the file and not what the recordset remembers.
        q->setParameter("intLayrNum", 7);
        rs->requery(*q);
        rs->edit();
        const int32_t f = faultNumber([&] { rs->setField(c.column, c.value); });
        EXPECT_EQ(f, c.fault) << c.column << " " << c.value.toString().toStdString();
        if (f == 0) {
            rs->update();
            RawDb raw(p);
            EXPECT_EQ(raw.value(QStringLiteral("SELECT \"%1\" FROM Layers WHERE Layer_Number = 7").arg(c.column)),
                      c.stored)
                << c.column;
        } else {
            rs->cancelUpdate();
        }
    }

    // A field set by its position is the field of that name; a position outside the row is none.
    q->setParameter("intLayrNum", 7);
    rs->requery(*q);
    rs->edit();
    EXPECT_EQ(faultNumber([&] { rs->setFieldAt(-1, 1.0); }), dbeItemNotFound);
    // Adding 100000 to a valid position puts it far past the last column, so the upper bound is
    // tested without tying the test to the number of columns in the table.
    EXPECT_EQ(faultNumber([&] { rs->setFieldAt(rs->fieldIndex("Rate") + 100000, 1.0); }), dbeItemNotFound);
    rs->setFieldAt(rs->fieldIndex("rate"), 0.25);
    rs->update();
    EXPECT_EQ(RawDb(p).value("SELECT Rate FROM Layers WHERE Layer_Number = 7").toDouble(), 0.25);

    // A text longer than its column holds is refused; one that fits is stored as given.
    auto srs = db->openTable("Sensors");
    srs->moveFirst();
    srs->edit();
    // The column holds 255 characters. The refusal of 256 does not end the edit: the setField
    // after it works within the same edit, and update then stores the shorter text.
    EXPECT_EQ(faultNumber([&] { srs->setField("UseInputs", QString(256, QLatin1Char('1'))); }), dbeFieldTooSmall);
    srs->setField("UseInputs", QString(255, QLatin1Char('1')));
    srs->update();
    EXPECT_EQ(srs->field("useinputs").toString().size(), 255);

    // A query that fails to run leaves the recordset without rows, not with rows of its last
    // table read as if they belonged to the new one.
    rs->moveFirst();
    rs->field("Rate");  // the row's values are read
    // Creating this query succeeds because its text has an accepted form. That Films has no column
    // No_Key comes out only when the query runs, so the fault is expected from requery.
    auto wrongKey = db->createQueryDef("Wrong Key", "PARAMETERS k Integer;SELECT * FROM Films WHERE No_Key=k");
    EXPECT_EQ(faultNumber([&] { rs->requery(*wrongKey); }), dbeItemNotFound);
    EXPECT_EQ(rs->recordCount(), 0);
    // The two reads fail for different reasons. A name the recordset does not know is reported as
    // no such item, while a name it knows has no row to be read from.
    EXPECT_EQ(faultNumber([&] { rs->field("Sens4_BkPos"); }), dbeItemNotFound);
    EXPECT_EQ(faultNumber([&] { rs->field("Rate"); }), dbeNoCurrentRecord);

    // A row added shows after the query runs again.
    q->setParameter("intLayrNum", 1200);
    rs->requery(*q);
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(faultNumber([&] { rs->edit(); }), dbeNoCurrentRecord);
    EXPECT_EQ(faultNumber([&] { rs->field("Rate"); }), dbeNoCurrentRecord);
    rs->addNew();
    rs->setField("Layer_Number", 1200);
    rs->update();
    rs->requery(*q);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("Max_Power1").toDouble(), 25.0);  // the column default
    db->close();
}

// The save writes members through the typed setters: each must store, and refuse, exactly what
// the same value in a QVariant does, in a column of every type a file may declare.
TEST(DbEngine, TypedSettersStoreAndRefuseWhatTheSameValueAsAVariantDoes) {
    Env env;
    const QString p = env.path("typed.mdb");
    {
        auto db = DbCreateDatabase(p);
        // K identifies the rows and is not under test. The other columns cover the declared types
        // one by one: T5 is short enough for a text to overflow it, and V carries a made-up type
        // name.
        db->runInternal("CREATE TABLE T (K LONG, S SHORT, L LONG, D DOUBLE, Y YESNO, T5 TEXT(5), M MEMO, V BLOBBY)");
        db->close();
    }
    auto db = DbOpenDatabase(p);
    auto rs = db->openTable("T");
    const char* columns[] = {"S", "L", "D", "Y", "T5", "M", "V"};
    enum Kind { Int, Double, Bool, Text };
    struct Value {
        Kind kind;
        QVariant v;
    };
    // The values sit around the limits where a setter could part from the variant: 32767 and 40000
    // on either side of the 16-bit limit, 1e10 beyond 32 bits, halves that must be rounded, NaN
    // and infinity, a null text, texts of five and six letters for T5, and a number between
    // blanks.
    const Value values[] = {
        {Int, 0},          {Int, -1},          {Int, 32767},       {Int, 40000},         {Int, -2000000000},
        {Double, 2.5},     {Double, 3.5},      {Double, -0.5},     {Double, 1e10},       {Double, 123456.0},
        {Double, std::numeric_limits<double>::quiet_NaN()},        {Double, std::numeric_limits<double>::infinity()},
        {Bool, true},      {Bool, false},      {Text, QString()},  {Text, QStringLiteral("12")},
        {Text, QStringLiteral("abcde")},       {Text, QStringLiteral("abcdef")},          {Text, QStringLiteral(" 7 ")},
    };
    int64_t key = 0;
    for (const char* column : columns) {
        for (const Value& value : values) {
            const int at = rs->fieldIndex(column);
            // The same value once through the variant, once through the setter of its type.
            int32_t faults[2];
            for (int way = 0; way < 2; ++way) {
                rs->addNew();
                // Each way gets a row of its own, so after the inner loop key - 1 is the row
                // written through the variant and key the one written through the setter. The
                // first value gives rows 1 and 2; 7 columns with 19 values in two ways make 266
                // rows.
                rs->setField("K", static_cast<qlonglong>(++key));
                faults[way] = faultNumber([&] {
                    if (way == 0) rs->setFieldAt(at, value.v);
                    else if (value.kind == Int) rs->setIntAt(at, value.v.toInt());
                    else if (value.kind == Double) rs->setDoubleAt(at, value.v.toDouble());
                    else if (value.kind == Bool) rs->setBoolAt(at, value.v.toBool());
                    else rs->setTextAt(at, value.v.toString());
                });
                // The row is stored even when the value was refused. Both rows then exist with
                // whatever the column holds after a refusal, so the comparison below also covers
                // what a refused value leaves behind.
                rs->update();
            }
            const QString what = QStringLiteral("%1 <- %2").arg(column, value.v.toString());
            EXPECT_EQ(faults[1], faults[0]) << what.toStdString();
            RawDb raw(p);
            const QString sql = QStringLiteral("SELECT \"%1\" FROM T WHERE K = %2").arg(column);
            const QVariant viaVariant = raw.value(sql.arg(key - 1));
            const QVariant viaSetter = raw.value(sql.arg(key));
            // QVariant counts numbers of different types as equal when their values are, so 2 as
            // an integer would match 2.0. Comparing the type first catches a setter that stores
            // the right number in the wrong type.
            EXPECT_EQ(viaSetter.typeId(), viaVariant.typeId()) << what.toStdString();
            EXPECT_EQ(viaSetter, viaVariant) << what.toStdString();
        }
    }
    db->close();
}

// A file's declared column types, as the engine reads them: the name decides the type, a size
// in brackets the length of a text; anything else written there counts as no size.
TEST(DbEngine, DeclaredColumnTypesAreReadByNameAndSize) {
    struct Case {
        const char* declared;
        DbType type;
        int size;
    };
    // The whole word must match, so INT8 and TEXT_X count as no known type. A text without a
    // usable size gets 255, as for TEXT(5x) or TEXT(-5), but digits too large for an int give 0,
    // as for CHAR(99999999999). Plain blanks, tabs and line breaks are skipped, while a no-break
    // space is part of the word and spoils it.
    const Case cases[] = {
        {"SHORT", DbType::Integer, 0},      {"smallint", DbType::Integer, 0},  {" \t LONG", DbType::Long, 0},
        {"INTEGER", DbType::Long, 0},       {"INT8", DbType::Variant, 0},      {"DOUBLE", DbType::Double, 0},
        {"real", DbType::Double, 0},        {"TEXT(50)", DbType::Text, 50},    {"TEXT ( 50 )", DbType::Text, 50},
        {"TEXT\n(\r7\f)", DbType::Text, 7}, {"TEXT", DbType::Text, 255},     {"TEXT(", DbType::Text, 255},
        {"TEXT()", DbType::Text, 255},      {"TEXT(5x)", DbType::Text, 255},   {"TEXT(-5)", DbType::Text, 255},
        {"VARCHAR(12) NOT NULL", DbType::Text, 12},                            {"CHAR(99999999999)", DbType::Text, 0},
        {"MEMO", DbType::Memo, 0},          {"YESNO", DbType::YesNo, 0},       {"bit", DbType::YesNo, 0},
        {"", DbType::Variant, 0},           {"(5)", DbType::Variant, 0},       {"9TEXT", DbType::Variant, 0},
        {"TEXT_X(5)", DbType::Variant, 0},  {"\u00a0TEXT", DbType::Variant, 0}, {"T\u00e9XT", DbType::Variant, 0},
    };
    for (const Case& c : cases) {
        const DbColumn col = DbColumnFromDeclaration(QStringLiteral("c"), QString::fromUtf8(c.declared));
        EXPECT_EQ(col.type, c.type) << c.declared;
        EXPECT_EQ(col.size, c.size) << c.declared;
    }
}

TEST(DbEngine, PropertiesCompactionAndTheWorkspace) {
    Env env;
    const QString p = filledCopy(env, "prop.mdb");
    auto db = DbOpenDatabase(p);
    EXPECT_EQ(db->property("version"), QStringLiteral("6.43"));
    EXPECT_EQ(faultNumber([&] { db->property("Colour"); }), dbePropertyNotFound);
    // The property was not found a moment ago, so this call has to create it and not just change
    // it. It is then found under another case, and read again from the closed file further down.
    db->setProperty("Colour", "blue");
    EXPECT_EQ(db->property("COLOUR"), QStringLiteral("blue"));

    // A closed workspace releases every handle; what was opened from it is no longer usable.
    auto rs = db->openTable("Materials");
    // The database and the recordset are still held by their pointers here, so the objects outlive
    // the close. They must notice it and fail with a fault of their own instead of using a handle
    // that has been released.
    DbWorkspaceClose();
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(faultNumber([&] { rs->moveFirst(); }), dbeObjectInvalid);
    EXPECT_EQ(faultNumber([&] { db->openTable("Films"); }), dbeObjectInvalid);

    // GetDBProperty never fails and leaves the engine's error list alone.
    ClearDbErrors();
    EXPECT_EQ(GetDBProperty(p, "Colour"), QStringLiteral("blue"));
    EXPECT_EQ(GetDBProperty(p, "Missing"), QString());
    EXPECT_EQ(GetDBProperty(env.path("none.mdb"), "Version"), QString());
    EXPECT_TRUE(DbErrors().isEmpty());
    EXPECT_TRUE(env.dialogs.boxes.isEmpty());

    const QString compact = env.path("compact.mdb");
    DbCompactDatabase(p, compact);
    EXPECT_EQ(GetDBProperty(compact, "Version"), QStringLiteral("6.43"));
    EXPECT_EQ(RawDb(compact).count("SELECT count(*) FROM Layers"), 999);
    // The destination now exists from the first compaction, and a second one must not write over
    // it.
    EXPECT_EQ(faultNumber([&] { DbCompactDatabase(p, compact); }), dbeDatabaseExists);
}

TEST(DbEngine, InsertInCopiesColumnsByNameFromAFileNamedAsABoundParameter) {
    Env env;
    // A name that would break a statement spliced together from text.
    const QString src = env.path("it's a work copy; DROP.mdb");
    {
        RawDb raw(src);
        // The columns stand in another order than in the check below and Density is missing.
        // Values copied by position would land in the wrong columns; copied by name, ZFactor keeps
        // 0.25 for Silver and Density falls back to its default.
        raw.exec("CREATE TABLE Materials (ZFactor DOUBLE, MatNum LONG, Material TEXT(50))");
        raw.exec("INSERT INTO Materials VALUES (0.5, 1, 'Gold'), (0.25, 2, 'Silver')");
        // Colour is the column that makes the Films copy fail. The source has no Layers table at
        // all, which is the second way for a copy to be refused.
        raw.exec("CREATE TABLE Films (Film_Number LONG, Colour TEXT)");
    }
    const QString dest = env.path("dest.mdb");
    ASSERT_TRUE(QFile::copy(env.templatePath, dest));
    QFile::setPermissions(dest, QFile::permissions(dest) | QFileDevice::WriteOwner);
    auto db = DbOpenDatabase(dest);
    QString quoted = src;
    // Inside a quoted SQL text an apostrophe is written twice, so it's becomes it''s in the
    // statement. The engine has to turn it back into one to find the file.
    quoted.replace("'", "''");
    db->execute(" INSERT INTO Materials SELECT * FROM Materials IN '" + quoted + "'");
    // A column the new layout lacks, or a missing table, cannot be poured.
    EXPECT_EQ(faultNumber([&] { db->execute(" INSERT INTO Films SELECT * FROM Films IN '" + quoted + "'"); }),
              dbeLayoutNotPoured);
    EXPECT_EQ(faultNumber([&] { db->execute(" INSERT INTO Layers SELECT * FROM Layers IN '" + quoted + "'"); }),
              dbeLayoutNotPoured);
    EXPECT_EQ(faultNumber([&] { db->execute(" INSERT INTO Layers SELECT * FROM Layers IN 'no such file.mdb'"); }),
              dbeFileNotFound);
    db->close();
    RawDb raw(dest);
    EXPECT_EQ(raw.column("SELECT Material FROM Materials ORDER BY rowid"), (QVariantList{"Gold", "Silver"}));
    EXPECT_EQ(raw.value("SELECT Density FROM Materials WHERE MatNum = 2").toDouble(), 1.0);  // default
    EXPECT_EQ(raw.value("SELECT ZFactor FROM Materials WHERE MatNum = 2").toDouble(), 0.25);
    // The template copy was not filled, so any row here would come from the refused copy. It must
    // fail as a whole and leave nothing behind.
    EXPECT_EQ(raw.count("SELECT count(*) FROM Films"), 0);
    EXPECT_FALSE(QFile::exists(env.path("no such file.mdb")));
}

TEST(DbEngine, AColumnComputedFromOthersDoesNotShiftTheValuesRead) {
    Env env;
    const QString p = filledCopy(env, "computed.mdb");
    {
        // A file made elsewhere, whose table holds a column computed from the others in the middle.
        RawDb raw(p);
        raw.exec("DROP TABLE Materials");
        raw.exec("CREATE TABLE Materials (MatNum LONG DEFAULT 0, Twice LONG AS (MatNum * 2), Material TEXT(50) "
                 "DEFAULT '', Density DOUBLE DEFAULT 1, ZFactor DOUBLE DEFAULT 1)");
        raw.exec("INSERT INTO Materials (MatNum, Material, Density, ZFactor) VALUES (1, 'Gold', 19.3, 0.381)");
    }
    auto db = DbOpenDatabase(p);
    auto rs = db->openTable("Materials");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field("Material").toString(), QStringLiteral("Gold"));
    EXPECT_EQ(rs->field("Density").toDouble(), 19.3);
    EXPECT_EQ(rs->field("ZFactor").toDouble(), 0.381);
    db->close();
}

// The load reads a keyed table in one statement: for every key, the rows that statement gives
// must be the rows the keyed query finds with its parameter set to that key, in its order, with
// the same values, whatever the key column's declared type and the values stored in it (shared
// keys, texts, fractions, nothing, keys outside the range read). Rows stored since the reading
// make it unusable.
TEST(DbEngine, KeysReadInOneStatementAreTheRowsTheKeyedQueryFinds) {
    Env env;
    const QString p = env.path("keys.mdb");
    {
        RawDb raw(p);
        // The same rows go into six tables because SQLite converts a value by its column's
        // declared type, both on storing and on comparing. The text '5' becomes the number 5 in
        // the SHORT column and stays a text in the untyped one; 4.0 becomes the text '4.0' in the
        // TEXT column, which is not equal to '4'.
        raw.exec("CREATE TABLE Numbered (\"Key\" SHORT, Val TEXT(20))");
        raw.exec("CREATE TABLE Texted (\"Key\" TEXT(10), Val TEXT(20))");
        raw.exec("CREATE TABLE Untyped (\"Key\", Val TEXT(20))");
        raw.exec("CREATE TABLE Integered (\"Key\" INTEGER, Val TEXT(20))");
        raw.exec("CREATE TABLE Realed (\"Key\" DOUBLE, Val TEXT(20))");
        raw.exec("CREATE TABLE Caseless (\"Key\" VARCHAR(10) COLLATE NOCASE, Val TEXT(20))");
        for (const char* t : {"Numbered", "Texted", "Untyped", "Integered", "Realed", "Caseless"}) {
            raw.exec(QStringLiteral("INSERT INTO %1 VALUES (3, 'three a'), (1, 'one'), (3, 'three b'), ('5', 'five text'), "
                                    "(4.0, 'four real'), (6.5, 'six and a half'), (NULL, 'none'), (' 7', 'seven blank'), "
                                    "(-2, 'minus two'), (12, 'twelve'), ('08', 'eight zero'), (x'39', 'nine bytes'), "
                                    "(3, 'three c'), (2.0000001, 'two and a bit'), (-0.0, 'zero'), (1e300, 'huge'), "
                                    "(9223372036854775807, 'largest'), ('abc', 'letters')")
                         .arg(QLatin1String(t)));
        }
    }
    auto db = DbOpenDatabase(p);
    for (const char* t : {"Numbered", "Texted", "Untyped", "Integered", "Realed", "Caseless"}) {
        auto q = db->createQueryDef(QStringLiteral("Q ") + QLatin1String(t),
                                    QStringLiteral("PARAMETERS k Integer;SELECT * FROM %1 WHERE Key=k").arg(QLatin1String(t)));
        q->setParameter("k", 1);
        auto viaQuery = q->openRecordset();
        auto viaKeys = q->openRecordset();
        // One statement reads the keys from -3 to 10, the same range the loop below walks. The row
        // with key 12 lies outside it on purpose.
        viaKeys->readKeys(*q, -3, 10);
        // Each row is written as its Val and its Key, in the order of the recordset. The rows
        // sharing key 3 differ in Val, so comparing the lists also finds a changed order, and a
        // key that comes back in another form.
        const auto rowsOf = [](DbRecordset& rs) {
            QStringList r;
            for (int i = 0; i < rs.recordCount(); ++i) {
                i == 0 ? rs.moveFirst() : rs.moveNext();
                r << rs.field("Val").toString() + QLatin1Char('=') + rs.field("Key").toString();
            }
            return r;
        };
        int found = 0;
        for (int k = -3; k <= 10; ++k) {
            q->setParameter("k", static_cast<int16_t>(k));
            viaQuery->requeryWithValues(*q);
            // True means that the rows came from the keys read earlier. On false the caller has to
            // run the query itself, as the end of this loop does with requeryWithValues.
            ASSERT_TRUE(viaKeys->requeryFromKeysRead(*q)) << t << " key " << k;
            EXPECT_EQ(rowsOf(*viaKeys), rowsOf(*viaQuery)) << t << " key " << k;
            found += viaQuery->recordCount();
        }
        // Two empty lists compare as equal, so the loop alone would pass if neither way found a
        // row. This count makes sure that rows were really matched.
        EXPECT_GE(found, 6) << t;   // 1, 3 three times, -2 and more by the column's own rules
        // Outside the keys read, and once a row has been stored, the rows must be looked up.
        q->setParameter("k", 11);
        EXPECT_FALSE(viaKeys->requeryFromKeysRead(*q));
        q->setParameter("k", 3);
        ASSERT_TRUE(viaKeys->requeryFromKeysRead(*q));
        // The row is stored through the other recordset, and still the keys read by viaKeys stop
        // being usable. Key 3 was answered from them just before, so the new row is the sole
        // reason for the refusal; the fresh query then finds the three old rows and the new one.
        viaQuery->addNew();
        viaQuery->setField("Key", 3);
        viaQuery->setField("Val", QStringLiteral("three d"));
        viaQuery->update();
        EXPECT_FALSE(viaKeys->requeryFromKeysRead(*q));
        viaKeys->requeryWithValues(*q);
        EXPECT_EQ(viaKeys->recordCount(), 4) << t;
    }
    db->close();
}
