// DBSave and DBOpen of a full parameter set (99 processes whose chains use all 999 layer slots),
// side by side with a plain SQLite program that writes the same rows and columns into a new file
// in one transaction and reads them back by key. Prints the median of several runs of each.
#include "params/DbTestKit.h"

#include "params/DbSchema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 15;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One row of a table as plain values, keyed by the table's key column.
struct PlainTable {
    const DbTableDef* def;
    std::vector<std::vector<QVariant>> rows;  // every column, key first
};

// The rows the program's save writes, taken from a file it saved.
std::vector<PlainTable> rowsOf(const QString& path) {
    std::vector<PlainTable> out;
    dbtest::RawDb raw(path);
    for (const DbTableDef& t : ParameterTables()) {
        PlainTable pt{&t, {}};
        const qlonglong n = raw.count(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t.name));
        for (qlonglong r = 0; r < n; ++r) {
            std::vector<QVariant> row;
            for (const DbColumnDef& c : t.columns)
                row.push_back(raw.value(QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY rowid LIMIT 1 OFFSET %3")
                                            .arg(c.name, t.name)
                                            .arg(r)));
            pt.rows.push_back(row);
        }
        out.push_back(pt);
    }
    return out;
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void bind(sqlite3_stmt* st, int i, const QVariant& v) {
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        sqlite3_bind_int64(st, i, v.toLongLong());
    } else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
}

// Plain program, writing: a new file, the tables, every row with every column, one transaction.
double plainWrite(const QString& path, const std::vector<PlainTable>& data) {
    QFile::remove(path);
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const PlainTable& pt : data) {
        check(sqlite3_exec(db, TableCreateSql(*pt.def).toUtf8().constData(), nullptr, nullptr, nullptr), db, "create");
        if (!pt.def->keyColumn.isEmpty())
            check(sqlite3_exec(db,
                               QStringLiteral("CREATE INDEX \"K_%1\" ON \"%1\" (\"%2\")")
                                   .arg(pt.def->name, pt.def->keyColumn)
                                   .toUtf8()
                                   .constData(),
                               nullptr, nullptr, nullptr),
                  db, "index");
        QStringList names, marks;
        for (const DbColumnDef& c : pt.def->columns) {
            names << QLatin1Char('"') + c.name + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                   .arg(pt.def->name, names.join(","), marks.join(","))
                                   .toUtf8();
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
        for (const auto& row : pt.rows) {
            for (size_t i = 0; i < row.size(); ++i) bind(st, static_cast<int>(i) + 1, row[i]);
            check(sqlite3_step(st), db, "insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

// Plain program, reading: every row by its key, every column, one transaction.
double plainRead(const QString& path, const std::vector<PlainTable>& data) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    double sum = 0;
    for (const PlainTable& pt : data) {
        const bool keyed = !pt.def->keyColumn.isEmpty();
        const QByteArray sql =
            (keyed ? QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?1").arg(pt.def->name, pt.def->keyColumn)
                   : QStringLiteral("SELECT * FROM \"%1\"").arg(pt.def->name))
                .toUtf8();
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
        for (size_t r = 0; r < pt.rows.size(); ++r) {
            if (keyed) sqlite3_bind_int(st, 1, static_cast<int>(r) + 1);
            if (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                        sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).size();
                    else
                        sum += sqlite3_column_double(st, c);
                }
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    if (sum == 0.123) std::printf(" ");
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dbtest::Env env;
    dbtest::FillDistinct(true);
    int chained = 0;
    for (int p = 1; p <= NUM_PROCESSES; ++p) chained += ProcessList[p].Number_Act_Layers;

    const QString target = env.path("KDX740.mdb");
    std::vector<double> save, open, pwrite, pread;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!DBSave(target)) {
            std::fprintf(stderr, "DBSave failed\n");
            return 1;
        }
        save.push_back(t.nsecsElapsed() / 1e6);
    }
    const LayerTable saved = LayerPool;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!DBOpen(target)) {
            std::fprintf(stderr, "DBOpen failed\n");
            return 1;
        }
        open.push_back(t.nsecsElapsed() / 1e6);
    }
    if (!(LayerPool[999].Rate == saved[999].Rate)) std::fprintf(stderr, "warning: layer 999 differs after load\n");

    const std::vector<PlainTable> data = rowsOf(target);
    size_t rows = 0;
    for (const PlainTable& pt : data) rows += pt.rows.size();
    const QString plain = env.path("plain.db");
    for (int i = 0; i < kRuns; ++i) pwrite.push_back(plainWrite(plain, data));
    for (int i = 0; i < kRuns; ++i) pread.push_back(plainRead(plain, data));

    const double s = median(save), o = median(open), w = median(pwrite), r = median(pread);
    std::printf("parameter set: 99 processes, %d chained layer slots; file rows %zu\n", chained, rows);
    std::printf("%d runs each              program      plain SQLite   ratio\n", kRuns);
    std::printf("save (DBSave), median  %8.1f ms   %8.1f ms   %5.2f\n", s, w, s / w);
    std::printf("load (DBOpen), median  %8.1f ms   %8.1f ms   %5.2f\n", o, r, o / r);
    std::printf("save (DBSave), fastest %8.1f ms   %8.1f ms   %5.2f\n", fastest(save), fastest(pwrite),
                fastest(save) / fastest(pwrite));
    std::printf("load (DBOpen), fastest %8.1f ms   %8.1f ms   %5.2f\n", fastest(open), fastest(pread),
                fastest(open) / fastest(pread));
    std::printf("targets: ratio <= 3 and under 1000 ms: save %s, load %s\n",
                (s / w <= 3 && s < 1000) ? "met" : "NOT met", (o / r <= 3 && o < 1000) ? "met" : "NOT met");
    return 0;
}
