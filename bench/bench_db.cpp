// DBSave and DBOpen of a full parameter set (99 processes whose chains use all 999 layer slots),
// as the user waits for them: under the real progress window, the main window's own (the main
// window shown, off line), on a display (run it through tools/virtual-display.sh: the X server
// is where the progress window's cost lies; offscreen only when no display is given), side by side with a plain SQLite
// program that writes the same rows and columns into a new file in one transaction and reads them back, the two
// alternately round by round. A few rounds of warm-up come first (file cache, allocator,
// statement caches); the verdicts take the median of the rounds' paired ratios with its interval
// from the spread of those ratios, and the interquartile range of the ratios (with its own
// interval) tells how far one run's figure can be trusted to hold in the next.
//
//   tools/virtual-display.sh bench_bench_db [--smoke]
#include "BenchSupport.h"
#include "params/DbTestKit.h"
#include "instrument/SimParamsWholeSet.h"

#include "monitor/frmMain.h"
#include "monitor/frmSplash.h"
#include "params/DbSchema.h"
#include "platform/AppInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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

// Plain program, writing: a new file, the tables, every row with every column, one transaction,
// with the rollback journal in memory as the program's save keeps it (both then wait for the disk
// once, at the commit).
void plainWrite(const QString& path, const std::vector<PlainTable>& data) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr), db, "journal");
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
}

// Plain program, reading: every row by its key, every column, one transaction.
void plainRead(const QString& path, const std::vector<PlainTable>& data) {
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
}

void noExit(int) {}

