#pragma once
// What must hold for any parameter file made from the blank template by arbitrary changes to its
// cells: shared by the fuzz target and the regression tests, which feed it the same bytes. The
// bytes are a list of changes (table, column, row, value: a whole number, a double of any bit
// pattern, a text of any bytes, no value, bytes, or the row deleted; the "Version" property too).
// The file is opened and the set saved; nothing crashes or hangs, and when the file opened,
// every value it brought into memory either lies within what the instrument accepts or is among
// the findings its message reported, the message shows at most the first ten of them, and the
// saved file opens again.
#include "params/Database.h"
#include "params/DbSchema.h"
#include "params/ParamChecks.h"
#include "params/QueryText.h"
#include "platform/AppPaths.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace fuzzcheck {

// The folder of the runs: the program folder with its template and the error log, and the
// template topped up to its full rows, which every input starts from.
class ParamFileBench {
public:
    explicit ParamFileBench(const QString& folder) : folder_(folder) {
        SetProgramFolder(folder);
        ErrHandler().setDestination(path("ERRORS.TXT"));
        QFile::remove(path(BlankTemplateName()));
        CreateBlankTemplate(path(BlankTemplateName()));
        const QString start = path("start.mdb");
        QFile::remove(start);
        QFile::copy(path(BlankTemplateName()), start);
        QFile::setPermissions(start, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            auto db = DbOpenDatabase(start);
            FillDBTables(*db);
            db->close();
        }
        DbWorkspaceClose();
        QFile f(start);
        if (f.open(QIODevice::ReadOnly)) start_ = f.readAll();
        previous_ = SetMsgBoxResponder([this](const MsgBoxCall& call) {
            boxes << call.text;
            return call.defaultResult();
        });
    }
    ~ParamFileBench() {
        CloseParameterDatabase();
        SetMsgBoxResponder(std::move(previous_));
        SetProgramFolder(QString());
    }
    ParamFileBench(const ParamFileBench&) = delete;
    ParamFileBench& operator=(const ParamFileBench&) = delete;
    QString path(const QString& name) const { return QDir(folder_).filePath(name); }
    const QByteArray& start() const { return start_; }
    QStringList boxes;

private:
    QString folder_;
    QByteArray start_;
    MsgBoxResponder previous_;
};

