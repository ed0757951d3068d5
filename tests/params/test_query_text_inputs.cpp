// Query texts that a parameter file received from anyone may hold, fed to the same check the
// fuzz target runs, and files whose stored query was planted or cut short.
#include "params/DbTestKit.h"

#include "fuzz/QueryTextCheck.h"
#include "params/DbEngine.h"
#include "params/DbSchema.h"
#include "params/QueryText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbtest;

namespace {

TEST(QueryTextInputs, EveryKeptInputHoldsTheReaderRules) {
    // Inputs kept for the reader: planted statements, the engine's own tables, odd quoting and
    // bytes, and every query the program stores, whole and cut anywhere.
    QList<QByteArray> inputs = {
        "SELECT * FROM Processes; DELETE FROM Layers",
        "PARAMETERS x Integer;SELECT * FROM Processes WHERE Process_Number=x;DROP TABLE Layers",
        "SELECT * FROM [Processes]; --",
        "SELECT * FROM [Proc]esses]",
        "SELECT * FROM [KdxQueries]",
        "SELECT * FROM [ sqlite_master ]",
        "INSERT INTO Processes SELECT * FROM Processes IN 'a''; ATTACH ''b'",
        "INSERT INTO Processes SELECT * FROM Processes IN ''",
        "INSERT INTO KdxProperties SELECT * FROM KdxProperties IN 'x.mdb'",
        "INSERT INTO Processes SELECT * FROM Processes IN 'x.mdb",
        QByteArray("SELECT * FROM Pro\0cesses", 24),
        "SELECT * FROM \xc3\x84nderungen",
        "SELECT * FROM \xff\xfe",
        "[",
        "'",
        "",
    };
    for (const StoredQueryDef& q : StoredQueries()) {
        const QByteArray sql = q.sql.toUtf8();
        for (qsizetype cut = 0; cut <= sql.size(); ++cut) inputs << sql.left(cut);
    }
    for (const QByteArray& in : inputs) EXPECT_TRUE(fuzzcheck::QueryTextHolds(in)) << in.toStdString();

    // A stored query of the keyed form is refused wherever it is cut.
    for (const StoredQueryDef& q : StoredQueries()) {
        QString table, key, param;
        ASSERT_TRUE(ParseStoredQuery(q.sql, table, key, param)) << q.name.toStdString();
        if (key.isEmpty()) continue;
        for (qsizetype cut = 1; cut < q.sql.size() - 1; ++cut) {
            QString t, k, p;
            EXPECT_FALSE(ParseStoredQuery(q.sql.left(cut), t, k, p)) << q.sql.left(cut).toStdString();
        }
    }
}

TEST(QueryTextInputs, AFileWhoseQueryTextIsCutInTheMiddleFailsWithAnEngineError) {
    Env env;
    for (const StoredQueryDef& q : StoredQueries()) {
        const QString p = env.path(q.name + ".mdb");
        ASSERT_TRUE(QFile::copy(env.templatePath, p));
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner);
        const QString cut = q.sql.left(q.sql.size() / 2);
        {
            RawDb raw(p);
            raw.exec(QStringLiteral("UPDATE KdxQueries SET SQL = '%1' WHERE Name = '%2'")
                         .arg(QString(cut).replace("'", "''"), q.name));
        }
        const QByteArray before = fileBytes(p);
        auto db = DbOpenDatabase(p);
        const int32_t fault = faultNumber([&] {
            auto def = db->queryDef(q.name);
            if (def->parameterCount() > 0) def->setParameter(def->parameterName(), 1);
            def->openRecordset();
        });
        EXPECT_NE(fault, 0) << cut.toStdString();
        db->close();
        EXPECT_EQ(fileBytes(p), before) << "the file changed: " << q.name.toStdString();
    }
}

}  // namespace