// The whole parameter set the instrument accepts, its process chains then lengthened until they
// use all 999 layer slots: each slot no chain uses becomes, as a copy of its process's first
// layer, a group of its own at the end of that process's chain.
void fillFullPool() {
    FillWholeParameterSet();
    std::array<bool, NUM_LAYERS + 1> used{};
    std::array<int, NUM_PROCESSES + 1> tail{};
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        LayerChainCursor walk(ProcessList[p].First_Layer, ProcessList[p].Number_Act_Layers);
        ChainStep step;
        while (walk.next(step)) {
            used[static_cast<size_t>(step.slot)] = true;
            tail[static_cast<size_t>(p)] = step.slot;
        }
    }
    int p = 0;
    for (int slot = 1; slot <= NUM_LAYERS; ++slot) {
        if (used[static_cast<size_t>(slot)]) continue;
        do p = p % NUM_PROCESSES + 1;
        while (tail[static_cast<size_t>(p)] == 0);
        ProcessRecord& pr = ProcessList[p];
        LayerRecord& l = LayerPool[static_cast<size_t>(slot)];
        l = LayerPool[static_cast<size_t>(pr.First_Layer)];
        l.CoDep_Layer = -1;
        l.Next_Layer = -1;
        l.Free = 0;
        LayerPool[static_cast<size_t>(tail[static_cast<size_t>(p)])].Next_Layer = static_cast<int16_t>(slot);
        tail[static_cast<size_t>(p)] = slot;
        ++pr.Number_Layers;
        ++pr.Number_Act_Layers;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // On the display when there is one; offscreen (which pays nothing for showing a window) only
    // when there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool onDisplay = QGuiApplication::platformName() == QLatin1String("xcb");
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    const bool smoke = bench::SmokeRun(argc, argv);
    const int rounds = smoke ? 2 : 41;
    const int warmUp = smoke ? 0 : 5;
    dbtest::Env env;   // the program folder with the blank template, and the current folder
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    SetProgramExit(&noExit);
    ScriptedDialogs dialogs;   // a message box would wait for a user
    {
        // Off line and never searching: the main window only owns the progress window here.
        QFile ini(env.path(QStringLiteral("KDX740 Comm.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nStart=0\r\n");
    }
    auto* main = new frmMain;   // registers its progress window, owned by it
    main->show();
    QCoreApplication::processEvents();
    if (&Splash() != static_cast<ProgressWindow*>(&main->splash())) {
        std::fprintf(stderr, "bench_db: the main window's progress window is not the one in use\n");
        return 1;
    }
    // The progress window is shown by every save and load: counted through its show events.
    int shown = 0;
    struct ShowCounter : QObject {
        int& n;
        explicit ShowCounter(int& count) : n(count) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<frmSplash*>(o)) ++n;
            return false;
        }
    } counter(shown);
    app.installEventFilter(&counter);
    fillFullPool();
    int chained = 0;
    for (int p = 1; p <= NUM_PROCESSES; ++p) chained += ProcessList[p].Number_Act_Layers;

    const QString target = env.path("KDX740.mdb");
    if (!DBSave(target)) {
        std::fprintf(stderr, "DBSave failed\n");
        return 1;
    }
    const LayerTable saved = LayerPool;
    const std::vector<PlainTable> data = rowsOf(target);
    size_t rows = 0;
    for (const PlainTable& pt : data) rows += pt.rows.size();
    const QString plain = env.path("plain.db");
    plainWrite(plain, data);

    bool failed = false;
    for (int i = 0; i < warmUp; ++i) {
        failed = !DBSave(target) || failed;
        plainWrite(plain, data);
        failed = !DBOpen(target) || failed;
        plainRead(plain, data);
    }
    bench::PrintLoadAverage("at the start");
    bench::Paired save, load;
    for (int i = 0; i < rounds; ++i) {
        save.round([&] { failed = !DBSave(target) || failed; }, [&] { plainWrite(plain, data); });
        load.round([&] { failed = !DBOpen(target) || failed; }, [&] { plainRead(plain, data); });
    }
    if (failed) {
        std::fprintf(stderr, "DBSave or DBOpen failed\n");
        return 1;
    }
    if (!(LayerPool[999].Rate == saved[999].Rate)) std::fprintf(stderr, "warning: layer 999 differs after load\n");

    std::printf("bench_db: parameter set of 99 processes, %d chained layer slots; file rows %zu%s\n", chained, rows,
                smoke ? " (short form)" : "");
    if (onDisplay)
        std::printf("  on the display %s (platform %s)\n", qgetenv("DISPLAY").constData(),
                    qPrintable(QGuiApplication::platformName()));
    else
        std::printf(
            "  platform %s, no display: what a display costs is not in these figures "
            "(tools/virtual-display.sh runs it on one)\n",
            qPrintable(QGuiApplication::platformName()));
    std::printf("  the main window's progress window shown %d times (%d saves and loads); message boxes %lld\n", shown,
                2 * (rounds + warmUp), static_cast<long long>(dialogs.boxes.size()));
    for (const QString& t : dialogs.boxTexts()) std::printf("    box: %s\n", qPrintable(t.left(400)));
    bench::PrintLoadAverage("at the end");
    bench::PrintPaired("save: DBSave / plain SQLite write", save);
    std::printf("  %-52s quartiles of the paired ratios %6.2f .. %6.2f (%d warm-up rounds)\n", "",
                bench::Quantile(save.ratios(), 0.25), bench::Quantile(save.ratios(), 0.75), warmUp);
    bench::PrintPaired("load: DBOpen / plain SQLite read", load);
    std::printf("  %-52s quartiles of the paired ratios %6.2f .. %6.2f\n", "", bench::Quantile(load.ratios(), 0.25),
                bench::Quantile(load.ratios(), 0.75));
    bench::Target(onDisplay ? "save within 1.5 x plain SQLite, on a display (median paired ratio)"
                            : "save within 1.5 x plain SQLite, offscreen (median paired ratio)",
                  save.ratioEstimate(), 1.5);
    bench::Target(onDisplay ? "load within 1.5 x plain SQLite, on a display (median paired ratio)"
                            : "load within 1.5 x plain SQLite, offscreen (median paired ratio)",
                  load.ratioEstimate(), 1.5);
    // Ratios within 0.3 across runs: a run holds its median still when the middle half of its
    // rounds' ratios lies within 0.3.
    bench::Target("save ratios within 0.3 (interquartile range)", bench::InterquartileEstimate(save.ratios()), 0.3);
    bench::Target("load ratios within 0.3 (interquartile range)", bench::InterquartileEstimate(load.ratios()), 0.3);
    bench::Target("save under 1000 ms (median)", save.programEstimate(), 1000, " ms");
    bench::Target("load under 1000 ms (median)", load.programEstimate(), 1000, " ms");
    app.removeEventFilter(&counter);
    delete main;
    return 0;
}