namespace detail {

// Reads the input from the front: a byte, or 0 past its end.
struct Reader {
    const QByteArray& in;
    qsizetype at = 0;
    bool more() const { return at < in.size(); }
    uint8_t byte() { return at < in.size() ? static_cast<uint8_t>(in.at(at++)) : 0; }
    QByteArray bytes(int n) {
        const QByteArray b = in.mid(at, n);
        at += b.size();
        return b;
    }
};

// Applies the changes the input describes; false when the file could not be changed at all.
inline bool applyChanges(const QString& file, const QByteArray& input) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const QVector<DbTableDef>& tables = ParameterTables();
    Reader r{input};
    for (int changes = 0; r.more() && changes < 64; ++changes) {
        const int t = r.byte() % (tables.size() + 1);
        const bool version = t == tables.size();  // the "Version" property
        const DbTableDef* def = version ? nullptr : &tables[t];
        const QString column = version ? QStringLiteral("Value") : def->columns[r.byte() % def->columns.size()].name;
        const int rows = version ? 1 : std::max(1, def->rows);
        const int row = ((r.byte() << 8) | r.byte()) % rows + 1;
        const int kind = r.byte() % 8;
        const QString table = version ? DbPropertyTableName() : def->name;
        const QString where =
            version ? QStringLiteral(" WHERE Name = 'Version'") : QStringLiteral(" WHERE rowid = %1").arg(row);
        const QString sql = kind == 7 ? QStringLiteral("DELETE FROM \"%1\"%2").arg(table, where)
                                      : QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?1%3").arg(table, column, where);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) continue;
        switch (kind) {
        case 0: {
            const QByteArray b = r.bytes(4).leftJustified(4, '\0');
            int32_t v;
            std::memcpy(&v, b.constData(), 4);
            sqlite3_bind_int64(st, 1, v);
            break;
        }
        case 1: sqlite3_bind_int64(st, 1, static_cast<int8_t>(r.byte())); break;
        case 2: {
            const QByteArray b = r.bytes(8).leftJustified(8, '\0');
            double v;
            std::memcpy(&v, b.constData(), 8);
            sqlite3_bind_double(st, 1, v);
            break;
        }
        case 3: {
            const double special[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(), -0.0, 0.5, 2.5, 1e9, 32767.5, 5000,
                                      -1, 999, 1000, 30000, 6.43, 10, 9.99};
            sqlite3_bind_double(st, 1, special[r.byte() % 16]);
            break;
        }
        case 4: {
            const QByteArray b = r.bytes(r.byte() % 40);
            sqlite3_bind_text(st, 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case 5: sqlite3_bind_null(st, 1); break;
        case 6: {
            const QByteArray b = r.bytes(r.byte() % 8);
            sqlite3_bind_blob(st, 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: break;
        }
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

inline bool reported(const ParamFindings& findings, const char* table, int record, const char* member) {
    for (const ParamFinding& f : findings)
        if (qstrcmp(f.table, table) == 0 && f.record == record && qstrcmp(f.member, member) == 0) return true;
    return false;
}

// Every loaded member of the records in memory within what it accepts, or reported.
template <class Rec, size_t N>
bool recordsHold(const RecordTable<Rec>& table, std::array<Rec, N>& records, const ParamFindings& findings,
                 bool (*read)(const Rec&) = nullptr) {
    for (int n = 1; n < static_cast<int>(N); ++n) {
        Rec& rec = records[static_cast<size_t>(n)];
        if (read && !read(rec)) continue;
        bool ended = false;
        for (const ParamColumn<Rec>& c : table.columns) {
            if (!c.loaded()) continue;
            const MemberRef m = c.ref(rec);
            if (c.listItem && (ended || m.number() <= 0)) {
                ended = true;
                continue;
            }
            if (!c.limit.holds(m) && !reported(findings, table.table, n, c.member)) return false;
        }
    }
    return true;
}

inline bool loadedSetHolds(const ParamFindings& findings) {
    if (!recordsHold(ProcessColumns(), ProcessList, findings)) return false;
    // The slots some chain reached are those the load marked in use.
    if (!recordsHold(LayerColumns(), LayerPool, findings, +[](const LayerRecord& l) { return l.Free == 0; }))
        return false;
    if (!recordsHold(FilmColumns(), FilmList, findings) || !recordsHold(MaterialColumns(), MaterialList, findings) ||
        !recordsHold(LogicColumns(), LogicList, findings) || !recordsHold(SensorColumns(), SensorList, findings) ||
        !recordsHold(SourceColumns(), SourceList, findings) || !recordsHold(InputColumns(), InputList, findings) ||
        !recordsHold(RelayColumns(), RelayList, findings))
        return false;
    std::array<SystemBlock, 2> system{SystemBlock{}, SystemParams};
    for (const ParamColumn<SystemBlock>& c : SystemColumns().columns)
        if (c.loaded() && !c.limit.holds(c.ref(system[1])) && !reported(findings, "System", 0, c.member)) return false;
    // A chain that could not be walked to its count is reported, by its link or by its count.
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        const ChainWalk walk = WalkProcessChain(p);
        if (walk.complete) continue;
        bool told = reported(findings, "Processes", p, "Number_Act_Layers");
        for (const ParamFinding& f : findings)
            if (f.kind != ParamFinding::Kind::Value && f.process == p) told = true;
        if (!told) return false;
    }
    return true;
}

}  // namespace detail

inline bool ParamFileHolds(ParamFileBench& bench, const QByteArray& input) {
    const QString file = bench.path("fuzz.mdb");
    const QString saved = bench.path("saved.mdb");
    for (const QString& p : {file, saved, bench.path("ERRORS.TXT")}) QFile::remove(p);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return true;  // nothing to check here
        f.write(bench.start());
    }
    if (!detail::applyChanges(file, input)) return true;
    bench.boxes.clear();
    const bool opened = DBOpen(file);
    if (ErrHandler().StackPointer() != 0) return false;
    if (opened) {
        const ParamFindings findings = LastOpenFindings();
        if (!detail::loadedSetHolds(findings)) return false;
        if (findings.empty() != bench.boxes.isEmpty()) return false;
        if (!findings.empty()) {
            if (bench.boxes.size() != 1) return false;
            const int lines = static_cast<int>(bench.boxes[0].count(QStringLiteral("\r\n"))) + 1;
            const int shown = std::min<int>(10, static_cast<int>(findings.size()));
            if (lines != 1 + shown + (findings.size() > 10 ? 1 : 0) + 2) return false;
        }
    } else if (!CurrentDbPath.isEmpty()) {
        return false;
    }
    // Whatever memory holds is saved; a set that came from a file that opened opens again.
    bench.boxes.clear();
    const bool wrote = DBSave(saved);
    if (ErrHandler().StackPointer() != 0) return false;
    if (opened && wrote && !DBOpen(saved)) return false;
    CloseParameterDatabase();
    return true;
}

}  // namespace fuzzcheck
